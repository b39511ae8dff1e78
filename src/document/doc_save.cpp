// Saving a drawing: the document formats by extension, or the drawing
// rendered into a 1-bit raster file (TIFF with one page per layer on
// request, a page of an existing multi-page TIFF file, BMP, or the raster
// kit's other formats); the Save and Save As commands and the close question.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <new>
#include <optional>

#include "document/internal/save_progress.h"
#include "document/file_services.h"
#include "document/file_types.h"
#include "document/layer_services.h"
#include "document/sdr_doc.h"
#include "exchange/bmp_writer.h"
#include "exchange/tiff_page_update.h"
#include "exchange/tiff_writer.h"
#include "platform/fileio/atomic_file.h"
#include "platform/fileio/file_lock.h"
#include "platform/fileio/path.h"
#include "platform/message/message_sink.h"
#include "platform/rasterkit/rast_file.h"
#include "raster/edit_records.h"
#include "settings/settings.h"
#include "settings/temp_folder.h"

namespace tw::document {

namespace {

// Our question before a save that leaves kinds out.
constexpr unsigned kMsgKindsLeftOut = 50221;

void ShowError(unsigned id) {
    message::CurrentSink().Show({id, message::LookupString(id), message::MB_OK | message::MB_ICONERROR, {}});
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The raster kit's output format for a file extension (lower case).
int KitFormat(const std::string& ext) {
    struct Entry {
        const char* ext;
        int format;
    };
    static constexpr Entry kTable[] = {{".cg4", RAST_FMT_CALS_G4}, {".g4", RAST_FMT_G4},   {".g3", RAST_FMT_G3},
                                       {".b4", RAST_FMT_B4},       {".rnl", RAST_FMT_RNL}, {".dsi", RAST_FMT_DSI},
                                       {".c4", RAST_FMT_C4},       {".img", RAST_FMT_IMG}, {".pcx", RAST_FMT_PCX},
                                       {".rlc", RAST_FMT_RLC},     {".mmr", RAST_FMT_MMR}, {".cit", RAST_FMT_CIT}};
    for (const Entry& e : kTable)
        if (ext == e.ext) return e.format;
    return RAST_FMT_TIFF;
}

// The kinds that the old stream versions (".rvz", and ".rvd" or a name
// without extension) cannot hold, with their counts ("楕円 1、ハッチング 3");
// empty when the drawing has none.
std::string KindsLeftOut(const CElemList& list) {
    struct Kind {
        std::int32_t type;
        const char* name;
        int count;
    } kinds[] = {{ELEM_OVAL, "楕円", 0}, {ELEM_EARC, "楕円弧", 0}, {ELEM_FILL, "ハッチング", 0}, {ELEM_CLINE, "ガイドライン", 0}};
    for (int i = 0; i < list.GetCount(); ++i)
        if (const CElement* e = list.GetAt(i))
            for (Kind& k : kinds)
                if (e->GetType() == k.type) ++k.count;
    std::string out;
    for (const Kind& k : kinds) {
        if (k.count == 0) continue;
        if (!out.empty()) out += "、";
        out += std::string(k.name) + " " + std::to_string(k.count);
    }
    return out;
}

// Removes a scratch file when the save is over, whatever happened.
struct ScratchFile {
    std::string path;
    ~ScratchFile() {
        if (!path.empty()) ::unlink(path.c_str());
    }
};

}  // namespace

int CSdrDoc::CanWriteFile(const char* path, int showMessage) {
    struct stat st;
    if (!path || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 1;
    // The permission bits, not only access(): root may write any file.
    if ((st.st_mode & 0222) != 0 && ::access(path, W_OK) == 0) return 1;
    if (showMessage) ShowError(50017);
    return 0;
}

int CSdrDoc::CanReplaceFile(const char* path, int showMessage) {
    if (!path || !*path) return 1;
    const std::string target = path;
    const std::string ext = LowerExtension(target);
    // The lock does not stop a rename over the file: only this question does.
    bool inUse = IsFileInUse(target);
    if (!inUse && (ext == ".rvd" || ext.empty())) inUse = IsFileInUse(RvrCompanionPath(target));
    if (!inUse) return 1;
    if (showMessage)
        message::CurrentSink().Show({50211, target + " " + message::LookupString(50211),
                                     message::MB_OK | message::MB_ICONERROR, message::LookupString(50203)});
    return 0;
}

std::string CSdrDoc::GetFolderOfPath(const std::string& path) { return FolderOfPath(path); }

std::string CSdrDoc::MakeTempTiffName() {
    std::string folder = settings::TempFolder();
    if (folder.empty()) folder = Services().ScratchFolder();
    try {
        return MakeUniqueFile(folder, "TRW", ".tif");
    } catch (const FileError&) {
        return {};
    }
}

int CSdrDoc::OnSaveDocument(const char* path) {
    if (!path || !*path) return 0;
    const std::string target = path;
    // A drawing the raster engine could not be handed back on opening would
    // come back without its raster: refused before anything is written.
    if (target.size() >= kReditPathSize) {
        ShowError(50016);
        return 0;
    }
    // The old stream versions leave some kinds out: the user is told which
    // before anything is written, and a drawing saved without them stays
    // changed, so that closing it still asks.
    const std::string ext = LowerExtension(target);
    bool kindsLeftOut = false;
    if (ext.empty() || ext == ".rvz" || ext == ".rvd") {
        const std::string kinds = KindsLeftOut(m_elemList);
        if (!kinds.empty()) {
            const std::string text = "この形式では保存されない図形があります（" + kinds + "）。\n保存しますか？";
            if (message::CurrentSink().Show({kMsgKindsLeftOut, text, message::MB_YESNO | message::MB_ICONWARNING, {}}) !=
                message::IDYES)
                return 0;
            kindsLeftOut = true;
        }
    }
    const int active = m_nCurLayer;
    UnlockFile();
    if (!CanReplaceFile(target.c_str(), 1)) {
        LockFile(nullptr);
        return 0;
    }
    int ok = 0;
    {
        SaveProgress progress(target);
        ok = SaveFile(target);
    }
    m_nCurLayer = std::clamp(active, 0, std::max(GetLayerCount() - 1, 0));
    if (ok) {
        if (m_nModified || kindsLeftOut) m_nModified = m_elemList.IsEmpty(1) ? 0 : 2;
        if (ext != ".bmp") {
            // The file is this drawing's now, even for one opened read-only
            // behind another copy's lock: it takes the new file's lock below.
            m_bReadOnly = 0;
            SetPathName(target);
            if (!g_bBackupRunning) FileServices().AddToRecentFileList(target);
        }
    }
    // The lock goes with the document's file: a failed save leaves it the old one.
    LockFile(nullptr);
    return ok;
}

int CSdrDoc::SaveFile(const std::string& path) {
    if (!CanWriteFile(path.c_str(), 1)) return 0;
    const std::string ext = LowerExtension(path);
    if (ext.empty() || ext == ".rvx" || ext == ".rvz" || ext == ".rvd") {
        const int ok = ext == ".rvx" ? WriteRvx(path.c_str()) : ext == ".rvz" ? WriteRvz(path.c_str())
                                                                               : WriteRvd(path.c_str());
        if (ok) m_nModified = 0;
        return ok;
    }
    return SaveRaster(path, ext);
}

int CSdrDoc::SaveRaster(const std::string& path, const std::string& ext) {
    const bool tiff = ext == ".tif" || ext == ".tiff";
    bool keepLayers = false;
    if (tiff && GetLayerCount() > 1 &&
        message::CurrentSink().Show({50220, message::LookupString(50220),
                                     message::MB_YESNO | message::MB_ICONWARNING, {}}) == message::IDYES) {
        keepLayers = true;
        m_nCurLayer = 0;
    }
    MonoBitmapInfo info;
    std::vector<std::uint8_t> bits;
    // A file of one page is coded and written as the bands are drawn.
    const bool pages = tiff && (keepLayers || (Exists(path) && IsMultiPageTiff(path.c_str())));
    std::optional<TiffStreamWriter> single;
    if (tiff && !pages) single.emplace(path, m_dDpiX, m_dDpiY);
    {
        ProgressPart part(0, 70);
        if (!RenderForSave(keepLayers, info, bits, single ? &*single : nullptr)) {
            ShowError(50016);
            return 0;
        }
    }
    ProgressPart part(70, 100);
    if (ext == ".bmp" || ext == ".dib") return WriteMonoBmp(path.c_str(), info, bits.data());
    const int format = KitFormat(ext);
    if (format != RAST_FMT_TIFF) return ExportThroughKit(path, format, info, bits);
    if (keepLayers) return WriteLayeredTiff(path, info, bits);
    if (pages) return UpdateTiffPage(path, info, bits);
    return single->Finish(PackMonoBitmapInfo(info).data(), bits.data());
}

// The drawing as one bitmap of the active layer's size: the raster of the
// visible layers (with keepLayers: of the active layer) and every entity of
// the visible layers (with keepLayers: of every layer). The texts are burnt
// in a pass of their own and merged into these bits, so that neither the
// layers nor the undo store are touched.
int CSdrDoc::RenderForSave(bool keepLayers, MonoBitmapInfo& info, std::vector<std::uint8_t>& bits,
                           MonoRowsSink* sink) {
    try {
        return CreateLayerDibWithTexts(info, bits, 7, 1, keepLayers ? 0 : 1, sink);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int CSdrDoc::WriteLayeredTiff(const std::string& path, const MonoBitmapInfo& info,
                              const std::vector<std::uint8_t>& bits) {
    try {
        AtomicFile out(path);
        const std::uint8_t header[8] = {'I', 'I', 42, 0, 8, 0, 0, 0};
        out.File().Write(header, sizeof header);
        std::uint32_t position = 8;
        const std::array<std::uint8_t, 48> dib = PackMonoBitmapInfo(info);
        // Each step below shows its own message when it fails.
        if (!WriteDibTiffFile(out.File(), &position, dib.data(), bits.data(), m_dDpiX, m_dDpiY, 4, 0)) return 0;
        ProgressPart rest(100 / GetLayerCount(), 100);
        if (!ReportCompanion(AppendLayerPages(out.File()))) return 0;
        out.Commit();
        return 1;
    } catch (const FileError&) {
    } catch (const std::bad_alloc&) {
    }
    ShowError(50016);
    return 0;
}

int CSdrDoc::UpdateTiffPage(const std::string& path, const MonoBitmapInfo& info,
                            const std::vector<std::uint8_t>& bits) {
    const int page = FileServices().ChooseTiffPage(path, TiffPagePurpose::Replace, std::max(m_nTiffPage, 0));
    if (page < 0) return 0;  // the user changed their mind: nothing to say
    ScratchFile temp{MakeTempTiffName()};
    if (temp.path.empty()) {
        ShowError(50016);
        return 0;
    }
    if (!WriteDibTiff(temp.path, PackMonoBitmapInfo(info).data(), bits.data(), m_dDpiX, m_dDpiY, 4, 0)) return 0;
    switch (ReplaceTiffPage(path, page, temp.path)) {
    case TiffPageUpdate::Ok: m_nTiffPage = page; return 1;
    case TiffPageUpdate::WriteFailed: ShowError(50016); return 0;
    default: ShowError(50027); return 0;
    }
}

int CSdrDoc::ExportThroughKit(const std::string& path, int format, const MonoBitmapInfo& info,
                              const std::vector<std::uint8_t>& bits) {
    ScratchFile temp{MakeTempTiffName()};
    if (temp.path.empty()) {
        ShowError(50016);
        return 0;
    }
    if (!WriteDibTiff(temp.path, PackMonoBitmapInfo(info).data(), bits.data(), m_dDpiX, m_dDpiY, 4, 0)) return 0;
    TPicture* picture = nullptr;
    try {
        PosixFile in = rastOpenImageFile(temp.path);
        rastErrorNumber = 0;
        picture = rastImportImage(in, RAST_FMT_TIFF);
    } catch (const FileError&) {
    }
    if (!picture || rastErrorNumber != 0) {
        if (picture) rastFreeImage(picture);
        ShowError(50026);
        return 0;
    }
    int result = 0;
    try {
        AtomicFile out(path);
        if (rastExportImage(out.File(), picture, format)) {
            out.Commit();
            result = 1;
        } else {
            result = -1;
        }
    } catch (const FileError&) {
    }
    rastFreeImage(picture);
    if (result != 1) ShowError(result < 0 ? 50027 : 50016);
    return result == 1 ? 1 : 0;
}

// --- commands and the close question

void CSdrDoc::OnFileSave() {
    if (m_bReadOnly || m_strPathName.empty() || !Exists(m_strPathName)) {
        OnFileSaveAs();
        return;
    }
    g_bTiffPageFlag = 1;
    OnSaveDocument(m_strPathName.c_str());
    g_bTiffPageFlag = 0;
}

void CSdrDoc::OnFileSaveAs() {
    std::string proposed = m_strPathName;
    if (proposed.empty()) {
        const std::string& work = settings::CurrentSettings().workDirectory;
        // Without a work folder the dialog starts in its own folder.
        proposed = work.empty() || work == settings::kNoWorkFolder ? "*.tif" : work + "*.tif";
    }
    SaveAsChoice choice{proposed, FindFileType(proposed)};
    if (m_bSaveOnClose) {
        // Closing with vectors that only memory holds: propose the format that keeps them.
        choice.fileName = ReplaceExtension(proposed, FileTypeExtension(kTypeRvx));
        choice.filterIndex = kTypeRvx;
    }
    if (!FileServices().RunSaveAsDialog(*this, choice) || choice.fileName.empty()) return;
    const std::string path = WithTypeExtension(choice.fileName, choice.filterIndex);
    if (!OnSaveDocument(path.c_str())) return;
    SetPathName(path);
    if (!g_bBackupRunning) FileServices().AddToRecentFileList(path);
}

int CSdrDoc::SaveModified() { return m_nModified ? PromptSaveModified() : 1; }

int CSdrDoc::PromptSaveModified() {
    while (m_nModified) {
        m_bSaveOnClose = 0;
        const bool vectorsOnlyInMemory = m_nModified == 2;
        const unsigned id = vectorsOnlyInMemory ? 50201 : 50202;
        const std::string text = m_strTitle + " 図面は\n" + message::LookupString(id);
        const int answer =
            message::CurrentSink().Show({id, text, message::MB_YESNOCANCEL | message::MB_ICONWARNING, {}});
        if (answer == message::IDNO) return 1;
        if (answer != message::IDYES) return 0;
        if (vectorsOnlyInMemory) {
            m_bSaveOnClose = 1;
            OnFileSaveAs();
            m_bSaveOnClose = 0;
        } else {
            OnFileSave();
        }
    }
    return 1;
}

}  // namespace tw::document

// The CAD export of a drawing (DXF and DWG through the converter program, the
// maker's format through its writer) and the single-file conversion command.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "document/doc_services.h"
#include "document/file_services.h"
#include "document/sdr_doc.h"
#include "entities/elem_list.h"
#include "entities/elem_text.h"
#include "exchange/cnv_params.h"
#include "exchange/dxf_writer.h"
#include "exchange/qvd_writer.h"
#include "platform/fileio/atomic_file.h"
#include "platform/fileio/path.h"
#include "platform/message/message_sink.h"
#include "settings/app_folders.h"
#include "settings/settings.h"

namespace tw::document {

namespace {

namespace fs = std::filesystem;
using exchange::CnvParams;

// Exports a drawing to a CAD file and runs the convert command built on that. OnFileConvert
// completes the chosen name, then either writes the texts straight to a text file or fills a
// temporary document, adjusts it as the conversion parameters ask and calls ExportCad on it, so
// the user's own entities are not converted in place. ExportCad writes a temporary file in the
// target's folder first. The first letter of the target's extension decides whether the converter
// program makes the target from that file or a rename puts it there.
constexpr int kConverterTimeoutMs = 60000;
constexpr int kTiff = 10;
const char* const kTypeExtensions[6] = {".dxf", ".dwg", ".dxf", ".dwg", ".qvd", ".txt"};

void CannotSave() { message::MessageBoxId(50016, message::MB_OK | message::MB_ICONERROR); }

// fs::equivalent also matches one file reached by two spellings or a link. It cannot match paths
// that do not exist, so the plain comparison decides then. An empty path matches nothing, so an
// unsaved drawing blocks no target.
bool SameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    return a == b;
}

bool HasText(const CElemList& list) {
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetAt(i) && list.GetAt(i)->GetType() == ELEM_TEXT) return true;
    return false;
}

// Every text's lines, CR LF ended, through the atomic writer.
bool WriteTextList(const CElemList& list, const std::string& path) {
    std::string body;
    for (int i = 0; i < list.GetCount(); ++i) {
        const CElement* e = list.GetAt(i);
        if (!e || e->GetType() != ELEM_TEXT) continue;
        for (const std::string& line : exchange::SplitTextLines(static_cast<const CElemText*>(e)->m_text))
            body += line + "\r\n";
    }
    return WriteFileAtomically(path, [&](FileObject& f) { f.Write(body.data(), body.size()); });
}

}  // namespace

// A name that already ends in one of the known extensions is kept, even when it is not the chosen
// type's: "plan.dwg" with type 1 stays as it is, while "plan" with type 5 becomes "plan.qvd".
std::string CompleteConvertPath(const std::string& path, int type) {
    if (type < 1 || type > 6) return path;
    const std::string name = FileNameOfPath(path);
    for (const char* ext : kTypeExtensions) {
        const std::size_t n = std::string(ext).size();
        if (name.size() >= n && EqualsIgnoreCase(std::string_view(name).substr(name.size() - n), ext)) return path;
    }
    return path + kTypeExtensions[type - 1];
}

int CSdrDoc::ExportCad(const char* target) {
    if (!target || !*target) return 0;
    const std::string path = target;
    const std::size_t dot = path.rfind('.');
    // Only the letter after the last dot is looked at, so "a.dxf" and "a.DWG" take the converter
    // route and "a.qvd" takes the other.
    const bool dxfRoute = dot != std::string::npos && dot + 1 < path.size() &&
                          (path[dot + 1] == 'D' || path[dot + 1] == 'd');
    if (ClearSelection(0)) {
        m_undo.Clear();
        UpdateAllViews(nullptr);
    }
    // Rasters do not count here: a drawing without entities is refused before any file is made.
    if (m_elemList.IsEmpty(0)) {
        CannotSave();
        return 0;
    }
    const exchange::CnvParamRecord& p = CnvParams();
    // For a document filled by OnFileConvert (source 1) VECTONLY wins: with OUTRASTIMAGE and
    // VECTONLY both set it exports no image, while a document with source 0 does.
    const bool raster = p.OUTRASTIMAGE && (!p.VECTONLY || m_nExportSource != 1) &&
                        (m_bDocumentSource || m_nExportSource != 2);
    // The merged TIFF beside the target never replaces the drawing's own
    // source, and replaces another file only when the user agrees.
    bool anyRaster = false;
    for (const LayerPtr& layer : m_layers) anyRaster = anyRaster || !layer->IsEmpty();
    if (raster && dxfRoute) {
        // For "/work/plan.dxf" this is "/work/plan.tif". The checks come before the temporary file
        // exists, so these returns have nothing to clean up.
        const std::string tiff = ReplaceExtension(path, ".tif");
        if (SameFile(tiff, m_strPathName) || SameFile(tiff, m_strExportSource)) {
            CannotSave();
            return 0;
        }
        std::error_code ec;
        if (fs::exists(tiff, ec) &&
            message::MessageBox(tiff + " " + message::LookupString(50204),
                                message::MB_YESNO | message::MB_ICONWARNING) != message::IDYES)
            return 0;
    }

    std::string temp;
    try {
        // The file is made in the target's folder because the final rename only works within one
        // file system.
        temp = MakeUniqueFile(GetFolderOfPath(path), "TMP", ".tmp");
    } catch (const FileError&) {
        CannotSave();
        return 0;
    }
    std::vector<exchange::DxfLayerInfo> layers;
    for (const LayerPtr& layer : m_layers)
        layers.push_back({layer->m_nVisible & 1, layer->m_nColor / 2, layer->m_szName});
    double wPx = 0, hPx = 0;
    // Without an active layer the sheet size stays 0 by 0.
    if (CRasterLayer* active = GetActiveLayer()) active->GetPixelSize(&wPx, &hPx);
    const CDPoint size = DotsToMm({wPx, hPx});
    const double W = size.x, H = size.y;

    if (dxfRoute) {
        bool ok = false;
        {
            // The writer has a block of its own so that it is closed and gone before the converter
            // program reads temp.
            exchange::CDxfWriter writer;
            if (!writer.Open(temp)) {  // the writer showed 50016
                std::remove(temp.c_str());
                return 0;
            }
            if (m_nExportSource == 1) writer.SetDrawingScale(m_nScaleNum, m_nScaleDen);
            writer.SetLayerCount(GetLayerCount());
            writer.SetActiveLayer(m_nCurLayer);
            if (raster) {
                std::vector<exchange::DxfRasterImage> rasters;
                // Empty layers get an entry too, which keeps rasters in step with layers, index by
                // index.
                for (const LayerPtr& layer : m_layers) {
                    CRasterLayer::SizeMM mm{};
                    layer->GetSizeMM(&mm);
                    exchange::DxfRasterImage r;
                    r.widthMM = mm.width, r.heightMM = mm.height;
                    layer->GetMMPerPixel(&r.mmPerPixelX, &r.mmPerPixelY);
                    rasters.push_back(r);
                }
                ok = writer.WriteWithImages(layers, &m_elemList, W, H, rasters, path);
                // The TIFF writer reports its own failure.
                if (ok && !WriteMergedTiff(path.c_str())) {
                    writer.Close();
                    std::remove(temp.c_str());
                    return 0;
                }
            } else {
                ok = writer.Write(layers, &m_elemList, W, H);
            }
            // Close stands first so that it runs even after a failed write; its own failure also
            // fails the export.
            ok = writer.Close() && ok;
        }
        if (!ok) {
            std::remove(temp.c_str());
            CannotSave();
            return 0;
        }
        std::string folder;
        settings::GetInstallFolder(folder);
        const std::string program = folder + "/unpluged";
        const ProgramRun run = FileServices().RunProgram(program, {temp, path, "0", "0", "-1"}, kConverterTimeoutMs);
        std::remove(temp.c_str());
        std::error_code ec;
        // The exit code alone is not enough: the program must have ended by itself, with code 0,
        // and the target must exist.
        if (run.status != ProgramRun::Exited || run.exitCode != 0 || !fs::exists(path, ec)) {
            CannotSave();
            return 0;
        }
        return 1;
    }

    // The maker's format: written under the temporary name, then renamed
    // over the target in one step.
    exchange::CQvdWriter writer;
    if (m_nExportSource == 1) writer.SetDrawingScale(m_nScaleNum, m_nScaleDen);
    writer.SetLayerCount(GetLayerCount());
    writer.SetActiveLayer(m_nCurLayer);
    const int rasterFlag = raster && anyRaster ? 1 : 0;
    // The merged TIFF is named after temp here, so a failure has two files to remove.
    if (rasterFlag && !WriteMergedTiff(temp.c_str())) {
        std::remove(temp.c_str());
        std::remove(ReplaceExtension(temp, ".tif").c_str());
        return 0;
    }
    if (!writer.WriteQvdFile(layers, &m_elemList, W, H, temp, rasterFlag)) {
        std::remove(temp.c_str());
        CannotSave();
        return 0;
    }
    // On POSIX the rename replaces an existing target in one step; until then the old file is
    // untouched.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        CannotSave();
        std::remove(temp.c_str());
        return 0;
    }
    return 1;
}

int CSdrDoc::CanFileConvert() const {
    return !m_elemList.IsEmpty(0) || !CRasterLayer::IsEmpty(GetActiveLayer());
}

void CSdrDoc::OnFileConvert() {
    ConvertChoice choice;
    if (!m_strPathName.empty()) {
        const std::string ext = ExtensionOfPath(m_strPathName);
        choice.fileName = m_strPathName.substr(0, m_strPathName.size() - ext.size());
    } else {
        const std::string& work = settings::CurrentSettings().workDirectory;
        // The folder and the pattern are joined without a separator, so workDirectory has to end
        // with its own.
        choice.fileName = (work.empty() || work == settings::kNoWorkFolder ? std::string() : work) + "*.dxf";
    }
    if (!FileServices().RunConvertDialog(*this, choice) || choice.fileName.empty()) return;
    const std::string path = CompleteConvertPath(choice.fileName, choice.filterIndex);
    WaitCursor wait;
    const exchange::CnvParamRecord& p = CnvParams();

    if (choice.filterIndex == 6) {
        if (m_elemList.IsEmpty(0) || !HasText(m_elemList)) {
            message::MessageBoxId(61449, message::MB_OK | message::MB_ICONERROR);
            return;
        }
        if (!WriteTextList(m_elemList, path)) CannotSave();
        return;
    }
    // Refused before the temporary document is created: with VECTONLY on, no raster would be
    // vectorized to fill it.
    if (p.VECTONLY && m_elemList.IsEmpty(0)) {
        CannotSave();
        return;
    }

    // The temporary document: a copy of this one's sheet and layers.
    const int mode = g_nOpenMode;
    // The open mode is changed for this one command only and put back at once.
    g_nOpenMode = 1;
    Host().SendMainWindowCommand(57600);
    g_nOpenMode = mode;
    CSdrDoc* out = GetActiveSdrDoc();
    // If no other document became active, going on would paste into and then close the user's own
    // drawing.
    if (!out || out == this) return;
    // Lets ExportCad on the temporary document recognise the user's file and refuse to write the
    // TIFF over it.
    out->m_strExportSource = m_strPathName;

    const int vectorMode = m_bVectorMode;
    // Vector mode is forced while the entities are selected, copied and released, then the user's
    // mode returns. The selection the user had is not restored.
    m_bVectorMode = 1;
    m_elemList.SelectEvery(0, &m_selection);
    if (m_selection.m_total > 0) {
        // Copied through a list of its own: the user's clipboard stays as it was.
        const SheetSize sheet = GetSheetSize();
        CElemList copy;
        if (m_elemList.CopySelected(&sheet, copy)) out->m_elemList.Paste(&sheet, nullptr, 1, 0.0, copy);
    }
    ClearSelection(0);
    m_bVectorMode = vectorMode;

    if (!p.VECTONLY || p.OUTRASTIMAGE) {
        const int sourceLayer = m_nCurLayer, outLayer = out->m_nCurLayer;
        const std::string scratch = MakeTempTiffName();
        for (int i = 0; i < out->GetLayerCount() && i < GetLayerCount(); ++i) {
            CRasterLayer* from = GetLayer(i);
            CRasterLayer* to = out->GetLayer(i);
            if (!from || !to) continue;
            // The whole raster, its lower-left corner on the layer's.
            if (!from->IsEmpty() && !scratch.empty() && from->Save(scratch.c_str(), 0.0, kTiff)) {
                to->CancelPick();
                if (to->PasteFile(scratch.c_str())) to->m_bEmpty = 0;
            }
            // Reached only with VECTONLY off, given the condition around the loop: the raster goes
            // out as entities because it will not go out as an image.
            if (!p.OUTRASTIMAGE) {
                out->SetActiveLayer(i, 0);
                to->SelectAll(0, 0);
                to->VectorizeForExport(&out->m_elemList, 1, out->m_bPickRemove, 1);
            }
        }
        if (!scratch.empty()) std::remove(scratch.c_str());
        SetActiveLayer(sourceLayer, 0);
        out->SetActiveLayer(outLayer, 0);
    }
    if (p.CNVTYPE == 0 || p.CNVTYPE == 2) {
        const CRasterLayer* active = GetActiveLayer();
        // Both types give every layer one colour: type 2 uses 0, type 0 the colour of the source's
        // active layer, or 0 without one.
        const int colour = p.CNVTYPE == 2 ? 0 : active ? active->m_nColor : 0;
        for (int i = 0; i < out->GetLayerCount(); ++i) out->m_elemList.SetLayerColor(i, colour);
    }
    if (p.POLYCUT) out->m_elemList.SplitPolylines(p.POLYCUTNUM);
    // Must be set before ExportCad, which then writes the drawing scale and lets VECTONLY suppress
    // the images.
    out->m_nExportSource = 1;
    out->ExportCad(path.c_str());
    Host().CloseDocument(*out);
    // Done whether or not the export succeeded: ExportCad has shown its message, and the user's
    // drawing must become active again.
    SetActiveSdrDoc(this);
    UpdateAllViews(nullptr);
}

}  // namespace tw::document

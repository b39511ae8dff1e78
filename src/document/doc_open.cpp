// Opening a drawing: the reader by the file's header or extension, the in-use question
// for files another running copy holds, multi-page TIFF files whole or one
// page of them, the sheet and survey defaults after a read, and the locks.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "document/file_services.h"
#include "document/file_types.h"
#include "document/sdr_doc.h"
#include "platform/fileio/path.h"
#include "platform/message/message_sink.h"
#include "settings/units.h"

namespace tw::document {

int g_bTiffPageFlag = 0;

namespace {

bool IsReadableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The file that belongs with path: the ".rvr" of a ".rvd" (or of a name
// without extension, which is read as one), the ".rvd" of a ".rvr".
std::string CompanionOf(const std::string& path, const std::string& ext) {
    if (ext == ".rvd" || ext.empty()) return RvrCompanionPath(path);
    if (ext == ".rvr") return ReplaceExtension(path, ".rvd");
    return {};
}

int Ask(unsigned id, const std::string& text) {
    return message::CurrentSink().Show({id, text, message::MB_YESNO | message::MB_ICONWARNING, {}});
}

}  // namespace

int CSdrDoc::OnOpenDocument(const char* path) {
    // The mark tells the caller about this open only.
    g_bTiffPageFlag = 0;
    if (!path || !*path) return 0;
    const std::string given = path;
    // Nothing to read: the caller reports it.
    if (!IsReadableFile(given)) return 0;
    const std::string ext = LowerExtension(given);
    // A picture opens by its header whatever its name says. The files of the
    // drawing formats ".rvx" and ".rvz" begin with a TIFF header themselves.
    const bool framedDrawing = ext == ".rvx" || ext == ".rvz";
    const int headerType = framedDrawing ? 0 : HeaderFileType(given);
    const bool documentFile = !headerType && (framedDrawing || ext == ".rvd" || ext.empty());

    // A document told to open read-only takes no lock and asks nothing.
    bool inUse = false;
    if (!m_bReadOnly) {
        inUse = IsFileInUse(given);
        const std::string companion = CompanionOf(given, ext);
        if (!companion.empty() && Exists(companion) && IsFileInUse(companion)) inUse = true;
    }

    bool allPages = false;
    int page = -1;
    // A drawing's ".rvr" holds its layers as pages: it opens as its first
    // layer, without the page question.
    if (headerType == kTypeTif && ext != ".rvr" && IsMultiPageTiff(path)) {
        if (g_nOpenMode == 1 || Ask(50219, message::LookupString(50219)) == message::IDYES) {
            allPages = true;
        } else {
            page = FileServices().ChooseTiffPage(given, TiffPagePurpose::Open, 0);
            if (page < 0) {
                g_bTiffPageFlag = 1;
                return 0;
            }
        }
    }
    if (inUse) {
        // No is the user's choice, not a failure: nothing more to say, and
        // the recent list keeps the file.
        if (Ask(50210, FileNameOfPath(given) + " " + message::LookupString(50210)) != message::IDYES) {
            g_bTiffPageFlag = 1;
            return 0;
        }
        m_bReadOnly = 1;
    }

    std::vector<LayerPtr> one;
    one.push_back(MakeLayer());
    ReplaceLayers(std::move(one));
    int ok = 0;
    if (!documentFile) ok = ReadRasterFile(path, allPages, page);
    else if (framedDrawing) ok = ReadRvx(path);
    else ok = ReadRvd(path);
    // A failed read leaves no drawing: the owner discards this document, so
    // that nothing can save an empty drawing over the unreadable file.
    if (!ok || !GetActiveLayer()) {
        m_layers.clear();
        m_nCurLayer = 0;
        // The document readers said why; the caller adds nothing.
        if (documentFile && !ok) g_bTiffPageFlag = 1;
        return 0;
    }
    m_nTiffPage = page;
    m_nModified = 0;
    LockFile(path);
    FinishOpen();
    return 1;
}

int CSdrDoc::ReadRasterFile(const char* path, bool allPages, int page) {
    int ok = 0;
    if (allPages) {
        ok = ReadTiffPages(path, nullptr);
    } else {
        CRasterLayer& layer = *GetLayer(0);
        m_nCurLayer = 0;
        if (layer.Load(path, std::max(page, 0))) {
            double columnDpi = 0, rowDpi = 0;
            layer.GetResolution(&columnDpi, &rowDpi);
            if (columnDpi > 0) m_dDpiX = columnDpi;
            if (rowDpi > 0) m_dDpiY = rowDpi;
            ok = 1;
        } else if (page < 0) {
            ok = ReadTiffPages(path, nullptr);
        }
    }
    if (!ok) return 0;
    for (int i = 0; i < GetLayerCount(); ++i) std::snprintf(GetLayer(i)->m_szName, 41, "LAYER%d", i + 1);
    return 1;
}

void CSdrDoc::FinishOpen() {
    ComputeDotsPerMm();
    double width = 0, height = 0;
    if (CRasterLayer* layer = GetActiveLayer()) layer->GetPixelSize(&width, &height);
    // Whole millimetres, held to what an int keeps: a picture whose file gives
    // a millionth of a dot per inch is wider than that.
    auto mm = [](double dots, double perMm) { return static_cast<int>(std::min(dots / perMm, 2147483647.0)); };
    int first = mm(width, m_dDotsPerMmX), second = mm(height, m_dDotsPerMmY);
    m_bLandscape = 1;
    if (first < second && width < height) {
        std::swap(first, second);
        m_bLandscape = 0;
    }
    m_sizeUserPaper = {first, second};
    m_nPaperIndex = settings::FindPaperSize(first, second);
    PlaceSheet();
    for (DocumentView* view : std::vector<DocumentView*>(m_views)) {
        view->PlaceFrame();
        view->OnViewCommand(kCmdFitSheet);
    }
    SelectDefaultTool();
    if (m_surveyXform.x == 0.0 && m_surveyXform.y == 0.0 && m_surveyXform.angle == 0.0 && m_surveyXform.mirror == 0)
        ResetSurvey();
}

void CSdrDoc::LockFile(const char* path) {
    if (m_bReadOnly) return;
    const std::string target = path && *path ? std::string(path) : m_strPathName;
    m_fileLock.reset();
    m_fileLockRaster.reset();
    if (target.empty()) return;
    m_fileLock = FileLock::Take(target);
    bool inUse = !m_fileLock && IsFileInUse(target);
    const std::string ext = LowerExtension(target);
    if (ext == ".rvd" || ext.empty()) {
        const std::string companion = RvrCompanionPath(target);
        m_fileLockRaster = FileLock::Take(companion);
        if (!m_fileLockRaster && IsFileInUse(companion)) inUse = true;
    }
    // Another holder keeps the file: the drawing is read-only, as one opened
    // after the in-use question, so that Save cannot write over it.
    if (inUse) {
        UnlockFile();
        m_bReadOnly = 1;
    }
}

void CSdrDoc::SetPathName(const std::string& path) {
    m_strPathName = path;
    m_strTitle = FileNameOfPath(path);
    FileServices().PathNameChanged(*this);
}

}  // namespace tw::document

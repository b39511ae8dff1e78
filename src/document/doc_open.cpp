// Opening a drawing from a file: a raster file (one page, through the
// raster kit) becomes a one-layer drawing whose sheet is the raster's size.
#include <cstdio>
#include <cstring>
#include <string>

#include "document/sdr_doc.h"
#include "platform/message/message_sink.h"
#include "settings/units.h"

namespace tw::document {

namespace {

// The extension from the file name's last "."; empty without one.
std::string Extension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot);
}

void CannotRead() { message::MessageBoxId(50015, message::MB_OK | message::MB_ICONERROR); }

}  // namespace

int CSdrDoc::OnOpenDocument(const char* path) {
    if (!path || !*path) return 0;
    // The drawing formats by their extension in lower case or capitals; a
    // mixed-case one is read as a raster (a ".rvx" is a TIFF as well).
    const std::string ext = Extension(path);
    const bool rvx = ext == ".RVX" || ext == ".rvx" || ext == ".RVZ" || ext == ".rvz";
    const bool rvd = ext.empty() || ext == ".RVD" || ext == ".rvd";

    m_layers.clear();
    m_nCurLayer = 0;
    m_layers.push_back(MakeLayer());
    int ok = 0;
    if (rvx) {
        ok = ReadRvx(path);
    } else if (rvd) {
        ok = ReadRvd(path);
    } else {
        CRasterLayer& layer = *m_layers.front();
        ok = layer.Load(path);
        if (ok) {
            double columnDpi = 0, rowDpi = 0;
            layer.GetResolution(&columnDpi, &rowDpi);
            if (columnDpi > 0) m_dDpiX = columnDpi;
            if (rowDpi > 0) m_dDpiY = rowDpi;
        } else {
            ok = ReadTiffPages(path, nullptr);
        }
        for (int i = 0; i < GetLayerCount(); ++i)
            std::snprintf(m_layers[static_cast<std::size_t>(i)]->m_szName, 41, "LAYER%d", i + 1);
        if (!ok) CannotRead();
    }
    if (!ok || !GetActiveLayer()) {
        m_layers.clear();
        m_nCurLayer = 0;
        return 0;
    }
    CRasterLayer& layer = *GetActiveLayer();

    m_nModified = 0;
    ComputeDotsPerMm();
    double width = 0, height = 0;
    layer.GetPixelSize(&width, &height);
    int first = static_cast<int>(width / m_dDotsPerMmX), second = static_cast<int>(height / m_dDotsPerMmY);
    m_nPaperIndex = settings::kUserPaper;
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
    return 1;
}

}  // namespace tw::document

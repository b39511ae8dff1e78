// Opening a drawing from a file: a raster file (one page, through the
// raster kit) becomes a one-layer drawing whose sheet is the raster's size.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "document/sdr_doc.h"
#include "platform/message/message_sink.h"
#include "settings/units.h"

namespace tw::document {

namespace {

// The extension from the file name's last ".", in capitals; empty without one.
std::string UpperExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext;
}

void CannotRead() { message::MessageBoxId(50015, message::MB_OK | message::MB_ICONERROR); }

}  // namespace

int CSdrDoc::OnOpenDocument(const char* path) {
    if (!path || !*path) return 0;
    const std::string ext = UpperExtension(path);
    if (ext.empty() || ext == ".RVX" || ext == ".RVZ" || ext == ".RVD") {
        // The drawing formats have readers of their own.
        CannotRead();
        return 0;
    }

    m_layers.clear();
    m_nCurLayer = 0;
    m_layers.push_back(MakeLayer());
    CRasterLayer& layer = *m_layers.front();
    if (!layer.Load(path)) {
        m_layers.clear();
        CannotRead();
        return 0;
    }
    double columnDpi = 0, rowDpi = 0;
    layer.GetResolution(&columnDpi, &rowDpi);
    if (columnDpi > 0) m_dDpiX = columnDpi;
    if (rowDpi > 0) m_dDpiY = rowDpi;
    for (int i = 0; i < GetLayerCount(); ++i) std::snprintf(m_layers[static_cast<std::size_t>(i)]->m_szName, 41, "LAYER%d", i + 1);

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

// The raster layer record: init, swap protocol, release, size helpers.
#include "document/raster_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "document/layer_display.h"
#include "raster/engine_state.h"

// Lends a layer's four image handles to the raster engine, which works on one global set of image
// words, and answers questions about size, resolution and pick. An engine command needs SwapIn
// before it and SwapOut after it, since the engine may have replaced the images meanwhile. The
// simple size queries read the handles directly and need no swap. This count of live layers
// decides at the end of a layer whether its images are freed singly or the engine is closed.
int g_nRasterLayerCount = 0;

namespace {

int (*g_entry)(std::uint32_t, void*) = nullptr;


// Leaves the engine without handles between commands, so that it cannot reach images that belong
// to a layer.
void ClearEngineWords() {
    for (TPicture*& w : tw::raster::Engine().images) w = nullptr;
}

}  // namespace

int RasterLayerCommand(std::uint32_t command, void* handle) {
    // The engine calls in this file come through here, so a test entry, once set, sees each of
    // them; null goes back to RasterEdit.
    return g_entry ? g_entry(command, handle) : RasterEdit(command, handle);
}

namespace raster_layer_testing {
void SetEngineEntry(int (*fn)(std::uint32_t, void*)) { g_entry = fn; }
}  // namespace raster_layer_testing

CRasterLayer* CRasterLayer::Init() {
    // The handles are overwritten without being freed, so Init is for a record that holds no
    // images. Each Init is matched by one Release or Destroy, which takes the count down again.
    m_hCurrent = m_hSelection = m_hWork1 = m_hWork2 = nullptr;
    ++g_nRasterLayerCount;
    m_bNoDisplay = 0;
    m_nColor = 0;
    m_nVisible = 1;
    m_szName[0] = '\0';
    return this;
}

void CRasterLayer::SwapIn() const {
    TPicture** w = tw::raster::Engine().images;
    w[0] = m_hCurrent;
    w[1] = m_hSelection;
    w[2] = m_hWork1;
    w[3] = m_hWork2;
}

CRasterLayer* CRasterLayer::SwapOut() {
    TPicture** w = tw::raster::Engine().images;
    // Reads the words back instead of keeping the old handles: a command may have put other images
    // there.
    m_hCurrent = w[0];
    m_hSelection = w[1];
    m_hWork1 = w[2];
    m_hWork2 = w[3];
    ClearEngineWords();
    return this;
}

int CRasterLayer::SetNoDisplay() const {
    reditFunction f{};
    f.zoom = NoZoomCallback;
    return RasterLayerCommand(REDIT_FUNCTION, &f);
}

int CRasterLayer::SetFullZoom() const {
    double width = 0, height = 0;
    GetPixelSize(&width, &height);
    reditZoom z{};
    // The viewport covers the image and the canvas has as many rows and columns, so one canvas dot
    // stands for one pixel.
    z.viewport = {0, 0, width, height};
    z.canvasRows = static_cast<std::int32_t>(height);
    z.canvasColumns = static_cast<std::int32_t>(width);
    return RasterLayerCommand(REDIT_ZOOM, &z);
}

CRasterLayer* CRasterLayer::Release() {
    SwapIn();
    --g_nRasterLayerCount;
    TPicture** words[4] = {&m_hCurrent, &m_hSelection, &m_hWork1, &m_hWork2};
    // The count is already lowered, so this means that other layers remain: closing the engine is
    // left to the last one, and this layer frees just its own images.
    if (g_nRasterLayerCount > 0) {
        for (TPicture** w : words) {
            if (*w) rastFreeImage(*w);
            *w = nullptr;
        }
    } else if (m_hCurrent || m_hSelection || m_hWork1 || m_hWork2) {
        // The engine holds these words now; closing frees them.
        RasterLayerCommand(REDIT_CLOSE, nullptr);
        for (TPicture** w : words) *w = nullptr;
    }
    ClearEngineWords();
    return this;
}

// Unlike Release, this leaves the freed handles in the record, which must not be used again before
// an Init. The last layer also frees the run arrays.
void CRasterLayer::Destroy() {
    SwapIn();
    --g_nRasterLayerCount;
    if (g_nRasterLayerCount > 0) {
        for (TPicture* w : {m_hCurrent, m_hSelection, m_hWork1, m_hWork2})
            if (w) rastFreeImage(w);
    } else {
        if (m_hCurrent || m_hSelection || m_hWork1 || m_hWork2) RasterLayerCommand(REDIT_CLOSE, nullptr);
        FreeRunArrays();
    }
    ClearEngineWords();
}

void CRasterLayer::GetPixelSize(double* width, double* height) const {
    *width = m_hCurrent ? rastGetImageWidth(m_hCurrent) : 0;
    *height = m_hCurrent ? rastGetImageHeight(m_hCurrent) : 0;
}

void CRasterLayer::GetResolution(double* first, double* second) const {
    *first = m_hCurrent ? rastGetImageColumnDPI(m_hCurrent) : 0;
    *second = m_hCurrent ? rastGetImageRowDPI(m_hCurrent) : 0;
}

CRasterLayer::SizeMM* CRasterLayer::GetSizeMM(SizeMM* out) {
    SwapIn();
    SetNoDisplay();
    SetFullZoom();
    reditStatus s{};
    RasterLayerCommand(REDIT_STATUS, &s);
    // Rounds to whole mm: 1654 pixels at 200 dpi are 210.06 mm and give 210. A resolution that is
    // not positive gives 0, which is raised to 1 below, and a value too large for an int is
    // capped.
    auto mm = [](double pixels, double dpi) {
        if (!(dpi > 0)) return 0;
        double v = std::trunc(pixels / (dpi / 25.4) + 0.5);
        return v > 2147483647.0 ? 2147483647 : static_cast<int>(v);
    };
    out->width = mm(s.width, s.columnDpi);
    out->height = mm(s.height, s.rowDpi);
    if (out->width == 0) out->width = 1;
    if (out->height == 0) out->height = 1;
    SwapOut();
    return out;
}

void CRasterLayer::GetMMPerPixel(double* x, double* y) const {
    double col = m_hCurrent ? rastGetImageColumnDPI(m_hCurrent) : 0;
    double row = m_hCurrent ? rastGetImageRowDPI(m_hCurrent) : 0;
    *x = col > 0 ? 25.399999 / col : 0;
    *y = row > 0 ? 25.399999 / row : 0;
}

int CRasterLayer::GetPickImageBounds(double* x1, double* y1, double* x2, double* y2) const {
    if (!m_hSelection) return 0;
    return rastGetImageBounds(m_hSelection, x1, y1, x2, y2);
}

int CRasterLayer::GetPickPixelBounds(double* x1, double* y1, double* x2, double* y2) const {
    double a = 0, b = 0, c = 0, d = 0;
    if (!GetPickImageBounds(&a, &b, &c, &d)) return 0;
    *x1 = *y1 = *x2 = *y2 = 0;
    // The kit's box holds whole tiles: only the rows inside it are read.
    const int width = static_cast<int>(rastGetImageWidth(m_hSelection));
    const int height = static_cast<int>(rastGetImageHeight(m_hSelection));
    // The box is cut to the image before any row is read, so that negative or overhanging tile
    // edges do no harm.
    const int from = std::max(0, static_cast<int>(a)), to = std::min(width - 1, static_cast<int>(c));
    const int top = std::max(0, static_cast<int>(b)), bottom = std::min(height - 1, static_cast<int>(d));
    // Answers 1 with a box of zeros: a selection image with a box exists, but no row of it can be
    // read.
    if (from > to || top > bottom) return 1;
    // Runs are pairs of start and end. Alternating pixels need at most one value more than the
    // width, so the 8 extra entries are enough.
    std::vector<std::int32_t> runs(static_cast<std::size_t>(to - from) + 8);
    int left = to + 1, right = -1, first = -1, last = -1;
    for (int y = top; y <= bottom; ++y) {
        const int n = GetSlineTPicture(m_hSelection, y, runs.data(), from, to, nullptr);
        if (n <= 0) continue;
        if (first < 0) first = y;
        last = y;
        // Ends are exclusive, hence the - 1 below: the two runs 10 to 15 and 40 to 42 give left 10
        // and right 41.
        left = std::min(left, static_cast<int>(runs[0]));
        right = std::max(right, static_cast<int>(runs[2 * static_cast<std::size_t>(n) - 1]) - 1);
    }
    if (first < 0) return 1;
    *x1 = left, *y1 = first, *x2 = right, *y2 = last;
    return 1;
}

// A layer without an image counts as blank.
int CRasterLayer::TestBlank() const { return m_hCurrent ? rastImageIsAllWhite(m_hCurrent) : 1; }

void CRasterLayer::UpdateSelectionFlag() {
    // The flag is a stored copy, so it has to be refreshed after a change to the selection image.
    m_bHasSelection = m_hSelection && !rastImageIsAllWhite(m_hSelection) ? 1 : 0;
}

void CRasterLayer::ClipToImage(double* x1, double* y1, double* x2, double* y2) const {
    // The corners are put in order first, so that the lower limit meets the smaller value: 120 to
    // -5 on a width of 100 becomes 0 to 100.
    if (*x1 > *x2) std::swap(*x1, *x2);
    if (*y1 > *y2) std::swap(*y1, *y2);
    double width = 0, height = 0;
    GetPixelSize(&width, &height);
    if (*x1 < 0) *x1 = 0;
    if (*y1 < 0) *y1 = 0;
    if (*x2 > width) *x2 = width;
    if (*y2 > height) *y2 = height;
}

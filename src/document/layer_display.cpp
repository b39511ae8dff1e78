// Drawing a raster layer through the engine's run callbacks into a device
// context, the run collection and its snapshot.
#include "document/layer_display.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include "document/layer_services.h"
#include "entities/pen_palette.h"
#include "settings/settings.h"
#include "platform/gdi/parallel.h"
#include "platform/message/message_sink.h"
#include "platform/rasterkit/rasterkit.h"
#include "raster/engine_state.h"

using tw::gdi::COLORREF;
using tw::gdi::Dc;
using tw::gdi::Rect;

// Number of valid entries at the front of the three arrays. They are sized to the capacity, so
// what lies past this count is unused or left over from an earlier collection.
std::int32_t g_nRunCount = 0;
std::int32_t g_nRunCapacity = 1000000;

namespace {

std::int32_t g_initialCapacity = 1000000;
std::int32_t g_growthStep = 500000;
int g_failGrowth = 0;
int g_pieceRows = 0;
void (*g_onPiece)(int, int) = nullptr;

struct DisplayState {
    // Non-null only while a draw is under way. The callbacks return at once without it, so a late
    // call from the engine touches no device context.
    Dc* target = nullptr;
    bool notRasterPrinter = true;
    int colourIndex = 0;
    // First sheet row of the band being drawn, taken off each row before it reaches the device
    // context. DrawRuns puts it back to 0 on both ways out, and DrawToDC, which never sets it,
    // relies on that.
    int bandOffset = 0;
    // Outlives a single draw: once on, it stays on until a draw asks for it to end, memory runs
    // out or the arrays are freed. Draws in between append to the same collection.
    bool collecting = false;
    bool allocated = false;
    std::vector<RunPoint> starts, ends;
    std::vector<COLORREF> colors;
    // Runs drawn as plain lines wait here (start and end of each) and go to
    // the device context together: one call per pen rather than per run.
    std::vector<tw::gdi::Point> pending;
    // Where the draws go instead while a frame is recorded.
    CRasterFrame* recording = nullptr;
};

DisplayState& Display() {
    static DisplayState d;
    return d;
}

void ShowError(const char* text) {
    tw::message::MessageBox(text, tw::message::MB_OK | tw::message::MB_ICONERROR);
}

// Resizes the three arrays to n entries; false (arrays as they were) when
// memory runs out.
bool ResizeArrays(std::int32_t n, bool growth) {
    DisplayState& d = Display();
    try {
        if (growth && g_failGrowth > 0) {
            --g_failGrowth;
            throw std::bad_alloc();
        }
        d.starts.resize(n);
        d.ends.resize(n);
        d.colors.resize(n);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// A new collection: count 0, the arrays allocated when they are not.
void StartCollection() {
    DisplayState& d = Display();
    d.collecting = true;
    g_nRunCount = 0;
    // Arrays from an earlier collection are used again at whatever size they had grown to. Only
    // the count goes back to 0.
    if (d.allocated) return;
    if (ResizeArrays(g_initialCapacity, false)) {
        g_nRunCapacity = g_initialCapacity;
        d.allocated = true;
    } else {
        // Without arrays the drawing still goes on, just uncollected.
        d.collecting = false;
        ShowError("エラー5");
    }
}

// Hands the waiting runs to the target; before every change of its pen or
// mode and before the target is let go.
void FlushRuns() {
    DisplayState& d = Display();
    if (d.pending.empty()) return;
    // With no target the waiting runs are dropped, not kept for the next device context.
    if (d.target) d.target->LineSegments(d.pending);
    d.pending.clear();
}

constexpr std::size_t kPendingRuns = 4096;

void SetTarget(Dc& dc) {
    DisplayState& d = Display();
    // Runs still waiting belong to the previous target, so they go out before it is replaced.
    FlushRuns();
    try {
        // Room for both points of each run. If this fails the capacity may stay 0, which
        // DrawRunCallback takes as a sign to draw run by run.
        d.pending.reserve(2 * kPendingRuns);
    } catch (const std::bad_alloc&) {
    }
    d.target = &dc;
    d.notRasterPrinter = dc.GetDeviceCaps(tw::gdi::TECHNOLOGY) != tw::gdi::DT_RASPRINTER;
}

// Appends one run with the colour of the pen now selected, so SetRunColor must have chosen the pen
// before the run arrives. The row is already relative to the band.
void Collect(int xFrom, int xTo, int row) {
    DisplayState& d = Display();
    // Grow before writing past the end; a failed growth ends the collection.
    if (g_nRunCount >= g_nRunCapacity || g_nRunCount >= static_cast<std::int32_t>(d.starts.size())) {
        // With the default sizes a full collection goes from 1000000 to 1500000 entries. The new
        // capacity is noted only after the resize has succeeded.
        std::int32_t raised = g_nRunCapacity + g_growthStep;
        if (!ResizeArrays(raised, true)) {
            d.collecting = false;
            ShowError("エラー4");
            return;
        }
        g_nRunCapacity = raised;
    }
    d.starts[g_nRunCount] = {xFrom, row};
    d.ends[g_nRunCount] = {xTo, row};
    d.colors[g_nRunCount] = d.target->GetCurrentPen().color;
    ++g_nRunCount;
}

reditZoom ZoomRecord(const gExtents& viewport, const Rect& canvas) {
    reditZoom z{};
    z.viewport = viewport;
    z.canvasRows = canvas.Height();
    z.canvasColumns = canvas.Width();
    z.canvasOffsetX = canvas.left;
    z.canvasOffsetY = canvas.top;
    return z;
}


void InstallCallbacks(int fg, int bg, int hl) {
    reditColor c{fg, bg, hl, SetRunColor};
    RasterLayerCommand(REDIT_COLOR, &c);
}

void InstallRunFunction() {
    reditFunction f{};
    f.zoom = DrawRunCallback;
    RasterLayerCommand(REDIT_FUNCTION, &f);
}

}  // namespace

// These pointers hold only until the arrays grow or are freed, and only the first g_nRunCount
// entries count. CRasterRunSnapshot takes a copy that outlasts both.
const RunPoint* RunStarts() { return Display().starts.data(); }
const RunPoint* RunEnds() { return Display().ends.data(); }
const COLORREF* RunColors() { return Display().colors.data(); }

void NoZoomCallback(int, int, int) {}

void SetRunColor(int index, int) {
    DisplayState& d = Display();
    if (!d.target) return;
    // A raster printer with the plot setting at 0 draws in index 0, whatever colour the engine
    // asks for.
    if (!d.notRasterPrinter && tw::settings::CurrentSettings().plot == 0) index = 0;
    // The waiting runs were meant for the old pen and must go out before the new one is selected.
    FlushRuns();
    d.colourIndex = index;
    d.target->SelectPen(tw::GetPenPalette().GetPen(index));
    RasterFrameRecording::Pen(d.target->GetCurrentPen());
}

// Quarter turns are done in integers, since cos and sin of such angles are slightly off and the
// truncation below could then lose a whole unit. At +90 degrees (3, 5) becomes (-5, 3), at -90
// degrees (5, -3). Other angles are truncated toward zero.
RunPoint RotateIntVector(int x, int y, double angle) {
    constexpr double kHalfPi = 1.5707963267948966;
    if (std::fabs(angle - kHalfPi) < 1e-10) return {-y, x};
    if (std::fabs(angle + kHalfPi) < 1e-10) return {y, -x};
    double c = std::cos(angle), s = std::sin(angle);
    return {static_cast<std::int32_t>(x * c - y * s), static_cast<std::int32_t>(x * s + y * c)};
}

void DrawRunCallback(int xFrom, int xTo, int row) {
    DisplayState& d = Display();
    if (!d.target) return;
    Dc& dc = *d.target;
    // From sheet rows to rows of the band: with the band starting at 100, row 130 lands on 30.
    row -= d.bandOffset;
    const tw::CDrawXform& t = tw::GetDrawXform();
    if (t.m_bOn) {
        // This branch draws directly and changes the mix mode, so earlier runs go out first. It
        // also returns before the collecting step, so transformed runs are never collected.
        FlushRuns();
        auto map = [&](int x, int y) {
            RunPoint p = RotateIntVector(static_cast<int>((x - t.m_ptRasterOrigin.x) * t.m_dScaleX),
                                         static_cast<int>((y - t.m_ptRasterOrigin.y) * t.m_dScaleY), t.m_dAngle);
            return RunPoint{p.x + t.m_ptRasterOffset.x, p.y + t.m_ptRasterOffset.y};
        };
        RunPoint a = map(xFrom, row), b = map(xTo, row);
        dc.SetROP2(dc.IsPrinting() ? tw::gdi::R2_COPYPEN : t.m_nDrawMode);
        dc.MoveTo(a.x, a.y);
        // LineTo leaves out its end point, hence the extra pixel: a run from 3 to 7 is drawn to 8.
        // The waiting runs below do the same.
        dc.LineTo(b.x + 1, b.y);
        return;
    }
    if (d.notRasterPrinter || tw::settings::CurrentSettings().plot == 1) {
        // Flushing while two more points still fit keeps push_back from ever having to allocate,
        // so it cannot throw inside an engine callback.
        if (d.pending.size() + 2 > d.pending.capacity()) FlushRuns();
        if (d.pending.capacity() >= 2) {
            d.pending.push_back({xFrom, row});
            d.pending.push_back({xTo + 1, row});
        } else {  // no room was to be had: one run at a time
            dc.MoveTo(xFrom, row);
            dc.LineTo(xTo + 1, row);
        }
    } else {
        FlushRuns();
        tw::gdi::Brush previous = dc.SelectBrush(tw::gdi::Brush::Solid(tw::GetPenPalette().Color(d.colourIndex)));
        // Both ends belong to the run: 3 to 7 is 5 pixels wide.
        dc.PatBlt(xFrom, row, xTo - xFrom + 1, 1, tw::gdi::PATCOPY);
        dc.SelectBrush(previous);
    }
    if (d.collecting) Collect(xFrom, xTo, row);
}

void FreeRunArrays() {
    DisplayState& d = Display();
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<RunPoint>().swap(d.starts);
    std::vector<RunPoint>().swap(d.ends);
    std::vector<COLORREF>().swap(d.colors);
    d.allocated = false;
    d.collecting = false;
    g_nRunCount = 0;
}

CRasterRunSnapshot::CRasterRunSnapshot() {
    DisplayState& d = Display();
    // The smaller of the count and the array size, so the copy never reads past the end. The
    // member count is set last, once the three copies have succeeded.
    std::int32_t n = std::min<std::int32_t>(g_nRunCount, static_cast<std::int32_t>(d.starts.size()));
    try {
        m_starts.assign(d.starts.begin(), d.starts.begin() + n);
        m_ends.assign(d.ends.begin(), d.ends.begin() + n);
        m_colors.assign(d.colors.begin(), d.colors.begin() + n);
        m_nCount = n;
    } catch (const std::bad_alloc&) {
        ShowError("エラー3");
    }
}

void CRasterLayer::Draw(const tw::CDrawContext& context, int collect) {
    // The vectors printed after the bands come without the raster.
    if (context.m_bBandPass && context.m_bVectorsAfterBands) return;
    // Comes before the early returns, so that a draw which shows nothing does not leave the count
    // of an earlier one. A collect of 1 starts a collection, a negative one ends it, and 0 leaves
    // it as it is.
    if (collect != 0) g_nRunCount = 0;
    if (m_bEmpty || !context.m_pDC) return;
    const bool preview = tw::GetDrawXform().m_bOn;
    Rect clip = context.m_pDC->GetClipBox();
    // The clip box is in rows of the band, the sheet rectangle in rows of the whole sheet. Adding
    // the band's top makes them comparable before they are intersected.
    clip.top += context.m_nBandTop;
    clip.bottom += context.m_nBandTop;
    clip = {clip.left - 1, clip.top - 1, clip.right + 1, clip.bottom + 1};
    const Rect& sheet = context.m_rcSheet;
    Rect r{std::max(clip.left, sheet.left), std::max(clip.top, sheet.top), std::min(clip.right, sheet.right),
           std::min(clip.bottom, sheet.bottom)};
    if (r.IsEmpty()) return;
    double width = 0, height = 0;
    GetPixelSize(&width, &height);
    gExtents viewport;
    Rect canvas = r;
    if (preview) {
        viewport = {0, 0, width, height};
        canvas = sheet;
    } else {
        // Visible part of the sheet in raster pixels: with the sheet's left at 10, a visible left
        // of 60 and 2.5 dots per unit, xmin is 125. The far edges are capped at the raster's size
        // below.
        viewport.xmin = std::trunc((r.left - sheet.left) * context.m_dDotsPerUnitX);
        viewport.xmax = std::trunc((r.right - sheet.left) * context.m_dDotsPerUnitX);
        viewport.ymin = std::trunc((r.top - sheet.top) * context.m_dDotsPerUnitY);
        viewport.ymax = std::trunc((r.bottom - sheet.top) * context.m_dDotsPerUnitY);
        if (viewport.xmax > width) viewport.xmax = width;
        if (viewport.ymax > height) viewport.ymax = height;
    }
    // Written as negated comparisons so that a NaN extent is turned away along with an empty one.
    if (!(viewport.xmin < viewport.xmax) || !(viewport.ymin < viewport.ymax)) return;
    if (canvas.left < 0) canvas.left = 0;
    if (canvas.top < 0) canvas.top = 0;
    Display().bandOffset = context.m_nBandTop;
    DrawRuns(*context.m_pDC, viewport, canvas, collect);
}

// Sets up the target, gives the engine its zoom, colours and run function, and only then asks for
// the redraw, which calls back into SetRunColor and DrawRunCallback. The target is let go at the
// end.
void CRasterLayer::DrawRuns(Dc& dc, const gExtents& viewport, const Rect& canvas, int collect) {
    DisplayState& d = Display();
    SetTarget(dc);
    // A recorded frame can only replay plain runs. For a captured view, a new collection, a
    // transformed preview or a raster printer the frame is given up and nothing is drawn here.
    if (d.recording && (m_bNoDisplay || collect == 1 || tw::GetDrawXform().m_bOn || !d.notRasterPrinter)) {
        // Drawn otherwise than in runs of the screen's rows.
        RasterFrameRecording::Refuse();
        d.target = nullptr;
        d.bandOffset = 0;
        return;
    }
    if (m_bNoDisplay) {
        tw::gdi::Point at;
        // The captured view stands in for the raster. When there is none, nothing is drawn.
        if (const tw::gdi::Dib* view = tw::document::Services().CapturedView(&at))
            dc.StretchDIBits(at.x, at.y, view->width, view->Rows(), 0, 0, view->width, view->Rows(), *view,
                             tw::gdi::SRCCOPY);
    } else {
        SwapIn();
        reditZoom z = ZoomRecord(viewport, canvas);
        RasterLayerCommand(REDIT_ZOOM, &z);
        const bool preview = tw::GetDrawXform().m_bOn;
        // A preview draws only the selection, and in the highlight colour, so that index serves as
        // the foreground too.
        InstallCallbacks(preview ? tw::document::kHighlightIndex : m_nColor, tw::document::kBackgroundIndex,
                         tw::document::kHighlightIndex);
        InstallRunFunction();
        if (preview) {
            RasterLayerCommand(REDIT_DRAW_SELECTION, nullptr);
        } else {
            if (collect < 0) d.collecting = false;
            if (collect == 1) StartCollection();
            RasterLayerCommand(REDIT_REDRAW, nullptr);
        }
        SwapOut();
    }
    // The last runs need the pen they were made for, so they go out before the black one is
    // selected. That pen is recorded as well, so a replay ends with the same pen.
    FlushRuns();
    dc.SelectPen(tw::gdi::Pen{tw::gdi::PS_SOLID, 0, tw::gdi::RGB(0, 0, 0)});
    RasterFrameRecording::Pen(dc.GetCurrentPen());
    d.target = nullptr;
    d.bandOffset = 0;
}

// Without a source the whole raster is drawn at one device unit per pixel. With a source but no
// target rectangle, the source's own coordinates serve as the canvas. Mode also steers the
// collection: -1 starts one, anything lower stops collecting.
void CRasterLayer::DrawToDC(Dc& dc, const gExtents* source, const Rect* target, int mode) {
    DisplayState& d = Display();
    if (m_bEmpty) return;
    gExtents viewport;
    Rect canvas;
    if (source) {
        viewport = *source;
        canvas = target ? *target
                        : Rect{static_cast<std::int32_t>(source->xmin), static_cast<std::int32_t>(source->ymin),
                               static_cast<std::int32_t>(source->xmax), static_cast<std::int32_t>(source->ymax)};
    } else {
        double width = 0, height = 0;
        GetPixelSize(&width, &height);
        viewport = {0, 0, std::trunc(width), std::trunc(height)};
        canvas = {0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
    }
    SetTarget(dc);
    // The palette's scheme: index 14 is black on a dark one, 0 on a light one.
    const bool dark = tw::GetPenPalette().IsDark();
    const int ink = dark ? 14 : 0, paper = dark ? 0 : 14;
    // Mode 2 puts the foreground in the paper colour, mode 1 the highlight, so that part blends
    // into the background. On a dark scheme mode 2 gives foreground 0 and highlight 14, mode 1 the
    // reverse.
    int fg = mode == 2 ? paper : ink;
    int hl = mode == 1 ? paper : ink;
    SwapIn();
    InstallCallbacks(fg, paper, hl);
    reditZoom z = ZoomRecord(viewport, canvas);
    RasterLayerCommand(REDIT_ZOOM, &z);
    InstallRunFunction();
    if (mode < -1) d.collecting = false;
    if (mode == -1) StartCollection();
    RasterLayerCommand(REDIT_REDRAW, nullptr);
    SwapOut();
    FlushRuns();
    dc.SelectPen(tw::gdi::Pen{tw::gdi::PS_NULL, 0, 0});
    d.target = nullptr;
}

namespace {

// Rows per piece of a frame drawn on the pool: a few dozen, so that the
// threads share them out evenly whatever else they do.
constexpr int kPieceRows = 48;

// A piece's runs, handed to its device context a few thousand at a time.
struct PieceRuns {
    Dc& dc;
    std::vector<tw::gdi::Point> pending;
    void Flush() {
        if (!pending.empty()) dc.LineSegments(pending);
        pending.clear();
    }
    static void Run(void* context, int xFrom, int xTo, int row) {
        PieceRuns& p = *static_cast<PieceRuns*>(context);
        // If the reserve in DrawRows failed, this flushes early and push_back finds the room
        // itself.
        if (p.pending.size() + 2 > p.pending.capacity()) p.Flush();
        p.pending.push_back({xFrom, row});
        p.pending.push_back({xTo + 1, row});
    }
};

}  // namespace

// Adds a step without a display, which DrawRows reads as a change of pen. If it cannot be stored
// the whole frame is given up, as a replay would draw the following runs in the wrong colour.
void RasterFrameRecording::Pen(const tw::gdi::Pen& pen) {
    DisplayState& d = Display();
    if (!d.recording || !d.recording->kept_) return;
    try {
        d.recording->steps_.push_back({pen, nullptr, 0, 0});
    } catch (const std::bad_alloc&) {
        d.recording->kept_ = false;
    }
}

void RasterFrameRecording::Refuse() {
    if (CRasterFrame* frame = Display().recording) frame->kept_ = false;
}

// Receives a prepared display from the engine and owns it from here on: the frame keeps it, or it
// is freed below. A failed push_back adds nothing, so no display is freed twice.
void RasterFrameRecording::Take(void* context, RastPreparedDisplay* display, int offsetX, int offsetY) {
    CRasterFrame& frame = *static_cast<CRasterFrame*>(context);
    if (frame.kept_) {
        try {
            // Taking the band offset off here matches what DrawRunCallback does to each row when
            // drawing directly.
            frame.steps_.push_back({{}, display, offsetX, offsetY - Display().bandOffset});
            return;
        } catch (const std::bad_alloc&) {
            frame.kept_ = false;
        }
    }
    rastFreePreparedDisplay(display);
}

CRasterFrame::~CRasterFrame() {
    for (const Step& step : steps_) rastFreePreparedDisplay(step.display);
}

// Replays the steps in order for device rows top up to but not including bottom. It changes
// nothing in the frame, because Draw may call it from several threads at once on different bands.
void CRasterFrame::DrawRows(Dc& band, int top, int bottom) const {
    if (!kept_ || top >= bottom) return;
    if (g_onPiece) g_onPiece(top, bottom);
    const int origin = band.GetViewportOrg().y;
    PieceRuns runs{band, {}};
    try {
        runs.pending.reserve(2 * kPendingRuns);
    } catch (const std::bad_alloc&) {
    }
    for (const Step& step : steps_) {
        if (!step.display) {
            runs.Flush();
            band.SelectPen(step.pen);
            continue;
        }
        // The canvas rows that fall on device rows [top, bottom).
        auto canvasRow = [&](int device) {
            // With a viewport origin of 100 and an offset of 20, device row 148 is canvas row 28.
            // The subtraction is done in long long so it cannot overflow, and the clamp keeps the
            // result within half the int range.
            return static_cast<int>(std::clamp<long long>(static_cast<long long>(device) - origin - step.offsetY,
                                                          INT_MIN / 2, INT_MAX / 2));
        };
        rastDisplayPreparedRows(step.display, PieceRuns::Run, &runs, step.offsetX, step.offsetY, canvasRow(top),
                                canvasRow(bottom));
    }
    runs.Flush();
    // Comes last, so it lies over the raster. It is called once per piece, on the pool's threads
    // when the frame is split.
    if (over_) over_(band);
}

void CRasterFrame::Draw(Dc& dc) const {
    if (!kept_) return;
    const Rect clip = dc.GetClipBox();
    const tw::gdi::Point origin = dc.GetViewportOrg();
    const int top = clip.top + origin.y, bottom = clip.bottom + origin.y;
    if (top >= bottom) return;
    const int rows = g_pieceRows > 0 ? g_pieceRows : kPieceRows;
    // Rounded up: 100 rows in pieces of 48 give 3, the last with only 4 rows.
    const int pieces = (bottom - top + rows - 1) / rows;
    auto rowsOf = [&](int p) { return std::pair{top + p * rows, std::min(bottom, top + (p + 1) * rows)}; };
    if (pieces >= 2 && tw::gdi::ParallelAvailable()) {
        std::vector<std::unique_ptr<Dc>> bands(static_cast<std::size_t>(pieces));
        bool opened = true;
        // The bands are opened before any drawing starts. If one cannot be had, the frame is drawn
        // whole below with no piece already on the device.
        for (int p = 0; opened && p < pieces; ++p) {
            const auto [from, to] = rowsOf(p);
            bands[static_cast<std::size_t>(p)] = dc.OpenBand(from, to);
            opened = bands[static_cast<std::size_t>(p)] != nullptr;
        }
        if (opened) {
            tw::gdi::ParallelFor(pieces, [&](int p) {
                const auto [from, to] = rowsOf(p);
                DrawRows(*bands[static_cast<std::size_t>(p)], from, to);
            });
            return;
        }
    }
    DrawRows(dc, top, bottom);
}

RasterFrameRecording::RasterFrameRecording(CRasterFrame& frame, Dc& dc) {
    DisplayState& d = Display();
    // Set before the pen is recorded, since Pen does nothing without a frame. The starting pen
    // becomes the first step, so runs that come before any colour change replay correctly.
    d.recording = &frame;
    RasterFrameRecording::Pen(dc.GetCurrentPen());
    rastDeferDisplays(Take, &frame);
}

RasterFrameRecording::~RasterFrameRecording() {
    // The engine stops handing over displays before the frame is forgotten.
    rastDeferDisplays(nullptr, nullptr);
    Display().recording = nullptr;
}

namespace raster_display_testing {
// Zero or less goes back to kPieceRows.
void SetPieceRows(int n) { g_pieceRows = n; }
void OnPiece(void (*noted)(int, int)) { g_onPiece = noted; }
// The initial size matters only when the arrays are next allocated, so arrays already there must
// be freed first. The step applies from the next growth.
void SetRunCapacity(std::int32_t initial, std::int32_t step) {
    g_initialCapacity = initial;
    g_growthStep = step;
}
// Counts down over growths only. The first allocation of a collection is not affected.
void FailGrowth(int count) { g_failGrowth = count; }
}  // namespace raster_display_testing

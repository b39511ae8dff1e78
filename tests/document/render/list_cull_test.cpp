// The screen draw of a long entity list, culled to the visible part of the
// sheet and drawn in bands of rows on several threads, gives the picture the
// plain walk of the list gives: every pass in list order, each entity drawn
// unless its exact box misses the view.
#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <random>
#include <thread>

#include "entities/draw_fixture.h"
#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_list.h"
#include "entities/elem_list_testing.h"
#include "entities/elem_poly.h"
#include "entities/pen_palette.h"
#include "entities/services.h"
#include "entities/elem_text.h"
#include "platform/gdi/parallel.h"
#include "platform/gdi/recording_dc.h"
#include "platform/qt/qt_dc.h"

namespace tw::testing {
namespace {

constexpr double kSheetW = 200, kSheetH = 150;  // mm
constexpr int kWidth = 400, kHeight = 300;      // 2 pixels a millimetre for the whole sheet

// Lines (some dashed, some wide), arcs, circles, ellipses, polylines and
// arrowheads of 1 to 20 mm on four layers, a tenth of them selected.
std::unique_ptr<CElemList> Drawing() {
    auto list = std::make_unique<CElemList>();
    std::mt19937 rng(88);
    std::uniform_real_distribution<double> px(-5, kSheetW + 5), py(-5, kSheetH + 5), size(1, 20), unit(0, 1);
    for (int i = 0; i < 3000; ++i) {
        const CDPoint c{px(rng), py(rng)};
        const double r = size(rng) / 2;
        std::unique_ptr<CElement> e;
        switch (i % 7) {
        case 0:
        case 1: {
            auto l = std::make_unique<CElemLine>();
            const double a = unit(rng) * 6.283;
            l->m_start = c;
            l->m_end = {c.x + 2 * r * std::cos(a), c.y + 2 * r * std::sin(a)};
            l->m_style.type = i % 5 == 0 ? 1 + i % 4 : 0;
            l->m_style.width = i % 3;
            e = std::move(l);
            break;
        }
        case 2: {
            auto a = std::make_unique<CElemArc>();
            a->m_center = c;
            a->m_radius = r;
            const double a1 = unit(rng) * 6.283, a2 = a1 + 0.3 + unit(rng) * 5;
            a->m_start = {c.x + r * std::cos(a1), c.y - r * std::sin(a1)};
            a->m_end = {c.x + r * std::cos(a2), c.y - r * std::sin(a2)};
            e = std::move(a);
            break;
        }
        case 3: {
            auto k = std::make_unique<CElemCirc>();
            k->m_center = c;
            k->m_radius = r;
            e = std::move(k);
            break;
        }
        case 4: {
            auto p = std::make_unique<CElemPoly>();
            for (int v = 0; v < 6; ++v) p->m_pts.push_back({c.x + r * unit(rng), c.y + r * unit(rng)});
            p->m_open = i % 2;
            e = std::move(p);
            break;
        }
        case 5: {
            auto o = std::make_unique<CElemOval>();
            o->m_center = c;
            o->m_rx = r;
            o->m_ry = r / 2;
            o->m_rotation = unit(rng) * 3;
            e = std::move(o);
            break;
        }
        case 6:
            if (i % 5 == 1) {
                auto t = std::make_unique<CElemText>();
                t->m_text = "Band 88";
                t->m_pos = c;
                t->m_height = 1 + r / 3;
                t->m_textWidth = 2 + r;
                e = std::move(t);
                break;
            }
            [[fallthrough]];
        default: {
            auto w = std::make_unique<CElemArrow>();
            w->m_pts[0] = c;
            w->m_pts[1] = {c.x + r, c.y + r / 4};
            w->m_pts[2] = {c.x, c.y + r / 2};
            e = std::move(w);
            break;
        }
        }
        e->m_layer = i % 4;
        e->m_color = i % 14;
        if (i % 10 == 3) e->OrFlags(0x10000);
        list->AddElement(std::move(e));
    }
    return list;
}

// The list's draw as it walked before the cull was quickened: two passes
// over the whole list, each entity's exact box against the view.
void PlainWalk(CElemList& list, CDrawContext* ctx, const CDRect& visible) {
    const int flags[4] = {1, 1, 1, 1};
    for (int pass = 1; pass <= 2; ++pass) {
        for (int i = 0; i < list.GetCount(); ++i) {
            CElement* e = list.GetAt(i);
            if ((e->m_layer == ctx->m_nCurLayer) != (pass == 2) || !flags[e->m_layer]) continue;
            if (!ctx->PassesSelectionPass(e->GetFlags())) continue;
            CDRect box;
            if (e->GetBounds(box) && !RectsOverlap(box, visible)) continue;
            e->Draw(ctx);
        }
    }
}

// A view at zoom (1 fits the sheet) about the centre (fractions of the
// sheet), scrolled by scroll pixels (its logical origin moved), and its
// context drawing into image, cleared to the background.
struct FrameSetup {
    FrameSetup(QImage& image, double zoom, double cx, double cy, int scroll) : dc(image) {
        const double scale = std::min(kWidth / kSheetW, kHeight / kSheetH) * zoom;
        const double w = kWidth / scale, h = kHeight / scale;
        const double left = cx * kSheetW - w / 2, top = cy * kSheetH - h / 2;
        view.whole = zoom <= 1 ? 1 : 0;
        view.visible = {std::max(0.0, left), std::max(0.0, top), std::min(kSheetW, left + w),
                        std::min(kSheetH, top + h)};
        ctx.m_pView = &view;
        ctx.m_dScaleX = ctx.m_dScaleY = scale;
        ctx.m_pLayerFlags = layers;
        ctx.m_nLayerFlagCount = 4;
        ctx.m_nCurLayer = 2;
        ctx.m_bVectorMode = 1;
        ctx.m_rcSheet = {static_cast<int>(std::lround(-left * scale)) + scroll,
                         static_cast<int>(std::lround(-top * scale)) + scroll, 0, 0};
        ctx.m_pDC = &dc;
        dc.FillRect({0, 0, kWidth, kHeight}, GetPenPalette().m_backgroundBrush);
        dc.SetViewportOrg(-scroll, -scroll);
    }
    FrameSetup(const FrameSetup&) = delete;
    FrameSetup& operator=(const FrameSetup&) = delete;

    FakeView view;
    const int layers[4] = {1, 1, 1, 1};
    CDrawContext ctx;
    qtgdi::QtDc dc;
};

// One frame of the view FrameSetup makes, by the plain walk or the list's draw.
QImage Frame(CElemList& list, double zoom, double cx, double cy, int scroll, bool plain) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    FrameSetup frame(image, zoom, cx, cy, scroll);
    FakeView& view = frame.view;
    CDrawContext& ctx = frame.ctx;
    qtgdi::QtDc& dc = frame.dc;
    ResetPenCache(dc, GetPenPalette().Color(10), 1, gdi::PS_SOLID);
    const CDRect everything{-1e9, -1e9, 1e9, 1e9};
    for (int pass = 0; pass < 2; ++pass) {
        ctx.m_nSelectionPass = pass;
        if (pass == 1) SetPenColor(dc, GetPenPalette().Color(GetPenPalette().m_nSelectionIndex));
        if (plain) PlainWalk(list, &ctx, view.whole ? everything : view.visible);
        else list.Draw(&ctx);
    }
    return image;
}

TEST(ListCull, TheCulledDrawIsThePlainWalkPixelForPixelAtTenZooms) {
    ResetEntitySettings();
    GetDrawXform() = {};
    gdi::parallel_testing::SetThreads(5);  // bands whatever the machine
    const std::unique_ptr<CElemList> list = Drawing();
    struct Case {
        double zoom, cx, cy;
        int scroll;
    };
    const Case cases[] = {{1, 0.5, 0.5, 0},  {1.5, 0.3, 0.6, 37}, {2, 0.5, 0.5, 0},   {3, 0.1, 0.1, 0},
                          {4, 0.9, 0.2, 211}, {6, 0.5, 0.95, 0},   {8, 0.02, 0.5, 5},  {12, 0.7, 0.7, 0},
                          {16, 0.5, 0.5, 0},  {24, 0.99, 0.99, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "zoom " << c.zoom << " at " << c.cx << ", " << c.cy);
        const QImage plain = Frame(*list, c.zoom, c.cx, c.cy, c.scroll, true);
        const QImage culled = Frame(*list, c.zoom, c.cx, c.cy, c.scroll, false);
        EXPECT_TRUE(plain == culled);
        int inked = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) inked += plain.pixel(x, y) != plain.pixel(0, 0);
        EXPECT_GT(inked, 500);
    }
    gdi::parallel_testing::SetThreads(0);
    ResetEntitySettings();
}

// The entities' layer of a frame, as the view keeps it: a picture laid out
// as the frame's, cleared to alpha 0, put over the frame where drawn.
class TestLayer : public FrameLayer {
public:
    TestLayer(qtgdi::QtDc& frame, QImage& image) : frame_(frame), image_(image), layer_(image.size(), image.format()) {}
    std::unique_ptr<gdi::Dc> OpenBand(int top, int bottom) override { return frame_.OpenBandOver(layer_.bits(), top, bottom); }
    void Clear(const gdi::Rect& r) override {
        ++cleared;
        for (int y = r.top; y < r.bottom; ++y)
            std::memset(layer_.scanLine(y) + r.left * 4, 0, static_cast<std::size_t>(r.right - r.left) * 4);
    }
    void Put(const gdi::Rect& r) override {
        for (int y = r.top; y < r.bottom; ++y) {
            const QRgb* from = reinterpret_cast<const QRgb*>(layer_.constScanLine(y));
            QRgb* to = reinterpret_cast<QRgb*>(const_cast<uchar*>(image_.constScanLine(y)));
            for (int x = r.left; x < r.right; ++x)
                if (from[x] >> 24) to[x] = from[x];
        }
    }
    std::atomic<int> cleared{0};

private:
    qtgdi::QtDc& frame_;
    QImage& image_;
    QImage layer_;
};

// What stands for the raster: rows of ink every few rows and a solid block,
// in a colour of their own, drawn through the frame's device context.
void DrawInk(gdi::Dc& dc, int scroll) {
    const gdi::Brush ink = gdi::Brush::Solid(gdi::RGB(40, 90, 160));
    for (int y = 0; y < kHeight; y += 5) dc.FillRect({scroll, y + scroll, kWidth + scroll, y + 2 + scroll}, ink);
    dc.FillRect({60 + scroll, 40 + scroll, 260 + scroll, 200 + scroll}, ink);
}

// One frame as in Frame, over the ink: drawn beside the entities, or
// before them on one thread. rasterSawBands: whether some band of entities
// was being drawn while the ink was.
QImage FrameOverInk(CElemList& list, double zoom, double cx, double cy, int scroll, bool beside,
                    bool* rasterSawBands = nullptr) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    FrameSetup frame(image, zoom, cx, cy, scroll);
    CDrawContext& ctx = frame.ctx;
    qtgdi::QtDc& dc = frame.dc;
    const gdi::COLORREF selection = GetPenPalette().Color(GetPenPalette().m_nSelectionIndex);
    if (!beside) {
        DrawInk(dc, scroll);
        ResetPenCache(dc, GetPenPalette().Color(10), 1, gdi::PS_SOLID);
        for (int pass = 0; pass < 2; ++pass) {
            ctx.m_nSelectionPass = pass;
            if (pass == 1) SetPenColor(dc, selection);
            list.Draw(&ctx);
        }
        return image;
    }
    ResetPenCache(dc, GetPenPalette().Color(10), 1, gdi::PS_SOLID);
    const gdi::DcState state = dc.State();
    const PenCache pens = GetPenCache();
    dc.SelectPen(gdi::Pen{gdi::PS_DOT, 0, gdi::RGB(255, 0, 0)});  // the raster's own state
    TestLayer layer(dc, image);
    bool saw = false;
    const bool drawn = list.DrawBeside(ctx, state, pens, selection, layer, [&] {
        DrawInk(dc, scroll);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (layer.cleared == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        saw = layer.cleared > 0;
    });
    EXPECT_TRUE(drawn);
    if (rasterSawBands) *rasterSawBands = saw;
    return image;
}

// The ink as rows the bands draw among the entities' jobs, noting the
// threads that drew them.
class InkRows : public FrameRows {
public:
    explicit InkRows(int scroll) : scroll_(scroll) {}
    void DrawRows(gdi::Dc& band, int top, int bottom) const override {
        bool first = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            first = threads.empty();
            threads.insert(std::this_thread::get_id());
            rows += bottom - top;
        }
        // On a loaded machine one thread could take every piece: the first
        // waits a while for another to take one.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (first && Threads() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        DrawInk(band, scroll_);
    }
    std::size_t Threads() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads.size();
    }
    mutable std::set<std::thread::id> threads;
    mutable int rows = 0;

private:
    int scroll_;
    mutable std::mutex mutex_;
};

QImage FrameOverInkRows(CElemList& list, double zoom, double cx, double cy, int scroll, InkRows& rows) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    FrameSetup frame(image, zoom, cx, cy, scroll);
    qtgdi::QtDc& dc = frame.dc;
    const gdi::COLORREF selection = GetPenPalette().Color(GetPenPalette().m_nSelectionIndex);
    ResetPenCache(dc, GetPenPalette().Color(10), 1, gdi::PS_SOLID);
    const gdi::DcState state = dc.State();
    const PenCache pens = GetPenCache();
    dc.SelectPen(gdi::Pen{gdi::PS_DOT, 0, gdi::RGB(255, 0, 0)});  // the raster's own state
    TestLayer layer(dc, image);
    const bool drawn = list.DrawBeside(
        frame.ctx, state, pens, selection, layer, [&] { ADD_FAILURE() << "the rows were drawn beside, not in bands"; },
        &rows);
    EXPECT_TRUE(drawn);
    return image;
}

// The entities drawn on the pool while the raster is drawn on this thread,
// into a layer put over it, then from their first text on over the frame:
// the picture drawing the raster first and the entities over it gives,
// texts blended with the ink under them and the selected pass over the rest.
TEST(ListCull, EntitiesDrawnBesideTheRasterGiveThePictureDrawnAfterIt) {
    ResetEntitySettings();
    GetDrawXform() = {};
    gdi::parallel_testing::SetThreads(5);
    if (!gdi::ParallelAvailable()) GTEST_SKIP() << "one core: nothing is drawn beside";
    const std::unique_ptr<CElemList> list = Drawing();
    struct Case {
        double zoom, cx, cy;
        int scroll;
    };
    const Case cases[] = {{1, 0.5, 0.5, 0}, {1.5, 0.3, 0.6, 37}, {2, 0.5, 0.5, 0}, {2.5, 0.4, 0.4, 211}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "zoom " << c.zoom << " at " << c.cx << ", " << c.cy);
        const QImage after = FrameOverInk(*list, c.zoom, c.cx, c.cy, c.scroll, false);
        bool saw = false;
        const QImage beside = FrameOverInk(*list, c.zoom, c.cx, c.cy, c.scroll, true, &saw);
        EXPECT_TRUE(after == beside);
        EXPECT_TRUE(saw) << "no band of entities was drawn while the raster was";
    }
    gdi::parallel_testing::SetThreads(0);
    ResetEntitySettings();
}

// The raster given as rows: each band draws its rows on the frame among
// the entities' jobs, on several threads, and puts its entities over them
// once both are done; the picture is the one drawing the raster first.
TEST(ListCull, RowsDrawnByTheBandsGiveThePictureDrawnAfterThem) {
    ResetEntitySettings();
    GetDrawXform() = {};
    gdi::parallel_testing::SetThreads(5);
    if (!gdi::ParallelAvailable()) GTEST_SKIP() << "one core: nothing is drawn beside";
    const std::unique_ptr<CElemList> list = Drawing();
    struct Case {
        double zoom, cx, cy;
        int scroll;
    };
    const Case cases[] = {{1, 0.5, 0.5, 0}, {1.5, 0.3, 0.6, 37}, {2.5, 0.4, 0.4, 211}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "zoom " << c.zoom << " at " << c.cx << ", " << c.cy);
        const QImage after = FrameOverInk(*list, c.zoom, c.cx, c.cy, c.scroll, false);
        InkRows rows(c.scroll);
        const QImage banded = FrameOverInkRows(*list, c.zoom, c.cx, c.cy, c.scroll, rows);
        EXPECT_TRUE(after == banded);
        EXPECT_EQ(rows.rows, kHeight);  // every row once
        EXPECT_GE(rows.threads.size(), 2u) << "the rows were all drawn on one thread";
    }
    gdi::parallel_testing::SetThreads(0);
    ResetEntitySettings();
}

// Records e drawn by a frame of the view (screen) and by a context that is
// not one (other), each with the same thin solid pen.
void RecordOnScreenAndOff(CElement& e, gdi::RecordingDc& screen, gdi::RecordingDc& other) {
    FakeView view;
    CDrawContext ctx;
    ctx.m_pView = &view;
    ctx.m_pDC = &screen;
    ctx.m_bScreen = 1;
    ResetPenCache(screen, GetPenPalette().Color(10), 1, gdi::PS_SOLID);
    e.Draw(&ctx);
    ctx.m_pDC = &other;
    ctx.m_bScreen = 0;
    ResetPenCache(other, GetPenPalette().Color(10), 1, gdi::PS_SOLID);
    e.Draw(&ctx);
}

// Small solid thin curves, one at a time: a circle, an arc and an ellipse
// whose radius on the screen runs from under a pixel to just under 8.
std::vector<std::unique_ptr<CElement>> SmallCurves() {
    std::vector<std::unique_ptr<CElement>> out;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 240; ++i) {
        const double r = 0.3 + (7.6 * i) / 240;  // device pixels at a scale of 1
        const CDPoint c{30 + unit(rng) * 40, 30 + unit(rng) * 40};
        switch (i % 3) {
        case 0: {
            auto k = std::make_unique<CElemCirc>();
            k->m_center = c;
            k->m_radius = r;
            out.push_back(std::move(k));
            break;
        }
        case 1: {
            auto a = std::make_unique<CElemArc>();
            const double a1 = unit(rng) * 6.283, a2 = a1 + 0.5 + unit(rng) * 5;
            a->m_center = c;
            a->m_radius = r;
            a->m_start = {c.x + r * std::cos(a1), c.y - r * std::sin(a1)};
            a->m_end = {c.x + r * std::cos(a2), c.y - r * std::sin(a2)};
            out.push_back(std::move(a));
            break;
        }
        default: {
            auto o = std::make_unique<CElemOval>();
            o->m_center = c;
            o->m_rx = r;
            o->m_ry = r * (0.3 + 0.7 * unit(rng));
            o->m_rotation = unit(rng) * 3;
            out.push_back(std::move(o));
        }
        }
        out.back()->m_color = 2;
    }
    return out;
}

QImage DrawOne(CElement& e, bool screen) {
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(qRgb(255, 255, 255));
    qtgdi::QtDc dc(image);
    FakeView view;
    CDrawContext ctx;
    ctx.m_pView = &view;
    ctx.m_pDC = &dc;
    ctx.m_bScreen = screen ? 1 : 0;
    ResetPenCache(dc, GetPenPalette().Color(10), 1, gdi::PS_SOLID);
    e.Draw(&ctx);
    return image;
}

// Whether every inked pixel of a has one inked in b on it or next to it.
bool WithinAPixel(const QImage& a, const QImage& b) {
    const QRgb white = qRgb(255, 255, 255);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) == white) continue;
            bool near = false;
            for (int v = std::max(0, y - 1); v <= std::min(b.height() - 1, y + 1) && !near; ++v)
                for (int u = std::max(0, x - 1); u <= std::min(b.width() - 1, x + 1) && !near; ++u)
                    near = b.pixel(u, v) == a.pixel(x, y);
            if (!near) return false;
        }
    return true;
}

// On the screen a curve of under 16 pixels across is drawn from few chords
// set one by one as short lines, not through Qt's polyline: each of its
// pixels lies on or next to one the fine flattening gives and the other
// way round (the chords cut at most a third of a pixel inside the curve,
// and their ends round to other pixels). Elsewhere (a printer, a
// raster burn) it is flattened and drawn as ever.
TEST(SmallCurves, OnTheScreenFewChordsSetAsShortLinesMoveAPixelAtMost) {
    ResetEntitySettings();
    GetDrawXform() = {};
    const std::vector<std::unique_ptr<CElement>> curves = SmallCurves();
    int differing = 0, chorded = 0;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "curve " << i);
        CElement& e = *curves[i];
        const QImage fine = DrawOne(e, false), coarse = DrawOne(e, true);
        EXPECT_TRUE(WithinAPixel(coarse, fine));
        EXPECT_TRUE(WithinAPixel(fine, coarse));
        differing += fine != coarse;

        gdi::RecordingDc screen, print;
        RecordOnScreenAndOff(e, screen, print);
        int lines = 0, polylines = 0;
        for (const std::string& call : screen.Calls()) {
            lines += call.rfind("LineTo", 0) == 0;
            polylines += call.rfind("Polyline", 0) == 0;
        }
        int printed = 0;
        for (const std::string& call : print.Calls()) printed += call.rfind("Polyline", 0) == 0;
        // An arc whose ends fall on one pixel is not drawn anywhere.
        bool inked = false;
        for (int y = 0; y < fine.height() && !inked; ++y)
            for (int x = 0; x < fine.width() && !inked; ++x) inked = fine.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_EQ(printed, inked ? 1 : 0);
        const bool dot = lines == 0;  // within one pixel: drawn as before
        EXPECT_EQ(polylines, dot ? printed : 0);
        EXPECT_LE(lines, 16);
        chorded += lines > 0;
    }
    EXPECT_GT(chorded, 200);
    // Not every curve keeps its pixels: the tolerance is used.
    EXPECT_GT(differing, 0);
    // And switched off, the screen's curves are the fine ones.
    elem_list_testing::CoarseSmallCurves(false);
    EXPECT_TRUE(DrawOne(*curves[200], true) == DrawOne(*curves[200], false));
    elem_list_testing::CoarseSmallCurves(true);
    ResetEntitySettings();
}

// The points a curve is drawn through, as the recorded calls give them:
// a polyline's points, or the ends of each line; the same point twice in a
// row counts once.
std::vector<gdi::Point> DrawnThrough(const std::vector<std::string>& calls) {
    std::vector<gdi::Point> out;
    auto add = [&](int x, int y) {
        if (out.empty() || out.back() != gdi::Point{x, y}) out.push_back({x, y});
    };
    for (const std::string& call : calls) {
        const std::size_t open = call.find('(');
        const std::string name = call.substr(0, open);
        if (name != "Polyline" && name != "MoveTo" && name != "LineTo") continue;
        std::istringstream in(call.substr(open + 1));
        int x = 0, y = 0;
        char comma = 0;
        while (in >> x >> comma >> y) {
            add(x, y);
            if (in.peek() == ')') break;
        }
    }
    return out;
}

// The screen's chords of a small curve take the same angular step as the
// curve drawn elsewhere on a display (90 degrees up to a pixel of radius,
// 45 up to two, 22.5 up to eight): a circle of three pixels has 16 chords,
// not 12.
TEST(SmallCurves, OnTheScreenTheChordsTakeTheDisplaysStep) {
    ResetEntitySettings();
    GetDrawXform() = {};
    const std::vector<std::unique_ptr<CElement>> curves = SmallCurves();
    int threePixels = 0;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "curve " << i);
        CElement& e = *curves[i];
        gdi::RecordingDc screen, display;
        RecordOnScreenAndOff(e, screen, display);
        EXPECT_EQ(DrawnThrough(screen.Calls()), DrawnThrough(display.Calls()));
        auto* circle = dynamic_cast<CElemCirc*>(&e);
        if (circle && circle->m_radius > 3 && circle->m_radius < 4) {
            ++threePixels;
            // More than 12 chords (ends that round to one pixel count once).
            EXPECT_GT(DrawnThrough(screen.Calls()).size(), 13u);
        }
    }
    EXPECT_GT(threePixels, 5);
    ResetEntitySettings();
}

}  // namespace
}  // namespace tw::testing

// The back buffer: what a hint invalidates, when it is re-rendered, and the
// XOR feedback of tools through the client DC and across re-renders.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>

#include <atomic>

#include "entities/draw_bodies.h"
#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_fill.h"
#include "entities/elem_poly.h"
#include "entities/elem_text.h"
#include "tools/operate.h"
#include "entities/pen_palette.h"
#include "entities/services.h"
#include "settings/settings.h"
#include "view_fixture.h"

namespace tw::view::testing {
namespace {

QRgb Background() {
    const gdi::COLORREF c = GetPenPalette().m_background;
    return qRgb(gdi::GetRValue(c), gdi::GetGValue(c), gdi::GetBValue(c));
}

TEST_F(ViewTest, AHintInvalidatesItsRectangleGrownByTheLineWidth) {
    // At zoom 1: 400 / 297 pixels per mm, the sheet 8 pixels down; (10, 10)
    // to (20, 20) mm is logical (13, 21) to (27, 35).
    const CDRect rect(10, 10, 20, 20);
    auto line = document::testing::MakeLine(10, 10, 20, 20);
    // Far out (a survey drawing in mm, a DXF value), these map to the ends of
    // the 32-bit range: the window is the most they can invalidate.
    const CDRect right(10, 10, 1e10, 20), around(-1e300, -1e300, 1e300, 1e300), beyond(1e10, 10, 2e10, 20);
    auto far = document::testing::MakeLine(-1e12, 20, 1e12, 20);
    CElemCirc circle;
    circle.m_center = {100, 100};
    circle.m_radius = 1e300;
    struct Case {
        long hint;
        const void* object;
        int lineWidthIndex;
        QRect expected;
    } cases[] = {
        {0x1, &rect, 0, QRect(QPoint(12, 20), QPoint(27, 35))},
        {0x1, &rect, 7, QRect(QPoint(13 - 8, 21 - 8), QPoint(27 + 7, 35 + 7))},
        {0x1, &rect, 15, QRect(QPoint(13 - 16, 21 - 16), QPoint(27 + 15, 35 + 15))},
        {0x2, line.get(), 0, QRect(QPoint(11, 19), QPoint(28, 36))},
        {0x3, &rect, 0, QRect(QPoint(12, 20), QPoint(27, 35))},  // the rectangle wins
        {0x1, nullptr, 0, QRect(0, 0, 400, 300)},
        {0x0, &rect, 0, QRect(0, 0, 400, 300)},
        {0x1, &right, 0, QRect(QPoint(12, 20), QPoint(399, 35))},
        {0x1, &around, 15, QRect(0, 0, 400, 300)},
        {0x1, &beyond, 15, QRect()},
        {0x2, far.get(), 0, QRect(QPoint(0, 33), QPoint(399, 36))},
        {0x2, &circle, 0, QRect(0, 0, 400, 300)},
    };
    for (const Case& c : cases) {
        settings::CurrentSettings().lineWidthIndex = c.lineWidthIndex;
        view_->Flush();
        ASSERT_TRUE(view_->PendingRegion().isEmpty());
        view_->OnUpdate(nullptr, c.hint, c.object);
        EXPECT_EQ(view_->PendingRegion(), QRegion(c.expected & QRect(0, 0, 400, 300)))
            << "hint " << c.hint << " index " << c.lineWidthIndex;
    }
}

TEST_F(ViewTest, Hint0x20RendersBeforeOnUpdateReturns) {
    const QImage before = Rendered();
    List().AddElement(document::testing::MakeLine(10, 50, 200, 50));
    const CDRect bounds(10, 50, 200, 50);
    view_->OnUpdate(nullptr, 0x1, &bounds);
    EXPECT_EQ(view_->BackBuffer(), before) << "without 0x20 the re-render waits";
    view_->OnUpdate(nullptr, 0x21, &bounds);
    EXPECT_TRUE(view_->PendingRegion().isEmpty());
    gdi::Point p;
    view_->DocToClient({100, 50}, p);
    EXPECT_NE(view_->BackBuffer().pixel(p.x, p.y), before.pixel(p.x, p.y));
    EXPECT_NE(view_->BackBuffer().pixel(p.x, p.y), Background());
}

TEST_F(ViewTest, TheSheetFrameIsPen16) {
    const QImage image = Rendered();
    const gdi::COLORREF c = GetPenPalette().Color(16);
    const QRgb frame = qRgb(gdi::GetRValue(c), gdi::GetGValue(c), gdi::GetBValue(c));
    const gdi::Rect& s = view_->m_dc.m_rcSheet;
    for (const QPoint p : {QPoint(s.left, 150), QPoint(s.right, 150), QPoint(200, s.top), QPoint(200, s.bottom)})
        EXPECT_EQ(image.pixel(p), frame) << p.x() << "," << p.y();
    EXPECT_EQ(image.pixel(200, s.top - 3), Background());
}

// Entities far beyond the window (a survey drawing in mm, values of a DXF
// file) placed and drawn, over the whole sheet (nothing culled) and zoomed
// in (scrolled): the line that crosses the window draws as a line within it
// would, and none of the others changes a pixel. Under the sanitizers no sum
// of device units overflows on the way.
TEST_F(ViewTest, FarOutEntitiesDrawOnlyWhatTheWindowShows) {
    constexpr double kFar = 1e300;
    auto farOut = [] {
        std::vector<std::unique_ptr<CElement>> far;
        auto circle = std::make_unique<CElemCirc>();
        circle->m_center = {100, 100};
        circle->m_radius = kFar;
        far.push_back(std::move(circle));
        circle = std::make_unique<CElemCirc>();
        circle->m_center = {100, kFar};
        circle->m_radius = 10;
        far.push_back(std::move(circle));
        auto arc = std::make_unique<CElemArc>();
        arc->m_center = {100, 100};
        arc->m_radius = kFar;
        arc->m_start = {kFar, 100};
        arc->m_end = {100, -kFar};
        far.push_back(std::move(arc));
        for (int type : {0, 1}) {
            auto oval = std::make_unique<CElemOval>();
            oval->m_center = {100, 100};
            oval->m_rx = oval->m_ry = kFar;
            oval->m_style.type = type;
            far.push_back(std::move(oval));
            auto dashed = document::testing::MakeLine(1e12, 50, 2e12, 50);
            dashed->m_style.type = 1 + type;
            far.push_back(std::move(dashed));
        }
        auto poly = std::make_unique<CElemPoly>();
        poly->m_pts = {{kFar, kFar}, {2 * kFar, kFar}, {2 * kFar, 2 * kFar}};
        far.push_back(std::move(poly));
        auto arrow = std::make_unique<CElemArrow>();
        arrow->m_pts[0] = {1e12, 1e12};
        arrow->m_pts[1] = {kFar, 1e12};
        arrow->m_pts[2] = {1e12, kFar};
        far.push_back(std::move(arrow));
        auto text = std::make_unique<CElemText>();
        text->m_text = "R12.5";
        text->m_pos = {kFar, -kFar};
        text->m_height = 2.5;
        text->m_textWidth = 8;
        far.push_back(std::move(text));
        auto fill = std::make_unique<CElemFill>();
        for (int kind : {0, 1}) {
            auto loop = std::make_unique<CElemFillLoop>();
            loop->SetPattern(kind);
            loop->m_pts = {{1e12, 1e12}, {kFar, 1e12}, {kFar, kFar}, {1e12, 1e12}};
            fill->m_loops.push_back(std::move(loop));
        }
        far.push_back(std::move(fill));
        return far;
    };
    InstallStandardDrawBodies();
    struct Reset {
        ~Reset() { ResetDrawBodies(); }
    } reset;
    auto place = [&](std::unique_ptr<CElement> e) {
        CElement* raw = e.get();
        List().AddElement(std::move(e));
        view_->OnUpdate(nullptr, 0x2, raw);
        view_->Flush();
    };
    for (int zoomIns : {0, 2}) {
        SCOPED_TRACE(zoomIns);
        for (int i = 0; i < zoomIns; ++i) view_->OnViewZoomIn();
        List().RemoveAll();
        view_->InvalidateAll();
        place(document::testing::MakeLine(-100, 100, 500, 100));
        const QImage expected = view_->BackBuffer().copy();
        List().RemoveAll();
        view_->InvalidateAll();
        place(document::testing::MakeLine(-1e12, 100, 1e12, 100));
        EXPECT_EQ(view_->BackBuffer(), expected);
        for (auto& e : farOut()) {
            SCOPED_TRACE(e->GetType());
            place(std::move(e));
            EXPECT_EQ(view_->BackBuffer(), expected);
        }
        // A fill across the window with a corner far out (its region is
        // moved by the scroll).
        auto fill = std::make_unique<CElemFill>();
        fill->m_loops.push_back(std::make_unique<CElemFillLoop>());
        fill->m_loops[0]->m_pts = {{100, 80}, {200, 80}, {-1e12, -1e12}, {100, 80}};
        place(std::move(fill));
    }
}

class FeedbackTest : public ViewTest {
public:
    void SetUp() override {
        ViewTest::SetUp();
        // Raster and an entity under the rubber band, so that both are redrawn.
        Ink(100, 100, 600, 420);
        List().AddElement(document::testing::MakeLine(20, 20, 280, 190));
        for (int i = 0; i < 2; ++i) view_->OnViewZoomIn();
        view_->InvalidateAll();
        view_->Flush();
    }
};

TEST_F(FeedbackTest, FeedbackShownAndErasedLeavesTheBufferAsItWas) {
    const QImage before = view_->BackBuffer().copy();
    tool_->Toggle(*view_);
    EXPECT_NE(view_->BackBuffer(), before);
    tool_->Toggle(*view_);
    EXPECT_EQ(view_->BackBuffer(), before);
}

TEST_F(FeedbackTest, APartialRenderUnderFeedbackEqualsAFullOne) {
    tool_->Toggle(*view_);
    // A rectangle across the band, the raster and the line.
    gdi::Rect band;
    view_->DocToClientRect(tool_->band, band);
    view_->Invalidate(QRect(QPoint(band.left - 20, band.top + 10), QPoint(band.left + 60, band.bottom + 30)));
    view_->Flush();
    const QImage partial = view_->BackBuffer().copy();
    view_->InvalidateAll();
    view_->Flush();
    EXPECT_EQ(partial, view_->BackBuffer());
    // And the feedback still erases cleanly.
    tool_->Toggle(*view_);
    const QImage erased = view_->BackBuffer().copy();
    view_->InvalidateAll();
    view_->Flush();
    EXPECT_EQ(erased, view_->BackBuffer());
}

TEST_F(FeedbackTest, APaintOnlyCopiesTheBuffer) {
    tool_->Toggle(*view_);
    const QImage shown = view_->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown, view_->BackBuffer());
    const char* folder = std::getenv("TW_VIEW_SHOTS");
    if (folder) shown.save(QDir(folder).filePath("view_feedback.png"));
}

TEST_F(ViewTest, OneClientDcAtATime) {
    document::ClientDc first = view_->GetClientDc();
    ASSERT_TRUE(first);
    EXPECT_FALSE(view_->GetClientDc()) << "the buffer has one painter";
    // A re-render asked for meanwhile waits for the tool to finish.
    view_->Invalidate(QRect(0, 0, 10, 10));
    view_->Flush();
    EXPECT_FALSE(view_->PendingRegion().isEmpty());
    first.Release();
    EXPECT_TRUE(view_->GetClientDc());
}

}  // namespace
}  // namespace tw::view::testing

namespace tw::view::testing {
namespace {

// A tool of the framework with a rubber band in XOR, as drawing tools have.
class BandTool : public tools::VCZOperate {
public:
    int DrawFeedback(CDrawContext* ctx) override {
        gdi::Dc& dc = *ctx->m_pDC;
        const int rop = dc.SetROP2(gdi::R2_NOTXORPEN);
        const gdi::Point a = ctx->DocToLogical({30, 30}), b = ctx->DocToLogical({150, 100});
        dc.MoveTo(a.x, a.y);
        dc.LineTo(b.x, b.y);
        dc.SetROP2(rop);
        return 1;
    }
};

TEST_F(FeedbackTest, AFrameworkToolsFeedbackTogglesOnTheViewsBuffer) {
    BandTool tool;
    tool.m_pView = view_.get();
    const QImage before = view_->BackBuffer().copy();
    EXPECT_EQ(tool.ToggleFeedback(), 1);
    EXPECT_NE(view_->BackBuffer(), before);
    EXPECT_EQ(tool.ToggleFeedback(), 1);
    EXPECT_EQ(view_->BackBuffer(), before);
}

}  // namespace
}  // namespace tw::view::testing

namespace tw::view::testing {
namespace {

// A scroll by less than the window moves the buffer and draws only the band
// it uncovers: a pixel put into the buffer moves along rather than being
// drawn over, and the window is then what drawing it whole gives (axis-
// parallel line work and raster, whose pixels do not depend on where a
// band's edge falls).
TEST_F(ViewTest, AScrollMovesTheBufferAndDrawsOnlyTheUncoveredBand) {
    for (int i = 0; i < 40; ++i) {
        List().AddElement(document::testing::MakeLine(5 + i * 7, 5, 5 + i * 7, 200));
        List().AddElement(document::testing::MakeLine(5, 5 + i * 5, 280, 5 + i * 5));
    }
    Ink(3, 3, 8, 12);
    view_->SetZoom(6);
    ASSERT_EQ(view_->UpdateScrollSizes(), 1);
    view_->InvalidateAll();
    Rendered();
    const QRgb marker = qRgb(1, 2, 3);
    const struct {
        int dx, dy;
    } steps[] = {{0, 37}, {0, -120}, {55, 0}, {-13, 29}, {0, 299}, {399, 0}, {-260, -1}};
    for (auto [dx, dy] : steps) {
        const gdi::Point before = view_->GetScrollPosition();
        {
            document::ClientDc dc = view_->GetClientDc();
            ASSERT_TRUE(dc);
            dc.get()->FillRect({before.x + 200, before.y + 150, before.x + 201, before.y + 151},
                               gdi::Brush::Solid(gdi::RGB(1, 2, 3)));
        }
        view_->ScrollBy(dx, dy);
        const gdi::Point after = view_->GetScrollPosition();
        const QImage moved = Rendered();
        const QPoint at(200 - (after.x - before.x), 150 - (after.y - before.y));
        if (moved.rect().contains(at)) {
            EXPECT_EQ(moved.pixel(at), marker) << dx << "," << dy;
        }
        view_->InvalidateAll();
        QImage whole = Rendered();
        if (whole.rect().contains(at)) whole.setPixel(at, marker);
        EXPECT_EQ(moved, whole) << dx << "," << dy;
    }
}

// A line that counts its draws (on the pool's threads too).
std::atomic<int> g_lineDraws{0};

class CountedLine : public CElemLine {
public:
    int Draw(CDrawContext* ctx) override {
        ++g_lineDraws;
        return CElemLine::Draw(ctx);
    }
};

// Short level lines over the sheet, 2.5 mm apart down and 10 mm across.
void AddCountedLines(CElemList& list) {
    for (int row = 0; row < 80; ++row)
        for (int column = 0; column < 29; ++column) {
            auto line = std::make_unique<CountedLine>();
            line->m_start = {5.0 + column * 10, 5 + row * 2.5};
            line->m_end = {line->m_start.x + 4, line->m_start.y};
            list.AddElement(std::move(line));
        }
}

// A scroll draws the entities that reach the strip it uncovers, not all
// those in the window, and the strip is what a render of the window gives.
TEST_F(ViewTest, AScrollDrawsOnlyTheEntitiesReachingTheUncoveredStrip) {
    AddCountedLines(List());
    view_->SetZoom(3);
    ASSERT_EQ(view_->UpdateScrollSizes(), 1);
    view_->InvalidateAll();
    Rendered();
    for (auto [dx, dy] : {std::pair{0, 16}, {0, -16}, {24, 0}}) {
        g_lineDraws = 0;
        view_->ScrollBy(dx, dy);
        const QImage moved = Rendered();
        const int strip = g_lineDraws;
        g_lineDraws = 0;
        view_->InvalidateAll();
        EXPECT_EQ(Rendered(), moved) << dx << "," << dy;
        const int window = g_lineDraws;
        EXPECT_GT(strip, 0) << dx << "," << dy;
        EXPECT_LT(strip * (dy ? 3 : 2), window) << dx << "," << dy;
    }
}

// Once a new view's window keeps its size, the next zoom step's frame is
// drawn once, unseen (its entities' strokes are then had when the first
// zoom comes): the buffer, the window and what waits to be drawn stay as
// they were.
TEST_F(ViewTest, ASettledNewViewDrawsTheNextZoomStepOnceUnseen) {
    AddCountedLines(List());
    CSdrView::SetWarmUpDelay(500);  // after the renders the window's showing queues
    CSdrView view(*doc_);
    CSdrView::SetWarmUpDelay(-1);
    view.resize(400, 300);
    view.show();
    view.OnInitialUpdate();
    view.Flush();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    g_lineDraws = 0;
    const QImage before = view.BackBuffer().copy();
    QElapsedTimer waited;
    waited.start();
    while (g_lineDraws == 0 && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const int drawn = g_lineDraws;
    EXPECT_GT(drawn, 100);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(g_lineDraws, drawn) << "drawn more than once";
    EXPECT_EQ(view.BackBuffer(), before);
    EXPECT_TRUE(view.PendingRegion().isEmpty());
    // The window's own frame is still the one a render gives.
    view.InvalidateAll();
    view.Flush();
    EXPECT_EQ(view.BackBuffer(), before);
}

}  // namespace
}  // namespace tw::view::testing

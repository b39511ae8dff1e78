// The view's mapping of the sheet: the fit of a new window, zooming about
// the centre and its limits, the conversions, scrolling and auto-scroll.
#include <QCursor>
#include <QTest>
#include <cmath>

#include "view_fixture.h"

namespace tw::view::testing {
namespace {

// 400 x 300 pixels hold the 297 x 210 mm sheet at 400 / 297 pixels per mm.
constexpr double kFit = 400.0 / 297.0;

// The checks follow one scale through the mapping. The width gives 400 / 297 = 1.347 pixels per mm
// and the height 300 / 210 = 1.429; the smaller one is used, so the whole sheet fits and the room
// left over is above and below.
TEST_F(ViewTest, ANewWindowShowsTheWholeSheetCentred) {
    EXPECT_EQ(view_->m_dZoom, 1.0);
    EXPECT_FALSE(BarsShown());
    EXPECT_EQ(view_->TotalSize(), QSize(0, 0));
    EXPECT_EQ(view_->IsWholeSheetVisible(), 1);
    EXPECT_DOUBLE_EQ(view_->m_dc.m_dScaleX, kFit);
    // The width fills the window; the height is centred: (300 - 282.8) / 2.
    const gdi::Rect& sheet = view_->m_dc.m_rcSheet;
    EXPECT_EQ(sheet.left, 0);
    // The margin (300 - 282.8) / 2 is about 8.6 and is cut to 8, not rounded. The rectangle's
    // right and bottom are its last pixels, hence the 1 taken off below.
    EXPECT_EQ(sheet.top, 8);
    EXPECT_EQ(sheet.right, 399);
    EXPECT_EQ(sheet.bottom, 8 + 282 - 1);
    const CDRect visible = view_->GetVisibleRect();
    EXPECT_NEAR(visible.x1, 0, 1e-9);
    // The last pixel row and column of the sheet.
    EXPECT_NEAR(visible.x2, 399 / kFit, 1e-9);
    EXPECT_NEAR(visible.y2, (sheet.bottom - sheet.top) / kFit, 1e-9);
}

TEST_F(ViewTest, ZoomingInKeepsThePointAtTheCentre) {
    for (int i = 0; i < 12; ++i) {
        // The centre is read again before every step, so the tolerance of one pixel covers a
        // single step and rounding cannot add up over the twelve.
        CDPoint held;
        view_->ClientToDoc(ClientCentre(), held);
        view_->OnViewZoomIn();
        // Two steps double the zoom, so the loop ends at 2 to the 6th, 64 times the fit.
        EXPECT_NEAR(view_->m_dZoom, std::pow(std::sqrt(2.0), i + 1), 1e-9);
        gdi::Point now;
        view_->DocToClient(held, now);
        const gdi::Point centre = ClientCentre();
        EXPECT_LE(std::abs(now.x - centre.x), 1) << "zoom " << i + 1;
        EXPECT_LE(std::abs(now.y - centre.y), 1) << "zoom " << i + 1;
    }
    EXPECT_TRUE(BarsShown());
    EXPECT_EQ(view_->IsWholeSheetVisible(), 0);
}

TEST_F(ViewTest, AZoomPastTheLargestAreaIsRefusedOncePerAttempt) {
    // 400 pixels of sheet at zoom 1: one step more passes 2147483647.
    view_->SetZoom(4.0e6);
    // 400 * 4.0e6 is 1.6e9 and still fits an int; a further step by the square root of 2 would
    // need about 2.26e9. Position and scale are read only after the flush, once this zoom has
    // settled.
    ASSERT_EQ(view_->UpdateScrollSizes(), 1);
    view_->Flush();
    const gdi::Point scroll = view_->GetScrollPosition();
    const double scale = view_->m_dc.m_dScaleX;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        view_->OnViewZoomIn();
        // The list keeps the messages of earlier attempts, so its size equals the attempt's number
        // only if each refusal reports exactly once. The assertion also keeps back() off an empty
        // list.
        ASSERT_EQ(messages_.Messages().size(), static_cast<std::size_t>(attempt));
        EXPECT_EQ(messages_.Messages().back().id, 50200u);
        EXPECT_EQ(messages_.Messages().back().text, "これ以上、ウィンドウを拡大できません");
        EXPECT_EQ(messages_.Messages().back().type & message::MB_ICONMASK, message::MB_ICONERROR);
        // Compared exactly: a refusal must leave the old values themselves, not values worked out
        // again that come close.
        EXPECT_EQ(view_->m_dZoom, 4.0e6);
        EXPECT_EQ(view_->GetScrollPosition(), scroll);
        EXPECT_EQ(view_->m_dc.m_dScaleX, scale);
    }
}

TEST_F(ViewTest, ZoomingOutFitsAndCentresTheSheetAndStopsUnderTwoPixels) {
    for (int i = 0; i < 3; ++i) view_->OnViewZoomIn();
    ASSERT_TRUE(BarsShown());
    // Three steps in and four out end one step below the fit, at zoom 0.707: the sheet is then
    // about 283 pixels wide with some 58 free on either side.
    for (int i = 0; i < 4; ++i) view_->OnViewZoomOut();
    EXPECT_FALSE(BarsShown());
    EXPECT_EQ(view_->TotalSize(), QSize(0, 0));
    // Centred: the margins on either side differ by the sheet's cut-off
    // fractions of a pixel at most.
    const gdi::Rect& sheet = view_->m_dc.m_rcSheet;
    EXPECT_GT(sheet.left, 10);
    // The sheet's right is its last pixel and 399 the window's, so 399 - right counts the free
    // columns, as left does on the other side.
    EXPECT_LE(std::abs(sheet.left - (399 - sheet.right)), 2);
    EXPECT_LE(std::abs(sheet.top - (299 - sheet.bottom)), 2);
    EXPECT_EQ(view_->IsWholeSheetVisible(), 1);

    // 297 x 210 mm under 2 pixels: below zoom 2 / 400 nothing happens.
    double last = view_->m_dZoom;
    int refused = 0;
    // The loop needs two refusals, to show that the zoom stays put once it has stopped; the limit
    // of 30 ends the loop if the zoom never stops.
    for (int i = 0; i < 30 && refused < 2; ++i) {
        view_->OnViewZoomOut();
        if (view_->m_dZoom == last) ++refused;
        last = view_->m_dZoom;
    }
    EXPECT_EQ(refused, 2);
    // Together the two bounds place the last zoom between 0.005 and 0.01: 400 * last is at least
    // 2, and 282.8 * last / 1.414 is under 2.
    EXPECT_GE(last * 297 * kFit, 2.0);
    EXPECT_LT(last / std::sqrt(2.0) * 210 * kFit, 2.0);
    EXPECT_TRUE(messages_.Messages().empty()) << "a sheet too small is refused without a word";
}

TEST_F(ViewTest, DocumentPointsConvertToLogicalAndBack) {
    view_->OnViewZoomIn();
    const double s = view_->m_dc.m_dScaleX;
    const gdi::Rect& sheet = view_->m_dc.m_rcSheet;
    for (double x : {0.0, 0.37, 10.0, 148.5, 296.99}) {
        gdi::Point logical;
        view_->DocToLogical({x, x / 2}, logical);
        CDPoint back;
        view_->LogicalToDoc(logical.x, logical.y, back);
        // A logical point is a whole pixel, so the way there and back may lose half a pixel. The
        // factor s turns the error from mm into pixels.
        EXPECT_LE(std::abs(back.x - x) * s, 0.5) << x;
        EXPECT_LE(std::abs(back.y - x / 2) * s, 0.5) << x;
    }
    // Negative values: truncated toward zero after adding 0.5.
    struct Case {
        double mm;
        int offset;
    } cases[] = {{-0.2 / s, 0}, {-0.6 / s, 0}, {-1.6 / s, -1}, {-2.4 / s, -1}, {0.6 / s, 1}};
    // For example -1.6 + 0.5 = -1.1 becomes -1 and -0.6 + 0.5 = -0.1 becomes 0, where rounding
    // down would give -2 and -1. The offsets are counted from the sheet's corner.
    for (const Case& c : cases) {
        gdi::Point logical;
        view_->DocToLogical({c.mm, c.mm}, logical);
        EXPECT_EQ(logical.x - sheet.left, c.offset) << c.mm * s;
        EXPECT_EQ(logical.y - sheet.top, c.offset) << c.mm * s;
    }
}

TEST_F(ViewTest, ScrollCommandsMove32PixelsWithinTheRange) {
    // At zoom 4 the sheet is about 1600 pixels wide, so there is room for 32 pixels in every
    // direction. Each pair of opposite commands leads back to the start.
    for (int i = 0; i < 4; ++i) view_->OnViewZoomIn();
    struct Case {
        int id, dx, dy;
    } cases[] = {{33013, 32, 0}, {33011, 0, 32}, {33012, -32, 0}, {33010, 0, -32}};
    for (const Case& c : cases) {
        const gdi::Point before = view_->GetScrollPosition();
        ASSERT_TRUE(view_->OnCommand(c.id));
        const gdi::Point after = view_->GetScrollPosition();
        EXPECT_EQ(after.x - before.x, c.dx) << c.id;
        EXPECT_EQ(after.y - before.y, c.dy) << c.id;
    }
    view_->horizontalScrollBar()->setValue(10);
    view_->OnCommand(33012);
    EXPECT_EQ(view_->GetScrollPosition().x, 0) << "clamped at the start";
    view_->horizontalScrollBar()->setValue(view_->horizontalScrollBar()->maximum() - 5);
    view_->OnCommand(33013);
    EXPECT_EQ(view_->GetScrollPosition().x, view_->horizontalScrollBar()->maximum()) << "clamped at the end";
}

TEST_F(ViewTest, AutoScrollAtACornerScrollsAcrossClampsAndMovesTheCursor) {
    for (int i = 0; i < 4; ++i) view_->OnViewZoomIn();
    // A point well inside the window is in no edge band: nothing scrolls and the point is left as
    // it was.
    gdi::Point inside{100, 100};
    EXPECT_EQ(view_->AutoScroll(inside), 0);
    EXPECT_EQ(inside, (gdi::Point{100, 100}));

    view_->horizontalScrollBar()->setValue(40);
    const gdi::Point before = view_->GetScrollPosition();
    // This point lies in the left band and in the top band at once; the scroll across wins.
    gdi::Point corner{3, 4};
    ASSERT_EQ(view_->AutoScroll(corner), 1);
    EXPECT_EQ(view_->GetScrollPosition(), (gdi::Point{before.x - 32, before.y})) << "across only";
    EXPECT_EQ(corner, (gdi::Point{3 + 32, 4})) << "the point keeps its document point";
    EXPECT_EQ(QCursor::pos(), view_->viewport()->mapToGlobal(QPoint(35, 4)));

    // At the range's start the position stays; the point and the cursor still follow.
    view_->horizontalScrollBar()->setValue(0);
    const int y0 = view_->GetScrollPosition().y;
    // The cursor is moved away first, so that the check below cannot pass on a position left from
    // the call before.
    QCursor::setPos(0, 0);
    gdi::Point again{3, 4};
    ASSERT_EQ(view_->AutoScroll(again), 1);
    EXPECT_EQ(view_->GetScrollPosition(), (gdi::Point{0, y0}));
    // The point shifts by the distance really scrolled: 32 above, 0 here.
    EXPECT_EQ(again, (gdi::Point{3, 4}));
    EXPECT_EQ(QCursor::pos(), view_->viewport()->mapToGlobal(QPoint(3, 4)));

    // An edge band away from the corners scrolls down.
    const int y = view_->GetScrollPosition().y;
    gdi::Point bottom{200, view_->viewport()->height() - 3};
    ASSERT_EQ(view_->AutoScroll(bottom), 1);
    EXPECT_EQ(view_->GetScrollPosition().y, y + 32);
}

TEST_F(ViewTest, ZoomToARectangleFillsTheWindowAndARefusalKeepsTheView) {
    view_->ZoomToRect({100, 50}, {148.5, 99.5});
    // The rectangle is 48.5 x 49.5 mm: 297 / 48.5 = 6.12 across, 210 / 49.5 = 4.24 down. The
    // smaller zoom shows all of it.
    EXPECT_NEAR(view_->m_dZoom, std::min(297 / 48.5, 210 / 49.5), 1e-9);
    CDPoint centre;
    view_->ClientToDoc(ClientCentre(), centre);
    EXPECT_NEAR(centre.x, 124.25, 1.0 / view_->m_dc.m_dScaleX);
    EXPECT_NEAR(centre.y, 74.75, 1.0 / view_->m_dc.m_dScaleX);

    const double zoom = view_->m_dZoom;
    double cx = 0, cy = 0;
    view_->GetCenter(cx, cy);
    // A side of 1e-9 mm would need a zoom of about 2e11, far past the largest area, so the request
    // is refused with one message.
    view_->ZoomToRect({10, 10}, {10.000000001, 10.000000001});
    EXPECT_EQ(messages_.Messages().size(), 1u);
    EXPECT_EQ(view_->m_dZoom, zoom);
    double cx2 = 0, cy2 = 0;
    view_->GetCenter(cx2, cy2);
    EXPECT_EQ(cx2, cx);
    EXPECT_EQ(cy2, cy);

    // Argument 0 stores the current zoom and 1 brings it back; the command in between goes to the
    // whole sheet, so there is something to restore.
    view_->SaveRestoreZoom(0);
    view_->OnCommand(33851);
    EXPECT_EQ(view_->m_dZoom, 1.0);
    view_->SaveRestoreZoom(1);
    EXPECT_EQ(view_->m_dZoom, zoom);
}

}  // namespace
}  // namespace tw::view::testing

// The child frames of the drawings and their views in the running program:
// cascade and placement, hidden frames of the conversion mode, fitting on
// resize, the wheel, new drawings through dialog 366 and raster files
// opened from the command line.
#include <gtest/gtest.h>

#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QWheelEvent>

#include "app/child_frame.h"
#include "app/dialog_driver.h"
#include "app/doc_manager.h"
#include "app_fixture.h"
#include "document/raster_layer.h"
#include "entities/pen_palette.h"
#include "raster/engine_state.h"
#include "view/screen_metrics.h"
#include "view/sdr_view.h"

namespace tw::app {
namespace {

using testing::AppTest;

// The corner of drawing n is 16 * ((n - 1) % 5) on both axes, so n = 6 is back at 0 and n = 7 at
// 16. The sizes are cut to whole pixels: 1136 / 1.414 = 803.4 gives 803, and 550 * 1.414 - 36 =
// 741.7 gives 741.
TEST(ChildFrameArithmetic, TheCascadeStartsAgainWithTheSixthDrawing) {
    const QRect main(0, 0, 1200, 900);
    const int offsets[] = {0, 16, 32, 48, 64, 0, 16};
    for (int n = 1; n <= 7; ++n) EXPECT_EQ(CChildFrame::CascadeRect(n, main, 20).topLeft(), QPoint(offsets[n - 1], offsets[n - 1])) << n;
    // 11/12 of the window: 1100 x 825; the width is the narrower side of
    // the sheet's proportion, so the height follows it: (1100 + 36) / 1.414.
    EXPECT_EQ(CChildFrame::CascadeRect(1, main, 20).size(), QSize(1100, 803));
    // A wide window: the height stays, the width follows it: 550 x 1.414 - 36.
    EXPECT_EQ(CChildFrame::CascadeRect(1, QRect(0, 0, 1200, 600), 20).size(), QSize(741, 550));
}

// A window loses as much width and height as the last window of its round is shifted, so the
// windows of a round share one size and the last one ends exactly at the edge of the area. For
// three windows that is 2 * 30 = 60.
TEST(ChildFrameArithmetic, CascadedWindowsKeepTheAreaLessTheirOffsets) {
    const QRect area(0, 0, 800, 600);
    // Three windows, 30 pixels a step: each 60 short of the area.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(CChildFrame::CascadeWindowRect(i, 3, area, 30), QRect(30 * i, 30 * i, 740, 540)) << i;
    EXPECT_EQ(CChildFrame::CascadeWindowRect(0, 1, area, 30), area) << "one window fills the area";
    // Half of 600 takes ten steps: rounds of eleven, each window 500 x 300.
    EXPECT_EQ(CChildFrame::CascadeWindowRect(10, 20, area, 30), QRect(300, 300, 500, 300));
    // Index 11 opens the second round in the corner. That round has only nine windows, 11 to 19,
    // but the size is still the one of a full round, so windows of both rounds match.
    EXPECT_EQ(CChildFrame::CascadeWindowRect(11, 20, area, 30), QRect(0, 0, 500, 300));
}

// With k = (n - 1) % 4 the corner lies at 30 * k and the right edge 30 * (3 - k) + 1 short of the
// client's. Both edges move together, so the size stays 709 x 509 in all four places.
TEST(ChildFrameArithmetic, EveryFourthPlacedFrameTakesTheSamePlace) {
    const QRect client(0, 0, 800, 600);
    // The first: three steps short of the client's right and bottom edges.
    EXPECT_EQ(CChildFrame::PlacementRect(1, client, 30), QRect(0, 0, 800 - 90 - 1, 600 - 90 - 1));
    EXPECT_EQ(CChildFrame::PlacementRect(2, client, 30), QRect(30, 30, 800 - 60 - 1 - 30, 600 - 60 - 1 - 30));
    EXPECT_EQ(CChildFrame::PlacementRect(4, client, 30), QRect(90, 90, 800 - 1 - 90, 600 - 1 - 90));
    EXPECT_EQ(CChildFrame::PlacementRect(5, client, 30), CChildFrame::PlacementRect(1, client, 30));
    EXPECT_EQ(CChildFrame::PlacementRect(8, client, 30), CChildFrame::PlacementRect(4, client, 30));
}

// Runs the program through AppTest with its main frame shown at a fixed size, since fitting,
// maximising and scrolling depend on real window sizes.
class DrawingWindowTest : public AppTest {
protected:
    // The open mode and the screen metrics are global and would carry over into the next test.
    // They are put back here and not at the end of a test body, because a failed ASSERT leaves the
    // body early while TearDown still runs.
    void TearDown() override {
        document::g_nOpenMode = 0;
        view::SetScreenMetrics({});
        AppTest::TearDown();
    }
    // The events are processed before returning, so the resize and show have reached the child
    // widgets when a test reads its first size. The result is false when the program did not
    // start, for the caller's ASSERT_TRUE.
    bool StartShown(const QStringList& args = {}) {
        if (!Start(args)) return false;
        Frame().resize(900, 700);
        Frame().show();
        QCoreApplication::processEvents();
        return true;
    }
    CChildFrame* ActiveFrame() { return app_->Documents()->ActiveFrame(); }
    // Null while no drawing is active, so tests assert on it before they use the view.
    view::CSdrView* ActiveView() { return ActiveFrame() ? ActiveFrame()->SdrView() : nullptr; }
    // An A4 landscape page at 400 dpi with a black rectangle, made by ImageMagick.
    std::string MakePage() {
        // 4677 x 3307 dots at 400 dpi are 296.99 x 209.99 mm, which is A4 landscape to within a
        // hundredth of a millimetre. The rectangle includes both its corners and so covers 1000 x
        // 800 dots.
        const std::string path = root_ + "/page.tif";
        const int rc = QProcess::execute("convert", {"-size", "4677x3307", "xc:white", "-fill", "black", "-draw",
                                                     "rectangle 1000,800 1999,1599", "-monochrome", "-units",
                                                     "PixelsPerInch", "-density", "400", "-compress", "Group4",
                                                     QString::fromStdString(path)});
        // QProcess::execute gives a negative code when the program cannot be started, so a missing
        // converter ends in the empty path too, and the tests that need the page skip themselves.
        return rc == 0 ? path : std::string();
    }
};

TEST_F(DrawingWindowTest, EveryDrawingIsMaximisedAndTheFifthTakesTheFirstsPlace) {
    ASSERT_TRUE(StartShown());
    std::vector<CChildFrame*> frames;
    // Five drawings are the fewest that show the repeat, because the places come round after four.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(Send(57600));
        frames.push_back(ActiveFrame());
        ASSERT_NE(frames.back(), nullptr);
        EXPECT_TRUE(frames.back()->isMaximized()) << i;
        EXPECT_EQ(frames.back()->ShowCommand(), 1);
    }
    EXPECT_EQ(GetFrameValues().frameCounter, 5);
    // The fifth frame has (5 - 1) % 4 = 0 and takes the first place again; the second frame, one
    // step further on, must differ. The normal rectangle is compared because the maximised frames
    // all have the same geometry.
    EXPECT_EQ(frames[4]->NormalRect(), frames[0]->NormalRect());
    EXPECT_NE(frames[1]->NormalRect(), frames[0]->NormalRect());
    // Restored, a frame stands at its normal place.
    frames[4]->showNormal();
    EXPECT_EQ(frames[4]->geometry(), frames[4]->NormalRect());
    frames[4]->showMaximized();
    // The count never goes down.
    ASSERT_TRUE(Send(57602));
    // Six frames have been made and one is closed, so counting the open ones would give 5. The
    // expected 6 shows that the places follow the number of frames ever made.
    ASSERT_TRUE(Send(57600));
    EXPECT_EQ(GetFrameValues().frameCounter, 6);
}

// 重ねて表示 from the Window menu: every drawing window restored, a step
// further down and right than the one made before it, as large as the MDI
// area less the offsets; the active one stays active and on top.
TEST_F(DrawingWindowTest, CascadedWindowsKeepAUsableSize) {
    ASSERT_TRUE(StartShown());
    std::vector<CChildFrame*> frames;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Send(57600));
        frames.push_back(ActiveFrame());
    }
    // The middle frame is made active so that the creation order and the expected cascade order
    // differ. With the last one active, both would be the same and the reordering would go
    // untested.
    Frame().MdiArea()->setActiveSubWindow(frames[1]);
    ASSERT_EQ(ActiveFrame(), frames[1]);
    ASSERT_TRUE(Send(57650));
    QCoreApplication::processEvents();
    const QRect area = Frame().MdiArea()->viewport()->rect();
    // The step is taken from the frame's own style, because border and title bar heights differ
    // between platforms and a fixed number would hold for one of them only.
    const int step = frames[0]->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth) +
                     frames[0]->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // The creation order, the active one taken out and put last.
    const CChildFrame* order[] = {frames[0], frames[2], frames[1]};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(order[i]->isMaximized());
        EXPECT_EQ(order[i]->geometry(), QRect(step * i, step * i, area.width() - 2 * step, area.height() - 2 * step));
    }
    // Guards against offsets eating up the windows: two steps must leave more than half of the
    // area's width.
    EXPECT_GT(area.width() - 2 * step, area.width() / 2);
    EXPECT_EQ(ActiveFrame(), frames[1]);
    // Qt lists the stacking order from bottom to top, so the last entry is the window in front.
    EXPECT_EQ(Frame().MdiArea()->subWindowList(QMdiArea::StackingOrder).back(), frames[1]);
    testing::SaveShot(&Frame(), "cascaded_windows");
}

TEST_F(DrawingWindowTest, InTheConversionModeADrawingGetsNoVisibleWindow) {
    const std::string page = MakePage();
    if (page.empty()) GTEST_SKIP() << "ImageMagick missing";
    ASSERT_TRUE(StartShown());
    // The mode is switched on only after the start, so the program comes up as usual and just this
    // one open runs in it. TearDown sets it back to 0.
    document::g_nOpenMode = 1;
    document::CSdrDoc* doc = app_->Documents()->OpenDocumentFile(page);
    ASSERT_NE(doc, nullptr);
    CChildFrame* frame = app_->Documents()->FrameOf(doc);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->ShowCommand(), 0);
    EXPECT_FALSE(frame->isVisible());
    // A QRect made of two points contains both of them: -1000 to 0 is 1001 pixels wide. The same
    // rectangle written with exclusive right and bottom edges ends at 1, hence the size of 1001 x
    // 1001.
    EXPECT_EQ(frame->NormalRect(), QRect(QPoint(-1000, -1000), QPoint(0, 0)));  // (-1000, -1000)-(1, 1)
    EXPECT_EQ(frame->NormalRect().size(), QSize(1001, 1001));
}

TEST_F(DrawingWindowTest, ARasterFileNamedAtTheStartOpensAsADrawing) {
    const std::string page = MakePage();
    if (page.empty()) GTEST_SKIP() << "ImageMagick missing";
    ASSERT_TRUE(StartShown({QString::fromStdString(page)}));
    document::CSdrDoc* doc = app_->Documents()->ActiveDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetLayerCount(), 1);
    EXPECT_STREQ(doc->GetLayer(0)->m_szName, "LAYER1");
    EXPECT_EQ(doc->m_dDpiX, 400.0);
    EXPECT_EQ(doc->m_nPaperIndex, 1) << "A4 found from the raster's size";
    EXPECT_EQ(doc->m_bLandscape, 1);
    document::IntSize size;
    // The size comes back in whole millimetres. 4677 dots are 296.99 mm and 3307 dots 209.99 mm,
    // so merely cutting off the fraction would give 296 x 209.
    doc->GetDrawingSize(size);
    EXPECT_EQ(size.cx, 297);  // 4677 x 3307 dots at 400 dpi
    EXPECT_EQ(size.cy, 210);
    EXPECT_EQ(doc->GetCurCommandId(), 33451) << "object selection is the tool of every drawing";
    view::CSdrView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    // The view is flushed before the mapping and the back buffer are read, so that both belong to
    // the drawing as it stands now.
    view->Flush();
    EXPECT_EQ(view->IsWholeSheetVisible(), 1);
    // The black rectangle is where the page puts it: 1000 to 1999 dots.
    const double dotsPerMm = 400 / 25.4;
    gdi::Point inside, outside;
    // Document coordinates are millimetres, so dots are divided by 15.748. The first point, 95.25
    // by 76.2 mm, is the middle of the rectangle; the second, at 133.35 mm, lies 101 dots to the
    // right of its edge, far enough that scaling cannot blur black into it.
    view->DocToClient({1500 / dotsPerMm, 1200 / dotsPerMm}, inside);
    view->DocToClient({2100 / dotsPerMm, 1200 / dotsPerMm}, outside);
    const QImage& image = view->BackBuffer();
    EXPECT_EQ(qGray(image.pixel(inside.x, inside.y)), 0);
    EXPECT_EQ(qGray(image.pixel(outside.x, outside.y)), 255);
    if (const char* folder = std::getenv("TW_SHOTS")) Frame().grab().save(QDir(folder).filePath("frame_page_tif.png"));

    // The start made no new-document request: the user's first one is made.
    ASSERT_TRUE(Send(57600));
    EXPECT_EQ(newDocumentDialogs_, 1);
    EXPECT_EQ(app_->Documents()->Documents().size(), 2u);
}

TEST_F(DrawingWindowTest, FileNewOpensDialog366AndAddsAnEmptySheet) {
    ASSERT_TRUE(StartShown());
    EXPECT_TRUE(app_->Documents()->Documents().empty()) << "the start's own request makes nothing";
    document::NewDocumentValues a4;
    a4.paperIndex = 1;
    a4.landscape = 1;
    a4.dpi = 200;
    // The answer is in place before the command is sent, because the dialog is answered while the
    // command runs. Paper 1 in landscape then gives the sheet of 297 x 210 checked below.
    newDocumentAnswer_ = a4;
    ASSERT_TRUE(Send(57600));
    ASSERT_TRUE(Send(57600));
    EXPECT_EQ(newDocumentDialogs_, 2);
    ASSERT_EQ(app_->Documents()->Documents().size(), 2u);
    document::CSdrDoc* doc = app_->Documents()->ActiveDocument();
    EXPECT_EQ(doc->m_nPaperIndex, 1);
    EXPECT_EQ(doc->m_sizePaper.cx, 297);
    EXPECT_EQ(doc->m_sizePaper.cy, 210);
    EXPECT_TRUE(doc->GetActiveLayer()->IsEmpty());
    view::CSdrView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    view->Flush();
    EXPECT_EQ(view->m_dZoom, 1.0);
    EXPECT_EQ(view->IsWholeSheetVisible(), 1);
    // Cancel makes no drawing.
    Hooks().runNewDocumentDialog = [](document::NewDocumentValues&) { return false; };
    // Only the number of drawings counts here; what the command itself returns is left open.
    Send(57600);
    EXPECT_EQ(app_->Documents()->Documents().size(), 2u);
}

TEST_F(DrawingWindowTest, AResizeRefitsAtZoomOneAndKeepsTheCentreOtherwise) {
    ASSERT_TRUE(StartShown());
    ASSERT_TRUE(Send(57600));
    view::CSdrView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    QCoreApplication::processEvents();
    view->Flush();
    // This is a copy, while "after" below is a reference into the view. A reference here would
    // change with the resize, and the comparison of the two widths would compare the rectangle
    // with itself.
    const gdi::Rect before = view->m_dc.m_rcSheet;
    Frame().resize(1100, 800);
    QCoreApplication::processEvents();
    view->Flush();
    const gdi::Rect& after = view->m_dc.m_rcSheet;
    EXPECT_GT(after.right - after.left, before.right - before.left);
    EXPECT_EQ(view->IsWholeSheetVisible(), 1);
    // The sheet fills one side of the new window and is centred on the other.
    const QSize client = view->viewport()->size();
    // Either side may be the tight one, depending on the window's proportion, and two pixels are
    // allowed for rounding.
    EXPECT_TRUE(after.right - after.left >= client.width() - 2 || after.bottom - after.top >= client.height() - 2);

    // Zooming in leaves zoom 1, so the next resize takes the other way: it keeps the zoom and must
    // hold the centre instead of fitting the sheet.
    for (int i = 0; i < 3; ++i) view->OnViewZoomIn();
    CDPoint held;
    // The document point in the middle is taken before the resize and mapped back after it. It has
    // to land on the new middle to within one pixel, the rounding of the two conversions.
    view->ClientToDoc({view->viewport()->width() / 2, view->viewport()->height() / 2}, held);
    Frame().resize(950, 750);
    QCoreApplication::processEvents();
    view->Flush();
    gdi::Point now;
    view->DocToClient(held, now);
    EXPECT_LE(std::abs(now.x - view->viewport()->width() / 2), 1);
    EXPECT_LE(std::abs(now.y - view->viewport()->height() / 2), 1);
}

TEST_F(DrawingWindowTest, TheWholeSheetKeysReachTheCommandAndTheFramesHaveNoKeysOfTheirOwn) {
    ASSERT_TRUE(StartShown());
    ASSERT_TRUE(Send(57600));
    ASSERT_TRUE(Send(57600));
    // Qt gives the close action of an MDI child a standard key, which can be Ctrl+W. Two enabled
    // actions with one key are ambiguous in Qt and neither is triggered, so the frames must give
    // up theirs. Own actions, child actions and the system menu are searched; an action found
    // twice does no harm.
    for (QMdiSubWindow* w : Frame().MdiArea()->subWindowList()) {
        QList<QAction*> actions = w->actions() + w->findChildren<QAction*>();
        if (w->systemMenu()) actions += w->systemMenu()->actions();
        for (QAction* a : actions) EXPECT_TRUE(a->shortcuts().isEmpty()) << a->text().toStdString();
    }
    view::CSdrView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    // Qt matches a window's shortcuts only while that window is active, so the frame is made
    // active explicitly instead of relying on the window system of the test machine.
    Frame().activateWindow();
    QApplication::setActiveWindow(&Frame());
    view->setFocus();
    for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Home)}) {
        SCOPED_TRACE(key.toString().toStdString());
        // Zooming in again for each key gives the second key something to undo; the ASSERT below
        // proves that the sheet really was cut off before the key is pressed.
        for (int i = 0; i < 3; ++i) view->OnViewZoomIn();
        view->Flush();
        ASSERT_EQ(view->IsWholeSheetVisible(), 0);
        QTest::keySequence(view->viewport(), key);
        view->Flush();
        EXPECT_EQ(view->m_dZoom, 1.0);
        EXPECT_EQ(view->IsWholeSheetVisible(), 1);
        EXPECT_EQ(Frame().MdiArea()->subWindowList().size(), 2) << "no drawing closed";
    }
}

TEST_F(DrawingWindowTest, TheWheelOverTheFrameScrollsTheActiveViewAsOverTheView) {
    ASSERT_TRUE(StartShown());
    ASSERT_TRUE(Send(57600));
    view::CSdrView* view = ActiveView();
    // At zoom 1 the whole sheet is visible and there is nothing to scroll, so the view is zoomed
    // in first.
    for (int i = 0; i < 3; ++i) view->OnViewZoomIn();
    // Sends one notch of a usual wheel, 120 units, negative for turning it towards the user.
    // sendEvent returns after the event has been handled, so the accepted flag can be read at
    // once.
    auto wheel = [](QWidget* target) {
        QWheelEvent e(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &e);
        return e.isAccepted();
    };
    const int start = view->GetScrollPosition().y;
    EXPECT_TRUE(wheel(view->viewport()));
    const int step = view->GetScrollPosition().y - start;
    EXPECT_GT(step, 0);
    // Back to the start, so that the second notch is measured from the same position and cannot
    // run into the end of the range.
    view->verticalScrollBar()->setValue(start);
    EXPECT_TRUE(wheel(&Frame()));
    EXPECT_EQ(view->GetScrollPosition().y - start, step);
}

// The layer picker as the frame fills it.
struct PickerRecord : BarHolder {
    // Keeps the documents in the order of the calls; the pointers are only compared and not owned.
    std::vector<document::CSdrDoc*> shown;
    void SetLayerDocument(document::CSdrDoc* doc) override { shown.push_back(doc); }
};

TEST_F(DrawingWindowTest, SwitchingDrawingsActivatesTheirRasterAndRefreshesThePicker) {
    ASSERT_TRUE(StartShown());
    PickerRecord picker;
    Frame().SetBarHolder(&picker);
    ASSERT_TRUE(Send(57600));
    CChildFrame* first = ActiveFrame();
    ASSERT_TRUE(Send(57600));
    CChildFrame* second = ActiveFrame();
    ASSERT_NE(first, second);
    // Making the two drawings has filled the record already. Without clearing it, the check below
    // could pass on an old entry.
    picker.shown.clear();
    app_->MainFrame()->MdiArea()->setActiveSubWindow(first);
    EXPECT_EQ(document::GetActiveSdrDoc(), &first->Document());
    // Only the last call has to name the first drawing; how often the frame refreshes the picker
    // during a switch is left open.
    ASSERT_FALSE(picker.shown.empty());
    EXPECT_EQ(picker.shown.back(), &first->Document());
    // The engine works on the first drawing's images again.
    EXPECT_EQ(raster::Engine().current(), first->Document().GetActiveLayer()->m_hCurrent);
    app_->MainFrame()->MdiArea()->setActiveSubWindow(second);
    EXPECT_EQ(raster::Engine().current(), second->Document().GetActiveLayer()->m_hCurrent);
    // The picker is a local of this test and is gone before TearDown runs, so the frame has to let
    // go of it here.
    Frame().SetBarHolder(nullptr);
}

TEST_F(DrawingWindowTest, ANewColourSchemeIsDrawnIntoTheViews) {
    ASSERT_TRUE(StartShown());
    ASSERT_TRUE(Send(57600));
    view::CSdrView* view = ActiveView();
    view->Flush();
    // The palette is shared by the whole program. The last line of the test fills it with the
    // other scheme again, so that later tests do not draw in the dark one.
    GetPenPalette().Fill(true);
    Frame().RepaintChildren();
    view->Flush();
    const gdi::COLORREF dark = GetPenPalette().m_background;
    // A COLORREF holds red in its lowest byte and a QRgb holds blue there, so the channels are put
    // together anew: 0x332211 becomes 0x112233. The mask drops the alpha byte of the pixel.
    EXPECT_EQ(view->BackBuffer().pixel(5, 5) & 0xFFFFFF,
              static_cast<QRgb>(gdi::GetRValue(dark) << 16 | gdi::GetGValue(dark) << 8 | gdi::GetBValue(dark)));
    GetPenPalette().Fill(false);
}

TEST_F(DrawingWindowTest, TheScreenMetricsGiveTheDocumentsScreenFactor) {
    // 400 mm over 1600 pixels are 0.25 mm a pixel. The metrics are set before the start so that
    // the drawing is made with them.
    view::SetScreenMetrics({400.0, 1600.0});
    ASSERT_TRUE(StartShown());
    ASSERT_TRUE(Send(57600));
    EXPECT_DOUBLE_EQ(app_->Documents()->ActiveDocument()->m_dScreenFactor, 1.0);  // four pixels, 1 mm
}

}  // namespace
}  // namespace tw::app

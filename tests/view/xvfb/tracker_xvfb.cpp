// A real view of a drawing with a selection on an X display: the tracker's
// drag of a handle, driven with QTest, shows the red handles and the XOR
// preview of the selection moving and scaling; Esc leaves the view's buffer
// as it was. The two screenshots go to $TW_SHOTS.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>

#include "entities/draw_context.h"
#include "entities/pen_palette.h"
#include "view/sel_tracker.h"
#include "view/view_fixture.h"

namespace tw::view::testing {
namespace {

class TrackerOnX : public ViewTest {};

TEST_F(TrackerOnX, HandleDragPreviewsAndEscRestoresTheBuffer) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    view_->m_dZoom = 2.0;
    view_->UpdateScrollSizes();
    Ink(555, 380, 585, 450);  // 100 dpi: inside the selection's bounds
    Add(document::testing::MakeLine(142, 97, 148, 113));
    Add(document::testing::MakeLine(142, 113, 148, 97));
    SelectAll();
    view_->Flush();

    CSelTracker t;
    t.m_pView = view_.get();
    t.m_nStyle = CRectTracker::resizeOutside | CRectTracker::dottedLine;
    t.m_rcStart = t.m_rcDoc = {140, 95, 150, 115};
    t.m_dAspect = 2.0;
    view_->DocToClientRect(t.m_rcDoc, t.m_rect);
    {
        // The tool shows the tracker as part of its feedback.
        document::ClientDc dc = view_->GetClientDc();
        ASSERT_TRUE(dc);
        t.Draw(*dc);
    }
    QTest::qWait(50);
    const QImage before = view_->BackBuffer().copy();

    const gdi::Rect h = t.GetHandleRect(CRectTracker::hitBottomRight);
    const QPoint from((h.left + h.right) / 2, (h.top + h.bottom) / 2);
    QWidget* area = view_->viewport();
    QImage shots[2];
    gdi::Rect rects[2];
    QTimer::singleShot(0, [&] {
        const QPoint to[2] = {from + QPoint(30, 0), from + QPoint(90, 10)};
        for (int i = 0; i < 2; ++i) {
            QTest::mouseMove(area, to[i]);
            QTest::qWait(30);
            rects[i] = t.m_rect;
            shots[i] = area->grab().toImage();
        }
        QTest::keyClick(area, Qt::Key_Escape);
    });
    QTest::mousePress(area, Qt::LeftButton, {}, from);
    const bool changed = t.Track(area, *view_, {from.x(), from.y()});

    EXPECT_FALSE(changed);
    EXPECT_EQ(view_->BackBuffer(), before);
    const QString folder = qEnvironmentVariable("TW_SHOTS", QDir::tempPath());
    QDir().mkpath(folder);
    for (int i = 0; i < 2; ++i) {
        ASSERT_FALSE(shots[i].isNull());
        shots[i].save(folder + QString("/tracker_drag_%1.png").arg(i + 1));
        // The rectangle grew with the drag, keeping the aspect.
        EXPECT_GT(rects[i].Width(), 0);
        EXPECT_NEAR(static_cast<double>(rects[i].Height()) / rects[i].Width(), 2.0, 0.1);
    }
    EXPECT_GT(rects[1].Width(), rects[0].Width());
    // The red handles stay; the preview differs between the two positions.
    const gdi::COLORREF red = GetPenPalette().Color(2);
    const QColor want(gdi::GetRValue(red), gdi::GetGValue(red), gdi::GetBValue(red));
    const gdi::Rect tl = t.GetHandleRect(CRectTracker::hitTopLeft);
    EXPECT_EQ(shots[0].pixelColor(tl.left + 1, tl.top + 1), want);
    EXPECT_NE(shots[0], shots[1]);
    EXPECT_NE(shots[0].convertToFormat(before.format()), before);
    QTest::mouseRelease(area, Qt::LeftButton, {}, from);
}

}  // namespace
}  // namespace tw::view::testing

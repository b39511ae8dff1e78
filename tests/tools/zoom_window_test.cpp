#include "tools/zoom_window.h"

#include <gtest/gtest.h>

#include "manager_fixture.h"

namespace tw::tools {
namespace {

using testing::FakeView;
using testing::ManagerTest;
using testing::SameImage;

class ZoomView : public FakeView {
public:
    using FakeView::FakeView;
    void ZoomToRect(const CDPoint& p1, const CDPoint& p2) override { zooms.push_back({p1.x, p1.y, p2.x, p2.y}); }
    std::vector<CDRect> zooms;
};

class ZoomWindowTest : public ManagerTest {
public:
    void SetUp() override {
        ManagerTest::SetUp();
        RegisterFakes();
        Manager();
        view_ = std::make_unique<ZoomView>(doc_.get());
        doc_->m_nSnapResult = kSnapMouse;
        ASSERT_TRUE(manager_->OnCommand(kCmdZoomWindow));
        zoom_ = dynamic_cast<COpZoomWindow*>(manager_->GetCurOperation());
        ASSERT_NE(zoom_, nullptr);
    }
    // A click at client pixels (four to the millimetre).
    void Click(int x, int y) {
        manager_->OnMouseMove(0, gdi::Point{x, y}, view_.get());
        manager_->OnLButtonDown(0, gdi::Point{x, y}, view_.get());
    }
    std::unique_ptr<ZoomView> view_;
    COpZoomWindow* zoom_ = nullptr;
};

TEST_F(ZoomWindowTest, CornersWithoutWidthOrHeightDoNotZoomAndTheToolWaits) {
    const QImage empty = view_->image.copy();
    struct Case {
        int x, y;
    };
    Click(40, 40);
    ASSERT_EQ(zoom_->GetStep(), 1);
    for (const Case& c : {Case{40, 40}, Case{80, 40}, Case{40, 72}}) {
        Click(c.x, c.y);
        EXPECT_EQ(zoom_->GetStep(), 1) << c.x << "," << c.y;
    }
    EXPECT_TRUE(view_->zooms.empty());
    EXPECT_TRUE(managerHost_.posted.empty());
    EXPECT_FALSE(SameImage(view_->image, empty)) << "the rubber band stays";
    EXPECT_EQ(host_.bar.prompts.size() > 0, true);
    EXPECT_EQ(host_.status.back(), "ゾーン2点目を指定してください。");
}

TEST_F(ZoomWindowTest, CornersInEitherOrderZoomToTheSameRectangleAndEndTheTool) {
    const QImage empty = view_->image.copy();
    Click(120, 80);  // bottom right first
    Click(40, 20);
    ASSERT_EQ(view_->zooms.size(), 1u);
    const CDRect r = view_->zooms[0];
    EXPECT_EQ(r.x1, 10.0);
    EXPECT_EQ(r.y1, 5.0);
    EXPECT_EQ(r.x2, 30.0);
    EXPECT_EQ(r.y2, 20.0);
    EXPECT_EQ(zoom_->GetStep(), 0);
    EXPECT_TRUE(SameImage(view_->image, empty)) << "no band is left behind";
    EXPECT_EQ(managerHost_.posted, std::vector<int>{kCmdEndTemporary});

    Click(40, 20);
    Click(120, 80);
    ASSERT_EQ(view_->zooms.size(), 2u);
    EXPECT_EQ(view_->zooms[1].x1, r.x1);
    EXPECT_EQ(view_->zooms[1].y1, r.y1);
    EXPECT_EQ(view_->zooms[1].x2, r.x2);
    EXPECT_EQ(view_->zooms[1].y2, r.y2);

    // The posted command ends the temporary tool.
    EXPECT_TRUE(manager_->OnCommand(kCmdEndTemporary));
    EXPECT_EQ(manager_->m_pTemp, nullptr);
}

TEST_F(ZoomWindowTest, ATypedPointWithAFormatErrorShowsThePopupAndKeepsTheStep) {
    host_.bar.text = "10";
    EXPECT_EQ(manager_->OnEnter(view_.get()), 0);
    EXPECT_EQ(host_.bar.errors, std::vector<int>{kInputPointFormat});
    EXPECT_EQ(zoom_->GetStep(), 0);
    Click(40, 20);
    host_.bar.text = "10";
    manager_->OnEnter(view_.get());
    EXPECT_EQ(zoom_->GetStep(), 1);
    // A typed point is a corner like a click: y counts up from the raster's bottom edge.
    CDPoint extent;
    doc_->GetRasterExtent(extent);
    host_.bar.text = "15,2";
    EXPECT_EQ(manager_->OnEnter(view_.get()), 1);
    ASSERT_EQ(view_->zooms.size(), 1u);
    EXPECT_DOUBLE_EQ(view_->zooms[0].x2, 15.0);
    EXPECT_DOUBLE_EQ(view_->zooms[0].y1, 5.0);
    EXPECT_NEAR(view_->zooms[0].y2, extent.y - 2.0, 1e-9);
}

TEST_F(ZoomWindowTest, ARightClickStepsBackThenEndsTheTool) {
    Click(40, 20);
    EXPECT_EQ(manager_->OnRButtonDown(0, gdi::Point{50, 30}, view_.get()), 1);
    EXPECT_EQ(zoom_->GetStep(), 0);
    ASSERT_EQ(manager_->GetCurOperation(), zoom_);
    EXPECT_EQ(manager_->OnRButtonDown(0, gdi::Point{50, 30}, view_.get()), 1);
    EXPECT_EQ(manager_->m_pTemp, nullptr);
    EXPECT_TRUE(managerHost_.menus.empty());
    EXPECT_EQ(host_.status.back(), "ﾚﾃﾞｨ") << "without a primary tool the prompts are the ready ones";
}

TEST_F(ZoomWindowTest, WhileDxfInsertionIsCurrentItAsksForObjectSelection) {
    // A zoom window that the insertion tool runs itself, the insertion being current.
    auto dxf = std::make_unique<testing::FakeTool>("COpDxfAdd");
    ASSERT_TRUE(manager_->SetOperation(std::move(dxf), 33613, 3404, 0));
    COpZoomWindow own;
    own.Begin(doc_.get(), kCmdZoomWindow);
    CDPoint a(10, 5), b(30, 20);
    own.m_pView = view_.get();
    own.OnPoint(0, {0, 0}, &a, &a);
    own.OnPoint(0, {0, 0}, &b, &b);
    EXPECT_EQ(managerHost_.posted, std::vector<int>{33451});
}

TEST_F(ZoomWindowTest, NamesCaptionsAndPrompts) {
    EXPECT_EQ(zoom_->GetToolName(), "部分拡大");
    struct Case {
        int step;
        const char* caption;
        const char* prompt;
    };
    for (const Case& c : {Case{0, "1点目指定", "ゾーン1点目を指定してください。"}, Case{1, "2点目指定", "ゾーン2点目を指定してください。"},
                          Case{2, "1点目指定", "ゾーン1点目を指定してください。"}}) {
        zoom_->m_nStep = c.step;
        EXPECT_EQ(zoom_->GetStepCaption(), c.caption);
        EXPECT_EQ(zoom_->GetStepPrompt(), c.prompt);
    }
    zoom_->m_nStep = 0;
}

}  // namespace
}  // namespace tw::tools

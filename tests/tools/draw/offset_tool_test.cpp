// The offset tool through the tool manager: the side and distance steps,
// the accumulated copies, their undo records and the back steps.
#include <gtest/gtest.h>

#include <QImage>

#include "entities/draw_context.h"
#include "entities/elem_basic.h"
#include "entities/elem_list_testing.h"
#include "entities/pen_palette.h"
#include "platform/qt/qt_dc.h"
#include "tools/draw/draw_tools.h"
#include "tools/draw/offset_tool.h"
#include "tools/manager_fixture.h"

namespace tw::tools::testing {
namespace {

using document::testing::MakeLine;

class OffsetToolTest : public ManagerTest {
public:
    void SetUp() override {
        ManagerTest::SetUp();
        OpenSheet();
        Manager();
        RegisterDrawTools();
    }
    void TearDown() override {
        elem_list_testing::FailNthAppend(0);
        if (doc_) doc_->SetTools(nullptr);
        ManagerTest::TearDown();
    }
    void Rectangle() {
        Add(MakeLine(0, 0, 100, 0));
        Add(MakeLine(100, 0, 100, 50));
        Add(MakeLine(100, 50, 0, 50));
        Add(MakeLine(0, 50, 0, 0));
    }
    // Automatic trace, the contour round p picked and finished.
    COpOffset& PickAt(const CDPoint& p) {
        SetOption(kOptionTraceKind, 0);
        Start(33612);
        auto* t = dynamic_cast<COpOffset*>(&Tool());
        EXPECT_NE(t, nullptr);
        Click(p);
        EXPECT_EQ(t->m_contours.GetLoopCount(), 1);
        ChangeOption(kOptionFinish, 0);
        EXPECT_EQ(t->GetStep(), 10);
        return *t;
    }
    // The entities from first are the rectangle inset by d, joined corner to corner.
    ::testing::AssertionResult Inset(int first, double d) {
        const CDPoint c[4] = {{d, d}, {100 - d, d}, {100 - d, 50 - d}, {d, 50 - d}};
        if (List().GetCount() != first + 4)
            return ::testing::AssertionFailure() << List().GetCount() << " entities, not " << first + 4;
        for (int i = 0; i < 4; ++i) {
            const auto* line = dynamic_cast<const CElemLine*>(List().GetAt(first + i));
            if (!line) return ::testing::AssertionFailure() << "entity " << first + i << " is no line";
            bool found = false;
            for (int k = 0; k < 4 && !found; ++k)
                found = (Near(line->m_start, c[k], 1e-9) && Near(line->m_end, c[(k + 1) % 4], 1e-9)) ||
                        (Near(line->m_end, c[k], 1e-9) && Near(line->m_start, c[(k + 1) % 4], 1e-9));
            if (!found)
                return ::testing::AssertionFailure() << "line " << first + i << " (" << line->m_start.x << ", "
                                                     << line->m_start.y << ")-(" << line->m_end.x << ", "
                                                     << line->m_end.y << ") is no side of the inset " << d;
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(OffsetToolTest, RectangleInsideGrowsByTheDistanceOnEachEnter) {
    Rectangle();
    COpOffset& t = PickAt({50, 25});
    EXPECT_TRUE(AtStep(t, 10, "移動方向指示", "移動方向を指定してください。"));
    Click({50, 25});
    EXPECT_TRUE(AtStep(t, 11, "オフセット値を入力", "オフセット値を入力してください。"));
    Type("5");
    EXPECT_TRUE(AtStep(t, 12, "Enterで入力", "Enterキーで入力します。"));
    EXPECT_TRUE(Inset(4, 5));
    EXPECT_EQ(UndoKind(), document::UNDO_OFFSET);
    EXPECT_TRUE(UndoTakesBackLast(4));
    Type("");
    EXPECT_TRUE(Inset(8, 10));
    EXPECT_TRUE(UndoTakesBackLast(4));
    // A value typed at the copy step is ignored; 配置 makes the next copy.
    Type("3");
    EXPECT_EQ(List().GetCount(), 12);
    ChangeOption(kOptionPlace, 0);
    EXPECT_TRUE(Inset(12, 15));
}

TEST_F(OffsetToolTest, RightClickAtTheCopyStepTakesANewDistanceFromTheLastCopy) {
    Rectangle();
    COpOffset& t = PickAt({50, 25});
    Click({50, 25});
    Type("5");
    RightClick();
    EXPECT_EQ(t.GetStep(), 11);
    Type("2");
    EXPECT_EQ(t.GetStep(), 12);
    EXPECT_TRUE(Inset(8, 7));
}

TEST_F(OffsetToolTest, TinyDistancesAndErrorsStayAtTheDistanceStep) {
    Rectangle();
    COpOffset& t = PickAt({50, 25});
    Click({50, 25});
    Type("0.00005");
    EXPECT_EQ(t.GetStep(), 11);
    Type("1+");
    EXPECT_EQ(t.GetStep(), 11);
    EXPECT_FALSE(host_.bar.errors.empty());
    EXPECT_EQ(List().GetCount(), 4);
}

TEST_F(OffsetToolTest, OutsideGivesTheLargerRectangle) {
    Rectangle();
    COpOffset& t = PickAt({50, 25});
    Click({50, -10});
    Type("5");
    EXPECT_EQ(t.GetStep(), 12);
    EXPECT_TRUE(Inset(4, -5));
}

TEST_F(OffsetToolTest, ACircleThatWouldVanishAddsNothing) {
    auto circle = std::make_unique<CElemCirc>();
    circle->m_center = {50, 50};
    circle->m_radius = 3;
    Add(std::move(circle));
    COpOffset& t = PickAt({50, 50});
    Click({50, 50});
    Type("5");
    EXPECT_EQ(t.GetStep(), 12);
    EXPECT_EQ(List().GetCount(), 1);
    EXPECT_EQ(UndoKind(), 0);
}

TEST_F(OffsetToolTest, RightClicksAtTheSideAndDistanceStepsGoBackToThePick) {
    Rectangle();
    for (bool atDistance : {false, true}) {
        SCOPED_TRACE(atDistance);
        COpOffset& t = PickAt({50, 25});
        if (atDistance) Click({50, 25});
        RightClick();
        EXPECT_EQ(t.GetStep(), 1);
        EXPECT_EQ(t.m_contours.GetLoopCount(), 1);
        int n = 0;
        t.GetInputFields(&n);
        EXPECT_EQ(n, 3);  // 終了 again
        ChangeOption(kOptionFinish, 0);
        EXPECT_EQ(t.GetStep(), 10);
    }
}

// The drawing as the view draws it, into the fake view's picture.
QImage DrawnDrawing(FakeView& view, CElemList& list) {
    view.image.fill(Qt::white);
    {
        qtgdi::QtDc dc(view.image);
        CDrawContext ctx;
        view.SetupDrawContext(&dc, ctx);
        ctx.m_bVectorMode = 1;
        ResetPenCache(dc, GetPenPalette().Color(10), 1, 0);
        for (int i = 0; i < list.GetCount(); ++i) list.GetAt(i)->Draw(&ctx);
    }
    return view.image.copy();
}

int ChangedPixels(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// The picked pieces stay marked while the side and the distance are asked,
// whatever the line type and width of the entities under the mark.
TEST_F(OffsetToolTest, ThePickedContourIsMarkedForEveryLineTypeAndWidth) {
    struct Shape {
        const char* name;
        double length;  // in view pixels
    } shapes[] = {{"triangle", 120 + 2 * std::hypot(60.0, 72.0)}, {"circle", 2 * 3.14159 * 32}};
    for (const Shape& shape : shapes) {
        for (int type : {0, 1, 2, 3, 4}) {
            for (int width : {0, 1, 8}) {
                SCOPED_TRACE(::testing::Message() << shape.name << " type " << type << " width " << width);
                while (List().GetCount() > 0) List().Detach(0);
                if (shape.name[0] == 't') {
                    Add(MakeLine(5, 4, 35, 4));
                    Add(MakeLine(35, 4, 20, 22));
                    Add(MakeLine(20, 22, 5, 4));
                } else {
                    auto circle = std::make_unique<CElemCirc>();
                    circle->m_center = {20, 12.5};
                    circle->m_radius = 8;
                    Add(std::move(circle));
                }
                for (int i = 0; i < List().GetCount(); ++i) List().GetAt(i)->SetLineStyle(type, width, 0);
                SetOption(kOptionTraceKind, 0);
                auto* t = dynamic_cast<COpOffset*>(Start(33612));
                ASSERT_NE(t, nullptr);
                const QImage drawn = DrawnDrawing(View(), List());
                Click({20, 10});
                EXPECT_GE(ChangedPixels(drawn, View().image), 0.8 * shape.length);
                ChangeOption(kOptionFinish, 0);
                Click({20, 10});
                ASSERT_EQ(t->GetStep(), 11);
                EXPECT_GE(ChangedPixels(drawn, View().image), 0.8 * shape.length);
                // The mark is XOR: taken off, the drawing is as it was.
                t->ToggleFeedback();
                EXPECT_EQ(ChangedPixels(drawn, View().image), 0);
            }
        }
    }
}

TEST_F(OffsetToolTest, ARefusedCopyLeavesACountedRecord) {
    Rectangle();
    PickAt({50, 25});
    Click({50, 25});
    elem_list_testing::FailNthAppend(2);
    Type("5");
    EXPECT_EQ(List().GetCount(), 7);
    EXPECT_EQ(UndoKind(), document::UNDO_OFFSET);
    EXPECT_TRUE(UndoTakesBackLast(3));
}

}  // namespace
}  // namespace tw::tools::testing

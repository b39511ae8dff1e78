#include "dialogs/dialog_pos_base.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "settings/settings.h"
#include "settings/settings_test_support.h"
#include "support/modal_runner.h"

namespace tw::dialogs {
namespace {

// A dialog of the family whose layout asks for w x h.
class Sized : public CDlgPosBase {
public:
    Sized(int w, int h) {
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(QStringLiteral("平行線"), this);
        label->setMinimumSize(w, h);
        layout->addWidget(label);
    }
};

struct DlgPosBaseTest : settings::testing::AppFolderTest {
    // Where the dialog stands while it runs, after it has been placed.
    static QRect Opened(CDlgPosBase& d, const std::function<void(CDlgPosBase&)>& then = {}) {
        QRect at;
        tw::testing::ScopedModalRunner runner([&](ui::Dialog&) {
            at = d.frameGeometry();
            if (then) then(d);
            return ui::Dialog::kCancel;
        });
        d.DoModal();
        return at;
    }
    static QRect Screen(QWidget& w) { return w.screen()->geometry(); }
};

TEST_F(DlgPosBaseTest, AStoredPlaceIsPulledOntoTheScreenAndAMissingOneLeavesTheDefault) {
    {
        Sized d(100, 60);
        d.move(37, 41);  // the default place
        EXPECT_EQ(Opened(d).topLeft(), QPoint(37, 41));
    }
    settings::WriteDialogPos(-20, -5);
    Sized d(100, 60);
    EXPECT_EQ(Opened(d).topLeft(), Screen(d).topLeft());

    // Past the bottom right: the dialog ends on both edges.
    const QRect screen = Screen(d);
    settings::WriteDialogPos(screen.right() + 50, screen.bottom() + 50);
    Sized e(100, 60);
    const QRect at = Opened(e);
    EXPECT_EQ(at.right(), screen.right());
    EXPECT_EQ(at.bottom(), screen.bottom());
}

TEST_F(DlgPosBaseTest, ALargerDialogAfterOneClosedAtTheRightEdgeKeepsTheTopAndEndsOnTheEdge) {
    Sized small(120, 80);
    const QRect screen = Screen(small);
    small.adjustSize();
    Opened(small, [&](CDlgPosBase& d) {
        d.move(screen.right() + 1 - d.frameGeometry().width(), screen.top() + 30);
        d.OnCancel();  // written on every close
    });
    int x = 0, y = 0;
    ASSERT_TRUE(settings::ReadDialogPos(x, y));
    EXPECT_EQ(y, screen.top() + 30);

    Sized large(300, 200);
    const QRect at = Opened(large);
    EXPECT_GT(at.width(), small.width());
    EXPECT_EQ(at.top(), screen.top() + 30);
    EXPECT_EQ(at.right(), screen.right());
}

}  // namespace
}  // namespace tw::dialogs

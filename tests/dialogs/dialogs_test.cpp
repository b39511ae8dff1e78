// The new-document (366), page set-up (371) and new-scan (378) dialogs:
// the margin check, the free-size edits, the range check before it, and how
// each ends.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "dialogs/new_document_dialog.h"
#include "dialogs/new_scan_dialog.h"
#include "dialogs/page_setup_dialog.h"
#include "platform/message/message_sink.h"
#include "platform/ui/string_table.h"
#include "settings/settings.h"

namespace tw::dialogs {
namespace {

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings::ResetSettings();
        ui::InstallProgramStrings();
    }
    void TearDown() override { settings::ResetSettings(); }

    // Runs the dialog modally; act runs once it shows and must end it.
    int Run(ui::Dialog& dialog, std::function<void()> act) {
        QTimer::singleShot(0, &dialog, [&dialog, act] {
            act();
            if (dialog.isVisible()) dialog.done(-1);  // the act left it open
        });
        return dialog.DoModal();
    }
    template <typename W>
    static W* Control(QWidget& dialog, int id) {
        return dialog.findChild<W*>(QString::number(id));
    }
    static void Type(QWidget& dialog, int id, const QString& text) { Control<QLineEdit>(dialog, id)->setText(text); }
    static void Click(QWidget& dialog, int id) { QTest::mouseClick(Control<QAbstractButton>(dialog, id), Qt::LeftButton); }
    // Keeps a picture of the dialog where TW_SHOTS names a folder.
    static void Shot(QWidget& dialog, const char* name) {
        if (const char* folder = std::getenv("TW_SHOTS")) dialog.grab().save(QDir(folder).filePath(name));
    }
    std::vector<unsigned> Ids() const {
        std::vector<unsigned> ids;
        for (const auto& m : sink_.Messages()) ids.push_back(m.id);
        return ids;
    }

    message::RecordingSink sink_;
    message::ScopedSink scoped_{sink_};
};

TEST_F(DialogTest, TheMarginsMustLeaveRoomOnThePage) {
    struct Case {
        int unit, paper, orientation;
        double left, top, right, bottom;
        int accepted;
        unsigned message;
    } cases[] = {
        {0, 0, 0, 10, 10, 10, 10, 1, 0},      // A5 portrait: 148 x 210 mm
        {0, 0, 0, 80, 10, 70, 10, 0, 50023},  // 150 is at least 148
        {0, 0, 0, 70, 10, 70, 10, 1, 0},
        {0, 0, 0, 10, 110, 10, 100, 0, 50024},
        {0, 0, 1, 80, 10, 70, 10, 1, 0},      // landscape: 210 wide
        {3, 1, 1, 5.5, 0, 5.5, 0, 0, 50023},  // A4 landscape in whole inches: 11 x 8
        {3, 1, 1, 5.4, 3.9, 5.5, 4, 1, 0},
        {3, 1, 1, 0, 4, 0, 4, 0, 50024},
        {4, 1, 1, 2337, 0, 0, 1652, 1, 0},  // pixels at 200 dpi: 2338 x 1653
        {4, 1, 1, 2338, 0, 0, 0, 0, 50023},
    };
    for (const Case& c : cases) {
        settings::CurrentSettings().unit = c.unit;
        CDlgNewDoc dialog;
        dialog.m_nPaper = c.paper;
        dialog.m_nOrientation = c.orientation;
        dialog.m_dLeftMargin = c.left;
        dialog.m_dTopMargin = c.top;
        dialog.m_dRightMargin = c.right;
        dialog.m_dBottomMargin = c.bottom;
        sink_.Clear();
        EXPECT_EQ(dialog.CheckMargins(), c.accepted) << c.unit << " " << c.left << " " << c.top;
        if (c.message) {
            ASSERT_EQ(Ids(), std::vector<unsigned>{c.message});
            EXPECT_EQ(sink_.Messages()[0].type & message::MB_ICONMASK, message::MB_ICONWARNING);
        } else {
            EXPECT_TRUE(sink_.Messages().empty());
        }
    }
    EXPECT_EQ(message::LookupString(50023), "横方向のマージンが用紙サイズより大きくなっています");
    EXPECT_EQ(message::LookupString(50024), "縦方向のマージンが用紙サイズより大きくなっています");
}

TEST_F(DialogTest, ThePageSizeInTheDisplayUnit) {
    struct Case {
        int unit, paper, orientation;
        double first, second;
        double width, height;
    } cases[] = {
        {3, 1, 1, 0, 0, 11, 8},                // A4 landscape, inch: truncated
        {0, 0, 0, 0, 0, 148, 210},             // A5 portrait, mm
        {1, 7, 1, 0, 0, 36.4, 25.7},           // B4 landscape, cm
        {0, 12, 1, 300.5, 100.25, 300.5, 100.25},  // free size as entered
        {0, 12, 0, 300.5, 100.25, 100.25, 300.5},
    };
    for (const Case& c : cases) {
        settings::CurrentSettings().unit = c.unit;
        CDlgNewDoc dialog;
        dialog.m_nPaper = c.paper;
        dialog.m_nOrientation = c.orientation;
        dialog.m_dFirstSize = c.first;
        dialog.m_dSecondSize = c.second;
        double w = 0, h = 0;
        dialog.PageSize(w, h);
        EXPECT_NEAR(w, c.width, 1e-6) << c.unit << " " << c.paper;
        EXPECT_NEAR(h, c.height, 1e-6) << c.unit << " " << c.paper;
    }
}

TEST_F(DialogTest, TheFreeSizeEditsFollowThePaperChoice) {
    CDlgNewDoc dialog;
    dialog.m_dResolution = 200;
    dialog.m_nPaper = 1;
    dialog.m_nOrientation = 1;
    const int result = Run(dialog, [&] {
        Shot(dialog, "dialog_366_new_document.png");
        EXPECT_TRUE(Control<QRadioButton>(dialog, 3002)->isChecked());
        EXPECT_TRUE(Control<QRadioButton>(dialog, 3014)->isChecked());
        EXPECT_FALSE(Control<QLineEdit>(dialog, 3072)->isEnabled()) << "a listed paper";
        Click(dialog, 3071);
        EXPECT_TRUE(Control<QLineEdit>(dialog, 3072)->isEnabled());
        EXPECT_TRUE(Control<QLineEdit>(dialog, 3073)->isEnabled());
        Type(dialog, 3072, "500");
        Type(dialog, 3073, "250");
        Click(dialog, 3013);
        Click(dialog, 1);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dialog.m_nPaper, 12);
    EXPECT_EQ(dialog.m_nOrientation, 0);
    EXPECT_EQ(dialog.m_dFirstSize, 500);
    EXPECT_EQ(dialog.m_dSecondSize, 250);

    CDlgNewDoc again;
    again.m_nPaper = 12;
    again.m_dResolution = 200;
    Run(again, [&] {
        EXPECT_TRUE(Control<QLineEdit>(again, 3072)->isEnabled());
        Click(again, 3005);
        EXPECT_FALSE(Control<QLineEdit>(again, 3072)->isEnabled());
        EXPECT_FALSE(Control<QLineEdit>(again, 3073)->isEnabled());
        EXPECT_EQ(again.m_nPaper, 4);
        Click(again, 2);
    });
}

TEST_F(DialogTest, TheResolutionIsCheckedBeforeTheMargins) {
    CDlgNewDoc dialog;
    dialog.m_nPaper = 0;
    dialog.m_nOrientation = 0;
    dialog.m_dLeftMargin = 80;  // refused by the margin check on A5 portrait
    dialog.m_dRightMargin = 70;
    const int result = Run(dialog, [&] {
        for (const char* refused : {"29", "2001", "abc"}) {
            sink_.Clear();
            Type(dialog, 3035, refused);
            Click(dialog, 1);
            EXPECT_TRUE(dialog.isVisible()) << refused;
            ASSERT_EQ(sink_.Messages().size(), 1u) << refused;
        }
        EXPECT_EQ(Ids(), std::vector<unsigned>{61715});
        sink_.Clear();
        Type(dialog, 3035, "2001");
        Click(dialog, 1);
        EXPECT_EQ(sink_.Messages()[0].text, "30 から 2000 までの数値を入力してください。");
        sink_.Clear();
        Type(dialog, 3035, "2000");
        Click(dialog, 1);
        EXPECT_EQ(Ids(), std::vector<unsigned>{50023});
        EXPECT_TRUE(dialog.isVisible());
        dialog.m_dLeftMargin = 10;
        Click(dialog, 1);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dialog.m_dResolution, 2000);
}

TEST_F(DialogTest, PageSetUpEndsWithOkOrSaveAndTakesTheOrientation) {
    struct Case {
        int orientation, click, button, result, taken;
    } cases[] = {
        {1, 1056, 1, 1, 0},
        {0, 1057, 3019, 3019, 1},
        {1, 0, 3019, 3019, 1},  // left as it was shown
        {0, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        CDlgPageNew dialog;
        dialog.m_nOrientation = c.orientation;
        dialog.m_ptPaperSize = {29700, 21000};
        dialog.m_rtMargin = {1000, 1500, 1000, 1500};
        const int result = Run(dialog, [&] {
            if (c.button == 1 && c.click == 1056) Shot(dialog, "dialog_371_page_setup.png");
            EXPECT_TRUE(Control<QRadioButton>(dialog, c.orientation ? 1057 : 1056)->isChecked());
            if (c.click) Click(dialog, c.click);
            Click(dialog, c.button);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(dialog.m_nOrientation, c.taken);
        EXPECT_EQ(dialog.m_rtMargin, (gdi::Rect{1000, 1500, 1000, 1500}));
        // The listed A4, lying as chosen.
        EXPECT_EQ(dialog.m_ptPaperSize, c.taken ? (gdi::Size{29700, 21000}) : (gdi::Size{21000, 29700}));
    }
}

TEST_F(DialogTest, PageSetUpMarginsAndPaper) {
    CDlgPageNew dialog;
    dialog.m_ptPaperSize = {25700, 36400};  // B4 portrait
    dialog.m_rtMinMargin = {500, 500, 500, 500};
    dialog.m_rtMargin = {500, 500, 500, 500};
    const int result = Run(dialog, [&] {
        EXPECT_EQ(Control<QComboBox>(dialog, 1137)->currentText(), "JIS B4");
        Type(dialog, 1155, "4");  // under the smallest margin
        Click(dialog, 1);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(sink_.Messages().size(), 1u);
        Type(dialog, 1155, "12.5");
        Type(dialog, 1158, "20");
        Click(dialog, 1);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dialog.m_rtMargin.left, 1250);
    EXPECT_EQ(dialog.m_rtMargin.bottom, 2000);
    EXPECT_EQ(dialog.m_ptPaperSize, (gdi::Size{25700, 36400}));
}

TEST_F(DialogTest, NewScanTakesAResolutionFrom30To2000) {
    CDlgNewScan dialog;
    dialog.m_dResolution = 400;
    const int result = Run(dialog, [&] {
        Shot(dialog, "dialog_378_new_scan.png");
        EXPECT_EQ(Control<QLineEdit>(dialog, 3501)->text(), "400");
        Type(dialog, 3501, "2001");
        Click(dialog, 1);
        EXPECT_TRUE(dialog.isVisible());
        Type(dialog, 3501, "30");
        Click(dialog, 1);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dialog.m_dResolution, 30);
    EXPECT_EQ(Ids(), std::vector<unsigned>{61716});
    EXPECT_EQ(dialog.windowTitle(), "新規ｽｷｬﾝ");
}

}  // namespace
}  // namespace tw::dialogs

// The dialogs of the document commands (resize all 375, line-type change
// 310, array copy 312, corner 304) and the radius-and-centre dialog 311:
// what they show, what they refuse while staying open, the paper and
// free-size rules, the unit conversions and what OK hands back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>

#include "dialogs/document_dialogs.h"
#include "dialogs/radius_center_dialog.h"
#include "document/doc_services.h"
#include "document/raster_commands.h"
#include "entities/line_tables.h"
#include "platform/message/message_sink.h"
#include "platform/ui/string_table.h"
#include "settings/active_document.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "toolbars/pickers.h"

namespace tw::dialogs {
namespace {

// An active drawing with a scale and the input limits GetInputLimits gives
// at its resolution.
struct FakeDocument : settings::ActiveDocument {
    int num = 1, den = 1;
    double dpi = 200.0;
    double Resolution() const override { return dpi; }
    void GetScale(int& n, int& d) const override {
        n = num;
        d = den;
    }
    void GetInputLimits(double& smallest, double& largest) const override {
        smallest = 25.4 / dpi;
        largest = 1000000 * 25.4 / dpi / (static_cast<double>(num) / den);
    }
};

FakeDocument* g_doc = nullptr;

// Runs act on the next modal dialog of kind T once it shows.
template <class T>
void OnNextModal(std::function<void(T*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
}

class DocumentDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings::ResetSettings();
        ui::InstallProgramStrings();
        g_doc = &doc_;
        settings::SetActiveDocumentSource([] { return static_cast<settings::ActiveDocument*>(g_doc); });
    }
    void TearDown() override {
        settings::SetActiveDocumentSource(nullptr);
        g_doc = nullptr;
        settings::ResetSettings();
    }

    // Runs the dialog modally; act runs once it shows and may end it.
    int Run(ui::Dialog& dialog, std::function<void()> act) {
        QTimer::singleShot(0, &dialog, [&dialog, act] {
            act();
            if (dialog.isVisible()) dialog.done(-1);  // the act left it open
        });
        return dialog.DoModal();
    }
    template <typename W>
    static W* Control(QWidget& dialog, int id) {
        W* w = dialog.findChild<W*>(QString::number(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    static QString Text(QWidget& dialog, int id) {
        if (auto* label = dialog.findChild<QLabel*>(QString::number(id))) return label->text();
        return Control<QLineEdit>(dialog, id)->text();
    }
    static void Type(QWidget& dialog, int id, const QString& text) { Control<QLineEdit>(dialog, id)->setText(text); }
    static void Click(QWidget& dialog, int id) { QTest::mouseClick(Control<QAbstractButton>(dialog, id), Qt::LeftButton); }
    static bool Enabled(QWidget& dialog, int id) { return Control<QWidget>(dialog, id)->isEnabled(); }
    // Keeps a picture of the dialog where TW_SHOTS names a folder.
    static void Shot(QWidget& dialog, const char* name) {
        if (const char* folder = std::getenv("TW_SHOTS")) dialog.grab().save(QDir(folder).filePath(name));
    }
    std::vector<unsigned> Ids() const {
        std::vector<unsigned> ids;
        for (const auto& m : sink_.Messages()) ids.push_back(m.id);
        return ids;
    }

    FakeDocument doc_;
    message::RecordingSink sink_;
    message::ScopedSink scoped_{sink_};
};

constexpr unsigned kIntRange = 61713;
constexpr unsigned kRealRange = 61716;
constexpr unsigned kNeedReal = 61715;

// --- 375

class ResizeAllTest : public DocumentDialogTest {
protected:
    void Fill(CDlgResizeAll& d, double w, double h, double dpi, int paper) {
        d.m_dPixelWidth = w;
        d.m_dPixelHeight = h;
        d.m_dAspect = h / w;
        d.m_bKeepAspect = 1;
        d.m_dResolution = d.m_dResolutionY = dpi;
        d.m_nPaper = paper;
        d.m_nOrientation = 1;
    }
};

TEST_F(ResizeAllTest, OpensWithTheRastersSizeAndSwitchesBetweenPaperAndFreeSize) {
    CDlgResizeAll d;
    Fill(d, 3508, 2480, 300, CDlgResizeAll::kFreeSize);
    const int result = Run(d, [&] {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("サイズﾞ変更"));
        EXPECT_NEAR(Text(d, 3072).toDouble(), 297.0107, 1e-4);
        EXPECT_NEAR(Text(d, 3073).toDouble(), 209.9733, 1e-4);
        for (int id : {3072, 3073, 3028}) EXPECT_TRUE(Enabled(d, id)) << id;
        for (int id : {3013, 3014}) EXPECT_FALSE(Enabled(d, id)) << id;
        Shot(d, "dialog_375_resize_all.png");
        Click(d, 3003);  // A3
        for (int id : {3072, 3073, 3028}) EXPECT_FALSE(Enabled(d, id)) << id;
        for (int id : {3013, 3014}) EXPECT_TRUE(Enabled(d, id)) << id;
        Click(d, 3013);
        Click(d, 1);
    });
    EXPECT_EQ(result, CDlgResizeAll::kOk);
    EXPECT_EQ(d.m_nPaper, 2);
    EXPECT_EQ(d.m_nOrientation, 0);
    EXPECT_EQ(d.m_dResolution, 300.0);

    CDlgResizeAll free;
    Fill(free, 3508, 2480, 300, 1);
    Run(free, [&] {
        EXPECT_FALSE(Enabled(free, 3072));
        Click(free, 3071);
        EXPECT_TRUE(Enabled(free, 3072));
        EXPECT_FALSE(Enabled(free, 3014));
        Click(free, 1);
    });
    EXPECT_EQ(free.m_nPaper, CDlgResizeAll::kFreeSize);
}

TEST_F(ResizeAllTest, LeavingASizeKeepsTheAspectAndThePixelSizeFollows) {
    CDlgResizeAll d;
    Fill(d, 2000, 1000, 200, CDlgResizeAll::kFreeSize);
    Run(d, [&] {
        // The field loses the focus to another field; losing it with the
        // window (a message box, another program) does nothing.
        Type(d, 3072, "400");
        QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(Control<QLineEdit>(d, 3072), &away);
        EXPECT_EQ(Text(d, 3073), "127");
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(Control<QLineEdit>(d, 3072), &out);
        EXPECT_EQ(Text(d, 3073), "200");
        EXPECT_EQ(d.m_dPixelWidth, 3149);  // 3149.6 and 1574.8, truncated
        EXPECT_EQ(d.m_dPixelHeight, 1574);
        Type(d, 3073, "100");
        d.OnKillfocusHeight();
        EXPECT_EQ(Text(d, 3072), "200");
        // Without the aspect the other side stays.
        Click(d, 3028);
        EXPECT_EQ(d.m_bKeepAspect, 0);
        Type(d, 3072, "250");
        d.OnKillfocusWidth();
        EXPECT_EQ(Text(d, 3073), "100");
        EXPECT_EQ(d.m_dPixelWidth, 1968);
        // Ticking it again puts the height in step with the width.
        Click(d, 3028);
        EXPECT_EQ(Text(d, 3073), "125");
        Click(d, 1);
    });
    EXPECT_EQ(d.m_dFreeWidth, 250);
    EXPECT_EQ(d.m_dFreeHeight, 125);
    EXPECT_EQ(d.m_dPixelHeight, 984);
    EXPECT_TRUE(sink_.Messages().empty());
}

TEST_F(ResizeAllTest, TheResolutionAndFreeSizeAreCheckedOnOk) {
    struct Case {
        const char* resolution;
        const char* width;
        int ok;
        unsigned message;
        int focus;
    } cases[] = {
        {"2000.5", "100", 0, kRealRange, 3035},
        {"29.9", "100", 0, kRealRange, 3035},
        {"30", "100", 1, 0, 0},
        {"2000", "100", 1, 0, 0},
        {"x", "100", 0, kNeedReal, 3035},
        {"200", "0.1", 0, kRealRange, 3072},  // below one pixel (0.127 mm)
        {"200", "abc", 0, kNeedReal, 3072},
    };
    for (const Case& c : cases) {
        CDlgResizeAll d;
        Fill(d, 2000, 1000, 200, CDlgResizeAll::kFreeSize);
        sink_.Clear();
        bool open = false;
        QWidget* focus = nullptr;
        const int result = Run(d, [&] {
            Type(d, 3035, c.resolution);
            Type(d, 3072, c.width);
            d.OnOK();
            open = d.isVisible();
            focus = d.focusWidget();
        });
        EXPECT_EQ(result == CDlgResizeAll::kOk, c.ok == 1) << c.resolution << " " << c.width;
        EXPECT_EQ(open, c.ok == 0) << c.resolution;
        if (c.message) {
            EXPECT_EQ(Ids(), std::vector<unsigned>{c.message}) << c.resolution << " " << c.width;
            EXPECT_EQ(focus ? focus->objectName() : QString(), QString::number(c.focus));
        } else {
            EXPECT_TRUE(sink_.Messages().empty());
        }
    }
}

TEST_F(ResizeAllTest, CancelLeavesTheValues) {
    CDlgResizeAll d;
    Fill(d, 2000, 1000, 200, 4);
    EXPECT_EQ(Run(d, [&] {
        Type(d, 3035, "400");
        Click(d, 3001);
        Click(d, 2);
    }),
              CDlgResizeAll::kCancel);
    EXPECT_EQ(d.m_dResolution, 200);
}

// --- 310

TEST_F(DocumentDialogTest, LineTypeChangeShowsTheWidthClassAndHandsBackTheChoice) {
    const CLineWidthTable& table = LineWidthTable();
    CDlgLineTypeChange d;
    d.m_nLineType = 2;
    d.m_nWidthNo = 15;
    const int result = Run(d, [&] {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("線種変更"));
        EXPECT_EQ(Text(d, 3096), QStringLiteral("線幅値(mm)"));
        EXPECT_EQ(Text(d, 3098), QStringLiteral("最小値(mm)"));
        EXPECT_EQ(Text(d, 3100), QStringLiteral("最大値(mm)"));
        EXPECT_EQ(Text(d, 3033), "3");
        auto* widths = Control<QComboBox>(d, 3041);
        EXPECT_EQ(widths->count(), 16);
        EXPECT_EQ(widths->itemText(0), "01");
        EXPECT_EQ(widths->currentText(), "16");
        EXPECT_EQ(Control<QComboBox>(d, 3039)->count(), 5);
        EXPECT_EQ(Control<QComboBox>(d, 3039)->currentIndex(), 2);
        // Opening shows the table's bound of the last class; choosing it again 10000.
        EXPECT_DOUBLE_EQ(Text(d, 3045).toDouble(), table.maximum);
        EXPECT_DOUBLE_EQ(Text(d, 3043).toDouble(), table.thresholds[14]);
        EXPECT_DOUBLE_EQ(Text(d, 3024).toDouble(), table.widths[15]);
        Shot(d, "dialog_310_line_type_change.png");
        emit widths->activated(15);
        EXPECT_EQ(Text(d, 3045), "10000");
        widths->setCurrentIndex(0);
        emit widths->activated(0);
        EXPECT_EQ(Text(d, 3043), "0");
        EXPECT_DOUBLE_EQ(Text(d, 3045).toDouble(), table.thresholds[0]);
        EXPECT_DOUBLE_EQ(Text(d, 3024).toDouble(), table.widths[0]);
        widths->setCurrentIndex(6);
        emit widths->activated(6);
        EXPECT_DOUBLE_EQ(Text(d, 3043).toDouble(), table.thresholds[5]);
        EXPECT_DOUBLE_EQ(Text(d, 3045).toDouble(), table.thresholds[6]);
        auto* types = Control<toolbars::OwnerDrawCombo>(d, 3039);
        types->setCurrentIndex(4);
        emit types->activated(4);
        EXPECT_EQ(Text(d, 3033), "5");
        Click(d, 1);
    });
    EXPECT_EQ(result, CDlgLineTypeChange::kOk);
    EXPECT_EQ(d.m_nLineType, 4);
    EXPECT_EQ(d.m_nWidthNo, 6);
    // The picker in the dialog leaves the current line type alone.
    EXPECT_EQ(settings::CurrentSettings().lineType, 0);

    int type = 1, width = 3;
    OnNextModal<CDlgLineTypeChange>([](CDlgLineTypeChange* w) { w->OnCancel(); });
    EXPECT_FALSE(RunDocumentLineTypeDialog(type, width, nullptr));
    EXPECT_EQ(type, 1);
    EXPECT_EQ(width, 3);
}

// --- 312

TEST_F(DocumentDialogTest, ArrayCopyShowsRealLengthsInTheUnitAndHandsBackSheetMillimetres) {
    struct Case {
        int unit, num, den;
        double dpi, sheet;
        const char* shown;
        const char* typed;
        double back, backY;
    } cases[] = {
        {1, 1, 100, 200, 1.0, "10", "10", 1.0, 1.0},  // cm at 1/100
        {0, 1, 2, 200, 1.0, "2", "3", 1.5, 1.0},
        {2, 1, 1, 200, 1500, "1.5", "-2", -2000, 1500},
        {3, 1, 1, 200, 25.4, "1", "2", 50.8, 25.4},
        {4, 1, 100, 254, 1.0, "10", "25", 2.5, 1.0},  // pixels: no scale
        {0, 1, 1, 200, 1.23456, "1.235", "1.235", 1.235, 1.235},  // rounded even untouched
    };
    for (const Case& c : cases) {
        doc_.num = c.num;
        doc_.den = c.den;
        CDlgArrayCopy d;
        d.m_nUnit = c.unit;
        d.m_dSheetX = d.m_dSheetY = c.sheet;
        d.m_dDpiX = d.m_dDpiY = c.dpi;
        const int result = Run(d, [&] {
            EXPECT_EQ(Text(d, 3120), c.shown) << c.unit;
            EXPECT_EQ(Text(d, 3121), c.shown) << c.unit;
            EXPECT_EQ(Text(d, 3480), settings::UnitName(c.unit));
            EXPECT_EQ(Text(d, 3481), settings::UnitName(c.unit));
            if (c.unit == 1) Shot(d, "dialog_312_array_copy.png");
            Type(d, 3120, c.typed);
            Click(d, 1);
        });
        EXPECT_EQ(result, CDlgArrayCopy::kOk);
        EXPECT_DOUBLE_EQ(d.m_dSheetX, c.back) << c.unit;
        EXPECT_DOUBLE_EQ(d.m_dSheetY, c.backY) << c.unit;
    }
}

TEST_F(DocumentDialogTest, ArrayCopyRefusesCountsOutsideOneToTenThousand) {
    struct Case {
        const char* x;
        const char* y;
        const char* space;
        unsigned message;
    } cases[] = {
        {"0", "1", "1", kIntRange},   {"10001", "1", "1", kIntRange}, {"1", "0", "1", kIntRange},
        {"1", "10000", "1", 0},       {"10000", "1", "-5", 0},       {"2", "2", "200000", kRealRange},
        {"1.5", "1", "1", 61712},
    };
    for (const Case& c : cases) {
        CDlgArrayCopy d;
        sink_.Clear();
        bool open = false;
        const int result = Run(d, [&] {
            Type(d, 3286, c.x);
            Type(d, 3119, c.y);
            Type(d, 3120, c.space);
            Click(d, 1);
            open = d.isVisible();
        });
        EXPECT_EQ(open, c.message != 0) << c.x << " " << c.y << " " << c.space;
        if (c.message) {
            EXPECT_EQ(Ids(), std::vector<unsigned>{c.message}) << c.x << " " << c.y;
        } else {
            EXPECT_EQ(result, CDlgArrayCopy::kOk);
            EXPECT_EQ(d.m_nCountX, std::atoi(c.x));
            EXPECT_EQ(d.m_nCountY, std::atoi(c.y));
        }
    }
}

TEST_F(DocumentDialogTest, TheDocumentsArrayCopyRequestTakesTheDisplayUnit) {
    settings::CurrentSettings().unit = 1;
    document::ArrayCopyValues v;
    v.dpi = 300;
    OnNextModal<CDlgArrayCopy>([](CDlgArrayCopy* d) {
        EXPECT_EQ(d->findChild<QLineEdit*>("3120")->text(), "0.1");
        d->findChild<QLineEdit*>("3286")->setText("3");
        d->findChild<QLineEdit*>("3121")->setText("2");
        d->OnOK();
    });
    ASSERT_TRUE(RunDocumentArrayCopyDialog(v, nullptr));
    EXPECT_EQ(v.columns, 3);
    EXPECT_EQ(v.rows, 1);
    EXPECT_DOUBLE_EQ(v.dx, 1.0);
    EXPECT_DOUBLE_EQ(v.dy, 20.0);
}

// --- 304

TEST_F(DocumentDialogTest, CornerShowsTheRadiusAsARealLengthAndHandsBackTheSheetLength) {
    struct Case {
        int unit, num, den;
        double mm;
        const char* shown;
        const char* typed;
        double back;
    } cases[] = {
        {0, 1, 2, 5.0, "10", "10", 5.0},
        {1, 1, 1, 5.0, "0.5", "2", 2.0},
        // Pixels at 200 dpi through the unit helpers (their inch is 25.399999), no scale.
        {4, 1, 2, 25.4, "200.000008", "100", 100.0},
        // Inches are checked against the range in inches: a tenth is above one pixel.
        {3, 1, 1, 25.4, "1", "0.1", 0.1},
    };
    for (const Case& c : cases) {
        settings::CurrentSettings().unit = c.unit;
        doc_.num = c.num;
        doc_.den = c.den;
        CDlgCorner d(1, c.mm);
        const int result = Run(d, [&] {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("角処理"));
            EXPECT_EQ(Text(d, 3094), c.shown);
            EXPECT_EQ(Text(d, 3095), settings::UnitName(c.unit));
            EXPECT_TRUE(Control<QAbstractButton>(d, 3093)->isChecked());
            if (c.unit == 0) Shot(d, "dialog_304_corner.png");
            Click(d, 3092);
            EXPECT_EQ(d.m_nMethod, 0);
            Type(d, 3094, c.typed);
            Click(d, 1);
        });
        EXPECT_EQ(result, CDlgCorner::kOk);
        EXPECT_EQ(d.m_nMethod, 0);
        EXPECT_DOUBLE_EQ(d.m_dRadius, c.back) << c.unit;
    }
    // Below one pixel at the scale: refused, the dialog stays.
    settings::CurrentSettings().unit = 0;
    CDlgCorner d(0, 5.0);
    bool open = false;
    Run(d, [&] {
        Type(d, 3094, "0.1");
        Click(d, 1);
        open = d.isVisible();
    });
    EXPECT_TRUE(open);
    EXPECT_EQ(Ids(), std::vector<unsigned>{kRealRange});
}

// Limits in the shown unit: one pixel and a million pixels at 200 dpi are
// 0.000127 m and 127 m.
TEST_F(DocumentDialogTest, CornerAndArrayCopyCheckTheirLimitsInTheShownUnit) {
    settings::CurrentSettings().unit = settings::kUnitM;
    CDlgCorner corner(0, 5.0);
    Run(corner, [&] {
        Type(corner, 3094, "0.05");
        Click(corner, 1);
    });
    EXPECT_EQ(corner.result(), CDlgCorner::kOk);
    EXPECT_DOUBLE_EQ(corner.m_dRadius, 0.05);
    EXPECT_TRUE(Ids().empty());

    struct Case {
        const char* space;
        bool refused;
    } cases[] = {{"200", true}, {"-200", true}, {"127", false}, {"-127", false}};
    for (const Case& c : cases) {
        sink_.Clear();
        CDlgArrayCopy d;
        d.m_nUnit = settings::kUnitM;
        bool open = false;
        Run(d, [&] {
            Type(d, 3120, c.space);
            Click(d, 1);
            open = d.isVisible();
        });
        EXPECT_EQ(open, c.refused) << c.space;
        EXPECT_EQ(Ids(), c.refused ? std::vector<unsigned>{kRealRange} : std::vector<unsigned>{}) << c.space;
    }
}

TEST_F(DocumentDialogTest, ANewCornerDialogStartsFromTheCornerValuesLastStored) {
    ResetCornerSettings();
    {
        CDlgCorner d;
        Run(d, [&] {
            EXPECT_TRUE(Control<QAbstractButton>(d, 3092)->isChecked());
            EXPECT_EQ(Text(d, 3094), "5");
        });
    }
    CornerSettings() = {1, 2.5};
    CDlgCorner d;
    Run(d, [&] {
        EXPECT_TRUE(Control<QAbstractButton>(d, 3093)->isChecked());
        EXPECT_EQ(Text(d, 3094), "2.5");
    });
    ResetCornerSettings();
}

// --- 311

class RadiusCenterTest : public DocumentDialogTest {
protected:
    // A sheet of 210 x 297 mm at the scale, dpi in both directions.
    static void Fill(CDlgRadiusCenter& d, double radius, double x, double y, double dpi, double ratio) {
        d.m_dRadiusMm = radius;
        d.m_dCenterXMm = x;
        d.m_dCenterYMm = y;
        d.m_dDpiX = d.m_dDpiY = dpi;
        d.m_rcSheet[2] = 210 / ratio;
        d.m_rcSheet[3] = 297 / ratio;
    }
};

TEST_F(RadiusCenterTest, ShowsTheCircleInTheDisplayUnitAndConvertsBackOnOk) {
    struct Case {
        int unit, num, den;
        double dpi, radius, x, y;
        const char* shown[3];
    } cases[] = {
        {0, 1, 1, 200, 12.34567, 10, 277, {"12.346", "10", "277"}},
        {1, 1, 2, 200, 10, 20, 30, {"2", "4", "6"}},
        {2, 1, 1, 200, 1234.5678, 100, 200, {"1.235", "0.1", "0.2"}},
        {2, 1, 1, 200, 0.4, 100, 200, {"0", "0.1", "0.2"}},  // shown as 0, still accepted
        {3, 1, 1, 200, 25.4, 50.8, 12.7, {"1", "2", "0.5"}},
        {3, 1, 10, 200, 25.4, 50.8, 12.7, {"10", "20", "5"}},
        {4, 1, 2, 200, 25.4, 12.7, 2.54, {"200", "100", "20"}},  // no scale
    };
    for (const Case& c : cases) {
        settings::CurrentSettings().unit = c.unit;
        doc_.num = c.num;
        doc_.den = c.den;
        doc_.dpi = c.dpi;
        CDlgRadiusCenter d;
        Fill(d, c.radius, c.x, c.y, c.dpi, static_cast<double>(c.num) / c.den);
        const int result = Run(d, [&] {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("半径と中心"));
            EXPECT_EQ(Text(d, 3095), settings::UnitName(c.unit));
            EXPECT_EQ(Text(d, 3034), c.shown[0]) << c.unit;
            EXPECT_EQ(Text(d, 3048), c.shown[1]) << c.unit;
            EXPECT_EQ(Text(d, 3049), c.shown[2]) << c.unit;
            if (c.unit == 0) Shot(d, "dialog_311_radius_center.png");
            if (c.radius == 0.4) Shot(d, "dialog_311_radius_center_m.png");
            Click(d, 1);
        });
        ASSERT_EQ(result, CDlgRadiusCenter::kOk) << c.unit;
        // Fields left alone come back exactly as they came, not as their
        // rounded text reads.
        EXPECT_EQ(d.m_dRadiusMm, c.radius) << c.unit;
        EXPECT_EQ(d.m_dCenterXMm, c.x) << c.unit;
        EXPECT_EQ(d.m_dCenterYMm, c.y) << c.unit;
    }
    EXPECT_TRUE(sink_.Messages().empty());
}

TEST_F(RadiusCenterTest, RefusesValuesOutsideTheirRangesAndStaysOpen) {
    struct Case {
        int unit;
        int id;
        const char* typed;
        bool refused;
    } cases[] = {
        {4, 3034, "0.5", true},       // below one pixel
        {4, 3034, "1", false},
        {4, 3034, "1000001", true},
        {0, 3034, "0.1", true},       // one pixel at 200 dpi is 0.127 mm
        {0, 3034, "0.13", false},
        {0, 3049, "297.001", true},   // above the sheet
        {0, 3049, "297", false},
        {0, 3048, "-0.001", true},
        {0, 3048, "210", false},
        {1, 3048, "21.01", true},
        {4, 3048, "1654", true},      // 210 mm at 200 dpi: 1653.5 pixels
        {4, 3048, "1653", false},
        {0, 3034, "r", true},
    };
    for (const Case& c : cases) {
        settings::CurrentSettings().unit = c.unit;
        CDlgRadiusCenter d;
        Fill(d, 10, 10, 10, 200, 1.0);
        sink_.Clear();
        bool open = false;
        QWidget* focus = nullptr;
        Run(d, [&] {
            Type(d, c.id, c.typed);
            Click(d, 1);
            open = d.isVisible();
            focus = d.focusWidget();
        });
        EXPECT_EQ(open, c.refused) << c.unit << " " << c.id << " " << c.typed;
        if (c.refused) {
            EXPECT_EQ(sink_.Messages().size(), 1u);
            EXPECT_EQ(focus ? focus->objectName() : QString(), QString::number(c.id));
            EXPECT_EQ(d.m_dRadiusMm, 10);  // nothing handed back
        }
    }
}

TEST_F(RadiusCenterTest, TheDocumentsRequestKeepsItsValuesOnCancel) {
    document::RadiusCenterValues v;
    v.rangeMax = {210, 297};
    v.radius = 5;
    v.centre = {20, 300};  // above the sheet: refused until corrected
    v.unit = 3;
    OnNextModal<CDlgRadiusCenter>([](CDlgRadiusCenter* d) {
        EXPECT_EQ(d->findChild<QLineEdit*>("3049")->text(), "300");
        d->OnOK();
        EXPECT_TRUE(d->isVisible());
        d->OnCancel();
    });
    EXPECT_FALSE(RunDocumentRadiusCenterDialog(v, nullptr));
    EXPECT_EQ(v.radius, 5);
    EXPECT_EQ(v.centre.y, 300);

    OnNextModal<CDlgRadiusCenter>([](CDlgRadiusCenter* d) {
        d->findChild<QLineEdit*>("3049")->setText("280");
        d->findChild<QLineEdit*>("3034")->setText("7.5");
        d->OnOK();
    });
    EXPECT_TRUE(RunDocumentRadiusCenterDialog(v, nullptr));
    EXPECT_EQ(v.radius, 7.5);
    EXPECT_EQ(v.centre.x, 20);
    EXPECT_EQ(v.centre.y, 280);
    EXPECT_EQ(v.unit, 3);
}

}  // namespace
}  // namespace tw::dialogs

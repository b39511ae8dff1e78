// The CAD export's dialogs: the layer settings of the split by line width
// (order and range of the widths, what OK stores, the colour lists) and the
// single-file conversion (its enabling rules, the name checks on OK with the
// overwrite question, the vertex count, the parameter files).
#include "dialogs/cnv_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <map>

#include "app/dialog_driver.h"
#include "document/cnv_param_commands.h"
#include "document/doc_fixture.h"
#include "entities/pen_palette.h"
#include "exchange/cnv_params.h"
#include "platform/profile/profile.h"
#include "platform/ui/string_table.h"
#include "settings/settings_test_support.h"
#include "support/modal_runner.h"

namespace tw::dialogs {
namespace {

using exchange::CnvParams;
using exchange::CnvResolution;
using tw::testing::ScopedModalRunner;

// At this resolution one millimetre is 400 / 25.4, about 15.748 pixels.
constexpr double kDpi = 400;

// The conversion parameters are one global record that both dialogs read and write. Each test
// therefore starts and ends with a reset record, and works on files in a folder below the test's
// own root.
class CnvDialogTest : public document::testing::DocTest {
protected:
    // The base set-up comes first because root_ is used below. A vertex count of 2 is the smallest
    // the dialog accepts, so OK can pass in tests that never touch the count.
    void SetUp() override {
        DocTest::SetUp();
        ui::InstallProgramStrings();
        exchange::ResetCnvParams();
        CnvParams().POLYCUTNUM = 2;  // as any parameter file gives it
        folder_ = QString::fromStdString(root_ + "/out");
        QDir().mkpath(folder_);
    }
    // A test's file chooser captures that test's local variables by reference, so it must not
    // outlive the test.
    void TearDown() override {
        document::SetCnvFileChooser(nullptr);
        exchange::ResetCnvParams();
        DocTest::TearDown();
    }
    QString In(const char* name) const { return folder_ + "/" + name; }
    // The fixed content "old" lets a test prove later that the dialog did not write to the file.
    void Touch(const char* name) { settings::testing::Spit(In(name).toStdString(), "old"); }
    std::vector<unsigned> Ids() const {
        std::vector<unsigned> ids;
        for (const auto& m : messages_.Messages()) ids.push_back(m.id);
        return ids;
    }
    // The settings' default widths as pixels at kDpi, the way a conversion holds them.
    static void DefaultWidths() {
        // The resolution is stored together with the widths because the layer dialog needs it to
        // turn pixels back into lengths. A width of 0.15 mm becomes 0.15 / 25.4 * 400, about 2.362
        // pixels.
        CnvResolution() = kDpi;
        const CLineWidthTable table;
        for (int n = 0; n < 16; ++n)
            CnvParams().LAYERWIDTH[n] = settings::UnitToPixel(settings::kUnitMM, table.widths[n], kDpi);
    }
    template <typename W>
    static W* Control(QWidget& dialog, int id) {
        // Controls carry their resource number as object name. A missing one, or one of another
        // widget type, is recorded as a failure, but the null pointer is still returned.
        W* w = dialog.findChild<W*>(QString::number(id));
        EXPECT_TRUE(w) << id;
        return w;
    }
    // On the box itself: a check box takes clicks on its box and text only.
    static void Click(QWidget& dialog, int id) {
        QAbstractButton* b = Control<QAbstractButton>(dialog, id);
        const bool box = qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b);
        QTest::mouseClick(b, Qt::LeftButton, {}, box ? QPoint(8, b->height() / 2) : b->rect().center());
    }
    // Types count from 1 and list entries from 0, so type 3 is entry 2. The record's OUTTYPE uses
    // the same zero-based number. Splits, by contrast, are already list positions.
    static void ChooseType(CDlgCnvSingle& d, int type) {
        app::testing::ChooseEntry(d.findChild<QComboBox*>("fileTypeCombo"), type - 1);
    }
    static void ChooseSplit(CDlgCnvSingle& d, int split) {
        app::testing::ChooseEntry(Control<QComboBox>(d, CDlgCnvSingle::kSplitList), split);
    }
    // Types name and presses OK; true when the dialog took the name.
    static bool Press(CDlgCnvSingle& dialog, const QString& name) {
        dialog.FileNameBox()->setText(name);
        // Invoking accept by name runs it at once on this thread, so the result can be read on the
        // next line. A refused dialog never reaches Accepted.
        QMetaObject::invokeMethod(&dialog, "accept");
        return dialog.result() == QDialog::Accepted;
    }

    QString folder_;
};

// --- 316

TEST_F(CnvDialogTest, LayerWidthsAreCheckedInOrderAgainstTheirRange) {
    // Each width's lower bound is the width before it, and the bound itself is allowed: 0.2 after
    // 0.75 is refused, while 0.15 after 0.15 passes. The box ids have gaps (width 5 is 3157, width
    // 12 is 3187), so the table spells them out.
    struct Case {
        const char* name;
        std::map<int, const char*> typed;  // width n (1-based) -> text
        int focus;                         // the box refused; 0 when OK passes
        std::string bounds;                // the text of the range message
    };
    double smallest = 0, largest = 0;
    settings::GetUnitRange(0, smallest, largest, kDpi);
    // The bounds are formatted by the same function as the dialog's text, so the expected message
    // matches digit for digit whatever the largest length is.
    const std::string big = ui::FormatDouble(largest);
    const std::string eleventh = ui::FormatDouble(CLineWidthTable().widths[10]);
    const Case cases[] = {
        {"the settings' defaults", {}, 0, ""},
        {"width 5 under width 4", {{4, "0.75"}, {5, "0.2"}}, 3157, "0.75 から " + big + " までの数値を入力してください。"},
        {"width 12 under width 11", {{12, "1.0"}}, 3187, eleventh + " から " + big + " までの数値を入力してください。"},
        {"width 1 under the smallest length", {{1, "0.01"}}, 3153, ""},
        {"width 16 past the largest", {{16, "1e9"}}, 3193, ""},
        {"equal neighbours", {{2, "0.15"}, {3, "0.15"}}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that passes OK writes its widths into the record, so the defaults are put back
        // for every case.
        DefaultWidths();
        messages_.Clear();
        CDlgCnvLayer dialog;
        QWidget* focus = nullptr;
        int result = -1;
        {
            // The runner takes the place of the modal loop: DoModal calls this function, which
            // types, presses OK and notes the focus while the dialog is still up. PressOk gives 0
            // when the dialog refused to close.
            ScopedModalRunner runner([&](ui::Dialog& d) {
                for (auto [n, text] : c.typed) Control<QLineEdit>(d, CDlgCnvLayer::WidthBox(n - 1))->setText(text);
                result = ScopedModalRunner::PressOk(d);
                focus = d.focusWidget();
                return result;
            });
            dialog.DoModal();
        }
        if (c.focus == 0) {
            EXPECT_EQ(result, ui::Dialog::kOk);
            EXPECT_TRUE(messages_.Messages().empty());
            continue;
        }
        EXPECT_EQ(result, 0) << "the dialog stays open";
        ASSERT_EQ(Ids(), std::vector<unsigned>{61716});
        if (!c.bounds.empty()) {
            EXPECT_EQ(messages_.Messages()[0].text, c.bounds);
        }
        ASSERT_TRUE(focus);
        EXPECT_EQ(focus->objectName(), QString::number(c.focus));
    }
}

TEST_F(CnvDialogTest, LayerOkStoresTheTableAndCancelNothing) {
    DefaultWidths();
    // The boxes hold six decimals of a millimetre, so OK writes back a rounded width. These pixels
    // are 0.44528395... mm, shown as 0.445284, which converts back to about 7.0123465. The last
    // check of the test relies on that difference.
    CnvParams().LAYERWIDTH[2] = 7.0123456789;  // not a six-decimal millimetre value
    for (int n = 0; n < 16; ++n) CnvParams().LAYERCOL[n] = n % 7;
    // The loop above gave this entry 8 % 7 = 1; 5 makes the ninth list tell its own colour from
    // that pattern.
    CnvParams().LAYERCOL[8] = 5;
    const exchange::CnvParamRecord before = CnvParams();
    {
        ScopedModalRunner runner([](ui::Dialog& d) {
            EXPECT_EQ(Control<QComboBox>(d, 3209)->currentIndex(), 5) << "width 9's list";
            EXPECT_EQ(Control<QComboBox>(d, 3209)->count(), 7);
            // Item n is palette index n, not 2n as in the layer dialogs.
            EXPECT_EQ(Control<QComboBox>(d, 3209)->itemData(3).toUInt(), GetPenPalette().Color(3));
            EXPECT_EQ(Control<QLabel>(d, 3207)->text(), "mm");
            EXPECT_EQ(Control<QLineEdit>(d, 3153)->text(), "0.15");
            Control<QComboBox>(d, 3223)->setCurrentIndex(6);
            // Both a colour and a valid width are changed before Cancel, so a dialog that stored
            // either of them early would be caught by the comparison of the whole record.
            Control<QLineEdit>(d, 3153)->setText("0.1");
            return d.OnCancel(), d.result();
        });
        CDlgCnvLayer dialog;
        EXPECT_EQ(dialog.DoModal(), ui::Dialog::kCancel);
    }
    EXPECT_EQ(std::memcmp(&before, &CnvParams(), sizeof before), 0) << "cancel stores nothing";

    {
        ScopedModalRunner runner([](ui::Dialog& d) {
            Control<QComboBox>(d, 3223)->setCurrentIndex(6);
            return ScopedModalRunner::PressOk(d);
        });
        CDlgCnvLayer dialog;
        EXPECT_EQ(dialog.DoModal(), ui::Dialog::kOk);
        EXPECT_EQ(Ids(), std::vector<unsigned>{});
    }
    // The expected width makes the same trip as the dialog's, from pixels to millimetres and back.
    // Colours stay as they were except the sixteenth, the one list changed before OK.
    for (int n = 0; n < 16; ++n) {
        SCOPED_TRACE(n);
        const double mm = settings::UnitToMM(settings::kUnitPixel, before.LAYERWIDTH[n], kDpi);
        EXPECT_DOUBLE_EQ(CnvParams().LAYERWIDTH[n], settings::UnitToPixel(settings::kUnitMM, mm, kDpi));
        EXPECT_EQ(CnvParams().LAYERCOL[n], n == 15 ? 6 : before.LAYERCOL[n]);
    }
    EXPECT_NE(CnvParams().LAYERWIDTH[2], 7.0123456789);
}

TEST_F(CnvDialogTest, LayerWidthsShowInInchesWhenTheUnitSaysSo) {
    DefaultWidths();
    CnvParams().CNVUNIT = 1;
    ScopedModalRunner runner([](ui::Dialog& d) {
        EXPECT_EQ(Control<QLabel>(d, 3161)->text(), "inch");
        // 8.0 mm
        EXPECT_EQ(Control<QLineEdit>(d, 3193)->text(), "0.314961");
        return ScopedModalRunner::PressOk(d);
    });
    CDlgCnvLayer dialog;
    EXPECT_EQ(dialog.DoModal(), ui::Dialog::kOk);
    // Rounding to six decimals of an inch costs a little: 0.314961 * 400 is 125.9844, against an
    // exact 125.98425, well inside the tolerance.
    EXPECT_NEAR(CnvParams().LAYERWIDTH[15], 8.0 / 25.4 * kDpi, 0.01);
}

// --- the single-file conversion

struct Shown {
    // Owns a conversion dialog shown without a modal loop, so a test can work its controls step by
    // step. The type is set before the dialog appears, as a caller would hand it over.
    std::unique_ptr<CDlgCnvSingle> dialog;
    explicit Shown(const QString& name, int type = 1) : dialog(std::make_unique<CDlgCnvSingle>(name)) {
        dialog->SetFilterIndex(type);
        dialog->show();
    }
    CDlgCnvSingle* operator->() { return dialog.get(); }
    CDlgCnvSingle& operator*() { return *dialog; }
};

TEST_F(CnvDialogTest, ControlsFollowTheTypeTheSplitAndTheBoxes) {
    using Act = std::function<void(CDlgCnvSingle&)>;
    // Short names keep the table below readable. A case lists only the controls its rule is about;
    // the state of the others is not checked.
    enum { B = CDlgCnvSingle::kBlocks, L = CDlgCnvSingle::kVertexLimit, N = CDlgCnvSingle::kVertexCount,
           S = CDlgCnvSingle::kLayerSettings, LN = CDlgCnvSingle::kLayerNames, V = CDlgCnvSingle::kVectOnly,
           I = CDlgCnvSingle::kImageNames };
    struct Case {
        const char* name;
        int mapMode;
        Act act;
        std::map<int, bool> enabled;
    };
    const Case cases[] = {
        {"R6: the text list", 0, [](CDlgCnvSingle& d) { ChooseType(d, 6); }, {{B, false}, {L, false}, {N, false}}},
        {"R6: back to R14 DXF", 0,
         [](CDlgCnvSingle& d) {
             // The limit is ticked while type 1 still allows it. Type 6 then disables the box
             // without clearing it, so going back to type 1 enables the count again as well.
             Click(d, L);
             ChooseType(d, 6);
             ChooseType(d, 1);
         },
         {{B, true}, {L, true}, {N, true}}},
        {"R5: the vertex limit", 0, [](CDlgCnvSingle& d) { Click(d, L); }, {{N, true}}},
        {"R5: no vertex limit", 0, [](CDlgCnvSingle&) {}, {{N, false}}},
        {"R1: line widths in CAD mode", 0, [](CDlgCnvSingle& d) { ChooseSplit(d, 3); }, {{S, true}}},
        {"R1: line widths in MAP mode", 1, [](CDlgCnvSingle& d) { ChooseSplit(d, 3); }, {{S, false}}},
        {"R1: entity kinds", 0, [](CDlgCnvSingle& d) { ChooseSplit(d, 2); }, {{S, false}, {LN, true}}},
        {"R2: line widths take the layer names", 0, [](CDlgCnvSingle& d) { ChooseSplit(d, 3); }, {{LN, false}}},
        {"R2: R12J DXF", 0, [](CDlgCnvSingle& d) { ChooseType(d, 3); }, {{LN, false}}},
        {"R2: R14 DWG", 0, [](CDlgCnvSingle& d) { ChooseType(d, 2); }, {{LN, true}}},
        {"R3: vector entities only", 0, [](CDlgCnvSingle& d) { Click(d, V); }, {{I, false}}},
        {"R3: R12J DWG", 0, [](CDlgCnvSingle& d) { ChooseType(d, 4); }, {{I, false}}},
        {"R3: the maker's format", 0, [](CDlgCnvSingle& d) { ChooseType(d, 5); }, {{I, true}}},
        {"R4: image names", 0, [](CDlgCnvSingle& d) { Click(d, I); }, {{V, false}}},
        {"R4: image names off again", 0,
         [](CDlgCnvSingle& d) {
             // The first click ticks the image names and disables the vector-only box; the second
             // must give it back.
             Click(d, I);
             Click(d, I);
         },
         {{V, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for every case, before the dialog is built, so that the MAP case does not leak into
        // the ones after it.
        settings::CurrentSettings().convert.mapMode = c.mapMode;
        Shown d(In("plan"));
        c.act(*d);
        for (auto [id, on] : c.enabled) EXPECT_EQ(Control<QWidget>(*d, id)->isEnabled(), on) << id;
    }
}

TEST_F(CnvDialogTest, TheSplitListUnchecksTheLayerNamesItDisables) {
    CnvParams().ENABLELAYER = 1;
    Shown d(In("plan"));
    ASSERT_TRUE(Control<QCheckBox>(*d, CDlgCnvSingle::kLayerNames)->isChecked());
    // Splitting by line width rules the layer names out, so the tick has to go as well as the
    // enabled state; otherwise a disabled box would still look chosen.
    ChooseSplit(*d, 3);
    EXPECT_FALSE(Control<QCheckBox>(*d, CDlgCnvSingle::kLayerNames)->isChecked());
    EXPECT_EQ(CnvParams().CNVTYPE, 0) << "only a notification passes the split on";
    // Changing the type is such a notification: it carries the split already chosen in the panel,
    // 3, into the record.
    ChooseType(*d, 2);
    EXPECT_EQ(CnvParams().CNVTYPE, 3);
}

TEST_F(CnvDialogTest, NamesAreCheckedAndCompletedWhenOkIsPressed) {
    Touch("plan.dwg");
    Touch("plan.old");
    Touch("kept.dxf");
    Touch("twice.abc.dxf");
    // The overwrite check looks at the completed name. "plan.old" as type 1 becomes plan.old.dxf,
    // which does not exist, so the existing plan.old raises no question; "twice.abc" becomes
    // twice.abc.dxf, which does exist. An answer of 0 means that no question is expected.
    struct Case {
        const char* typed;
        int type;
        int answer;
        bool accepted;
        std::vector<unsigned> messages;
        const char* asked;     // the path the question names
        const char* boxAfter;  // the file-name box when refused
    };
    const Case cases[] = {
        {"plan.old", 1, 0, true, {}, nullptr, nullptr},  // plan.old.dxf does not exist
        {"kept.dxf", 3, message::IDNO, false, {50204}, "kept.dxf", "kept.dxf"},
        {"kept", 3, message::IDYES, true, {50204}, "kept.dxf", nullptr},
        {"kept.DXF", 1, 0, true, {}, nullptr, nullptr},  // another file here
        {"twice.abc", 1, message::IDNO, false, {50204}, "twice.abc.dxf", "twice.abc"},
        {"new", 5, 0, true, {}, nullptr, nullptr},
        {"a>b", 1, 0, false, {50035}, nullptr, "*.dxf"},
        {"a>b.qvd", 5, 0, false, {50035}, nullptr, "*.qvd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " as type " + std::to_string(c.type));
        messages_.Clear();
        if (c.answer) messages_.QueueAnswer(c.answer);
        Shown d(In("x"), c.type);
        EXPECT_EQ(Press(*d, c.typed), c.accepted);
        EXPECT_EQ(Ids(), c.messages);
        if (c.asked) {
            const message::Message& m = messages_.Messages().at(0);
            EXPECT_EQ(m.caption, "単一ファイル出力");
            EXPECT_EQ(m.text, In(c.asked).toStdString() + " は既に存在します。\n上書きしますか?");
            EXPECT_EQ(m.type, message::MB_YESNO | message::MB_ICONWARNING);
        }
        if (c.accepted) {
            // The extension is added only for the check. "kept" asks about kept.dxf, yet the path
            // handed back still ends in "kept".
            EXPECT_EQ(d->GetPathName(), In(c.typed)) << "the caller completes the name";
            EXPECT_EQ(d->GetFilterIndex(), c.type);
            EXPECT_EQ(CnvParams().OUTTYPE, c.type - 1);
        } else {
            // After a No the typed name stays for correction, while a name with a forbidden
            // character is replaced by the type's wildcard.
            EXPECT_EQ(d->FileNameBox()->text(), c.boxAfter);
            EXPECT_TRUE(d->isVisible());
        }
    }
    EXPECT_EQ(settings::testing::Slurp(In("plan.dwg").toStdString()), "old") << "nothing written by the dialog";
}

TEST_F(CnvDialogTest, ADwgChoiceIsRefusedAtOnceAndTheDialogStaysOpen) {
    Touch("plan.dwg");
    // Either the type or the typed extension is enough for a refusal: "new.dxf" fails as type 4,
    // and "new.DWG" fails as type 3, whatever the case of its letters.
    struct Case {
        const char* typed;
        int type;
    } cases[] = {{"plan", 2}, {"plan", 4}, {"new", 2}, {"new.dxf", 4}, {"plan.dwg", 1}, {"new.DWG", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " as type " + std::to_string(c.type));
        messages_.Clear();
        // Starts at 0 so that a stored choice would show: type 2, for example, would leave 1 here.
        CnvParams().OUTTYPE = 0;
        Shown d(In("x"), c.type);
        EXPECT_FALSE(Press(*d, c.typed));
        ASSERT_EQ(messages_.Messages().size(), 1u) << "no overwrite question before it";
        const message::Message& m = messages_.Messages()[0];
        EXPECT_EQ(m.text, "このシステムではDWGファイルは出力できません。\nDXFファイル(R14 DXF、R12J DXF)を選んでください。");
        EXPECT_EQ(m.type, message::MB_OK | message::MB_ICONERROR);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->FileNameBox()->text(), c.typed);
        EXPECT_EQ(CnvParams().OUTTYPE, 0) << "nothing stored";
    }
    EXPECT_EQ(settings::testing::Slurp(In("plan.dwg").toStdString()), "old");
    EXPECT_FALSE(QFileInfo::exists(In("new.dwg")));
}

TEST_F(CnvDialogTest, OkStoresTheOptionsOfTheChosenType) {
    struct Case {
        int type;
        int enableLayer, outImage;
    };
    // Type 1 keeps both options, type 3 drops both, and types 5 and 6 drop only the layer names.
    // Both start at 1 in the record, so a 0 afterwards proves that OK cleared it.
    const Case cases[] = {{1, 1, 1}, {3, 0, 0}, {5, 0, 1}, {6, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        exchange::ResetCnvParams();
        CnvParams().ENABLELAYER = 1;
        CnvParams().OUTRASTIMAGE = 1;
        CnvParams().POLYCUTNUM = 2;
        Shown d(In("x"));
        // The boxes are clicked while the dialog is still on type 1, because type 6 disables some
        // of them and a disabled box ignores clicks. Their values are stored all the same, which
        // is why every type expects the limit, the count of 7 and the blocks.
        Click(*d, CDlgCnvSingle::kInch);
        Click(*d, CDlgCnvSingle::kVertexLimit);
        Click(*d, CDlgCnvSingle::kBlocks);
        Control<QLineEdit>(*d, CDlgCnvSingle::kVertexCount)->setText("7");
        ChooseSplit(*d, 1);
        ChooseType(*d, c.type);
        ASSERT_TRUE(Press(*d, "out"));
        const exchange::CnvParamRecord& p = CnvParams();
        EXPECT_EQ(p.OUTTYPE, c.type - 1);
        EXPECT_EQ(p.ENABLELAYER, c.enableLayer);
        EXPECT_EQ(p.OUTRASTIMAGE, c.outImage);
        EXPECT_EQ(p.CNVUNIT, 1);
        EXPECT_EQ(p.CNVTYPE, 1);
        EXPECT_EQ(p.POLYCUT, 1);
        EXPECT_EQ(p.POLYCUTNUM, 7);
        EXPECT_EQ(p.OUTBLOCK, 1);
        EXPECT_EQ(p.VECTONLY, 0);
    }
}

TEST_F(CnvDialogTest, CancelKeepsOnlyWhatTheNotificationsPassedOn) {
    CnvParams().POLYCUTNUM = 4;
    Shown d(In("x"));
    Click(*d, CDlgCnvSingle::kVectOnly);
    Click(*d, CDlgCnvSingle::kBlocks);
    ChooseType(*d, 3);  // a notification
    // Cancel does not roll back what the type change already passed on. That was the vector-only
    // box, but neither the blocks box nor the type itself, which would have been 2.
    d->reject();
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_EQ(CnvParams().VECTONLY, 1);
    EXPECT_EQ(CnvParams().OUTBLOCK, 0);
    EXPECT_EQ(CnvParams().OUTTYPE, 0);
}

TEST_F(CnvDialogTest, AnInvalidVertexCountGivesTheLastValidOneBack) {
    CnvParams().POLYCUT = 1;
    CnvParams().POLYCUTNUM = 5;
    Shown d(In("x"));
    auto* count = Control<QLineEdit>(*d, CDlgCnvSingle::kVertexCount);
    ASSERT_EQ(count->text(), "5");

    // Setting the text does not move the focus, so the check made on leaving the box is called by
    // hand. 1 is below the smallest count, 2, and the last valid number returns.
    count->setText("1");
    d->OnVertexCountLeft();
    EXPECT_EQ(Ids(), std::vector<unsigned>{61713});
    EXPECT_EQ(messages_.Messages()[0].text, "2 から 2147483647 までの整数を入力してください。");
    EXPECT_EQ(count->text(), "5");
    EXPECT_EQ(d->m_nPolyCutNum, 5);

    // Leaving the box with 9 makes it the new value to fall back on, in place of 5.
    count->setText("9");
    d->OnVertexCountLeft();
    count->setText("");
    messages_.Clear();
    EXPECT_FALSE(Press(*d, "out")) << "OK with an empty count";
    EXPECT_EQ(Ids(), std::vector<unsigned>{61712});
    // OK has already reported the empty count. Leaving the box afterwards only restores 9 and must
    // stay silent, or one mistake would bring up two messages.
    d->OnVertexCountLeft();
    EXPECT_EQ(Ids(), std::vector<unsigned>{61712}) << "the failure is not reported twice";
    EXPECT_EQ(count->text(), "9");
    EXPECT_TRUE(Press(*d, "out"));
    EXPECT_EQ(CnvParams().POLYCUTNUM, 9);
}

TEST_F(CnvDialogTest, TheLayerSettingsShowTheSettingsWidthsInMillimetres) {
    // A parameter file's widths and unit, read before the dialog opens.
    for (double& w : CnvParams().LAYERWIDTH) w = 99;
    // The record now holds widths of 99 and inches, neither of which may show up in the layer
    // dialog.
    CnvParams().CNVUNIT = 1;
    Open();  // 50 dpi
    settings::CurrentSettings().lineWidths.widths[15] = 9.5;
    Shown d(In("x"));
    ChooseSplit(*d, 3);
    ASSERT_TRUE(Control<QPushButton>(*d, CDlgCnvSingle::kLayerSettings)->isEnabled());
    std::vector<QString> shown;
    int unitDuring = -1;
    {
        // Must be in place before the button is clicked, since the click opens the layer dialog
        // and returns only when it has closed. The unit is read in here because it differs only
        // while that dialog is up.
        ScopedModalRunner runner([&](ui::Dialog& layer) {
            unitDuring = CnvParams().CNVUNIT;
            for (int n = 0; n < 16; ++n) shown.push_back(Control<QLineEdit>(layer, CDlgCnvLayer::WidthBox(n))->text());
            EXPECT_EQ(Control<QLabel>(layer, CDlgCnvLayer::UnitLabel(0))->text(), "mm");
            return ScopedModalRunner::PressOk(layer);
        });
        Click(*d, CDlgCnvSingle::kLayerSettings);
        EXPECT_EQ(runner.runs, 1);
    }
    EXPECT_EQ(unitDuring, 0);
    EXPECT_EQ(CnvParams().CNVUNIT, 1) << "the unit comes back";
    ASSERT_EQ(shown.size(), 16u);
    EXPECT_EQ(shown[0], "0.15");
    EXPECT_EQ(shown[15], "9.5");
    // The resolution comes from the open document, not from the value the record held before.
    EXPECT_DOUBLE_EQ(CnvResolution(), 50);
}

TEST_F(CnvDialogTest, ParameterFilesAreLoadedIntoThePanelAndSavedFromIt) {
    const std::string file = root_ + "/saved.cnv";
    const std::string loaded = root_ + "/loaded.cnv";
    {
        ProfileFile f(loaded);
        // The vector-only flag has a section of its own, apart from the shared conversion values.
        // The file names no output type, and the panel's type must survive the load.
        f.WriteString("CNVSINGLE", "VECTONLY", "1");
        f.WriteString("CNVPARAM", "CNVTYPE", "2");
        f.WriteString("CNVPARAM", "POLYCUT", "1");
        f.WriteString("CNVPARAM", "POLYCUTNUM", "12");
        f.WriteString("CNVPARAM", "OUTBLOCK", "1");
        ASSERT_TRUE(f.Save());
    }
    std::string answer;
    // The chooser reads answer at each call, so the test picks the next file by assigning to it
    // before a click.
    document::SetCnvFileChooser(
        [&](bool, const std::string&, const std::string&) { return std::optional<std::string>(answer); });
    Shown d(In("x"));
    ChooseType(*d, 2);

    // A file that cannot be read gives one message and leaves the panel as it was.
    answer = root_ + "/missing.cnv";
    Click(*d, CDlgCnvSingle::kLoadParams);
    EXPECT_EQ(Ids(), std::vector<unsigned>{50015});
    EXPECT_FALSE(Control<QCheckBox>(*d, CDlgCnvSingle::kVectOnly)->isChecked());

    answer = loaded;
    Click(*d, CDlgCnvSingle::kLoadParams);
    EXPECT_TRUE(Control<QCheckBox>(*d, CDlgCnvSingle::kVectOnly)->isChecked());
    // Loading also runs the enabling rules: the vector-only tick from the file disables the image
    // names, just as a click would.
    EXPECT_FALSE(Control<QCheckBox>(*d, CDlgCnvSingle::kImageNames)->isEnabled());
    EXPECT_EQ(Control<QComboBox>(*d, CDlgCnvSingle::kSplitList)->currentIndex(), 2);
    EXPECT_EQ(Control<QLineEdit>(*d, CDlgCnvSingle::kVertexCount)->text(), "12");
    EXPECT_TRUE(Control<QLineEdit>(*d, CDlgCnvSingle::kVertexCount)->isEnabled());
    EXPECT_EQ(Control<QLabel>(*d, CDlgCnvSingle::kParamPath)->text().toStdString(), loaded);
    EXPECT_EQ(d->GetFilterIndex(), 2) << "the file's type does not change the chosen one";

    // Saved with the panel's values; the record keeps its own.
    Click(*d, CDlgCnvSingle::kBlocks);  // off
    // Panel and record now disagree on the blocks, off against on, so the saved "0" can only have
    // come from the panel, and the record must still say 1 afterwards.
    exchange::CnvParams().OUTBLOCK = 1;
    answer = file;
    Click(*d, CDlgCnvSingle::kSaveParams);
    EXPECT_EQ(exchange::CnvParams().OUTBLOCK, 1);
    EXPECT_EQ(Control<QLabel>(*d, CDlgCnvSingle::kParamPath)->text().toStdString(), file);
    ProfileFile saved(file);
    ASSERT_TRUE(saved.Load());
    // The "?" default makes a key missing from the file fail the comparison instead of passing as
    // some value.
    EXPECT_EQ(saved.GetString("CNVPARAM", "OUTBLOCK", "?"), "0");
    EXPECT_EQ(saved.GetString("CNVPARAM", "POLYCUTNUM", "?"), "12");
    EXPECT_EQ(saved.GetString("CNVPARAM", "CNVTYPE", "?"), "2");
}

TEST_F(CnvDialogTest, PicturesOfBothDialogs) {
    exchange::CnvParamPath() = root_ + "/user/QXStudio/default.cnv";
    Shown d(In("plan"));
    DefaultWidths();
    for (int n = 0; n < 16; ++n) CnvParams().LAYERCOL[n] = n % 7;
    d->resize(d->size());
    // Pending layout and paint events run before the picture is taken, so it shows the finished
    // dialog.
    QApplication::processEvents();
    app::testing::SaveShot(d.dialog.get(), "i77_cnv_single");
    ScopedModalRunner runner([](ui::Dialog& layer) {
        layer.show();
        QApplication::processEvents();
        app::testing::SaveShot(&layer, "i77_cnv_layer");
        return ScopedModalRunner::PressOk(layer);
    });
    CDlgCnvLayer layer;
    EXPECT_EQ(layer.DoModal(), ui::Dialog::kOk);
}

}  // namespace
}  // namespace tw::dialogs

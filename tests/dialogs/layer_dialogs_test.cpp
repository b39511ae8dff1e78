// The layer dialogs on a real document: the add dialog's name checks, the
// settings dialog's rows, scrolling, display boxes, names and colours, and
// the layer choice with its picker.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <functional>

#include "dialogs/layer_dialogs.h"
#include "document/doc_fixture.h"
#include "platform/text/cp932.h"
#include "toolbars/pickers.h"

namespace tw::dialogs {
namespace {

using document::testing::MakeGuide;
using document::testing::MakeLine;

// Opens the layer dialogs in a real modal loop and works them with mouse, keyboard and focus
// events, then compares the dialog's rows with the document's layers and entities. Layers opens a
// document and fills it up to a given count, and Settings builds the settings dialog on that
// document. Edits go to the dialog's own rows first and reach the document on OK, so the tests
// look at both sides. Layer numbers differ by place: m_nActive counts from 1, while the document,
// its entities and the picker count from 0.
class LayerDialogTest : public document::testing::DocTest {
protected:
    int Run(ui::Dialog& dialog, std::function<void()> act) {
        // The zero timer fires once DoModal has entered its event loop, so act sees the dialog
        // running. If act has not closed it, done(-1) does: a result of -1 therefore means that
        // the dialog stayed open.
        QTimer::singleShot(0, &dialog, [&dialog, act] {
            act();
            if (dialog.isVisible()) dialog.done(-1);
        });
        return dialog.DoModal();
    }
    template <typename W>
    static W* Control(QWidget& dialog, int id) {
        W* w = dialog.findChild<W*>(QString::number(id));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns one.
        EXPECT_TRUE(w) << id;
        return w;
    }
    static void Click(QWidget& dialog, int id) { QTest::mouseClick(Control<QAbstractButton>(dialog, id), Qt::LeftButton); }
    static void Shot(QWidget& dialog, const char* name) {
        if (const char* folder = std::getenv("TW_SHOTS")) dialog.grab().save(QDir(folder).filePath(name));
    }
    std::vector<unsigned> Ids() const {
        std::vector<unsigned> ids;
        // Message ids in the order raised, so a test can check both which messages came and that
        // no others did.
        for (const auto& m : messages_.Messages()) ids.push_back(m.id);
        return ids;
    }
    document::CSdrDoc& Layers(int n) {
        // Open supplies a document with its first layers, and the loop adds more until there are
        // n. No names are passed; the tests below find LAYER1 and LAYER2.
        Open();
        while (doc_->GetLayerCount() < n) EXPECT_EQ(doc_->AddLayer(nullptr, 0, 0), 1);
        return *doc_;
    }
    std::unique_ptr<CDlgLayerSet> Settings(int active) {
        auto d = std::make_unique<CDlgLayerSet>();
        d->m_pDoc = doc_.get();
        // Counted from 1: Settings(2) makes the layer at index 1 the active one.
        d->m_nActive = active;
        return d;
    }
};

TEST_F(LayerDialogTest, TheAddDialogRefusesEmptyAndLongNames) {
    // The limit is 40 bytes in code page 932, not 40 characters: 21 kanji of two bytes each make
    // 42 and are refused. Message 50034 is for an empty name, 50033 for a long one, and 0 here
    // means no message. Refusal leaves the dialog open, hence -1.
    struct Case {
        QString typed;
        int result;
        unsigned message;
    } cases[] = {
        {"", -1, 50034},
        {QString(41, 'A'), -1, 50033},
        {QString(40, 'A'), 1, 0},
        {QStringLiteral("部品図"), 1, 0},
        {QString(QStringLiteral("部")).repeated(21), -1, 50033},  // 42 bytes
    };
    for (const Case& c : cases) {
        messages_.Clear();
        CDlgLayerAdd dialog;
        dialog.m_strName = "LAYER2";
        QString shown;
        const int result = Run(dialog, [&] {
            shown = Control<QLineEdit>(dialog, 3285)->text();
            Control<QComboBox>(dialog, 3280)->setCurrentIndex(2);
            Control<QLineEdit>(dialog, 3285)->setText(c.typed);
            Click(dialog, 1);
        });
        EXPECT_EQ(shown, "LAYER2");
        EXPECT_EQ(result, c.result) << c.typed.toStdString();
        EXPECT_EQ(Ids(), c.message ? std::vector<unsigned>{c.message} : std::vector<unsigned>{});
        if (result == 1) {
            // The name is handed back in code page 932, while the edit holds Unicode.
            EXPECT_EQ(dialog.m_strName, text::Utf8ToCp932Lossy(c.typed.toStdString()));
            EXPECT_EQ(dialog.m_nColor, 2);
        }
    }
    CDlgLayerAdd dialog;
    dialog.m_strName = "LAYER2";
    Run(dialog, [&] { Shot(dialog, "layer_add_305.png"); });
    EXPECT_EQ(dialog.windowTitle(), "ﾚｲﾔ追加");
}

TEST_F(LayerDialogTest, TheSettingsRowsScrollByHalfAndWholePages) {
    // Eight rows fit, so eight layers need no scrolling. Above that the maximum is the index that
    // puts the last layer in the first row: 8 for 9 layers, 16 for 17.
    struct Case {
        int layers;
        bool scrolls;
        int maximum;
    } cases[] = {{8, false, 0}, {9, true, 8}, {17, true, 16}};
    for (const Case& c : cases) {
        Layers(c.layers);
        auto d = Settings(1);
        Run(*d, [&] {
            QScrollBar* bar = Control<QScrollBar>(*d, 3602);
            EXPECT_EQ(bar->isEnabled(), c.scrolls) << c.layers;
            EXPECT_EQ(d->ScrollMaximum(), c.maximum);
            if (!c.scrolls) return;
            EXPECT_EQ(bar->maximum(), c.maximum);
            // triggerAction acts as a user's click on the bar would. A single step moves half a
            // page, four rows.
            bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            EXPECT_EQ(d->FirstVisible(), 4);
            bar->triggerAction(QAbstractSlider::SliderToMaximum);
            EXPECT_EQ(d->FirstVisible(), c.maximum);
            if (c.layers == 9) {
                // The row controls are reused while scrolling: the first box now stands for layer
                // 9, and the seven rows without a layer are hidden.
                EXPECT_EQ(Control<QCheckBox>(*d, 3566)->text(), "表示(9)");
                for (int i = 1; i < 8; ++i) EXPECT_TRUE(Control<QCheckBox>(*d, 3566 + i)->isHidden()) << i;
                Shot(*d, "layer_set_342_last_page.png");
            }
            bar->triggerAction(QAbstractSlider::SliderPageStepSub);
            // A page is eight rows: from 16 back to 8, or from 8 to 0.
            EXPECT_EQ(d->FirstVisible(), c.maximum - 8);
        });
        doc_.reset();
    }
}

TEST_F(LayerDialogTest, TheActiveLayerStaysDisplayed) {
    document::CSdrDoc& doc = Layers(3);
    auto d = Settings(2);
    const int result = Run(*d, [&] {
        QCheckBox* active = Control<QCheckBox>(*d, 3567);
        // The click on the active layer's box is undone, so it stays checked; the box of another
        // layer does change.
        QTest::mouseClick(active, Qt::LeftButton);
        EXPECT_TRUE(active->isChecked());
        QTest::mouseClick(Control<QCheckBox>(*d, 3566), Qt::LeftButton);
        EXPECT_FALSE(Control<QCheckBox>(*d, 3566)->isChecked());
        Click(*d, 3552);  // show all
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(Control<QCheckBox>(*d, 3566 + i)->isChecked());
        Click(*d, 3553);  // hide all
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Control<QCheckBox>(*d, 3566 + i)->isChecked(), i == 1) << i;
        Shot(*d, "layer_set_342_hidden.png");
        Click(*d, 1);
    });
    EXPECT_EQ(result, 1);
    // OK carries the boxes to the document: after hide all, just the active layer at index 1 is
    // visible.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(doc.GetLayer(i)->m_nVisible, i == 1 ? 1 : 0) << i;
}

TEST_F(LayerDialogTest, NamesAreCheckedOnEnterAndStoredWhenTheEditIsLeft) {
    document::CSdrDoc& doc = Layers(2);
    auto d = Settings(1);
    const std::string long41(41, 'N');
    const int result = Run(*d, [&] {
        d->activateWindow();
        // Focus events reach the edit only in an active window, and storing a name depends on the
        // edit losing focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
        QLineEdit* name = Control<QLineEdit>(*d, 3574);
        EXPECT_EQ(name->text(), "LAYER1");
        name->setFocus();
        name->setText(QString::fromStdString(long41));
        // Enter checks the name without shortening it: the long name raises 50033, the dialog
        // stays open and the row keeps LAYER1.
        QTest::keyClick(name, Qt::Key_Return);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(Ids(), std::vector<unsigned>{50033});
        EXPECT_EQ(d->Rows()[0].name, "LAYER1");
        // Leaving the edit stores the first 40 bytes.
        Control<QWidget>(*d, 3280)->setFocus(Qt::MouseFocusReason);
        EXPECT_EQ(d->Rows()[0].name, std::string(40, 'N'));
        messages_.Clear();
        name->setFocus();
        // An empty name is refused when the edit is left, and the edit gets back the name stored
        // last, the 40 letters.
        name->clear();
        Control<QWidget>(*d, 3280)->setFocus(Qt::MouseFocusReason);
        EXPECT_EQ(Ids(), std::vector<unsigned>{50034});
        EXPECT_EQ(name->text(), QString(40, 'N'));
        Click(*d, 1);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(std::string(doc.GetLayer(0)->m_szName), std::string(40, 'N'));
    EXPECT_STREQ(doc.GetLayer(1)->m_szName, "LAYER2");
}

TEST_F(LayerDialogTest, ASwatchColoursTheLayerAndItsEntitiesButNotGuidelines) {
    document::CSdrDoc& doc = Layers(2);
    // Three cases: a line on the active layer, which is to be recoloured, a line on layer 0, and a
    // guideline on the active layer with a colour of its own. The last two must keep theirs.
    Add(MakeLine(1, 1, 5, 5, 1, 0));
    Add(MakeLine(1, 2, 5, 6, 0, 0));
    auto guide = MakeGuide(0, 0, 9, 9);
    guide->m_layer = 1;
    guide->m_color = 12;
    Add(std::move(guide));
    auto d = Settings(2);
    EXPECT_EQ(Run(*d, [&] {
        QComboBox* colours = Control<QComboBox>(*d, 3280);
        colours->setCurrentIndex(2);
        // setCurrentIndex called from code does not emit activated, the signal a user's choice
        // gives, so it is emitted by hand.
        emit colours->activated(2);
        Shot(*d, "layer_set_342.png");
        Click(*d, 1);
    }), 1);
    // The swatch at index 2 stands for colour 4 in this dialog, whereas the add dialog returns the
    // index itself.
    EXPECT_EQ(doc.GetLayer(1)->m_nColor, 4);
    EXPECT_EQ(List().GetAt(0)->m_color, 4);
    EXPECT_EQ(List().GetAt(1)->m_color, 0);
    EXPECT_EQ(List().GetAt(2)->m_color, 12);
}

TEST_F(LayerDialogTest, CancelLeavesEveryLayerRecordAsItWas) {
    document::CSdrDoc& doc = Layers(3);
    std::vector<std::string> before;
    for (int i = 0; i < 3; ++i) {
        const CRasterLayer* l = doc.GetLayer(i);
        // Keeps the raw bytes of the record, so a change to any member shows up, not just to the
        // name, colour and visibility edited below.
        before.push_back(std::string(reinterpret_cast<const char*>(l), sizeof *l));
    }
    auto d = Settings(1);
    EXPECT_EQ(Run(*d, [&] {
        Click(*d, 3553);
        Control<QComboBox>(*d, 3280)->setCurrentIndex(5);
        emit Control<QComboBox>(*d, 3280)->activated(5);
        // The typed name is followed by a move to another cell, so cancel has to drop a name
        // already taken from the edit as well as the changed boxes and colour.
        Control<QLineEdit>(*d, 3574)->setText("X");
        Click(*d, 3545);  // the second cell: the edit is left
        Click(*d, 2);
    }), 2);
    for (int i = 0; i < 3; ++i) {
        const CRasterLayer* l = doc.GetLayer(i);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(l), sizeof *l), before[static_cast<std::size_t>(i)]) << i;
    }
}

TEST_F(LayerDialogTest, TheChoiceShowsTheActiveLayerAndActsOnlyOnOk) {
    document::CSdrDoc& doc = Layers(3);
    doc.SetActiveLayer(1, 0);
    CDlgLayerSelect dialog;
    dialog.SetCaption("ﾚｲﾔ移動");
    dialog.m_pDoc = &doc;
    const int result = Run(dialog, [&] {
        auto* picker = Control<toolbars::CLayerComboBox>(dialog, 3478);
        EXPECT_EQ(dialog.windowTitle(), "ﾚｲﾔ移動");
        EXPECT_EQ(picker->count(), 3);
        EXPECT_EQ(picker->currentIndex(), 1);
        picker->setCurrentIndex(2);
        emit picker->activated(2);
        // Choosing in the picker does not switch the document's active layer while the dialog is
        // open.
        EXPECT_EQ(doc.GetCurLayer(), 1);
        Shot(dialog, "layer_select_381.png");
        Click(dialog, 1);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(dialog.m_nSel, 2);
    // Even OK leaves the active layer alone. The choice comes back in m_nSel, counted from 0, for
    // the caller to act on.
    EXPECT_EQ(doc.GetCurLayer(), 1);
}

}  // namespace
}  // namespace tw::dialogs

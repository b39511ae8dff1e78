// The layer, line-type and line-width pickers: their items as drawn, the
// self-handling switch and what a pick changes.
#include "toolbars/pickers.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include "document/doc_fixture.h"
#include "entities/pen_palette.h"

namespace tw::toolbars {
namespace {

using document::testing::MakeLine;

// Items are drawn straight into images through DrawItem, so most checks need no visible widget.
// The helpers then read the pixels back, and Pick stands in for a user's choice.
class PickerTest : public document::testing::DocTest {
protected:
    // Item index drawn into a white image of 120 x 24 with the item rectangle 4 pixels in.
    static QImage Drawn(const OwnerDrawCombo& picker, int index, int state) {
        // A format without alpha filled with white makes untouched pixels read back as exactly the
        // value Marked compares with. The margin around the item rectangle shows anything drawn
        // outside it.
        QImage image(120, 24, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        picker.DrawItem(p, QRect(4, 4, 112, 16), index, state);
        return image;
    }
    // Pixels that are not the window colour (white) inside rect.
    static int Marked(const QImage& image, const QRect& rect) {
        int n = 0;
        // QRect's right() and bottom() are the last pixels inside, hence <=: QRect(5, 5, 110, 14)
        // covers x 5 to 114 and y 5 to 18.
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) n += image.pixel(x, y) != qRgb(255, 255, 255);
        return n;
    }
    // Does nothing unless TW_SHOTS names a folder, so an ordinary run writes no pictures.
    static void Shot(QWidget& w, const char* name) {
        if (const char* folder = std::getenv("TW_SHOTS")) w.grab().save(QDir(folder).filePath(name));
    }
    void Pick(QComboBox& picker, int index) {
        picker.setCurrentIndex(index);
        // Qt sends activated for a user's choice but not for setCurrentIndex, so it is emitted by
        // hand. The index is set first, so that a handler reading currentIndex() already sees the
        // new item.
        emit picker.activated(index);
    }
    QPalette White() {
        QPalette p;
        // The picker's base colour has to be the same white that Marked takes as unpainted.
        p.setColor(QPalette::Base, Qt::white);
        return p;
    }
};

TEST_F(PickerTest, ALayerPickerWithoutDocumentIsDisabledAndDrawsNoItems) {
    CLayerComboBox picker;
    picker.setPalette(White());
    EXPECT_FALSE(picker.isEnabled());
    EXPECT_EQ(picker.count(), 0);
    picker.addItem(QString(), 0);  // an item the host left: still nothing to draw
    const QImage none = Drawn(picker, 0, 0);
    EXPECT_EQ(Marked(none, none.rect()), 0);

    document::CSdrDoc& doc = Open();
    doc.AddLayer("PARTS", 4, 0);
    EXPECT_EQ(picker.SetDocument(&doc), 1);
    EXPECT_TRUE(picker.isEnabled());
    // One layer was added and two are listed: the opened document already has a layer, and PARTS
    // follows it at index 1.
    EXPECT_EQ(picker.count(), 2);
    EXPECT_EQ(picker.currentIndex(), 0);
    EXPECT_EQ(picker.itemData(1).toInt(), 1);
    const QImage item = Drawn(picker, 1, 0);
    // The swatch (height 12, inside the content rectangle) in the layer's colour, black-framed.
    EXPECT_EQ(item.pixel(6, 6), qRgb(0, 0, 0));
    // A COLORREF keeps red in its lowest byte and blue in its third, the reverse of QRgb, so the
    // channels are taken apart and put together again. The pixel (10, 12) lies within the swatch's
    // frame.
    const gdi::COLORREF c = GetPenPalette().Color(4);
    EXPECT_EQ(item.pixel(10, 12), qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    // A loose lower bound, because the exact number of pixels depends on the font.
    EXPECT_GT(Marked(item, QRect(25, 6, 80, 12)), 10);  // the name
    // Taking the document away also returns 1 and brings back the disabled, empty state from the
    // start.
    EXPECT_EQ(picker.SetDocument(nullptr), 1);
    EXPECT_FALSE(picker.isEnabled());
    EXPECT_EQ(picker.count(), 0);
}

TEST_F(PickerTest, AnEmptyPickerDrawsOnlyItsFocusFrame) {
    // The picker is never filled; -1 is the index a combo box has when no item is current.
    CLineTypeComboBox picker;
    picker.setPalette(White());
    const QImage focused = Drawn(picker, -1, OwnerDrawCombo::kFocus);
    // Two pixels of blue around the item rectangle, nothing inside.
    EXPECT_EQ(focused.pixel(3, 10), qRgb(0, 0, 255));
    EXPECT_EQ(focused.pixel(4, 10), qRgb(0, 0, 255));
    // The frame takes x 3 and 4, so the inside starts at 5. The item rectangle runs from 4 to 115
    // and from 4 to 19, and this area leaves out its outermost pixels.
    EXPECT_EQ(Marked(focused, QRect(5, 5, 110, 14)), 0);
    const QImage unfocused = Drawn(picker, -1, 0);
    EXPECT_EQ(Marked(unfocused, unfocused.rect()), 0);
}

TEST_F(PickerTest, LineTypeItemsAreBlackLinesInTheirPenStyles) {
    CLineTypeComboBox picker;
    picker.setPalette(White());
    picker.Fill();
    ASSERT_EQ(picker.count(), 5);
    std::set<std::vector<bool>> patterns;
    for (int type = 0; type < 5; ++type) {
        const QImage image = Drawn(picker, type, 0);
        std::vector<bool> row;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                if (c == qRgb(255, 255, 255)) continue;
                EXPECT_EQ(c, qRgb(0, 0, 0)) << type;
                // The item starts at y 4 and is 16 high, so the middle is 4 + 16 / 2 = 12.
                // Anything on another row would be missed by the pattern read below.
                EXPECT_EQ(y, 12) << type;  // the vertical middle of the content
            }
        for (int x = 0; x < image.width(); ++x) row.push_back(image.pixel(x, 12) == qRgb(0, 0, 0));
        patterns.insert(row);
    }
    // Equal dash patterns would fall together in the set, so five entries prove that no two line
    // types look alike.
    EXPECT_EQ(patterns.size(), 5u);
}

TEST_F(PickerTest, TheWidthPickerListsW01ToW16AndStoresTheWidthWithoutDocument) {
    // No document is opened here, so the pick can act on the current settings alone. The label is
    // the index plus one in two digits, so index 15 is W16.
    CLineWidthComboBox picker;
    picker.Fill();
    ASSERT_EQ(picker.count(), 16);
    EXPECT_EQ(picker.itemText(0), "W01");
    EXPECT_EQ(picker.itemText(8), "W09");
    EXPECT_EQ(picker.itemText(9), "W10");
    EXPECT_EQ(picker.itemText(15), "W16");
    Pick(picker, 15);
    EXPECT_EQ(settings::CurrentSettings().lineWidthIndex, 15);
    EXPECT_EQ(settings::CurrentSettings().lineType, 0);
}

TEST_F(PickerTest, APickChangesOnlyItsAttributeOfTheSelectionUnderOneRecord) {
    Open();
    for (int i = 0; i < 3; ++i) {
        auto line = MakeLine(i, 0, i + 1, 1);
        // All three lines start with type 1 and width 3. The pick changes the type to 2, and the
        // width shows whether anything else was touched.
        line->SetLineStyle(1, 3, 0);
        Add(std::move(line));
    }
    Select(0);
    Select(2);
    CLineTypeComboBox types;
    types.Fill();
    Pick(types, 2);
    EXPECT_EQ(settings::CurrentSettings().lineType, 2);
    ASSERT_TRUE(Store().GetRecord());
    EXPECT_EQ(Store().GetRecord()->GetKind(), document::UNDO_LINE_STYLE);
    int type = 0, width = 0;
    for (int i : {0, 2}) {
        List().GetAt(i)->GetLineStyle(&type, &width);
        EXPECT_EQ(type, 2) << i;
        EXPECT_EQ(width, 3) << i;
    }
    // The middle line was not selected and keeps its type.
    List().GetAt(1)->GetLineStyle(&type, &width);
    EXPECT_EQ(type, 1);
    // A single undo gives the line its old type back, so the record must hold the style from
    // before the pick.
    doc_->OnEditUndo();
    List().GetAt(0)->GetLineStyle(&type, &width);
    EXPECT_EQ(type, 1);
}

TEST_F(PickerTest, TheSwitchDecidesWhoActsOnALayerPick) {
    document::CSdrDoc& doc = Open();
    doc.AddLayer(nullptr, 2, 0);
    doc.AddLayer(nullptr, 4, 0);
    CLayerComboBox picker;
    picker.SetDocument(&doc);
    QSignalSpy told(&picker, &OwnerDrawCombo::SelChanged);
    Pick(picker, 2);
    EXPECT_EQ(doc.GetCurLayer(), 2);
    EXPECT_EQ(told.count(), 0);
    // With the switch off, the picker reports the index through SelChanged and leaves the current
    // layer alone: 1 is picked, but the layer stays 2.
    picker.SetSelfHandling(0);
    Pick(picker, 1);
    EXPECT_EQ(doc.GetCurLayer(), 2);
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told.at(0).at(0).toInt(), 1);

    picker.resize(180, 26);
    Shot(picker, "layer_picker.png");
    picker.show();
    picker.showPopup();
    // The list is a top-level window of its own, so it is reached through the view and has to be
    // open while it is grabbed.
    Shot(*picker.view()->window(), "layer_picker_list.png");
    picker.hidePopup();
    CLineTypeComboBox types;
    types.Fill();
    types.resize(120, 26);
    Shot(types, "line_type_picker.png");
    types.show();
    types.showPopup();
    Shot(*types.view()->window(), "line_type_picker_list.png");
    types.hidePopup();
}

}  // namespace
}  // namespace tw::toolbars

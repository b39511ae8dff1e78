// The layer, line-type and line-width pickers: drop-down lists that the
// toolbars host (a pick acts at once) and that dialogs host with the
// self-handling switch off (the dialog reads the choice itself).
//
// Hosting: construct with the parent widget, then
//   CLayerComboBox:     SetDocument(doc) whenever the active document or its
//                       layers change (null empties and disables it), then
//                       SetCurSel(doc->GetCurLayer());
//   CLineTypeComboBox:  Fill() once (one item per line type), SetCurSel(type);
//   CLineWidthComboBox: Fill() once (W01 .. W16), SetCurSel(width index).
// The current line type and width are the settings' lineType and
// lineWidthIndex (g_nCurLineType, g_nCurLineWidth of the program).
#pragma once

#include <QComboBox>

namespace tw::document {
class CSdrDoc;
}

namespace tw::toolbars {

// What the owner-drawn pickers share: the item frames, the self-handling
// switch and the item drawing of the closed field.
class OwnerDrawCombo : public QComboBox {
    Q_OBJECT
public:
    explicit OwnerDrawCombo(QWidget* parent);

    // 1 (the default): the picker acts on a pick itself and SelChanged is
    // not emitted; 0: SelChanged is emitted and the picker does nothing.
    void SetSelfHandling(int on) { selfHandling_ = on; }
    int GetSelfHandling() const { return selfHandling_; }
    // Selects an item without acting on it (-1: none).
    void SetCurSel(int index);
    int GetCurSel() const { return currentIndex(); }

    // Frame states of an item: ODS_SELECTED, ODS_FOCUS.
    static constexpr int kSelected = 0x1;
    static constexpr int kFocus = 0x10;
    // Draws item index into rect as the owner draw does: the content shrunk
    // by 2, the selection frame grown by 2 and the focus frame; only the
    // focus frame for index -1.
    void DrawItem(QPainter& p, const QRect& rect, int index, int state) const;

signals:
    // The user picked item index while the switch is 0.
    void SelChanged(int index);

protected:
    virtual void DrawContent(QPainter& p, const QRect& rect, int index) const = 0;
    virtual void OnSelChange(int index) = 0;
    void paintEvent(QPaintEvent* event) override;

private:
    int selfHandling_ = 1;
};

class CLayerComboBox : public OwnerDrawCombo {
    Q_OBJECT
public:
    explicit CLayerComboBox(QWidget* parent = nullptr);

    // Empties the list; with a document one item per layer (item data the
    // layer index), enabled, item 0 selected; without, disabled. Answers 1.
    int SetDocument(document::CSdrDoc* doc);
    document::CSdrDoc* GetDocument() const { return doc_; }

protected:
    // The swatch in the layer's palette colour and the layer's name.
    void DrawContent(QPainter& p, const QRect& rect, int index) const override;
    // The document's SetActiveLayer with the picked index and redraw.
    void OnSelChange(int index) override;

private:
    document::CSdrDoc* doc_ = nullptr;
};

class CLineTypeComboBox : public OwnerDrawCombo {
    Q_OBJECT
public:
    explicit CLineTypeComboBox(QWidget* parent = nullptr);

    // One item per line type (item data the type), the current type selected.
    void Fill();
    // The item height override; 0 or less: the control's own.
    void SetItemHeight(int height);

protected:
    // A black line in the pen style of the line type.
    void DrawContent(QPainter& p, const QRect& rect, int index) const override;
    // The current line type, and the line type of the active drawing's
    // selected entities.
    void OnSelChange(int index) override;
};

// A plain list; it always acts on a pick itself.
class CLineWidthComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CLineWidthComboBox(QWidget* parent = nullptr);

    // "W01" to "W16", one per line width; the current width selected; enabled. Answers 1.
    int Fill();
    void SetCurSel(int index);
    int GetCurSel() const { return currentIndex(); }
    // The text of 0-based entry i.
    static QString EntryText(int i);

private:
    // The current width, and the width of the active drawing's selected entities.
    void OnSelChange(int index);
};

}  // namespace tw::toolbars

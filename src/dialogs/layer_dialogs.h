// The layer dialogs: add a layer (305 "ﾚｲﾔ追加"), the layer settings with
// their previews (342 "ﾚｲﾔ設定") and the layer choice (381, captioned by
// its caller). Layer names are code page 932 bytes, at most 40; the
// dialogs convert them at the edits.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/dialog_data.h"

class QCheckBox;
class QLineEdit;
class QScrollBar;

namespace tw::document {
class CSdrDoc;
}
namespace tw::toolbars {
class CLayerComboBox;
}

namespace tw::dialogs {

// Seven colour swatches (control 3280): swatch c is palette index step x c,
// its item data the colour's display value. The layer dialogs step by 2.
class CLayerColorList : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kSwatches = 7;
    explicit CLayerColorList(QWidget* parent, int step = 2);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Dialog 305: name (control 3285) and swatch (3280) of a new layer.
class CDlgLayerAdd : public ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgLayerAdd(QWidget* parent = nullptr);

    std::string m_strName;  // code page 932
    int m_nColor = 0;       // swatch index; the layer colour is 2 x m_nColor

    void OnOK() override;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
};

class CDlgLayerSet;

// One preview cell of dialog 342: the layer's raster and entities, sunken
// while it is the active layer.
class CLayerPreviewButton : public QAbstractButton {
    Q_OBJECT
public:
    CLayerPreviewButton(int id, CDlgLayerSet* owner);
    int m_nLayer = -1;  // -1: the cell is empty
    QSize sizeHint() const override { return {82, 70}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CDlgLayerSet* owner_;
};

// Dialog 342: names, colours and display of every layer, eight at a time,
// and the choice of the active layer. OK writes the layer records itself.
class CDlgLayerSet : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int kCells = 8;
    explicit CDlgLayerSet(QWidget* parent = nullptr);

    document::CSdrDoc* m_pDoc = nullptr;
    int m_nActive = 1;  // 1-based; set by the caller, read back after OK

    struct Row {
        int display = 1;
        int swatch = 0;
        std::string name;  // code page 932
    };
    const std::vector<Row>& Rows() const { return rows_; }
    int FirstVisible() const { return first_; }
    int ScrollMaximum() const { return scrollMax_; }

    void OnOK() override;
    // The preview of a layer, drawn once per dialog into an image of size.
    const QImage& Preview(int layer, const QSize& size);

protected:
    void OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowRows(int start, bool forced);
    void ActivateLayer(int index);
    void OnCellClicked(int cell);
    void CheckRule(int cell);
    void ShowAll(int display);
    void OnScrollAction(int action);
    void OnNameFocusLost();
    void OnNameEnter();
    void OnColorChanged(int swatch);
    void StoreChecks();
    void RedrawLayer(int layer);

    std::vector<Row> rows_;
    std::array<CLayerPreviewButton*, kCells> buttons_{};
    std::array<QCheckBox*, kCells> checks_{};
    std::map<int, QImage> previews_;
    int first_ = 0;
    int scrollMax_ = 0;
    int page_ = 8;
    QLineEdit* name_ = nullptr;
    CLayerColorList* colors_ = nullptr;
    QScrollBar* scroll_ = nullptr;
};

// Dialog 381: one layer chosen with the layer picker (3478).
class CDlgLayerSelect : public ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgLayerSelect(QWidget* parent = nullptr);

    void SetCaption(const std::string& caption) { m_strCaption = caption; }
    document::CSdrDoc* m_pDoc = nullptr;
    int m_nSel = -1;  // 0-based layer index after OK
    std::string m_strCaption;

    void OnOK() override;

protected:
    void OnInitDialog() override;

private:
    toolbars::CLayerComboBox* picker_ = nullptr;
};

}  // namespace tw::dialogs

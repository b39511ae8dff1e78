// The dialogs of the commands on the whole drawing or the selection: resize
// all (375 "サイズﾞ変更"), line-type change (310 "線種変更"), array copy
// (312 "配列コピー") and the corner method (304 "角処理"). The caller sets
// the members, runs DoModal and reads them back after OK.
#pragma once

#include "platform/ui/dialog_data.h"

namespace tw::toolbars {
class CLineTypeComboBox;
}
namespace tw::document {
struct ArrayCopyValues;
struct ResizeAllValues;
}  // namespace tw::document

namespace tw::dialogs {

// Dialog 375: new resolution and paper of the drawing; free sizes in mm.
class CDlgResizeAll : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int kFreeSize = 12;

    explicit CDlgResizeAll(QWidget* parent = nullptr);

    double m_dAspect = 0.0;       // raster height / raster width
    int m_bKeepAspect = 0;        // check 3028
    double m_dPixelWidth = 0.0;   // kept in step with the free size
    double m_dPixelHeight = 0.0;
    double m_dFreeWidth = 297.0;  // 3072; computed at opening from the pixels
    double m_dFreeHeight = 210.0; // 3073
    int m_nOrientation = -1;      // 3013 portrait (0), 3014 landscape (1)
    int m_nPaper = -1;            // 0-11 the paper table (A5 ... B0), 12 free size
    double m_dResolution = 0.0;   // 3035, dots per inch, 30 to 2000
    double m_dResolutionY = 0.0;  // not edited

    void OnOK() override;
    void OnPaper(int index);
    void OnFreeSize();
    void OnKillfocusWidth();
    void OnKillfocusHeight();
    void OnKeepAspect();

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EnableFreeSize(bool on);
    void ShowFreeSize();
    void FollowPixelSize();
};

// Dialog 310: line type (combo 3039) and width number (combo 3041, "01"-"16")
// for the selected entities; the chosen class's widths shown read-only in mm.
class CDlgLineTypeChange : public ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgLineTypeChange(QWidget* parent = nullptr);

    int m_nWidthNo = 0;     // 0-15
    int m_nLineType = 0;    // 0-4
    int m_nLineTypeNo = 1;  // 3033: line type + 1
    double m_dWidth = 0.0;  // 3024
    double m_dMax = 0.0;    // 3045
    double m_dMin = 0.0;    // 3043

    void OnSelchangeWidthNo();
    void OnSelchangePattern();

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;

private:
    toolbars::CLineTypeComboBox* types_ = nullptr;
};

// Dialog 312: counts and spacings of an array copy. Spacings are handed in
// and back as sheet millimetres and shown in the display unit as real
// lengths (pixels at the resolution, without the scale).
class CDlgArrayCopy : public ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgArrayCopy(QWidget* parent = nullptr);

    double m_dSpaceX = 0.0;  // 3120, display unit
    double m_dSpaceY = 0.0;  // 3121
    int m_nCountX = 1;       // 3286, 1 to 10000
    int m_nCountY = 1;       // 3119
    int m_nUnit = 0;         // 0 mm, 1 cm, 2 m, 3 inch, 4 pixel
    double m_dSheetX = 1.0;  // mm on the sheet
    double m_dSheetY = 1.0;
    double m_dDpiX = 200.0;
    double m_dDpiY = 200.0;

    void OnOK() override;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;
};

// The corner method (0 rounding, 1 chamfer) and size (mm of the sheet) the
// next corner rounding starts from; kept only while the program runs.
struct CornerValues {
    int method = 0;
    double sizeMm = 5.0;
};
CornerValues& CornerSettings();
void ResetCornerSettings();  // for tests

// Dialog 304: rounding (0) or chamfer (1) and its radius or depth, from
// the program's corner values unless the caller hands in a method and a
// radius (mm); after OK m_dRadius is the sheet length in the display unit.
class CDlgCorner : public ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgCorner(QWidget* parent = nullptr);
    CDlgCorner(int method, double radiusMm, QWidget* parent = nullptr);

    int m_nMethod = 0;
    double m_dRadius = 0.0;  // 3094, display unit
    int m_nUnit = 0;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;
};

// The document's requests (doc_services.h, raster_commands.h) answered with
// these dialogs, parented to parent: true on OK with the values chosen.
bool RunDocumentLineTypeDialog(int& type, int& width, QWidget* parent);
bool RunDocumentArrayCopyDialog(document::ArrayCopyValues& values, QWidget* parent);
bool RunDocumentResizeAllDialog(document::ResizeAllValues& values, QWidget* parent);

}  // namespace tw::dialogs

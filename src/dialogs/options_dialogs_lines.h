// The Options dialogs of lines, colours, point mode and filter size:
// CDlgLineType (358 "線種の設定") with CDlgPitch (380 "ピッチの設定"),
// CDlgColor (367 "色の設定"), CDlgPointMode (390 "ポイントモードの設定") and
// CDlgFilterSize (328 "フィルタサイズの設定"). Lengths are millimetres
// whatever the display unit. The line-type and point-mode dialogs apply
// their values themselves; the others hand them back to the caller.
#pragma once

#include <utility>
#include <vector>

#include "platform/ui/dialog_data.h"
#include "settings/line_tables.h"

class QWidget;

namespace tw::toolbars {
class CLineTypeComboBox;
}

namespace tw::dialogs {

// The millimetre limits of a typed length: one pixel and a million pixels
// at the active document's resolution (scaled), or at the default one.
void MmLimits(double& smallest, double& largest);

// The dashes of a pitch sample from left to right at scale pixels per
// millimetre: pairs of x from and to. Empty when no sample can be drawn
// (a negative pitch, or every pitch the type uses under half a pixel).
std::vector<std::pair<int, int>> PitchSample(int lineType, const double pitches[6], double scale, int left, int right);

class CDlgPitch : public ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgPitch(QWidget* parent = nullptr);

    // Pitches of the row that are negative or above the largest length
    // become 1.0 in row itself; then the row is both the edited and the
    // opening pitches.
    void SetPitches(int lineType, double row[6]);
    void GetPitches(double row[6]) const;

    double m_dP[6] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    double m_dOpening[6] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    int m_nLineType = 1;

    void OnChangeP(int i);
    // Pixels per millimetre of the screen the dialog shows on.
    double DeviceScale() const;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;

private:
    bool m_bLoading = false;
};

class CDlgLineType : public ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgLineType(QWidget* parent = nullptr);

    int m_nClass = 0;      // 3041
    int m_nLineType = 0;   // 3039
    int m_nWidthNo = 0;    // 3047
    double m_dWidth = 0;   // 3024
    double m_dMax = 0;     // 3045
    double m_dMin = 0;     // 3043
    double m_dCurWidth = 0;  // 3027
    CLineWidthTable m_widths;
    CDashTable m_dashes;

    void OnSelchangeWidthNo();
    void OnSelchangeLineType();
    void OnSelchangeNo();
    void OnKillfocusWidth();
    void OnKillfocusMax();
    void OnPitch();
    void OnOK() override;
    void OnSave() override;

    // Upper bound k (0-15) of the dialog's table; the 16th is its maximum.
    double Bound(int k) const;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Reads the fields and checks the class's bounds; false (the message
    // shown) when they do not hold.
    bool ReadAndCheck();
    void ShowClass(int index);
    void SetBound(int k, double value);
    bool Apply(bool save);

    toolbars::CLineTypeComboBox* types_ = nullptr;
    int m_nShownClass = 0;
    bool m_bLoading = false;
};

class CDlgColor : public ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgColor(QWidget* parent = nullptr);

    int m_bRasterSystem = 1;  // 3287 / 3289
    int m_bVectorSystem = 1;  // 3288 / 3291
    int m_nSelection = 0;     // 3054: palette index / 2
    int m_nGuideline = 0;     // 3057
    int m_nBackground = 0;    // 3059: 0 "白色", 1 "黒色"

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
};

class CDlgPointMode : public ui::Dialog {
    Q_OBJECT
public:
    // The angle step's edit: the dialog's own id.
    static constexpr int kAngleStep = 3540;

    explicit CDlgPointMode(QWidget* parent = nullptr);

    int m_bKind[5] = {};      // 3539 free, 3535 end, 3536 intersection, 3537 vertex, 3538 on element
    int m_nSearch = 1;        // 3533
    double m_dLineDeg = 45.0;

    void OnOK() override;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
};

class CDlgFilterSize : public ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgFilterSize(QWidget* parent = nullptr);

    double m_dWidth = 5.0;   // 3055
    double m_dHeight = 5.0;  // 3056

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
};

}  // namespace tw::dialogs

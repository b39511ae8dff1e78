// The drawing's scale and survey coordinates: the coordinate management
// (346 "座標管理"), the hub of the scale and coordinate commands, and the
// scale as a fraction (344 "尺度の設定"). Both act on the document they
// are given.
#pragma once

#include "platform/ui/dialog_data.h"

namespace tw::document {
class CSdrDoc;
}

namespace tw::dialogs {

// The coordinate parameters the dialog shows and hands back, in the order
// of the coordinate tool's record.
struct CoordManageParams {
    int scaleDen = 1;
    int scaleNum = 1;
    int unit = 2;
    int originX = 0, originY = 0;  // survey origin values
    double coordX = 0.0, coordY = 0.0;  // coordinate origin, sheet mm
    double coordThird = 0.0;
    int coordMode = 0;
};

class CDlgCoordManage : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int kScaleNum = 3245;
    static constexpr int kScaleDen = 3246;
    static constexpr int kOriginX = 3247;
    static constexpr int kOriginY = 3248;
    static constexpr int kUnit = 3268;  // hidden and off
    // Ids of our own: these buttons came without ids.
    static constexpr int kMeasure = 3261;
    static constexpr int kPick = 3266;
    static constexpr int kThreePoints = 3281;
    static constexpr int kResetOrigin = 3283;

    // Result codes besides DoModal's.
    static constexpr int kResultOk = 0, kResultCancel = 2, kResultMeasure = 3, kResultPick = 4,
                         kResultThreePoints = 5;

    // Starts from doc's values (the active drawing's without one).
    explicit CDlgCoordManage(document::CSdrDoc* doc, QWidget* parent = nullptr);

    // A record to show in place of the drawing's values.
    void SetParams(const CoordManageParams& params);

    void OnOK() override;
    void OnCancel() override;
    void OnMeasure() { EndWith(kResultMeasure); }
    void OnPick() { EndWith(kResultPick); }
    void OnThreePoints() { EndWith(kResultThreePoints); }
    // After the question: the survey origin of the raster's foot, applied at once.
    void OnResetOrigin();

    CoordManageParams m_params;
    int m_nResult = kResultCancel;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    void EndWith(int code);
    void ApplyOrigin();

    document::CSdrDoc* m_pDoc;
};

// Dialog 344: "尺度 = " a "/" b, each 0.1 to 32000; OK sets the drawing's
// scale. "測定" (3261) closes it without a check and sets m_bMeasure.
class CDlgScale : public ui::Dialog {
    Q_OBJECT
public:
    static constexpr int kLeft = 3245;
    static constexpr int kRight = 3246;
    static constexpr int kMeasure = 3261;

    // Starts from doc's scale (the active drawing's without one).
    explicit CDlgScale(document::CSdrDoc* doc, QWidget* parent = nullptr);

    void OnOK() override;
    void OnMeasure();

    double m_dLeft = 1.0;
    double m_dRight = 1.0;
    int m_bMeasure = 0;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;

private:
    document::CSdrDoc* m_pDoc;
};

// a / b as the integer fraction the drawing keeps: both made whole with one
// power of ten (at most six decimals, fewer when the result would not fit
// an int), then divided by their greatest common divisor. False when either
// is not above 0.
bool ScaleToFraction(double a, double b, int& num, int& den);

}  // namespace tw::dialogs

// CDlgHatchInterval (1073): the hatch style's 28 values, pattern by
// pattern. OK makes them current for the run; 保存(&S) also writes
// "HatchStyle". The table of fields per pattern is shared with the
// hatching page of the object panel.
#pragma once

#include "platform/ui/dialog_data.h"

namespace tw::dialogs {

// The nine patterns of the pattern lists, in their order.
inline constexpr int kHatchPatternCount = 9;
// The hatch kind of each list item (塗りつぶし is 15).
extern const int kHatchPatternKinds[kHatchPatternCount];
// The list item of a hatch kind, -1 for one the lists do not offer (0 reads as 15).
int HatchPatternItem(int kind);

// One field of a pattern: its label, the hatch-style index it shows and
// its range. label null: the field is unused.
struct HatchField {
    const char* label;
    int styleIndex;
    double minimum;
    double maximum;
};
extern const HatchField kHatchFields[kHatchPatternCount][5];
// The number of fields pattern item uses.
int HatchFieldCount(int item);

class CDlgHatchInterval : public ui::Dialog {
    Q_OBJECT
public:
    explicit CDlgHatchInterval(QWidget* parent = nullptr);

    int m_nPattern = 0;
    double m_dValue[5] = {};
    double m_dStyle[28] = {};

    void OnOK() override;
    void OnSave() override;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;

private:
    void OnSelchangePattern(int index);
    void RefreshFields();
    void SetFieldLabels();
    void ShowPatternValues();
    bool Apply();

    bool m_bLoading = false;
};

}  // namespace tw::dialogs

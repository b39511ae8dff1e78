// CDlgPropFill (1049): the pattern and pattern values of the selected
// hatchings. The values typed for each pattern are kept while the user
// tries others; only ticked fields are written, into every loop of the
// pattern shown.
#pragma once

#include "dialogs/prop_sheet.h"

class QComboBox;

namespace tw::dialogs {

class CDlgPropFill : public CDlgPropPageBase {
    Q_OBJECT
public:
    CDlgPropFill();
    bool OnApply() override;

    int m_nPattern = 0;  // the hatch kind shown; 0 is the solid fill, -1 none
    double m_dValue[5] = {};
    double m_dStore[28] = {};  // the hatch style's layout
    int m_bUniform = 0;

    void RefreshFields();

protected:
    void BuildControls() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnInitDialog() override;

private:
    void OnSelchangePattern();
    void SetFieldLabels();
    void ShowPatternValues();
    // save: V1..Vn into the store of the shown pattern; else back.
    void ExchangePatternValues(bool save);

    QComboBox* m_pCombo = nullptr;
};

}  // namespace tw::dialogs

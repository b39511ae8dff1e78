// CDlgPropAttr, page 1041 "色と線形" of the object panel: the line type
// (4006, tick 4010), line width (4007, tick 4012) and layer (4008, tick 4014)
// of the selected entities. A choice ticks its box; only ticked choices are
// written, the layer with that layer's colour.
#pragma once

#include "dialogs/prop_sheet.h"

class QComboBox;

namespace tw::toolbars {
class CLayerComboBox;
class CLineTypeComboBox;
}  // namespace tw::toolbars

namespace tw::dialogs {

class CDlgPropAttr : public CDlgPropPageBase {
    Q_OBJECT
public:
    static constexpr int kNotApplicable = -1000;

    CDlgPropAttr();

    int m_nLineType = -1;
    int m_nLineWidth = -1;
    int m_nLayer = -1;

    bool OnApply() override;
    // Some ticked box has a choice.
    bool WantsApply() const override;
    // The values of the first entity; kNotApplicable where the selection's
    // kinds leave a value open (Filling of the page).
    void FillFromEntities();
    bool ApplyToEntities();

protected:
    void BuildControls() override;
    void OnInitDialog() override;

private:
    // The choice of a combo while its box is ticked, else -1.
    int Chosen(const QComboBox* combo, int tickId) const;
    void OnSelchangeLineType() { SetTicked(4010, true); }
    void OnSelchangeLineWidth() { SetTicked(4012, true); }
    void OnSelchangeLayer() { SetTicked(4014, true); }

    toolbars::CLineTypeComboBox* types_ = nullptr;
    QComboBox* widths_ = nullptr;
    toolbars::CLayerComboBox* layers_ = nullptr;
};

}  // namespace tw::dialogs

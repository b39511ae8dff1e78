// COpOffset: copies of a picked chain at growing distances to one side.
// Steps below 10 are the contour pick's; 10 waits for the side, 11 for the
// distance, 12 makes one copy per Enter or 配置.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/contour_pick.h"

namespace tw::tools {

class COpOffset : public COpContourPick {
public:
    std::string GetToolName() const override;
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    const int* GetInputFields(int* count) const override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;
    int OnOptionChanged(int controlId) override;
    int NeedsClosedTrace() override { return 0; }

    int m_nSide = 1;
    int m_nChainKind = 0;
    double m_dDistance = 5.0;
    double m_dAccumulated = 0.0;

private:
    int SidePoint(const CDPoint& p);
    // One copy a further distance out; the number of entities added.
    int MakeCopy();
    int Chain(std::vector<std::int32_t>& order) const;
};

}  // namespace tw::tools

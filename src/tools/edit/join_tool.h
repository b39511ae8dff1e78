// The join tool (33761): an end of a line or open polyline is picked, then
// a second such element; both are replaced by one element from the far end
// of the first through the picked ends to the far end of the second, which
// then stands as the first of the next join.
#pragma once

#include "tools/operate.h"

namespace tw::tools {

inline constexpr int kCmdJoin = 33761;

class COpJoin : public VCZOperate {
public:
    std::string GetToolName() const override { return "連結"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint*) override { return 1; }
    int OnValueEntered() override;

    int m_nFirst = -1;     // list index of the first element
    int m_nFirstEnd = -1;  // its joined end: line 0 start, 1 end; polyline 0 first, else last vertex

    // Which end of e is nearer p: line 1 (end, on a tie) or 0; open
    // polyline its last index (on a tie) or 0; -1 for anything else.
    static int NearestEnd(const CElement* e, const CDPoint& p);

private:
    int PickFirst(const CDPoint& p);
    int Join(const CDPoint& p);
    // Centres the view on p when p lies outside its visible part, then puts the cursor there.
    void ShowPoint(const CDPoint& p, bool warp);
    void Restart();
};

}  // namespace tw::tools

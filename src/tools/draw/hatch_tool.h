// COpHatch: the closed loops the contour pick accepts become the loops of a
// working hatching, shown with a fixed grid preview; 終了 or 配置 gives
// every loop the pattern of the command line's list and adds the hatching.
#pragma once

#include <memory>
#include <vector>

#include "entities/elem_fill.h"
#include "tools/contour_pick.h"

namespace tw::tools {

// The command line's pattern list.
inline constexpr int kOptionHatchPattern = 106;

// The points one piece of a loop adds: a straight piece its start (first
// piece only) and end, a piece of an entity all its points, curves
// flattened with the chord error of ArcStepAngle.
void PieceToPoints(const CContourPiece& piece, const CContourSource* source, bool first, std::vector<CDPoint>& out);

class COpHatch : public COpContourPick {
public:
    ~COpHatch() override;
    std::string GetToolName() const override;
    const int* GetInputFields(int* count) const override;
    int OnOptionChanged(int controlId) override;
    void DrawPicked(CDrawContext* ctx) override;
    void OnPickChanged(int added) override;

    std::unique_ptr<CElemFill> m_pFill;

private:
    void Place();
};

}  // namespace tw::tools

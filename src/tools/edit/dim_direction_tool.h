// The measurement change (33758 horizontal, 33759 vertical, 33760 free): two
// measuring points and a measure mark show a length; the user marks the
// affected points of the entities with rectangles and types a new length,
// and every affected point moves by one offset along the measured
// direction so that the length becomes the new one.
#pragma once

#include <vector>

#include "tools/op_cmd_manager.h"
#include "tools/operate.h"

namespace tw {
class CElement;
class CElemMeasure;
}  // namespace tw

namespace tw::tools {

inline constexpr int kCmdDimHorizontal = 33758;
inline constexpr int kCmdDimVertical = 33759;
inline constexpr int kCmdDimFree = 33760;

// Steps: 0 P1, 1 P2, 2 the mark's place, 3 a range's first corner, 4 its
// second (5 while the range is applied).
class COpDimDirection : public VCZOperate, public DirectionMarks {
public:
    struct PointRecord {
        int index;  // the point's index in its entity, -1 for none
        CDPoint point;
    };
    struct Affected {
        int index;  // in the drawing's list
        CElement* entity;
        std::vector<PointRecord> points;
    };

    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    std::string GetToolName() const override { return "測定変更"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    // The mark and the affected points go with the tool.
    void End() override;

    // An X of half-size 5 logical units at every recorded point.
    void DrawMarks(CDrawContext* ctx) override;

    CDPoint m_ptA, m_ptB;
    double m_dValue = 0.0;
    CDPoint m_pt1, m_pt2, m_ptD;
    int m_bMarkAdded = 0;
    int m_bAddMode = 1;
    int m_bDialogOpen = 0;
    CElemMeasure* m_pMark = nullptr;
    std::vector<Affected> m_affected;

private:
    // 0 horizontal, 1 vertical, 2 free.
    int Mode() const;
    bool AddMark();
    void RunDialog();
    void Collect();
    void Release();
    void Apply();
    void AddPoint(int listIndex, CElement* e, int index, const CDPoint& p);
    void RemoveMarkAndPoints();
    bool Inside(const CDPoint& p) const;
};

void RegisterDimDirectionTool();

}  // namespace tw::tools

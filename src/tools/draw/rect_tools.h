// The rectangle tools: an axis-parallel rectangle by two diagonal corners
// (33525) and a rectangle of given sides and rotation placed by its centre
// or lower-left corner, as often as the user clicks (33526, its values
// from CDlgRectangle). Each rectangle is four lines in one undo record of
// kind 26.
#pragma once

#include "tools/operate.h"

namespace tw::tools {

inline constexpr int kCmdRect = 33525;
inline constexpr int kCmdRect2Side = 33526;

class COpRect : public VCZOperate {
public:
    std::string GetToolName() const override { return "矩形"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;

    CDPoint m_first;
    CDPoint m_second;
};

class COpRect2Side : public VCZOperate {
public:
    std::string GetToolName() const override { return "2辺長さ矩形"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int Begin(document::CSdrDoc* doc, int commandId) override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;

    // The outline placed at p: its lower-left corner as shown at rotation
    // 0 first, then counter-clockwise as shown; the fifth repeats the first.
    void ComputeOutline(const CDPoint& p);

    CDPoint m_pts[5];
    double m_width = 100.0;   // mm
    double m_height = 100.0;  // mm
    double m_angle = 0.0;     // degrees, counter-clockwise as shown
    int m_lowerLeft = 0;      // 1: placed by the lower-left corner, else by the centre

private:
    // The values dialog; on OK the values are taken and the outline put at
    // the mouse cursor.
    bool RunDialog();
};

}  // namespace tw::tools

// The polyline height assignment (33752), for the contour lines of a map: a
// click on one polyline gives it a height; a line dragged across several
// numbers them from the start of the drag with a base height and an
// increment. The polylines go to the contour layers "主曲線レイヤ" and
// "計曲線レイヤ", which are made when missing.
#pragma once

#include <string>
#include <vector>

#include "tools/operate.h"

namespace tw {
class CElemPoly;
}

namespace tw::tools {

inline constexpr int kCmdPolyHeight = 33752;

// Whether a is an exact multiple of b (with b 0: only a 0 is).
bool MultipleRemainder(double a, double b);
// A number as atof reads it, in the C locale whatever the program's: the
// longest number at the start after blanks, 0 when there is none.
double ReadCNumber(const std::string& text);

// Steps: 0 waiting for a press, 1 the line follows the cursor, 2 only
// while the height dialog is open.
class COpPolyHeight : public VCZOperate {
public:
    struct Picked {
        int index;
        double distance;
    };

    std::string GetToolName() const override { return "ポリライン高さ"; }
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnLButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnLButtonUp(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnRButtonDown(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnTrackRaw(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnEnter(ToolView* view) override;

    // The distance from start to the nearest point where the polyline
    // crosses the segment start-end (into at), -1 when it does not cross.
    static double CrossingDistance(const CElemPoly& poly, const CDPoint& start, const CDPoint& end, CDPoint* at);

    CDPoint m_ptStart, m_ptEnd;
    double m_dBase = 0.0;  // metres
    double m_dSingle = 0.0;
    double m_dIncrement = 1.0;
    std::string m_strIndex;  // never changed: the index field starts empty
    std::vector<Picked> m_picked;
    bool m_bSeries = false;

private:
    void StartLine(const CDPoint& p);
    void EndLine(const CDPoint& p);
    // Makes the contour layers the dialog's answer asks for.
    void AddContourLayers(bool indexWanted);
    void Finish();
};

void RegisterPolyHeightTool();

}  // namespace tw::tools

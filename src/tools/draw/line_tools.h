// The line tools: a single line or a chain of lines from points (33521,
// 33522), a line from a point to where it touches a picked object (33523),
// and a line touching two picked curves (33524). Each holds a working line,
// the rubber band and the template of every line it adds (one undo record
// of kind 25 each). Step 0 waits for the first input, step 1 for the second.
#pragma once

#include "entities/elem_basic.h"
#include "tools/operate.h"
#include "tools/pick_handle.h"

namespace tw::tools {

inline constexpr int kCmdSingleLine = 33521;
inline constexpr int kCmdContinuousLine = 33522;
inline constexpr int kCmdLinePointTangent = 33523;
inline constexpr int kCmdLineTwoTangents = 33524;

// What the three share: the working line, its adding, the typed point (a
// click at that point without keys) and the back step.
class CLineToolBase : public VCZOperate {
public:
    int Begin(document::CSdrDoc* doc, int commandId) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnValueEntered() override;

    const CElemLine& WorkingLine() const { return m_line; }

protected:
    // The working line with the current attributes, added as a copy; its
    // end becomes the document's last point. The list's answer.
    int AddLine();
    // The tool's picks let go (the back step and an added line).
    virtual void ClearPicks() {}

    CElemLine m_line;  // m_start, m_end: the tool's two points
};

class COpLine : public CLineToolBase {
public:
    std::string GetToolName() const override;
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
};

class COpLinePtTan : public CLineToolBase {
public:
    std::string GetToolName() const override;
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    // The free cursor point while the object is wanted.
    int GetPointKind() override { return m_nStep == 1 ? 2 : 0; }

    // The picked object, null when none is held or it is gone.
    CElement* Picked();

protected:
    void ClearPicks() override { m_pick.Clear(); }

private:
    // Picks the object nearest end and, when it can take the line, puts
    // the tangent end into end; false (pick cleared) when there is none or
    // the start lies inside it.
    bool TouchNearest(CDPoint& end);

    CPickHandle m_pick;
};

class COpLine2Tan : public CLineToolBase {
public:
    std::string GetToolName() const override;
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int GetPointKind() override { return 2; }

    // The picked objects, null when none is held or it is gone.
    CElement* FirstObject();
    CElement* SecondObject();

protected:
    void ClearPicks() override {
        m_first.Clear();
        m_second.Clear();
    }

private:
    // Picks the second object nearest end; 1 with end on it and the common
    // tangent found (start and end its touching points), 2 with end on it
    // and no tangent, 0 when the pick is refused (end untouched).
    int TouchSecond(CDPoint& start, CDPoint& end);

    CPickHandle m_first;
    CPickHandle m_second;  // the entity last picked as second object
};

}  // namespace tw::tools

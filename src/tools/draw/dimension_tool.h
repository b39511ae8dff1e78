// The dimension tool (33590-33598, 33600, 33601, "寸法形状線"): one class
// for eleven commands, each a kind fixed by the command id. A dimension is
// a run of plain lines, arcs, circles and one text added under one undo
// record of kind 27 whose code tells undo how many entities to take back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "geometry/point.h"
#include "platform/gdi/log_font.h"
#include "settings/settings.h"
#include "tools/op_cmd_manager.h"
#include "tools/operate.h"

namespace tw {
class CElement;
class CElemLine;
class CElemText;
}

namespace tw::tools {

// Kind numbers of the building operations.
enum DimKind {
    kDimHorizontal = 0,
    kDimRadius = 1,
    kDimDiameter = 2,
    kDimLeader = 3,
    kDimBalloon = 4,
    kDimVertical = 5,
    kDimAligned = 6,
    kDimAngle = 7,
    kDimArcLength = 8,
    kDimMarker = 9,
    kDimChamfer = 10,
};

// The kind of a command id, -1 for another id.
int DimKindOfCommand(int commandId);
// The record code's group of a kind: 0 linear, angle, arc length; 1 radius,
// chamfer; 2 diameter; 3 leader; 4 balloon, marker.
int DimGroupOfKind(int kind);

namespace dim {

struct Segment {
    CDPoint a, b;
};

// The extension line of measured point q whose dimension line passes q2,
// along u with signed offset s.
Segment ExtensionLine(const CDPoint& q, const CDPoint& q2, const CDPoint& u, double s,
                      const settings::DimensionStyle& style);
// The lines of one terminal symbol at end e of a line whose other end is o:
// two barbs, one slash, or nothing for the circle (its radius is
// length / 6 about e).
std::vector<Segment> TerminalLines(const CDPoint& o, const CDPoint& e, const settings::DimensionStyle& style);
// The measured length in the display unit as the dimension text shows it
// (cp932), with the kind's prefix: "R", "φ", "C". Pixel: whole pixels.
std::string FormatLength(int kind, double mm);
// "%.6f°" of the sweep (cp932).
std::string FormatAngle(double radians);
// Aligned corners: P0, P0 + h n, P1 + h n, P1.
void AlignedPoints(const CDPoint& p0, const CDPoint& p1, const CDPoint& p2, CDPoint out[4]);

}  // namespace dim

class COpDimension : public VCZOperate, public DimensionLabels {
public:
    COpDimension();
    ~COpDimension() override;

    std::string GetToolName() const override;
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int Begin(document::CSdrDoc* doc, int commandId) override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnHover(unsigned flags, gdi::Point mouse, ToolView* view) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;
    int GetPointKind() override;

    // DimensionLabels: only records made by this object's continuous labels step.
    void PrevLabel(long owner) override;
    void NextLabel(long owner) override;
    long LabelToken() const { return m_token; }

    int Kind() const { return m_kind; }

    // The building operations: 1 built, 0 an entity was not added (the
    // drawing is left as before), -1 the dialog was cancelled.
    int BuildHorizontal(CDRect* box);
    int BuildVertical(CDRect* box);
    int BuildAligned(CDRect* box);
    int BuildRadius(CDRect* box);
    int BuildDiameter(CDRect* box);
    int BuildAngle(CDRect* box);
    int BuildArcLength(CDRect* box);
    int BuildChamfer(CDRect* box);
    int BuildLeader(CDRect* box);
    int BuildBalloon(int kind, CDRect* box);

    int GetPickedCircle(CDPoint* centre, double* radius) const;
    // The measured arc's ends in order and the dimension arc's ends.
    void GetArcLengthPoints(CDPoint out[4]);
    int AskDimensionText(int kind, const CDPoint& s, const CDPoint& t);
    int AskLabelText(int kind);
    std::string FormatLabel();
    void SetCounterFromSeed();

    CDPoint m_pt[6];
    std::string m_strDimText;  // cp932
    gdi::LOGFONT m_lfDim;
    int m_nPicked = -1;
    double m_dPickedRadius = 0;
    // Label state (balloons and markers).
    int m_nLabelMode = 0;  // 0 dialog, 1 continuous
    int m_nCounter = 1;
    int m_nLabelStep = 1;
    int m_bLetters = 0;
    int m_nDigits = 1;
    std::string m_strSeed = "a";
    int m_bAffixes = 0;
    std::string m_strPrefix, m_strSuffix;

private:
    struct Pending;
    int Commit(Pending& plan, CDRect* box);
    int AddOne(std::unique_ptr<CElement> e, CDRect* box);
    int AddTerminals(int kind, const CDPoint& s, const CDPoint& t, CDRect* box);
    int AddArcTerminals(const CDPoint& c, const CDPoint& a, const CDPoint& b, CDRect* box);
    // The dimension text as an entity along dir with its height and width; null without a view.
    std::unique_ptr<CElemText> MakeText(const CDPoint& dir);
    // An empty text tells the record one entity is missing and answers 1.
    int AddLineText(int kind, CElemLine* line, CDRect* box);
    int AddArcText(const CDPoint& c, const CDPoint& a, const CDPoint& b, double r, CDRect* box);
    int AddCircleText(const CDPoint& c, double rho, CDRect* box);
    void Build(unsigned flags);
    int RunLabelDialog(int kind);
    void DrawAngleBand(gdi::Dc& dc, CDrawContext* ctx);
    void DrawArcLengthBand(gdi::Dc& dc, CDrawContext* ctx);

    int m_kind = 0;
    long m_token = 0;
    long m_recordOwner = 0;  // set while a continuous label is being added
};

}  // namespace tw::tools

// VCZOperate: the base class of every interactive tool. It fixes the step
// protocol (step 0 idle, each accepted input one step on, a right click one
// step back), draws the tool's feedback in XOR on the view's back buffer so
// that a second drawing erases it, snaps and reads typed input, keeps the
// command line and the status bar informed, and adds the entities a tool
// makes inside an undo record. Points are millimetres of the sheet, y down;
// mouse points are client pixels of the view with the MK_* key flags.
#pragma once

#include <initializer_list>
#include <string>

#include "document/doc_services.h"
#include "document/undo_manager.h"
#include "geometry/point.h"
#include "platform/gdi/types.h"
#include "platform/ui/command.h"
#include "tools/tool_view.h"

namespace tw {
class CElement;
struct CDrawContext;
}  // namespace tw

namespace tw::gdi {
class Dc;
}

namespace tw::document {
class CSdrDoc;
}

namespace tw::tools {

// Sent by the command-line bar when one of its option controls changed.
inline constexpr int kCmdOptionChanged = 33025;
// The coordinate-type option of the command line.
inline constexpr int kOptionCoordType = 101;

// Snap results (the document's m_nSnapResult).
inline constexpr int kSnapNone = 0;
inline constexpr int kSnapMouse = 1;
inline constexpr int kSnapKeyPoint = 2;
inline constexpr int kSnapIntersection = 4;
inline constexpr int kSnapVertex = 8;
inline constexpr int kSnapOnElement = 16;

// Kind bits of the point mode ("PntMode").
inline constexpr int kPointFree = 1;
inline constexpr int kPointEnd = 2;
inline constexpr int kPointIntersection = 4;
inline constexpr int kPointVertex = 8;
inline constexpr int kPointOnElement = 0x10;
inline constexpr int kPointSnapKinds = kPointEnd | kPointIntersection | kPointVertex | kPointOnElement;

// The cursors of a snapped point, plus the search area index 0-2.
inline constexpr int kCursorSnapKey = 3431;
inline constexpr int kCursorSnapOnElement = 3434;

// The pick tolerance of PickReferenceLine, millimetres.
inline constexpr double kReferencePickTolerance = 22.0;

// Set while the survey-coordinate option has switched the display unit to
// metres; the unit in force before.
extern int g_bSurveyUnitOverride;
extern int g_nSavedUnit;

// The point mode's search area index (0 large, 1 medium, 2 small); a stored
// value outside 0-2 reads as 1.
int PointSearchArea();

class VCZOperate : public ui::CommandMap {
public:
    VCZOperate();
    ~VCZOperate() override = default;
    VCZOperate(const VCZOperate&) = delete;
    VCZOperate& operator=(const VCZOperate&) = delete;

    int m_nCmdId = 0;
    CDPoint m_ptRaw;   // last mouse point, before snapping
    CDPoint m_ptSnap;  // the input point after snapping: the point a tool uses
    document::CSdrDoc* m_pDoc = nullptr;
    ToolView* m_pView = nullptr;  // the view of the last mouse event
    int m_nStep = 0;
    // Set between erasing and redrawing the feedback and while entities are
    // added: a repaint then leaves the feedback alone.
    int m_bBusy = 0;

    // The virtual operations, in their documented order. Texts are UTF-8.
    virtual int GetCommandId() const { return m_nCmdId; }
    virtual int GetStep() const { return m_nStep; }
    virtual std::string GetToolName() const { return {}; }
    virtual std::string GetStepCaption() const { return {}; }
    virtual std::string GetStepPrompt() const;
    // The option controls (ids 101-108) the command line shows for the tool.
    virtual const int* GetInputFields(int* count) const;
    virtual int Begin(document::CSdrDoc* doc, int commandId);
    virtual void End();
    virtual int DrawFeedback(CDrawContext* ctx);
    // Draws the feedback on the view's back buffer; drawn twice it is gone.
    // 0 without a view.
    virtual int ToggleFeedback();
    virtual int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped);
    virtual int OnBackStep(unsigned flags, gdi::Point mouse);
    virtual int OnHover(unsigned flags, gdi::Point mouse, ToolView* view);
    virtual int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped);
    virtual int OnValueEntered();
    virtual void ComputeSnapPoint(unsigned flags, gdi::Point mouse, ToolView* view);
    virtual int OnOptionChanged(int controlId);
    virtual int OnLButtonDblClk(unsigned flags, gdi::Point mouse, ToolView* view);
    virtual int OnLButtonDown(unsigned flags, gdi::Point mouse, ToolView* view);
    virtual int OnLButtonUp(unsigned flags, gdi::Point mouse, ToolView* view);
    virtual int OnRButtonDown(unsigned flags, gdi::Point mouse, ToolView* view);
    virtual int OnRButtonUp(unsigned flags, gdi::Point mouse, ToolView* view);
    virtual int OnMouseMove(unsigned flags, gdi::Point mouse, ToolView* view);
    virtual int OnTrackRaw(unsigned flags, gdi::Point mouse, ToolView* view);
    // Non-zero when the tool set a cursor of its own.
    virtual int OnSetCursor(ToolView* view, int hitTest);
    // The element intersections are also sought with (the circle of an arc being built).
    virtual CElement* GetSnapReference() { return nullptr; }
    virtual int GetSnapFlags();
    // What kind of point the current step wants: 0 as the point mode says,
    // 1, 2, 5 free points only, 3, 6 no snapping, 4 snapping with free points.
    virtual int GetPointKind() { return 0; }
    virtual void Execute(unsigned flags) { (void)flags; }
    virtual int OnCtrlArrow(int commandId);
    virtual int OnEnter(ToolView* view);
    virtual void UpdateCommandLine(int focus);
    virtual void ShowStatusPrompt();
    virtual void RefreshPrompt(int focus);
    // 5 when a view of the document is activated, 0 when deactivated.
    virtual void OnViewActivate(int state) { (void)state; }
    // Whether the command line's edit is enabled at this step: by default
    // while the step has a caption; a step that reads typed values without
    // one says so here.
    virtual bool TakesTypedInput() const { return !GetStepCaption().empty(); }

    // Services of the derived tools.
    // The pick tolerance becomes 8 device pixels of the view in millimetres.
    void UpdatePickTolerance(ToolView* view);
    void UpdateCursor(ToolView* view);
    // The snap result; snapped receives the point found (raw when none).
    int SnapPoint(int kindBits, CDPoint* raw, CDPoint* snapped, int raster);
    int SnapToRaster(int kindBits, CDPoint* raw, CDPoint* snapped);
    int SnapToElements(int kindBits, CDPoint* raw, CDPoint* snapped);
    // The typed point of the command line as a sheet point; a typed-input code.
    int ReadPointInput(CDPoint* out);
    // The typed point as a click there without keys. False after an input
    // error (shown); else *answer, when given, holds OnPoint's.
    bool TypedPointAsClick(int* answer = nullptr);
    // One typed value: as typed when raw is set, else a length in millimetres.
    int ReadValueInput(double* value, int raw);
    int ShowInputError(int code);
    void SetLastPoint(const CDPoint& point);
    // Layer and colour of the active layer, the current line type and width.
    void ApplyCurrentAttributes(CElement* e);
    // Adds e inside one undo record of undoKind (negative: 25, one entity
    // added); the answer is the entity list's. Without clone the tool hands
    // e over: the list owns it, and when the list refuses it, it is
    // destroyed. With clone a copy is added and the caller keeps e.
    int AddElement(CElement* e, int clone, int undoKind, const document::UndoArg& undoParam);
    // The same for count entities in one record and one view update. Kinds
    // 26 and 36 ignore undoParam: their record opens after the appends with
    // the number appended, and none is made when nothing was.
    int AddElements(CElement** list, int count, int clone, int undoKind, int undoParam);
    // Whether feedback may be drawn through ctx: on a raster display only,
    // never into a print or its preview.
    static bool Drawable(const CDrawContext* ctx);
    // Drawing in logical units of the tool's view; nothing without a view.
    void XorLine(gdi::Dc* dc, const CDPoint& a, const CDPoint& b);
    void XorRect(gdi::Dc* dc, const CDPoint& a, const CDPoint& b);
    // colourIndex below 0: the entity's own colour.
    void XorElement(gdi::Dc* dc, CElement* e, int colourIndex, int shadow);
    // pen null: the shared XOR pen; shadow moves the outline 2 units right and down.
    void XorDrawElement(gdi::Dc* dc, CElement* e, int rop, const gdi::Pen* pen, int shadow);
    void XorCross(gdi::Dc* dc, const CDPoint& p, int skip);
    // The edit tools' X mark: four strokes from p to (x ± g, y ± g) in
    // logical units, g = XMarkHalfSize(), copy mode in the feedback pen.
    void DrawXMark(gdi::Dc* dc, const CDPoint& p);
    // The Ctrl key's angle step: with MK_CONTROL in flags, pt is turned about
    // base to the nearest multiple of the angle step, its distance kept
    // (SnapAngle). With mouse (tracking), the cursor is then moved onto the
    // turned point when that lies more than 5 client pixels from mouse in x
    // or y. Answers whether Ctrl was held.
    bool ApplyAngleStep(unsigned flags, const CDPoint& base, CDPoint& pt, const gdi::Point* mouse);
    // The object a tangent tool touches: the entity nearest p on a visible
    // layer, guidelines only while shown, with no distance limit; its point
    // nearest p in nearest. Null when none counts.
    CElement* PickTouchObject(const CDPoint& p, CDPoint* nearest);
    // The type code of the entity hit at p with its list index, 0 when none.
    int PickElementKind(const CDPoint& p, int* index);
    // The list index of the nearest line, polyline segment or guideline
    // within 22 mm, with its two points in out; below 0 when none is found.
    // filter 0: all three, 1: no guidelines, 2: guidelines only.
    int PickReferenceLine(const CDPoint& p, CDPoint out[2], int filter);
    // Command 33025.
    void OnOptionChange();

private:
    // A draw context of the tool's view on dc; false without a view.
    bool ViewContext(gdi::Dc& dc, CDrawContext& ctx) const;
};

// A tool's caption for its step: the first text for a step out of range.
std::string StepText(int step, std::initializer_list<const char*> texts);

// The half-size of the X marks, shared by every edit tool.
int& XMarkHalfSize();

namespace operate_testing {
// Forgets the survey-unit switch.
void ResetModuleState();
}  // namespace operate_testing

}  // namespace tw::tools

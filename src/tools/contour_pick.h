// COpContourPick: the base of the tools that work on areas or outlines
// (hatching, offset). It collects closed loops in a contour set by one of
// five pick kinds chosen on the command line: the contour around a click
// (kinds 0 and 1), a free trace along chosen entities (2), a list of points
// (3), or points and the vertices of clicked polylines (4). Points are sheet
// millimetres, y down.
#pragma once

#include <string>
#include <vector>

#include "entities/contour_set.h"
#include "tools/operate.h"

namespace tw {
class CElemList;
}

namespace tw::tools {

// The option controls of the pick kind, the end button and the placing button.
inline constexpr int kOptionPickKind = 104;       // 自動閉ﾙｰﾌﾟ, 任意ﾄﾚｰｽ, 点ﾘｽﾄ, ﾎﾟﾘﾗｲﾝと点ﾘｽﾄ
inline constexpr int kOptionTraceKind = 105;      // 自動ﾄﾚｰｽ, 任意ﾄﾚｰｽ
inline constexpr int kOptionFinish = 107;         // 終了
inline constexpr int kOptionPlace = 108;          // 配置
// The flag of a point typed on the command line rather than clicked.
inline constexpr unsigned kTypedPoint = 0x20;

class COpContourPick : public VCZOperate {
public:
    COpContourPick();
    ~COpContourPick() override;

    std::string GetToolName() const override;
    std::string GetStepCaption() const override;
    std::string GetStepPrompt() const override;
    int Begin(document::CSdrDoc* doc, int commandId) override;
    int DrawFeedback(CDrawContext* ctx) override;
    int OnPoint(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnBackStep(unsigned flags, gdi::Point mouse) override;
    int OnTrack(unsigned flags, gdi::Point mouse, CDPoint* raw, CDPoint* snapped) override;
    int OnValueEntered() override;
    int OnOptionChanged(int controlId) override;
    int GetPointKind() override;
    // A click that found no contour is told in the status bar until the next input.
    void ShowStatusPrompt() override;

    // For the derived tools. 1: a free trace counts only when it closes on itself.
    virtual int NeedsClosedTrace() { return 1; }
    // The picked loops and the trace under construction, in XOR.
    virtual void DrawPicked(CDrawContext* ctx);
    // added 1: a loop or trace went into m_contours; 0: one was removed.
    virtual void OnPickChanged(int added) { (void)added; }

    // The kind the command line's option controls choose (3 without a bar).
    int GetPickKind() const;
    // Back to an empty trace and point list at stage 0; contours too: m_contours is emptied.
    void Reset(int contours);
    // Kinds 3 and 4: 0 no point, -1 fewer than 3, 1 enough; kind 2: 1 when an
    // open trace would count; kinds 0 and 1: 0.
    int CheckInputComplete();

    int m_nPickKind = 0;
    int m_nTraceStage = 0;
    CElemList* m_pPickList = nullptr;
    CContourSource m_source;  // the list both sets read their entities from
    CContourSet m_contours;
    CContourSet m_trace;
    std::vector<CDPoint> m_points;
    CDRect m_rcBounds;
    CElement* m_pHilite = nullptr;
    int m_nHilite = -1;
    CDPoint m_ptCursor;
    int m_nPolyPoints = 0;

protected:
    // The pieces of a set marked in XOR.
    void DrawPieces(CDrawContext* ctx, const CContourSet& set);
    // The point list grows by 256 entries at a time; a list that cannot grow stays as it was.
    void AddPoint(const CDPoint& p);
    void SetPoint(std::size_t i, const CDPoint& p);

private:
    int PickContour(unsigned flags, const CDPoint& snapped);
    int TracePoint(const CDPoint& raw, const CDPoint& snapped);
    int ListPoint(unsigned flags, const CDPoint& raw, const CDPoint& snapped);
    // The trace becomes a loop of m_contours (or removes an equal one).
    void CloseTrace();
    // The highlighted entity is deselected and shown so.
    void ClearHilite();
    // Removes the last loop; false when there is none.
    bool RemoveLastLoop();
    void PointModeOn();
    // What the status bar says of a click at p that added or removed no
    // loop: nothing when p lies in a loop the search finds (one already
    // picked), else why none was found.
    std::string MissedContourNotice(const CDPoint& p);
    // p lies inside a closed polyline of a shown layer.
    bool InsideClosedPolyline(const CDPoint& p) const;

    std::string m_notice;
};

}  // namespace tw::tools

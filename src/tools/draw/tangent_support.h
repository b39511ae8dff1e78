// What the tangent arc and circle tools share: the objects they hold between
// inputs, a polyline narrowed to the one segment the solvers see, and the
// one-object constructions (centre and object, radius with an object and a
// point, two points and an object).
#pragma once

#include <memory>
#include <vector>

#include "entities/elem_basic.h"
#include "tools/pick_handle.h"

namespace tw::gdi {
class Dc;
}

namespace tw::tools {

class VCZOperate;

// Up to three picked objects, each held through a checked handle so that an
// undo or delete between two inputs leaves nothing dangling.
class CTangentPicks {
public:
    // The entity nearest p on a visible layer (guidelines while shown), with
    // no distance limit, becomes object k, its point nearest p in *nearest.
    // Refused, with object k let go, when there is none, when it is one of
    // the other objects or when it cannot be held (a group's member).
    CElement* Pick(VCZOperate& tool, int k, const CDPoint& p, CDPoint* nearest);
    // Object k while it is still in the drawing, else null.
    CElement* Get(VCZOperate& tool, int k);
    void Clear(int k) { m_held[k].Clear(); }
    void ClearFrom(int k) {
        for (int i = k; i < 3; ++i) m_held[i].Clear();
    }
    // Objects [from, to) drawn over in exclusive-or in their own colours.
    void Highlight(VCZOperate& tool, gdi::Dc* dc, int from, int to);

private:
    CPickHandle m_held[3];
};

// The object a solver is handed: e itself, or for a polyline a temporary
// line on the segment whose foot from `from` lies nearest `chooser` (the
// earlier of equals; a closed polyline's closing segment counts). The
// temporary line lives as long as this.
class SolverObject {
public:
    SolverObject(const CElement* e, const CDPoint& from, const CDPoint& chooser);
    // Null for no object or a polyline without a segment.
    const CElement* Get() const { return m_object; }

private:
    const CElement* m_object = nullptr;
    std::unique_ptr<CElemLine> m_segment;
};

// Where a circle centred at c may touch e: circles and arcs where the line
// through both centres meets them, the foot on a line's or guideline's
// line, the foot on each segment's line of a polyline, the two normal feet
// of an ellipse. Empty for other kinds and for c at a circle's centre.
std::vector<CDPoint> CentreContactCandidates(const CDPoint& c, const CElement* e);

// The centre of the circle of radius r through p touching e, picked at q
// (a polyline narrowed from q towards p). 0 when there is none.
int SolveRadiusPointTangent(double r, const CDPoint& q, const CDPoint& p, const CElement* e, CDPoint& centre);

// The circle through a and b touching e at about t (a polyline narrowed from
// a towards t). 0 (centre and radius untouched) when there is none.
int SolveTwoPointsTangent(const CDPoint& a, const CDPoint& b, const CDPoint& t, const CElement* e, CDPoint& centre,
                          double& radius);

// The circle through p touching e1 and e2, of radius r touching both, and
// touching all three, each object picked at its q (polylines narrowed to
// the segment through their q). 0 (results untouched) when there is none
// or an object is missing.
int SolveTwoTangentsPoint(const CDPoint& q1, const CDPoint& q2, const CDPoint& p, const CElement* e1,
                          const CElement* e2, CDPoint& centre, double& radius);
int SolveRadiusTwoTangents(double r, const CDPoint& q1, const CDPoint& q2, const CElement* e1, const CElement* e2,
                           CDPoint& centre);
int SolveThreeTangents(const CDPoint& q1, const CDPoint& q2, const CDPoint& q3, const CElement* e1,
                       const CElement* e2, const CElement* e3, CDPoint& centre, double& radius);

}  // namespace tw::tools

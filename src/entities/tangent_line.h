// The straight line touching two curves (circles, arcs, ellipses, elliptic
// arcs): the guideline and line tools' "two tangent objects" solver.
#pragma once

#include "geometry/point.h"

namespace tw {

class CElement;

// 2 with the tangent point on e1 and then on e2 in out; 0 when none is found
// or either element is not a curve. The picks choose among the tangents.
int GuideTangent(const CDPoint& pick1, const CDPoint& pick2, const CElement* e1, const CElement* e2, CDPoint out[2]);
// 1 with two points of the common tangent where the curves touch; 0 when
// they do not (or are concentric circles, or not curves). On entry out[0]
// selects the point on e2 and out[1] the point on e1.
int TouchTangentLine(const CElement* e1, const CElement* e2, CDPoint out[2]);

}  // namespace tw

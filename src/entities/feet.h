// Curve data and feet of a point on an element, read directly from the
// element kinds: the entry of the construction and intersection solvers.
// An arc counts as its full circle and an elliptic arc as its full ellipse.
#pragma once

#include "geometry/point.h"
#include "geometry/shapes.h"

namespace tw {

class CElement;
class CElemCirc;
class CElemOval;

// Fills what the kind has (arc, circle, ellipse, elliptic arc); other kinds
// write nothing. An ellipse's rotation of exactly 2pi reads as 0.
void GetCurveParams(const CElement* e, CDPoint* centre, CDPoint* start, CDPoint* end, double* a, double* b,
                    double* rotation);
// The foot of p on the element nearest (far: farthest) in the sense of the
// kind, q choosing among an ellipse's feet. Answers the distance from the foot
// to q (0 for straight kinds); aux receives the distance from p to the foot.
// Other kinds leave foot and aux and answer 0.
double NearFootOnElement(const CElement* e, const CDPoint& p, const CDPoint& q, CDPoint& foot, double& aux);
double FarFootOnElement(const CElement* e, const CDPoint& p, const CDPoint& q, CDPoint& foot, double& aux);
// 0 when the near foot is taken (strictly nearer q), 1 for the far foot.
int ChooseFootOnElement(const CElement* e, const CDPoint& p, const CDPoint& q, CDPoint& foot, double& aux);

ArcShape CircleAsArc(const CElemCirc& c);
EArcShape EllipseAsArc(const CElemOval& e);

// The element as a segment (line, guideline), an arc (arc, circle) or an
// elliptic arc (ellipse, elliptic arc); false for every other kind.
bool AsSegment(const CElement* e, CDPoint seg[2]);
bool AsArc(const CElement* e, ArcShape& arc);
bool AsEArc(const CElement* e, EArcShape& earc);

}  // namespace tw

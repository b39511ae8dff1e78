// The point functions of the endpoint, stretch and right-angle tools: which
// end of two to take, the point of an entity nearest a point, where a
// stretched segment meets a boundary, and the right-angle corners.
#pragma once

#include <vector>

#include "geometry/point.h"

namespace tw {
namespace document {
class CSdrDoc;
}
class CElement;
class CElemLine;
class CElemPoly;
}  // namespace tw

namespace tw::tools {

// The entity at index of doc's list when it is of type, else null.
CElement* EntityOfType(document::CSdrDoc* doc, int index, int type);

// The vertex of poly nearest p; the lowest index wins a tie.
int NearestVertex(const CElemPoly& poly, const CDPoint& p);

// a when |pa| is the smaller (farthest 0) or the larger (farthest 1) of
// |pa| and |pb|, else b; a wins a tie.
CDPoint PickEndPoint(const CDPoint& p, const CDPoint& a, const CDPoint& b, int farthest);

// The point of e nearest p: the clamped foot on a line, guideline or the
// nearest polyline segment (the first of equals), the point at the radius
// towards p on an arc's or circle's circle (outside an arc's span too), the
// foot on an ellipse or elliptic arc; p itself for any other kind.
CDPoint NearestPointOnElement(const CElement* e, const CDPoint& p);

// Where the line through a and b meets e, beyond both too, into out (which
// is replaced); answers the count. mode 1 levels b with a first (b.x + 10
// when they then meet), mode 2 plumbs it (b.y + 10), mode 0 keeps a-b.
// Lines, guidelines, arcs, circles, ellipses, elliptic arcs and polylines
// take part; other kinds give 0.
int ExtensionIntersections(CDPoint a, CDPoint b, const CElement* e, int mode, std::vector<CDPoint>& out);
// Every crossing of the line through a and b with the infinite line of each
// segment of poly (the closing one too when closed), appended to out.
int PolylineLineIntersections(const CDPoint& a, const CDPoint& b, const CElemPoly& poly, std::vector<CDPoint>& out);

// The corner of the axis box of the previews' starts nearer p, (S0.x, S1.y)
// on a tie; both previews end there. Answers the corner.
CDPoint RightAngleCorner(CElemLine preview[2], const CDPoint& p);
// The same corner for vertex v of poly from its neighbours (the index wraps).
CDPoint RightAngleCornerAtVertex(const CElemPoly& poly, int v, const CDPoint& p);

}  // namespace tw::tools

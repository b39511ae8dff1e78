// Where two elements of the drawing meet. Lines, guidelines, arcs, circles,
// ellipses and elliptic arcs take part; every other kind gives no point.
#pragma once

#include "geometry/point.h"

namespace tw {

class CElement;

// points needs room for 4. A mixed pair reports the same points in the same
// order whichever element comes first. Answers 1 when count >= 1.
int IntersectElements(const CElement* a, const CElement* b, unsigned short* count, CDPoint* points, int onBoth);
// The same, guidelines read as lines through their two points; answers the count.
int IntersectElementsWithGuides(const CElement* a, const CElement* b, CDPoint* points, int onBoth);

}  // namespace tw

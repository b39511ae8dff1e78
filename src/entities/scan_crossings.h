// Crossings of a horizontal scan line with elements and with loops of
// elements, for the contour search and the point-in-region test.
#pragma once

#include "geometry/point.h"
#include "geometry/scan_crossing.h"

namespace tw {

class CElement;
class CElemList;
class CCrossingList;

// 0, 1 or 2 crossings of y = c with e into out[0..] (owner not written);
// the polyline and the kinds without a curve give none.
int ElementScanCrossings(const CElement* e, double y, ScanCrossing* out);
// Adds to list the crossings of the line y = p.y strictly right of p with the
// elements elements[indices[i]], i < n, owned by indices[i]. An end of a
// line or guideline on it counts only when the other end has the larger y,
// so a vertex it passes through counts once. Answers 1 when the list holds
// a crossing afterwards.
int ScanLineCrossings(const CDPoint& p, CElement* const* elements, int n, const int* indices, CCrossingList* list);
// The cleaned crossings of one loop of n elements (gaps closed by straight
// segments) into arr, which needs room for 3 n + 3; owner = loop.
int LoopScanCrossings(int loop, int n, CElement* const* elements, double y, ScanCrossing* arr);
// The crossings of y = c with every loop of the list (loopCounts[k] elements
// for loop k, one loop after the other) merged into out sorted by x; out
// needs room for 3 N + 3 for N elements in all. Loops that reach beyond the
// list are not read.
int ScanLineCrossingsLoops(const CElemList* list, int loops, const int* loopCounts, double y, ScanCrossing* out);

}  // namespace tw

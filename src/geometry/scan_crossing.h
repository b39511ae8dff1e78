// Crossings of a horizontal scan line y = c: the crossing record, the
// crossing of one segment, sorted insertion and the cleaning of a loop's
// double reports at vertices.
#pragma once

#include <cstdint>

#include "geometry/point.h"

namespace tw {

struct ScanCrossing {
    double x = 0.0;
    double y = 0.0;
    std::int32_t owner = 0;
    // +1: the element runs through the line towards decreasing y, -1 towards
    // increasing y; +2 and -2: it only touches the line there.
    std::int32_t direction = 0;
};

// 1 and out.x, out.y, out.direction for the segment p->q; both ends count;
// a segment of equal end y never crosses.
int SegmentScanCrossing(double y, const CDPoint& p, const CDPoint& q, ScanCrossing* out);
// Inserts a run of k crossings sorted by x into arr[0..count); equal x go
// after those already there. arr needs room for count + k. Answers k.
int InsertCrossingsSorted(int count, ScanCrossing* arr, int k, const ScanCrossing* run);
// Cancels opposite reports and merges same-sense reports at one x; answers
// the number left (0 when fewer than two remain).
int CleanLoopCrossings(int count, ScanCrossing* arr);

}  // namespace tw

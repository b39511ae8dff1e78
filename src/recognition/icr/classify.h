// Normalisation of an extracted character to the 20 x 20 pattern grid and its
// classification against the references of the open training files under
// each orientation of the orientation list.
#pragma once

#include <list>
#include <vector>

#include "recognition/icr/icr_records.h"

namespace icr {

// Pixel box of a character, coordinates truncated to integers, and its
// centre (xmax - xmin) / 2 + xmin, (ymax - ymin) / 2 + ymin.
struct IcrBox {
    int xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    int cx = 0, cy = 0;
};
IcrBox BoxOf(const std::vector<gPoint>& points);

// Makes the normalised pattern of a character (points not empty). false when
// its extent, the larger of xmax - xmin and ymax - ymin, lies outside
// minSize..maxSize; the box is filled either way.
bool Normalise(const std::vector<gPoint>& points, int minSize, int maxSize, IcrRef* pattern, IcrBox* box);
// Sum of the squared cells divided by 400.
std::int32_t SumSquares(const IcrRef& pattern);

struct IcrMatch {
    char id[kIdLength] = {};  // empty without any reference
    int confidence = 0;       // 0-100
    int angle = 0;            // degrees
    int size = 0;
};

// Comparisons made (coarse) and those the coarse score let through (fine).
struct IcrClassifyStats {
    long long coarse = 0;
    long long fine = 0;
};

// The best reference for pattern u: every file (list order), every reference
// of it, every table. A reference whose size or gsize is below 1 takes the
// other value in place when it would win.
IcrMatch Classify(const IcrRef& u, std::list<IcrFileEntry>& files, const std::vector<IcrRotTable>& tables,
                  IcrClassifyStats* stats = nullptr);

}  // namespace icr

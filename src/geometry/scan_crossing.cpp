// Scan-line crossing records.
#include "geometry/scan_crossing.h"

namespace tw {

int SegmentScanCrossing(double y, const CDPoint& p, const CDPoint& q, ScanCrossing* out) {
    if (p.y == q.y) return 0;
    if (q.y <= p.y) {
        if (!(q.y <= y && y <= p.y)) return 0;
        out->direction = 1;
    } else {
        if (!(p.y <= y && y <= q.y)) return 0;
        out->direction = -1;
    }
    out->x = (y - p.y) * (q.x - p.x) / (q.y - p.y) + p.x;
    out->y = y;
    return 1;
}

int InsertCrossingsSorted(int count, ScanCrossing* arr, int k, const ScanCrossing* run) {
    if (k <= 0) return 0;
    if (count == 0 || arr[count - 1].x <= run[0].x) {
        for (int i = 0; i < k; ++i) arr[count + i] = run[i];
        return k;
    }
    int from = 0;
    for (int i = 0; i < k; ++i) {
        int pos = from;
        while (pos < count && !(arr[pos].x > run[i].x)) ++pos;
        for (int j = count; j > pos; --j) arr[j] = arr[j - 1];
        arr[pos] = run[i];
        ++count;
        from = pos + 1;
    }
    return k;
}

int CleanLoopCrossings(int count, ScanCrossing* arr) {
    if (count < 2) return 0;
    auto opposite = [](int a, int b) { return (a >= 1 && b <= -1) || (a <= -1 && b >= 1); };
    int w = 0, p = 0, q = 1;
    while (q < count) {
        if (arr[q].x - arr[p].x < 1e-6 && opposite(arr[p].direction, arr[q].direction)) {
            p = q + 1;
            q = q + 2;
            if (p == count - 1) arr[w++] = arr[p];
        } else {
            arr[w++] = arr[p];
            if (q == count - 1) arr[w++] = arr[q];
            p = q;
            q = q + 1;
        }
    }
    if (w < 2) return 0;
    for (int i = 1; i < w;) {
        const bool same = (arr[i - 1].direction > 0) == (arr[i].direction > 0);
        if (same && arr[i].x - arr[i - 1].x < 1e-6) {
            for (int j = i - 1; j + 1 < w; ++j) arr[j] = arr[j + 1];
            --w;
        } else {
            ++i;
        }
    }
    return w;
}

}  // namespace tw

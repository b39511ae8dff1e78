// The contour search around a clicked point (CContourSource::FindContourAt,
// declared with the contour set), the abort poll the GUI installs for it, and
// the test whether a point lies inside loops of elements.
#pragma once

#include "geometry/point.h"

namespace tw {

class CElemList;

// The only long loop of the entity layer polls this once per node; the GUI
// answers true when the first key-down waiting in the queue is Esc or a left
// or right button-down is waiting there, without taking it out.
class AbortPoll {
public:
    virtual ~AbortPoll() = default;
    virtual bool AbortRequested() = 0;
};

void InstallAbortPoll(AbortPoll* poll);  // null uninstalls
// 1 when the user asked to stop; 0 with no poll installed.
int PollAbort();

// 1 when p lies inside or on the boundary of the loops of list (loopSizes[k]
// elements for loop k, one after the other); factor widens the tests by
// factor * 1e-8. A list of one element asks that element.
int PointInRegion(const CElemList* list, const CDPoint& p, int loops, const int* loopSizes, double factor);

}  // namespace tw

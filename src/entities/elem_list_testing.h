// Test switches of the entities: appends that fail as when the list cannot
// grow, for the tests of the callers' refusal paths; the screen's small
// curves drawn as elsewhere, for comparing pictures.
#pragma once

namespace tw::elem_list_testing {

// The n-th append to any list from now on (1: the next) fails:
// CElemList::AddElement answers 0 and leaves the entity to the caller. 0
// switches it off; it is off again once it has struck.
void FailNthAppend(int n);

// Whether curves of a few pixels on the screen are drawn coarser, from few
// chords set as short lines (the default), or as everywhere else.
void CoarseSmallCurves(bool on);

}  // namespace tw::elem_list_testing

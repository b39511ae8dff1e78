// A test switch of the entity list: appends that fail as when the list
// cannot grow, for the tests of the callers' refusal paths.
#pragma once

namespace tw::elem_list_testing {

// The n-th append to any list from now on (1: the next) fails:
// CElemList::AddElement answers 0 and leaves the entity to the caller. 0
// switches it off; it is off again once it has struck.
void FailNthAppend(int n);

}  // namespace tw::elem_list_testing

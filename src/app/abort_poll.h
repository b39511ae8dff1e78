// The GUI's answer to the entity layer's abort poll: an Esc key-down or a
// mouse button-down waiting in the event queue stops a long loop.
#pragma once

#include "entities/contour_search.h"

namespace tw::app {

class QtAbortPoll : public AbortPoll {
public:
    // Runs the events that are waiting; user input among them is held back
    // and queued again afterwards, so it still reaches its widget once the
    // loop is over. True when an Esc key-down or a button-down was among it.
    bool AbortRequested() override;
};

}  // namespace tw::app

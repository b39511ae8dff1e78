// The GUI's answer to the entity layer's abort poll: an Esc key-down first
// among the keys waiting in the event queue, or a left or right button-down
// waiting there, stops a long loop.
#pragma once

#include "entities/contour_search.h"

namespace tw::app {

class QtAbortPoll : public AbortPoll {
public:
    // Reads what waits in the queue and runs none of it: the events are
    // held back and queued again afterwards, in their order, so that they
    // reach their objects once the loop is over. Timers and sockets are not
    // served meanwhile; a queued call, which cannot be held whole, runs.
    bool AbortRequested() override;
};

}  // namespace tw::app

// The installed maker of the move-and-resize tracker.
#include "tools/sel_tracking.h"

namespace tw::tools {

namespace {
SelTrackerMaker& Maker() {
    static SelTrackerMaker maker;
    return maker;
}
}  // namespace

void InstallSelTrackerMaker(SelTrackerMaker maker) { Maker() = std::move(maker); }

std::unique_ptr<SelTracker> MakeSelTracker() { return Maker() ? Maker()() : nullptr; }

}  // namespace tw::tools

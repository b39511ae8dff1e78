/*
 * Maps nested stages of work onto one progress bar of 0 to 100 percent. The outermost SaveProgress
 * opens and closes the bar, a ProgressPart narrows the range that StepProgress fills, and Show
 * hands on only rising whole percents. They share one static state, so these objects must be
 * destroyed in reverse order of creation.
 */
#include "document/internal/save_progress.h"

#include <algorithm>

#include "document/file_services.h"

namespace tw::document {

namespace {

struct State {
    int depth = 0;
    double from = 0, to = 100;  // the current part, in percent of the bar
    int shown = -1;             // the last percent handed on
};

State& Progress() {
    static State state;
    return state;
}

void Show(double percent) {
    State& s = Progress();
    const int p = std::clamp(static_cast<int>(percent), 0, 100);
    if (s.depth == 0 || p <= s.shown) return;
    s.shown = p;
    FileServices().StepProgress(p);
}

}  // namespace

SaveProgress::SaveProgress(const std::string& path) : outermost_(Progress().depth == 0) {
    State& s = Progress();
    ++s.depth;
    if (!outermost_) return;
    s.from = 0;
    s.to = 100;
    s.shown = -1;
    FileServices().BeginProgress(path);
    Show(0);
}

SaveProgress::~SaveProgress() {
    State& s = Progress();
    if (outermost_) {
        // Show is silent at depth 0, so the closing 100 must precede the decrement.
        Show(100);
        FileServices().EndProgress();
    }
    --s.depth;
}

// Parts nest: within 50 to 100, a part from 0 to 40 covers 50 to 50 + 50 * 40 / 100 = 70.
ProgressPart::ProgressPart(int from, int to) : outerFrom_(Progress().from), outerTo_(Progress().to) {
    State& s = Progress();
    const double span = outerTo_ - outerFrom_;
    s.from = outerFrom_ + span * from / 100.0;
    s.to = outerFrom_ + span * to / 100.0;
    Show(s.from);
}

ProgressPart::~ProgressPart() {
    State& s = Progress();
    Show(s.to);
    s.from = outerFrom_;
    s.to = outerTo_;
}

void StepProgress(long long done, long long total) {
    const State& s = Progress();
    if (s.depth == 0 || total <= 0) return;
    Show(s.from + (s.to - s.from) * static_cast<double>(std::clamp(done, 0LL, total)) / static_cast<double>(total));
}

}  // namespace tw::document

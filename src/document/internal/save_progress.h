// The progress of a long save or export as the file services show it: one
// bar for the outermost save, its steps spread over the parts it is made of.
#pragma once

#include <string>

namespace tw::document {

// Begins the bar for path unless a save is already under way; ends it on
// every way out.
class SaveProgress {
public:
    explicit SaveProgress(const std::string& path);
    ~SaveProgress();
    SaveProgress(const SaveProgress&) = delete;
    SaveProgress& operator=(const SaveProgress&) = delete;

private:
    bool outermost_;
};

// The share [from, to] (percent of the part that holds it) that the steps
// fill while it lives; at its end the bar stands at to.
class ProgressPart {
public:
    ProgressPart(int from, int to);
    ~ProgressPart();
    ProgressPart(const ProgressPart&) = delete;
    ProgressPart& operator=(const ProgressPart&) = delete;

private:
    double outerFrom_, outerTo_;
};

// done of total within the current part; a step that would not move the
// bar by a whole percent is not handed on.
void StepProgress(long long done, long long total);

}  // namespace tw::document

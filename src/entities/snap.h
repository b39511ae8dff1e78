// Object snap support: the scope that scales the pick tolerance for one
// snap, and the index arrays of the snap search and the undo records.
#pragma once

#include <vector>

namespace tw {

// Saves the pick tolerance, makes the snap tolerance (search area 0: twice,
// 2: half, else unchanged) the pick tolerance and its square the snap-only
// square; the destructor sets the saved tolerance back.
class CSnapTolerance {
public:
    explicit CSnapTolerance(int searchArea);
    ~CSnapTolerance();
    CSnapTolerance(const CSnapTolerance&) = delete;
    CSnapTolerance& operator=(const CSnapTolerance&) = delete;

private:
    double m_saved;
};

// The squared snap tolerance of the snap in progress.
double GetSnapToleranceSq();

class CIndexArray : public std::vector<unsigned> {};

}  // namespace tw

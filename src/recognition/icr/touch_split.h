// Touching-character segmentation (crseg): column profiles of a character
// and of reference patterns, their match by dynamic programming, and the
// split of a character into one piece per matched pattern.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recognition/icr/icr_records.h"

namespace icr {

inline constexpr int kCrsegWidth = 200;
inline constexpr int kCrsegHeight = 70;
inline constexpr std::size_t MAXREFS = 50;
inline constexpr std::size_t kCrsegClassLength = 15;
inline constexpr std::size_t kCrsegMaxPositions = 97;

// The work bitmap, [x][y], 1 for black; a picture drawn into it starts at
// (0, 0) and is width x height.
struct CrsegBitmap {
    std::array<std::array<std::uint8_t, kCrsegHeight>, kCrsegWidth> pixel{};
    std::string cls;  // at most 15 characters
    int width = 0, height = 0;

    void Clear();
    // 0 outside width x height.
    bool Black(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && pixel[x][y] != 0;
    }
};

struct CrsegColumn {
    double min = 0;  // lower edge of the ink, 0 at the bottom of the profile
    double max = 0;  // upper edge
    double rho = 0;  // ink density between them
    double ls = 0;   // slope of the lower edge
    double us = 0;   // slope of the upper edge
    double md = 0;   // distance of the ink from the column's middle
};

struct CrsegProfile {
    std::string cls;
    double stepsize = 0;  // bitmap columns per profile column
    int count = 0;
    std::vector<CrsegColumn> columns;
};

struct CrsegState {
    double penalty = 0.4;  // cost of starting a new pattern
    double weight = 1.4;   // weight of a stretched step
    std::vector<CrsegProfile> refs;       // at most MAXREFS, in file order
    std::unique_ptr<CrsegBitmap> work;    // held while patterns are loaded
    bool Available() const { return !refs.empty(); }
};

// The column profile of a picture of at least one black pixel. Raises
// std::bad_alloc.
CrsegProfile MakeProfile(const CrsegBitmap& bitmap);
double ColumnDistance(const CrsegColumn& a, const CrsegColumn& b);
// The cut positions, in pixels from the picture's left edge: 0 and the end
// of each matched pattern, ascending. Raises std::bad_alloc.
std::vector<int> MatchPositions(const CrsegProfile& character, const std::vector<CrsegProfile>& refs,
                                double penalty, double weight);

// Replaces each character that matches a sequence of several patterns by its
// pieces, in place. Only characters whose extent lies within minSize..maxSize
// and above 4, less than 200 pixels across (xmax - xmin) and 70 down, are
// treated. false (error 19 reported) when memory ran out for a piece.
bool SplitTouching(std::vector<IcrChar>& chars, int minSize, int maxSize);

// The penalty and the weight from the first two lines; false (both left as
// they were) when the file cannot be read or a line gives no number.
bool ReadCrsegConfig(const std::string& path, double* penalty, double* weight);
// The profiles of the usable patterns of a reference file: 0, 1 when it
// cannot be opened or holds no usable pattern. Raises std::bad_alloc.
int ReadCrsegReferences(const std::string& path, CrsegBitmap& work, std::vector<CrsegProfile>* refs);

}  // namespace icr

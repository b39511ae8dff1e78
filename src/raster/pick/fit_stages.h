// Stages shared by the line pick and the circle and arc pick: the slices of
// a band picture are sorted into a line picture (the picked curve) and a
// junction picture (crossings, blobs) against a fitted course.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "raster/pick/moments.h"
#include "raster/pick/ppicture.h"

namespace tw::pick {

inline constexpr int kBandHalfWidth = 30;
inline constexpr int kMaxWidth = kBandHalfWidth * 3 / 2;  // 45

// Rounded integer square root.
int SqrtR(std::int64_t v);

// What the slices of one picture frame are measured against.
class Course {
public:
    virtual ~Course() = default;
    // Width of the curve as a slice of it shows it.
    virtual int Thickness(int x, int y, int length) const = 0;
    // The slice lies on the course within d pixels.
    virtual bool Near(int x, int y, int length, int d) const = 0;
    // The course's column at row y.
    virtual int ColumnAt(int y) const = 0;
};

class LineCourse : public Course {
public:
    explicit LineCourse(const LineFit& fit) : fit_(fit) {}
    int Thickness(int, int, int length) const override { return length; }
    bool Near(int x, int y, int length, int d) const override {
        int c = fit_.XAt(y);
        return x - d <= c && c <= x + length - 1 + d;
    }
    int ColumnAt(int y) const override { return fit_.XAt(y); }

private:
    LineFit fit_;
};

// Run-length histogram: 100 counters.
class Histogram {
public:
    void Reset() { counts_.assign(100, 0); }
    void Count(int k) {
        if (k >= 0 && k < 100)
            ++counts_[static_cast<std::size_t>(k)];
    }
    // One more than the most frequent length (ties to the greater), 0 when
    // nothing was counted.
    int Mode() const;

private:
    std::vector<int> counts_ = std::vector<int>(100, 0);
};

// One picture frame of a pick: the band, the line and the junction
// pictures, and the rows the stages walk.
struct Frame {
    std::shared_ptr<PPicture> band;  // shared by the two quarters of a circle
    std::unique_ptr<PPicture> line, junction;
    std::vector<char> walked;  // rows collected from
    std::vector<char> zone;    // rows the later stages work on
    bool InZone(int y) const {
        return y >= 0 && y < static_cast<int>(zone.size()) && zone[static_cast<std::size_t>(y)];
    }
    bool Walked(int y) const {
        return y >= 0 && y < static_cast<int>(walked.size()) && walked[static_cast<std::size_t>(y)];
    }
};

// A frame with empty line and junction pictures of the band's size; false
// without memory.
bool InitFrame(Frame& f, std::shared_ptr<PPicture> band);

// Moves a row's slices (all of them) from one picture to another.
bool MoveRow(PPicture& from, PPicture& to, int y);
// Moves one slice.
bool MoveSlice(PPicture& from, PPicture& to, int x, int y, int length);

// Split: junction slices near the course within d and not thicker than A go
// to the line picture, near thicker ones stay, others are removed.
bool SplitStage(Frame& f, const Course& c, int d, int A);
// Rows with several pieces; counts the line rows in h (not reset here). near0 is the margin
// that decides which of two line slices is the line.
bool SeveralPiecesStage(Frame& f, const Course& c, int A, int near0, Histogram& h);
// Check at distance d, then the support test.
bool CheckStage(Frame& f, const Course& c, int d, int A);
bool FragmentStage(Frame& f, const Course& c, int m2, int A);
bool TaperStage(Frame& f, int m2);
// Removes line runs shorter than A rows that touch the frame's first or
// last walked row.
bool EndFragmentStage(Frame& f, int A);
bool CleanupStage(Frame& f, const Course& c, int A);
// A crossing of the line: the junction rows first..last, the junction
// slices at both ends and the line's slices just outside (before above,
// after below). An open end has no line beyond it.
struct Crossing {
    int first = 0, last = 0;
    struct Columns {
        int first = 0, last = 0;
    };
    Columns j_first, j_last, before, after;
    bool open_start = false, open_end = false;
};

// Crossings ("locate_intersects"): records where line runs meet junctions,
// settled (line rows beside a crossing that belong to it join it, records
// that then meet are merged), and the line carried into a crossing along an
// edge that goes on straight. The records are left in out when given. false
// without memory (error 1, "locate_intersects").
bool CrossingStage(Frame& f, const Course& c, int A, std::vector<Crossing>* out = nullptr);

}  // namespace tw::pick

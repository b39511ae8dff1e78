// Contours of element pieces: the piece (a stretch of one element between two
// points, or a straight stretch with no element), the set of pieces grouped
// into loops that the contour tools collect, the contour tolerance, and the
// piece the free-trace mode makes from two points on one element.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/point.h"

namespace tw {

class CElement;
class CElemList;
class CContourSet;

// Where the pieces' elements are looked up; abort is set by the contour
// search when the user asked it to stop.
struct CContourSource {
    CElemList* list = nullptr;
    int abort = 0;

    // Null when there is no list or i is outside 0..count-1.
    CElement* GetElement(int i) const;
    // Finds the closed contour around p and adds it to result (or removes it
    // when already there, with removeMode 1 or toggle 1). filter: 0 all
    // elements, 1 no guidelines, 2 guidelines only. 1 when result changed.
    // Defined with the search.
    int FindContourAt(int removeMode, const CDPoint& p, CContourSet& result, CDRect* outBounds, int toggle,
                      int filter);
};

struct CContourPiece {
    std::uint8_t reverse = 0;   // runs from the element's end towards its start
    std::uint8_t whole = 0;     // the whole circle or ellipse; no points apply
    std::uint8_t hasStart = 0;  // 0: starts at the element's own end point in the piece's direction
    std::uint8_t hasEnd = 0;
    std::int32_t element = -1;  // index in the source's list; -1 for a straight piece
    CDPoint start;
    CDPoint end;
    CElement* ownElement = nullptr;  // used instead of the list's element; not owned

    CElement* GetElement(const CContourSource* src) const;
    int GetBounds(const CContourSource* src, CDRect& box) const;
    // A new element with the piece's geometry; null for a straight piece or a
    // kind without one.
    std::unique_ptr<CElement> BuildElement(const CContourSource* src) const;
    // Up to 4 points into buf; answers their number.
    int GetSamplePoints(const CContourSource* src, CDPoint* buf) const;
    // Sets the 0 flags of the points lying on the piece under the pick
    // tolerance; answers the number of flags that are 1 afterwards.
    int MarkPointsOn(const CContourSource* src, int n, const CDPoint* pts, std::uint8_t* flags) const;
    int DistanceTo(const CContourSource* src, const CDPoint& p, int* part, double* d) const;
};

class CContourSet {
public:
    explicit CContourSet(CContourSource* src = nullptr) : source(src) { bounds.SetEmpty(); }

    CContourSource* source;
    CDRect bounds;
    std::vector<CContourPiece> pieces;  // loop after loop, then the pieces of no loop yet
    std::vector<unsigned> loopSizes;

    void RemoveAll();
    int GetPieceCount() const { return static_cast<int>(pieces.size()); }
    int GetLoopCount() const { return static_cast<int>(loopSizes.size()); }
    int GetLoopStart(int i, int* n) const;
    int GetStartPoint(CDPoint* p) const;
    void RecomputeBounds(CDRect* out);
    int GetPiecesBounds(int first, int n, CDRect& box) const;
    void AddPiece(const CContourPiece& piece, const CDRect* box);
    void RemovePieces(int first, int n, int recompute, CDRect* out);
    // Also drops the last loop's entry when the piece was its first.
    int RemoveLastPiece(int recompute, CDRect* out);
    void TruncatePieces(int n);
    void AddLoopFrom(const CContourSet& other, int grow);
    void RemoveLoop(int i, int recompute, CDRect* out);
    // Straight pieces through the points as one loop (2 points: the rectangle
    // they span); closed back to the first point. 0 when n < 2.
    int AddPointLoop(int n, const CDPoint* pts, int element, int grow);
    // The loop that is the same as other's pieces, or -1.
    int FindLoop(const CContourSet& other) const;
    // 1 added, -1 removed, 0 unchanged.
    int ToggleContourAt(int removeMode, const CContourSet& other, int grow, int toggle);

    // Chains the pieces: order[k] = i for piece i in its own direction, ~i
    // backwards. Answers 0 no chain, 1 open, 2 one whole piece, 3 closed.
    int ChainPieces(int n, std::int32_t* order) const;
    // +1 or -1: the side of p relative to the chain at the piece nearest p; 0 for none.
    int FindPieceAt(const CDPoint& p, int n, const std::int32_t* order) const;
    // Adds the chain's offset copy at distance d on side a to target; answers
    // the number of elements added (0 when the offset failed).
    int OffsetLoops(CElemList& target, int n, const std::int32_t* order, int kind, int side, double d,
                    CContourSet* result, CDRect* outBounds) const;
};

// The contour tolerance: process-wide (1.0 at start) with a one-deep save
// slot; setting it also sets the pick tolerance.
void PushContourTolerance(double t);
void PopContourTolerance();
double GetContourTolerance();
void ResetContourTolerance();

// The next piece of a hand-traced contour on e from q (on e) towards the
// projection of picked; b gives the direction on elements without end points.
int MatchPointToElement(const CElement* e, const CDPoint& q, const CDPoint& b, const CDPoint& picked,
                        CContourPiece& out);

// The element's unit tangent at p in its own direction; 0 for other kinds.
int TangentAt(const CElement* e, const CDPoint& p, CDPoint& out);
// 1 for lines, arcs and elliptic arcs, which have start and end points.
bool HasEndPoints(const CElement* e);

}  // namespace tw

// Dispatch of the element pairs to the shape routines: the straight operand
// first, then the arc, then the elliptic arc.
#include "entities/intersect_elements.h"

#include <utility>

#include "entities/element.h"
#include "entities/feet.h"
#include "geometry/ellipse_intersect.h"
#include "geometry/intersect.h"

namespace tw {

namespace {

// Reduces each element to one of three plain shapes, ranks the pair by enumerator value and passes
// it to the routine for that combination. The order of these enumerators is part of the logic,
// because IntersectElements compares them as integers. An element that fits no shape ends the call
// with count 0.
enum class Shape { None, Segment, Arc, EArc };

// Only the member that shape names is meaningful.
struct Operand {
    Shape shape = Shape::None;
    CDPoint seg[2];
    ArcShape arc;
    EArcShape earc;
};

Operand ShapeOf(const CElement* e) {
    Operand op;
    if (AsSegment(e, op.seg)) op.shape = Shape::Segment;
    else if (AsArc(e, op.arc)) op.shape = Shape::Arc;
    else if (AsEArc(e, op.earc)) op.shape = Shape::EArc;
    return op;
}

}  // namespace

int IntersectElements(const CElement* a, const CElement* b, unsigned short* count, CDPoint* points, int onBoth) {
    *count = 0;
    Operand p = ShapeOf(a), q = ShapeOf(b);
    if (p.shape == Shape::None || q.shape == Shape::None) return 0;
    // An arc met by a segment becomes segment and arc, so six pairs cover all nine combinations.
    if (static_cast<int>(q.shape) < static_cast<int>(p.shape)) std::swap(p, q);
    switch (p.shape) {
    case Shape::Segment:
        if (q.shape == Shape::Segment) return IntersectLineLine(p.seg, q.seg, count, points, onBoth);
        if (q.shape == Shape::Arc) return IntersectLineArc(p.seg, q.arc, count, points, onBoth);
        // With None turned away above, q can only be an elliptic arc here.
        return IntersectLineEArc(p.seg, q.earc, count, points, onBoth);
    case Shape::Arc:
        if (q.shape == Shape::Arc) return IntersectArcArc(p.arc, q.arc, count, points, onBoth);
        return IntersectArcEArc(p.arc, q.earc, count, points, onBoth);
    case Shape::EArc:
        return IntersectEArcEArc(p.earc, q.earc, count, points, onBoth);
    case Shape::None:
        break;
    }
    return 0;
}

int IntersectElementsWithGuides(const CElement* a, const CElement* b, CDPoint* points, int onBoth) {
    unsigned short count = 0;
    return IntersectElements(a, b, &count, points, onBoth) ? count : 0;
}

}  // namespace tw

// Default bodies of the element interface.
#include "entities/element.h"

#include <utility>

#include "entities/pick_tolerance.h"
#include "entities/services.h"
#include "entities/stream_codec.h"

namespace tw {

namespace codec {

// Supplies the small stream helpers and the behaviour an element has unless its kind overrides it.
// The header block holds flags, layer and colour in 12 bytes; a body starts with the flags again,
// so whichever is read last sets them. By default transforms do nothing and queries answer 0.
// MirrorLine and HitTest are composed of the virtual Rotate, FlipY and DistanceTo, so a kind that
// supplies those needs no version of its own.
void WriteI32(FileObject& f, std::int32_t v) {
    std::uint8_t b[4];
    PutLE32(b, static_cast<std::uint32_t>(v));
    f.Write(b, 4);
}

std::int32_t ReadI32(FileObject& f) {
    std::uint8_t b[4];
    f.ReadExact(b, 4);
    return static_cast<std::int32_t>(GetLE32(b));
}

bool Fits(const FileObject& f, std::int64_t count, std::int64_t unit) {
    if (count < 0) return false;
    if (count == 0 || unit == 0) return true;
    // Dividing the bytes left avoids the overflow that count * unit could cause; 40 bytes left and
    // a unit of 16 allow a count of 2.
    return count <= f.Remaining() / unit;
}

}  // namespace codec

int CElement::Write(FileObject& f) {
    std::uint8_t b[12], *p = b;
    codec::Put32(p, m_flags);
    codec::Put32(p, m_layer);
    codec::Put32(p, m_color);
    f.Write(b, sizeof b);
    return 1;
}

int CElement::Read(FileObject& f) {
    std::uint8_t b[12];
    f.ReadExact(b, sizeof b);
    const std::uint8_t* p = b;
    m_flags = codec::Get32(p);
    m_layer = codec::Get32(p);
    m_color = codec::Get32(p);
    return 1;
}

int CElement::WriteBody(FileObject& f) {
    codec::WriteI32(f, m_flags);
    return 1;
}

int CElement::ReadBody(FileObject& f) {
    m_flags = codec::ReadI32(f);
    return 1;
}

void CElement::Move(double, double) {}
void CElement::Scale(const CDPoint&, double) {}
void CElement::Rotate(const CDPoint&, double, double) {}
void CElement::Mirror(int, int, int, double, double) {}
void CElement::FlipY(double) {}

void CElement::MirrorLine(const CDPoint& p, double a, double b) {
    // The first turn sets the line upright, not level. For a horizontal line, b = 1 and a = 0,
    // both calls are quarter turns: a point 3 above p goes 3 to the left, FlipY leaves it there,
    // and the second turn brings it 3 below.
    Rotate(p, -a, b);
    FlipY(p.y);
    Rotate(p, a, b);
}

int CElement::CrossesSegment(const CDPoint&, const CDPoint&) const { return 0; }
int CElement::DistanceTo(const CDPoint&, int*, double*) const { return 0; }

int CElement::HitTest(const CDPoint& p, int* part, double* d) const {
    double dist = 0.0;
    if (!DistanceTo(p, part, &dist)) return 0;
    // Written even when the point then proves too far for a hit, so a 0 answer may still have set
    // *d. Both sides of the comparison below are squared distances.
    if (d) *d = dist;
    return dist <= GetPickToleranceSq() ? 1 : 0;
}

int CElement::NearestEndPoint(const CDPoint&, CElement**, CDPoint*, double*) { return 0; }
int CElement::GetLineStyle(int*, int*) const { return 0; }
int CElement::ContainsPoint(const CDPoint&, double) const { return 0; }
int CElement::NearestPoint(const CDPoint&, CElement**, CDPoint*, double*) { return 0; }
int CElement::SetLineStyle(int, int, int) { return 0; }

int CElement::NearestPointFiltered(const CDPoint&, CElement** e, CDPoint*, double*, int) {
    // Clears the element pointer, whereas the default NearestPoint leaves its outputs alone.
    if (e) *e = nullptr;
    return 0;
}

int CElement::GetKeyPoints(CDPoint*) const { return 0; }

const CDPoint* CElement::GetVertices(int* n) const {
    // The count is set to 0 along with the null answer, so a caller's loop over the vertices runs
    // no times.
    if (n) *n = 0;
    return nullptr;
}

int CElement::ProjectPoint(const CDPoint&, CDPoint*) const { return 0; }

bool IsCurveType(std::int32_t type) {
    switch (type) {
    case ELEM_LINE: case ELEM_ARC: case ELEM_CIRCLE: case ELEM_POLY: case ELEM_OVAL: case ELEM_EARC: case ELEM_CLINE:
        return true;
    default:
        return false;
    }
}

}  // namespace tw

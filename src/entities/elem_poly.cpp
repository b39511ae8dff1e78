// Polyline element bodies.
#include "entities/elem_poly.h"

#include <cstring>

#include "entities/element_geometry.h"
#include "entities/services.h"
#include "entities/stream_codec.h"
#include "geometry/lines.h"

namespace tw {

using namespace codec;

// Stores, loads, transforms and edits a polyline, all of it working on the vertex list m_pts.
// WriteBody and ReadBody must agree field by field: a fixed block of 44 bytes, then 16 bytes for
// each vertex. The transforms rewrite the vertices in place, so their order and number stay as
// they were. The editing methods answer the resulting count, and GetSegment turns an index into
// two points, which ProjectPoint uses once it has the index of the nearest segment.
int CElemPoly::WriteBody(FileObject& f) {
    std::vector<std::uint8_t> b(4 + 40 + 16 * m_pts.size());
    std::uint8_t* p = b.data();
    Put32(p, m_flags);
    Put32(p, m_style.type);
    Put32(p, m_style.width);
    Put32(p, GetCount());
    // A filler word: ReadBody reads it and drops the value, but the fields behind it depend on its
    // four bytes being there.
    Put32(p, 0);
    PutD(p, m_style.measured);
    Put32(p, m_open);
    PutD(p, m_elevation);
    Put32(p, m_hasElevation);
    for (const CDPoint& q : m_pts) PutPt(p, q);
    f.Write(b.data(), b.size());
    return 1;
}

int CElemPoly::ReadBody(FileObject& f) {
    std::uint8_t b[4 + 40];
    f.ReadExact(b, sizeof b);
    const std::uint8_t* p = b;
    const std::int32_t flags = Get32(p);
    LineStyle style;
    style.type = Get32(p);
    style.width = Get32(p);
    const std::int32_t n = Get32(p);
    Get32(p);
    style.measured = GetD(p);
    const std::int32_t open = Get32(p);
    const double elevation = GetD(p);
    const std::int32_t hasElevation = Get32(p);
    // The count comes from the stream, so it is checked against the bytes left before it sizes a
    // buffer.
    if (!Fits(f, n, 16)) return 0;
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(n) * 16);
    if (n) f.ReadExact(raw.data(), raw.size());
    std::vector<CDPoint> pts(static_cast<std::size_t>(n));
    const std::uint8_t* q = raw.data();
    for (CDPoint& v : pts) v = GetPt(q);
    // Members change only from here on, so a refused count leaves the polyline as it was.
    m_flags = flags;
    m_style = style;
    m_open = open;
    m_elevation = elevation;
    m_hasElevation = hasElevation;
    m_pts = std::move(pts);
    return 1;
}

int CElemPoly::GetBounds(CDRect& box) const {
    if (m_pts.empty()) return 0;
    BoundsOfPoints(GetCount(), m_pts.data(), box);
    return 1;
}

void CElemPoly::Move(double dx, double dy) {
    for (CDPoint& q : m_pts) q = q + CDPoint{dx, dy};
}

void CElemPoly::Scale(const CDPoint& base, double k) {
    for (CDPoint& q : m_pts) q = ScalePoint(base, k, q);
}

void CElemPoly::Rotate(const CDPoint& centre, double c, double s) {
    for (CDPoint& q : m_pts) q = RotatePointCosSin(centre, c, s, q);
}

void CElemPoly::Mirror(int kind, int width, int height, double x0, double y0) {
    for (CDPoint& q : m_pts) MirrorPoint(q, kind, width, height, x0, y0);
}

void CElemPoly::FreeData() {
    m_pts.clear();
    m_pts.shrink_to_fit();
}

const CDPoint* CElemPoly::GetVertices(int* n) const {
    if (n) *n = GetCount();
    return m_pts.empty() ? nullptr : m_pts.data();
}

int CElemPoly::ProjectPoint(const CDPoint& p, CDPoint* q) const {
    int index = 0;
    double d = 0;
    if (!NearestPolySegment(GetCount(), m_pts.data(), p, index, d, m_open ? 0 : 1)) return 0;
    CDPoint a, b, r;
    GetSegment(index, a, b);
    int ok = PerpendicularFoot(p, a, b, r);
    if (q) *q = r;
    return ok;
}

int CElemPoly::AppendVertex(double x, double y, int force) {
    // Compares exactly, and with the last vertex only; a point that equals an earlier vertex is
    // still added.
    if (!m_pts.empty() && !force && m_pts.back().x == x && m_pts.back().y == y) return GetCount();
    m_pts.push_back({x, y});
    return GetCount();
}

int CElemPoly::SetVertex(int i, double x, double y) {
    m_pts[static_cast<std::size_t>(i)] = {x, y};
    return GetCount();
}

void CElemPoly::GetSegment(int i, CDPoint& a, CDPoint& b) const {
    a = m_pts[static_cast<std::size_t>(i)];
    // With 4 vertices, i = 3 has no successor and gives the segment from vertex 3 back to vertex
    // 0.
    b = (i + 1 < GetCount()) ? m_pts[static_cast<std::size_t>(i) + 1] : m_pts[0];
}

int CElemPoly::RemoveVertex(int i) {
    const int n = GetCount();
    // Two vertices are the least that removal leaves; the unchanged count tells the caller that
    // nothing was removed.
    if (i < 0 || i > n - 1 || n <= 2) return n;
    m_pts.erase(m_pts.begin() + i);
    return n - 1;
}

int CElemPoly::InsertVertex(int i, double x, double y) {
    const int n = GetCount();
    // i == n is accepted and appends, one position more than RemoveVertex allows.
    if (i < 0 || i > n) return n;
    m_pts.insert(m_pts.begin() + i, CDPoint{x, y});
    return n + 1;
}

}  // namespace tw

// Hatching bodies and its loops.
#include "entities/elem_fill.h"

#include <algorithm>

#include "entities/element_geometry.h"
#include "entities/services.h"
#include "entities/stream_codec.h"
#include "geometry/lines.h"

namespace tw {

using namespace codec;

// --- loop

int CElemFillLoop::AppendPoint(double x, double y) {
    m_pts.push_back({x, y});
    return GetCount();
}

// i must name an existing point, so i equal to the count is refused and a point at the end goes
// through AppendPoint. The count comes back either way; a caller detects refusal by seeing it
// unchanged.
int CElemFillLoop::InsertPoint(int i, double x, double y) {
    if (i < 0 || i >= GetCount()) return GetCount();
    m_pts.insert(m_pts.begin() + i, CDPoint{x, y});
    return GetCount();
}

int CElemFillLoop::RemovePoint(int i) {
    if (i < 0 || i >= GetCount()) return GetCount();
    m_pts.erase(m_pts.begin() + i);
    return GetCount();
}

// The old block is always dropped, so a kind without parameters ends with an empty m_params. The
// defaults are copied, so a later change of the settings does not reach this loop.
int CElemFillLoop::SetPattern(int kind) {
    m_kind = kind;
    const int n = HatchParamCount(kind);
    m_params.clear();
    if (n > 0) {
        const auto& block = GetEntitySettings().hatchDefaults[static_cast<std::size_t>(kind)];
        m_params.assign(block.begin(), block.begin() + n);
    }
    return kind;
}

// The block must hold at least HatchParamCount(kind) doubles. With another kind set, the loop
// keeps its present block, so SetPattern has to come first.
int CElemFillLoop::CopyParams(int kind, const double* block) {
    if (m_kind != kind) return 0;
    m_params.assign(block, block + HatchParamCount(kind));
    return 1;
}

int CElemFillLoop::SetParamsSingle(const double block[2]) { return CopyParams(1, block); }
int CElemFillLoop::SetParamsCross(const double block[4]) { return CopyParams(2, block); }
int CElemFillLoop::SetParamsDouble(const double block[3]) { return CopyParams(3, block); }
int CElemFillLoop::SetParamsGround(const double block[2]) { return CopyParams(8, block); }
int CElemFillLoop::SetParamsColumn(const double block[3]) { return CopyParams(10, block); }
int CElemFillLoop::SetParamsTriple(const double block[3]) { return CopyParams(14, block); }

int CElemFillLoop::SetParamsBlocks(const double block[5]) {
    if (m_kind != 12 && m_kind != 13) return 0;
    // Passing m_kind itself makes the kind test in CopyParams succeed for both kinds that share
    // this block shape.
    return CopyParams(m_kind, block);
}

int CElemFillLoop::GetBounds(CDRect& box) const {
    if (m_pts.empty()) return 0;
    BoundsOfPoints(GetCount(), m_pts.data(), box);
    return 1;
}

void CElemFillLoop::Move(double dx, double dy) {
    for (CDPoint& q : m_pts) q = q + CDPoint{dx, dy};
}

void CElemFillLoop::Scale(const CDPoint& base, double k) {
    for (CDPoint& q : m_pts) q = ScalePoint(base, k, q);
}

void CElemFillLoop::Rotate(const CDPoint& centre, double c, double s) {
    for (CDPoint& q : m_pts) q = RotatePointCosSin(centre, c, s, q);
}

// Kinds 0 and 1 reflect inside a sheet of the given size: x = 10 on a width of 100 becomes 90.
// Kinds 2 and 3 reflect about x0 or y0: x = 10 about x0 = 30 becomes 50. Another kind leaves the
// points alone.
void CElemFillLoop::Mirror(int kind, int width, int height, double x0, double y0) {
    for (CDPoint& q : m_pts) {
        switch (kind) {
        case 0: q.x = width - q.x; break;
        case 1: q.y = height - q.y; break;
        case 2: q.x = 2 * x0 - q.x; break;
        case 3: q.y = 2 * y0 - q.y; break;
        default: break;
        }
    }
}

// Only neighbouring points form edges, so the closing edge counts only if the first point is
// repeated at the end. For a square from 10 to 20, (15, 15) has one crossing on each side and is
// inside; (25, 15) has two on the left and none on the right, and is outside.
int CElemFillLoop::Contains(const CDPoint& p) const {
    int left = 0, right = 0;
    for (int i = 0; i + 1 < GetCount(); ++i) {
        const CDPoint& a = m_pts[static_cast<std::size_t>(i)];
        const CDPoint& b = m_pts[static_cast<std::size_t>(i) + 1];
        CDPoint x;
        if (!IntersectSegments(a.x, a.y, b.x, b.y, 1e-200, p.y, 1e200, p.y, x)) continue;
        if (p.x >= x.x) ++left;
        else ++right;
    }
    return (left % 2 == 1 && right % 2 == 1) ? 1 : 0;
}

void CElemFillLoop::Free() {
    m_pts.clear();
    m_pts.shrink_to_fit();
    m_params.clear();
    m_params.shrink_to_fit();
}

// --- hatching

CElemFill::CElemFill(const CElemFill& other) : CElement(other), m_style(other.m_style) {
    // The loops are held by unique_ptr, so each one is cloned and the copy shares no points or
    // parameters with the source.
    m_loops.reserve(other.m_loops.size());
    for (const auto& loop : other.m_loops) m_loops.push_back(loop->Clone());
}

// WriteBody sizes its buffer from this total less 12, so both must change together. One loop of
// kind 1 with 5 points and 2 parameters gives 40 + 16 + 80 + 16 = 152, of which the body takes
// 140.
std::int32_t CElemFill::GetSize() const {
    std::int32_t size = 16 + 24;
    for (const auto& loop : m_loops)
        size += 16 + 16 * loop->GetCount() + 8 * HatchParamCount(loop->m_kind);
    return size;
}

int CElemFill::WriteBody(FileObject& f) {
    std::vector<std::uint8_t> b(static_cast<std::size_t>(GetSize()) - 12);
    std::uint8_t* p = b.data();
    Put32(p, m_flags);
    Put32(p, m_style.type);
    Put32(p, m_style.width);
    PutD(p, m_style.measured);
    Put32(p, GetLoopCount());
    Put32(p, 0);
    for (const auto& loop : m_loops) {
        Put32(p, loop->m_kind);
        Put32(p, 0);
        Put32(p, loop->GetCount());
        Put32(p, 0);
        for (const CDPoint& q : loop->m_pts) PutPt(p, q);
        // The block's size follows the kind; a short block is padded with zeros.
        const int n = HatchParamCount(loop->m_kind);
        for (int k = 0; k < n; ++k)
            PutD(p, k < static_cast<int>(loop->m_params.size()) ? loop->m_params[static_cast<std::size_t>(k)] : 0.0);
    }
    f.Write(b.data(), b.size());
    return 1;
}

// Everything is parsed into locals first, so a refused body leaves the hatching as it was.
int CElemFill::ReadBody(FileObject& f) {
    std::uint8_t b[4 + 24];
    f.ReadExact(b, sizeof b);
    const std::uint8_t* p = b;
    const std::int32_t flags = Get32(p);
    LineStyle style;
    style.type = Get32(p);
    style.width = Get32(p);
    style.measured = GetD(p);
    const std::int32_t count = Get32(p);
    // Each loop takes at least its 16-byte header, which bounds the count before memory is
    // reserved for it.
    if (!Fits(f, count, 16)) return 0;
    std::vector<std::unique_ptr<CElemFillLoop>> loops;
    loops.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint8_t h[16];
        f.ReadExact(h, sizeof h);
        const std::uint8_t* q = h;
        auto loop = std::make_unique<CElemFillLoop>();
        loop->m_kind = Get32(q);
        // Steps over the filler word that WriteBody puts after the kind.
        Get32(q);
        const std::int32_t n = Get32(q);
        if (loop->m_kind < 0 || loop->m_kind >= kHatchKinds) return 0;
        const int params = HatchParamCount(loop->m_kind);
        // Points and parameters must both fit in what remains before the buffer is allocated: 5
        // points and 2 parameters need 96 bytes. The product is taken in 64 bits because n * 16
        // can exceed 32.
        if (!Fits(f, n, 16) || f.Remaining() - std::int64_t(n) * 16 < 8 * params) return 0;
        std::vector<std::uint8_t> raw(static_cast<std::size_t>(n) * 16 + static_cast<std::size_t>(params) * 8);
        if (!raw.empty()) f.ReadExact(raw.data(), raw.size());
        const std::uint8_t* r = raw.data();
        loop->m_pts.resize(static_cast<std::size_t>(n));
        for (CDPoint& v : loop->m_pts) v = GetPt(r);
        loop->m_params.resize(static_cast<std::size_t>(params));
        for (double& v : loop->m_params) v = GetD(r);
        loops.push_back(std::move(loop));
    }
    // Nothing can be refused from here on, so the members are replaced together.
    m_flags = flags;
    m_style = style;
    m_loops = std::move(loops);
    return 1;
}

// The first loop with points sets the box and later ones widen it, so the caller's old contents
// never enter the result. The box is untouched when 0 is answered.
int CElemFill::GetBounds(CDRect& box) const {
    int found = 0;
    for (const auto& loop : m_loops) {
        CDRect r;
        if (!loop->GetBounds(r)) continue;
        if (found) box.Union(r);
        else box = r;
        found = 1;
    }
    return found;
}

void CElemFill::Move(double dx, double dy) {
    for (auto& loop : m_loops) loop->Move(dx, dy);
}

void CElemFill::Scale(const CDPoint& base, double k) {
    for (auto& loop : m_loops) loop->Scale(base, k);
}

void CElemFill::Rotate(const CDPoint& centre, double c, double s) {
    for (auto& loop : m_loops) loop->Rotate(centre, c, s);
}

void CElemFill::Mirror(int kind, int width, int height, double x0, double y0) {
    for (auto& loop : m_loops) loop->Mirror(kind, width, height, x0, y0);
}

int CElemFill::Draw(CDrawContext* ctx) { return CallDrawBody(*this, ctx); }

int CElemFill::ContainsPoint(const CDPoint& p, double) const {
    // Loops are tested one by one, so a loop lying inside another does not cut a hole for this
    // test. The margin is not used.
    return std::any_of(m_loops.begin(), m_loops.end(), [&](const auto& loop) { return loop->Contains(p) != 0; }) ? 1 : 0;
}

int CElemFill::AddLoop(std::unique_ptr<CElemFillLoop> loop) {
    // Null loops are dropped here because the other methods dereference each entry without a test.
    if (loop) m_loops.push_back(std::move(loop));
    return GetLoopCount();
}

// The loop is taken by value, so a refused one is destroyed on return. Adding at the end needs
// AddLoop, since i must name an existing loop.
int CElemFill::InsertLoop(std::unique_ptr<CElemFillLoop> loop, int i) {
    if (!loop || i < 0 || i >= GetLoopCount()) return GetLoopCount();
    m_loops.insert(m_loops.begin() + i, std::move(loop));
    return GetLoopCount();
}

int CElemFill::RemoveLoop(int i, std::unique_ptr<CElemFillLoop>* out) {
    if (i < 0 || i >= GetLoopCount()) return GetLoopCount();
    // The loop is moved out before erase, which would otherwise destroy it with its slot.
    std::unique_ptr<CElemFillLoop> taken = std::move(m_loops[static_cast<std::size_t>(i)]);
    m_loops.erase(m_loops.begin() + i);
    if (out) *out = std::move(taken);
    return GetLoopCount();
}

}  // namespace tw

// Entities from the drivers' vector records: the record callback, the
// kinds' building bodies, line straightening, and the settings and state of
// the running conversion.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include "document/vectorize.h"
#include "entities/elem_basic.h"
#include "entities/elem_list.h"
#include "entities/elem_poly.h"
#include "entities/factory.h"
#include "entities/line_width_table.h"
#include "entities/services.h"
#include "settings/active_document.h"

namespace tw::raster {

namespace {

const VectorizeServices* g_services = nullptr;
ConvertState g_state;

constexpr double kLineOffset = 0.175;  // mm added to the ends of CAD and MAP lines
constexpr int kMaxPolyVertices = 32000;
constexpr double kPi = 3.14159265358979323846;

}  // namespace

double VectorizeServices::PixelsToMM(double pixels, double dpi) const {
    double value = pixels / (dpi / 25.399999);
    if (!std::isfinite(value)) return value;
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    if (ec != std::errc()) return value;
    double out = value;
    std::from_chars(buf, end, out);
    return out;
}

void InstallVectorizeServices(const VectorizeServices* services) { g_services = services; }

const VectorizeServices& VectorizeSettings() {
    static const VectorizeServices defaults;
    return g_services ? *g_services : defaults;
}

ConvertState& CurrentConvertState() { return g_state; }
void ResetConvertState() { g_state = ConvertState{}; }

namespace {

// Payload values; the records may sit at any address.
std::int32_t Word(const void* payload, int i) {
    std::int32_t v;
    std::memcpy(&v, static_cast<const char*>(payload) + i * sizeof v, sizeof v);
    return v;
}
double Real(const void* payload, int i) {
    double v;
    std::memcpy(&v, static_cast<const char*>(payload) + i * sizeof v, sizeof v);
    return v;
}

double X(double extended) { return extended / g_state.dotsPerMmX; }
double Y(double extended) { return extended / g_state.dotsPerMmY; }

// Flags 0, the active document's current layer and that layer's colour;
// false without an active document.
bool StampForActiveDocument(CElement& e) {
    e.SetFlags(0);
    settings::ActiveDocument* doc = settings::GetActiveDoc();
    if (!doc) return false;
    e.m_layer = doc->CurrentLayer();
    e.m_color = doc->LayerColor(e.m_layer);
    return true;
}

void SetWidth(LineStyle& style, double mm) {
    style.measured = mm;
    style.width = LineWidthTable().IndexOf(mm);
    style.type = 0;
}

// x1, y1, x2, y2, width in pixels x 1024; offset in mm added to the ends.
int FillLine(CElement& e, double x1, double y1, double x2, double y2, double w, double offset) {
    if (!StampForActiveDocument(e)) return 0;
    auto& line = static_cast<CElemLine&>(e);
    line.m_start = {X(x1) + offset, Y(y1) + offset};
    line.m_end = {X(x2) + offset, Y(y2) + offset};
    SetWidth(line.m_style, X(w));
    return 1;
}

int LineFromRecord(CElement& e, CElemList*, const void* p) {
    return FillLine(e, Word(p, 0), Word(p, 1), Word(p, 2), Word(p, 3), Word(p, 4), kLineOffset);
}

int LineFromDoubles(CElement& e, CElemList*, double x1, double y1, double x2, double y2, double w) {
    return FillLine(e, x1, y1, x2, y2, w, 0.0);
}

int ArcFromRecord(CElement& e, CElemList*, const void* p) {
    if (!StampForActiveDocument(e)) return 0;
    auto& arc = static_cast<CElemArc&>(e);
    arc.m_center = {X(Word(p, 0)), Y(Word(p, 1))};
    arc.m_radius = X(Word(p, 2));
    arc.m_start = {X(Word(p, 3)), Y(Word(p, 4))};
    arc.m_end = {X(Word(p, 5)), Y(Word(p, 6))};
    SetWidth(arc.m_style, X(Word(p, 7)));
    return 1;
}

int CircleFromRecord(CElement& e, CElemList*, const void* p) {
    if (!StampForActiveDocument(e)) return 0;
    auto& circle = static_cast<CElemCirc&>(e);
    circle.m_center = {X(Word(p, 0)), Y(Word(p, 1))};
    circle.m_radius = X(Word(p, 2));
    SetWidth(circle.m_style, X(Word(p, 3)));
    return 1;
}

int ArrowFromRecord(CElement& e, CElemList*, const void* p) {
    if (!StampForActiveDocument(e)) return 0;
    auto& arrow = static_cast<CElemArrow&>(e);
    // Corners 1, 2, 3 become the first, third and second point.
    arrow.m_pts[0] = {X(Word(p, 0)), Y(Word(p, 1))};
    arrow.m_pts[2] = {X(Word(p, 2)), Y(Word(p, 3))};
    arrow.m_pts[1] = {X(Word(p, 4)), Y(Word(p, 5))};
    arrow.m_style.type = 0;
    arrow.m_style.width = 0;
    return 1;
}

// Doubles: width (pixels x 1024), point count, then the points in whole
// pixels. y goes with the row resolution, so a non-square scan keeps the
// polyline on its line.
int PolyFromRecord(CElement& e, CElemList*, const void* p) {
    if (!StampForActiveDocument(e)) return 0;
    auto& poly = static_cast<CElemPoly&>(e);
    double count = Real(p, 1);
    int n = count > 0 ? static_cast<int>(std::min<double>(count, kMaxPolyVertices)) : 0;
    for (int i = 0; i < n; ++i) {
        double x = Real(p, 2 + 2 * i), y = Real(p, 3 + 2 * i);
        poly.AppendVertex(x * 1024 / g_state.dotsPerMmX, y * 1024 / g_state.dotsPerMmY, 1);
    }
    SetWidth(poly.m_style, X(Real(p, 0)));
    poly.SetOpen(1);
    return 1;
}

int NothingToFill(CElement&, CElemList*, const void*) { return 1; }

bool BodiesInstalled() {
    const BuildBodies* b = FindBuildBodies(ELEM_LINE);
    return b && b->fromVectorRecord;
}

}  // namespace

void InstallVectorRecordBodies() {
    auto install = [](std::int32_t type, auto fromRecord) {
        BuildBodies bodies;
        if (const BuildBodies* old = FindBuildBodies(type)) bodies = *old;
        bodies.fromVectorRecord = fromRecord;
        if (type == ELEM_LINE) bodies.fromDoubles = LineFromDoubles;
        InstallBuildBodies(type, bodies);
    };
    install(ELEM_LINE, LineFromRecord);
    install(ELEM_ARC, ArcFromRecord);
    install(ELEM_CIRCLE, CircleFromRecord);
    install(ELEM_ARROW, ArrowFromRecord);
    install(ELEM_POLY, PolyFromRecord);
    install(ELEM_OVAL, NothingToFill);
    install(ELEM_EARC, NothingToFill);
    install(ELEM_FILL, NothingToFill);
}

void EnsureVectorRecordBodies() {
    if (!BodiesInstalled()) InstallVectorRecordBodies();
}

}  // namespace tw::raster

int OnVectorRecord(std::int32_t code, const void* payload) {
    using namespace tw;
    auto& state = raster::CurrentConvertState();
    if (state.nothingRecognised) state.nothingRecognised = 0;
    if (code == 4) return 1;
    // Only the plain codes arrive (dash and spacing detection stay off); a
    // modified code must not reach the factory as another kind (17 is a
    // dimension there).
    std::int32_t type;
    switch (code) {
        case 1: type = ELEM_LINE; break;
        case 2: type = ELEM_ARC; break;
        case 3: type = ELEM_CIRCLE; break;
        case 5: type = ELEM_POLY; break;
        default: return 0;
    }
    if (!payload || !state.convertTarget) return 0;
    raster::EnsureVectorRecordBodies();
    std::unique_ptr<CElement> e = CreateElement(type);
    if (!e) return 0;
    if (!e->FromVectorRecord(state.convertTarget, payload)) {
        e->FreeData();
        return 0;
    }
    if (code == 1 && raster::VectorizeSettings().Convert().mapMode == 0 &&
        raster::VectorizeSettings().Convert().straightenLines) {
        auto& line = static_cast<CElemLine&>(*e);
        CDPoint mid;
        switch (StraightenLine(line.m_start, line.m_end, &mid)) {
            case 1: line.m_start.y = line.m_end.y = mid.y; break;
            case 2: line.m_start.x = line.m_end.x = mid.x; break;
        }
    }
    if (state.convertTarget->AddElement(e.get()) <= 0) {
        e->FreeData();
        return 0;
    }
    e.release();
    return 1;
}

int OnConvertProgress(int percent) { return percent; }

int StraightenLine(tw::CDPoint start, tw::CDPoint end, tw::CDPoint* mid) {
    const auto options = tw::raster::VectorizeSettings().Convert();
    if (!(tw::Distance(start, end) > options.straightenLength)) return 0;
    const double a = tw::DirectionAngle(start, end);
    const double t = options.straightenAngle * tw::raster::kPi / 180;
    const double pi = tw::raster::kPi;
    int result = 0;
    if ((0 < a && a < t) || (2 * pi - t < a && a < 2 * pi) || (pi - t < a && a < pi + t))
        result = 1;
    else if ((pi / 2 - t < a && a < pi / 2 + t) || (3 * pi / 2 - t < a && a < 3 * pi / 2 + t))
        result = 2;
    if (result && mid) *mid = {(start.x + end.x) / 2, (start.y + end.y) / 2};
    return result;
}

void MakeRectifyPolygon(double x1, double y1, double x2, double y2, gPoint out[5]) {
    out[0] = {x1, y1};
    out[1] = {x1, y2};
    out[2] = {x2, y2};
    out[3] = {x2, y1};
    out[4] = {x1, y1};
}

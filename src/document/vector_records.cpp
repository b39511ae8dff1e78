// Entities from the drivers' vector records: the record callback, building
// each kind from its record, line straightening, and the state of the
// running conversion.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "document/vectorize.h"
#include "entities/elem_basic.h"
#include "entities/elem_list.h"
#include "entities/elem_poly.h"
#include "entities/factory.h"
#include "entities/line_tables.h"
#include "entities/services.h"
#include "settings/active_document.h"
#include "settings/settings.h"

namespace tw::document {

namespace {

ConvertState g_state;

constexpr double kLineOffset = 0.175;  // mm added to the ends of CAD and MAP lines
constexpr int kMaxPolyVertices = 32000;

}  // namespace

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

// x1, y1, x2, y2, width in pixels x 1024; offset in mm added to the ends.
int FillLine(CElement& e, double x1, double y1, double x2, double y2, double w, double offset) {
    if (!StampForActiveDocument(e)) return 0;
    auto& line = static_cast<CElemLine&>(e);
    line.m_start = {X(x1) + offset, Y(y1) + offset};
    line.m_end = {X(x2) + offset, Y(y2) + offset};
    StyleFromWidth(line.m_style, X(w));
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
    StyleFromWidth(arc.m_style, X(Word(p, 7)));
    return 1;
}

int CircleFromRecord(CElement& e, CElemList*, const void* p) {
    if (!StampForActiveDocument(e)) return 0;
    auto& circle = static_cast<CElemCirc&>(e);
    circle.m_center = {X(Word(p, 0)), Y(Word(p, 1))};
    circle.m_radius = X(Word(p, 2));
    StyleFromWidth(circle.m_style, X(Word(p, 3)));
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
    StyleFromWidth(poly.m_style, X(Real(p, 0)));
    poly.SetOpen(1);
    return 1;
}

}  // namespace

void StyleFromWidth(LineStyle& style, double mm) {
    style.measured = mm;
    style.width = LineWidthTable().IndexOf(mm);
    style.type = 0;
}

int FromVectorRecord(CElement& e, CElemList* list, const void* payload) {
    switch (e.GetType()) {
        case ELEM_LINE: return LineFromRecord(e, list, payload);
        case ELEM_ARC: return ArcFromRecord(e, list, payload);
        case ELEM_CIRCLE: return CircleFromRecord(e, list, payload);
        case ELEM_ARROW: return ArrowFromRecord(e, list, payload);
        case ELEM_POLY: return PolyFromRecord(e, list, payload);
        case ELEM_OVAL:
        case ELEM_EARC:
        case ELEM_FILL: return 1;  // nothing to fill
        default: return 0;
    }
}

int FromDoubles(CElement& e, CElemList* list, double x1, double y1, double x2, double y2, double w) {
    return e.GetType() == ELEM_LINE ? LineFromDoubles(e, list, x1, y1, x2, y2, w) : 0;
}

}  // namespace tw::document

int OnVectorRecord(std::int32_t code, const void* payload) {
    using namespace tw;
    auto& state = document::CurrentConvertState();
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
    std::unique_ptr<CElement> e = CreateElement(type);
    if (!e) return 0;
    if (!document::FromVectorRecord(*e, state.convertTarget, payload)) {
        e->FreeData();
        return 0;
    }
    const settings::ConvertSettings& options = settings::CurrentSettings().convert;
    if (code == 1 && options.mapMode == 0 && options.straightenLines) {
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
    const tw::settings::ConvertSettings& options = tw::settings::CurrentSettings().convert;
    if (!(tw::Distance(start, end) > options.straightenLength)) return 0;
    const double a = tw::DirectionAngle(start, end);
    const double t = options.straightenAngle * tw::kPi / 180;
    const double pi = tw::kPi;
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

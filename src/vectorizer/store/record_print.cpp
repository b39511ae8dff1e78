// Text lines of records for debugging and vrtool.
#include "vectorizer/store/record_print.h"

#include <cstdio>

namespace tw::vr {

namespace {

// Turns records into text, one line per record that starts with the type name and continues with
// numbers chosen by type. A blob adds one further line per shape. The database dump writes a line
// for each object, then the records of its chains in type order, using the same record formatter.
const char* TypeName(int type) {
    static constexpr const char* kNames[16] = {"BLOB",   "LINE",      "BENT_LINE", "ARC",       "CURVE",    "LINE_DS",
                                               "CIRCLE", "BENT_LINE_DS", "ARC_DS", "POLYLINE", "CIRCLE_DS", "LINESTYLE",
                                               "NODE",   "CROSSOVER", "INTVEC",    "OBJECT"};
    return kNames[type & 15];
}

// Each call adds at most 159 characters, as snprintf cuts longer text, so variable-length lists
// are appended piece by piece.
void Append(std::string& s, const char* fmt, auto... args) {
    char buf[160];
    std::snprintf(buf, sizeof buf, fmt, args...);
    s += buf;
}

std::string FormatShape(const VrShape* sh) {
    std::string s;
    // The two flags are independent: a SHAPE_JOINT_DISC sets both and prints as "SHAPE
    // JOINT_DISC".
    const bool disc = sh->kind == SHAPE_DISC || sh->kind == SHAPE_JOINT_DISC;
    const bool joint = sh->kind == SHAPE_JOINT_DISC || sh->kind == SHAPE_JOINT_POLYGON;
    Append(s, "SHAPE %s%s", joint ? "JOINT_" : "", disc ? "DISC" : "POLYGON");
    const std::uint16_t* d = sh->data();
    if (disc) {
        Append(s, " %u %u %u", d[0], d[1], d[2]);
    } else {
        Append(s, " %d", sh->npoints);
        // Points lie as x, y pairs, so npoints 3 reads d[0] to d[5].
        for (int i = 0; i < sh->npoints; ++i) Append(s, " %u %u", d[2 * i], d[2 * i + 1]);
    }
    return s;
}

}  // namespace

std::string vrFormatRecord(const VrRecord* r) {
    std::string s = TypeName(vrType(r));
    switch (vrType(r)) {
        case VR_BLOB: {
            // Shapes are counted in a first pass because the total stands on the blob's own line,
            // ahead of the shape lines.
            int shapes = 0;
            for (const VrShape* sh = r->shapes; sh; sh = sh->next) ++shapes;
            Append(s, " %d %d %u %d %d", r->cx, r->cy, r->width, r->nlinks, shapes);
            // The newline goes before each shape, so the result never ends in one;
            // vrFormatDatabase adds it.
            for (const VrShape* sh = r->shapes; sh; sh = sh->next) s += "\n" + FormatShape(sh);
            break;
        }
        case VR_NODE:
            Append(s, " %d %d %u %d", r->cx, r->cy, r->width, r->nlinks);
            break;
        case VR_LINE:
        case VR_LINE_DS:
        case VR_INTVEC:
            Append(s, " %d %d %d %d %u %u", vrX1(r), vrY1(r), vrX2(r), vrY2(r), r->width, r->pntlength);
            break;
        case VR_BENT_LINE:
        case VR_ARC:
        case VR_CIRCLE:
        case VR_BENT_LINE_DS:
        case VR_ARC_DS:
        case VR_CIRCLE_DS:
            Append(s, " %d %d %d %d %d %d %d %u %u", vrX1(r), vrY1(r), vrX2(r), vrY2(r), r->refx, r->refy,
                   r->shape.radius, r->width, r->pntlength);
            break;
        case VR_CURVE:
            Append(s, " %d %d %d %d %d %u %u", vrX1(r), vrY1(r), vrX2(r), vrY2(r), r->point_total, r->width,
                   r->pntlength);
            break;
        // The remaining types, such as polylines and crossovers, print their name alone.
        default:
            break;
    }
    return s;
}

std::string vrFormatDatabase(const VrDatabase* db) {
    std::string out;
    // A null database gives an empty string.
    if (!db) return out;
    for (const VrRecord* o = db->objects; o; o = o->next) {
        const auto* obj = static_cast<const VrObject*>(o);
        Append(out, "OBJECT %u %u %u %u\n", obj->xmin, obj->ymin, obj->xmax, obj->ymax);
        for (int t = 0; t < 15; ++t)
            for (const VrRecord* r = obj->chains[t]; r; r = r->next) out += vrFormatRecord(r) + "\n";
    }
    return out;
}

}  // namespace tw::vr

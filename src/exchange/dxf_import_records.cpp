/*
 * Copies fields of the loaded drawing into the caller's records and keeps no state of its own:
 * each call asks DxfLoadedDrawing() afresh. The header reader walks the kVars table, whose order
 * is also the order of CDxfHeaderRec::values. The entity readers for lines, circles, arcs, texts
 * and polylines start in ReadHead, which checks the kind and the layer before they pick their own
 * groups by DXF group code. Vertices skip the layer check, and a polyline finds its vertices by
 * position, as the run of VERTEX records right after it. Failure is told by the return value, so a
 * caller must test that before using the record.
 */
#include "exchange/dxf_import_records.h"

#include <optional>

#include "exchange/dxf_import.h"
#include "platform/dxfread/dxfread.h"

namespace tw::exchange {

namespace {

using T = DxfHeaderType;
// The position of an entry is its index in CDxfHeaderRec::values, so a variable is added or moved
// here and nowhere else, apart from the count. Numbers missing from a default are 0: {} means 0 or
// the origin, and {12.0, 9.0} is the point (12, 9). Integer defaults are held as doubles too and
// converted on use. The default of a kText entry is not read.
constexpr DxfHeaderVar kVars[] = {
    {"$ACADVER", 1, T::kText, {}},          {"$ANGBASE", 50, T::kReal, {}},
    {"$ANGDIR", 70, T::kInt, {}},           {"$ATTDIA", 70, T::kInt, {}},
    {"$ATTMODE", 70, T::kInt, {1}},         {"$ATTREQ", 70, T::kInt, {1}},
    {"$AUNITS", 70, T::kInt, {}},           {"$AUPREC", 70, T::kInt, {}},
    {"$BLIPMODE", 70, T::kInt, {1}},        {"$CECOLOR", 62, T::kInt, {256}},
    {"$CELTYPE", 6, T::kText, {}},          {"$CHAMFERA", 40, T::kReal, {}},
    {"$CHAMFERB", 40, T::kReal, {}},        {"$CLAYER", 8, T::kText, {}},
    {"$COORDS", 70, T::kInt, {1}},          {"$DIMALT", 70, T::kInt, {}},
    {"$DIMALTD", 70, T::kInt, {2}},         {"$DIMALTF", 40, T::kReal, {25.4}},
    {"$DIMAPOST", 1, T::kText, {}},         {"$DIMASO", 70, T::kInt, {1}},
    {"$DIMASZ", 40, T::kReal, {0.18}},      {"$DIMBLK", 1, T::kText, {}},
    {"$DIMBLK1", 1, T::kText, {}},          {"$DIMBLK2", 1, T::kText, {}},
    {"$DIMCEN", 40, T::kReal, {0.09}},      {"$DIMCLRD", 70, T::kInt, {}},
    {"$DIMCLRE", 70, T::kInt, {}},          {"$DIMCLRT", 70, T::kInt, {}},
    {"$DIMDEC", 70, T::kInt, {4}},          {"$DIMDLE", 40, T::kReal, {}},
    {"$DIMDLI", 40, T::kReal, {0.38}},      {"$DIMEXE", 40, T::kReal, {0.18}},
    {"$DIMEXO", 40, T::kReal, {0.0625}},    {"$DIMGAP", 40, T::kReal, {0.09}},
    {"$DIMLFAC", 40, T::kReal, {1.0}},      {"$DIMLIM", 70, T::kInt, {}},
    {"$DIMPOST", 1, T::kText, {}},          {"$DIMRND", 40, T::kReal, {}},
    {"$DIMSAH", 70, T::kInt, {}},           {"$DIMSCALE", 40, T::kReal, {1.0}},
    {"$DIMSE1", 70, T::kInt, {}},           {"$DIMSE2", 70, T::kInt, {}},
    {"$DIMSHO", 70, T::kInt, {}},           {"$DIMSOXD", 70, T::kInt, {}},
    {"$DIMSTYLE", 2, T::kText, {}},         {"$DIMTAD", 70, T::kInt, {}},
    {"$DIMTFAC", 40, T::kReal, {1.0}},      {"$DIMTIH", 70, T::kInt, {}},
    {"$DIMTIX", 70, T::kInt, {}},           {"$DIMTM", 40, T::kReal, {}},
    {"$DIMTOFL", 70, T::kInt, {}},          {"$DIMTOH", 70, T::kInt, {1}},
    {"$DIMTOL", 70, T::kInt, {}},           {"$DIMTP", 40, T::kReal, {}},
    {"$DIMTSZ", 40, T::kReal, {}},          {"$DIMTVP", 40, T::kReal, {}},
    {"$DIMTXT", 40, T::kReal, {0.18}},      {"$DIMZIN", 70, T::kInt, {}},
    {"$DRAGMODE", 70, T::kInt, {2}},        {"$DWGCODEPAGE", 3, T::kText, {}},
    {"$ELEVATION", 40, T::kReal, {}},       {"$EXTMAX", 10, T::kPoint3, {100.0, 100.0, 100.0}},
    {"$EXTMIN", 10, T::kPoint3, {}},        {"$FILLETRAD", 40, T::kReal, {}},
    {"$FILLMODE", 70, T::kInt, {1}},        {"$HANDLING", 70, T::kInt, {}},
    {"$HANDSEED", 5, T::kInt, {}},          {"$INSBASE", 10, T::kPoint3, {}},
    {"$LIMCHECK", 70, T::kInt, {}},         {"$LIMMAX", 10, T::kPoint2, {12.0, 9.0}},
    {"$LIMMIN", 10, T::kPoint2, {}},        {"$LTSCALE", 40, T::kReal, {1.0}},
    {"$LUNITS", 70, T::kInt, {2}},          {"$LUPREC", 70, T::kInt, {4}},
    {"$MAXACTVP", 70, T::kInt, {16}},       {"$MENU", 1, T::kText, {}},
    {"$MIRRTEXT", 70, T::kInt, {1}},        {"$ORTHOMODE", 70, T::kInt, {}},
    {"$OSMODE", 70, T::kInt, {}},           {"$PDMODE", 70, T::kInt, {}},
    {"$PDSIZE", 40, T::kReal, {}},          {"$PELEVATION", 40, T::kReal, {}},
    {"$PEXTMAX", 10, T::kPoint3, {-1.0e20, -1.0e20, -1.0e20}},
    {"$PEXTMIN", 10, T::kPoint3, {1.0e20, 1.0e20, 1.0e20}},
    {"$PINSBASE", 10, T::kPoint3, {}},      {"$PLIMCHECK", 70, T::kInt, {}},
    {"$PLIMMAX", 10, T::kPoint2, {12.0, 9.0}},
    {"$PLIMMIN", 10, T::kPoint2, {}},       {"$PLINEGEN", 70, T::kInt, {}},
    {"$PLINEWID", 40, T::kReal, {}},        {"$PSLTSCALE", 70, T::kInt, {1}},
    {"$PUCSNAME", 2, T::kText, {}},         {"$PUCSORG", 10, T::kPoint3, {}},
    {"$PUCSXDIR", 10, T::kPoint3, {1.0, 0.0, 0.0}},
    {"$PUCSYDIR", 10, T::kPoint3, {0.0, 1.0, 0.0}},
    {"$QTEXTMODE", 70, T::kInt, {}},        {"$REGENMODE", 70, T::kInt, {1}},
    {"$SHADEEDGE", 70, T::kInt, {3}},       {"$SHADEDIF", 70, T::kInt, {70}},
    {"$SKETCHINC", 40, T::kReal, {0.1}},    {"$SKPOLY", 70, T::kInt, {}},
    {"$SPLFRAME", 70, T::kInt, {}},         {"$SPLINESEGS", 70, T::kInt, {8}},
    {"$SPLINETYPE", 70, T::kInt, {6}},      {"$SURFTAB1", 70, T::kInt, {6}},
    {"$SURFTAB2", 70, T::kInt, {6}},        {"$SURFTYPE", 70, T::kInt, {6}},
    {"$SURFU", 70, T::kInt, {6}},           {"$SURFV", 70, T::kInt, {6}},
    {"$TDCREATE", 40, T::kReal, {}},        {"$TDINDWG", 40, T::kReal, {}},
    {"$TDUPDATE", 40, T::kReal, {}},        {"$TDUSRTIMER", 40, T::kReal, {}},
    {"$TEXTSIZE", 40, T::kReal, {0.2}},     {"$TEXTSTYLE", 7, T::kText, {}},
    {"$THICKNESS", 40, T::kReal, {}},       {"$TILEMODE", 70, T::kInt, {1}},
    {"$TRACEWID", 40, T::kReal, {0.05}},    {"$TREEDEPTH", 70, T::kInt, {3020}},
    {"$UCSNAME", 2, T::kText, {}},          {"$UCSORG", 10, T::kPoint3, {}},
    {"$UCSXDIR", 10, T::kPoint3, {1.0, 0.0, 0.0}},
    {"$UCSYDIR", 10, T::kPoint3, {0.0, 1.0, 0.0}},
    {"$UNITMODE", 70, T::kInt, {}},         {"$USERI1", 70, T::kInt, {}},
    {"$USERI2", 70, T::kInt, {}},           {"$USERI3", 70, T::kInt, {}},
    {"$USERI4", 70, T::kInt, {}},           {"$USERI5", 70, T::kInt, {}},
    {"$USERR1", 40, T::kReal, {}},          {"$USERR2", 40, T::kReal, {}},
    {"$USERR3", 40, T::kReal, {}},          {"$USERR4", 40, T::kReal, {}},
    {"$USERR5", 40, T::kReal, {}},          {"$USERTIMER", 70, T::kInt, {1}},
    {"$VISRETAIN", 70, T::kInt, {}},        {"$WORLDVIEW", 70, T::kInt, {1}},
};
// values is an array of kDxfHeaderCount elements and the loops run to that count, so an entry
// added without raising the constant must stop the build.
static_assert(std::size(kVars) == kDxfHeaderCount);

const dxfread::Drawing* Loaded() { return DxfLoadedDrawing(); }

// A linear search by exact, case-sensitive spelling, with the "$" included. The result is a valid
// index into both kVars and values in every case, so Get needs no range check.
int IndexOf(std::string_view name) {
    for (int i = 0; i < kDxfHeaderCount; ++i)
        if (name == kVars[i].name) return i;
    // Index 0 is $ACADVER, so a misspelt name reaches that variable's slot.
    return 0;
}

// Gives a copy of the record, or nothing when no drawing is loaded or the index is outside the
// list. The drawing is tested first because the size test reads through it. As a copy, the result
// does not depend on the drawing staying loaded while a reader works on it.
std::optional<dxfread::Entity> EntityAt(int index) {
    const dxfread::Drawing* d = Loaded();
    if (!d || index < 0 || static_cast<std::size_t>(index) >= d->entities.size()) return std::nullopt;
    return d->entities[static_cast<std::size_t>(index)];
}

// Steps 1 to 4 of each reader: the kind, the head, the layer's off test and
// the line type. A layer missing from the table counts as on: each lookup
// starts from a fresh record, never from what an earlier lookup found.
std::optional<dxfread::Entity> ReadHead(int index, int kind, CDxfEntityRec& rec) {
    std::optional<dxfread::Entity> e = EntityAt(index);
    // Up to here rec is untouched. A refusal further down, for a layer that is off, comes after
    // space, colour and layer have been written.
    if (!e || e->kind != kind) return std::nullopt;
    rec.space = e->space;
    rec.colour = e->colour;
    rec.layer = e->layer;
    CDxfLayerRec layer;
    // The sign of the table's colour carries the off state: a layer with colour -7 drops the
    // entity, one with colour 7 keeps it. When the lookup fails, the && skips the colour test and
    // the entity is read.
    if (DxfFindLayer(rec.layer, layer) && layer.colour < 0) return std::nullopt;
    // Without a line type of its own the entity leaves this field alone, so the caller passes a
    // record whose lineType is empty.
    if (e->hasLineType) rec.lineType = e->lineType;
    // Groups 210, 220 and 230 are the x, y and z of the extrusion direction, which DXF uses to
    // tilt an entity's plane in space.
    rec.extrusionX = e->Real(210);
    rec.extrusionY = e->Real(220);
    rec.extrusionZ = e->Real(230);
    return e;
}

// In DXF the bulge is the tangent of a quarter of the arc's angle: 0 is a straight segment, 1 a
// half circle, and the sign gives the direction of turn. Groups 71 to 74 are the vertex numbers of
// a polyface mesh face.
void ReadVertexItems(const dxfread::Entity& e, CDxfVertexRec& v) {
    v.x = e.Real(10);
    v.y = e.Real(20);
    v.z = e.Real(30);
    v.startWidth = e.Real(40);
    v.endWidth = e.Real(41);
    v.bulge = e.Real(42);
    v.flags = e.Int(70);
    v.tangentDir = e.Real(50);
    v.index1 = e.Int(71);
    v.index2 = e.Int(72);
    v.index3 = e.Int(73);
    v.index4 = e.Int(74);
}

}  // namespace

// Entry i describes values[i] of a CDxfHeaderRec. The span looks into a constant table, so it
// stays valid for the whole run.
std::span<const DxfHeaderVar> DxfHeaderVariables() { return kVars; }

// The reference points into this record, so writing through it changes the record. DxfReadHeader
// relies on that to shift the extents.
CDxfHeaderValue& CDxfHeaderRec::Get(std::string_view name) { return values[static_cast<std::size_t>(IndexOf(name))]; }
const CDxfHeaderValue& CDxfHeaderRec::Get(std::string_view name) const {
    return values[static_cast<std::size_t>(IndexOf(name))];
}

// Works without a drawing as well: d is then null, each lookup is skipped and the numeric
// variables and points take their defaults.
int DxfReadHeader(CDxfHeaderRec& rec) {
    const dxfread::Drawing* d = Loaded();
    for (int i = 0; i < kDxfHeaderCount; ++i) {
        const DxfHeaderVar& var = kVars[i];
        CDxfHeaderValue& out = rec.values[static_cast<std::size_t>(i)];
        // 0 marks a variable that is not a point and sends it on to the single lookup below.
        const int coordinates = var.type == T::kPoint3 ? 3 : var.type == T::kPoint2 ? 2 : 0;
        if (coordinates) {
            for (int k = 0; k < coordinates; ++k) {
                // k of 0, 1 and 2 gives the groups 10, 20 and 30. Each coordinate falls back by
                // itself: a $LIMMAX with 420 in group 10 and no group 20 becomes (420, 9).
                const dxfread::HeaderValue* v = d ? d->FindHeader(var.name, 10 * (k + 1)) : nullptr;
                out.point[k] = v ? v->real : var.def[k];
            }
            continue;
        }
        const dxfread::HeaderValue* v = d ? d->FindHeader(var.name, var.code) : nullptr;
        switch (var.type) {
        case T::kText:
            if (v) out.text = v->text;
            break;
        case T::kInt: out.integer = v ? v->integer : static_cast<std::int32_t>(var.def[0]); break;
        // Points have left through the continue above, so what arrives here is kReal.
        default: out.real = v ? v->real : var.def[0]; break;
        }
    }
    // The shift waits until the loop is done because $INSBASE stands after both extents in the
    // table. With $INSBASE (10, 5) an $EXTMAX of (110, 55) becomes (100, 50). Reading into the
    // same record again does not shift twice, since the loop first sets the points anew.
    const CDxfHeaderValue& base = rec.Get("$INSBASE");
    for (const char* name : {"$EXTMIN", "$EXTMAX"}) {
        rec.Get(name).point[0] -= base.point[0];
        rec.Get(name).point[1] -= base.point[1];
    }
    return 1;
}

int DxfFindLayer(const std::string& name, CDxfLayerRec& rec) {
    const dxfread::Drawing* d = Loaded();
    if (name.empty() || !d) return 0;
    const dxfread::LayerRecord* layer = d->FindLayer(name);
    if (!layer) return 0;
    // The record takes the name that was asked for, not the spelling held in the table.
    rec.name = name;
    rec.flags = layer->flags;
    rec.colour = layer->colour;
    rec.lineType = layer->lineType;
    return 1;
}

int DxfFindLineType(const std::string& name, CDxfLineTypeRec& rec) {
    // Emptied before any test, so a record used again after a failed lookup cannot show the dashes
    // of the line type before it.
    rec.dashCount = 0;
    rec.dashes.clear();
    const dxfread::Drawing* d = Loaded();
    if (name.empty() || !d) return 0;
    const dxfread::LineTypeRecord* lt = d->FindLineType(name);
    if (!lt) return 0;
    rec.name = name;
    rec.flags = lt->flags;
    rec.alignment = lt->alignment;
    rec.dashCount = lt->dashCount;
    rec.patternLength = lt->patternLength;
    rec.description = lt->description;
    // Slots the record's groups leave unfilled hold 0.
    rec.dashes.assign(static_cast<std::size_t>(rec.dashCount), 0.0);
    std::size_t next = 0;
    // Group 49 holds one dash length. Other codes are passed over without using a slot, and
    // lengths beyond dashCount are dropped. With dashCount 4 and the lengths 6.0, -1.0 and 0.5 the
    // result is 6.0, -1.0, 0.5, 0.
    for (const auto& [code, value] : lt->groups) {
        if (next >= rec.dashes.size()) break;
        if (code == 49) rec.dashes[next++] = value;
    }
    return 1;
}

int DxfEntityCount() {
    const dxfread::Drawing* d = Loaded();
    return d ? static_cast<int>(d->entities.size()) : 0;
}

// The -1 past the last record also ends the vertex count in DxfGetPolyline, so a polyline at the
// very end of the drawing needs no test of its own.
int DxfEntityKind(int index) {
    const std::optional<dxfread::Entity> e = EntityAt(index);
    return e ? e->kind : -1;
}

std::string DxfEntityType(int index) {
    const std::optional<dxfread::Entity> e = EntityAt(index);
    return e ? e->type : std::string();
}

// Start and end differ in the last digit of the group code: 10, 20, 30 against 11, 21, 31.
int DxfGetLine(int index, CDxfLineRec& rec) {
    const std::optional<dxfread::Entity> e = ReadHead(index, kDxfLine, rec);
    if (!e) return 0;
    rec.thickness = e->Real(39);
    rec.startX = e->Real(10);
    rec.startY = e->Real(20);
    rec.startZ = e->Real(30);
    rec.endX = e->Real(11);
    rec.endY = e->Real(21);
    rec.endZ = e->Real(31);
    return 1;
}

int DxfGetCircle(int index, CDxfCircleRec& rec) {
    const std::optional<dxfread::Entity> e = ReadHead(index, kDxfCircle, rec);
    if (!e) return 0;
    rec.thickness = e->Real(39);
    rec.centreX = e->Real(10);
    rec.centreY = e->Real(20);
    rec.centreZ = e->Real(30);
    rec.radius = e->Real(40);
    return 1;
}

int DxfGetArc(int index, CDxfArcRec& rec) {
    const std::optional<dxfread::Entity> e = ReadHead(index, kDxfArc, rec);
    if (!e) return 0;
    rec.thickness = e->Real(39);
    rec.centreX = e->Real(10);
    rec.centreY = e->Real(20);
    rec.centreZ = e->Real(30);
    rec.radius = e->Real(40);
    // The angles are passed on as stored, and DXF arcs run counterclockwise. An arc across 0
    // therefore has an end smaller than its start: 350 to 10 covers 20 degrees.
    rec.startAngle = e->Real(50);
    rec.endAngle = e->Real(51);
    return 1;
}

int DxfGetText(int index, CDxfTextRec& rec) {
    const std::optional<dxfread::Entity> e = ReadHead(index, kDxfText, rec);
    if (!e) return 0;
    rec.thickness = e->Real(39);
    rec.insertX = e->Real(10);
    rec.insertY = e->Real(20);
    rec.insertZ = e->Real(30);
    rec.height = e->Real(40);
    // Text and style are set when their group is present and otherwise left as the caller's record
    // had them, unlike the numbers, which are assigned in any case.
    if (const auto t = e->Text(1)) rec.text = *t;
    rec.rotation = e->Real(50);
    rec.widthFactor = e->Real(41);
    rec.obliqueAngle = e->Real(51);
    if (const auto s = e->Text(7)) rec.style = *s;
    rec.generationFlags = e->Int(71);
    rec.horzJustify = e->Int(72);
    // In DXF this second point places the text once a horizontal or vertical justification other
    // than 0 is set; until then the insertion point does.
    rec.alignX = e->Real(11);
    rec.alignY = e->Real(21);
    rec.alignZ = e->Real(31);
    rec.vertJustify = e->Int(73);
    return 1;
}

// Does not go through ReadHead: a vertex is read even if its own layer is off, because the layer
// of the polyline decides for the whole. The extrusion fields are not set here.
int DxfGetVertex(int index, CDxfVertexRec& rec) {
    const std::optional<dxfread::Entity> e = EntityAt(index);
    if (!e || e->kind != kDxfVertex) return 0;
    rec.space = e->space;
    rec.colour = e->colour;
    if (e->hasLayer) rec.layer = e->layer;
    if (e->hasLineType) rec.lineType = e->lineType;
    ReadVertexItems(*e, rec);
    return 1;
}

// For walking the vertices of a polyline read with withVertices false: they stand at index + 1 to
// index + vertexCount. No CDxfVertexRec is built, and on failure the three outputs keep their
// values.
int DxfGetVertexPoint(int index, double& x, double& y, double& bulge) {
    const std::optional<dxfread::Entity> e = EntityAt(index);
    if (!e || e->kind != kDxfVertex) return 0;
    x = e->Real(10);
    y = e->Real(20);
    bulge = e->Real(42);
    return 1;
}

int DxfGetPolyline(int index, CDxfPolylineRec& rec, bool withVertices) {
    const std::optional<dxfread::Entity> e = ReadHead(index, kDxfPolyline, rec);
    if (!e) return 0;
    rec.verticesFollow = e->Int(66);
    rec.elevationX = e->Real(10);
    rec.elevationY = e->Real(20);
    rec.elevationZ = e->Real(30);
    rec.thickness = e->Real(39);
    rec.flags = e->Int(70);
    rec.startWidth = e->Real(40);
    rec.endWidth = e->Real(41);
    rec.meshM = e->Int(71);
    rec.meshN = e->Int(72);
    rec.smoothM = e->Int(73);
    rec.smoothN = e->Int(74);
    rec.curveType = e->Int(75);
    // The run of VERTEX records is counted by position, not by the flag in group 66. For a
    // polyline at index 5 with vertices at 6, 7 and 8 and another kind at 9, the count is 3.
    int count = 0;
    while (DxfEntityKind(index + 1 + count) == kDxfVertex) ++count;
    rec.vertexCount = count;
    // Cleared before the early return, so a reused record does not carry the vertices of an
    // earlier polyline beside the new count.
    rec.vertices.clear();
    if (!withVertices) return 1;
    rec.vertices.assign(static_cast<std::size_t>(count), CDxfVertexRec{});
    for (int i = 0; i < count; ++i)
        if (!DxfGetVertex(index + 1 + i, rec.vertices[static_cast<std::size_t>(i)])) return 0;
    return 1;
}

}  // namespace tw::exchange

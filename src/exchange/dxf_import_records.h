// The loaded drawing (dxf_import.h) read into plain records: the header
// variables, one LAYER or LTYPE table record at a time, and the entity
// records one index at a time. Texts are code page 932 bytes. Valid only
// while a drawing is loaded; with none, every lookup fails.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw::exchange {

// --- header

enum class DxfHeaderType { kText, kInt, kReal, kPoint3, kPoint2 };

struct DxfHeaderVar {
    const char* name;
    int code;  // the group looked up (10 for a point: 10, 20 and 30)
    DxfHeaderType type;
    double def[3];
};

inline constexpr int kDxfHeaderCount = 137;
// The variables in their order.
std::span<const DxfHeaderVar> DxfHeaderVariables();

struct CDxfHeaderValue {
    std::string text;
    std::int32_t integer = 0;
    double real = 0.0;
    double point[3] = {0.0, 0.0, 0.0};  // x, y, z (a plane point leaves z)
};

class CDxfHeaderRec {
public:
    std::array<CDxfHeaderValue, kDxfHeaderCount> values;
    // The value of a variable of the list (the first for an unknown name).
    CDxfHeaderValue& Get(std::string_view name);
    const CDxfHeaderValue& Get(std::string_view name) const;
};

// Fills every variable: its value, else its default (a text keeps what it
// holds); then $EXTMIN and $EXTMAX lose $INSBASE in x and y. Returns 1.
int DxfReadHeader(CDxfHeaderRec& rec);

// --- tables

struct CDxfLayerRec {
    std::string name;
    std::int32_t flags = 0;
    std::int32_t colour = 0;  // negative: the layer is off
    std::string lineType;
};

struct CDxfLineTypeRec {
    std::string name;
    std::int32_t flags = 0;
    std::string description;
    std::int32_t alignment = 0;
    std::int32_t dashCount = 0;
    double patternLength = 0.0;
    std::vector<double> dashes;  // dashCount values; empty while dashCount is 0
};

// 1 when the layer exists (rec then filled), 0 for none or an empty name
// (rec left as it was).
int DxfFindLayer(const std::string& name, CDxfLayerRec& rec);
// The same for a line type; dashCount is 0 after a failed lookup.
int DxfFindLineType(const std::string& name, CDxfLineTypeRec& rec);

// --- entities

inline constexpr int kDxfLine = 1;
inline constexpr int kDxfPolyline = 2;
inline constexpr int kDxfVertex = 3;
inline constexpr int kDxfArc = 5;
inline constexpr int kDxfCircle = 6;
inline constexpr int kDxfText = 7;

struct CDxfEntityRec {
    std::int32_t space = 0;
    std::int32_t colour = 0;
    std::string layer;
    std::string lineType;  // empty without a line type of its own
    double extrusionX = 0.0, extrusionY = 0.0, extrusionZ = 0.0;
};

struct CDxfLineRec : CDxfEntityRec {
    double thickness = 0.0;
    double startX = 0.0, startY = 0.0, startZ = 0.0;
    double endX = 0.0, endY = 0.0, endZ = 0.0;
};

struct CDxfCircleRec : CDxfEntityRec {
    double thickness = 0.0;
    double centreX = 0.0, centreY = 0.0, centreZ = 0.0;
    double radius = 0.0;
};

struct CDxfArcRec : CDxfCircleRec {
    double startAngle = 0.0;  // degrees
    double endAngle = 0.0;
};

struct CDxfTextRec : CDxfEntityRec {
    double thickness = 0.0;
    double insertX = 0.0, insertY = 0.0, insertZ = 0.0;
    double height = 0.0;
    std::string text;
    double rotation = 0.0;  // degrees
    double widthFactor = 0.0;
    double obliqueAngle = 0.0;
    std::string style;
    std::int32_t generationFlags = 0;
    std::int32_t horzJustify = 0;
    double alignX = 0.0, alignY = 0.0, alignZ = 0.0;
    std::int32_t vertJustify = 0;
};

struct CDxfVertexRec : CDxfEntityRec {
    double x = 0.0, y = 0.0, z = 0.0;
    double startWidth = 0.0, endWidth = 0.0;
    double bulge = 0.0;
    std::int32_t flags = 0;
    double tangentDir = 0.0;
    std::int32_t index1 = 0, index2 = 0, index3 = 0, index4 = 0;
};

struct CDxfPolylineRec : CDxfEntityRec {
    std::int32_t verticesFollow = 0;
    double elevationX = 0.0, elevationY = 0.0, elevationZ = 0.0;
    double thickness = 0.0;
    std::int32_t flags = 0;
    double startWidth = 0.0, endWidth = 0.0;
    std::int32_t meshM = 0, meshN = 0, smoothM = 0, smoothN = 0, curveType = 0;
    std::vector<CDxfVertexRec> vertices;
    std::int32_t vertexCount = 0;
};

// The number of entity records, 0 when no drawing is loaded.
int DxfEntityCount();
// The kind of record index; -1 outside 0 to count - 1.
int DxfEntityKind(int index);
// The record's DXF type ("LINE", "ELLIPSE", ...); empty outside 0 to count - 1.
std::string DxfEntityType(int index);

// 1 when the record at index is of the reader's kind and on a layer that is
// not off (rec filled), 0 otherwise. A layer missing from the table counts
// as on.
int DxfGetLine(int index, CDxfLineRec& rec);
int DxfGetCircle(int index, CDxfCircleRec& rec);
int DxfGetArc(int index, CDxfArcRec& rec);
int DxfGetText(int index, CDxfTextRec& rec);
// With the VERTEX records that follow (vertexCount of them); withVertices
// false counts them and leaves vertices empty (a record of each, layer and
// line type included, took 3,900,000 vertices to 600 MB).
int DxfGetPolyline(int index, CDxfPolylineRec& rec, bool withVertices = true);
// One VERTEX record, without a layer lookup.
int DxfGetVertex(int index, CDxfVertexRec& rec);
// A VERTEX record's point and bulge: 1 when index is a VERTEX.
int DxfGetVertexPoint(int index, double& x, double& y, double& bulge);

}  // namespace tw::exchange

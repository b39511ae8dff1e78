// DXF writer: the records of each entity kind, hatch patterns and the raster IMAGE.
#include <cmath>

#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_fill.h"
#include "entities/elem_poly.h"
#include "entities/elem_text.h"
#include "exchange/cnv_params.h"
#include "exchange/dxf_writer.h"
#include "platform/text/cp932.h"

namespace tw::exchange {

namespace {

// Turns drawing elements into DXF records, pairs of a group code and a value, sent out as text
// through Put. WriteEntities gathers an element's type, line style, colour class and layer into an
// Entity and passes it to the writer for its kind. Page y grows downward and DXF y upward, so the
// writers flip y for positions and negate it for directions and angles. Ellipses, elliptical arcs
// and hatches are written for release 14 alone. Hatch patterns come from a fixed table of texts,
// and WriteImage works apart from the elements, on the list of rasters.
constexpr double kDegrees = 57.29577951308232;

// Direction angle of (dx, dy) in [0, 2 pi) by quadrant, as the geometry kernel has it.
double DirAngle(double dx, double dy) {
    // Quadrants are numbered counter-clockwise from the upper right, with y upward; a zero counts
    // as positive.
    int q = dx >= 0 ? (dy >= 0 ? 1 : 4) : (dy >= 0 ? 2 : 3);
    // This test comes before the one for dy, so a zero vector gives pi / 2 and dy / dx below is
    // not reached with dx at zero.
    if (std::fabs(dx) <= 1e-200) return q <= 2 ? kPi / 2 : 3 * kPi / 2;
    if (std::fabs(dy) <= 1e-200) return (q == 1 || q == 4) ? 0.0 : kPi;
    // The angle to the x axis is found without signs, then placed by quadrant: (-1, 1) gives t =
    // pi / 4 in quadrant 2, hence 3 pi / 4.
    double t = std::atan(std::fabs(dy / dx));
    switch (q) {
    case 1: return t;
    case 2: return kPi - t;
    case 3: return kPi + t;
    default: return 2 * kPi - t;
    }
}

// Pattern lines of the hatch patterns: the texts are written exactly as listed.
struct PatternLine {
    // WriteHatch pairs these texts with group codes: the angle with 53, the base point with 43 and
    // 44, the offset to the next parallel line with 45 and 46.
    const char* angle;
    const char* baseX;
    const char* baseY;
    const char* offX;
    const char* offY;
    std::initializer_list<const char*> dashes;
};

struct Pattern {
    const char* name;
    const char* scale;
    const char* seedX;
    const char* seedY;
    std::vector<PatternLine> lines;
};

// PatternOf returns positions in this list, so an entry inserted or moved here needs the same
// change there.
const std::vector<Pattern>& Patterns() {
    static const std::vector<Pattern> patterns = {
        {"ANSI31", "3.0", "0.0", "0.0", {{"45.0", "0.0", "0.0", "-6.735192090801863", "6.735192090801865", {}}}},
        {"ANSI37",
         "3.0",
         "0.0",
         "0.0",
         {{"45.0", "0.0", "0.0", "-6.735192090801862", "6.735192090801865", {}},
          {"135.0", "0.0", "0.0", "-6.735192090801865", "-6.735192090801862", {}}}},
        {"ANSI32",
         "3.0",
         "219.3468804773917",
         "53.83410104907522",
         {{"45.0", "0.0", "0.0", "-20.20557627240559", "20.20557627240559", {}},
          {"45.0", "13.47039", "0.0", "-20.20557627240559", "20.20557627240559", {}}}},
        {"AR-SAND",
         "3",
         "386.9245482040647",
         "58.2129404508446",
         {{"37.5", "0.0", "0.0", "-4.800093887952137", "146.8239711988026",
           {"0.0", "-115.8239999999999", "0.0", "-129.5399999999998", "0.0", "-123.8249999999998"}},
          {"7.499999999999999", "0.0", "0.0", "134.8569849414007", "215.0475301705061",
           {"0.0", "-62.48400000000001", "0.0", "-104.3939999999999", "0.0", "-40.005"}},
          {"327.4999999999999", "-93.726", "0.0", "237.2977110724373", "0.4311554035637073",
           {"0.0", "-38.09999999999998", "0.0", "-137.1599999999999", "0.0", "-179.07"}},
          {"317.5", "-93.726", "0.0", "229.0669357416891", "66.87879697716486",
           {"0.0", "-19.04999999999998", "0.0", "-89.916", "0.0", "-102.87"}}}},
        {"AR-CONC",
         "3",
         "151.4395902479231",
         "126.0849491033777",
         {{"50.0", "0.0", "0.0", "182.1846689960039", "-15.93908553890307", {"19.05", "-209.55"}},
          {"355.0", "0.0", "0.0", "-35.24282597566699", "191.0566428821799", {"15.24", "-167.6399999999999"}},
          {"100.451", "15.182", "-1.328249999999999", "146.9425016659591", "175.1166878202918", {"16.19", "-178.09"}},
          {"46.1842", "0.0", "50.8", "271.0790408921299", "-42.04232793272715", {"28.57499999999999", "-314.325"}},
          {"96.6356", "22.5899", "47.2965", "237.4042344662371", "247.4255558900491", {"24.285", "-267.1349999999999"}},
          {"351.184", "0.0", "50.8", "237.4042344662371", "247.4251178605976", {"22.86", "-251.46"}},
          {"21.0", "25.4", "38.1", "151.6148798353832", "-102.2655185167625", {"19.05", "-209.55"}},
          {"326.0", "25.4", "38.1", "61.80202834764706", "184.1879661223191", {"15.24", "-167.6399999999999"}},
          {"71.45140000000002", "38.0345", "29.5779", "213.4164907701244", "81.92285771605744", {"16.19", "-178.09"}},
          {"37.5", "0.0", "0.0", "3.088603250591816", "84.55503887315311",
           {"0.0", "-165.608", "0.0", "-170.18", "0.0", "-168.275"}},
          {"7.499999999999999", "0.0", "0.0", "66.81966251030575", "100.1805748181195",
           {"0.0", "-97.02800000000001", "0.0", "-161.798", "0.0", "-64.135"}},
          {"327.4999999999999", "-56.642", "0.0", "135.5905951668713", "-5.728743992673464",
           {"0.0", "-63.5", "0.0", "-198.12", "0.0", "-262.8899999999999"}},
          {"317.5", "-82.042", "0.0", "148.129181386018", "25.42649103333301",
           {"0.0", "-82.55", "0.0", "-131.572", "0.0", "-186.69"}}}},
        {"EARTH",
         "3",
         "0.0",
         "0.0",
         {{"0.0", "0.0", "0.0", "19.04999999999998", "19.04999999999998", {"19.04999999999999", "-19.04999999999999"}},
          {"0.0", "0.0", "7.14375", "19.04999999999998", "19.04999999999998", {"19.04999999999999", "-19.04999999999999"}},
          {"0.0", "0.0", "14.2875", "19.04999999999998", "19.04999999999998", {"19.04999999999999", "-19.04999999999999"}},
          {"90.0", "2.381249999999999", "16.66875", "-19.04999999999998", "19.04999999999998",
           {"19.04999999999998", "-19.04999999999998"}},
          {"90.0", "9.524999999999996", "16.66875", "-19.04999999999998", "19.04999999999998",
           {"19.04999999999998", "-19.04999999999998"}},
          {"90.0", "16.66875", "16.66875", "-19.04999999999998", "19.04999999999998",
           {"19.04999999999998", "-19.04999999999998"}}}},
        {"GRATE",
         "3",
         "142.6214970442184",
         "189.0088608770161",
         {{"0.0", "0.0", "0.0", "0.0", "2.381249999999999", {}},
          {"90.0", "0.0", "0.0", "-9.524999999999996", "0.0000000000000006", {}}}},
        {"BRICK",
         "3.0",
         "224.1977081943518",
         "217.4559254453162",
         {{"0.0", "0.0", "0.0", "0.0", "19.04999999999998", {}},
          {"90.0", "0.0", "0.0", "-38.09999999999998", "0.0000000000000023",
           {"19.04999999999998", "-19.04999999999998"}},
          {"90.0", "19.04999999999998", "0.0", "-38.09999999999998", "0.0000000000000023",
           {"-19.04999999999998", "19.04999999999998"}}}},
        {"ANSI34",
         "3",
         "309.1597479658518",
         "182.4625050178967",
         {{"45.0", "0.0", "0.0", "-40.41115254481119", "40.41115254481119", {}},
          {"45.0", "13.47039", "0.0", "-40.41115254481119", "40.41115254481119", {}},
          {"45.0", "26.94078", "0.0", "-40.41115254481119", "40.41115254481119", {}},
          {"45.0", "40.4112", "0.0", "-40.41115254481119", "40.41115254481119", {}}}},
    };
    return patterns;
}

// Index into Patterns() for a pattern kind; -1 for SOLID.
int PatternOf(int kind) {
    // Several kinds share a pattern: 1, 9, 10 and 11 all become ANSI31, so the kind cannot be told
    // again from the file. A kind not listed is filled solid.
    switch (kind) {
    case 1: case 9: case 10: case 11: return 0;
    case 2: return 1;
    case 3: return 2;
    case 4: case 5: return 3;
    case 6: case 7: return 4;
    case 8: return 5;
    case 12: return 6;
    case 13: return 7;
    case 14: return 8;
    default: return -1;  // 0, 15
    }
}

// The 40 digits written out and 214 zeros make 254 hex digits, 127 bytes; the second chunk adds
// 13. Together they are the 140 bytes that WriteImage announces in group 92, so the lengths and
// that count must change together.
const std::string kProxyChunk1 = "8C00000001000000840000000600000005000000" + std::string(214, '0');
const std::string kProxyChunk2(26, '0');

}  // namespace

// Splits at CR LF, at a lone LF and at the byte pair F0 C5. Empty lines in between are kept, as
// WriteText counts them for spacing: "A", two CR LF and "B" give three lines. Empty text gives no
// lines, and a lone CR stays in its line as a character.
std::vector<std::string> SplitTextLines(const std::string& source) {
    std::string text = source;
    // One closing CR LF ends the last line and does not open another.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
    std::vector<std::string> lines;
    std::string current;
    std::size_t i = 0;
    // Double-byte characters are stepped over whole, so that a trail byte is
    // never taken for a line break (F0 C5 is itself a double-byte code).
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // A moved-from string has no specified content, hence the clear before it is filled
            // again.
            lines.push_back(std::move(current)), current.clear(), i += 2;
        } else if (c == '\n') {
            lines.push_back(std::move(current)), current.clear(), i += 1;
        } else if (c == 0xF0 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xC5) {
            // This must come before the lead-byte case, which would take the pair as an ordinary
            // character.
            lines.push_back(std::move(current)), current.clear(), i += 2;
        } else if (text::IsLeadByte932(c) && i + 1 < text.size()) {
            // Taking both bytes matters for a character whose trail byte is F0: followed by C5, it
            // would otherwise look like a break.
            current.append(text, i, 2), i += 2;
        } else {
            current += static_cast<char>(c), i += 1;
        }
    }
    // One CR LF is already gone, so another at the end stands for a real empty line: "A" with two
    // CR LF gives "A" and "". Text ending in a lone LF gets no such line.
    const bool endsWithBreak = text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
    if (!current.empty() || endsWithBreak) lines.push_back(std::move(current));
    return lines;
}

bool CDxfWriter::WriteEntities(const CElement* e) {
    if (!file_) return false;
    Entity ent;
    ent.element = e;
    ent.type = e->GetType();
    e->GetLineStyle(&ent.lineType, &ent.widthIndex);
    ent.colourClass = e->m_color / 2;
    ent.layer = e->m_layer;
    const bool r14 = Release14();
    switch (ent.type) {
    case ELEM_LINE: {
        auto* l = static_cast<const CElemLine*>(e);
        WriteLine(ent, l->m_start, l->m_end);
        break;
    }
    case ELEM_ARC: {
        auto* a = static_cast<const CElemArc*>(e);
        // The arc runs counter-clockwise from start to end unless its direction word says otherwise.
        const CDPoint& s = a->m_direction ? a->m_end : a->m_start;
        const CDPoint& t = a->m_direction ? a->m_start : a->m_end;
        WriteEntityHeader("ARC", ent, "AcDbCircle");
        Put(" 10\n" + F10(X(a->m_center)) + "\n 20\n" + F10(Y(a->m_center)) + "\n 30\n0.0\n 40\n" +
            F10(a->m_radius * u_ * s_) + "\n 50\n" +
            F10(DirAngle(s.x - a->m_center.x, a->m_center.y - s.y) * kDegrees) + "\n 51\n" +
            F10(DirAngle(t.x - a->m_center.x, a->m_center.y - t.y) * kDegrees) + "\n");
        break;
    }
    case ELEM_CIRCLE: {
        auto* c = static_cast<const CElemCirc*>(e);
        WriteEntityHeader("CIRCLE", ent, "AcDbCircle");
        Put(" 10\n" + F10(X(c->m_center)) + "\n 20\n" + F10(Y(c->m_center)) + "\n 30\n0.0\n 40\n" +
            F10(c->m_radius * u_ * s_) + "\n");
        break;
    }
    case ELEM_ARROW: {
        auto* a = static_cast<const CElemArrow*>(e);
        // An arrow becomes two separate LINE records that share its middle point.
        WriteLine(ent, a->m_pts[0], a->m_pts[1]);
        WriteLine(ent, a->m_pts[1], a->m_pts[2]);
        break;
    }
    case ELEM_TEXT: WriteText(ent); break;
    case ELEM_POLY: WritePolyline(ent); break;
    case ELEM_OVAL:
        // For the older release the oval is passed over without an error, and the caller is not
        // told that it was left out.
        if (r14) WriteEllipse(ent, false);
        break;
    case ELEM_EARC:
        if (r14) WriteEllipse(ent, true);
        break;
    case ELEM_FILL:
        if (r14 && !WriteHatch(ent)) return false;
        break;
    default: break;  // guidelines, measure marks: nothing
    }
    // Most of the writers return nothing, so this flag is how their failure reaches the caller.
    return !failed_;
}

void CDxfWriter::WriteLine(const Entity& ent, const CDPoint& a, const CDPoint& b) {
    WriteEntityHeader("LINE", ent, "AcDbLine");
    Put(" 10\n" + F10(X(a)) + "\n 20\n" + F10(Y(a)) + "\n 30\n0.0\n 11\n" + F10(X(b)) + "\n 21\n" + F10(Y(b)) +
        "\n 31\n0.0\n");
}

// Writes one TEXT record for each line that is not empty. The lines share height, angle and width
// factor, and are stacked at right angles to the writing direction.
void CDxfWriter::WriteText(const Entity& ent) {
    auto* t = static_cast<const CElemText*>(ent.element);
    const std::vector<std::string> lines = SplitTextLines(t->m_text);
    const int n = static_cast<int>(lines.size());
    std::size_t longest = 0;
    // Lengths are in bytes, so a double-byte character counts as two columns and a single-byte one
    // as one.
    for (const std::string& l : lines) longest = std::max(longest, l.size());
    // Covers both no lines and nothing but empty ones, and keeps the division by longest below
    // from meeting zero.
    if (longest == 0) return;  // no line to write
    const double h = t->m_height;
    // A zero height has no width factor; 1 keeps the record readable.
    const double factor = h != 0 ? (t->m_textWidth / static_cast<double>(longest)) / h : 1.0;
    const double a = DirAngle(t->m_dir.x, -t->m_dir.y);
    const double ca = std::cos(a), sa = std::sin(a);
    for (int i = 0; i < n; ++i) {
        // An empty line gets no record but still takes up its height, since i counts it.
        if (lines[static_cast<std::size_t>(i)].empty()) continue;
        // The last line sits on m_pos and the others rise above it: with three lines of height 10
        // the offsets are 20, 10 and 0.
        const double oy = (n - 1 - i) * h;
        // The offset runs along (-sin a, cos a), at right angles to the text: at 0 degrees it only
        // raises y, at 90 degrees it only lowers x.
        const double ix = t->m_pos.x + (-oy * sa);
        // y is flipped with H_ before the offset is added, because the offset is in upward
        // coordinates; scaling follows when the point is written.
        const double iy = (H_ - t->m_pos.y) + oy * ca;
        WriteEntityHeader("TEXT", ent, "AcDbText");
        Put(" 10\n" + F6(ix * u_ * s_) + "\n 20\n" + F6(iy * u_ * s_) + "\n 30\n0.0\n 40\n" + F6(h * u_ * s_) + "\n");
        Put("  1\n" + lines[static_cast<std::size_t>(i)] + "\n");
        Put(" 41\n" + F6(factor) + "\n 50\n" + F6(a * kDegrees) + "\n 51\n" + F6(0) + "\n");
    }
}

// A POLYLINE record is followed by one VERTEX per point and closed by SEQEND. The subclass markers
// (group 100) are written for release 14 alone.
void CDxfWriter::WritePolyline(const Entity& ent) {
    auto* p = static_cast<const CElemPoly*>(ent.element);
    const std::string elevation = F10(p->m_elevation * u_);
    const bool r14 = Release14();
    std::string h = "  0\nPOLYLINE\n";
    if (r14) h += "100\nAcDbEntity\n";
    h += "  8\n" + LayerOf(ent) + "\n  6\n" + LineTypeOf(ent) + "\n 62\n" + D(ColourOf(ent)) + "\n";
    if (r14) h += "100\nAcDb2dPolyline\n";
    // Group 66 announces that VERTEX records follow; without it a reader would not look for them.
    h += " 66\n  1\n";
    Put(h);
    Put(" 10\n0.0\n 20\n0.0\n 30\n" + elevation + "\n");
    // Flag 1 closes the outline, so the first point is not repeated at the end. An open polyline
    // leaves the group out.
    if (!p->m_open) Put(" 70\n   1\n");
    // The vertices name layer 0 whatever layer the polyline is on, and each repeats its elevation.
    for (const CDPoint& v : p->m_pts)
        Put("  0\nVERTEX\n  8\n" + D(0) + "\n 10\n" + F10(X(v)) + "\n 20\n" + F10(Y(v)) + "\n 30\n" + elevation + "\n");
    Put(" 0\nSEQEND\n");
}

// Serves whole ovals and elliptical arcs, which differ in the parameter range at the end. DXF
// takes the centre, the end of the major axis relative to it, the ratio of minor to major, and the
// start and end parameters.
void CDxfWriter::WriteEllipse(const Entity& ent, bool arc) {
    CDPoint c, start, end;
    double a, b, r;
    if (arc) {
        auto* e = static_cast<const CElemEArc*>(ent.element);
        c = e->m_center, a = e->m_rx, b = e->m_ry, r = e->m_rotation;
        start = e->m_direction ? e->m_end : e->m_start;
        end = e->m_direction ? e->m_start : e->m_end;
    } else {
        auto* e = static_cast<const CElemOval*>(ent.element);
        c = e->m_center, a = e->m_rx, b = e->m_ry, r = e->m_rotation;
    }
    // A degenerate ellipse has no valid axis ratio; it is not written.
    if (!(a > 0) || !(b > 0) || !std::isfinite(a) || !std::isfinite(b) || !std::isfinite(r)) return;
    if (r > 2 * kPi) r -= 2 * kPi;
    double ratio = b / a;
    // DXF wants the longer axis as the major one. Radii 10 and 20 give ratio 2; after the swap
    // they are 20 and 10 with ratio 0.5, and the quarter turn keeps the shape where it was.
    if (ratio > 1) {
        std::swap(a, b);
        r += kPi / 2;
        ratio = b / a;
    }
    const double ex = c.x + a * std::cos(r);
    const double ey = c.y + a * std::sin(r);
    WriteEntityHeader("ELLIPSE", ent, nullptr);
    // Groups 11 and 21 hold the axis end as a vector from the centre, not as a point, so no page
    // offset enters and y is just negated.
    Put("100\nAcDbEllipse\n 10\n" + F10(X(c)) + "\n 20\n" + F10(Y(c)) + "\n 11\n" + F10((ex - c.x) * u_ * s_) +
        "\n 21\n" + F10((c.y - ey) * u_ * s_) + "\n");
    double t0 = 0, t1 = 2 * kPi;
    if (arc) {
        // Finds the ellipse parameter of a point, which is not its angle seen from the centre: the
        // point is turned into the ellipse's own axes, and the minor direction is then stretched
        // to make a circle.
        auto param = [&](const CDPoint& p) {
            const double dx = p.x - c.x, dy = p.y - c.y;
            const double lx = dx * std::cos(r) + dy * std::sin(r);
            const double ly = dy * std::cos(r) - dx * std::sin(r);
            // With radii 20 and 10, no rotation and a point at dx = 14.14, dy = -7.07, -ly / ratio
            // is 14.14, so the parameter is pi / 4.
            const double t = DirAngle(lx, -ly / ratio);
            // A point on the major axis may come out as 0 or a hair above it; it is moved to 2 pi
            // so that an arc ending there does not end before its start.
            return t < 1e-6 ? 2 * kPi : t;
        };
        t0 = param(start);
        t1 = param(end);
        // Keeps the start below the end: an arc from the axis to a quarter turn has t0 = 2 pi and
        // t1 = pi / 2, and becomes 0 to pi / 2.
        if (t1 < t0) t0 -= 2 * kPi;
    }
    Put(" 40\n" + F10(ratio) + "\n 41\n" + F10(t0) + "\n 42\n" + F10(t1) + "\n");
}

bool CDxfWriter::WriteHatch(const Entity& ent) {
    auto* f = static_cast<const CElemFill*>(ent.element);
    // A hatching without loops has no boundary to write; it is left out
    // rather than written as a record no reader takes.
    if (f->m_loops.empty()) return true;
    WriteEntityHeader("HATCH", ent, "AcDbHatch");
    Put(" 10\n0.0\n 20\n0.0\n 30\n0.0\n 210\n0.0\n 220\n0.0\n 230\n1.0\n");
    // The first loop decides the pattern for the whole hatch; the kinds of the other loops are not
    // looked at.
    const int pattern = PatternOf(f->m_loops.front()->m_kind);
    if (pattern < 0) Put(" 2\nSOLID\n 70\n1\n 71\n0\n");
    else Put(std::string(" 2\n") + Patterns()[static_cast<std::size_t>(pattern)].name + "\n 70\n0\n 71\n0\n");
    Put(" 91\n" + D(static_cast<long long>(f->m_loops.size())) + "\n");
    for (const auto& loop : f->m_loops) {
        const std::vector<CDPoint>& pts = loop->m_pts;
        const std::size_t m = pts.size();
        // Group 93 gives the number of edges that follow, one per point, as the loop is closed by
        // its last edge.
        Put(" 92\n1\n 93\n" + D(static_cast<long long>(m)) + "\n");
        for (std::size_t j = 0; j < m; ++j) {
            const CDPoint& p = pts[j];
            // The modulo leads the last point back to the first: with four points, j = 3 pairs
            // pts[3] with pts[0].
            const CDPoint& q = pts[(j + 1) % m];
            Put(" 72\n1\n 10\n" + F10(X(p)) + "\n 20\n" + F10(Y(p)) + "\n 11\n" + F10(X(q)) + "\n 21\n" + F10(Y(q)) +
                "\n");
        }
        Put(" 97\n0\n");
    }
    // A solid fill has no pattern lines, so the record ends here with a single seed point at the
    // origin.
    if (pattern < 0) {
        Put(" 75\n0\n 76\n1\n 98\n1\n 10\n0.0\n 20\n0.0\n");
        return true;
    }
    const Pattern& pat = Patterns()[static_cast<std::size_t>(pattern)];
    // Group 78 must equal the number of line definitions that follow, as a reader counts by it:
    // ANSI37 gives 2.
    std::string block = std::string(" 75\n0\n 76\n1\n 52\n0.0\n 41\n") + pat.scale + "\n 77\n0\n 78\n" +
                        D(static_cast<long long>(pat.lines.size())) + "\n";
    for (const PatternLine& l : pat.lines) {
        block += std::string(" 53\n") + l.angle + "\n 43\n" + l.baseX + "\n 44\n" + l.baseY + "\n 45\n" + l.offX +
                 "\n 46\n" + l.offY + "\n 79\n" + D(static_cast<long long>(l.dashes.size())) + "\n";
        for (const char* d : l.dashes) block += std::string(" 49\n") + d + "\n";
    }
    block += std::string(" 98\n1\n 10\n") + pat.seedX + "\n 20\n" + pat.seedY + "\n";
    Put(block);
    return true;
}

// Writes one IMAGE record per raster, placed at the origin. Its place in the list gives its
// handles and takes part in its layer name.
void CDxfWriter::WriteImage() {
    for (std::size_t i = 0; i < rasters_.size(); ++i) {
        const DxfRasterImage& r = rasters_[i];
        const int index = static_cast<int>(i);
        const std::string layer = CnvParams().CNVTYPE == 0 ? "LAYER1" : DocLayerName(index, index + 2);
        // Size in pixels from size in millimetres: 210 mm at 0.1 mm per pixel is 2100. A pixel
        // size of zero or less gives 0 instead of a division by it.
        const double pw = r.mmPerPixelX > 0 ? r.widthMM / r.mmPerPixelX : 0;
        const double ph = r.mmPerPixelY > 0 ? r.heightMM / r.mmPerPixelY : 0;
        Put("  0\nIMAGE\n100\nAcDbEntity\n  8\n" + layer + "\n 92\n        140\n");
        Put("310\n" + kProxyChunk1 + "\n310\n" + kProxyChunk2 + "\n");
        Put("100\nAcDbRasterImage\n 90\n        0\n");
        // Groups 11 and 12 are the steps of one pixel along x and y, and 13 and 23 the size in
        // pixels; their product is the size on the drawing.
        Put(" 10\n0.0\n 20\n0.0\n 30\n0.0\n 11\n" + F6(r.mmPerPixelX) + "\n 21\n0.0\n 31\n0.0\n 12\n0.0\n 22\n" +
            F6(r.mmPerPixelY) + "\n 32\n0.0\n 13\n" + F6(pw) + "\n 23\n" + F6(ph) + "\n");
        // The handles of the image definition (340) and its reactor (360) are computed from the
        // index, so the objects they point to must be numbered the same way. The two ranges stay
        // apart while i is below 256.
        Put("340\n" + Hex(0x200 + static_cast<unsigned>(i)) + "\n360\n" + Hex(0x300 + static_cast<unsigned>(i)) +
            "\n 70\n    15\n");
        Put("280\n     0\n281\n    50\n282\n    50\n283\n     0\n");
        // The clip rectangle runs through pixel edges while whole numbers are pixel centres, hence
        // the half: 2100 pixels reach from -0.5 to 2099.5.
        Put(" 71\n     1\n 91\n        2\n 14\n" + F6(-0.5) + "\n 24\n" + F6(-0.5) + "\n 14\n" + F6(pw - 0.5) +
            "\n 24\n" + F6(ph - 0.5) + "\n");
    }
}

}  // namespace tw::exchange

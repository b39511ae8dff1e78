#include "tools/draw/dxf_add_tool.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <new>

#include "dialogs/dxf_add_dialogs.h"
#include "document/file_services.h"
#include "document/sdr_doc.h"
#include "document/undo_records.h"
#include "entities/contour_search.h"
#include "entities/draw_context.h"
#include "entities/elem_basic.h"
#include "entities/elem_poly.h"
#include "entities/elem_text.h"
#include "entities/font_table.h"
#include "exchange/dxf_import.h"
#include "exchange/dxf_import_records.h"
#include "geometry/point.h"
#include "platform/dxfread/dxfread.h"
#include "platform/message/message_sink.h"
#include "platform/text/cp932.h"
#include "settings/app_folders.h"
#include "settings/settings.h"
#include "tools/tool_services.h"

namespace tw::tools {

namespace {

constexpr double kDegree = 0.017453292519943295;
constexpr unsigned kReadError = 50015;

// An entity without a line type of its own is BYLAYER: it draws in its
// layer's, as the LAYER table gives it.
std::string EntityLineType(const exchange::CDxfEntityRec& r) {
    exchange::CDxfLayerRec layer;
    const bool byLayer = r.lineType.empty() || strcasecmp(r.lineType.c_str(), "BYLAYER") == 0;
    if (byLayer && exchange::DxfFindLayer(r.layer, layer)) return layer.lineType;
    return r.lineType;
}

// DXF's control codes in a text: %%p, %%d and %%c become the program's own
// ±, ° and φ (code page 932), and %%u and %%o, which switch under- and
// overlining on and off, go.
std::string WithoutControlCodes(const std::string& t) {
    if (t.find("%%") == std::string::npos) return t;
    std::string out;
    for (std::size_t i = 0; i < t.size();) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (text::IsLeadByte932(c) && i + 1 < t.size()) {
            out.append(t, i, 2);
            i += 2;
            continue;
        }
        if (c == '%' && i + 2 < t.size() && t[i + 1] == '%') {
            const char* symbol = nullptr;
            switch (t[i + 2]) {
            case 'p': case 'P': symbol = "\x81\x7D"; break;
            case 'd': case 'D': symbol = "\x81\x8B"; break;
            case 'c': case 'C': symbol = "\x83\xD3"; break;
            case 'u': case 'U': case 'o': case 'O': symbol = ""; break;
            default: break;
            }
            if (symbol) {
                out += symbol;
                i += 3;
                continue;
            }
        }
        out += t[i++];
    }
    return out;
}

// "追加しない図形：ELLIPSE 2、POINT 1、その他 3、ブロックのない挿入 5": the
// kinds named here, in this order, then the rest together, then what the
// read itself left out, then the entities that memory could not be had for
// (in the read, the conversion or the placing); then the texts the read
// cut. Empty when nothing was left out or cut.
std::string LeftOutNote(const std::map<std::string, int>& counts, const dxfread::ReadNotes& read,
                        std::size_t noMemory) {
    static const char* const kNamed[] = {"ELLIPSE", "SPLINE", "HATCH", "DIMENSION", "POINT", "ATTRIB"};
    std::string note;
    auto add = [&](const std::string& name, long long n) {
        if (n == 0) return;
        note += note.empty() ? "追加しない図形：" : "、";
        note += name + " " + std::to_string(n);
    };
    long long others = 0;
    for (const auto& [type, n] : counts)
        if (std::find(std::begin(kNamed), std::end(kNamed), type) == std::end(kNamed)) others += n;
    for (const char* name : kNamed) {
        const auto it = counts.find(name);
        add(name, it == counts.end() ? 0 : it->second);
    }
    add("その他", others);
    add("ブロックのない挿入", static_cast<long long>(read.missingBlockInserts));
    add("ブロック内の自身の挿入", static_cast<long long>(read.selfInserts));
    add("32段より深いブロック", static_cast<long long>(read.tooDeepInserts));
    add("座標があふれる図形", static_cast<long long>(read.notFinite));
    add("メモリ不足の図形", static_cast<long long>(read.noMemory + noMemory));
    if (read.cutTexts != 0)
        note += (note.empty() ? "" : "　") + std::string("長すぎて切り詰めた文字列：") + std::to_string(read.cutTexts);
    return note;
}

// The font of the texts the tool makes, pixels high.
gdi::LOGFONT TextFont(int pixels) {
    gdi::LOGFONT lf;
    lf.lfHeight = pixels;
    lf.lfEscapement = 450;
    lf.lfWeight = gdi::FW_NORMAL;
    lf.lfCharSet = gdi::SHIFTJIS_CHARSET;
    lf.lfOutPrecision = gdi::OUT_TT_ONLY_PRECIS;
    gdi::SetFaceName(lf, "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e");  // ＭＳ ゴシック
    return lf;
}

// The program's progress bar over one of the tool's long loops (it shows
// once the loop has run a while), with Esc heard every few thousand steps.
class LoopProgress {
public:
    LoopProgress(const std::string& path, std::size_t total) : total_(total) {
        document::FileServices().BeginProgress(path);
    }
    ~LoopProgress() { document::FileServices().EndProgress(); }
    LoopProgress(const LoopProgress&) = delete;
    LoopProgress& operator=(const LoopProgress&) = delete;

    // True when Esc asks to stop at step done.
    bool Stopped(std::size_t done) {
        if (done % 4096 != 4095) return false;
        const int percent = static_cast<int>(done * 100 / std::max<std::size_t>(total_, 1));
        if (percent != percent_) document::FileServices().StepProgress(percent_ = percent);
        return PollAbort() != 0;
    }

private:
    std::size_t total_;
    int percent_ = -1;
};

int g_conversionsBeforeFailure = 0;

// Memory for an entity of the conversion could not be had (or a test says so).
void CheckConversionMemory() {
    if (g_conversionsBeforeFailure > 0 && --g_conversionsBeforeFailure == 0) throw std::bad_alloc();
}

}  // namespace

namespace dxf_add_testing {
void FailNthConversion(int n) { g_conversionsBeforeFailure = n > 0 ? n : 0; }
}  // namespace dxf_add_testing

COpDxfAdd::~COpDxfAdd() {
    if (m_nLoad != 0 && m_nLoad == exchange::DxfLoadCount()) exchange::DxfReleaseDatabase();
}

std::string COpDxfAdd::GetStepCaption() const { return m_nStep == 1 ? "配置点を指定" : ""; }

void COpDxfAdd::ShowStatusPrompt() {
    // Why the last file was refused, or what the import left out while the
    // drawing follows the cursor, stays beside the prompt.
    const std::string& note = !m_refused.empty() || m_nStep != 1 ? m_refused : m_leftOut;
    if (!note.empty()) GetToolHost().ShowStatusText(GetStepPrompt() + "　" + note);
    else VCZOperate::ShowStatusPrompt();
}

std::string COpDxfAdd::GetStepPrompt() const {
    return m_nStep == 1 ? "配置点を指定してください。" : "DXF/DWGファイルを指定してください。";
}

int COpDxfAdd::Begin(document::CSdrDoc* doc, int commandId) {
    VCZOperate::Begin(doc, commandId);
    CDPoint origin(0, 0), snapped(0, 0);
    OnPoint(0, {0, 0}, &origin, &snapped);
    if (m_nStep > 0) ToggleFeedback();
    RefreshPrompt(1);
    return 1;
}

int COpDxfAdd::DrawFeedback(CDrawContext* ctx) {
    if (m_nStep != 1 || !Drawable(ctx)) return 1;
    CDPoint at[4];
    for (int i = 0; i < 4; ++i) at[i] = {m_ptPlace.x + m_corners[i].x, m_ptPlace.y - m_corners[i].y};
    for (int i = 0; i < 4; ++i) XorLine(ctx->m_pDC, at[i], at[(i + 1) % 4]);
    return 1;
}

int COpDxfAdd::OnPoint(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    const CDPoint p = snapped ? *snapped : CDPoint(0, 0);
    if (m_nStep == 0 && (!LoadFile() || !ReadHeader())) return 0;
    document::WaitCursor wait;
    // Converting again what is converted already only cost time: a drawing
    // of millions of entities took seconds a pick. The entities a pick
    // places are the converted ones themselves, so the next pick converts.
    if ((!m_bConverted || !(m_basis == CurrentBasis())) && ConvertEntities() < 0) return 0;
    m_ptPlace = p;
    if (m_nStep == 1 && !m_elems.empty()) {
        PlaceConverted(p);
        m_refused.clear();
        UpdateLeftOutNote();
    }
    m_nStep = 1;
    return 1;
}

int COpDxfAdd::OnTrack(unsigned, gdi::Point, CDPoint*, CDPoint* snapped) {
    if (m_nStep != 1 || !snapped) return 0;
    // Only the outline follows the cursor; the entities move when placed.
    m_ptPlace = *snapped;
    return 1;
}

int COpDxfAdd::OnValueEntered() {
    if (m_nStep != 1) return 0;
    CDPoint p;
    if (const int code = ReadPointInput(&p)) {
        ShowInputError(code);
        return 0;
    }
    CDPoint raw = p, snapped = p;
    return OnPoint(0, {0, 0}, &raw, &snapped);
}

int COpDxfAdd::OnBackStep(unsigned, gdi::Point) {
    if (m_nStep == 0) return 0;
    dialogs::CDlgDxfAddParam dialog;
    dialog.m_dRotation = m_dRotation;
    dialog.m_dScale = m_dScale;
    const int result = dialog.DoModal();
    if (result == dialogs::CDlgDxfAddParam::kCancel) {
        m_nStep = 0;
        return 1;
    }
    m_dRotation = dialog.m_dRotation;
    m_dScale = dialog.m_dScale;
    if (result == 0) LoadFile();
    if (ReadHeader()) {
        m_ptPlace = {0, 0};
        document::WaitCursor wait;
        ConvertEntities();  // stopped by Esc, the next pick converts
    } else {
        m_nStep = 0;
    }
    return 1;
}

int COpDxfAdd::LoadFile() {
    // The record starts from known values: the choice shows them.
    dialogs::tagQxDxf rec;
    if (!dialogs::cu_ResourceLoad(&rec)) return 0;
    m_dRotation = rec.rotation;
    m_dScale = rec.scale;
    m_nAdjustText = rec.adjustTextLength;
    m_strPath = rec.path;
    std::string folder;
    if (settings::GetInstallFolder(folder) == 0) return 0;
    folder += '/';
    int ok = 0;
    {
        document::WaitCursor wait;
        // The read adjusts text lengths in the font the texts are made in.
        FindView();
        if (m_pView) exchange::DxfEngine().SetTextMeasure([this](std::string_view t) { return TextWidthPerHeight(t); });
        ok = exchange::DxfImportRun(rec.path, folder, m_nAdjustText, 0);
        exchange::DxfEngine().SetTextMeasure({});
    }
    m_refused.clear();
    if (!ok) {
        // The one limit a file meets is said beside the prompt as well.
        if (exchange::DxfEngine().GetStatus().code == dxfread::kStatusTooLarge)
            m_refused = "図形が多すぎます（4,000,000 を超えます）";
        message::MessageBoxId(kReadError, message::MB_OK | message::MB_ICONERROR);
        return 0;
    }
    m_nLoad = exchange::DxfLoadCount();
    return 1;
}

int COpDxfAdd::ReadHeader() {
    if (!exchange::DxfLoadedDrawing()) return 0;
    exchange::CDxfHeaderRec header;
    if (!exchange::DxfReadHeader(header)) return 0;
    const double* base = header.Get("$INSBASE").point;
    m_base = {base[0], base[1]};
    const double* lo = header.Get("$EXTMIN").point;
    const double* hi = header.Get("$EXTMAX").point;
    const CDPoint corners[4] = {{lo[0], lo[1]}, {hi[0], lo[1]}, {hi[0], hi[1]}, {lo[0], hi[1]}};
    for (int i = 0; i < 4; ++i) {
        const CDPoint r = RotateVector(corners[i], m_dRotation * kDegree);
        m_corners[i] = {r.x * m_dScale, r.y * m_dScale};
    }
    return 1;
}

CDPoint COpDxfAdd::Place(double x, double y) const {
    const CDPoint r = RotateVector({x - m_base.x, y - m_base.y}, m_dRotation * kDegree);
    return {r.x * m_dScale, -(r.y * m_dScale)};
}

COpDxfAdd::ConvertBasis COpDxfAdd::CurrentBasis() const {
    ConvertBasis b;
    b.load = exchange::DxfLoadCount();
    b.rotation = m_dRotation;
    b.scale = m_dScale;
    b.adjust = m_nAdjustText;
    b.layer = m_pDoc ? m_pDoc->GetCurLayer() : 0;
    b.colour = m_pDoc ? m_pDoc->LayerColor(b.layer) : 0;
    b.lineType = settings::CurrentSettings().lineType;
    b.fonts = GetDocFontTable().GetCount();
    b.view = m_pView;
    b.zoom = m_pView ? m_pView->GetZoom() : 0.0;
    return b;
}

int COpDxfAdd::PlaceConverted(const CDPoint& p) {
    std::vector<CElement*> list;
    try {
        list.reserve(m_elems.size());
    } catch (const std::bad_alloc&) {
        m_placeNoMemory = m_elems.size();
        m_elems = decltype(m_elems)();
        m_bConverted = false;
        return 0;
    }
    for (auto& e : m_elems) {
        if (p.x != 0.0 || p.y != 0.0) e->Move(p.x, p.y);
        list.push_back(e.release());
    }
    // Freed, not only emptied: the drawing's list grows beside it.
    m_elems = decltype(m_elems)();
    m_bConverted = false;
    // AddElements owns the entities from here, refused ones included: the
    // drawing's list refuses those it has no memory for.
    const int n = static_cast<int>(list.size());
    const int before = m_pDoc ? m_pDoc->m_elemList.GetCount() : 0;
    const int result = AddElements(list.data(), n, 0, document::UNDO_OFFSET, n);
    const int added = m_pDoc ? m_pDoc->m_elemList.GetCount() - before : n;
    m_placeNoMemory = static_cast<std::size_t>(std::max(0, n - added));
    return result;
}

int COpDxfAdd::MapLineType(const std::string& name) {
    const int current = settings::CurrentSettings().lineType;
    exchange::CDxfLineTypeRec rec;
    if (!exchange::DxfFindLineType(name, rec)) return current;
    static const std::pair<const char*, int> kNames[] = {
        {"PHANTOM", 4}, {"PHANTOM2", 4}, {"PHANTOMX2", 4}, {"DIVIDE", 4},   {"DIVIDE2", 4},   {"DIVIDEX2", 4},
        {"BORDER", 3},  {"BORDER2", 3},  {"BORDERX2", 3},  {"CENTER", 3},   {"CENTER2", 3},   {"CENTERX2", 3},
        {"DASHDOT", 3}, {"DASHDOT2", 3}, {"DASHDOTX2", 3}, {"DOT", 2},      {"DOT2", 2},      {"DOTX2", 2},
        {"DASHED", 2},  {"DASHED2", 2},  {"DASHEDX2", 2},  {"HIDDEN", 1},   {"HIDDEN2", 1},   {"HIDDENX2", 1},
    };
    for (const auto& [n, type] : kNames)
        if (name == n) return type;
    return 0;
}

void COpDxfAdd::Finish(std::unique_ptr<CElement> e, const exchange::CDxfEntityRec& r) {
    CheckConversionMemory();
    ApplyCurrentAttributes(e.get());
    e->SetLineStyle(MapLineType(EntityLineType(r)), 0, 0);
    m_elems.push_back(std::move(e));
}

void COpDxfAdd::ConvertLine(const exchange::CDxfLineRec& r) {
    auto e = std::make_unique<CElemLine>();
    e->m_start = Place(r.startX, r.startY);
    e->m_end = Place(r.endX, r.endY);
    Finish(std::move(e), r);
}

void COpDxfAdd::ConvertCircle(const exchange::CDxfCircleRec& r) {
    auto e = std::make_unique<CElemCirc>();
    e->m_center = Place(r.centreX, r.centreY);
    e->m_radius = r.radius * m_dScale;
    Finish(std::move(e), r);
}

void COpDxfAdd::ConvertArc(const exchange::CDxfArcRec& r) {
    auto e = std::make_unique<CElemArc>();
    const CDPoint c = Place(r.centreX, r.centreY);
    const double radius = r.radius * m_dScale;
    const double a0 = (r.startAngle + m_dRotation) * kDegree, a1 = (r.endAngle + m_dRotation) * kDegree;
    e->m_center = c;
    e->m_radius = radius;
    // The ends are found with y up about the unturned centre, then turned.
    e->m_start = {c.x + radius * std::cos(a0), -(-c.y + radius * std::sin(a0))};
    e->m_end = {c.x + radius * std::cos(a1), -(-c.y + radius * std::sin(a1))};
    Finish(std::move(e), r);
}

void COpDxfAdd::ConvertText(const exchange::CDxfTextRec& r) {
    auto e = std::make_unique<CElemText>();
    double h = r.height * m_dScale;
    if (m_nAdjustText) h *= r.widthFactor;
    const double angle = (r.rotation + m_dRotation) * kDegree;
    e->m_dir = {std::cos(angle), -std::sin(angle)};
    e->m_pos = Place(r.insertX, r.insertY);
    e->m_height = h;
    e->m_text = WithoutControlCodes(r.text);

    int pixels = 0;
    if (m_pView) m_pView->LengthToPixels(std::min(h, 10000.0), pixels);
    e->m_font = GetDocFontTable().AddFont(TextFont(pixels));
    if (m_pView) {
        if (document::ClientDc dc = m_pView->GetClientDc()) {
            CDrawContext ctx;
            m_pView->SetupDrawContext(dc.get(), ctx);
            gdi::Size size;
            e->CalcExtent(&ctx, size);
            m_pView->LogicalToDocLength(size.cx, e->m_textWidth);
        }
    }
    Finish(std::move(e), r);
}

void COpDxfAdd::ConvertPolyline(int index, const exchange::CDxfPolylineRec& r) {
    if (r.vertexCount < 2) return;
    auto e = std::make_unique<CElemPoly>();
    const bool closed = (r.flags & 1) != 0;
    const std::size_t count = static_cast<std::size_t>(r.vertexCount);
    // The vertices are read where the drawing holds them, and the points
    // counted first: a copy of millions of vertices, or a list grown by
    // doubling, took several times what the polyline keeps.
    struct Vertex {
        double x = 0, y = 0, bulge = 0;
    };
    auto vertex = [&](std::size_t i) {
        Vertex v;
        exchange::DxfGetVertexPoint(index + 1 + static_cast<int>(i), v.x, v.y, v.bulge);
        return v;
    };
    std::size_t points = count;
    for (std::size_t i = 0; i < count; ++i)
        if (i + 1 < count || closed) points += exchange::DxfArcSteps(vertex(i).bulge);
    e->m_pts.reserve(points);
    for (std::size_t i = 0; i < count; ++i) {
        const Vertex v = vertex(i);
        e->m_pts.push_back(Place(v.x, v.y));
        const double b = v.bulge;
        // A closed polyline's last vertex bends the closing segment back to the first.
        const std::size_t next = i + 1 < count ? i + 1 : 0;
        if ((next == 0 && !closed) || b == 0.0) continue;
        // The arc to the next vertex in 10-degree steps, worked with y up.
        const Vertex w = vertex(next);
        const CDPoint p0 = Place(v.x, v.y), q0 = Place(w.x, w.y);
        const CDPoint P(p0.x, -p0.y), Q(q0.x, -q0.y);
        const double t = std::fabs(4.0 * std::atan(std::fabs(b)));
        const double half = PointDistance(P, Q) / 2.0;
        const double radius = half / std::sin(t / 2.0);
        const CDPoint side = RotateVector(UnitDirection(P, Q), b > 0 ? kPi / 2 : -kPi / 2);
        // Signed: past a half turn the centre lies on the chord's other side.
        const double off = radius * std::cos(t / 2.0);
        const CDPoint C((P.x + Q.x) / 2.0 + side.x * off, (P.y + Q.y) / 2.0 + side.y * off);
        CDPoint vec(P.x - C.x, P.y - C.y);
        for (std::size_t k = exchange::DxfArcSteps(b); k > 0; --k) {
            vec = RotateVector(vec, b > 0 ? exchange::kDxfArcStep : -exchange::kDxfArcStep);
            e->m_pts.push_back({C.x + vec.x, -(C.y + vec.y)});
        }
    }
    e->m_open = closed ? 0 : 1;
    e->m_elevation = r.elevationZ;
    e->m_hasElevation = r.elevationZ != 0.0 ? 1 : 0;
    Finish(std::move(e), r);
}

int COpDxfAdd::ConvertEntities() {
    m_elems.clear();
    m_bConverted = false;
    m_leftOutKinds.clear();
    m_convertNoMemory = m_placeNoMemory = 0;
    FindView();
    const int count = exchange::DxfEntityCount();
    // Room for what is converted, counted first: grown by doubling the list
    // held up to twice its pointers.
    std::size_t converted = 0;
    for (int i = 0; i < count; ++i) {
        const int kind = exchange::DxfEntityKind(i);
        converted += kind == exchange::kDxfLine || kind == exchange::kDxfPolyline || kind == exchange::kDxfArc ||
                     kind == exchange::kDxfCircle || kind == exchange::kDxfText;
    }
    try {
        m_elems.reserve(converted);
    } catch (const std::bad_alloc&) {
        // Then the list grows as it can, and what it cannot take is left out.
    }
    LoopProgress progress(m_strPath, static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        if (progress.Stopped(static_cast<std::size_t>(i))) {
            m_elems.clear();
            return -1;
        }
        const int kind = exchange::DxfEntityKind(i);
        if (kind == exchange::kDxfVertex) continue;
        // An entity that memory cannot be had for is left out, and the rest placed.
        try {
            ConvertOne(i, kind);
        } catch (const std::bad_alloc&) {
            ++m_convertNoMemory;
        }
    }
    UpdateLeftOutNote();
    m_basis = CurrentBasis();
    m_bConverted = true;
    return static_cast<int>(m_elems.size());
}

void COpDxfAdd::ConvertOne(int i, int kind) {
    switch (kind) {
    case exchange::kDxfLine: {
        exchange::CDxfLineRec r;
        if (exchange::DxfGetLine(i, r)) ConvertLine(r);
        break;
    }
    case exchange::kDxfPolyline: {
        exchange::CDxfPolylineRec r;
        if (exchange::DxfGetPolyline(i, r, false)) ConvertPolyline(i, r);
        break;
    }
    case exchange::kDxfArc: {
        exchange::CDxfArcRec r;
        if (exchange::DxfGetArc(i, r)) ConvertArc(r);
        break;
    }
    case exchange::kDxfCircle: {
        exchange::CDxfCircleRec r;
        if (exchange::DxfGetCircle(i, r)) ConvertCircle(r);
        break;
    }
    case exchange::kDxfText: {
        exchange::CDxfTextRec r;
        if (exchange::DxfGetText(i, r)) ConvertText(r);
        break;
    }
    default: {
        // Attribute definitions are not drawn where their block is
        // inserted; a SEQEND only ends a polyline or an INSERT's attributes.
        const std::string type = exchange::DxfEntityType(i);
        if (type != "SEQEND" && type != "ATTDEF") ++m_leftOutKinds[type];
        break;
    }
    }
}

void COpDxfAdd::FindView() {
    if (!m_pView && m_pDoc)
        for (document::DocumentView* view : m_pDoc->GetViews())
            if ((m_pView = view->GetToolView()) != nullptr) break;
}

double COpDxfAdd::TextWidthPerHeight(std::string_view text) const {
    document::ClientDc dc = m_pView->GetClientDc();
    if (!dc) return 0;
    CElemText t;
    t.m_text = WithoutControlCodes(std::string(text));
    t.m_dir = {1, 0};
    t.m_font = GetDocFontTable().AddFont(TextFont(0));
    // Measured this many pixels high, where the font's rounding does not show.
    constexpr int kPixels = 1000;
    gdi::Size size;
    t.CalcExtentForHeight(*dc, kPixels, size);
    return static_cast<double>(size.cx) / kPixels;
}

void COpDxfAdd::UpdateLeftOutNote() {
    const dxfread::Drawing* drawing = exchange::DxfLoadedDrawing();
    m_leftOut = LeftOutNote(m_leftOutKinds, drawing ? drawing->notes : dxfread::ReadNotes{},
                            m_convertNoMemory + m_placeNoMemory);
}

}  // namespace tw::tools

#include "exchange/qvd_writer.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_list.h"
#include "entities/elem_poly.h"
#include "entities/elem_text.h"
#include "exchange/cnv_params.h"
#include "platform/cadwriter/cadwriter.h"
#include "platform/fileio/path.h"

namespace tw::exchange {

namespace {

// The element kind layers of the kind split, in the writer's order.
const char* const kKindLayers[9] = {"LINE", "ARC", "CIRCLE", "TEXT", "ARROW", "POLYLINE", "OVAL", "EARC", "FILL"};

int Swap45(int c) { return c == 4 ? 5 : c == 5 ? 4 : c; }

struct Attr {
    std::uint8_t type = 1;
    std::uint8_t colour = 1;
    std::uint16_t layer = 1;
};

int KindLayer(int type) {
    switch (type) {
    case ELEM_LINE: return 1;
    case ELEM_ARC: return 2;
    case ELEM_CIRCLE: return 3;
    case ELEM_TEXT: return 4;
    case ELEM_ARROW: return 5;
    case ELEM_POLY: return 6;
    case ELEM_OVAL: return 7;
    case ELEM_EARC: return 8;
    default: return 9;
    }
}

Attr AttrOf(const CElement* e) {
    const CnvParamRecord& p = CnvParams();
    const int type = e->GetType();
    const bool text = type == ELEM_TEXT;
    int lineType = 0, width = 0;
    if (!text) e->GetLineStyle(&lineType, &width);
    const int colourNumber = e->m_color / 2 + 1;
    const int layerNumber = e->m_layer + 1;
    Attr a;
    a.type = static_cast<std::uint8_t>(text ? 1 : lineType + 1);
    switch (p.CNVTYPE) {
    case 1:
        a.colour = static_cast<std::uint8_t>(Swap45(colourNumber));
        a.layer = static_cast<std::uint16_t>(layerNumber);
        break;
    case 2:
        a.colour = 1;
        a.layer = static_cast<std::uint16_t>(KindLayer(type));
        break;
    case 3:
        if (text) {
            a.colour = 1, a.layer = 1;
        } else {
            const int w = width >= 0 && width < 16 ? width : 0;
            a.colour = static_cast<std::uint8_t>(Swap45(p.LAYERCOL[w] + 1));
            a.layer = static_cast<std::uint16_t>(w + 1);
        }
        break;
    default:
        a.colour = static_cast<std::uint8_t>(Swap45(colourNumber));
        a.layer = 1;
        break;
    }
    return a;
}

}  // namespace

std::function<std::unique_ptr<cadwriter::QvdLibrary>()>& QvdLibraryFactory() {
    static std::function<std::unique_ptr<cadwriter::QvdLibrary>()> factory;
    return factory;
}

CQvdWriter::CQvdWriter(cadwriter::QvdLibrary* library) : lib_(library) {
    if (!lib_) {
        if (QvdLibraryFactory()) owned_ = QvdLibraryFactory()();
        if (!owned_) owned_ = std::make_unique<cadwriter::QvdTextWriter>();
        lib_ = owned_.get();
    }
}

CQvdWriter::~CQvdWriter() = default;

bool CQvdWriter::WriteQvdFile(const std::vector<DxfLayerInfo>& layers, CElemList* list, double W, double H,
                              const std::string& path, int rasterFlag) {
    (void)W;  // the sheet width is not passed on
    if (!list || path.empty()) return false;
    const bool ok = WriteAll(layers, list, H, path, rasterFlag);
    const bool ended = lib_->End();
    if (rasterFlag) std::remove(ReplaceExtension(path, ".tif").c_str());
    return ok && ended;
}

bool CQvdWriter::WriteAll(const std::vector<DxfLayerInfo>& layers, CElemList* list, double H,
                          const std::string& path, int rasterFlag) {
    const CnvParamRecord& p = CnvParams();
    if (!lib_->Begin()) return false;
    s_ = 1.0;
    if (applyScale_ && scaleNum_ != 0 && scaleDen_ != 0) s_ = 1.0 / (static_cast<double>(scaleNum_) / scaleDen_);
    if (!lib_->SetScale(s_)) return false;
    list->UpdateBounds();

    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    if (!lib_->SetCreated(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday)) return false;
    if (!lib_->SetUpdated(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday)) return false;

    bool ok = true;
    switch (p.CNVTYPE) {
    case 1: {
        const int n = std::min(layerCount_, static_cast<int>(layers.size()));
        for (int i = 0; i < n && ok; ++i) {
            const DxfLayerInfo& l = layers[static_cast<std::size_t>(i)];
            ok = lib_->DefineLayer(static_cast<std::uint16_t>(i), l.name.c_str(), l.visible);
        }
        ok = ok && lib_->SetCurrentLayer(activeLayer_);
        break;
    }
    case 2:
        for (int i = 0; i < 9 && ok; ++i) ok = lib_->DefineLayer(static_cast<std::uint16_t>(i), kKindLayers[i], 1);
        ok = ok && lib_->SetCurrentLayer(0);
        break;
    case 3:
        for (int i = 0; i < 24 && ok; ++i) ok = lib_->DefineLayer(static_cast<std::uint16_t>(i), "", 1);
        ok = ok && lib_->SetCurrentLayer(0);
        break;
    default:
        ok = lib_->DefineLayer(0, layers.empty() ? "" : layers.front().name.c_str(), 1) && lib_->SetCurrentLayer(0);
        break;
    }
    if (!ok) return false;

    const bool blocks = p.OUTBLOCK != 0;
    bool groupOpen = false;
    int groupCounter = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        const CElement* e = list->GetAt(i);
        if (!e) continue;
        if (blocks) {
            if (e->IsGroupHead()) {
                if (groupOpen && !lib_->EndGroup()) return false;
                CDRect box{0, 0, 0, 0};
                list->GetGroupBounds(i, box, nullptr);
                const double base[2] = {box.x1 * s_, H * s_ - box.y2 * s_};
                char name[32];
                std::snprintf(name, sizeof name, "Group%1d", groupCounter++);
                if (!lib_->BeginGroup(base, name)) return false;
                groupOpen = true;
            } else if (!e->IsInGroup() && groupOpen) {
                if (!lib_->EndGroup()) return false;
                groupOpen = false;
            }
        }
        if (!WriteEntity(e, H)) return false;
    }
    if (blocks && groupOpen && !lib_->EndGroup()) return false;

    if (rasterFlag) {
        const std::string tiff = ReplaceExtension(path, ".tif");
        const double origin[2] = {0, 0};
        if (!lib_->Image(origin, tiff.c_str(), 1.0, 1, 0)) return false;
    }

    const std::string output = ReplaceExtension(path, ".qvd");
    if (!lib_->WriteDrawing(output.c_str(), 0)) return false;
    // One rename replaces whatever stood at path; on failure it stays.
    if (output != path && std::rename(output.c_str(), path.c_str()) != 0) {
        std::remove(output.c_str());
        return false;
    }
    return true;
}

bool CQvdWriter::WriteEntity(const CElement* e, double H) {
    const double s = s_;
    auto map = [&](const CDPoint& q, double* out) {
        out[0] = q.x * s;
        out[1] = H * s - q.y * s;
    };
    double a[2], b[2], c[2];
    const Attr at = AttrOf(e);
    switch (e->GetType()) {
    case ELEM_LINE: {
        auto* l = static_cast<const CElemLine*>(e);
        map(l->m_start, a), map(l->m_end, b);
        return lib_->Line(a, b, at.type, at.colour, at.layer);
    }
    case ELEM_ARC: {
        auto* r = static_cast<const CElemArc*>(e);
        map(r->m_center, c);
        map(r->m_direction ? r->m_end : r->m_start, a);
        map(r->m_direction ? r->m_start : r->m_end, b);
        return lib_->Arc(c, r->m_radius * s, a, b, at.type, at.colour, at.layer);
    }
    case ELEM_CIRCLE: {
        auto* r = static_cast<const CElemCirc*>(e);
        map(r->m_center, c);
        return lib_->Circle(c, r->m_radius * s, at.type, at.colour, at.layer);
    }
    case ELEM_ARROW: {
        auto* r = static_cast<const CElemArrow*>(e);
        map(r->m_pts[0], a), map(r->m_pts[1], b), map(r->m_pts[2], c);
        return lib_->Line(a, b, at.type, at.colour, at.layer) && lib_->Line(b, c, at.type, at.colour, at.layer);
    }
    case ELEM_TEXT: {
        auto* t = static_cast<const CElemText*>(e);
        std::string text = t->m_text;
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
        for (std::size_t k = 0; k + 1 < text.size(); ++k)
            if (text[k] == '\r' && text[k + 1] == '\n') text[k] = '\x1C', text[k + 1] = 'n';
        std::size_t longest = 0;
        for (const std::string& l : SplitTextLines(t->m_text)) longest = std::max(longest, l.size());
        const double cw = longest ? t->m_textWidth / static_cast<double>(longest) : 0.0;
        const double h = t->m_height;
        const double record[9] = {t->m_dir.x, -t->m_dir.y, cw, h - 0.28 * cw, 0.28 * cw, 0.28 * cw, kPi / 2, 0, 0};
        map(t->m_pos, a);
        return lib_->Text(a, text.c_str(), record, at.colour, at.layer);
    }
    case ELEM_POLY: {
        auto* p = static_cast<const CElemPoly*>(e);
        const int n = static_cast<int>(p->m_pts.size());
        const int last = p->m_open ? n - 2 : n - 1;
        for (int i = 0; i <= last && n >= 2; ++i) {
            map(p->m_pts[static_cast<std::size_t>(i)], a);
            map(p->m_pts[static_cast<std::size_t>((i + 1) % n)], b);
            if (!lib_->Line(a, b, at.type, at.colour, at.layer)) return false;
        }
        return true;
    }
    case ELEM_OVAL:
    case ELEM_EARC: {
        const bool arc = e->GetType() == ELEM_EARC;
        CDPoint centre, start, end;
        double ra, rb, r;
        if (arc) {
            auto* q = static_cast<const CElemEArc*>(e);
            centre = q->m_center, ra = q->m_rx, rb = q->m_ry, r = q->m_rotation;
            start = q->m_direction ? q->m_end : q->m_start;
            end = q->m_direction ? q->m_start : q->m_end;
        } else {
            auto* q = static_cast<const CElemOval*>(e);
            centre = q->m_center, ra = q->m_rx, rb = q->m_ry, r = q->m_rotation;
        }
        if (ra != 0 && rb / ra > 1) {
            std::swap(ra, rb);
            r += kPi / 2;
        }
        const double ex = centre.x + ra * std::cos(r), ey = centre.y + ra * std::sin(r);
        const double angle = DirectionAngle(0, 0, ex - centre.x, centre.y - ey);
        map(centre, c);
        if (!arc) return lib_->Ellipse(c, ra * s, rb * s, angle, at.type, at.colour, at.layer);
        map(start, a), map(end, b);
        return lib_->EllipticArc(c, ra * s, rb * s, angle, a, b, at.type, at.colour, at.layer);
    }
    default: return true;  // hatchings, guidelines, measure marks
    }
}

}  // namespace tw::exchange

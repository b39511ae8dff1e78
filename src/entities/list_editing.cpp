// Editing operations of the entity list on its selection.
#include <algorithm>
#include <cmath>

#include "entities/elem_basic.h"
#include "entities/elem_list.h"
#include "entities/elem_poly.h"
#include "entities/pick_tolerance.h"

namespace tw {

// Edits act on the elements whose own IsSelected flag is set, and the cut and copy calls empty and
// refill a second list, the clip. Cutting hands over the element pointers themselves, while
// copying and pasting work on clones, so one clip can be pasted repeatedly. FinishClip runs last
// on a filled clip because pasting reads its bounds and sheet size to place the clones. A result
// of 1 means the call ran, not that anything was selected.
void CElemList::FinishClip(const SheetSize* sheet) {
    UpdateBounds();
    if (sheet) SetSheetSize(sheet->width, sheet->height);
}

// Ownership moves with the raw pointers, so an element must end up in exactly one of the two
// lists. Null entries stay in this list, and both lists keep their relative order.
int CElemList::CutSelected(const SheetSize* sheet, CElemSelection* sel, CElemList& clip) {
    clip.RemoveAll();
    const auto selected = static_cast<std::size_t>(
        std::count_if(m_items.begin(), m_items.end(), [](const CElement* e) { return e && e->IsSelected(); }));
    // Rounds up to a whole number of blocks with room to spare: exactly kBlock selected elements
    // reserve 2 * kBlock.
    clip.m_items.reserve((selected / kBlock + 1) * kBlock);
    std::vector<CElement*> kept;
    kept.reserve(m_items.size());
    for (CElement* e : m_items) {
        if (e && e->IsSelected()) clip.m_items.push_back(e);
        else kept.push_back(e);
    }
    std::copy(kept.begin(), kept.end(), m_items.begin());
    m_items.resize(kept.size());
    // The pointers were moved without AddElement, so the guideline counts of both lists are taken
    // afresh.
    CountGuidelines();
    clip.CountGuidelines();
    if (sel) sel->Reset();
    clip.FinishClip(sheet);
    return 1;
}

int CElemList::CopySelected(const SheetSize* sheet, CElemList& clip) {
    clip.RemoveAll();
    bool any = false;
    for (const CElement* e : m_items) {
        if (!e || !e->IsSelected()) continue;
        // AddElement stands left of the || so that it still runs once any is true; swapping the
        // operands would stop the copying after the first success.
        if (auto c = e->Clone()) any = clip.AddElement(std::move(c)) != 0 || any;
    }
    if (any) clip.FinishClip(sheet);
    return 1;
}

// When taken is given, each removed element is wrapped in a unique_ptr there, and the receiver
// then owns it.
int CElemList::RemoveSelected(CElemSelection* sel, std::vector<std::unique_ptr<CElement>>* taken) {
    std::vector<CElement*> kept;
    kept.reserve(m_items.size());
    for (CElement* e : m_items) {
        if (e && e->IsSelected()) {
            if (taken) taken->emplace_back(e);
        } else {
            kept.push_back(e);
        }
    }
    m_items.swap(kept);
    m_items.reserve((m_items.size() / kBlock + 1) * kBlock);
    CountGuidelines();
    if (sel) sel->Reset();
    return 1;
}

// Without place or a sheet the clones keep their coordinates. The same holds when the sheet size
// differs but the clip's right and upper bounds still fit.
int CElemList::PasteClones(const SheetSize* sheet, CElemSelection* sel, int place, double d, const CElemList& clip,
                           const int* layerColour) {
    double sx = 0, sy = 0, k = 1.0;
    bool scale = false;
    if (place && sheet) {
        const double W = sheet->width, H = sheet->height;
        const CDRect& b = clip.m_bounds;
        if (sheet->width == clip.m_sheetWidth && sheet->height == clip.m_sheetHeight) {
            // On an equal sheet the paste is offset by d, or by -d if that would cross the far
            // edge. With W = 100, d = 10 and x from 20 to 95, 105 is too far, so sx = -10; with x1
            // = 5 it would be 0.
            sx = (b.x2 + d <= W) ? d : (b.x1 > d ? -d : 0);
            sy = (b.y2 + d <= H) ? d : (b.y1 > d ? -d : 0);
        } else if (!(b.x2 <= W && b.y2 <= H)) {
            const double w = b.x2 - b.x1, h = b.y2 - b.y1;
            if (w > W || h > H) {
                sx = -b.x1;
                sy = -b.y1;
                scale = true;
                // The tighter ratio wins if both sides are too large. A 200 by 50 clip on a 100 by
                // 80 sheet gives k = 0.5.
                k = (w > W && h > H) ? std::min(W / w, H / h) : (w > W ? W / w : H / h);
            } else {
                // Small enough but out of place, so it is centred: W = 100 and x from 90 to 130
                // give sx = 30 - 90 = -60.
                sx = (W - w) / 2 - b.x1;
                sy = (H - h) / 2 - b.y1;
            }
        }
    }
    for (const CElement* e : clip.m_items) {
        if (!e) continue;
        std::unique_ptr<CElement> c = e->Clone();
        if (!c) continue;
        // The move must precede the scaling, which is about the origin: it first brings the clip's
        // lower corner there.
        if (sx != 0 || sy != 0) c->Move(sx, sy);
        if (scale) c->Scale({0, 0}, k);
        if (layerColour) {
            c->m_layer = layerColour[0];
            c->m_color = layerColour[1];
        }
        // The pointer is taken before std::move empties c, and is used only if AddElement reports
        // success.
        CElement* raw = c.get();
        const int n = AddElement(std::move(c));
        if (n && sel) sel->Update(raw, static_cast<unsigned>(n - 1), 0);
    }
    return 1;
}

int CElemList::Paste(const SheetSize* sheet, CElemSelection* sel, int place, double d, const CElemList& clip) {
    return PasteClones(sheet, sel, place, d, clip, nullptr);
}

int CElemList::PasteToLayer(const SheetSize* sheet, CElemSelection* sel, int place, double d, int layer, int colour,
                            const CElemList& clip) {
    const int lc[2] = {layer, colour};
    return PasteClones(sheet, sel, place, d, clip, lc);
}

int CElemList::CopyLast(const SheetSize* sheet, int n, CElemList& clip) {
    clip.RemoveAll();
    bool any = false;
    // Walks backwards, so the clip receives the last element first. Null entries count towards n,
    // and an n above the count stops at index 0.
    for (int i = GetCount() - 1; i >= 0 && i >= GetCount() - n; --i) {
        if (!GetAt(i)) continue;
        if (auto c = GetAt(i)->Clone()) any = clip.AddElement(std::move(c)) != 0 || any;
    }
    if (any) clip.FinishClip(sheet);
    return 1;
}

int CElemList::CopySelectedToLayer(const SheetSize* sheet, int layer, int colour, CElemList& clip) {
    // Rejected before RemoveAll, so a bad layer or colour leaves the clip's contents alone.
    if (layer < 0 || colour < 0) return 0;
    clip.RemoveAll();
    bool any = false;
    for (const CElement* e : m_items) {
        if (!e || !e->IsSelected()) continue;
        if (auto c = e->Clone()) {
            c->m_layer = layer;
            c->m_color = colour;
            any = clip.AddElement(std::move(c)) != 0 || any;
        }
    }
    if (any) clip.FinishClip(sheet);
    return 1;
}

int CElemList::CopyArrayTo(const SheetSize* sheet, int columns, int rows, double dx, double dy, CElemList& clip) {
    clip.RemoveAll();
    bool any = false;
    auto copyMoved = [&](double mx, double my) {
        for (const CElement* e : m_items) {
            if (!e || !e->IsSelected()) continue;
            if (auto c = e->Clone()) {
                c->Move(mx, my);
                any = clip.AddElement(std::move(c)) != 0 || any;
            }
        }
    };
    // The first row starts at column 1 because the originals already fill cell (0, 0). Three
    // columns and two rows add 2 + 3 = 5 copies, with later rows going towards negative y.
    for (int k = 1; k < columns; ++k) copyMoved(k * dx, 0);
    for (int i = 1; i < rows; ++i)
        for (int j = 0; j < columns; ++j) copyMoved(j * dx, -i * dy);
    if (any) clip.FinishClip(sheet);
    return 1;
}

int CElemList::MoveSelected(double dx, double dy) {
    for (CElement* e : m_items)
        if (e && e->IsSelected()) e->Move(dx, dy);
    return 1;
}

int CElemList::ScaleSelected(const CDPoint& base, double k) {
    for (CElement* e : m_items)
        if (e && e->IsSelected()) e->Scale(base, k);
    return 1;
}

int CElemList::RotateSelected(const CDPoint& centre, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    for (CElement* e : m_items)
        if (e && e->IsSelected()) e->Rotate(centre, c, s);
    return 1;
}

int CElemList::MirrorSelected(int kind, int width, int height, double x0, double y0) {
    for (CElement* e : m_items)
        if (e && e->IsSelected()) e->Mirror(kind, width, height, x0, y0);
    return 1;
}

int CElemList::MirrorSelectedLine(const CDPoint& p, double a, double b) {
    for (CElement* e : m_items)
        if (e && e->IsSelected()) e->MirrorLine(p, a, b);
    return 1;
}

// The order matters: scaling is about to, where from has just landed, so that point stays fixed.
// Rotation comes last, so centre refers to the moved and scaled position.
int CElemList::MoveScaleRotateSelected(const CDPoint& from, const CDPoint& to, const CDPoint& centre, double angle,
                                       double k, int apply) {
    if (!apply) return 0;
    MoveSelected(to.x - from.x, to.y - from.y);
    if (k != 1.0) ScaleSelected(to, k);
    RotateSelected(centre, angle);
    return 1;
}

// Returns the index of the nearest hit and its end points in out, or -1 with out untouched. Filter
// 1 skips ELEM_CLINE, filter 2 skips lines and polylines.
int CElemList::FindNearestLinear(const CDPoint& p, CDPoint out[2], const std::uint8_t* layers, int filter) const {
    const double t2 = GetPickToleranceSq();
    double best = EMPTY_COORD;
    int answer = -1, segment = 0;
    for (int i = 0; i < GetCount(); ++i) {
        const CElement* e = GetAt(i);
        if (!e) continue;
        const std::int32_t type = e->GetType();
        if (type == ELEM_CLINE) {
            if (filter == 1) continue;
        } else if (type == ELEM_LINE || type == ELEM_POLY) {
            if (filter == 2) continue;
            // The layer table needs 64 entries; without one, no line or polyline can be hit.
            // ELEM_CLINE is not tested against it.
            if (!layers || e->m_layer < 0 || e->m_layer >= 64 || !layers[e->m_layer]) continue;
        } else {
            continue;
        }
        int part = 0;
        double d = 0;
        // The limit is a squared tolerance, so d has to be a squared distance too. The strict
        // comparison lets the earlier element win a tie.
        if (e->DistanceTo(p, &part, &d) && d <= t2 && d < best) {
            best = d;
            answer = i;
            segment = part;
        }
    }
    if (answer < 0) return -1;
    const CElement* e = GetAt(answer);
    switch (e->GetType()) {
    case ELEM_LINE: {
        auto* l = static_cast<const CElemLine*>(e);
        out[0] = l->m_start;
        out[1] = l->m_end;
        break;
    }
    case ELEM_POLY: static_cast<const CElemPoly*>(e)->GetSegment(segment, out[0], out[1]); break;
    // Only ELEM_CLINE gets here. Letting another type through the filter above requires checking
    // that its key points fit this two-point buffer.
    default: {
        CDPoint keys[2];
        e->GetKeyPoints(keys);
        out[0] = keys[0];
        out[1] = keys[1];
        break;
    }
    }
    return answer;
}

// Here n is the number of vertices per piece. Pieces gather in a separate list because those with
// n above 2 are polylines themselves and would be split again without end.
int CElemList::SplitPolylines(int n) {
    if (n <= 1) return 0;
    CElemList pieces;
    auto header = [](CElement& piece, const CElemPoly& from) {
        piece.m_layer = from.m_layer;
        piece.m_color = from.m_color;
        piece.m_origin = 1;
        piece.SetLineStyle(from.m_style.type, from.m_style.width, 0);
    };
    for (int i = 0; i < GetCount();) {
        const CElement* e = GetAt(i);
        if (!e || e->GetType() != ELEM_POLY) {
            ++i;
            continue;
        }
        const auto& poly = static_cast<const CElemPoly&>(*e);
        const int v = poly.GetCount();
        if (n == 2) {
            // A closed polyline has one more segment: with v = 4, k = 3 joins point 3 to point 0
            // through the modulo.
            const int last = poly.IsOpen() ? v - 2 : v - 1;
            for (int k = 0; k <= last && v >= 2; ++k) {
                auto line = std::make_unique<CElemLine>();
                header(*line, poly);
                line->m_start = poly.m_pts[static_cast<std::size_t>(k)];
                line->m_end = poly.m_pts[static_cast<std::size_t>((k + 1) % v)];
                pieces.AddElement(std::move(line));
            }
        } else {
            std::vector<CDPoint> order(poly.m_pts);
            // Repeating the first point makes the closing segment part of the run.
            if (!poly.IsOpen() && v > 0) order.push_back(poly.m_pts[0]);
            std::unique_ptr<CElemPoly> piece;
            auto flush = [&]() {
                if (piece && piece->GetCount() >= 2) pieces.AddElement(std::move(piece));
                piece.reset();
            };
            for (const CDPoint& q : order) {
                if (piece && piece->GetCount() == n) {
                    // Neighbouring pieces share a vertex: five open points with n = 3 give 0-1-2
                    // and 2-3-4. The point is copied before flush gives the piece away.
                    const CDPoint start = piece->m_pts.back();
                    flush();
                    piece = std::make_unique<CElemPoly>();
                    piece->AppendVertex(start.x, start.y, 1);
                }
                if (!piece) piece = std::make_unique<CElemPoly>();
                piece->AppendVertex(q.x, q.y, 1);
            }
            flush();
            for (int k = 0; k < pieces.GetCount(); ++k) {
                CElement* made = pieces.GetAt(k);
                // An m_origin of 0 marks pieces not yet styled; header sets it to 1, so pieces of
                // earlier polylines keep their own layer and colour.
                if (made->m_origin == 0) header(*made, poly);
            }
        }
        // The next element slides into index i, so i is not advanced, and poly must not be used
        // after this.
        RemoveAt(i);
    }
    for (int k = 0; k < pieces.GetCount(); ++k)
        if (auto c = pieces.GetAt(k)->Clone()) AddElement(std::move(c));
    return 1;
}

}  // namespace tw

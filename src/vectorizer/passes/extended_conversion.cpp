// Keep-best-owner pass and extended-integer conversion.
#include "vectorizer/passes/extended_conversion.h"

#include <cstdint>
#include <initializer_list>

#include "vectorizer/store/database.h"
#include "vectorizer/store/integer_geometry.h"
#include "vectorizer/store/store.h"
#include "vectorizer/store/store_internal.h"

namespace tw::vr {

namespace {

constexpr std::int32_t kScale = 1024;

std::int32_t Scaled(std::int32_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) * kScale); }

void ConvertEnds(VrRecord* r) {
    const VrPlainEnds p = r->ends.p;
    r->ends.e = VrExtendedEnds{Scaled(p.x1), Scaled(p.y1), Scaled(p.x2), Scaled(p.y2)};
}

void MarkExtended(VrRecord* r) { r->flags |= VR_FLAG_EXTENDED; }

// The extended layout has room for one owner: owner 0.
void KeepSingleOwner(VrRecord* r) { r->owners[1] = r->owners[2] = r->owners[3] = nullptr; }

}  // namespace

void V_Keep_best_owners() {
    V_Keep_best_owner_of_type(VR_LINE);
    V_Keep_best_owner_of_type(VR_BENT_LINE);
    V_Keep_best_owner_of_type(VR_ARC);
}

void V_Keep_best_owner_of_type(int type) {
    V_Begin_scan(vrTypeBit(type), 0);
    while (VrRecord* r = V_Next_record()) {
        if (vrOwnership(r) == 0 || !r->owners[0] || !r->owners[1]) continue;
        VrRecord* best = r->owners[0];
        std::int32_t best_n = best->regres ? best->regres->n : 0;
        for (int i = 1; i < 4 && r->owners[i]; ++i) {
            const std::int32_t n = r->owners[i]->regres ? r->owners[i]->regres->n : 0;
            if (n > best_n) {
                best = r->owners[i];
                best_n = n;
            }
        }
        r->owners[0] = best;
        KeepSingleOwner(r);
    }
    V_End_scan();
}

void V_Convert_junction(VrRecord* r) {
    r->cx = Scaled(r->cx);
    r->cy = Scaled(r->cy);
    MarkExtended(r);
}

void V_Convert_line_body(VrRecord* r) {
    ConvertEnds(r);
    r->refx = Scaled(r->refx);
    r->refy = Scaled(r->refy);
    KeepSingleOwner(r);
    MarkExtended(r);
}

void V_Convert_arc_body(VrRecord* r) {
    ConvertEnds(r);
    r->refx = Scaled(r->refx);
    r->refy = Scaled(r->refy);
    r->shape.radius = Scaled(r->shape.radius);
    KeepSingleOwner(r);
    MarkExtended(r);
}

void V_Convert_curve(VrRecord* r) {
    ConvertEnds(r);
    r->first_piece_count = r->last_piece_count = 0;  // not part of the extended layout
    MarkExtended(r);
    for (VrRecord* line : {r->line1, r->line2}) {
        if (!line) continue;
        if (vrType(line) == VR_LINE) {
            V_Convert_line_body(line);
            V_Refresh_line_middle(line);
        } else {
            V_Convert_arc_body(line);
        }
    }
}

void V_Convert_polyline(VrRecord* r) {
    ConvertEnds(r);
    MarkExtended(r);
}

void V_Refresh_line_middle(VrRecord* r) {
    const std::int64_t x1 = vrX1(r), y1 = vrY1(r), x2 = vrX2(r), y2 = vrY2(r);
    r->refx = static_cast<std::int32_t>((x1 + x2) / 2);
    r->refy = static_cast<std::int32_t>((y1 + y2) / 2);
    Direction_vector(static_cast<std::int32_t>(x1 - x2), static_cast<std::int32_t>(y1 - y2), &r->shape.dir.dx,
                     &r->shape.dir.dy);
}

void V_Convert_to_extended() {
    // Every conversion is in place: the scans can be gathered, which fetches
    // the cold records ahead.
    auto each = [](std::uint16_t mask, auto&& fn) { vrForEachGathered(mask, fn); };
    each(0x1001, V_Convert_junction);
    each(0x22, V_Convert_line_body);
    each(0x4000, [](VrRecord* r) {
        V_Convert_line_body(r);
        V_Refresh_line_middle(r);
    });
    each(0x5cc, V_Convert_arc_body);
    each(0x10, V_Convert_curve);
    each(0x200, V_Convert_polyline);
    each(0x2000, [](VrRecord* x) {
        VrRecord* iv = x->intvec;
        if (!iv) return;
        V_Convert_line_body(iv);
        V_Refresh_line_middle(iv);
        if (iv->start) V_Convert_junction(iv->start);
        if (iv->end) V_Convert_junction(iv->end);
    });
    V_Set_coord_scale(1024);
}

void vrKeepBestSubrecords(VrDatabase* db) {
    VrStoreSaver saved;
    VrDatabaseScope use(db);
    V_Keep_best_owners();
}

}  // namespace tw::vr

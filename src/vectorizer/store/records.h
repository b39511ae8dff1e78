// The engine's records: the common header, the per-type bodies in the plain
// and the extended-integer layout, and the records that hang off them.
//
// Plain layout: end points are unsigned 16-bit pixels. Extended layout (flag
// bit 9): every coordinate and radius is a signed 32-bit value, pixels x 1024.
// All types but the object container share one record, so a record changes
// its type in place (within its group, see VrRecord); the fields that overlap
// by design share a place here too (the radius over the direction pair, the
// linestyle over the start continuation, the single extended owner over
// owner 0).
#pragma once

#include <cstdint>
#include <type_traits>

namespace tw::vr {

enum VrRecordType : int {
    VR_BLOB = 0,
    VR_LINE = 1,
    VR_BENT_LINE = 2,
    VR_ARC = 3,
    VR_CURVE = 4,
    VR_LINE_DS = 5,
    VR_CIRCLE = 6,
    VR_BENT_LINE_DS = 7,
    VR_ARC_DS = 8,
    VR_POLYLINE = 9,
    VR_CIRCLE_DS = 10,
    VR_LINESTYLE = 11,
    VR_NODE = 12,
    VR_CROSSOVER = 13,
    VR_INTVEC = 14,
    VR_OBJECT = 15,
};

// Type masks: bit n stands for type n.
inline constexpr std::uint16_t VR_MASK_LINE_LIKE = 0x40a6;  // 1, 2, 5, 7, 14
inline constexpr std::uint16_t VR_MASK_ARC_LIKE = 0x548;    // 3, 6, 8, 10
inline constexpr std::uint16_t VR_MASK_CIRCLE = 0x440;      // 6, 10

// Flag word.
inline constexpr std::uint16_t VR_FLAG_PASS_MARKS = 0x1ff;
inline constexpr std::uint16_t VR_FLAG_EXTENDED = 0x200;
inline constexpr std::uint16_t VR_FLAG_LOW10 = 0x3ff;  // pass marks and extended bit
inline constexpr std::uint16_t VR_FLAG_OWNERSHIP = 0xc00;
inline constexpr std::uint16_t VR_FLAG_TYPE = 0xf000;

// Shape kinds of a blob.
inline constexpr std::int16_t SHAPE_POLYGON = 512;
inline constexpr std::int16_t SHAPE_DISC = 768;
inline constexpr std::int16_t SHAPE_JOINT_POLYGON = 1024;
inline constexpr std::int16_t SHAPE_JOINT_DISC = 1280;

struct VrRecord;

// A moment sum kept in the bits its values need: the low 64 bits and a
// signed high part (none, 16 or 32 bits). The operations work in 128-bit
// wrapping arithmetic; a stored sum reads back sign-extended, the same
// 128-bit word for every sum of fewer than 2^31 points (the count's own
// range), each term below 2^32, 2^48 or 2^64 by the sum.
template <class High>
struct [[gnu::packed]] VrMomentSum {
    std::uint64_t low;
    High high;
    operator unsigned __int128() const {
        return static_cast<unsigned __int128>(static_cast<__int128>(high)) << 64 | low;
    }
    VrMomentSum& operator=(unsigned __int128 v) {
        low = static_cast<std::uint64_t>(v);
        high = static_cast<High>(static_cast<std::uint64_t>(v >> 64));
        return *this;
    }
    VrMomentSum& operator+=(unsigned __int128 v) { return *this = static_cast<unsigned __int128>(*this) + v; }
};
template <>
struct VrMomentSum<void> {
    std::uint64_t low;
    operator unsigned __int128() const {
        return static_cast<unsigned __int128>(static_cast<__int128>(static_cast<std::int64_t>(low)));
    }
    VrMomentSum& operator=(unsigned __int128 v) {
        low = static_cast<std::uint64_t>(v);
        return *this;
    }
    VrMomentSum& operator+=(unsigned __int128 v) {
        low += static_cast<std::uint64_t>(v);
        return *this;
    }
};

// Regression accumulator: point count and exact moment sums of the 48-, 64-
// and 80-bit ranges. Every line a stroke makes keeps one, so it is packed:
// 112 bytes, where whole 128-bit words took 176.
struct VrRegres {
    std::int32_t n;
    std::int32_t sx, sy;
    VrMomentSum<std::int32_t> sxxxx;               // 80-bit sums
    VrMomentSum<void> sxx, syy, sxy;               // 48-bit sums
    VrMomentSum<std::int16_t> sxxx, syyy, sxxy, sxyy;  // 64-bit sums
    VrMomentSum<std::int32_t> syyyy, sxxyy;
};
static_assert(sizeof(VrRegres) == 112 && std::is_trivially_copyable_v<VrRegres>);

// Link slots of a blob beyond its eleven inline ones.
struct VrContinueRecord {
    VrRecord* links[19];
    VrContinueRecord* next;
};

inline constexpr int VR_INLINE_LINKS = 11;
inline constexpr int VR_CONTINUE_LINKS = 19;

// A filled shape found in a blob's raster. Its data (unsigned 16-bit pixel
// values) follows the header in the same block: polygons hold npoints x, y
// pairs and a closing x of 0xFFFF, discs centre x, centre y and radius.
struct VrShape {
    VrShape* next;
    std::int16_t kind;
    std::int16_t npoints;
    std::uint16_t ndata;  // number of data values that follow
    std::uint16_t* data() { return reinterpret_cast<std::uint16_t*>(this + 1); }
    const std::uint16_t* data() const { return reinterpret_cast<const std::uint16_t*>(this + 1); }
};

// 18 packed points of a curve: x in the low 16 bits, y in the high 16 bits.
struct VrPointBlock {
    std::uint32_t points[18];
    VrPointBlock* next;
};

// One member of a polyline or linestyle ring.
struct VrListlink {
    VrListlink* prev;
    VrListlink* next;
    VrRecord* member;
    std::int32_t flags;  // bit 0: the member is traversed from its start to its end
};

struct VrPlainEnds {
    std::uint16_t x1, y1, x2, y2;
};
struct VrExtendedEnds {
    std::int32_t x1, y1, x2, y2;
};
union VrEnds {
    VrPlainEnds p;
    VrExtendedEnds e;
};

// Types 1, 5, 14 keep a direction; 2, 3, 6, 7, 8, 10 a radius in its place.
struct VrDirection {
    std::int16_t dx, dy;
};
union VrShapeValue {
    VrDirection dir;
    std::int32_t radius;
};

// The field groups that no record holds live together share room: the
// junctions' (types 0 and 12), the object's (15) and the links' (every other
// type), and within the links' the curve's (4), the ring's (9, 11) and the
// crossover's (13). Built with TW_RECORD_CHECK they lie apart, so that the
// record check (consistency_checks.h) can prove that no record uses a group
// of another type.
#ifdef TW_RECORD_CHECK
#define VR_SHARED_ROOM struct
#else
#define VR_SHARED_ROOM union
#endif

struct VrRecord {
    VrRecord* prev;
    VrRecord* next;
    std::uint16_t read_mark;
    std::uint8_t cls;   // 255: not reported; 1-254: classes of the snapping stage
    std::uint8_t mark;  // counter of the snapping stage
    std::uint16_t flags;
    std::uint16_t width;      // fifths of a pixel
    std::uint16_t pntlength;  // traced points of a link, pixel weight of a blob

    // The largest group comes first, so that an initialiser clears the room.
    VR_SHARED_ROOM {
        struct {
            // Links (1, 2, 3, 5, 6, 7, 8, 10, 14), curves (4), polylines and
            // linestyles (9, 11), crossovers (13).
            VrRecord* start;  // start junction
            VrRecord* end;    // end junction
            VrEnds ends;
            std::int32_t refx, refy;  // reference point (1, 5, 14) or centre (2, 3, 6, 7, 8, 10)
            VrShapeValue shape;
            VrRegres* regres;
            VrRecord* owners[4];  // extended layout: owners[0] is the single owner
            // Membership of a ring, continuations of MAP polyline building.
            VrListlink* listlink;
            VrRecord* polyline;
            union {
                VrRecord* linestyle;
                VrRecord* start_cont;
            };
            VrRecord* end_cont;
            VR_SHARED_ROOM {
                struct {  // curve (4)
                    std::int32_t point_total;
                    VrRecord* line1;
                    VrRecord* line2;
                    std::int32_t first_piece_count, last_piece_count;
                    VrPointBlock* blocks;
                };
                struct {  // polyline and linestyle (9, 11)
                    VrListlink* first_listlink;
                    std::int32_t member_count;
                };
                struct {  // crossover (13)
                    VrRecord* link1;
                    VrRecord* intvec;  // line from node 1 (its start junction) to node 2
                    VrRecord* link2;
                    VrRecord* blob;
                };
            };
        };
        struct {
            // Object container (15): bounds in pixels and fifteen chain heads,
            // read through VrObject.
            std::uint16_t xmin, ymin, xmax, ymax;
            VrRecord* chains[15];
        };
        struct {
            // Junctions: blob (0) and node (12). A node's two links are links[0..1].
            std::int32_t cx, cy;  // centre, pixels or x 1024 by the layout
            // 32-bit: a junction blob of dense speckle gathers more than 32767
            // links. It takes the room before the shape list that 16 bits
            // left as padding, so the record does not grow.
            std::int32_t nlinks;
            std::int16_t merged_chains;
            VrShape* shapes;
            VrRecord* links[VR_INLINE_LINKS];
            VrContinueRecord* cont;
        };
    };
};

// Object container (type 15): a record whose room holds its bounds and chain
// heads, so that it takes a record's block.
struct VrObject : VrRecord {};

static_assert(std::is_trivially_copyable_v<VrRecord> && std::is_trivially_copyable_v<VrObject>);
#ifndef TW_RECORD_CHECK
// A record is the most numerous block of a run, and the first touch of fresh
// memory its largest cost on a speckled sheet: keep it within 192 bytes.
static_assert(sizeof(VrRecord) <= 192 && sizeof(VrObject) == sizeof(VrRecord));
#endif

// Field access by the flag word and the layout bit.
inline int vrType(const VrRecord* r) { return r->flags >> 12; }
inline constexpr std::uint16_t vrTypeBit(int type) { return static_cast<std::uint16_t>(1u << type); }
inline bool vrTypeIn(const VrRecord* r, std::uint16_t mask) { return (mask & vrTypeBit(vrType(r))) != 0; }
inline int vrOwnership(const VrRecord* r) { return (r->flags >> 10) & 3; }
inline void vrSetOwnership(VrRecord* r, int state) {
    r->flags = static_cast<std::uint16_t>((r->flags & ~VR_FLAG_OWNERSHIP) | ((state & 3) << 10));
}
inline bool vrIsExtended(const VrRecord* r) { return (r->flags & VR_FLAG_EXTENDED) != 0; }
inline VrObject* vrAsObject(VrRecord* r) { return static_cast<VrObject*>(r); }

inline std::int32_t vrX1(const VrRecord* r) { return vrIsExtended(r) ? r->ends.e.x1 : r->ends.p.x1; }
inline std::int32_t vrY1(const VrRecord* r) { return vrIsExtended(r) ? r->ends.e.y1 : r->ends.p.y1; }
inline std::int32_t vrX2(const VrRecord* r) { return vrIsExtended(r) ? r->ends.e.x2 : r->ends.p.x2; }
inline std::int32_t vrY2(const VrRecord* r) { return vrIsExtended(r) ? r->ends.e.y2 : r->ends.p.y2; }
// Plain records take the low 16 bits, as their fields hold.
inline void vrSetStartPoint(VrRecord* r, std::int32_t x, std::int32_t y) {
    if (vrIsExtended(r)) {
        r->ends.e.x1 = x;
        r->ends.e.y1 = y;
    } else {
        r->ends.p.x1 = static_cast<std::uint16_t>(x);
        r->ends.p.y1 = static_cast<std::uint16_t>(y);
    }
}
inline void vrSetEndPoint(VrRecord* r, std::int32_t x, std::int32_t y) {
    if (vrIsExtended(r)) {
        r->ends.e.x2 = x;
        r->ends.e.y2 = y;
    } else {
        r->ends.p.x2 = static_cast<std::uint16_t>(x);
        r->ends.p.y2 = static_cast<std::uint16_t>(y);
    }
}

// Owner slots in use: plain, from slot 0 up to the first empty one; extended,
// the single owner.
inline int vrOwnerCount(const VrRecord* r) {
    if (vrIsExtended(r)) return r->owners[0] ? 1 : 0;
    int n = 0;
    while (n < 4 && r->owners[n]) ++n;
    return n;
}

}  // namespace tw::vr

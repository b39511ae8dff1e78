// The element base classes: the header every drawing element carries, the
// type codes and flags, and the one virtual interface shared by all kinds.
#pragma once

#include <cstdint>
#include <memory>

#include "geometry/point.h"

namespace tw {

class FileObject;
class CElemList;
struct CDrawContext;

// Type codes, as GetType answers them and the stream stores them.
enum : std::int32_t {
    ELEM_LINE = 1,
    ELEM_ARC = 2,
    ELEM_CIRCLE = 3,
    ELEM_ARROW = 4,
    ELEM_TEXT = 5,
    ELEM_POLY = 6,
    ELEM_OVAL = 7,
    ELEM_EARC = 8,
    ELEM_FILL = 9,
    ELEM_MEASURE = 17,
    ELEM_CLINE = 101,
    ELEM_LIST = 199604,
};

// Bits of the flags word.
enum : std::int32_t {
    EF_SELECTED = 0x10000,
    EF_GROUP_HEAD = 0x8000,
    EF_GROUP_MEMBER = 0x4000,
};

class CElemItem {
public:
    virtual ~CElemItem() = default;
    virtual std::int32_t GetType() const = 0;
    virtual std::int32_t GetSize() const = 0;
};

// Coordinates are millimetres of the sheet, x right, y down. Rotations given
// by (c, s) turn counter-clockwise on the screen for a positive angle.
// Stream operations go through the document's file object; file errors pass
// through as FileError.
class CElement : public CElemItem {
public:
    CElement() = default;
    CElement(const CElement&) = default;
    CElement& operator=(const CElement&) = default;

    // Header words; origin, serial and the drawn flag are never stored.
    std::int32_t m_flags = 0;
    std::int32_t m_origin = 0;
    std::int32_t m_serial = 0;
    std::int32_t m_layer = 0;
    std::int32_t m_color = 0;
    std::int32_t m_bDrawn = 0;  // written by the list draw: 0 when culled, 1 after drawing; never stored

    // The virtual interface, in its documented order.
    std::int32_t GetSize() const override { return 16; }
    virtual int Write(FileObject& f);  // flags, layer, colour
    virtual int Read(FileObject& f);
    virtual int WriteV2(FileObject& f) { return Write(f); }
    virtual int ReadV2(FileObject& f) { return Read(f); }
    virtual int WriteBody(FileObject& f);  // flags, then the kind's data block
    // Answers 0 when the block holds a value the kind cannot take (a negative count).
    virtual int ReadBody(FileObject& f);
    virtual int GetBounds(CDRect& box) const = 0;
    // A box that holds GetBounds' box and is found without angles, for the
    // screen's cull; 0 when the kind has none (then GetBounds is asked).
    virtual int GetCullBounds(CDRect& box) const {
        (void)box;
        return 0;
    }
    virtual void Move(double dx, double dy);
    virtual void Scale(const CDPoint& base, double k);
    virtual void Rotate(const CDPoint& centre, double c, double s);
    // kind 0: x := w - x; 1: y := h - y; 2: x := 2 x0 - x; 3: y := 2 y0 - y.
    virtual void Mirror(int kind, int width, int height, double x0, double y0);
    virtual void FlipY(double y0);
    // Mirror about the line through p with unit direction (b, a).
    virtual void MirrorLine(const CDPoint& p, double a, double b);
    virtual int Draw(CDrawContext* ctx) = 0;
    virtual std::unique_ptr<CElement> Clone() const { return nullptr; }
    virtual CElement* SetFlags(std::int32_t f) { m_flags = f; return this; }
    virtual CElement* OrFlags(std::int32_t f) { m_flags |= f; return this; }
    virtual CElement* AndFlags(std::int32_t f) { m_flags &= f; return this; }
    virtual std::int32_t GetFlags() const { return m_flags; }
    virtual int IsSelected() const { return (m_flags & EF_SELECTED) ? 1 : 0; }
    virtual int CrossesSegment(const CDPoint& p1, const CDPoint& p2) const;
    // Squared distance in *d when the kind's own filter finds p near enough.
    virtual int DistanceTo(const CDPoint& p, int* part, double* d) const;
    // DistanceTo within the pick tolerance.
    virtual int HitTest(const CDPoint& p, int* part, double* d) const;
    virtual int NearestEndPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d);
    virtual int GetLineStyle(int* type, int* width) const;
    virtual int ContainsPoint(const CDPoint& p, double margin) const;
    virtual int NearestPoint(const CDPoint& p, CElement** e, CDPoint* q, double* d);
    // which 1: type only, 2: width only, else both.
    virtual int SetLineStyle(int type, int width, int which);
    virtual void FreeData() {}
    // Filter 0: all, 1: no guidelines, 2: guidelines only.
    virtual int NearestPointFiltered(const CDPoint& p, CElement** e, CDPoint* q, double* d, int filter);
    // Writes the key points to out (when given) and answers their number.
    virtual int GetKeyPoints(CDPoint* out) const;
    virtual const CDPoint* GetVertices(int* n) const;
    virtual int ProjectPoint(const CDPoint& p, CDPoint* q) const;
    virtual int IsGuideline() const { return 0; }

    int IsGroupHead() const { return (m_flags & EF_GROUP_HEAD) ? 1 : 0; }
    int IsGroupMember() const { return (m_flags & EF_GROUP_MEMBER) ? 1 : 0; }
    int IsInGroup() const { return (m_flags & (EF_GROUP_HEAD | EF_GROUP_MEMBER)) ? 1 : 0; }
    void SetGroupHead() { m_flags = (m_flags & ~(EF_GROUP_HEAD | EF_GROUP_MEMBER)) | EF_GROUP_HEAD; }
    void SetGroupMember() { m_flags = (m_flags & ~(EF_GROUP_HEAD | EF_GROUP_MEMBER)) | EF_GROUP_MEMBER; }
    void ClearGroup() { m_flags &= ~(EF_GROUP_HEAD | EF_GROUP_MEMBER); }

    // The colour this element is drawn in under ctx (a COLORREF).
    std::uint32_t GetDrawColor(const CDrawContext* ctx) const;
    // Whether it is drawn as selected under ctx: the selection shows on the
    // screen only; on a printer or in the print preview a selected element
    // is drawn in its own colour.
    bool DrawnSelected(const CDrawContext* ctx) const;
};

// The line type, width index and measured width that the drawn kinds carry.
struct LineStyle {
    std::int32_t type = 0;
    std::int32_t width = 0;
    double measured = 0.0;  // stroke width measured by the vectorizer, mm

    int Get(int* t, int* w) const {
        if (t) *t = type;
        if (w) *w = width;
        return 1;
    }
    int Set(int t, int w, int which) {
        if (which != 2) type = t;
        if (which != 1) width = w;
        return 1;
    }
};

// Kinds drawn as lines or curves: 1, 2, 3, 6, 7, 8 and 101.
bool IsCurveType(std::int32_t type);

}  // namespace tw

// Text element bodies.
#include "entities/elem_text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "entities/draw_context.h"
#include "entities/element_geometry.h"
#include "entities/pen_palette.h"
#include "entities/services.h"
#include "entities/stream_codec.h"
#include "entities/text_layout.h"
#include "geometry/lines.h"
#include "platform/gdi/bitmap_surface.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/log_font.h"
#include "entities/font_table.h"
#include "settings/active_document.h"
#include "settings/units.h"
#include "platform/text/cp932.h"

namespace tw {

using namespace codec;

// Stores, loads, transforms, measures and draws a block of text placed by a corner, a unit
// direction, a width and a line height. CountLines turns the bytes into a number of lines, on
// which GetCorners, GetBounds and so the window test before drawing depend. The width is kept, not
// derived, so code that changes the text or font must also renew m_textWidth, as FromOcrText does
// by measuring. Draw either outlines the transformed bounding box while a preview is on, or draws
// the lettering. WriteBody and ReadBody share a fixed block of 60 bytes, followed by the text.
int CElemText::WriteBody(FileObject& f) {
    const auto n = static_cast<std::int32_t>(m_text.size());
    std::vector<std::uint8_t> b(4 + 56 + m_text.size());
    std::uint8_t* p = b.data();
    Put32(p, m_flags);
    Put32(p, m_font);
    PutD(p, m_textWidth);
    PutD(p, m_height);
    PutPt(p, m_pos);
    PutPt(p, m_dir);
    Put32(p, n);
    if (n) std::memcpy(p, m_text.data(), m_text.size());
    f.Write(b.data(), b.size());
    return 1;
}

int CElemText::ReadBody(FileObject& f) {
    std::uint8_t b[4 + 56];
    f.ReadExact(b, sizeof b);
    const std::uint8_t* p = b;
    const std::int32_t flags = Get32(p);
    const std::int32_t font = Get32(p);
    const double width = GetD(p);
    const double height = GetD(p);
    const CDPoint pos = GetPt(p);
    const CDPoint dir = GetPt(p);
    const std::int32_t n = Get32(p);
    // A negative length, or one beyond the bytes left, is refused before the string is allocated
    // and before a member changes.
    if (!Fits(f, n, 1)) return 0;
    std::string text(static_cast<std::size_t>(n), '\0');
    if (n) f.ReadExact(text.data(), text.size());
    // The string ends at its first zero byte, as it always has for the editor.
    if (auto z = text.find('\0'); z != std::string::npos) text.resize(z);
    m_flags = flags;
    m_font = font;
    m_textWidth = width;
    m_height = height;
    m_pos = pos;
    m_dir = dir;
    m_text = std::move(text);
    return 1;
}

int CElemText::CountLines() const {
    if (m_text.empty()) return 0;
    int lines = 1;
    const auto* s = reinterpret_cast<const unsigned char*>(m_text.data());
    const std::size_t n = m_text.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A double-byte character is taken whole, so its second byte is never tested on its own.
        // The bytes 41 F0 C5 42 count as 2 lines: F0 leads, C5 completes the break, and i moves
        // past both. A lead byte at the very end has no partner and adds nothing.
        if (text::IsLeadByte932(s[i]) && i + 1 < n) {
            if (s[i] == 0xF0 && s[i + 1] == 0xC5) ++lines;
            ++i;
        } else if (s[i] == 0x0A) {
            ++lines;
        }
    }
    return lines;
}

void CElemText::GetCorners(CDPoint out[4]) const {
    // The direction turned by a quarter, pointing up the sheet because y runs down. Three lines of
    // 5 mm along (1, 0) give (0, -15); with m_pos (10, 100) and width 40 the corners are (10,
    // 100), (50, 100), (50, 85) and (10, 85).
    const CDPoint normal = CDPoint{m_dir.y, -m_dir.x} * (m_height * CountLines());
    out[0] = m_pos;
    out[1] = m_pos + m_dir * m_textWidth;
    out[2] = out[1] + normal;
    out[3] = m_pos + normal;
}

int CElemText::GetBounds(CDRect& box) const {
    CDPoint c[4];
    GetCorners(c);
    // An empty text has no lines, so its box shrinks to the base line, yet the answer is still 1.
    BoundsOfPoints(4, c, box);
    return 1;
}

void CElemText::Move(double dx, double dy) { m_pos = m_pos + CDPoint{dx, dy}; }

void CElemText::Scale(const CDPoint& base, double k) {
    m_pos = ScalePoint(base, k, m_pos);
    // The lengths follow the factor, while m_dir stays as it is because it must remain a unit
    // vector.
    m_textWidth *= k;
    m_height *= k;
}

void CElemText::Rotate(const CDPoint& centre, double c, double s) {
    m_pos = RotatePointCosSin(centre, c, s, m_pos);
    // The direction is only turned, never shifted by the centre.
    m_dir = RotateDirection(c, s, m_dir);
}

void CElemText::Mirror(int kind, int width, int height, double x0, double y0) {
    if (kind < 0 || kind > 3) return;  // no mirror at all, so no move either
    // The far end of the base line becomes the new start, so the lettering covers the mirrored
    // area while running forwards. Kind 2 with x0 = 50, m_pos (10, 20), direction (1, 0) and width
    // 30: the far end (40, 20) goes to (60, 20), and the text spans 60 to 90, the image of 10 to
    // 40.
    m_pos = m_pos + m_dir * m_textWidth;
    MirrorPoint(m_pos, kind, width, height, x0, y0);
    // Mirroring x turns (dx, dy) into (-dx, dy), and starting from the other end reverses that to
    // (dx, -dy); so only y changes sign here, and only x for the other two kinds.
    if (kind == 0 || kind == 2) m_dir.y = -m_dir.y;
    else m_dir.x = -m_dir.x;
}

int CElemText::CalcExtent(const CDrawContext* ctx, gdi::Size& size) const {
    // Cleared first, so a missing context leaves a size of 0 by 0.
    size = {};
    if (!ctx || !ctx->m_pDC) return 0;
    return CalcExtentForHeight(*ctx->m_pDC, ctx->DocToLogicalLength(m_height), size);
}

int CElemText::CalcExtentForHeight(gdi::Dc& dc, int h, gdi::Size& size) const {
    return MeasureTextBlock(dc, m_text, m_dir, m_font, h, size);
}

namespace {

// Whether the lettering may reach the window: a text far outside it is not
// drawn (its point clamped to the 32-bit range put it elsewhere, and its
// box moved there wrapped round), nor one taller or wider than the
// window's near box. The box is grown by a line's height each way:
// lettering reaches a little past the width kept.
bool NearWindow(const CElemText& text, const CDrawContext& ctx) {
    CDRect box;
    text.GetBounds(box);
    const double h = std::fabs(text.m_height);
    CDPoint a = ctx.DocToDevice({box.x1 - h, box.y1 - h}), b = ctx.DocToDevice({box.x2 + h, box.y2 + h});
    // The conversion to device space may reverse an axis, so the corners are put in order before
    // the comparisons below.
    if (a.x > b.x) std::swap(a.x, b.x);
    if (a.y > b.y) std::swap(a.y, b.y);
    double l, t, r, bottom;
    ctx.NearBox(l, t, r, bottom);
    // Not a number anywhere: not drawn either.
    return a.x <= r && b.x >= l && a.y <= bottom && b.y >= t && b.x - a.x < 2 * CDrawContext::kNearMargin &&
           b.y - a.y < 2 * CDrawContext::kNearMargin;
}

}  // namespace

int CElemText::Draw(CDrawContext* ctx) {
    if (!ctx || !ctx->m_pDC) return 0;
    // Answers 1 although nothing is drawn, unlike the 0 for a missing context.
    if (ctx->m_bBandPass && !ctx->m_bVectorsAfterBands) return 1;
    gdi::Dc& dc = *ctx->m_pDC;
    if (!ctx->m_bKeepColor) SetPenColor(dc, GetDrawColor(ctx));
    const CDrawXform& preview = GetDrawXform();
    if (preview.m_bOn) {
        CDRect box;
        GetBounds(box);
        CDPoint corners[4];
        // These are the corners of the upright bounding box, not of the slanted block itself, so
        // the outline of a turned text is larger than its lettering.
        box.GetCorners(corners);
        // A printer gets plain copying instead of the preview's draw mode; the old mode is put
        // back after the outline.
        const int previousRop = dc.SetROP2(dc.IsPrinting() ? gdi::R2_COPYPEN : preview.m_nDrawMode);
        gdi::Point outline[5];
        double left, top, right, bottom;
        ctx->NearBox(left, top, right, bottom);
        bool near = true;
        for (int i = 0; i < 4; ++i) {
            const CDPoint p = ctx->DocToDevice(preview.Apply(corners[i]));
            // One corner outside keeps near false for the rest, and no further corner is
            // converted: casting a double beyond the range of int is undefined.
            near = near && p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
            if (near) outline[i] = {static_cast<int>(p.x), static_cast<int>(p.y)};
        }
        outline[4] = outline[0];
        if (near) dc.Polyline(outline);
        // Else side by side, each cut near the window (corners clamped
        // apart turned the sides).
        for (int i = 0; i < 4 && !near; ++i) {
            CDPoint a, b;
            // The remainder closes the outline with the side from corner 3 to corner 0; a side for
            // which SegmentToDevice answers 0 is left out.
            if (!ctx->SegmentToDevice(preview.Apply(corners[i]), preview.Apply(corners[(i + 1) % 4]), a, b)) continue;
            const gdi::Point side[2] = {{static_cast<int>(a.x), static_cast<int>(a.y)},
                                        {static_cast<int>(b.x), static_cast<int>(b.y)}};
            dc.Polyline(side);
        }
        dc.SetROP2(previousRop);
    } else if (NearWindow(*this, *ctx)) {
        const gdi::Point at = ctx->DocToLogical(m_pos);
        // At small scales the height could shrink to 0 or 1, so at least 2 is passed on.
        DrawTextBlock(dc, m_text, at.x, at.y, m_dir, m_font, std::max(2, ctx->DocToLogicalLength(m_height)));
    }
    const CPenPalette& palette = GetPenPalette();
    // Puts the pen back to the palette's vector colour, except after an element drawn as selected
    // or when the context keeps its own colour.
    if (!DrawnSelected(ctx) && !ctx->m_bKeepColor) SetPenColor(dc, palette.Color(palette.m_nVectorIndex));
    return 1;
}

int CElemText::FromOcrText(CElemList* list, const gdi::LOGFONT& lf, const std::string& text, CDPoint position,
                           int orientation, double dotsPerMmX, double dotsPerMmY) {
    (void)list;
    (void)orientation;
    constexpr double kPi = 3.14159265358979323846;
    SetFlags(0);
    m_text = text;
    m_pos = {position.x / dotsPerMmX, position.y / dotsPerMmY};
    // lfEscapement counts tenths of a degree: 900 gives 900 * pi / 1800 = pi / 2. The angle is
    // negated for m_dir because y runs down.
    const double a = lf.lfEscapement * kPi / 1800;
    m_dir = RotateVector({1, 0}, -a);
    m_font = GetDocFontTable().AddFont(lf);
    double dpi = 0;
    settings::GetDocResolution(dpi);
    // Measured as on the screen: a device context of its own.
    gdi::Dib dib = gdi::Dib::Make(1, 1, 1);
    dib.palette = {gdi::RGBQUAD{0, 0, 0, 0}, gdi::RGBQUAD{255, 255, 255, 0}};
    gdi::Size size{};
    // Without a surface the size stays 0 by 0, and so do the width and height taken from it.
    if (std::unique_ptr<gdi::BitmapSurface> surface = gdi::CreateBitmapSurface(dib))
        CalcExtentForHeight(surface->GetDc(), std::abs(lf.lfHeight), size);
    m_textWidth = settings::UnitToMM(settings::kUnitPixel, size.cx, dpi);
    m_height = settings::UnitToMM(settings::kUnitPixel, size.cy, dpi);
    settings::ActiveDocument* doc = settings::GetActiveDoc();
    // Text, font, direction and size are already set at this point; without a document only the
    // layer, the colour and the final shift are left out.
    if (!doc) return 0;
    m_layer = doc->CurrentLayer();
    m_color = doc->LayerColor(m_layer);
    // The shift is made in the text's own axes: turned by a, moved, then turned back. A height of
    // 6.6 mm moves the position 0.6 back along the line and 1.1 across it.
    const CDPoint turned = RotateVector(m_pos, a);
    m_pos = RotateVector({turned.x - m_height / 11, turned.y + m_height / 6}, -a);
    return 1;
}

}  // namespace tw

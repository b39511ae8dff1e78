// Text markup, segments, measuring and drawing.
#include "entities/text_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "entities/font_table.h"
#include "platform/gdi/dc.h"
#include "platform/text/cp932.h"

namespace tw {

namespace {

constexpr unsigned char kMarkupLead = 0xF0;

// Second bytes of the markup codes with their effect, in search order.
struct Markup {
    unsigned char code;
    std::uint16_t clear;
    std::uint16_t set;
};
constexpr Markup kMarkups[] = {
    {0xC5, 0, TSF_NEWLINE},
    {0xC3, TSF_SUB, TSF_SUPER},
    {0xC4, TSF_SUPER, TSF_SUB},
    {0xC6, 0, TSF_BACK},
    {0xC7, TSF_SUPER | TSF_SUB | TSF_BACK, 0},
    {0xCA, TSF_UNDERLINE, TSF_OVERLINE},
    {0xCB, TSF_OVERLINE, TSF_UNDERLINE},
    {0xCD, TSF_OVERLINE | TSF_UNDERLINE, 0},
    {0xC8, 0, TSF_SMALL},
    {0xC9, TSF_SMALL, 0},
    {0xCC, 0, TSF_MARK80},
};

const Markup* FindMarkup(unsigned char second) {
    for (const Markup& m : kMarkups)
        if (m.code == second) return &m;
    return nullptr;
}

std::string ReplacePairs(const std::string& text, char a0, char a1, char b0, char b1) {
    std::string out = text;
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i] == a0 && out[i + 1] == a1) {
            out[i] = b0;
            out[i + 1] = b1;
            ++i;
        }
    }
    return out;
}

// q + u d, each coordinate rounded by adding 0.5 and truncating toward zero.
CDPoint MoveAlong(const CDPoint& q, const CDPoint& u, double d) {
    return {std::trunc(q.x + u.x * d + 0.5), std::trunc(q.y + u.y * d + 0.5)};
}

// Toward zero into the 32-bit range (a far text's offsets go past it).
int I(double v) {
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

}  // namespace

std::string EncodeTextNewlines(const std::string& text) { return ReplacePairs(text, '\r', '\n', '\xF0', '\xC5'); }
std::string DecodeTextNewlines(const std::string& text) { return ReplacePairs(text, '\xF0', '\xC5', '\r', '\n'); }

int SplitTextLines(const std::string& text, std::vector<TextSegment>& segments) {
    segments.clear();
    std::uint16_t f = TSF_TEXT;
    int lines = 0;
    std::string current;
    auto endSegment = [&]() {
        if (current.empty()) return;
        segments.push_back({f, std::move(current)});
        current.clear();
        f &= 0xFF77;
    };
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (text::IsLeadByte932(c)) {
            const Markup* m = (c == kMarkupLead && i + 1 < n) ? FindMarkup(s[i + 1]) : nullptr;
            if (m) {
                if (!current.empty()) {
                    endSegment();
                    continue;  // the code applies to the next segment
                }
                f = static_cast<std::uint16_t>((f & ~m->clear) | m->set);
                if (m->code == 0xC5) ++lines;
                i += 2;
                continue;
            }
            current.push_back(static_cast<char>(c));
            if (i + 1 < n) current.push_back(static_cast<char>(s[i + 1]));
            i += 2;
            continue;
        }
        if (c == 0x0D) {
            ++i;
            continue;
        }
        if (c == 0x0A) {
            ++lines;
            endSegment();
            f = static_cast<std::uint16_t>((f & 0xC9DF) | TSF_NEWLINE);
            ++i;
            continue;
        }
        current.push_back(static_cast<char>(c));
        ++i;
    }
    endSegment();
    return segments.empty() ? 0 : lines + 1;
}

void DrawTextBlock(gdi::Dc& dc, const std::string& text, int x, int y, const CDPoint& dir, int font, int h) {
    std::vector<TextSegment> segments;
    const int lines = SplitTextLines(text, segments);
    if (lines == 0) return;
    gdi::LOGFONT normal;
    GetDocFontTable().GetLogFont(font, h, dir.x, dir.y, normal);
    const gdi::LOGFONT previousFont = dc.SelectFont(normal);
    const CDPoint t = UnitVector(dir);
    const CDPoint v{-t.y, t.x};
    const unsigned previousAlign = dc.SetTextAlign(gdi::TA_BOTTOM);
    const int previousMode = dc.SetBkMode(gdi::TRANSPARENT);

    std::optional<gdi::LOGFONT> small;
    const CDPoint s0 = MoveAlong({double(x), double(y)}, v, -double(h) * (lines - 1));
    CDPoint c = s0, b = s0;
    int line = 0;
    for (const TextSegment& seg : segments) {
        const std::uint16_t f = seg.flags;
        if (f & TSF_NEWLINE) c = MoveAlong(s0, v, double(h) * ++line);
        if (f & TSF_BACK) c = b;
        gdi::Size ext;
        if (f & (TSF_SMALL | TSF_SUPER | TSF_SUB)) {
            if (!small) {
                small = normal;
                small->lfHeight /= 2;
            }
            dc.SelectFont(*small);
            ext = dc.GetTextExtent(seg.chars);
            const CDPoint at = (f & TSF_SUPER) ? MoveAlong(c, v, -0.5 * h)
                               : (f & TSF_SUB) ? c
                                               : MoveAlong(c, v, -0.25 * h);
            dc.TextOut(I(at.x), I(at.y), seg.chars);
            dc.SelectFont(normal);
        } else {
            ext = dc.GetTextExtent(seg.chars);
            dc.TextOut(I(c.x), I(c.y), seg.chars);
        }
        if (f & (TSF_OVERLINE | TSF_UNDERLINE)) {
            const gdi::Pen previousPen = dc.SelectPen(gdi::Pen{gdi::PS_SOLID, 1, dc.GetTextColor()});
            const CDPoint e = MoveAlong(c, t, ext.cx);
            if (f & TSF_OVERLINE) {
                const CDPoint a = MoveAlong(c, v, -ext.cy), z = MoveAlong(e, v, -ext.cy);
                dc.MoveTo(I(a.x), I(a.y));
                dc.LineTo(I(z.x), I(z.y));
            }
            if (f & TSF_UNDERLINE) {
                dc.MoveTo(I(c.x), I(c.y));
                dc.LineTo(I(e.x), I(e.y));
            }
            dc.SelectPen(previousPen);
        }
        b = c;
        c = MoveAlong(c, t, ext.cx);
    }
    dc.SetBkMode(previousMode);
    dc.SetTextAlign(previousAlign);
    dc.SelectFont(previousFont);
}

int MeasureTextBlock(gdi::Dc& dc, const std::string& text, const CDPoint& dir, int font, int h, gdi::Size& size) {
    size = {};
    std::vector<TextSegment> segments;
    if (SplitTextLines(text, segments) == 0) return 0;
    gdi::LOGFONT normal;
    GetDocFontTable().GetLogFont(font, h, dir.x, dir.y, normal);
    const gdi::LOGFONT previousFont = dc.SelectFont(normal);
    const int k = dc.GetTextExtent("WW").cy;
    gdi::LOGFONT small = normal;
    small.lfHeight /= 2;
    int x = 0, previousX = 0, lines = 0, width = 0;
    for (const TextSegment& seg : segments) {
        if (seg.flags & TSF_NEWLINE) {
            x = 0;
            ++lines;
        }
        if (seg.flags & TSF_BACK) x = previousX;
        int cx;
        if (seg.flags & (TSF_SUPER | TSF_SUB)) {
            dc.SelectFont(small);
            cx = dc.GetTextExtent(seg.chars).cx;
            dc.SelectFont(normal);
        } else {
            cx = dc.GetTextExtent(seg.chars).cx;
        }
        previousX = x;
        x += cx;
        width = std::max(width, x);
    }
    size = {width, k * (lines + 1)};
    dc.SelectFont(previousFont);
    return lines + 1;
}

}  // namespace tw

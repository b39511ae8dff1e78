// Text markup, segments, measuring and drawing.
#include "entities/text_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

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

// A line of more bytes than this is drawn only where it can reach the clip
// box: its characters' advances find those that can, and only they are
// shaped and drawn (a text of a million characters on one line was shaped
// whole in every frame). A segment of more than kLongMeasure bytes is
// measured from its characters' advances, never shaped whole.
constexpr std::size_t kLongLine = 256;
constexpr std::size_t kLongMeasure = 4096;

// The advances of single characters in the font selected when they are
// first met, each measured in a run of eight, whose width keeps most of the
// fraction a lone character's width loses.
class Advances {
public:
    explicit Advances(const gdi::Dc& dc) : dc_(dc), known_(1 << 16, -1.f) {}
    // The advance of the character at s[i]; n its length in bytes.
    double Of(const std::string& s, std::size_t i, std::size_t& n) {
        const auto c = static_cast<unsigned char>(s[i]);
        n = text::IsLeadByte932(c) && i + 1 < s.size() ? 2 : 1;
        const unsigned code = n == 2 ? (c << 8) | static_cast<unsigned char>(s[i + 1]) : c;
        float& known = known_[code];
        if (known < 0) {
            std::string run;
            for (int k = 0; k < 8; ++k) run.append(s, i, n);
            known = static_cast<float>(dc_.GetTextExtent(run).cx / 8.0);
        }
        return known;
    }

private:
    const gdi::Dc& dc_;
    std::vector<float> known_;  // by code: one byte, or lead and trail byte
};

// The clip box grown by what lettering reaches past its advances and by the
// raised and lowered segments: where along a line its glyphs can be seen.
class Reach {
public:
    Reach(const gdi::Rect& clip, int h) {
        const double m = 2.0 * std::abs(double(h)) + 8;
        l_ = clip.left - m, t_ = clip.top - m, r_ = clip.right + m, b_ = clip.bottom + m;
    }
    // The stretch [lo, hi] of the ray p + s u (s >= 0) inside the box; false
    // where it misses the box.
    bool Along(const CDPoint& p, const CDPoint& u, double& lo, double& hi) const {
        lo = 0;
        hi = std::numeric_limits<double>::infinity();
        auto slab = [&](double from, double step, double a, double z) {
            if (std::fabs(step) < 1e-12) return from >= a && from <= z;
            const double s1 = (a - from) / step, s2 = (z - from) / step;
            lo = std::max(lo, std::min(s1, s2));
            hi = std::min(hi, std::max(s1, s2));
            return true;
        };
        return slab(p.x, u.x, l_, r_) && slab(p.y, u.y, t_, b_) && lo <= hi;
    }

private:
    double l_, t_, r_, b_;
};

double Dot(const CDPoint& a, const CDPoint& b) { return a.x * b.x + a.y * b.y; }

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
    auto smallFont = [&]() -> const gdi::LOGFONT& {
        if (!small) {
            small = normal;
            small->lfHeight /= 2;
        }
        return *small;
    };
    // Where a segment's characters are drawn: raised, lowered or on the line.
    auto placed = [&](std::uint16_t f, const CDPoint& at) {
        if (!(f & (TSF_SMALL | TSF_SUPER | TSF_SUB))) return at;
        return (f & TSF_SUPER) ? MoveAlong(at, v, -0.5 * h) : (f & TSF_SUB) ? at : MoveAlong(at, v, -0.25 * h);
    };
    auto drawLines = [&](std::uint16_t f, const CDPoint& at, const gdi::Size& ext) {
        if (!(f & (TSF_OVERLINE | TSF_UNDERLINE))) return;
        const gdi::Pen previousPen = dc.SelectPen(gdi::Pen{gdi::PS_SOLID, 1, dc.GetTextColor()});
        const CDPoint e = MoveAlong(at, t, ext.cx);
        if (f & TSF_OVERLINE) {
            const CDPoint a = MoveAlong(at, v, -ext.cy), z = MoveAlong(e, v, -ext.cy);
            dc.MoveTo(I(a.x), I(a.y));
            dc.LineTo(I(z.x), I(z.y));
        }
        if (f & TSF_UNDERLINE) {
            dc.MoveTo(I(at.x), I(at.y));
            dc.LineTo(I(e.x), I(e.y));
        }
        dc.SelectPen(previousPen);
    };

    const Reach reach(dc.GetClipBox(), h);
    std::optional<Advances> normalAdvances, smallAdvances;
    const CDPoint s0 = MoveAlong({double(x), double(y)}, v, -double(h) * (lines - 1));
    // The current point and the previous segment's start; "beyond" marks one
    // past the far end of a long line, which was not laid out.
    CDPoint c = s0, b = s0;
    bool cBeyond = false, bBeyond = false;
    int line = 0;
    for (std::size_t k = 0; k < segments.size();) {
        // One line: its first segment and those up to the next new line.
        std::size_t end = k + 1, bytes = segments[k].chars.size();
        for (; end < segments.size() && !(segments[end].flags & TSF_NEWLINE); ++end) bytes += segments[end].chars.size();
        const std::uint16_t first = segments[k].flags;
        if (first & TSF_NEWLINE) {
            c = MoveAlong(s0, v, double(h) * ++line);
            cBeyond = false;
        }
        if (first & TSF_BACK) {
            c = b;
            cBeyond = bBeyond;
        }
        // Every segment of the line lies on the ray from its start along t.
        const CDPoint origin = c;
        double lo = 0, hi = 0;
        const bool reaches = !cBeyond && reach.Along(origin, t, lo, hi);
        // A line that cannot reach the clip box is left out, unless the next
        // one goes back to its last segment's start; so is one that starts
        // past the far end of a long line.
        const bool nextGoesBack = end < segments.size() && (segments[end].flags & TSF_BACK);
        if (cBeyond || (!reaches && !nextGoesBack)) {
            cBeyond = bBeyond = true;
            k = end;
            continue;
        }
        const bool windowed = bytes > kLongLine;
        for (std::size_t i = k; i < end; ++i) {
            const TextSegment& seg = segments[i];
            const std::uint16_t f = seg.flags;
            if (i != k && (f & TSF_BACK)) {
                c = b;
                cBeyond = bBeyond;
            }
            const bool isSmall = (f & (TSF_SMALL | TSF_SUPER | TSF_SUB)) != 0;
            if (isSmall) dc.SelectFont(smallFont());
            if (!windowed) {
                const gdi::Size ext = dc.GetTextExtent(seg.chars);
                const CDPoint at = placed(f, c);
                dc.TextOut(I(at.x), I(at.y), seg.chars);
                if (isSmall) dc.SelectFont(normal);
                drawLines(f, c, ext);
                b = c;
                c = MoveAlong(c, t, ext.cx);
                bBeyond = cBeyond = false;
                continue;
            }
            // A long line: only the characters that can reach the clip box,
            // found from their advances, are shaped and drawn.
            const double from = Dot(c - origin, t);
            b = c;
            bBeyond = cBeyond;
            if (cBeyond || !reaches || from > hi) {
                cBeyond = true;
                if (isSmall) dc.SelectFont(normal);
                continue;
            }
            std::optional<Advances>& advances = isSmall ? smallAdvances : normalAdvances;
            if (!advances) advances.emplace(dc);
            const std::string& s = seg.chars;
            std::size_t at = 0, n = 0;
            double pos = from;
            for (double a; at < s.size() && pos + (a = advances->Of(s, at, n)) < lo; at += n) pos += a;
            const std::size_t runFrom = at;
            const double runPos = pos;
            // Characters without advance cannot pile up without end.
            const std::size_t most = runFrom + 2 * static_cast<std::size_t>(std::max(0.0, hi - lo)) + 64;
            for (; at < s.size() && pos <= hi && at < most; at += n) pos += advances->Of(s, at, n);
            if (at > runFrom) {
                const std::string_view run(s.data() + runFrom, at - runFrom);
                const gdi::Size ext = dc.GetTextExtent(run);
                const CDPoint start = runFrom == 0 ? c : MoveAlong(origin, t, runPos);
                const CDPoint p = placed(f, start);
                dc.TextOut(I(p.x), I(p.y), run);
                drawLines(f, start, ext);
                if (at == s.size()) c = MoveAlong(start, t, ext.cx);
            } else if (at == s.size()) {
                c = MoveAlong(origin, t, pos);
            }
            cBeyond = at < s.size();
            if (isSmall) dc.SelectFont(normal);
        }
        k = end;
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
    std::optional<Advances> normalAdvances, smallAdvances;
    int x = 0, previousX = 0, lines = 0, width = 0;
    for (const TextSegment& seg : segments) {
        if (seg.flags & TSF_NEWLINE) {
            x = 0;
            ++lines;
        }
        if (seg.flags & TSF_BACK) x = previousX;
        const bool isSmall = (seg.flags & (TSF_SUPER | TSF_SUB)) != 0;
        if (isSmall) dc.SelectFont(small);
        int cx;
        if (seg.chars.size() <= kLongMeasure) {
            cx = dc.GetTextExtent(seg.chars).cx;
        } else {
            // Summed from its characters: not shaped whole.
            std::optional<Advances>& advances = isSmall ? smallAdvances : normalAdvances;
            if (!advances) advances.emplace(dc);
            double sum = 0;
            for (std::size_t at = 0, n = 0; at < seg.chars.size(); at += n) sum += advances->Of(seg.chars, at, n);
            cx = I(std::round(sum));
        }
        if (isSmall) dc.SelectFont(normal);
        previousX = x;
        x += cx;
        width = std::max(width, x);
    }
    size = {width, k * (lines + 1)};
    dc.SelectFont(previousFont);
    return lines + 1;
}

}  // namespace tw

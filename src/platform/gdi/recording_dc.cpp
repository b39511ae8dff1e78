// The recording back end.
#include "platform/gdi/recording_dc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/text/cp932.h"

namespace tw::gdi {

namespace {

// Turns drawing and state calls into lines of text passed to Record, and draws no pixels. State
// setters also go on to the Dc base, so that later queries such as GetTextExtent see the selected
// state. Most calls are recorded before they take effect, so failing ones show up too. Answers
// that a real device would give come from the caps_ table, from the extent_ and capture_ callbacks
// when set, or from simple fixed rules.
std::string Format(const char* fmt, auto... args) {
    char buf[256];
    // Output is cut at 255 characters, so point lists, font faces and other text of open length
    // are appended outside Format. The arguments must match fmt in type and number.
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

std::string Points(std::span<const Point> pts) {
    std::string s;
    for (const Point& p : pts) {
        // Points are parted by single spaces, as in "1,2 3,4"; an empty span gives an empty
        // string.
        if (!s.empty()) s += ' ';
        s += Format("%d,%d", p.x, p.y);
    }
    return s;
}

std::string Rop3(std::uint32_t rop) {
    switch (rop) {
    case SRCCOPY: return "SRCCOPY";
    case SRCPAINT: return "SRCPAINT";
    case SRCAND: return "SRCAND";
    case SRCINVERT: return "SRCINVERT";
    case NOTSRCCOPY: return "NOTSRCCOPY";
    case PATCOPY: return "PATCOPY";
    case PATINVERT: return "PATINVERT";
    case DSTINVERT: return "DSTINVERT";
    case BLACKNESS: return "BLACKNESS";
    case WHITENESS: return "WHITENESS";
    default: return Format("0x%08X", unsigned(rop));
    }
}

// Polygons of a region joined by " | ".
std::string DescribeRegion(const Region& r) {
    std::string text;
    std::size_t at = 0;
    for (int n : r.PolygonCounts()) {
        if (at) text += " | ";
        // A negative count is taken as 0 and one that runs too far is cut to the points left: with
        // 5 points and counts 3 and 4, the second polygon shows 2.
        const std::size_t end = std::min(r.points.size(), at + std::size_t(std::max(n, 0)));
        text += Points(std::span<const Point>(r.points).subspan(at, end - at));
        at = end;
    }
    // Only WINDING is marked; a region without the suffix has another fill mode.
    return text + (r.fillMode == WINDING ? " winding" : "");
}

}  // namespace

std::string DescribePen(const Pen& pen) {
    // A COLORREF keeps red in its low byte, so RGB(255, 0, 0) is written as 0x0000FF.
    return Format("style=%d,width=%d,color=0x%06X", pen.style, pen.width, unsigned(pen.color));
}

std::string DescribeBrush(const Brush& b) {
    switch (b.style) {
    case BS_SOLID: return Format("solid,color=0x%06X", unsigned(b.color));
    case BS_NULL: return "null";
    case BS_HATCHED: return Format("hatched=%d,color=0x%06X", b.hatch, unsigned(b.color));
    case BS_PATTERN: {
        std::string s = "pattern=";
        // Two hex digits per pattern row, in order and without separators.
        for (std::uint8_t row : b.pattern) s += Format("%02X", unsigned(row));
        return s;
    }
    default: return Format("style=%d", b.style);
    }
}

std::string DescribeFont(const LOGFONT& f) {
    return Format("height=%d,width=%d,escapement=%d,weight=%d,italic=%d,underline=%d,strikeout=%d,charset=%d,face=",
                  f.lfHeight, f.lfWidth, f.lfEscapement, f.lfWeight, f.lfItalic, f.lfUnderline, f.lfStrikeOut,
                  f.lfCharSet) +
           text::Cp932ToUtf8Lossy(FaceName(f));
}

// The sizes agree with 96 dots per inch: 1024 pixels are about 271 mm and 768 about 203 mm. Tests
// of any index not listed here get 0 from GetDeviceCaps.
RecordingDc::RecordingDc() {
    caps_ = {{TECHNOLOGY, DT_RASDISPLAY}, {HORZSIZE, 271}, {VERTSIZE, 203}, {HORZRES, 1024}, {VERTRES, 768},
             {BITSPIXEL, 32},             {PLANES, 1},     {LOGPIXELSX, 96}, {LOGPIXELSY, 96}};
}

int RecordingDc::GetDeviceCaps(int index) const {
    auto it = caps_.find(index);
    return it == caps_.end() ? 0 : it->second;
}

// Like the other setters below, this records the new value and passes the base's answer through,
// so the returned value does not appear in the record.
Pen RecordingDc::SelectPen(const Pen& pen) {
    Record("SelectPen(" + DescribePen(pen) + ")");
    return Dc::SelectPen(pen);
}
Brush RecordingDc::SelectBrush(const Brush& brush) {
    Record("SelectBrush(" + DescribeBrush(brush) + ")");
    return Dc::SelectBrush(brush);
}
LOGFONT RecordingDc::SelectFont(const LOGFONT& font) {
    Record("SelectFont(" + DescribeFont(font) + ")");
    return Dc::SelectFont(font);
}
int RecordingDc::SetROP2(int rop2) {
    Record(Format("SetROP2(%d)", rop2));
    return Dc::SetROP2(rop2);
}
COLORREF RecordingDc::SetTextColor(COLORREF c) {
    Record(Format("SetTextColor(0x%06X)", unsigned(c)));
    return Dc::SetTextColor(c);
}
COLORREF RecordingDc::SetBkColor(COLORREF c) {
    Record(Format("SetBkColor(0x%06X)", unsigned(c)));
    return Dc::SetBkColor(c);
}
int RecordingDc::SetBkMode(int mode) {
    Record(Format("SetBkMode(%d)", mode));
    return Dc::SetBkMode(mode);
}
unsigned RecordingDc::SetTextAlign(unsigned flags) {
    Record(Format("SetTextAlign(%u)", flags));
    return Dc::SetTextAlign(flags);
}
int RecordingDc::SetPolyFillMode(int mode) {
    Record(Format("SetPolyFillMode(%d)", mode));
    return Dc::SetPolyFillMode(mode);
}
Point RecordingDc::SetViewportOrg(int x, int y) {
    Record(Format("SetViewportOrg(%d,%d)", x, y));
    return Dc::SetViewportOrg(x, y);
}
void RecordingDc::IntersectClipRect(int left, int top, int right, int bottom) {
    Record(Format("IntersectClipRect(%d,%d,%d,%d)", left, top, right, bottom));
    Dc::IntersectClipRect(left, top, right, bottom);
}
void RecordingDc::SelectClipRect(const Rect* r) {
    Record(r ? Format("SelectClipRect(%d,%d,%d,%d)", r->left, r->top, r->right, r->bottom)
             : std::string("SelectClipRect(null)"));
    // Call the base's IntersectClipRect directly so the record shows one call.
    MutableState().clipped = false;
    // The old region has to go as well as the old rectangle, or it would still limit drawing under
    // the new clip. With a null r the function stops here, leaving no clip.
    MutableState().regionClipped = false;
    MutableState().clipRegion = Region{};
    if (r) Dc::IntersectClipRect(r->left, r->top, r->right, r->bottom);
}
void RecordingDc::SelectClipRegion(const Region* r) {
    Record(r ? "SelectClipRegion(" + DescribeRegion(*r) + ")" : std::string("SelectClipRegion(null)"));
    Dc::SelectClipRegion(r);
}
int RecordingDc::SaveDC() {
    // The base is called first because the level it returns is part of the recorded text.
    const int level = Dc::SaveDC();
    Record(Format("SaveDC() = %d", level));
    return level;
}
bool RecordingDc::RestoreDC(int level) {
    // Recorded before the result is known, so a failed restore leaves the same line as a
    // successful one.
    Record(Format("RestoreDC(%d)", level));
    return Dc::RestoreDC(level);
}

Point RecordingDc::MoveTo(int x, int y) {
    Record(Format("MoveTo(%d,%d)", x, y));
    return Dc::MoveTo(x, y);
}
bool RecordingDc::LineTo(int x, int y) {
    Record(Format("LineTo(%d,%d)", x, y));
    // The qualified call moves the current position without adding a MoveTo line to the record.
    Dc::MoveTo(x, y);
    return true;
}
bool RecordingDc::Polyline(std::span<const Point> points) {
    Record("Polyline(" + Points(points) + ")");
    // Too few points still leave a line in the record; only the return value tells of the failure.
    return points.size() >= 2;
}
bool RecordingDc::Polygon(std::span<const Point> points) {
    Record("Polygon(" + Points(points) + ")");
    return points.size() >= 2;
}
bool RecordingDc::PolyPolygon(std::span<const Point> points, std::span<const int> counts) {
    std::string s = "PolyPolygon(";
    std::size_t at = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (i) s += " | ";
        // A negative count becomes an empty polygon, which still gets its separator because that
        // goes by index.
        const std::size_t n = counts[i] < 0 ? 0 : std::size_t(counts[i]);
        // Counts that ask for more points than there are end the record early: 5 points with
        // counts 3 and 4 give the first polygon, then " | bad counts)", and false. Points left
        // over after the last count are ignored without failure.
        if (at + n > points.size()) {
            Record(s + "bad counts)");
            return false;
        }
        s += Points(points.subspan(at, n));
        at += n;
    }
    Record(s + ")");
    return true;
}
bool RecordingDc::Rectangle(int l, int t, int r, int b) {
    Record(Format("Rectangle(%d,%d,%d,%d)", l, t, r, b));
    return true;
}
bool RecordingDc::Ellipse(int l, int t, int r, int b) {
    Record(Format("Ellipse(%d,%d,%d,%d)", l, t, r, b));
    return true;
}
bool RecordingDc::Arc(int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    Record(Format("Arc(%d,%d,%d,%d,%d,%d,%d,%d)", l, t, r, b, xs, ys, xe, ye));
    return true;
}
bool RecordingDc::FillRect(const Rect& r, const Brush& brush) {
    // The brush is the one passed in, not the selected one, so it is written out in full with the
    // call.
    Record(Format("FillRect(%d,%d,%d,%d,", r.left, r.top, r.right, r.bottom) + DescribeBrush(brush) + ")");
    return true;
}
bool RecordingDc::FrameRect(const Rect& r, const Brush& brush) {
    Record(Format("FrameRect(%d,%d,%d,%d,", r.left, r.top, r.right, r.bottom) + DescribeBrush(brush) + ")");
    return true;
}
bool RecordingDc::FillRegion(const Region& r, const Brush& brush) {
    Record("FillRegion(" + DescribeRegion(r) + "," + DescribeBrush(brush) + ")");
    // Fewer than three points in the whole region count as failure, though the call has been
    // recorded.
    return r.points.size() >= 3;
}
bool RecordingDc::PatBlt(int x, int y, int w, int h, std::uint32_t rop) {
    Record(Format("PatBlt(%d,%d,%d,%d,", x, y, w, h) + Rop3(rop) + ")");
    return true;
}
bool RecordingDc::TextOut(int x, int y, std::string_view cp932) {
    Record(Format("TextOut(%d,%d,\"", x, y) + text::Cp932ToUtf8Lossy(cp932) + "\")");
    return true;
}
Size RecordingDc::GetTextExtent(std::string_view cp932) const {
    // A callback, when set, decides the size alone. The call itself is not recorded.
    if (extent_) return extent_(cp932, State().font);
    const int h = State().font.lfHeight == 0 ? 16 : std::abs(State().font.lfHeight);
    // Each byte counts as half the height, so a double-byte character is as wide as it is high. A
    // height of -12 and 3 bytes give 18 by 12; an odd height rounds the half down.
    return Size{int(cp932.size()) * (h / 2), h};
}
int RecordingDc::StretchDIBits(int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, const Dib& dib,
                               std::uint32_t rop) {
    // Only the bitmap's width, height and depth are recorded, not its pixels, so two images of the
    // same shape leave the same line.
    Record(Format("StretchDIBits(%d,%d,%d,%d,%d,%d,%d,%d,%dx%dx%d,", xd, yd, wd, hd, xs, ys, ws, hs, dib.width,
                  dib.height, int(dib.bitCount)) +
           Rop3(rop) + ")");
    // The answer is the number of source rows without sign, as if all had been copied, or 0 for an
    // invalid bitmap.
    return dib.IsValid() ? (hs < 0 ? -hs : hs) : 0;
}
bool RecordingDc::CaptureDib(const Rect& r, Dib& out) const {
    Record(Format("CaptureDib(%d,%d,%d,%d)", r.left, r.top, r.right, r.bottom));
    // An empty rectangle fails after being recorded and leaves out untouched.
    if (r.IsEmpty()) return false;
    // Pixels are asked of capture_ at the caller's own coordinates, without the viewport origin
    // added; with no callback set the picture is all white.
    out = Dib::Make(r.Width(), r.Height(), 32);
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x)
            out.SetPixel(x, y, capture_ ? capture_(r.left + x, r.top + y) : RGB(255, 255, 255));
    return true;
}

}  // namespace tw::gdi

// Shared fixtures of the entity tests: a drawing with every kind, fonts, a
// recording device context and file helpers.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_fill.h"
#include "entities/elem_guide.h"
#include "entities/elem_list.h"
#include "entities/elem_poly.h"
#include "entities/elem_text.h"
#include "entities/font_table.h"
#include "platform/gdi/dc.h"

namespace tw::testing {

// A file that cannot be opened gives an empty vector, not an error, so callers have to check for
// that, as the golden test does. Binary mode keeps line-end conversion away from the bytes.
inline std::vector<std::uint8_t> ReadDataFile(const std::string& name) {
    std::ifstream in(std::string(TW_TEST_DATA_DIR) + "/entities/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline gdi::LOGFONT MakeFont(const char* face, int weight, std::uint8_t charset, std::uint8_t italic = 0) {
    gdi::LOGFONT lf;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfCharSet = charset;
    lf.lfOutPrecision = 3;
    lf.lfClipPrecision = 2;
    lf.lfQuality = 1;
    lf.lfPitchAndFamily = 0x31;
    gdi::SetFaceName(lf, face);
    return lf;
}

// The escapes fix the Shift JIS bytes whatever the encoding of the source file; the fonts that use
// them have charset 128, the Shift JIS one.
inline const char* kGothic = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ ゴシック
inline const char* kMincho = "\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9";                  // ＭＳ 明朝

// Five fonts; the drawing's text uses entry 3.
inline void FillDocFontTable() {
    // Emptying the table first makes the indices start at 0. Tests rely on this order and on the
    // count of 5; entries 1 and 4 share a face and differ in weight alone.
    CFontTable& t = GetDocFontTable();
    t.RemoveAll();
    t.AddFont(MakeFont("Arial", 400, 0));
    t.AddFont(MakeFont(kGothic, 700, 128));
    t.AddFont(MakeFont("Courier", 400, 0, 1));
    t.AddFont(MakeFont(kMincho, 400, 128));
    t.AddFont(MakeFont(kGothic, 400, 128));
}

// The raw pointer is taken before the move, after which the list owns the element; it is valid as
// long as the list keeps the element. Callers set the geometry through it after AddElement, so the
// list's bounds may need UpdateBounds.
template <class T>
T* Add(CElemList& list, int layer, int colour, int flags) {
    auto e = std::make_unique<T>();
    T* raw = e.get();
    raw->m_layer = layer;
    raw->m_color = colour;
    raw->m_flags = flags;
    list.AddElement(std::move(e));
    return raw;
}

// The drawing that tests/data/entities/make_golden.py encodes: one element of
// every kind the version stores, and a measure mark.
inline void MixedDrawing(CElemList& list, int version = 3) {
    // Tests address elements by index in this order: 1 is the arc, 4 the text, 9 the fill. An
    // element added in between would shift them and no longer match the golden bytes.
    list.m_layer = 7;
    list.m_color = 9;
    auto* line = Add<CElemLine>(list, 1, 2, 0);
    line->m_style = {1, 2, 0.35};
    line->m_start = {10.5, 20.25};
    line->m_end = {30, 40};
    auto* arc = Add<CElemArc>(list, 2, 3, EF_SELECTED);
    arc->m_style = {0, 1, 0};
    arc->m_center = {50, 50};
    arc->m_radius = 10;
    arc->m_start = {60, 50};
    arc->m_end = {50, 40};
    auto* circle = Add<CElemCirc>(list, 0, 5, 0);
    circle->m_style = {2, 3, 0.5};
    circle->m_center = {100, 100};
    circle->m_radius = 25.5;
    auto* arrow = Add<CElemArrow>(list, 3, 1, EF_GROUP_MEMBER);
    arrow->m_pts[0] = {0, 0};
    arrow->m_pts[1] = {5, 1};
    arrow->m_pts[2] = {5, -1};
    auto* text = Add<CElemText>(list, 1, 0, 0);
    text->m_font = 3;
    text->m_textWidth = 12.5;
    text->m_height = 3.5;
    text->m_pos = {5, 200};
    text->m_dir = {1, 0};
    // Six bytes, four of them above 0x7F; the size test counts bytes, hence its + 6.
    text->m_text = "AB\xf0\xc5\x82\xa0";
    auto* poly = Add<CElemPoly>(list, 4, 6, EF_GROUP_HEAD);
    poly->m_style = {1, 0, 0.25};
    poly->m_open = 0;
    poly->m_elevation = 12.0;
    poly->m_hasElevation = 1;
    poly->m_pts = {{0, 0}, {10, 0}, {10, 10}};
    auto* measure = Add<CElemMeasure>(list, 0, 3, 0);
    // Reaches beyond the other elements, so bounds that took in the mark would end at 900 and not
    // at 400.
    measure->m_pts[0] = {-500, -500};
    measure->m_pts[1] = {900, 900};
    // Versions 1 and 2 do not write the kinds below, so their drawing ends here with 7 elements.
    if (version != 3) return;
    auto* oval = Add<CElemOval>(list, 0, 7, 0);
    oval->m_style = {0, 2, 0};
    oval->m_center = {150, 150};
    oval->m_rx = 20;
    oval->m_ry = 10;
    oval->m_rotation = 0.5;
    auto* earc = Add<CElemEArc>(list, 0, 8, 0);
    earc->m_style = {1, 1, 0};
    earc->m_center = {200, 50};
    earc->m_start = {208, 50};
    earc->m_end = {200, 46};
    earc->m_rx = 8;
    earc->m_ry = 4;
    auto* fill = Add<CElemFill>(list, 5, 9, 0);
    auto loop = std::make_unique<CElemFillLoop>();
    loop->m_kind = 1;
    // The first point is repeated at the end to close the ring, so four corners make five points.
    loop->m_pts = {{20, 60}, {30, 60}, {30, 70}, {20, 70}, {20, 60}};
    loop->m_params = {45, 10};
    fill->AddLoop(std::move(loop));
    loop = std::make_unique<CElemFillLoop>();
    loop->m_kind = 15;
    loop->m_pts = {{40, 60}, {45, 70}, {35, 70}, {40, 60}};
    loop->m_params = {50};
    fill->AddLoop(std::move(loop));
    auto* guide = Add<CElemCLine>(list, 0, 12, 0);
    guide->m_p1 = {0, 300};
    guide->m_p2 = {400, 300};
}

// A device context that records what is drawn.
class RecordingDc : public gdi::Dc {
public:
    struct Line {
        gdi::Point from, to;
        gdi::Pen pen;
    };
    struct Text {
        gdi::Point at;
        std::string chars;
        gdi::LOGFONT font;
        unsigned align;
        int bkMode;
    };
    std::vector<Line> lines;
    std::vector<std::string> trace;  // "M x,y" and "L x,y" in order
    std::vector<Text> texts;
    std::vector<std::vector<gdi::Point>> polylines;
    bool printing = false;
    int technology = gdi::DT_RASDISPLAY;
    // vertRes starts at 1, so dividing by it is defined even when a test sets neither.
    int vertSize = 0, vertRes = 1;
    gdi::Rect clip{-100000, -100000, 100000, 100000};
    mutable std::size_t measured = 0;  // bytes handed to GetTextExtent

    int GetDeviceCaps(int index) const override {
        if (index == gdi::TECHNOLOGY) return technology;
        if (index == gdi::VERTSIZE) return vertSize;
        if (index == gdi::VERTRES) return vertRes;
        return 0;
    }
    gdi::Rect GetClipBox() const override { return clip; }
    bool IsPrinting() const override { return printing; }
    gdi::Point MoveTo(int x, int y) override {
        trace.push_back("M " + std::to_string(x) + "," + std::to_string(y));
        // The base class keeps the current position, from which LineTo takes its starting point.
        return gdi::Dc::MoveTo(x, y);
    }
    bool LineTo(int x, int y) override {
        // The start is read before the position moves on. The base MoveTo is called by its
        // qualified name below, so a line adds no M entry to trace.
        lines.push_back({GetCurrentPosition(), {x, y}, GetCurrentPen()});
        trace.push_back("L " + std::to_string(x) + "," + std::to_string(y));
        gdi::Dc::MoveTo(x, y);
        return true;
    }
    bool Polyline(std::span<const gdi::Point> pts) override {
        // Copied, because the span refers to the caller's points. Neither trace nor the current
        // position changes.
        polylines.emplace_back(pts.begin(), pts.end());
        return true;
    }
    // The shape calls from here to PatBlt report success and record nothing.
    bool Polygon(std::span<const gdi::Point>) override { return true; }
    bool PolyPolygon(std::span<const gdi::Point>, std::span<const int>) override { return true; }
    bool Rectangle(int, int, int, int) override { return true; }
    bool Ellipse(int, int, int, int) override { return true; }
    bool Arc(int, int, int, int, int, int, int, int) override { return true; }
    bool FillRect(const gdi::Rect&, const gdi::Brush&) override { return true; }
    bool FrameRect(const gdi::Rect&, const gdi::Brush&) override { return true; }
    bool PatBlt(int, int, int, int, std::uint32_t) override { return true; }
    bool TextOut(int x, int y, std::string_view s) override {
        // Font, alignment and background mode are stored as they are at this call; later changes
        // to the context do not alter the record.
        texts.push_back({{x, y}, std::string(s), GetCurrentFont(), GetTextAlign(), GetBkMode()});
        return true;
    }
    // Five units per byte at height 10; the cell is as high as the font.
    gdi::Size GetTextExtent(std::string_view s) const override {
        measured += s.size();
        // A negative lfHeight counts by its size. Three bytes at height 5 give 3 * 5 / 2 = 7
        // units, as the product comes before the integer division; height 0 gives an empty extent.
        const int h = std::abs(GetCurrentFont().lfHeight);
        return {static_cast<int>(s.size()) * h / 2, h};
    }
    int StretchDIBits(int, int, int, int, int, int, int, int, const gdi::Dib&, std::uint32_t) override { return 0; }
    bool CaptureDib(const gdi::Rect&, gdi::Dib&) const override { return false; }
};

}  // namespace tw::testing

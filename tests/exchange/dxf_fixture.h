// A drawing with every element kind the DXF writer handles, for the writer's tests.
#pragma once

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
#include "exchange/dxf_writer.h"

namespace tw::exchange::testing {

// Layers: 0 "図面" (active), 1 "" (no name), 2 "寸法". Sheet 297 x 210 mm.
inline std::vector<DxfLayerInfo> FixtureLayers() {
    // An element's m_layer is an index into this list. The names are code page 932 bytes, two for
    // each character.
    return {{1, 0, "\x90\x7D\x96\xCA"}, {1, 2, ""}, {1, 4, "\x90\xA1\x96\x40"}};
}

template <class T>
T* Add(CElemList& list, std::unique_ptr<T> e, int layer = 0, int colour = 0) {
    // Layer and colour are set before the move, since e is empty afterwards. The returned pointer
    // does not own the element; the list does.
    e->m_layer = layer;
    e->m_color = colour;
    T* raw = e.get();
    list.AddElement(std::move(e));
    return raw;
}

// Counts per record kind that the fixture gives in release 14 with every
// option off: LINE 1 + 2 (arrowhead) + 2 (group), TEXT 2, POLYLINE 2, ARC 1,
// CIRCLE 1, ELLIPSE 2, HATCH 1.
inline void BuildFixture(CElemList& list) {
    auto line = std::make_unique<CElemLine>();
    line->m_start = {10, 20};
    line->m_end = {100, 20};
    line->m_style = {1, 3, 0.5};
    Add(list, std::move(line), 0, 2);

    auto arc = std::make_unique<CElemArc>();
    arc->m_center = {50, 50};
    arc->m_radius = 10;
    // Both ends lie 10 from the centre, matching the radius.
    arc->m_start = {60, 50};
    arc->m_end = {50, 40};
    arc->m_style = {2, 1, 0};
    Add(list, std::move(arc), 1, 4);

    auto circ = std::make_unique<CElemCirc>();
    circ->m_center = {80, 80};
    circ->m_radius = 5;
    Add(list, std::move(circ), 2, 6);

    auto arrow = std::make_unique<CElemArrow>();
    // The tip, followed by the two back corners 2 above and below its height; the two sides that
    // meet at the tip make the two LINEs counted above.
    arrow->m_pts[0] = {120, 30};
    arrow->m_pts[1] = {115, 28};
    arrow->m_pts[2] = {115, 32};
    Add(list, std::move(arrow), 0, 8);

    auto text = std::make_unique<CElemText>();
    text->m_text = "AB\r\n\x90\x7D\x96\xCA";  // two lines, the second "図面"
    text->m_pos = {30, 150};
    text->m_height = 5;
    text->m_textWidth = 20;
    Add(list, std::move(text), 0, 0);

    // m_open is left at its default here, and only the closed polyline below clears it.
    auto open = std::make_unique<CElemPoly>();
    open->m_pts = {{10, 100}, {40, 110}, {70, 100}};
    open->m_style = {0, 5, 0};
    Add(list, std::move(open), 1, 2);

    auto closed = std::make_unique<CElemPoly>();
    // The first point is not repeated at the end; m_open = 0 closes the outline. The fill loops
    // further down do repeat theirs.
    closed->m_pts = {{150, 100}, {190, 100}, {170, 130}};
    closed->m_open = 0;
    closed->m_elevation = 2.5;
    Add(list, std::move(closed), 2, 2);

    auto oval = std::make_unique<CElemOval>();
    oval->m_center = {200, 50};
    // The upright radius is the longer one. A DXF ELLIPSE holds its major axis and a ratio of at
    // most 1, so this shape needs the vertical axis as major and the ratio 5 / 10 = 0.5.
    oval->m_rx = 5;
    oval->m_ry = 10;
    Add(list, std::move(oval), 0, 10);

    auto earc = std::make_unique<CElemEArc>();
    earc->m_center = {230, 50};
    earc->m_rx = 20;
    earc->m_ry = 10;
    // Both ends lie on the ellipse: 230 + 20 on the long axis and 50 - 10 on the short one.
    earc->m_start = {250, 50};
    earc->m_end = {230, 40};
    Add(list, std::move(earc), 0, 10);

    auto fill = std::make_unique<CElemFill>();
    auto outer = std::make_unique<CElemFillLoop>();
    outer->m_kind = 9;
    outer->m_pts = {{100, 150}, {160, 150}, {160, 190}, {100, 190}, {100, 150}};
    auto inner = std::make_unique<CElemFillLoop>();
    inner->m_kind = 0;
    inner->m_pts = {{120, 160}, {140, 160}, {140, 180}, {120, 180}, {120, 160}};
    // Both loops belong to one element, which is why two outlines count as a single HATCH. The
    // inner square lies wholly within the outer rectangle.
    fill->AddLoop(std::move(outer));
    fill->AddLoop(std::move(inner));
    Add(list, std::move(fill), 0, 12);

    // The head goes into the list directly before its member. The lines meet at (250, 150).
    auto g1 = std::make_unique<CElemLine>();
    g1->m_start = {200, 150};
    g1->m_end = {250, 150};
    g1->SetGroupHead();
    Add(list, std::move(g1), 0, 2);
    auto g2 = std::make_unique<CElemLine>();
    g2->m_start = {250, 150};
    g2->m_end = {250, 190};
    g2->SetGroupMember();
    Add(list, std::move(g2), 0, 2);

    // The guide crosses the sheet from corner to corner and has no share in the counts above, so
    // writing it out would show up as an extra LINE.
    auto guide = std::make_unique<CElemCLine>();
    guide->m_p1 = {0, 0};
    guide->m_p2 = {297, 210};
    Add(list, std::move(guide), 0, 0);
}

}  // namespace tw::exchange::testing

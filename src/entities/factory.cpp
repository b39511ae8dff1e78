// Element factory and display colour.
#include "entities/factory.h"

#include "entities/draw_context.h"
#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_fill.h"
#include "entities/elem_guide.h"
#include "entities/elem_list.h"
#include "entities/elem_poly.h"
#include "entities/elem_text.h"
#include "entities/pen_palette.h"
#include "entities/services.h"

namespace tw {

// Turns a type code into a new empty element and decides which palette colour an element is drawn
// in. An unknown code yields null, which callers must check. The colour depends on the selection,
// the drawing context and the shared settings and palette, with the selection highlight suppressed
// in print.
std::unique_ptr<CElement> CreateElement(std::int32_t type) {
    switch (type) {
    case ELEM_LINE: return std::make_unique<CElemLine>();
    case ELEM_ARC: return std::make_unique<CElemArc>();
    case ELEM_CIRCLE: return std::make_unique<CElemCirc>();
    case ELEM_ARROW: return std::make_unique<CElemArrow>();
    case ELEM_TEXT: return std::make_unique<CElemText>();
    case ELEM_POLY: return std::make_unique<CElemPoly>();
    case ELEM_OVAL: return std::make_unique<CElemOval>();
    case ELEM_EARC: return std::make_unique<CElemEArc>();
    case ELEM_FILL: return std::make_unique<CElemFill>();
    case ELEM_CLINE: return std::make_unique<CElemCLine>();
    case ELEM_LIST: return std::make_unique<CElemList>();
    default: return nullptr;
    }
}

// A null context counts as the screen, so a selected element is then shown as selected.
bool CElement::DrawnSelected(const CDrawContext* ctx) const {
    return IsSelected() && !(ctx && ctx->IsPrinting());
}

std::uint32_t CElement::GetDrawColor(const CDrawContext* ctx) const {
    const EntitySettings& settings = GetEntitySettings();
    const CPenPalette& palette = GetPenPalette();

    const bool printing = ctx && ctx->IsPrinting();
    if (IsSelected() && !printing) return palette.Color(palette.m_nSelectionIndex);
    // Printing passes this test even when vector mode is 0, so paper gets the element's own
    // colour.
    if (!ctx || (ctx->m_bVectorMode == 0 && !printing)) return palette.Color(17);

    const int c = m_color;
    gdi::COLORREF colour;
    // Colours 0 to 15 on another layer share dimmed entries in pairs: 6 and 7 both give 18 + 3 =
    // 21.
    if (c < 0 || c > 16) colour = palette.Color(palette.m_nVectorIndex);
    else if (settings.colors.vectorColorMode != 0 && m_layer != ctx->m_nCurLayer)
        colour = palette.Color(c == 16 ? 16 : 18 + c / 2);  // grey has no dimmed entry of its own
    else if (ctx->m_bBandPass && ctx->m_bVectorsAfterBands) colour = palette.Color(0);
    else colour = palette.Color(c);

    // Runs last and tests the element's own colour number, so it also replaces a dimmed or band
    // colour: 0 and 1 print as entry 14, 14 and 15 as entry 0.
    if (printing && settings.colors.darkBackground == 1) {
        if (c == 0 || c == 1) colour = palette.Color(14);
        else if (c == 14 || c == 15) colour = palette.Color(0);
    }
    return colour;
}

}  // namespace tw

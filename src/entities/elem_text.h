// Text element: a block of lines in a font of the document font table.
#pragma once

#include <string>

#include "entities/element.h"
#include "platform/gdi/types.h"

namespace tw {

namespace gdi {
class Dc;
struct LOGFONT;
}
class CElemList;

class CElemText : public CElement {
public:
    std::int32_t m_font = 0;    // index into the document font table
    double m_textWidth = 0.0;   // widest line, mm
    double m_height = 0.0;      // height of one line, mm
    CDPoint m_pos;              // lower-left corner, at the bottom of the last line
    CDPoint m_dir{1.0, 0.0};    // unit vector along the lines
    std::string m_text;         // code page 932; line breaks are F0 C5

    std::int32_t GetType() const override { return ELEM_TEXT; }
    std::int32_t GetSize() const override { return 16 + 56 + static_cast<std::int32_t>(m_text.size()); }
    int WriteBody(FileObject& f) override;
    int ReadBody(FileObject& f) override;
    int GetBounds(CDRect& box) const override;
    void Move(double dx, double dy) override;
    void Scale(const CDPoint& base, double k) override;
    void Rotate(const CDPoint& centre, double c, double s) override;
    // Moves to the far end of the base line and turns so the text still reads forwards.
    void Mirror(int kind, int width, int height, double x0, double y0) override;
    void FlipY(double y0) override { Mirror(3, 0, 0, 0.0, y0); }
    // Draws the block (or its preview outline) in the element's colour.
    int Draw(CDrawContext* ctx) override;
    // 0 (distance) inside the text block, not near anywhere else.
    int DistanceTo(const CDPoint& p, int* part, double* d) const override;
    int CrossesSegment(const CDPoint& a, const CDPoint& b) const override;
    std::unique_ptr<CElement> Clone() const override { return std::make_unique<CElemText>(*this); }

    // 0 for an empty string; else 1 + the F0 C5 codes + the line feeds
    // outside double-byte characters.
    int CountLines() const;
    // Size of the block in device units at the context's scale; answers the
    // number of lines, 0 for an empty text.
    int CalcExtent(const CDrawContext* ctx, gdi::Size& size) const;
    int CalcExtentForHeight(gdi::Dc& dc, int h, gdi::Size& size) const;
    // A recognised string: text, position (image pixels over the dots per
    // mm), direction from lf's escapement, font lf, size measured at
    // |lf.lfHeight| pixels, the active document's layer and colour; the
    // position then moves from the recognizer's reference point to the
    // block's corner. 0 without an active document. list and orientation
    // are not used.
    int FromOcrText(CElemList* list, const gdi::LOGFONT& lf, const std::string& text, CDPoint position,
                    int orientation, double dotsPerMmX, double dotsPerMmY);
    // c0 = P, c1 = P + w D, c2 = c1 + N, c3 = P + N with N towards the top of the block.
    void GetCorners(CDPoint out[4]) const;
};

}  // namespace tw

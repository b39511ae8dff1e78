// Text markup (two-byte codes F0 xx), splitting a text into drawable
// segments, measuring a text block and drawing it through a device context.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/point.h"
#include "platform/gdi/types.h"

namespace tw {

namespace gdi {
class Dc;
}

// Flags of a segment.
enum : std::uint16_t {
    TSF_TEXT = 0x0101,        // always set
    TSF_NEWLINE = 0x0008,
    TSF_BACK = 0x0020,        // starts where the previous segment started
    TSF_SMALL = 0x0040,
    TSF_MARK80 = 0x0080,      // no effect on drawing
    TSF_SUPER = 0x0200,
    TSF_SUB = 0x0400,
    TSF_OVERLINE = 0x1000,
    TSF_UNDERLINE = 0x2000,
};

struct TextSegment {
    std::uint16_t flags = TSF_TEXT;
    std::string chars;  // code page 932
};

// "\r\n" <-> F0 C5, pair for pair (same length).
std::string EncodeTextNewlines(const std::string& text);
std::string DecodeTextNewlines(const std::string& text);

// Fills segments; answers 1 + the line breaks met when a segment was made, else 0.
int SplitTextLines(const std::string& text, std::vector<TextSegment>& segments);

// Draws text with the bottom of its last line at device point (x, y), along
// dir, in font-table entry font at character height h (device units).
void DrawTextBlock(gdi::Dc& dc, const std::string& text, int x, int y, const CDPoint& dir, int font, int h);

// Size in device units of text at character height h; answers the number of
// lines, 0 (size 0, 0) for a text without segments.
int MeasureTextBlock(gdi::Dc& dc, const std::string& text, const CDPoint& dir, int font, int h, gdi::Size& size);

}  // namespace tw

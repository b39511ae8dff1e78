// Texts of a DXF file as code page 932 bytes: the file's code page (or
// UTF-8 from R2007 on) and its \U+XXXX escapes converted, and the lines of
// an MTEXT without their formatting codes.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::dxfread {

class TextDecoder {
public:
    // utf8: the file's texts are UTF-8 (R2007 and later); otherwise codePage
    // is $DWGCODEPAGE ("ANSI_932", "dos932" or empty: code page 932 as is).
    void SetUp(bool utf8, const std::string& codePage);
    // Never fails: what does not convert becomes "?".
    std::string Decode(const std::string& raw) const;

private:
    std::string Segment(const std::string& raw) const;

    bool utf8_ = false;
    std::string iconvName_;  // empty: the bytes are code page 932 already
};

// The lines of an MTEXT text (code page 932): \P breaks lines, formatting
// codes and braces go, \~ becomes a blank, \\ \{ \} their character, and a
// stacked fraction \Sa^b; becomes "a/b". The visitor form hands each line
// to each(index, line) as it is split and answers the number of lines.
std::size_t ForEachMTextLine(const std::string& text, const std::function<void(std::size_t, const std::string&)>& each);
std::vector<std::string> MTextLines(const std::string& text);
struct MTextCount {
    std::size_t lines = 0;
    std::size_t filled = 0;  // of them not empty
};
MTextCount CountMTextLines(const std::string& text);

// Cuts a code page 932 text to at most max bytes, never inside a character.
void CapText932(std::string& text, std::size_t max);

}  // namespace tw::dxfread

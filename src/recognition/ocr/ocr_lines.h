// The result of one run of the OCR library as lines of characters: each line
// with its characters (the library's records and their turned boxes), a font,
// a learn flag and its text.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/log_font.h"

namespace tw::ocr {

// One record of the library's result block (40 bytes, see ocrsys.h).
struct OcrCharRecord {
    std::uint16_t code = 0;
    std::array<std::uint16_t, 10> alternatives{};
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct OcrPoint {
    double x = 0, y = 0;
};

struct OcrChar {
    double angle = 0;
    // The turned box in pixels of the layer's image, from the record's
    // (left, top), (left, bottom), (right, bottom), (right, top).
    std::array<OcrPoint, 4> corners{};
    const OcrCharRecord* record = nullptr;  // owned by the engine's result
};

struct OcrLine {
    std::int32_t charCount = 0;
    std::vector<OcrChar> chars;
    gdi::LOGFONT font{};
    std::int32_t learn = 1;
    std::int32_t textLength = 0;
    std::optional<std::string> text;  // code page 932
};

class COcrLines {
public:
    // The font a new line gets (the program's default text font); without a
    // source, a zero LOGFONT.
    static void SetDefaultFontSource(std::function<gdi::LOGFONT()> source);

    int GetLineCount() const { return static_cast<int>(lines_.size()); }
    const OcrLine* GetLine(int line) const;
    const OcrChar* GetChar(int line, int index) const;
    // Null for a line out of range or without characters.
    const char* GetLineText(int line, gdi::LOGFONT* font = nullptr) const;
    int GetLearn(int line) const;
    int GetLineSize(int line, double* length, double* height) const;
    int GetCharSize(int line, int index, double* width, double* height) const;

    int AddLine();
    int AddChar(int line, const OcrCharRecord* record);
    int RemoveChar(int line, int index);
    int RemoveLine(int line);
    int SetLearn(int line, int flag);
    void SetLearnAll(int flag);
    // Also sets the line's font when font is given.
    int SetLineText(int line, int* length, const char* text, const gdi::LOGFONT* font);
    // Sets only the font (the dialogs' layout adjusts it).
    void SetLineFont(int line, const gdi::LOGFONT& font);
    void Clear() { lines_.clear(); }
    void RemoveAll() { lines_.clear(); }

    void TrimLines();
    void ComputeLineBox(int line, double angle, int dx, int dy);
    void BuildText(int line);
    int BuildTexts();

    // The whole build from a result's records (walk, trim, drop empty lines,
    // boxes, texts); records must outlive the lines.
    void Build(std::span<const OcrCharRecord> records, int angle, int dx, int dy);

private:
    OcrLine* Line(int line) { return line >= 0 && line < GetLineCount() ? &lines_[line] : nullptr; }
    const OcrLine* Line(int line) const { return line >= 0 && line < GetLineCount() ? &lines_[line] : nullptr; }
    std::vector<OcrLine> lines_;
};

}  // namespace tw::ocr

#include "recognition/ocr/ocr_lines.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace tw::ocr {

namespace {

std::function<gdi::LOGFONT()>& FontSource() {
    static std::function<gdi::LOGFONT()> source;
    return source;
}

double Distance(const OcrPoint& a, const OcrPoint& b) { return std::hypot(b.x - a.x, b.y - a.y); }

constexpr std::uint16_t kFullWidthSpace = 0x8140;

}  // namespace

void COcrLines::SetDefaultFontSource(std::function<gdi::LOGFONT()> source) { FontSource() = std::move(source); }

const OcrLine* COcrLines::GetLine(int line) const { return Line(line); }

const OcrChar* COcrLines::GetChar(int line, int index) const {
    const OcrLine* l = Line(line);
    if (!l || index < 0 || index >= static_cast<int>(l->chars.size())) return nullptr;
    return &l->chars[index];
}

const char* COcrLines::GetLineText(int line, gdi::LOGFONT* font) const {
    const OcrLine* l = Line(line);
    if (!l || l->chars.empty()) return nullptr;
    if (font) *font = l->font;
    return l->text ? l->text->c_str() : nullptr;
}

int COcrLines::GetLearn(int line) const {
    const OcrLine* l = Line(line);
    return l ? l->learn : 0;
}

int COcrLines::GetLineSize(int line, double* length, double* height) const {
    const OcrLine* l = Line(line);
    if (!l || l->chars.empty()) return 0;
    const OcrChar& first = l->chars.front();
    const OcrChar& last = l->chars.back();
    if (length) *length = Distance(first.corners[0], last.corners[3]);
    if (height) *height = Distance(first.corners[0], first.corners[1]);
    return 1;
}

int COcrLines::GetCharSize(int line, int index, double* width, double* height) const {
    const OcrChar* c = GetChar(line, index);
    if (!c) return 0;
    if (width) *width = Distance(c->corners[0], c->corners[3]);
    if (height) *height = Distance(c->corners[0], c->corners[1]);
    return 1;
}

int COcrLines::AddLine() {
    OcrLine l;
    if (FontSource()) l.font = FontSource()();
    lines_.push_back(std::move(l));
    return GetLineCount();
}

int COcrLines::AddChar(int line, const OcrCharRecord* record) {
    OcrLine* l = Line(line);
    if (!l || !record) return -1;
    OcrChar c;
    c.record = record;
    l->chars.push_back(c);
    l->charCount = static_cast<std::int32_t>(l->chars.size());
    return l->charCount;
}

int COcrLines::RemoveChar(int line, int index) {
    OcrLine* l = Line(line);
    if (!l || index < 0 || index >= static_cast<int>(l->chars.size())) return -1;
    l->chars.erase(l->chars.begin() + index);
    l->charCount = static_cast<std::int32_t>(l->chars.size());
    return l->charCount;
}

int COcrLines::RemoveLine(int line) {
    if (!Line(line)) return -1;
    lines_.erase(lines_.begin() + line);
    return GetLineCount();
}

int COcrLines::SetLearn(int line, int flag) {
    OcrLine* l = Line(line);
    if (!l) return 0;
    l->learn = flag;
    return 1;
}

void COcrLines::SetLearnAll(int flag) {
    for (OcrLine& l : lines_) l.learn = flag;
}

int COcrLines::SetLineText(int line, int* length, const char* text, const gdi::LOGFONT* font) {
    OcrLine* l = Line(line);
    if (!l || !text) {
        if (length) *length = 0;
        return 0;
    }
    l->text = std::string(text);
    l->textLength = static_cast<std::int32_t>(l->text->size());
    if (length) *length = l->textLength;
    if (font) l->font = *font;
    return 1;
}

void COcrLines::SetLineFont(int line, const gdi::LOGFONT& font) {
    if (OcrLine* l = Line(line)) l->font = font;
}

void COcrLines::TrimLines() {
    for (OcrLine& l : lines_) {
        while (!l.chars.empty() && l.chars.front().record->code == kFullWidthSpace) l.chars.erase(l.chars.begin());
        while (!l.chars.empty() && l.chars.back().record->code == kFullWidthSpace) l.chars.pop_back();
        l.charCount = static_cast<std::int32_t>(l.chars.size());
    }
}

void COcrLines::ComputeLineBox(int line, double angle, int dx, int dy) {
    OcrLine* l = Line(line);
    if (!l || l->chars.empty()) return;
    auto normalised = [](const OcrCharRecord& r) {
        OcrCharRecord n = r;
        if (n.left > n.right) std::swap(n.left, n.right);
        if (n.top > n.bottom) std::swap(n.top, n.bottom);
        return n;
    };
    const OcrCharRecord first = normalised(*l->chars.front().record);
    const OcrCharRecord last = normalised(*l->chars.back().record);
    // 64-bit so that boxes at the ends of the int32 range cannot overflow.
    const long long cx = first.left + (static_cast<long long>(last.right) - first.left) / 2;
    const long long cy = first.top + (static_cast<long long>(last.bottom) - first.top) / 2;
    const double t = angle * std::numbers::pi / 180.0;
    const double c = std::cos(t), s = std::sin(t);
    for (OcrChar& ch : l->chars) {
        ch.angle = angle;
        const OcrCharRecord& r = *ch.record;
        const double xs[4] = {double(r.left), double(r.left), double(r.right), double(r.right)};
        const double ys[4] = {double(r.top), double(r.bottom), double(r.bottom), double(r.top)};
        for (int i = 0; i < 4; ++i) {
            const double x = xs[i] - double(cx), y = ys[i] - double(cy);
            ch.corners[i].x = double(cx) + x * c + y * s - dx;
            ch.corners[i].y = double(cy) - x * s + y * c - dy;
        }
    }
}

void COcrLines::BuildText(int line) {
    OcrLine* l = Line(line);
    if (!l) return;
    std::string text;
    for (const OcrChar& ch : l->chars) {
        const unsigned code = ch.record->code;
        if (code >= 256) text += static_cast<char>(code / 256);
        text += static_cast<char>(code % 256);
    }
    l->textLength = static_cast<std::int32_t>(text.size() + 1);
    l->text = std::move(text);
}

int COcrLines::BuildTexts() {
    int all = 1;
    for (int i = 0; i < GetLineCount(); ++i) {
        if (lines_[i].chars.empty()) all = 0;
        BuildText(i);
    }
    return all;
}

void COcrLines::Build(std::span<const OcrCharRecord> records, int angle, int dx, int dy) {
    RemoveAll();
    AddLine();
    int current = 0;
    for (const OcrCharRecord& r : records) {
        if (r.code == 0x0D0A || r.code == 9) {
            current = AddLine() - 1;
        } else if (r.code == 0) {
            break;
        } else {
            AddChar(current, &r);
        }
    }
    TrimLines();
    // A line of blanks alone (a table's rule, read as a blank) is no line.
    const auto blank = [](const OcrChar& c) { return c.record->code == kFullWidthSpace || c.record->code == ' '; };
    for (int i = GetLineCount() - 1; i >= 0; --i)
        if (std::all_of(lines_[i].chars.begin(), lines_[i].chars.end(), blank)) RemoveLine(i);
    for (int i = 0; i < GetLineCount(); ++i) ComputeLineBox(i, angle, dx, dy);
    BuildTexts();
}

}  // namespace tw::ocr

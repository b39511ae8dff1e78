#include "platform/dxfread/dxf_text.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/text/cp932.h"

namespace tw::dxfread {

namespace {

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

std::string CodePointToUtf8(unsigned cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// Lossy: a byte that does not convert becomes "?".
std::string IconvToUtf8(const std::string& from, const std::string& raw) {
    iconv_t cd = iconv_open("UTF-8", from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return raw;
    std::string out;
    char buffer[256];
    char* in = const_cast<char*>(raw.data());
    std::size_t inLeft = raw.size();
    while (inLeft > 0) {
        char* o = buffer;
        std::size_t oLeft = sizeof buffer;
        const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, static_cast<std::size_t>(o - buffer));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += '?';
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

void TextDecoder::SetUp(bool utf8, const std::string& codePage) {
    utf8_ = utf8;
    iconvName_.clear();
    if (utf8) return;
    std::string cp;
    for (char c : codePage) cp += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string number;
    if (cp.rfind("ansi_", 0) == 0) number = cp.substr(5);
    else if (cp.rfind("dos", 0) == 0) number = cp.substr(3);
    if (number.empty() || number == "932") return;
    const std::string name = "CP" + number;
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return;  // unknown: taken as code page 932
    iconv_close(cd);
    iconvName_ = name;
}

std::string TextDecoder::Segment(const std::string& raw) const {
    if (utf8_) return text::Utf8ToCp932Lossy(raw);
    if (iconvName_.empty()) return raw;
    return text::Utf8ToCp932Lossy(IconvToUtf8(iconvName_, raw));
}

std::string TextDecoder::Decode(const std::string& raw) const {
    if (raw.find("\\U+") == std::string::npos && raw.find("\\u+") == std::string::npos) return Segment(raw);
    std::string out, pending;
    for (std::size_t i = 0; i < raw.size();) {
        const auto c = static_cast<unsigned char>(raw[i]);
        // A trail byte of code page 932 may be a backslash.
        if (!utf8_ && iconvName_.empty() && text::IsLeadByte932(c) && i + 1 < raw.size()) {
            pending.append(raw, i, 2);
            i += 2;
            continue;
        }
        if (c == '\\' && i + 6 < raw.size() + 0 && (raw[i + 1] == 'U' || raw[i + 1] == 'u') && raw[i + 2] == '+' &&
            IsHex(raw[i + 3]) && IsHex(raw[i + 4]) && IsHex(raw[i + 5]) && IsHex(raw[i + 6])) {
            out += Segment(pending);
            pending.clear();
            const unsigned cp = static_cast<unsigned>(std::stoul(raw.substr(i + 3, 4), nullptr, 16));
            out += text::Utf8ToCp932Lossy(CodePointToUtf8(cp));
            i += 7;
            continue;
        }
        pending += raw[i++];
    }
    out += Segment(pending);
    return out;
}

namespace {

// The MTEXT splitter, handing what it keeps to a sink: Add(bytes) to the
// current line, Break() at its end.
template <typename Sink>
void SplitMText(const std::string& t, Sink& sink) {
    auto skipTo = [&](std::size_t i, char stop) {
        const std::size_t e = t.find(stop, i);
        return e == std::string::npos ? t.size() : e + 1;
    };
    for (std::size_t i = 0; i < t.size();) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (text::IsLeadByte932(c) && i + 1 < t.size()) {
            sink.Add(std::string_view(t).substr(i, 2));
            i += 2;
            continue;
        }
        if (c == '{' || c == '}') {
            ++i;
            continue;
        }
        if (c != '\\' || i + 1 >= t.size()) {
            // A run of plain bytes goes in one piece.
            std::size_t j = i + 1;
            while (j < t.size()) {
                const auto d = static_cast<unsigned char>(t[j]);
                if (d == '{' || d == '}' || d == '\\' || text::IsLeadByte932(d)) break;
                ++j;
            }
            sink.Add(std::string_view(t).substr(i, j - i));
            i = j;
            continue;
        }
        const char code = t[i + 1];
        switch (code) {
        case 'P': case 'N': sink.Break(); i += 2; break;
        case '~': sink.Add(" "); i += 2; break;
        case '\\': case '{': case '}': sink.Add(std::string_view(t).substr(i + 1, 1)); i += 2; break;
        case 'L': case 'l': case 'O': case 'o': case 'K': case 'k': i += 2; break;
        case 'S': {
            const std::size_t end = skipTo(i + 2, ';');
            std::string stacked = t.substr(i + 2, end - (i + 2));
            if (!stacked.empty() && stacked.back() == ';') stacked.pop_back();
            for (char& ch : stacked)
                if (ch == '^' || ch == '#') ch = '/';
            sink.Add(stacked);
            i = end;
            break;
        }
        case 'f': case 'F': case 'H': case 'W': case 'Q': case 'T': case 'A': case 'C': case 'c': case 'p':
            i = skipTo(i + 2, ';');
            break;
        default: sink.Add(std::string_view(t).substr(i, 1)); ++i; break;
        }
    }
    sink.Break();
}

}  // namespace

MTextCount CountMTextLines(const std::string& text) {
    struct Counter {
        MTextCount n;
        bool filled = false;
        void Add(std::string_view piece) { filled = filled || !piece.empty(); }
        void Break() {
            ++n.lines;
            n.filled += filled ? 1 : 0;
            filled = false;
        }
    } counter;
    SplitMText(text, counter);
    return counter.n;
}

std::size_t ForEachMTextLine(const std::string& text, const std::function<void(std::size_t, const std::string&)>& each) {
    // One line at a time, so that a text of millions of lines costs one line.
    struct Lines {
        const std::function<void(std::size_t, const std::string&)>& each;
        std::string line;
        std::size_t count = 0;
        void Add(std::string_view piece) { line += piece; }
        void Break() {
            each(count++, line);
            line.clear();
        }
    } lines{each, std::string(), 0};
    SplitMText(text, lines);
    return lines.count;
}

std::vector<std::string> MTextLines(const std::string& text) {
    std::vector<std::string> lines;
    ForEachMTextLine(text, [&](std::size_t, const std::string& line) { lines.push_back(line); });
    return lines;
}

void CapText932(std::string& t, std::size_t max) {
    if (t.size() <= max) return;
    std::size_t i = 0;
    while (i < max) {
        const std::size_t step = text::IsLeadByte932(static_cast<unsigned char>(t[i])) && i + 1 < t.size() ? 2 : 1;
        if (i + step > max) break;
        i += step;
    }
    t.resize(i);
}

}  // namespace tw::dxfread

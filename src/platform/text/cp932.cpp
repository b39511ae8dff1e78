// iconv-based conversion between code page 932 and UTF-8.
#include "platform/text/cp932.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace tw::text {

namespace {

// Opening a converter looks its modules up under a process-wide lock, which
// threads drawing texts side by side would queue on: each thread keeps the
// converters it opened, reset before each use.
class Converters {
public:
    ~Converters() {
        for (const Entry& e : open_) ::iconv_close(e.cd);
    }
    iconv_t Get(const char* to, const char* from) {
        for (const Entry& e : open_)
            if (e.to == to && e.from == from) {
                ::iconv(e.cd, nullptr, nullptr, nullptr, nullptr);
                return e.cd;
            }
        iconv_t cd = ::iconv_open(to, from);
        if (cd != reinterpret_cast<iconv_t>(-1)) open_.push_back({to, from, cd});
        return cd;
    }

private:
    struct Entry {
        std::string to, from;
        iconv_t cd;
    };
    std::vector<Entry> open_;
};

// One conversion; returns false on the first byte sequence that does not
// convert unless lossy, in which case it is replaced and skipped.
bool Convert(const char* to, const char* from, std::string_view in, std::string& out, bool lossy,
             std::string_view replacement, std::size_t badWidth) {
    // Both code pages keep the bytes below 0x80 as they are: most texts
    // need no converter (whose first opening loads a module).
    if (std::all_of(in.begin(), in.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        out.assign(in);
        return true;
    }
    thread_local Converters converters;
    iconv_t cd = converters.Get(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.clear();
    std::vector<char> buf(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    bool ok = true;
    while (srcLeft > 0) {
        char* dst = buf.data();
        std::size_t dstLeft = buf.size();
        std::size_t r = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf.data(), dst - buf.data());
        if (r != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) continue;
        if (!lossy) { ok = false; break; }
        out.append(replacement);
        std::size_t skip = std::min(srcLeft, badWidth);
        if (badWidth == 0) {  // a UTF-8 sequence: skip its whole length
            unsigned char c = static_cast<unsigned char>(*src);
            skip = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            skip = std::min(skip, srcLeft);
            // a broken sequence: drop just the bad byte
            for (std::size_t i = 1; i < skip; ++i)
                if ((static_cast<unsigned char>(src[i]) & 0xC0) != 0x80) { skip = i; break; }
        } else if (badWidth == 2 && !IsLeadByte932(static_cast<unsigned char>(*src))) {
            skip = 1;
        }
        src += skip;
        srcLeft -= skip;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // flush shift state
    char* dst = buf.data();
    std::size_t dstLeft = buf.size();
    ::iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buf.data(), dst - buf.data());
    return ok;
}

}  // namespace

std::optional<std::string> Cp932ToUtf8(std::string_view cp932) {
    std::string out;
    if (!Convert("UTF-8", "CP932", cp932, out, false, {}, 2)) return std::nullopt;
    return out;
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
    std::string out;
    if (!Convert("CP932", "UTF-8", utf8, out, false, {}, 0)) return std::nullopt;
    return out;
}

std::string Cp932ToUtf8Lossy(std::string_view cp932) {
    std::string out;
    Convert("UTF-8", "CP932", cp932, out, true, "\xEF\xBF\xBD", 2);
    return out;
}

std::string Utf8ToCp932Lossy(std::string_view utf8) {
    std::string out;
    Convert("CP932", "UTF-8", utf8, out, true, "?", 0);
    return out;
}

unsigned int HalfToFullWidth(unsigned int c) {
    if (c == 0x20) return 0x8140;
    if (c > 0x20 && c <= 0x7E) {
        std::string in(1, static_cast<char>(c));
        // Map through Unicode full-width forms (U+FF01..U+FF5E).
        char32_t u = 0xFF01 + (c - 0x21);
        std::string utf8;
        utf8 += static_cast<char>(0xE0 | (u >> 12));
        utf8 += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (u & 0x3F));
        auto r = Utf8ToCp932(utf8);
        if (r && r->size() == 2)
            return (static_cast<unsigned char>((*r)[0]) << 8) | static_cast<unsigned char>((*r)[1]);
        return c;
    }
    if (c >= 0xA1 && c <= 0xDF) {
        // Half-width katakana to its full-width form through Unicode NFKC-like table.
        static const char16_t kFull[] = u"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
        char16_t u = kFull[c - 0xA1];
        std::string utf8;
        utf8 += static_cast<char>(0xE0 | (u >> 12));
        utf8 += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (u & 0x3F));
        auto r = Utf8ToCp932(utf8);
        if (r && r->size() == 2)
            return (static_cast<unsigned char>((*r)[0]) << 8) | static_cast<unsigned char>((*r)[1]);
    }
    return c;
}

}  // namespace tw::text

// The binary paper file "paper.ini" and the font face of "vdxffnt.ini".
#include <cmath>
#include <cstring>

#include "platform/fileio/atomic_file.h"
#include "platform/fileio/file.h"
#include "platform/text/cp932.h"
#include "settings/app_folders.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace tw::settings {

namespace {

// Bytes of the UTF-8 sequence a lead byte starts; 0 for a byte that cannot start one.
std::size_t Utf8Length(char lead) {
    auto c = static_cast<unsigned char>(lead);
    return c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
}

// Whether byte b can be byte k (from 1) of the sequence lead starts: the
// second byte also rules out overlong forms, surrogates and code points past
// U+10FFFF.
bool Continues(char lead, std::size_t k, char b) {
    const auto l = static_cast<unsigned char>(lead), c = static_cast<unsigned char>(b);
    unsigned lo = 0x80, hi = 0xBF;
    if (k == 1) {
        if (l == 0xE0) lo = 0xA0;
        else if (l == 0xED) hi = 0x9F;
        else if (l == 0xF0) lo = 0x90;
        else if (l == 0xF4) hi = 0x8F;
    }
    return c >= lo && c <= hi;
}

// Length of the longest prefix of s made of whole UTF-8 characters.
std::size_t Utf8Prefix(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t n = Utf8Length(s[i]);
        if (n == 0 || i + n > s.size()) break;
        for (std::size_t k = 1; k < n; ++k)
            if (!Continues(s[i], k, s[i + k])) return i;
        i += n;
    }
    return i;
}

bool SideInRange(std::int32_t mm) { return mm >= 1 && mm <= PaperSettings::kMaxSide; }

// The margins must leave a sheet between them, on the sheet the settings
// describe, placed as the new-document dialog places it.
bool MarginsFit(const PaperSettings& p) {
    double first = p.width, second = p.height;
    if (p.index >= 0 && p.index < kPaperCount) {
        first = kPaperSizes[p.index].longSide;
        second = kPaperSizes[p.index].shortSide;
    }
    const bool landscape = p.orientation != 0;
    const double width = landscape ? first : second, height = landscape ? second : first;
    for (double m : p.margins)
        if (!std::isfinite(m) || m < 0) return false;
    return p.margins[0] + p.margins[2] < width && p.margins[1] + p.margins[3] < height;
}

}  // namespace

bool LoadPaperSettings() {
    std::uint8_t b[PaperSettings::kFileBytes];
    try {
        PosixFile f(Folders().userFolder + "paper.ini", PosixFile::ReadOnly);
        // A short file is damaged: take nothing from it rather than half of it.
        if (f.GetLength() < PaperSettings::kFileBytes) return true;
        f.ReadExact(b, sizeof b);
    } catch (const FileError&) {
        return false;
    }
    if (static_cast<std::int32_t>(GetLE32(b)) != PaperSettings::kTag) return true;
    const PaperSettings defaults;
    PaperSettings& p = CurrentSettings().paper;
    p.index = static_cast<std::int32_t>(GetLE32(b + 4));
    if (p.index < 0 || p.index > 12) p.index = defaults.index;
    p.width = static_cast<std::int32_t>(GetLE32(b + 8));
    p.height = static_cast<std::int32_t>(GetLE32(b + 12));
    p.orientation = static_cast<std::int32_t>(GetLE32(b + 16));
    p.reserved = static_cast<std::int32_t>(GetLE32(b + 20));
    for (int i = 0; i < 4; ++i) p.margins[i] = GetLEDouble(b + 24 + 8 * i);
    // Values no sheet can have are damage; they would reach the size of every
    // new document's raster.
    if (!SideInRange(p.width) || !SideInRange(p.height)) {
        p.width = defaults.width;
        p.height = defaults.height;
    }
    if (!MarginsFit(p))
        for (int i = 0; i < 4; ++i) p.margins[i] = defaults.margins[i];
    return true;
}

bool SavePaperSettings() {
    const PaperSettings& p = CurrentSettings().paper;
    std::uint8_t b[PaperSettings::kFileBytes];
    PutLE32(b, static_cast<std::uint32_t>(PaperSettings::kTag));
    PutLE32(b + 4, static_cast<std::uint32_t>(p.index));
    PutLE32(b + 8, static_cast<std::uint32_t>(p.width));
    PutLE32(b + 12, static_cast<std::uint32_t>(p.height));
    PutLE32(b + 16, static_cast<std::uint32_t>(p.orientation));
    PutLE32(b + 20, static_cast<std::uint32_t>(p.reserved));
    for (int i = 0; i < 4; ++i) PutLEDouble(b + 24 + 8 * i, p.margins[i]);
    return WriteFileAtomically(Folders().userFolder + "paper.ini", [&](FileObject& f) { f.Write(b, sizeof b); });
}

bool LoadDxfFontName() {
    char head[33] = {};
    try {
        PosixFile f(Folders().programFolder + "vdxffnt.ini", PosixFile::ReadOnly);
        if (f.GetLength() == 0) return true;
        f.Read(head, 32);
    } catch (const FileError&) {
        return false;
    }
    // A face name ends at a zero byte; a line end cannot be part of it either
    // (it could not be stored back in the settings file).
    std::string face(head, std::strlen(head));
    face = face.substr(0, face.find_first_of("\r\n"));
    // The settings hold UTF-8; a file written by earlier, Windows versions is
    // code page 932.
    std::size_t valid = Utf8Prefix(face);
    if (valid < face.size()) {
        std::size_t rest = face.size() - valid;
        bool cutByLimit = Utf8Length(face[valid]) > rest;
        for (std::size_t k = 1; k < rest; ++k) cutByLimit = cutByLimit && Continues(face[valid], k, face[valid + k]);
        if (cutByLimit) face.resize(valid);
        else if (auto utf8 = text::Cp932ToUtf8(face)) face = *utf8;
        else face.resize(valid);
    }
    CurrentSettings().font = face;
    return true;
}

}  // namespace tw::settings

// Fuzzes the reader of "vdxffnt.ini". Whatever the bytes, the face read must
// be UTF-8 text that the settings file can hold as the "Font" key, and read
// back from there as it was written.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "settings/app_folders.h"
#include "settings/settings.h"

namespace {

using namespace tw::settings;

void Check(bool ok) {
    if (!ok) std::abort();
}

void SetUpFolders() {
    static bool done = false;
    if (done) return;
    done = true;
    std::string tmpl = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/tw_fuzz_font_XXXXXX");
    static std::string root = ::mkdtemp(tmpl.data());
    std::atexit([] { std::filesystem::remove_all(root); });
    ::mkdir((root + "/data").c_str(), 0755);
    MakeUserFolder(root + "/data/", root + "/user/");
}

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates.
bool IsUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        const auto d = static_cast<unsigned char>(s[i + 1 < s.size() ? i + 1 : i]);
        if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) || (c == 0xF4 && d > 0x8F))
            return false;
        i += n;
    }
    return true;
}

bool IsBlankOrQuote(char c) { return c == ' ' || c == '\t' || c == '"' || c == '\''; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SetUpFolders();
    {
        std::ofstream out(Folders().programFolder + "vdxffnt.ini", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ResetSettings();
    CurrentSettings().font = "unchanged";
    Check(LoadDxfFontName());
    const std::string face = CurrentSettings().font;
    if (size == 0) {
        Check(face == "unchanged");
        return 0;
    }
    // At most 32 bytes of code page 932, each at most 3 bytes of UTF-8.
    Check(face.size() <= 96);
    Check(face.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
    Check(IsUtf8(face));

    ::unlink(Folders().settingsFile.c_str());
    Check(WriteFontSetting(face));
    ResetSettings();
    ReadFontSetting();
    // The settings file keeps no blanks or quotes around a value.
    if (!face.empty() && !IsBlankOrQuote(face.front()) && !IsBlankOrQuote(face.back())) Check(CurrentSettings().font == face);
    return 0;
}

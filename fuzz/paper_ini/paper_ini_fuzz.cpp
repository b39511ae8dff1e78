// Fuzzes the reader of "paper.ini". Whatever the bytes, the paper read must be
// one a new document can take: an index of the table, sides in range, finite
// margins that leave a sheet between them; and it must save and read back
// unchanged.
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <string>

#include "settings/app_folders.h"
#include "settings/settings.h"
#include "settings/units.h"

namespace {

using namespace tw::settings;

void Check(bool ok) {
    if (!ok) std::abort();
}

void SetUpFolders() {
    static bool done = false;
    if (done) return;
    done = true;
    std::string tmpl = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/tw_fuzz_paper_XXXXXX");
    static std::string root = ::mkdtemp(tmpl.data());
    std::atexit([] { std::filesystem::remove_all(root); });
    MakeUserFolder(root + "/data/", root + "/user/");
}

bool Same(const PaperSettings& a, const PaperSettings& b) {
    return a.index == b.index && a.width == b.width && a.height == b.height && a.orientation == b.orientation &&
           a.reserved == b.reserved && std::memcmp(a.margins, b.margins, sizeof a.margins) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SetUpFolders();
    const std::string path = Folders().userFolder + "paper.ini";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ResetSettings();
    Check(LoadPaperSettings());
    const PaperSettings p = CurrentSettings().paper;
    Check(p.index >= 0 && p.index <= kUserPaper);
    Check(p.width >= 1 && p.width <= PaperSettings::kMaxSide && p.height >= 1 && p.height <= PaperSettings::kMaxSide);
    const bool table = p.index < kPaperCount;
    const double first = table ? kPaperSizes[p.index].longSide : p.width;
    const double second = table ? kPaperSizes[p.index].shortSide : p.height;
    const double w = p.orientation != 0 ? first : second, h = p.orientation != 0 ? second : first;
    for (double m : p.margins) Check(std::isfinite(m) && m >= 0);
    Check(p.margins[0] + p.margins[2] < w && p.margins[1] + p.margins[3] < h);

    Check(SavePaperSettings());
    ResetSettings();
    Check(LoadPaperSettings());
    Check(Same(CurrentSettings().paper, p));
    return 0;
}

/*
 * Builds the output path for each source of a batch conversion and checks a run before it writes.
 * The output type is first forced into 0-4, and that value picks the extension put on the source's
 * bare name. The finished paths can then be compared with each other and with the disk, while a
 * short-lived file shows whether the folder accepts new ones.
 */
#include "exchange/batch_targets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace tw::exchange {

namespace {
const char* const kExtensions[5] = {".dxf", ".dwg", ".dxf", ".dwg", ".qvd"};
}

int BatchOutputType(int outType) { return outType >= 0 && outType <= 4 ? outType : 0; }

const char* BatchExtension(int outType) { return kExtensions[BatchOutputType(outType)]; }

bool IsDwgOutput(int outType) { return outType == 1 || outType == 3; }

std::string BatchTargetPath(const std::string& folder, const std::string& source, int outType) {
    const std::size_t slash = source.rfind('/');
    std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
    // Paths are UTF-8 here: a "." byte is always the character.
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    // "/in/a.b.txt" with type 0 becomes "a.b.dxf": only the last extension goes.
    name += BatchExtension(outType);
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool FolderTakesFiles(const std::string& folder) {
    if (folder.empty()) return false;
    std::string probe = folder + (folder.back() == '/' ? "" : "/") + "CHKXXXXXX";
    // mkstemp replaces the X's in place with a unique name, so probe must be writable and no
    // existing file is touched.
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

std::vector<std::string> TargetsOverwritten(const std::vector<std::string>& targets) {
    std::map<std::string, int> uses;
    // Counted before the second pass so that the first of two equal paths is reported too.
    for (const std::string& t : targets) ++uses[t];
    std::vector<std::string> out;
    for (const std::string& t : targets) {
        struct stat st;
        const bool hit = uses[t] > 1 || ::stat(t.c_str(), &st) == 0;
        if (hit && std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    }
    return out;
}

}  // namespace tw::exchange

#include "platform/converter/converter.h"

#include <fstream>
#include <iterator>

#include "platform/fileio/atomic_file.h"
#include "platform/fileio/path.h"

namespace tw::converter {

int Convert(const std::string& input, const std::string& target, std::string* error) {
    auto fail = [&](int code, const std::string& why) {
        if (error) *error = why;
        return code;
    };
    const std::string ext = ExtensionOfPath(target);
    if (EqualsIgnoreCase(ext, ".dwg")) return fail(3, "DWG output is not supported: " + target);
    if (!EqualsIgnoreCase(ext, ".dxf")) return fail(3, "unsupported target type: " + target);
    std::ifstream in(input, std::ios::binary);
    if (!in) return fail(2, "cannot read " + input);
    const std::string body{std::istreambuf_iterator<char>(in), {}};
    if (in.bad()) return fail(2, "cannot read " + input);
    std::string why;
    if (!WriteFileAtomically(target, [&](FileObject& f) { f.Write(body.data(), body.size()); }, &why))
        return fail(4, "cannot write " + target + (why.empty() ? "" : ": " + why));
    return 0;
}

}  // namespace tw::converter

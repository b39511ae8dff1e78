// unpluged <input.dxf> <target> <n> <n> <n>: converts a DXF file into the
// format the target's extension names. Exit 0 on success, else non-zero with
// the reason on standard error and the target left as it was.
#include <cstdio>
#include <string>

#include "platform/converter/converter.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: unpluged <input.dxf> <target> [0 0 -1]\n");
        return 1;
    }
    std::string error;
    const int code = tw::converter::Convert(argv[1], argv[2], &error);
    if (code != 0) std::fprintf(stderr, "unpluged: %s\n", error.c_str());
    return code;
}

// Runs of the CAD driver with the program's parameters, collecting the
// record stream.
#pragma once

#include <cstdint>
#include <vector>

#include "vectorizer/drawing_fixture.h"
#include "vectorizer/passes/cad_driver.h"

namespace tw::vr::testing {

struct VecRecord {
    std::int32_t code;
    std::vector<std::int32_t> payload;
    bool operator==(const VecRecord&) const = default;
};

inline int PayloadSize(std::int32_t code) {
    switch (code & 15) {
        case 1:
            return 5;
        case 2:
            return 8;
        case 3:
            return 4;
        default:
            return 6;
    }
}

struct CadRun {
    int status = -1;
    std::vector<VecRecord> records;
};

// The reference entries the program passes: five vertices at the origin.
inline gPgon ProgramRectify() {
    static gPoint vertices[5] = {};
    for (gPoint& v : vertices) v = {0, 0};
    return gPgon{{0, 0, 0, 0}, 5, 0, 1, vertices};
}

inline CadRun RunCad(TPicture* image, VrCadRun run = {}, VrCadParams params = {}) {
    CadRun out;
    gPgon rectify = ProgramRectify();
    if (!params.rectify_info) params.rectify_info = &rectify;
    run.receive = [&](std::int32_t code, const std::int32_t* p) {
        out.records.push_back({code, std::vector<std::int32_t>(p, p + PayloadSize(code))});
    };
    out.status = vrCadConvert(image, params, run);
    return out;
}

}  // namespace tw::vr::testing

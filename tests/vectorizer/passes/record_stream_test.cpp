// The record streams of drawn pictures, held as hashes: work on the
// conversion's cost (the order of the passes' walks, the allocator) must
// leave every stream as it is. The hashes were taken from the conversion as
// it stood before that work; the benchmark checks the full A0 sheets the same
// way.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

#include "vectorizer/passes/cad_driver_fixture.h"
#include "vectorizer/passes/map_driver_fixture.h"
#include "vectorizer/sheets_fixture.h"
#include "vectorizer/store/store_fixture.h"
#include "vectorizer/stream_hash.h"

namespace tw::vr::testing {
namespace {

using vrdraw::Picture;

enum class Mode { Cad, CadDashed, Map };

struct Stream {
    int status;
    std::uint64_t hash;
};

const VrConfig& Quiet() {
    static const VrConfig config = [] {
        VrConfig c;
        c.log_folder = MakeScratchFolder();
        c.error_stream = [](std::string_view) {};
        c.debug_sink = [](std::string_view) {};
        return c;
    }();
    return config;
}

Stream Convert(TPicture* image, Mode mode) {
    vrdraw::StreamHash h;
    if (mode == Mode::Map) {
        VrMapRun run;
        run.config = &Quiet();
        const MapRun m = RunMap(image, run);
        for (const MapRecord& r : m.records) {
            h.add(r.code);
            for (std::int32_t v : r.line) h.add(v);
            // Points are whole or half pixels, widths fifths of a pixel x 1024.
            for (double v : r.points) h.add(static_cast<std::int32_t>(std::lround(v * 16)));
        }
        return {m.status, h.value};
    }
    VrCadRun run;
    run.config = &Quiet();
    VrCadParams params;
    if (mode == Mode::CadDashed) params.dashed_lines = params.spacing_from_data = 1;
    const CadRun c = RunCad(image, run, params);
    for (const VecRecord& r : c.records) h.add(r.code, r.payload.data(), static_cast<int>(r.payload.size()));
    return {c.status, h.value};
}

TPicture* Dashes() {
    TPicture* p = vrdraw::Blank(900, 700);
    for (int k = 0; k < 6; ++k) {
        const double a = k * 0.29;
        vrdraw::DashedBar(p, 60, 60 + 60 * k, 60 + 500 * std::cos(a), 60 + 60 * k + 500 * std::sin(a), 2 + k % 3,
                          20 + 6 * k, 8 + 2 * k);
    }
    vrdraw::DashedArc(p, 650, 220, 150, 3, 0.2, 5.5, 30, 10);
    vrdraw::DashedArc(p, 650, 520, 90, 2, 0, 2 * M_PI, 18, 8);
    // A centre line: long dashes between short ones.
    for (double x = 80; x < 840; x += 120) {
        vrdraw::Bar(p, x, 650, x + 80, 650, 2);
        vrdraw::Bar(p, x + 92, 650, x + 100, 650, 2);
    }
    return p;
}

TPicture* Waves() {
    TPicture* p = vrdraw::Blank(520, 520);
    const auto [across, down] = vrdraw::CrossingWaves();
    vrdraw::Stroke(p, across, 3);
    vrdraw::Stroke(p, down, 5);
    vrdraw::Stroke(p, vrdraw::WavyContour(260, 260, 150, 12, 7), 2);
    return p;
}

struct Case {
    const char* name;
    std::function<TPicture*()> draw;
    Mode mode;
    Stream expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"sheet 2 x 2", [] { return vrdraw::DrawSheet(2, 2); }, Mode::Cad, {0, 0xa17c077201850478ull}},
    {"sheet 2 x 2, dashes", [] { return vrdraw::DrawSheet(2, 2); }, Mode::CadDashed, {0, 0x874fcf8df159ba18ull}},
    {"sheet 2 x 2, MAP", [] { return vrdraw::DrawSheet(2, 2); }, Mode::Map, {0, 0xd051969fe8ad00faull}},
    {"dirty sheet 1", [] { return vrdraw::DrawDirtySheet(1, 2, 2); }, Mode::Cad, {0, 0x0cc5105132865175ull}},
    {"dirty sheet 2", [] { return vrdraw::DrawDirtySheet(2, 2, 2); }, Mode::Cad, {0, 0xa01cfb62ff2969a2ull}},
    {"dirty sheet 3", [] { return vrdraw::DrawDirtySheet(3, 2, 2); }, Mode::Cad, {0, 0x7f10581a7aa20e86ull}},
    {"dirty sheet 3, dashes", [] { return vrdraw::DrawDirtySheet(3, 2, 2); }, Mode::CadDashed, {0, 0x5ceff406fd1decfbull}},
    {"dirty sheet 3, MAP", [] { return vrdraw::DrawDirtySheet(3, 2, 2); }, Mode::Map, {0, 0x1283997d3045b21cull}},
    {"A4 lettering", vrdraw::DrawA4, Mode::Cad, {0, 0xbb776bbd35dd3fb5ull}},
    {"dashes", Dashes, Mode::Cad, {0, 0xe68e218faa4c1894ull}},
    {"dashes, analysed", Dashes, Mode::CadDashed, {0, 0x07933964f2edc754ull}},
    {"waves", Waves, Mode::Cad, {0, 0x9b77967f06fca516ull}},
    {"waves, MAP", Waves, Mode::Map, {0, 0x0b4d3f799e4bcaf7ull}},
    {"speckle 10 %", [] { return vrdraw::Noise(200, 200, 0.1, 1); }, Mode::Cad, {0, 0xf5dc1d1e08788dc4ull}},
    {"speckle 30 %", [] { return vrdraw::Noise(200, 200, 0.3, 2); }, Mode::Cad, {0, 0x4f6512e085321692ull}},
    {"speckle 50 %", [] { return vrdraw::Noise(200, 200, 0.5, 1); }, Mode::Cad, {0, 0x5f4600b1bb3b82acull}},
    {"speckle 30 %, MAP", [] { return vrdraw::Noise(200, 200, 0.3, 2); }, Mode::Map, {0, 0xc65dbde366fbb826ull}},
    // Junctions of thousands of links, where the repair passes answer from tables.
    {"speckle 50 %, 400 x 400", [] { return vrdraw::Noise(400, 400, 0.5, 3); }, Mode::Cad, {0, 0xd65c9c5ce9a64168ull}},
    // A junction of 40,211 links: past a 16-bit count, which once ended the run.
    {"speckle 50 %, 1000 x 1000", [] { return vrdraw::Noise(1000, 1000, 0.5, 1); }, Mode::Cad, {0, 0xf2417d872fbdd9b1ull}},
    {"speckle 50 %, 1000 x 1000, MAP", [] { return vrdraw::Noise(1000, 1000, 0.5, 1); }, Mode::Map, {0, 0x75eec790b7acdf60ull}},
};

class RecordStream : public ::testing::TestWithParam<Case> {};

TEST_P(RecordStream, DrawnPictureKeepsItsStream) {
    const Case& c = GetParam();
    Picture p(c.draw());
    const Stream s = Convert(p.p, c.mode);
    char got[64];
    std::snprintf(got, sizeof got, "{%d, 0x%016llxull}", s.status, static_cast<unsigned long long>(s.hash));
    EXPECT_EQ(s.status, c.expected.status) << got;
    EXPECT_EQ(s.hash, c.expected.hash) << got;
}

INSTANTIATE_TEST_SUITE_P(Pictures, RecordStream, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

}  // namespace
}  // namespace tw::vr::testing

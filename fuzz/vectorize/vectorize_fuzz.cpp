// Fuzz target of the CAD and MAP conversions. The input bytes describe either
// a drawing (up to 512 x 512 px of lines, arcs, circles, dots, filled
// triangles and dashes, 1 to 16 px wide, touching and crossing) or, when the
// first byte has its high bit set, a raw bitmap of up to 256 x 256 px (the
// dense pictures of dirty scans: speckle, broken strokes), repeated up to
// four times across and down as far as 256 x 256 px (four conversions of a
// larger page of dense speckle take longer than a fuzzing run allows one
// input). Each conversion runs with the consistency
// checks forced after every pass; a check message, an engine failure other
// than a junction too large for its link count, or a second run with another
// record stream stops the fuzzer.
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../tests/vectorizer/drawing_fixture.h"
#include "../../tests/vectorizer/passes/map_checks_fixture.h"
#include "vectorizer/vectorizer.h"

namespace {

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    unsigned next() { return pos_ < size_ ? data_[pos_++] : 0; }
    // A value in 0..range-1 from two bytes.
    int in(int range) { return static_cast<int>(((next() << 8) | next()) % static_cast<unsigned>(range)); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// The largest side of a raw page, its tiles included.
constexpr int kRawSide = 256;

// Raw mode: a mode byte (high bit set; bits 0-1 the tiles across - 1, bits
// 2-3 the tiles down - 1, as many as fit in kRawSide), width - 1 and height
// - 1 (a byte each), then the
// rows, 1 bit a pixel with the leftmost in the high bit and each row padded
// to a byte, a set bit black; bytes missing at the end are white. The
// bitmap is repeated over the tiles.
TPicture* DecodeBitmap(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return nullptr;
    const int w = 1 + data[1], h = 1 + data[2];
    const int across = std::min(1 + (data[0] & 3), std::max(1, kRawSide / w));
    const int down = std::min(1 + ((data[0] >> 2) & 3), std::max(1, kRawSide / h));
    const std::size_t row_bytes = (static_cast<std::size_t>(w) + 7) / 8;
    const std::uint8_t* bits = data + 3;
    const std::size_t have = size - 3;
    TPicture* p = vrdraw::Blank(w * across, h * down, 400);
    if (!p) return nullptr;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w;) {
            const std::size_t at = static_cast<std::size_t>(y) * row_bytes + static_cast<std::size_t>(x) / 8;
            const bool black = at < have && (bits[at] & (0x80 >> (x % 8)));
            int end = x + 1;
            while (end < w) {
                const std::size_t e = static_cast<std::size_t>(y) * row_bytes + static_cast<std::size_t>(end) / 8;
                if ((e < have && (bits[e] & (0x80 >> (end % 8)))) != black) break;
                ++end;
            }
            if (black)
                for (int ty = 0; ty < down; ++ty)
                    for (int tx = 0; tx < across; ++tx) DrawSpanTPicture(p, ty * h + y, tx * w + x, tx * w + end - 1, 1);
            x = end;
        }
    }
    return p;
}

TPicture* Decode(Bytes& in) {
    const int w = 16 + in.in(497), h = 16 + in.in(497);
    TPicture* p = vrdraw::Blank(w, h, 400);
    if (!p) return nullptr;
    for (int shape = 0; shape < 24 && !in.empty(); ++shape) {
        const unsigned kind = in.next() % 7;
        const double x1 = in.in(w), y1 = in.in(h), x2 = in.in(w), y2 = in.in(h);
        const double width = 1 + in.next() % 16;
        switch (kind) {
            case 0:
                vrdraw::Bar(p, x1, y1, x2, y2, width);
                break;
            case 1:
                vrdraw::RoundBar(p, x1, y1, x2, y2, width);
                break;
            case 2: {
                const double r = 4 + in.in(std::max(5, std::min(w, h) / 2));
                const double a0 = in.next() * 2 * M_PI / 256, span = (1 + in.next()) * 2 * M_PI / 256;
                vrdraw::Arc(p, x1, y1, r, width, a0, a0 + span);
                break;
            }
            case 3:
                vrdraw::Ring(p, x1, y1, 4 + in.in(std::max(5, std::min(w, h) / 2)), width);
                break;
            case 4:
                vrdraw::Disc(p, x1, y1, width / 2 + in.next() % 6);
                break;
            case 5:
                vrdraw::Triangle(p, x1, y1, x2, y2, in.in(w), in.in(h));
                break;
            default:
                vrdraw::DashedBar(p, x1, y1, x2, y2, width, 4 + in.next() % 40, 2 + in.next() % 20);
                break;
        }
    }
    return p;
}

struct Outcome {
    int status;
    std::vector<std::int32_t> stream;
    bool too_many_links = false;
};

// The log folder of this process's runs, removed when the process exits;
// each run starts with an empty log.
const std::string& LogFolder() {
    static const struct Folder {
        std::string path;
        Folder() {
            char name[] = "/tmp/vrfuzzXXXXXX";
            path = mkdtemp(name) ? name : "";
        }
        ~Folder() {
            if (!path.empty()) std::filesystem::remove_all(path);
        }
    } folder;
    static const std::string fallback = "/tmp";
    return folder.path.empty() ? fallback : folder.path;
}

void ClearLog() { std::remove((LogFolder() + "/osr.err").c_str()); }

// A junction of more links than its 16-bit count holds ends a run of dense
// speckle with 24 by design (wherever the links gather: the blob pass, a
// merge, a fold): then that internal error is the run's one report.
bool TooManyLinks(int status) {
    if (status != tw::vr::R2V_FAILED) return false;
    std::FILE* f = std::fopen((LogFolder() + "/osr.err").c_str(), "rb");
    if (!f) return false;
    std::string log;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) log.append(buf, n);
    std::fclose(f);
    static const std::string kReport = "(): too many links : Internal Error 58\n";
    return log.find("(fatal error level)") == log.rfind("(fatal error level)") && log.size() >= kReport.size() &&
           log.compare(log.size() - kReport.size(), kReport.size(), kReport) == 0;
}

Outcome Convert(TPicture* image) {
    using namespace tw::vr;
    static const VrConfig config = [] {
        VrConfig c;
        c.log_folder = LogFolder();
        c.error_stream = [](std::string_view) {};
        c.debug_sink = [](std::string_view line) {
            std::fprintf(stderr, "check: %.*s\n", int(line.size()), line.data());
            std::abort();
        };
        return c;
    }();
    Outcome out{};
    VrCadRun run;
    run.config = &config;
    run.after_pass = [](const char*, VrDatabase* db) {
        vrCheckNow(db);
    };
    run.receive = [&](std::int32_t code, const std::int32_t* payload) {
        const int n = (code & 15) == 1 ? 5 : (code & 15) == 2 ? 8 : (code & 15) == 3 ? 4 : 6;
        out.stream.push_back(code);
        out.stream.insert(out.stream.end(), payload, payload + n);
    };
    gPoint vertices[5] = {};
    gPgon rectify{{0, 0, 0, 0}, 5, 0, 1, vertices};
    VrCadParams params;
    params.rectify_info = &rectify;
    ClearLog();
    out.status = vrCadConvert(image, params, run);
    out.too_many_links = TooManyLinks(out.status);
    return out;
}

// The MAP driver with the program's MAP parameters, the checks forced after
// every pass and at the driver's own check. From polyline building until
// junction processing a crossover whose arm is a curve holds the curve's end
// record while its node lists the curve (junction processing settles that):
// that report, for exactly that layout, is the only one allowed.
Outcome ConvertMap(TPicture* image) {
    using namespace tw::vr;
    Outcome out{};
    VrMapRun run;
    VrConfig config;
    tw::vr::testing::EveryPassChecks checks;
    config.log_folder = LogFolder();
    config.error_stream = [](std::string_view) {};
    config.debug_sink = [&](std::string_view line) { checks.Sink(line); };
    run.config = &config;
    run.prepare = [](VrContext&) { vrForceChecks(true); };
    run.after_pass = [&](const char* pass, VrDatabase* db) { checks.After(pass, db); };
    run.receive = [&](std::int32_t code, const void* payload) {
        out.stream.push_back(code);
        if (code == 1) {
            const auto* p = static_cast<const std::int32_t*>(payload);
            out.stream.insert(out.stream.end(), p, p + 5);
        } else {
            const auto* d = static_cast<const double*>(payload);
            const int n = static_cast<int>(d[1]);
            for (int i = 0; i < 2 + 2 * n; ++i) out.stream.push_back(static_cast<std::int32_t>(d[i] * 4));
        }
    };
    VrMapParams params;
    params.line_width_max = 5.0;
    const double widths[8] = {0.13, 0.18, 0.25, 0.35, 0.5, 0.7, 1.0, 1.4};
    std::copy(widths, widths + 8, params.widths);
    params.smoothing = 5;
    params.compose_segments = params.layer_fill = params.text_string = 1;
    params.units = 'M';
    ClearLog();
    out.status = vrMapConvert(image, params, run);
    out.too_many_links = TooManyLinks(out.status);
    const std::vector<std::string> unexplained = checks.Unexplained();
    for (const std::string& m : unexplained) std::fprintf(stderr, "map check %s", m.c_str());
    if (!unexplained.empty()) std::abort();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    TPicture* image = size > 0 && (data[0] & 0x80) ? DecodeBitmap(data, size) : Decode(in);
    if (!image) return 0;
    const Outcome first = Convert(image);
    const Outcome second = Convert(image);
    const Outcome map_first = ConvertMap(image);
    const Outcome map_second = ConvertMap(image);
    rastFreeImage(image);
    if (map_first.status != tw::vr::R2V_OK && map_first.status != tw::vr::R2V_NOTHING && !map_first.too_many_links) {
        std::fprintf(stderr, "MAP conversion status %d\n", map_first.status);
        std::abort();
    }
    if (map_first.status != map_second.status || map_first.stream != map_second.stream) {
        std::fprintf(stderr, "the second MAP run differs\n");
        std::abort();
    }
    if (first.status != tw::vr::R2V_OK && first.status != tw::vr::R2V_NOTHING && !first.too_many_links) {
        std::fprintf(stderr, "conversion status %d\n", first.status);
        std::abort();
    }
    if (first.status != second.status || first.stream != second.stream) {
        std::fprintf(stderr, "the second run differs\n");
        std::abort();
    }
    return 0;
}

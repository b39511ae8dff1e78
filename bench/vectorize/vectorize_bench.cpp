// The CAD conversion with the program's parameters on a synthetic A0 drawing
// at 400 dpi, the same drawing as a dirty scan at three densities of speckle
// and broken strokes, an A4 sheet of lettering-sized objects at 200 dpi, and
// pages of random speckle (600 x 600 and 1000 x 1000, 10 %, 30 % and 50 %
// black): Mpx/s, records/s, black pixels, the peak memory of a conversion
// (how far a child process's resident size rises while it converts, beside
// what a copy of the image takes) and the time of every stage; the median
// time of one object snap on a 40 x 40 window; and potrace tracing the clean
// images (as PBM) to SVG and to DXF, started with an argument vector, for
// comparison.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../../tests/vectorizer/drawing_fixture.h"
#include "vectorizer/vectorizer.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A0 at 400 dpi: a frame, a grid of parts with lines, arcs, circles, dashed
// centre lines and crossings.
TPicture* DrawA0() {
    TPicture* p = vrdraw::Blank(13244, 18724, 400);
    std::mt19937 rng(7);
    auto u = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    vrdraw::Bar(p, 100, 100, 13144, 100, 6);
    vrdraw::Bar(p, 100, 18624, 13144, 18624, 6);
    vrdraw::Bar(p, 100, 100, 100, 18624, 6);
    vrdraw::Bar(p, 13144, 100, 13144, 18624, 6);
    for (int gx = 0; gx < 8; ++gx) {
        for (int gy = 0; gy < 12; ++gy) {
            const double x0 = 300 + gx * 1600, y0 = 300 + gy * 1500;
            const double w = 3 + (gx + gy) % 3;
            for (int k = 0; k < 12; ++k) {
                const double a = u(0, M_PI);
                const double len = u(150, 700), cx = x0 + u(200, 1300), cy = y0 + u(200, 1200);
                vrdraw::Bar(p, cx - len / 2 * std::cos(a), cy - len / 2 * std::sin(a), cx + len / 2 * std::cos(a),
                            cy + len / 2 * std::sin(a), w);
            }
            for (int k = 0; k < 6; ++k) vrdraw::Bar(p, x0 + 100, y0 + 150 + 180 * k, x0 + 1400, y0 + 150 + 180 * k, w);
            vrdraw::Ring(p, x0 + 700, y0 + 650, u(80, 400), w);
            vrdraw::Ring(p, x0 + 400, y0 + 400, u(30, 120), w);
            vrdraw::Arc(p, x0 + 900, y0 + 900, u(100, 300), w, u(0, 3), u(3.5, 6));
            vrdraw::DashedBar(p, x0 + 50, y0 + 1300, x0 + 1450, y0 + 1300, 2, 40, 12);
        }
    }
    return p;
}

// A4 at 200 dpi covered with lettering-sized strokes, rings and dots.
TPicture* DrawA4() {
    TPicture* p = vrdraw::Blank(1654, 2339, 200);
    std::mt19937 rng(11);
    auto u = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    for (double y = 40; y < 2300; y += 28) {
        for (double x = 40; x < 1610; x += 16) {
            switch (static_cast<int>(u(0, 4))) {
                case 0:
                    vrdraw::Bar(p, x, y, x + u(4, 10), y + u(8, 16), 2);
                    break;
                case 1:
                    vrdraw::Ring(p, x + 5, y + 8, u(3, 6), 2);
                    break;
                case 2:
                    vrdraw::Bar(p, x, y, x, y + 16, 2);
                    vrdraw::Bar(p, x, y + 8, x + 9, y + 8, 2);
                    break;
                default:
                    vrdraw::Disc(p, x + 3, y + 14, 1.5);
                    break;
            }
        }
    }
    return p;
}

// White spans over a disc: a gap cut into a stroke.
void Erase(TPicture* p, double cx, double cy, double r) {
    for (int y = static_cast<int>(cy - r); y <= static_cast<int>(cy + r); ++y) {
        const double dy = y + 0.5 - cy, half = r * r - dy * dy;
        if (half < 0) continue;
        const double w = std::sqrt(half);
        DrawSpanTPicture(p, y, static_cast<int>(std::ceil(cx - w - 0.5)), static_cast<int>(std::floor(cx + w - 0.5)), 0);
    }
}

// The A0 drawing as a dirty scan, level 1 to 3: speckle (dots 1 to 4 px
// across) over 0.1 %, 0.5 % or 2 % of the sheet; broken strokes: 500, 2500 or
// 10000 stray scratches drawn in dashes of 2 to 12 px, and 1000, 5000 or
// 20000 gaps of 2 to 8 px cut into the drawing's own strokes.
TPicture* DrawDirtyA0(int level) {
    TPicture* p = DrawA0();
    std::mt19937 rng(100 + level);
    auto u = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    const double speckle[] = {0.001, 0.005, 0.02};
    const int scratches[] = {500, 2500, 10000};
    const int gaps[] = {1000, 5000, 20000};
    const double w = p->columns, h = p->rows;
    const long dots = static_cast<long>(w * h * speckle[level - 1] / (M_PI * 1.25 * 1.25));
    for (long i = 0; i < dots; ++i) vrdraw::Disc(p, u(0, w), u(0, h), u(0.5, 2.0));
    for (int i = 0; i < scratches[level - 1]; ++i) {
        const double x = u(0, w), y = u(0, h), a = u(0, 2 * M_PI), len = u(20, 200);
        vrdraw::DashedBar(p, x, y, x + len * std::cos(a), y + len * std::sin(a), u(1, 3), u(2, 12), u(1, 6));
    }
    for (int i = 0; i < gaps[level - 1];) {
        const int x = static_cast<int>(u(0, w)), y = static_cast<int>(u(0, h));
        if (!TPicturePixelIsBlack(p, x, y)) continue;
        Erase(p, x + 0.5, y + 0.5, u(1, 4));
        ++i;
    }
    return p;
}

struct Page {
    const char* name;
    TPicture* (*make)();
};

const Page kPages[] = {
    {"A0_400dpi", DrawA0},
    {"A4_200dpi_lettering", DrawA4},
    {"A0_400dpi_dirty_light", [] { return DrawDirtyA0(1); }},
    {"A0_400dpi_dirty_medium", [] { return DrawDirtyA0(2); }},
    {"A0_400dpi_dirty_heavy", [] { return DrawDirtyA0(3); }},
    {"noise_600_10pct", [] { return vrdraw::Noise(600, 600, 0.10, 1); }},
    {"noise_600_30pct", [] { return vrdraw::Noise(600, 600, 0.30, 1); }},
    {"noise_600_50pct", [] { return vrdraw::Noise(600, 600, 0.50, 1); }},
    {"noise_1000_10pct", [] { return vrdraw::Noise(1000, 1000, 0.10, 1); }},
    {"noise_1000_30pct", [] { return vrdraw::Noise(1000, 1000, 0.30, 1); }},
    {"noise_1000_50pct", [] { return vrdraw::Noise(1000, 1000, 0.50, 1); }},
};
constexpr int kPageCount = static_cast<int>(std::size(kPages));

TPicture* Image(int which) {
    static TPicture* images[kPageCount] = {};
    if (!images[which]) images[which] = kPages[which].make();
    return images[which];
}

double BlackPixels(const TPicture* image) {
    double n = 0;
    std::vector<std::int32_t> runs(static_cast<std::size_t>(image->columns) + 4);
    for (int y = 0; y < image->rows; ++y) {
        GetSlineTPicture(image, y, runs.data(), 0, image->columns - 1, nullptr);
        for (std::size_t i = 0; runs[i] >= 0; i += 2) n += runs[i + 1] - runs[i];
    }
    return n;
}

tw::vr::VrConfig QuietConfig() {
    tw::vr::VrConfig c;
    c.log_folder = std::filesystem::temp_directory_path().string();
    c.error_stream = [](std::string_view) {};
    c.debug_sink = [](std::string_view) {};
    return c;
}

struct Timed {
    int status = 0;
    long records = 0;
    double total = 0;
    std::vector<std::pair<std::string, double>> stages;  // time since the previous mark
};

Timed Convert(TPicture* image) {
    using namespace tw::vr;
    static const VrConfig config = QuietConfig();
    Timed t;
    gPoint vertices[5] = {};
    gPgon rectify{{0, 0, 0, 0}, 5, 0, 1, vertices};
    VrCadParams params;
    params.rectify_info = &rectify;
    VrCadRun run;
    run.config = &config;
    auto start = Clock::now(), mark = start;
    run.after_pass = [&](const char* pass, VrDatabase*) {
        const auto now = Clock::now();
        t.stages.push_back({pass, Seconds(now - mark)});
        mark = now;
    };
    run.receive = [&](std::int32_t, const std::int32_t*) { ++t.records; };
    t.status = vrCadConvert(image, params, run);
    const auto end = Clock::now();
    t.stages.push_back({"composed segments and emission", Seconds(end - mark)});
    t.total = Seconds(end - start);
    return t;
}

// Grab, raster stages and vectorizer of the object pipeline timed apart.
void PipelineStages(TPicture* image, double& grab, double& stages, double& vectorize) {
    using namespace tw::vr;
    static const VrConfig config = QuietConfig();
    VrStageRun run;
    run.config = &config;
    run.object_search = true;
    const VrStageTimes t = vrRunStages(image, run);
    grab = t.grab;
    stages = t.raster_stages;
    vectorize = t.vectorizer;
}

// A field of /proc/self/status in KiB ("VmRSS:" resident now, "VmHWM:" the
// peak since the last reset), -1 when missing.
long StatusKiB(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    long kib = -1;
    char line[256];
    const std::size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0) kib = std::strtol(line + n, nullptr, 10);
    std::fclose(f);
    return kib;
}

// The memory fn needs: how far the resident size of a child process that runs
// it rises above where it started (MiB). The child first hands its free heap
// back, so that what earlier runs left is not reused unseen, and resets its
// peak.
template <class F>
double ChildGrowthMiB(F&& fn) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        malloc_trim(0);
        if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
        const long start = StatusKiB("VmRSS:");
        fn();
        const long grown = StatusKiB("VmHWM:") - start;
        if (write(fds[1], &grown, sizeof grown) != sizeof grown) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    long grown = -1;
    if (read(fds[0], &grown, sizeof grown) != sizeof grown) grown = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return grown < 0 ? -1 : grown / 1024.0;
}

void BM_Convert(benchmark::State& state) {
    TPicture* image = Image(static_cast<int>(state.range(0)));
    state.SetLabel(kPages[state.range(0)].name);
    Timed last;
    for (auto _ : state) last = Convert(image);
    const double mpx = static_cast<double>(image->columns) * image->rows / 1e6;
    state.counters["status"] = last.status;
    state.counters["records"] = static_cast<double>(last.records);
    state.counters["Mpx_per_s"] = mpx / last.total;
    state.counters["records_per_s"] = static_cast<double>(last.records) / last.total;
    state.counters["black_px"] = BlackPixels(image);
    state.counters["s_total"] = last.total;
    state.counters["status"] = last.status;  // 24: a junction beyond its link count
    std::map<std::string, double> sums;
    for (auto& [name, s] : last.stages) state.counters["s_" + name] = s;
    double grab, stages, vectorize;
    PipelineStages(image, grab, stages, vectorize);
    state.counters["s_grab"] = grab;
    state.counters["s_raster_stages"] = stages;
    state.counters["s_vectorizer"] = vectorize;
    state.counters["peak_MiB"] = ChildGrowthMiB([&] { Convert(image); });
    state.counters["image_MiB"] = ChildGrowthMiB([&] { rastFreeImage(rastCopyImage(image)); });
}
BENCHMARK(BM_Convert)->DenseRange(0, kPageCount - 1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ObjectSnapWindow(benchmark::State& state) {
    TPicture* sheet = Image(1);
    std::vector<double> times;
    int found = 0;
    std::mt19937 rng(3);
    for (auto _ : state) {
        const double x = std::uniform_int_distribution<int>(20, 1600)(rng);
        const double y = std::uniform_int_distribution<int>(20, 2300)(rng);
        gExtents window{x - 20, y - 20, x + 19, y + 19};
        TPicture* copy = rastScaleImageWindow(sheet, 40, 40, &window);
        gPoint at{20, 20}, snap{};
        std::uint32_t type = 0;
        const auto a = Clock::now();
        tw::vr::rastObjectSnap(copy, &at, 10, 15, &snap, &type);
        times.push_back(Seconds(Clock::now() - a));
        found += type != 0;
        rastFreeImage(copy);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2] * 1e3;
    state.counters["found"] = found;
}
BENCHMARK(BM_ObjectSnapWindow)->Iterations(300);

// ---- potrace on the same image.

std::string WritePbm(TPicture* image, const std::string& name) {
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return {};
    std::fprintf(f, "P4\n%d %d\n", image->columns, image->rows);
    std::vector<unsigned char> row((image->columns + 7) / 8);
    std::vector<std::int32_t> runs(image->columns + 4);
    for (int y = 0; y < image->rows; ++y) {
        std::fill(row.begin(), row.end(), 0);
        GetSlineTPicture(image, y, runs.data(), 0, image->columns - 1, nullptr);
        for (std::size_t i = 0; runs[i] >= 0; i += 2)
            for (int x = runs[i]; x < runs[i + 1]; ++x) row[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
        std::fwrite(row.data(), 1, row.size(), f);
    }
    std::fclose(f);
    return path;
}

// Wall time and maximum resident size of one potrace run, or -1 when it is
// not installed.
std::pair<double, long> RunPotrace(const std::vector<std::string>& args) {
    std::vector<std::string> a = {"potrace"};
    a.insert(a.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, "potrace", nullptr, nullptr, argv.data(), environ) != 0) return {-1, -1};
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {-1, -1};
    return {Seconds(Clock::now() - start), usage.ru_maxrss};
}

void BM_Potrace(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const bool dxf = state.range(1) != 0;
    TPicture* image = Image(which);
    state.SetLabel(std::string(kPages[which].name) + (dxf ? " dxf" : " svg"));
    const std::string pbm = WritePbm(image, std::string("vrbench_") + kPages[which].name + ".pbm");
    const std::string out = pbm + (dxf ? ".dxf" : ".svg");
    std::pair<double, long> r{-1, -1};
    for (auto _ : state)
        r = RunPotrace(dxf ? std::vector<std::string>{"-b", "dxf", "-o", out, pbm}
                           : std::vector<std::string>{"-s", "-o", out, pbm});
    if (r.first < 0) {
        state.SkipWithError("potrace did not run (scripts/install-deps installs it)");
        return;
    }
    state.counters["seconds"] = r.first;
    state.counters["Mpx_per_s"] = static_cast<double>(image->columns) * image->rows / 1e6 / r.first;
    state.counters["peak_MiB"] = r.second / 1024.0;
    std::filesystem::remove(pbm);
    std::filesystem::remove(out);
}
BENCHMARK(BM_Potrace)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The CAD conversion with the program's parameters on a synthetic A0 drawing
// at 400 dpi, the same drawing as a dirty scan at three densities of speckle
// and broken strokes, an A4 sheet of lettering-sized objects at 200 dpi, and
// pages of random speckle (600 x 600, 800 x 800 and 1000 x 1000, 10 %, 30 % and 50 %
// black, and 700 x 700 at 50 % for the growth between them): Mpx/s, records/s, black pixels, the peak memory of a conversion
// (how far a child process's resident size rises while it converts, beside
// what a copy of the image takes), the time of every stage (s_*, and its CPU
// time cpu_*) and of every step of result snapping (snap_*, snapcpu_*, with
// the largest step's share of the conversion), and for the sheets the G4 import of the
// same picture in the same run (the conversion over the import, a dirty
// sheet over the clean one); the median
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
#include <ctime>
#include <exception>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../../tests/vectorizer/sheets_fixture.h"
#include "../../tests/vectorizer/stream_hash.h"
#include "platform/fileio/file.h"
#include "platform/rasterkit/rast_file.h"
#include "vectorizer/vectorizer.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// CPU seconds of this thread: on a shared machine the wall clock measures the
// other jobs as well.
double CpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

long MinorFaults() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

// stream: the hash of the page's CAD record stream (0: not checked); a run
// that gives another stream is reported as an error.
struct Page {
    const char* name;
    TPicture* (*make)();
    std::uint64_t stream = 0;
};

const Page kPages[] = {
    {"A0_400dpi", vrdraw::DrawA0, 0x2431cf778c1b794eull},
    {"A4_200dpi_lettering", vrdraw::DrawA4, 0xbb776bbd35dd3fb5ull},
    {"A0_400dpi_dirty_light", [] { return vrdraw::DrawDirtyA0(1); }, 0x589e80ce8e9877faull},
    {"A0_400dpi_dirty_medium", [] { return vrdraw::DrawDirtyA0(2); }, 0x0715510f65cc3b8eull},
    {"A0_400dpi_dirty_heavy", [] { return vrdraw::DrawDirtyA0(3); }, 0x70591b6626c3a3acull},
    {"noise_600_10pct", [] { return vrdraw::Noise(600, 600, 0.10, 1); }, 0xd445d992c673c9dfull},
    {"noise_600_30pct", [] { return vrdraw::Noise(600, 600, 0.30, 1); }, 0xfbd13efcd930e199ull},
    {"noise_600_50pct", [] { return vrdraw::Noise(600, 600, 0.50, 1); }, 0x5f107689f84c508cull},
    {"noise_700_50pct", [] { return vrdraw::Noise(700, 700, 0.50, 1); }, 0xb55f89b3a9cb43c2ull},
    {"noise_800_10pct", [] { return vrdraw::Noise(800, 800, 0.10, 1); }, 0x71c68dc0d270f574ull},
    {"noise_800_30pct", [] { return vrdraw::Noise(800, 800, 0.30, 1); }, 0xb95ffb9bf756e6d5ull},
    {"noise_800_50pct", [] { return vrdraw::Noise(800, 800, 0.50, 1); }, 0x29297cfdc456052bull},
    {"noise_1000_10pct", [] { return vrdraw::Noise(1000, 1000, 0.10, 1); }, 0x9b0eb241bdc41594ull},
    {"noise_1000_30pct", [] { return vrdraw::Noise(1000, 1000, 0.30, 1); }, 0xdc0b99af375eb8a5ull},
    {"noise_1000_50pct", [] { return vrdraw::Noise(1000, 1000, 0.50, 1); }, 0xf2417d872fbdd9b1ull},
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
    std::uint64_t hash = 0;
    double total = 0;
    double cpu_total = 0;
    long faults = 0;  // minor page faults: the first touches of fresh memory
    std::vector<std::pair<std::string, double>> stages;  // time since the previous mark
    std::vector<std::pair<std::string, double>> steps;   // of result snapping, the same
    std::vector<std::pair<std::string, double>> stage_cpu;  // CPU time of each stage
    std::vector<std::pair<std::string, double>> step_cpu;   // and of each step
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
    auto start = Clock::now(), mark = start, step_mark = start;
    const long faults_start = MinorFaults();
    const double cpu_start = CpuNow();
    double cpu_mark = cpu_start, cpu_step_mark = cpu_start;
    run.after_pass = [&](const char* pass, VrDatabase*) {
        const auto now = Clock::now();
        const double cpu = CpuNow();
        t.stages.push_back({pass, Seconds(now - mark)});
        t.stage_cpu.push_back({pass, cpu - cpu_mark});
        mark = step_mark = now;
        cpu_mark = cpu_step_mark = cpu;
    };
    run.after_step = [&](const char* step) {
        const auto now = Clock::now();
        const double cpu = CpuNow();
        t.steps.push_back({step, Seconds(now - step_mark)});
        t.step_cpu.push_back({step, cpu - cpu_step_mark});
        step_mark = now;
        cpu_step_mark = cpu;
    };
    vrdraw::StreamHash hash;
    run.receive = [&](std::int32_t code, const std::int32_t* payload) {
        ++t.records;
        hash.add(code, payload, vrdraw::CadPayloadWords(code));
    };
    t.status = vrCadConvert(image, params, run);
    t.hash = hash.value;
    const auto end = Clock::now();
    const double cpu_end = CpuNow();
    t.stages.push_back({"composed segments and emission", Seconds(end - mark)});
    t.stage_cpu.push_back({"composed segments and emission", cpu_end - cpu_mark});
    t.cpu_total = cpu_end - cpu_start;
    t.faults = MinorFaults() - faults_start;
    t.steps.push_back({"emission", Seconds(end - step_mark)});
    t.step_cpu.push_back({"emission", cpu_end - cpu_step_mark});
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

// Seconds to import the picture from a G4 TIFF (written once to a scratch
// file of this process, removed afterwards), and its CPU seconds in cpu; -1
// when it cannot be written or read.
double G4ImportSeconds(const TPicture* image, double& cpu) {
    // One name per process: two benches at once must not remove each other's file.
    const std::string name = "vrbench_sheet_g4." + std::to_string(getpid()) + ".tif";
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    {
        tw::PosixFile f(path, tw::PosixFile::CreateTruncate);
        if (!rastExportImage(f, image, RAST_FMT_TIFF)) return -1;
    }
    tw::PosixFile f(path, tw::PosixFile::ReadOnly);
    const auto a = Clock::now();
    const double cpu_a = CpuNow();
    TPicture* p = rastImportImage(f, 0);
    cpu = CpuNow() - cpu_a;
    const double s = Seconds(Clock::now() - a);
    rastFreeImage(p);
    std::filesystem::remove(path);
    return p ? s : -1;
}

void BM_Convert(benchmark::State& state) {
    TPicture* image = Image(static_cast<int>(state.range(0)));
    state.SetLabel(kPages[state.range(0)].name);
    Timed last;
    for (auto _ : state) last = Convert(image);
    char hash[40];
    std::snprintf(hash, sizeof hash, " stream %016llx", static_cast<unsigned long long>(last.hash));
    state.SetLabel(std::string(kPages[state.range(0)].name) + hash);
    if (kPages[state.range(0)].stream && kPages[state.range(0)].stream != last.hash)
        state.SkipWithError("the record stream differs from the recorded one");
    const double mpx = static_cast<double>(image->columns) * image->rows / 1e6;
    state.counters["status"] = last.status;
    state.counters["records"] = static_cast<double>(last.records);
    state.counters["Mpx_per_s"] = mpx / last.total;
    state.counters["records_per_s"] = static_cast<double>(last.records) / last.total;
    state.counters["black_px"] = BlackPixels(image);
    state.counters["s_total"] = last.total;
    std::map<std::string, double> sums;
    for (auto& [name, s] : last.stages) state.counters["s_" + name] = s;
    state.counters["cpu_total"] = last.cpu_total;
    state.counters["page_faults"] = static_cast<double>(last.faults);
    for (auto& [name, s] : last.stage_cpu) state.counters["cpu_" + name] = s;
    std::string largest;
    double largest_s = -1;
    for (auto& [name, s] : last.steps) {
        state.counters["snap_" + name] = s;
        if (name != "emission" && s > largest_s) {
            largest_s = s;
            largest = name;
        }
    }
    if (largest_s >= 0) state.counters["snap_largest_pct"] = 100 * largest_s / last.total;
    double largest_cpu = -1;
    for (auto& [name, s] : last.step_cpu) {
        state.counters["snapcpu_" + name] = s;
        if (name != "emission") largest_cpu = std::max(largest_cpu, s);
    }
    if (largest_cpu >= 0) state.counters["snapcpu_largest_pct"] = 100 * largest_cpu / last.cpu_total;
    state.SetLabel(std::string(kPages[state.range(0)].name) + hash + ", largest snap step: " + largest);
    static double clean_total = 0, clean_cpu = 0;
    if (state.range(0) == 0) {
        clean_total = last.total;
        clean_cpu = last.cpu_total;
    }
    if (std::string_view(kPages[state.range(0)].name).starts_with("A0")) {
        double import_cpu = -1;
        const double import = G4ImportSeconds(image, import_cpu);
        state.counters["s_g4_import"] = import;
        state.counters["cpu_g4_import"] = import_cpu;
        state.counters["convert_over_import"] = last.total / import;
        state.counters["cpu_convert_over_import"] = last.cpu_total / import_cpu;
        if (clean_total > 0) state.counters["over_clean"] = last.total / clean_total;
        if (clean_cpu > 0) state.counters["cpu_over_clean"] = last.cpu_total / clean_cpu;
    }
    double grab = -1, stages = -1, vectorize = -1;
    try {
        PipelineStages(image, grab, stages, vectorize);
    } catch (const std::exception&) {
        // a fatal report ends the stages too
    }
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

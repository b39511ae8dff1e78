// Reading DXF text: a drawing of many lines and polylines, and the same
// lines reached through nested block inserts; and a whole file read as the
// import reads it, each time in a fresh process so that its peak memory is
// the read's own: the file given as the argument, or 400,000 generated lines
// (about 30 MB); one LWPOLYLINE of 3,900,000 vertices (about 39 MB); and
// files of minimal records up to the entity limit, where the file is
// smallest for what it gives: bare LINEs and POINTs (7 and 8 bytes a record,
// every value left at its default), TEXTs of one letter, LWPOLYLINEs of two
// vertices, INSERTs of a one-line block, and bare LINEs in binary DXF (6
// bytes a record). allowed_MB is what the reader means to hold for a file's
// own records, 4 x its size + 100 MB (the copies a block's inserts make come
// beside it); a file refused beyond the entity limit shows refused 1.
//   bench_dxf_read [benchmark flags] [file.dxf]
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dxfread/dxf_binary.h"
#include "platform/dxfread/dxfread.h"

extern char** environ;

namespace {

std::string Lines(int n) {
    std::string s = "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < n; ++i) {
        s += "0\nLINE\n8\n0\n10\n" + std::to_string(i) + ".125\n20\n0.5\n30\n0.0\n11\n" + std::to_string(i + 1) +
             ".25\n21\n10.75\n31\n0.0\n";
        if (i % 10 == 0) s += "0\nLWPOLYLINE\n8\n0\n90\n3\n70\n1\n10\n0\n20\n0\n42\n0.5\n10\n5\n20\n0\n10\n5\n20\n5\n";
    }
    return s + "0\nENDSEC\n0\nEOF\n";
}

// One LWPOLYLINE of n vertices, their coordinates single digits.
std::string Polyline(int n) {
    std::string s = "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n8\n0\n90\n" + std::to_string(n) + "\n";
    s.reserve(s.size() + static_cast<std::size_t>(n) * 10 + 32);
    for (int i = 0; i < n; ++i) {
        s += "10\n";
        s += static_cast<char>('0' + i % 10);
        s += "\n20\n";
        s += static_cast<char>('0' + i / 10 % 10);
        s += '\n';
    }
    return s + "0\nENDSEC\n0\nEOF\n";
}

// n copies of one record in the ENTITIES section, after the blocks given.
std::string Repeated(std::string_view record, std::size_t n, std::string_view blocks = {}) {
    std::string s = "0\nSECTION\n2\nBLOCKS\n";
    s += blocks;
    s += "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    s.reserve(s.size() + record.size() * n + 32);
    for (std::size_t i = 0; i < n; ++i) s += record;
    return s + "0\nENDSEC\n0\nEOF\n";
}

// The same in binary DXF of R12 (1-byte codes): n bare LINEs.
std::string BinaryLines(std::size_t n) {
    using namespace std::string_view_literals;
    std::string s(tw::dxfread::kBinarySentinel);
    s += "\0SECTION\0\x02" "ENTITIES\0"sv;
    s.reserve(s.size() + 6 * n + 32);
    for (std::size_t i = 0; i < n; ++i) s += "\0LINE\0"sv;
    s += "\0ENDSEC\0\0EOF\0"sv;
    return s;
}

// 10^levels lines: each block inserts the one below it ten times.
std::string Nested(int levels) {
    std::string s = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB0\n0\nLINE\n8\n0\n11\n1\n0\nENDBLK\n";
    for (int l = 1; l <= levels; ++l) {
        s += "0\nBLOCK\n2\nB" + std::to_string(l) + "\n";
        for (int k = 0; k < 10; ++k) s += "0\nINSERT\n2\nB" + std::to_string(l - 1) + "\n10\n" + std::to_string(k) + "\n50\n30\n";
        s += "0\nENDBLK\n";
    }
    return s + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n2\nB" + std::to_string(levels) +
           "\n0\nENDSEC\n0\nEOF\n";
}

void BM_ReadLines(benchmark::State& state) {
    const std::string bytes = Lines(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        tw::dxfread::Drawing d;
        benchmark::DoNotOptimize(tw::dxfread::ParseDxf(bytes, d).code);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadLines)->Arg(1000)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ExplodeNested(benchmark::State& state) {
    const std::string bytes = Nested(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        tw::dxfread::Drawing d;
        benchmark::DoNotOptimize(tw::dxfread::ParseDxf(bytes, d).code);
    }
}
BENCHMARK(BM_ExplodeNested)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);

// --- a whole file in a fresh process

constexpr const char* kChildFlag = "--read-child";

// What the fresh-process reads read, by the benchmark's argument.
std::vector<std::string> g_files;
std::vector<std::string> g_names;
std::vector<std::string> g_generated;  // the generated files, removed at the end
std::string g_self;

std::string TempPath(const char* suffix) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/tw_bench_dxf_read_" + std::to_string(getpid()) + suffix;
}

long StatusKilobytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

// The child: reads the file through the engine as the import does and
// prints the read's seconds, the peak and the resident memory before it.
int ChildRead(const char* path) {
    const std::string control = TempPath(".chg");
    {
        std::ofstream c(control);
        c << "CMD_ALL\n ---------------\n";
    }
    const long before = StatusKilobytes("VmRSS:");
    tw::dxfread::Engine engine;
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = engine.Read("", path, control);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::remove(control.c_str());
    const tw::dxfread::Status& st = engine.GetStatus();
    const bool refused = st.code == tw::dxfread::kStatusTooLarge;
    if (rc != 0 || (st.code != tw::dxfread::kStatusSuccess && !refused)) {
        std::fprintf(stderr, "read failed: %d %s\n", st.code, st.message.c_str());
        return 1;
    }
    std::printf("%.6f %ld %ld %zu %d\n", seconds, StatusKilobytes("VmHWM:"), before,
                refused ? 0 : engine.GetDatabase()->Entities().size(), refused ? 1 : 0);
    return 0;
}

void BM_ReadFileFreshProcess(benchmark::State& state) {
    std::string& file = g_files[static_cast<std::size_t>(state.range(0))];
    const auto size = static_cast<double>(std::filesystem::file_size(file));
    double peakKb = 0, baseKb = 0, entities = 0, refused = 0;
    for (auto _ : state) {
        int out[2];
        if (pipe(out) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv = {g_self.data(), const_cast<char*>(kChildFlag), file.data(), nullptr};
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, g_self.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string text;
        char buf[256];
        for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
        close(out[0]);
        int status = 0;
        if (spawned == 0) waitpid(pid, &status, 0);
        double seconds = 0;
        long peak = 0, base = 0;
        std::size_t count = 0;
        int tooLarge = 0;
        if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            std::sscanf(text.c_str(), "%lf %ld %ld %zu %d", &seconds, &peak, &base, &count, &tooLarge) != 5) {
            state.SkipWithError("the child's read failed");
            return;
        }
        state.SetIterationTime(seconds);
        peakKb = std::max(peakKb, static_cast<double>(peak));
        baseKb = static_cast<double>(base);
        entities = static_cast<double>(count);
        refused = tooLarge;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(size) * state.iterations());
    state.counters["file_MB"] = size / 1e6;
    state.counters["entities"] = entities;
    state.counters["peak_MB"] = peakKb * 1024 / 1e6;
    state.counters["start_MB"] = baseKb * 1024 / 1e6;
    state.counters["peak_per_file"] = peakKb * 1024 / size;
    state.counters["allowed_MB"] = 4 * size / 1e6 + 100;
    state.counters["refused"] = refused;
    state.SetLabel(g_names[static_cast<std::size_t>(state.range(0))]);
}
BENCHMARK(BM_ReadFileFreshProcess)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], kChildFlag) == 0) return ChildRead(argv[2]);
    benchmark::Initialize(&argc, argv);
    g_self = std::filesystem::read_symlink("/proc/self/exe").string();
    auto generate = [](const char* name, const std::string& bytes) {
        g_generated.push_back(TempPath((std::string("_") + name + ".dxf").c_str()));
        std::ofstream(g_generated.back(), std::ios::binary) << bytes;
        g_files.push_back(g_generated.back());
        g_names.push_back(name);
    };
    if (argc > 1) {
        g_files.push_back(argv[1]);
        g_names.push_back(argv[1]);
    } else {
        generate("lines", Lines(400000));
    }
    constexpr std::size_t kLimit = tw::dxfread::kMaxEntities;
    generate("lwpolyline_3.9M", Polyline(3900000));
    generate("bare_line", Repeated("0\nLINE\n", kLimit));
    generate("bare_point", Repeated("0\nPOINT\n", kLimit));
    generate("text_one_letter", Repeated("0\nTEXT\n1\nA\n", kLimit));
    // A POLYLINE, two VERTEXes and a SEQEND each.
    generate("lwpolyline_2", Repeated("0\nLWPOLYLINE\n10\n0\n10\n0\n", kLimit / 4));
    generate("insert_one_line", Repeated("0\nINSERT\n2\nB\n", kLimit, "0\nBLOCK\n2\nB\n0\nLINE\n0\nENDBLK\n"));
    generate("binary_bare_line", BinaryLines(kLimit));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::string& f : g_generated) std::remove(f.c_str());
    return 0;
}

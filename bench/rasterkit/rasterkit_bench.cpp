// Raster kit and TIFF writer on a synthetic A0 drawing at 400 dpi
// (13244 x 18724 pixels, a few thousand lines and circles): G4 import, the
// program's G4 writer and its fax coder alone, the kit's G4 export, OR, a
// 1-degree turn and line-draw display into a 1920 x 1080 viewport, whole and
// at zooms from 6 % to 1600 %, CALS import and export; libtiff's tiffcp on
// the same image for comparison. Counters: Mpx/s and the kit's peak bytes.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "exchange/fax_encoder.h"
#include "exchange/tiff_writer.h"
#include "platform/fileio/file.h"
#include "platform/rasterkit/rast_file.h"
#include "platform/rasterkit/rasterkit.h"

// Times the raster kit, the DIB TIFF writer, the fax coder and tiffcp on one drawing made from a
// fixed seed. Function-local statics build that drawing, its DIB and its files on first use, and
// the benchmarks share them. Benchmarks that report memory take a baseline with StartPeak before
// the loop and hand it to Report afterwards. Files go to one scratch directory, which main removes
// once the benchmarks have run.
extern char** environ;

namespace {

constexpr int kRows = 18724, kCols = 13244;
constexpr double kPixels = double(kRows) * kCols;

// The same seed gives the same sheet, because mt19937's sequence is fixed by the standard and the
// values are reduced with a plain modulo rather than a library distribution. The caller owns the
// returned picture.
TPicture* MakeDrawing(unsigned seed) {
    TPicture* p = rastAllocImage(kRows, kCols);
    rastSetImageDPI(p, 400, 400);
    RastGC* gc = rastAllocGC();
    std::mt19937 rng(seed);
    auto coord = [&](int n) { return static_cast<double>(rng() % n); };
    for (int i = 0; i < 3000; ++i) {
        rastSetGCLineWidth(gc, 1 + rng() % 5);
        // A braced list is evaluated left to right, so the four random draws go to x1, y1, x2, y2
        // in that order. The same values in a function call's arguments could be drawn in another
        // order.
        gLine l{coord(kCols), coord(kRows), coord(kCols), coord(kRows)};
        if (i % 3 == 0) l.y2 = l.y1;  // drawings are mostly axis-parallel
        if (i % 3 == 1) l.x2 = l.x1;
        rastLine(p, &l, gc);
    }
    for (int i = 0; i < 1000; ++i) {
        rastSetGCLineWidth(gc, 1 + rng() % 4);
        gCirc c{coord(kCols), coord(kRows), 5.0 + rng() % 800};
        rastDrawCircle(p, &c, gc);
    }
    rastFreeGC(gc);
    return p;
}

// The picture is shared by the benchmarks and kept until the process ends, so callers must neither
// change nor free it. BM_Or works on a copy for that reason.
TPicture* Drawing() {
    static TPicture* p = MakeDrawing(1);
    return p;
}

// The directory is made on the first call, where mkdtemp replaces the X characters in tmpl; later
// calls just append a name to it. The file itself isn't created here.
std::string Scratch(const char* name) {
    static std::string dir = [] {
        char tmpl[] = "/tmp/twbenchXXXXXX";
        return std::string(mkdtemp(tmpl));
    }();
    return dir + "/" + name;
}

// The drawing as files: G4 and uncompressed TIFF, written once.
const std::string& G4File() {
    static std::string path = [] {
        std::string p = Scratch("a0_g4.tif");
        tw::PosixFile f(p, tw::PosixFile::CreateTruncate);
        rastExportImage(f, Drawing(), RAST_FMT_TIFF);
        return p;
    }();
    return path;
}

// This is the input of BM_TiffcpToG4, so tiffcp has no compressed data to decode there.
// Compression 1 is TIFF's code for uncompressed.
const std::string& PlainFile() {
    static std::string path = [] {
        std::string p = Scratch("a0_none.tif");
        tw::PosixFile f(p, tw::PosixFile::CreateTruncate);
        RastFileInfo info;
        info.compression = 1;
        rastExportImage(f, Drawing(), RAST_FMT_TIFF, &info);
        return p;
    }();
    return path;
}

// The drawing as a bottom-up 1-bit DIB with a white first colour entry.
struct Dib {
    // 40 bytes of BITMAPINFOHEADER and two colour entries of 4 bytes.
    std::vector<std::uint8_t> header = std::vector<std::uint8_t>(48, 0);
    std::vector<std::uint8_t> bits;
};

const Dib& DrawingDib() {
    static Dib dib = [] {
        Dib d;
        // DIB rows are padded to 4 bytes: 13244 pixels take 414 words, which makes 1656 bytes.
        std::size_t stride = (kCols + 31) / 32 * 4;
        tw::PutLE32(&d.header[0], 40);
        tw::PutLE32(&d.header[4], kCols);
        // A positive height marks the DIB as bottom-up, which is why the rows are stored in
        // reverse below.
        tw::PutLE32(&d.header[8], kRows);
        tw::PutLE16(&d.header[12], 1);
        tw::PutLE16(&d.header[14], 1);
        // Entry 0 becomes white, and entry 1 stays zero, which is black. A set bit is therefore a
        // black pixel, as in the tile words copied below.
        d.header[40] = d.header[41] = d.header[42] = 255;
        d.bits.assign(stride * kRows, 0);
        const TPicture* p = Drawing();
        for (int y = 0; y < kRows; ++y) {
            // Image row 0 goes to the last stride of the buffer and row 18723 to the first.
            std::uint8_t* row = d.bits.data() + stride * (kRows - 1 - y);
            for (std::uint32_t c = 0; c < p->tileColumns; ++c) {
                std::uint32_t w = TPictureWord(p, y >> 5, c);
                // A tile is 32 by 32 pixels. Its word either says that it is wholly white or
                // wholly black, or leads to its stored rows, of which y & 31 picks one. Row 70 is
                // row 6 of tile row 2.
                std::uint32_t v = w == kTileWhite ? 0 : w == kTileBlack ? 0xFFFFFFFFu : TPictureTile(p, w)[y & 31];
                std::memcpy(row + 4 * c, &v, 4);
            }
        }
        return d;
    }();
    return dib;
}

// kPixels is the work of one iteration, about 248 million pixels, and the invariant-rate flag
// multiplies it by the iteration count before dividing by time. Subtracting peakBefore leaves out
// what the kit already held, such as the shared drawing. The maxrss figure is in kilobytes on
// Linux and covers the whole process so far, so it includes earlier benchmarks and never falls.
void Report(benchmark::State& state, long peakBefore) {
    state.counters["Mpx/s"] = benchmark::Counter(kPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["kit_peak_MB"] = static_cast<double>(rastMemoryPeak() - peakBefore) / (1 << 20);
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["maxrss_MB"] = u.ru_maxrss / 1024.0;
}

// Call this after the shared inputs are built and before the loop. Memory in use at that moment
// becomes the baseline that Report subtracts.
long StartPeak() {
    rastResetMemoryPeak();
    return rastMemoryInUse();
}

void BM_ImportG4(benchmark::State& state) {
    const std::string& path = G4File();
    long base = StartPeak();
    for (auto _ : state) {
        tw::PosixFile f(path, tw::PosixFile::ReadOnly);
        TPicture* p = rastImportImage(f, 0);
        if (!p) state.SkipWithError("import failed");
        rastFreeImage(p);
    }
    Report(state, base);
}

void BM_WriteDibTiffG4(benchmark::State& state) {
    const Dib& d = DrawingDib();
    std::string path = Scratch("writer_g4.tif");
    long base = StartPeak();
    for (auto _ : state) {
        if (!WriteDibTiff(path, d.header.data(), d.bits.data(), 400, 400, 4, 0)) state.SkipWithError("write failed");
    }
    // The size is read once, from the file the last iteration left, and stays 0 if that file can't
    // be opened.
    long size = 0;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        size = std::ftell(f);
        std::fclose(f);
    }
    state.counters["file_KB"] = size / 1024.0;
    Report(state, base);
}

// The writer's fax coder alone on the same DIB, in the writer's strips.
void BM_FaxEncodeA0(benchmark::State& state) {
    const Dib& d = DrawingDib();
    const std::size_t stride = (kCols + 31) / 32 * 4;
    // 32768 / 1656 gives 19 rows per strip, so the sheet takes 986 strips and the last one has 9
    // rows.
    const std::int32_t rowsPerStrip = 32768 / ((kCols + 7) / 8);
    CFaxEncoder coder(static_cast<std::size_t>(rowsPerStrip) * (kCols / 8) / 100);
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        // The image's top row is the last in the buffer, so row starts just past it and moves back
        // by one strip at a time. After the last strip it has reached the start of the buffer.
        const std::uint8_t* row = d.bits.data() + stride * kRows;
        for (std::int32_t y = 0; y < kRows; y += rowsPerStrip) {
            std::int32_t rows = std::min(rowsPerStrip, kRows - y);
            std::size_t n = coder.EncodeRows(row, kCols, rows, 0);
            if (n == 0) state.SkipWithError("coder failed");
            bytes += n;
            row -= stride * rows;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["coded_KB"] = static_cast<double>(bytes) / 1024.0;
    state.counters["Mpx/s"] = benchmark::Counter(kPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ExportG4(benchmark::State& state) {
    std::string path = Scratch("export_g4.tif");
    long base = StartPeak();
    for (auto _ : state) {
        tw::PosixFile f(path, tw::PosixFile::CreateTruncate);
        if (!rastExportImage(f, Drawing(), RAST_FMT_TIFF)) state.SkipWithError("export failed");
    }
    Report(state, base);
}

void BM_Or(benchmark::State& state) {
    TPicture* other = MakeDrawing(2);
    long base = StartPeak();
    for (auto _ : state) {
        // The OR changes its first operand, so each iteration needs a fresh copy of the drawing.
        // Copying and freeing are kept out of the time, but what the copy allocates from the kit
        // still counts towards its peak.
        state.PauseTiming();
        TPicture* first = rastCopyImage(Drawing());
        state.ResumeTiming();
        rastOrImage(first, other, 0);
        state.PauseTiming();
        rastFreeImage(first);
        state.ResumeTiming();
    }
    Report(state, base);
    rastFreeImage(other);
}

void BM_RotateOneDegree(benchmark::State& state) {
    long base = StartPeak();
    for (auto _ : state) {
        // The angle is in radians, pi / 180 for one degree.
        TPicture* turned = rastRotateImage(Drawing(), std::numbers::pi / 180);
        if (!turned) state.SkipWithError("rotate failed");
        rastFreeImage(turned);
    }
    Report(state, base);
}

void BM_DisplayWholeImage(benchmark::State& state) {
    gExtents view{0, 0, kCols, kRows};
    // Builds the drawing now, so that neither the first timed frame nor the memory baseline
    // includes making it.
    Drawing();
    long runs = 0;
    long base = StartPeak();
    for (auto _ : state) {
        // Reset per frame, so the counter gives the runs of one frame and not a sum over the
        // iterations.
        runs = 0;
        rastDisplayImageAsLineDrawCtx(
            Drawing(), [](void* ctx, int, int, int) { ++*static_cast<long*>(ctx); }, &runs, 0, 0, 1920, 1080, &view);
    }
    state.counters["runs"] = static_cast<double>(runs);
    Report(state, base);
}

// A 1920 x 1080 view centred on the sheet at a zoom (percent: canvas pixels
// per 100 image pixels); the whole image where the view would be larger.
void BM_DisplayAtZoom(benchmark::State& state) {
    // Image pixels per canvas pixel. At 25 percent it is 4 and the view is 7680 x 4320; at 1600
    // percent it is 0.0625 and the view is 120 x 67.5. At 6 percent the view would be 32000 pixels
    // wide and is cut to the sheet's 13244.
    const double scale = 100.0 / static_cast<double>(state.range(0));
    const double w = std::min<double>(kCols, 1920 * scale), h = std::min<double>(kRows, 1080 * scale);
    gExtents view{(kCols - w) / 2, (kRows - h) / 2, (kCols + w) / 2, (kRows + h) / 2};
    Drawing();
    long runs = 0;
    for (auto _ : state) {
        runs = 0;
        rastDisplayImageAsLineDrawCtx(
            Drawing(), [](void* ctx, int, int, int) { ++*static_cast<long*>(ctx); }, &runs, 0, 0, 1920, 1080, &view);
    }
    state.counters["runs"] = static_cast<double>(runs);
}

// Runs a program found through PATH and waits for it. Returns its exit status, or -1 if it
// couldn't be started or ended by a signal. The arguments are taken by value because argv needs
// writable strings that outlive the spawn call, and the list must end with a null pointer.
int RunTool(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

void BM_TiffcpToG4(benchmark::State& state) {
    const std::string& in = PlainFile();
    std::string out = Scratch("tiffcp_g4.tif");
    for (auto _ : state)
        if (RunTool({"tiffcp", "-c", "g4", in, out}) != 0) state.SkipWithError("tiffcp failed");
    state.counters["Mpx/s"] = benchmark::Counter(kPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TiffcpToNone(benchmark::State& state) {
    const std::string& in = G4File();
    std::string out = Scratch("tiffcp_none.tif");
    for (auto _ : state)
        if (RunTool({"tiffcp", "-c", "none", in, out}) != 0) state.SkipWithError("tiffcp failed");
    state.counters["Mpx/s"] = benchmark::Counter(kPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// CALS (header and one G4 stream, our own fax coder) beside the TIFF G4
// import and export above.
const std::string& CalsFile() {
    static std::string path = [] {
        std::string p = Scratch("a0.cg4");
        tw::PosixFile f(p, tw::PosixFile::CreateTruncate);
        rastExportImage(f, Drawing(), RAST_FMT_CALS_G4);
        return p;
    }();
    return path;
}

void BM_ImportCals(benchmark::State& state) {
    const std::string& path = CalsFile();
    long base = StartPeak();
    for (auto _ : state) {
        tw::PosixFile f(path, tw::PosixFile::ReadOnly);
        TPicture* p = rastImportImage(f, 0);
        if (!p) state.SkipWithError("import failed");
        rastFreeImage(p);
    }
    Report(state, base);
}

void BM_ExportCals(benchmark::State& state) {
    std::string path = Scratch("export.cg4");
    long base = StartPeak();
    for (auto _ : state) {
        tw::PosixFile f(path, tw::PosixFile::CreateTruncate);
        if (!rastExportImage(f, Drawing(), RAST_FMT_CALS_G4)) state.SkipWithError("export failed");
    }
    // Both sizes are read after the loop, so that the CALS file can be compared with the TIFF of
    // the same drawing.
    state.counters["file_KB"] = static_cast<double>(std::filesystem::file_size(path)) / 1024.0;
    state.counters["tiff_KB"] = static_cast<double>(std::filesystem::file_size(G4File())) / 1024.0;
    Report(state, base);
}

BENCHMARK(BM_ImportG4)->Unit(benchmark::kMillisecond)->UseRealTime();
// The work runs in a child process, whose CPU time isn't part of this process's CPU time;
// wall-clock time is what makes the tiffcp figures comparable with the kit's.
BENCHMARK(BM_TiffcpToNone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteDibTiffG4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FaxEncodeA0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportG4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportCals)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportCals)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TiffcpToG4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Or)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RotateOneDegree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DisplayWholeImage)->Unit(benchmark::kMillisecond)->UseRealTime();
// The arguments are the zoom percentages that the function reads with state.range(0).
BENCHMARK(BM_DisplayAtZoom)->Arg(6)->Arg(12)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Arg(1600)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// Written out instead of using BENCHMARK_MAIN because the scratch directory has to be removed
// after the last benchmark. Unknown arguments end the program before any benchmark has run.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // The name "x" is just a way to get the directory's path back, and no such file is needed.
    // With ec a failed removal is ignored instead of throwing.
    std::filesystem::remove_all(std::filesystem::path(Scratch("x")).parent_path(), ec);
    return 0;
}

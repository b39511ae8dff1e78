// Saving a vectorized A0 drawing (a light raster layer and 60,000 entities:
// lines of several widths, arcs, circles, polylines, texts) at 300 and 400
// dpi as ".rvx" and as TIFF, through the program's Qt surface (the TIFF
// drawn in bands, and compared with the sheet drawn whole). Each save runs
// in a child process of its own so that its peak memory is its own: the
// counter peak_MB is how far the child's resident set rose above what it
// started with (the drawing), and cpu_ms the processor time of all its
// threads (steadier than the time on a busy machine).
//
// A save is timed in the state of the program that saves: it loaded the
// drawing and showed it, and drew texts in its fonts (its window, the
// view). A child has its parent's pages but meets each one again at its
// first touch, which on some virtual machines costs microseconds a page, so
// it reads them once before it is timed; the fonts of the drawing are had
// once in the parent (not the glyphs of the sizes a save draws); and the
// threads that draw a view of a large drawing are started in the child
// (a fork leaves them behind), then left to sleep as between two frames.
// TW_BENCH_COLD=1 times the child as it is forked, with none of these.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "document/sdr_doc.h"
#include "entities/elem_basic.h"
#include "entities/elem_poly.h"
#include "entities/elem_text.h"
#include "entities/font_table.h"
#include "platform/gdi/bitmap_surface.h"
#include "platform/gdi/parallel.h"
#include "platform/qt/font_map.h"
#include "platform/qt/qt_bitmap_surface.h"
#include "platform/rasterkit/rasterkit.h"
#include "settings/app_folders.h"
#include "settings/settings.h"
#include "settings/temp_folder.h"
#include "settings/text_style.h"

namespace {

constexpr int kEntities = 60000;

struct Folders {
    std::string root;
    Folders() {
        std::string tmpl = std::filesystem::temp_directory_path().string() + "/tw_bench_tiff_save_XXXXXX";
        root = ::mkdtemp(tmpl.data()) ? tmpl : "";
        tw::settings::MakeUserFolder(root + "/data/", root + "/user/");
        tw::settings::InitTempFolder();
    }
    ~Folders() {
        tw::settings::ExitTempFolder();
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
};

Folders& Scratch() {
    static Folders f;
    return f;
}

std::unique_ptr<tw::CElement> MakeEntity(std::mt19937& rng, int i, int font) {
    std::uniform_real_distribution<double> px(20, 1169), py(20, 821), len(1, 40), unit(0, 1);
    const tw::CDPoint c{px(rng), py(rng)};
    std::unique_ptr<tw::CElement> e;
    switch (i % 6) {
    case 0:
    case 1: {
        auto l = std::make_unique<tw::CElemLine>();
        const double n = len(rng);
        l->m_start = c;
        l->m_end = i % 3 ? tw::CDPoint{c.x + n, c.y} : tw::CDPoint{c.x, c.y + n};
        l->m_style.width = i % 4;
        l->m_style.type = i % 10 == 0 ? 1 : 0;
        e = std::move(l);
        break;
    }
    case 2: {
        auto a = std::make_unique<tw::CElemArc>();
        a->m_center = c;
        a->m_radius = len(rng) / 4;
        a->m_start = {c.x + a->m_radius, c.y};
        a->m_end = {c.x, c.y - a->m_radius};
        e = std::move(a);
        break;
    }
    case 3: {
        auto k = std::make_unique<tw::CElemCirc>();
        k->m_center = c;
        k->m_radius = len(rng) / 6;
        e = std::move(k);
        break;
    }
    case 4: {
        auto p = std::make_unique<tw::CElemPoly>();
        for (int v = 0; v < 5; ++v) p->AppendVertex(c.x + v * 2.0, c.y + (v % 2) * 1.5, 0);
        e = std::move(p);
        break;
    }
    default: {
        auto t = std::make_unique<tw::CElemText>();
        t->m_text = "R12.5";
        t->m_pos = c;
        t->m_height = 2.5;
        t->m_textWidth = 2;
        t->m_font = font;
        e = std::move(t);
        break;
    }
    }
    return e;
}

bool Cold() {
    const char* cold = std::getenv("TW_BENCH_COLD");
    return cold && std::string(cold) == "1";
}

// The drawing at dpi, made once per resolution.
tw::document::CSdrDoc& Drawing(int dpi) {
    static std::unique_ptr<tw::document::CSdrDoc> docs[2];
    std::unique_ptr<tw::document::CSdrDoc>& doc = docs[dpi == 400 ? 1 : 0];
    if (doc) return *doc;
    Scratch();
    tw::settings::ResetSettings();
    tw::settings::Settings& s = tw::settings::CurrentSettings();
    s.dpi = dpi;
    s.paper.index = 5;  // A0
    s.paper.orientation = 1;
    tw::document::document_testing::SetFirstNewDocumentDone(true);
    doc = std::make_unique<tw::document::CSdrDoc>();
    if (!doc->OnNewDocument()) std::abort();
    // What the conversion left of the raster: specks and a frame.
    CRasterLayer& layer = *doc->GetLayer(0);
    TPicture* p = layer.m_hCurrent;
    FillRectangleTPicture(p, 50, 50, p->columns - 51, 57, 1);
    FillRectangleTPicture(p, 50, p->rows - 58, p->columns - 51, p->rows - 51, 1);
    std::mt19937 rng(121);
    for (int i = 0; i < 5000; ++i) {
        const int x = static_cast<int>(rng() % (p->columns - 20)), y = static_cast<int>(rng() % (p->rows - 20));
        FillRectangleTPicture(p, x, y, x + static_cast<int>(rng() % 6), y + static_cast<int>(rng() % 6), 1);
    }
    layer.m_bEmpty = 0;
    // Texts in a font of the drawing's, as the text tool and the recognizer give them.
    const int font = tw::GetDocFontTable().AddFont(tw::settings::CurrentTextStyle().lfText);
    for (int i = 0; i < kEntities; ++i) doc->m_elemList.AddElement(MakeEntity(rng, i, font));
    if (!Cold())
        for (int i = 0; i < tw::GetDocFontTable().GetCount(); ++i)
            (void)QFontMetricsF(tw::qtgdi::FontFromLogFont(tw::GetDocFontTable().GetAt(i))).horizontalAdvance("R12.5");
    return *doc;
}

// Starts the drawing threads, each running a piece, then lets them fall
// asleep.
void StartDrawingThreads() {
    tw::gdi::ParallelFor(tw::gdi::ParallelThreads() * 4, [](int) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
        while (std::chrono::steady_clock::now() < until) {
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Reads a byte of every page the parent had in memory.
void TouchInherited() {
    std::ifstream maps("/proc/self/maps");
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident;
    for (std::string line; std::getline(maps, line);) {
        std::istringstream in(line);
        std::string range, perms, offset, device, path;
        long inode = 0;
        in >> range >> perms >> offset >> device >> inode >> path;
        if (perms.empty() || perms[0] != 'r' || (path.starts_with("[") && path != "[heap]" && path != "[stack]")) continue;
        std::uintptr_t start = std::stoull(range.substr(0, range.find('-')), nullptr, 16),
                       end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
        if (path.starts_with("/")) {
            // A file's mapping beyond its end faults on reading.
            struct stat st {};
            const std::uintptr_t from = std::stoull(offset, nullptr, 16);
            if (stat(path.c_str(), &st) != 0 || static_cast<std::uintptr_t>(st.st_size) <= from) continue;
            end = std::min<std::uintptr_t>(end, start + (static_cast<std::uintptr_t>(st.st_size) - from) / page * page);
        }
        if (end <= start) continue;
        resident.assign((end - start) / page, 0);
        if (mincore(reinterpret_cast<void*>(start), end - start, resident.data()) != 0) continue;
        for (std::size_t i = 0; i < resident.size(); ++i)
            if (resident[i] & 1) (void)*reinterpret_cast<volatile const char*>(start + i * page);
    }
}

long ResidentKb() {
    std::ifstream in("/proc/self/statm");
    long size = 0, resident = 0;
    in >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Outcome {
    double seconds = -1;
    double peakMb = 0;
    double cpuSeconds = 0;  // of all the child's threads
};

// One save in a child process: its time and how far its memory rose.
Outcome SaveInChild(int dpi, const char* extension) {
    tw::document::CSdrDoc& doc = Drawing(dpi);
    const std::string path = Scratch().root + "/drawing" + extension;
    int pipefd[2];
    if (pipe(pipefd) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        if (!Cold()) {
            TouchInherited();
            StartDrawingThreads();
        }
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const long start = ResidentKb();
        const auto t0 = std::chrono::steady_clock::now();
        const int ok = doc.OnSaveDocument(path.c_str());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        const auto cpu = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        Outcome out{ok ? seconds : -1, (u.ru_maxrss - start) / 1024.0,
                    cpu(u.ru_utime) + cpu(u.ru_stime) - cpu(before.ru_utime) - cpu(before.ru_stime)};
        (void)!write(pipefd[1], &out, sizeof out);
        _exit(0);
    }
    close(pipefd[1]);
    Outcome out;
    if (pid < 0 || read(pipefd[0], &out, sizeof out) != static_cast<ssize_t>(sizeof out)) out = {};
    close(pipefd[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    std::filesystem::remove(path);
    return out;
}

void Save(benchmark::State& state, const char* extension) {
    const int dpi = static_cast<int>(state.range(0));
    Drawing(dpi);
    double peak = 0, cpu = 0;
    for (auto _ : state) {
        const Outcome o = SaveInChild(dpi, extension);
        if (o.seconds < 0) {
            state.SkipWithError("save failed");
            return;
        }
        state.SetIterationTime(o.seconds);
        peak = std::max(peak, o.peakMb);
        cpu += o.cpuSeconds;
    }
    state.counters["peak_MB"] = peak;
    state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
}

// The TIFF drawn in bands against the TIFF of the whole sheet drawn at once
// (as it was drawn before bands): same_bytes is 1 when the files are equal.
void BM_TiffBandsSameBytes(benchmark::State& state) {
    const int dpi = static_cast<int>(state.range(0));
    tw::document::CSdrDoc& doc = Drawing(dpi);
    auto save = [&](std::size_t bandBytes) {
        tw::qtgdi::SetBandBytesForTesting(bandBytes);
        const std::string path = Scratch().root + "/compare.tif";
        std::string bytes;
        if (doc.OnSaveDocument(path.c_str())) {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        std::filesystem::remove(path);
        tw::qtgdi::SetBandBytesForTesting(0);
        return bytes;
    };
    bool same = false;
    for (auto _ : state) {
        const std::string whole = save(std::size_t(1) << 40), banded = save(0);
        same = !whole.empty() && whole == banded;
        // TW_BENCH_TIFF_OUT=dir keeps the file, to be compared with another build's.
        if (const char* out = std::getenv("TW_BENCH_TIFF_OUT"))
            std::ofstream(std::string(out) + "/drawing" + std::to_string(dpi) + ".tif", std::ios::binary) << banded;
    }
    state.counters["same_bytes"] = same ? 1 : 0;
}

void BM_SaveRvx(benchmark::State& state) { Save(state, ".rvx"); }
void BM_SaveTiff(benchmark::State& state) { Save(state, ".tif"); }
BENCHMARK(BM_SaveRvx)->Arg(300)->Arg(400)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveTiff)->Arg(300)->Arg(400)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffBandsSameBytes)->Arg(300)->Arg(400)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // TW_BENCH_THREADS=n draws on n threads (default: the cores).
    if (const char* threads = std::getenv("TW_BENCH_THREADS")) tw::gdi::parallel_testing::SetThreads(std::atoi(threads));
    tw::gdi::InstallBitmapSurfaceFactory(tw::qtgdi::MakeQtBitmapSurface);
    // TW_BAND_MB=n holds n megabytes of bands at a time (default 32).
    if (const char* mb = std::getenv("TW_BAND_MB")) tw::qtgdi::SetBandBytesForTesting(std::size_t(std::atoi(mb)) << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

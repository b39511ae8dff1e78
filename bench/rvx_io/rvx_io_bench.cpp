// Writing and reading an A0 drawing at 400 dpi (18708 x 13228 pixels) with
// three raster layers and 100,000 entities as ".rvx", through a real file:
// seconds, MB/s of the file and the process's peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "document/sdr_doc.h"
#include "entities/elem_basic.h"
#include "entities/elem_poly.h"
#include "entities/elem_text.h"
#include "platform/fileio/file.h"
#include "platform/rasterkit/rasterkit.h"
#include "settings/app_folders.h"
#include "settings/settings.h"
#include "settings/temp_folder.h"
#include "settings/units.h"

namespace {

// Builds one document with three painted raster layers and a grid of entities, then times saving
// it to a file and loading it back. The document is made on first use and shared by both
// benchmarks, after a private user folder and the settings are in place. The read benchmark saves
// its own input before its loop, so it can run without the write benchmark, and deletes the file
// at its end.
constexpr int kEntities = 100000;

// The process id keeps runs at the same time from writing to the same file.
std::string ScratchPath() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/tw_bench_rvx_io_" + std::to_string(getpid()) + ".rvx";
}

// On Linux ru_maxrss is in kilobytes and is the highest value since the process started, so
// building the drawing counts too.
double PeakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// Line work of a scanned drawing: a frame, a grid of thin lines, short
// strokes and filled marks, different on each layer.
void PaintLayer(CRasterLayer& layer, unsigned seed) {
    TPicture* p = layer.m_hCurrent;
    const int w = p->columns, h = p->rows;
    std::mt19937 rng(seed);
    FillRectangleTPicture(p, 50, 50, w - 51, 57, 1);
    FillRectangleTPicture(p, 50, h - 58, w - 51, h - 51, 1);
    FillRectangleTPicture(p, 50, 50, 57, h - 51, 1);
    FillRectangleTPicture(p, w - 58, 50, w - 51, h - 51, 1);
    // The seed shifts the grid by 40 pixels, so the lines of the three layers start at 400, 440
    // and 480 and don't coincide.
    for (int x = 400 + static_cast<int>(seed) * 40; x < w - 400; x += 600) FillRectangleTPicture(p, x, 400, x + 2, h - 400, 1);
    for (int y = 400 + static_cast<int>(seed) * 40; y < h - 400; y += 600) FillRectangleTPicture(p, 400, y, w - 400, y + 2, 1);
    for (int i = 0; i < 40000; ++i) {
        const int x = static_cast<int>(rng() % (w - 200)) + 100, y = static_cast<int>(rng() % (h - 200)) + 100;
        const int len = static_cast<int>(rng() % 150) + 10;
        if (i % 3 == 0) DrawThinLineTPicture(p, x, y, x + len, y + len / 3, 1);
        else if (i % 3 == 1) FillRectangleTPicture(p, x, y, x + 3, y + len, 1);
        else DrawFilledCircleTPicture(p, x, y, 4 + len % 6, 1);
    }
    // The pixels were written directly into the picture, so the layer's empty flag is cleared by
    // hand.
    layer.m_bEmpty = 0;
}

std::unique_ptr<tw::CElement> MakeEntity(int i, int layer) {
    // 400 columns and 250 rows end at x = 1137.2 and y = 767, within a landscape A0 sheet of 1189
    // x 841 mm. Entity 1234 is in column 34 of row 3, at (115.2, 29), and is a polyline, as 1234 %
    // 5 = 4.
    const double x = 20 + (i % 400) * 2.8, y = 20 + (i / 400) * 3.0;
    std::unique_ptr<tw::CElement> e;
    switch (i % 5) {
    case 0: {
        auto l = std::make_unique<tw::CElemLine>();
        l->m_start = {x, y};
        l->m_end = {x + 2, y + 1.5};
        e = std::move(l);
        break;
    }
    case 1: {
        auto a = std::make_unique<tw::CElemArc>();
        a->m_center = {x, y};
        a->m_radius = 1;
        a->m_start = {x + 1, y};
        a->m_end = {x, y - 1};
        e = std::move(a);
        break;
    }
    case 2: {
        auto c = std::make_unique<tw::CElemCirc>();
        c->m_center = {x, y};
        c->m_radius = 0.8;
        e = std::move(c);
        break;
    }
    case 3: {
        auto t = std::make_unique<tw::CElemText>();
        t->m_text = "R12.5";
        t->m_pos = {x, y};
        t->m_textWidth = 2;
        t->m_height = 1.5;
        e = std::move(t);
        break;
    }
    default: {
        auto p = std::make_unique<tw::CElemPoly>();
        for (int k = 0; k < 5; ++k) p->AppendVertex(x + k * 0.5, y + (k % 2), 0);
        e = std::move(p);
        break;
    }
    }
    e->m_layer = layer;
    return e;
}

// A user folder of its own with the scratch folder the undo store needs.
struct Folders {
    std::string root;
    Folders() {
        std::string tmpl = std::filesystem::temp_directory_path().string() + "/tw_bench_rvx_io_XXXXXX";
        // mkdtemp fills in the name inside tmpl, which root then copies. On failure root stays
        // empty, and the destructor then removes nothing.
        root = ::mkdtemp(tmpl.data()) ? tmpl : "";
        tw::settings::MakeUserFolder(root + "/data/", root + "/user/");
        tw::settings::InitTempFolder();
    }
    ~Folders() {
        // Undoes the constructor in reverse: the temp folder is closed before the tree that holds
        // it is deleted.
        tw::settings::ExitTempFolder();
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
};

// The drawing, made once.
tw::document::CSdrDoc& Drawing() {
    // Constructed before doc and therefore destroyed after it, so the folders still exist while
    // the document is torn down.
    static Folders folders;
    static std::unique_ptr<tw::document::CSdrDoc> doc = [] {
        // The settings are fixed before OnNewDocument, which is given no paper size or resolution
        // of its own.
        tw::settings::ResetSettings();
        tw::settings::Settings& s = tw::settings::CurrentSettings();
        s.dpi = 400;
        s.paper.index = 5;  // A0
        s.paper.orientation = 1;
        tw::document::document_testing::SetFirstNewDocumentDone(true);
        auto d = std::make_unique<tw::document::CSdrDoc>();
        // The loop below needs layers 0 to 2, so a failure here ends the program.
        if (!d->OnNewDocument() || !d->AddLayer("B", 4, 0) || !d->AddLayer("C", 6, 0)) std::abort();
        for (int i = 0; i < 3; ++i) PaintLayer(*d->GetLayer(i), static_cast<unsigned>(i));
        // Entities are dealt to the layers in turn: 33334 to layer 0 and 33333 to each of the
        // others.
        for (int i = 0; i < kEntities; ++i) d->m_elemList.AddElement(MakeEntity(i, i % 3));
        return d;
    }();
    return *doc;
}

void Report(benchmark::State& state, std::int64_t bytes) {
    // bytes is the size of one file, so it is multiplied by the iterations to give a rate.
    state.SetBytesProcessed(bytes * state.iterations());
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peak_MB"] = PeakMegabytes();
}

void BM_WriteRvx(benchmark::State& state) {
    tw::document::CSdrDoc& doc = Drawing();
    const std::string path = ScratchPath();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        if (!doc.WriteRvx(path.c_str())) state.SkipWithError("write failed");
        state.PauseTiming();
        // The length can be read only once the file is written, and the timer is stopped
        // meanwhile.
        bytes = tw::PosixFile(path, tw::PosixFile::ReadOnly).GetLength();
        state.ResumeTiming();
    }
    Report(state, bytes);
}
// Three iterations are fixed, and real time is used because waiting for the disk costs no CPU
// time.
BENCHMARK(BM_WriteRvx)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ReadRvx(benchmark::State& state) {
    const std::string path = ScratchPath();
    if (!Drawing().WriteRvx(path.c_str())) {
        state.SkipWithError("write failed");
        return;
    }
    const std::int64_t bytes = tw::PosixFile(path, tw::PosixFile::ReadOnly).GetLength();
    for (auto _ : state) {
        state.PauseTiming();
        // A new document per iteration, so that reading starts from an empty one. Making, closing
        // and freeing it are left out of the time.
        auto doc = std::make_unique<tw::document::CSdrDoc>();
        state.ResumeTiming();
        // The layer and entity counts are checked as well, so a file read in part counts as a
        // failure.
        if (!doc->ReadRvx(path.c_str()) || doc->GetLayerCount() != 3 || doc->m_elemList.GetCount() != kEntities)
            state.SkipWithError("read failed");
        state.PauseTiming();
        doc->OnCloseDocument();
        doc.reset();
        state.ResumeTiming();
    }
    Report(state, bytes);
    unlink(path.c_str());
}
BENCHMARK(BM_ReadRvx)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

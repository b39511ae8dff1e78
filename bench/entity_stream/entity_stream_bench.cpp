// Writing and reading a drawing of 1,000,000 mixed elements as a version 3
// entity stream through a real file, and the list's memory per element.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "entities/elem_basic.h"
#include "entities/elem_ellipse.h"
#include "entities/elem_fill.h"
#include "entities/elem_guide.h"
#include "entities/elem_list.h"
#include "entities/elem_poly.h"
#include "entities/elem_text.h"
#include "entities/font_table.h"
#include "platform/fileio/file.h"

namespace {

// Fill's loop count and the divisor in BM_MemoryPerElement both use this value, so the bytes per
// element stay right if it changes.
constexpr int kElements = 1000000;

std::unique_ptr<tw::CElement> MakeElement(int i) {
    // Integer division gives the row and the remainder the column: i = 12345 gives x = 345, y = 12
    // and, by its last digit 5, a polyline. As 1000 is a multiple of 10, each kind keeps to its
    // own columns.
    const double x = i % 1000, y = i / 1000;
    switch (i % 10) {
    case 0: {
        auto e = std::make_unique<tw::CElemLine>();
        e->m_start = {x, y};
        e->m_end = {x + 5, y + 3};
        return e;
    }
    case 1: {
        auto e = std::make_unique<tw::CElemArc>();
        e->m_center = {x, y};
        e->m_radius = 2;
        e->m_start = {x + 2, y};
        e->m_end = {x, y - 2};
        return e;
    }
    case 2: {
        auto e = std::make_unique<tw::CElemCirc>();
        e->m_center = {x, y};
        e->m_radius = 1.5;
        return e;
    }
    case 3: {
        auto e = std::make_unique<tw::CElemArrow>();
        e->m_pts[0] = {x, y};
        e->m_pts[1] = {x + 1, y + 0.3};
        e->m_pts[2] = {x + 1, y - 0.3};
        return e;
    }
    case 4: {
        auto e = std::make_unique<tw::CElemText>();
        e->m_text = "R12.5";
        e->m_pos = {x, y};
        e->m_textWidth = 6;
        e->m_height = 2.5;
        return e;
    }
    case 5: {
        auto e = std::make_unique<tw::CElemPoly>();
        // k % 2 alternates the height, giving the zigzag (x, y), (x + 1, y + 1), (x + 2, y), (x +
        // 3, y + 1).
        for (int k = 0; k < 4; ++k) e->AppendVertex(x + k, y + (k % 2), 0);
        return e;
    }
    case 6: {
        auto e = std::make_unique<tw::CElemOval>();
        e->m_center = {x, y};
        e->m_rx = 3;
        e->m_ry = 1;
        e->m_rotation = 0.3;
        return e;
    }
    case 7: {
        auto e = std::make_unique<tw::CElemEArc>();
        e->m_center = {x, y};
        e->m_rx = 3;
        e->m_ry = 1;
        // The ends sit on the ellipse's axes, m_rx to the right of the centre and m_ry below it,
        // so they must change with the radii.
        e->m_start = {x + 3, y};
        e->m_end = {x, y - 1};
        return e;
    }
    case 8: {
        auto e = std::make_unique<tw::CElemFill>();
        auto loop = std::make_unique<tw::CElemFillLoop>();
        loop->SetPattern(1);
        // The offsets trace a square of side 2 from (x, y), and the fifth point repeats the first
        // to close it.
        for (tw::CDPoint p : {tw::CDPoint{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}) loop->AppendPoint(x + p.x, y + p.y);
        e->AddLoop(std::move(loop));
        return e;
    }
    default: {
        auto e = std::make_unique<tw::CElemCLine>();
        // x is not used here, so the 100 elements of this kind in one row are identical.
        e->m_p1 = {0, y};
        e->m_p2 = {1000, y};
        return e;
    }
    }
}

// Appends without clearing, so callers pass an empty list to get exactly kElements.
void Fill(tw::CElemList& list) {
    for (int i = 0; i < kElements; ++i) list.AddElement(MakeElement(i));
}

std::string ScratchPath() {
    const char* dir = std::getenv("TMPDIR");
    // The process id keeps two runs at the same time apart. Within one process the write and read
    // benchmarks share the path, and each removes the file when done.
    return std::string(dir ? dir : "/tmp") + "/tw_bench_entity_stream_" + std::to_string(getpid()) + ".rvx";
}

void BM_WriteV3(benchmark::State& state) {
    tw::CElemList list;
    Fill(list);
    const std::string path = ScratchPath();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        // Truncating makes each pass start from an empty file. The file object goes out of scope
        // at the end of the pass, so closing it is timed too.
        tw::PosixFile f(path, tw::PosixFile::CreateTruncate);
        list.Write(f);
        bytes = f.GetLength();
    }
    state.SetBytesProcessed(bytes * state.iterations());
    state.counters["stream_bytes"] = static_cast<double>(bytes);
    unlink(path.c_str());
}
// Wall time is reported so that waiting on the file counts, which CPU time would leave out.
BENCHMARK(BM_WriteV3)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_ReadV3(benchmark::State& state) {
    const std::string path = ScratchPath();
    {
        // This scope ends before the timed loop, so the source list is freed and the file object
        // destroyed before the first read.
        tw::CElemList list;
        Fill(list);
        tw::PosixFile f(path, tw::PosixFile::CreateTruncate);
        list.Write(f);
    }
    std::int64_t bytes = 0;
    for (auto _ : state) {
        tw::PosixFile f(path, tw::PosixFile::ReadOnly);
        bytes = f.GetLength();
        // A new list for each pass keeps elements from adding up; its destruction at the end of
        // the pass falls within the measured time.
        tw::CElemList list;
        if (!list.Read(f)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(list.GetCount());
    }
    state.SetBytesProcessed(bytes * state.iterations());
    unlink(path.c_str());
}
BENCHMARK(BM_ReadV3)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Heap bytes the list takes per element (elements, their data and the item array).
void BM_MemoryPerElement(benchmark::State& state) {
    double perElement = 0;
    for (auto _ : state) {
        // mallinfo2 has size_t counters, where the int fields of mallinfo would overflow at 2 GiB.
        // The list is created after this reading, so its own object is counted as well.
        const std::size_t before = mallinfo2().uordblks;
        auto list = std::make_unique<tw::CElemList>();
        Fill(*list);
        const std::size_t after = mallinfo2().uordblks;
        perElement = static_cast<double>(after - before) / kElements;
        // Freeing a million elements is kept out of the time, which then covers building the list.
        // The second heap reading has to come before the reset.
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_element"] = perElement;
}
BENCHMARK(BM_MemoryPerElement)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

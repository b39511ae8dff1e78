// Reading DXF text: a drawing of many lines and polylines, and the same
// lines reached through nested block inserts.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/dxfread/dxfread.h"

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

}  // namespace

BENCHMARK_MAIN();

// INI profile parsing: time and heap per line of large files, and reading
// every settings key once the file has been read.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/profile/profile.h"
#include "settings/app_folders.h"
#include "settings/settings.h"

namespace {

std::size_t HeapInUse() { return mallinfo2().uordblks; }

// A profile of `lines` lines: section headers every 1000 lines, keys between.
std::string ManyLines(std::size_t lines) {
    std::string text;
    for (std::size_t i = 0; i < lines; ++i)
        text += i % 1000 == 0 ? "[Section" + std::to_string(i / 1000) + "]\n" : "Key" + std::to_string(i) + "=value\n";
    return text;
}

void BM_ParseAtTheLineLimit(benchmark::State& state) {
    const std::string text = ManyLines(tw::ProfileFile::kMaxLines);
    std::size_t heap = 0;
    for (auto _ : state) {
        const std::size_t before = HeapInUse();
        tw::ProfileFile f;
        benchmark::DoNotOptimize(f.Parse(text));
        heap = HeapInUse() - before;
        benchmark::DoNotOptimize(f.GetString("Section1000", "Key1000999"));
    }
    state.counters["heap_MB"] = static_cast<double>(heap) / (1 << 20);
    state.counters["heap_bytes_per_line"] = static_cast<double>(heap) / tw::ProfileFile::kMaxLines;
    state.counters["text_MB"] = static_cast<double>(text.size()) / (1 << 20);
}
BENCHMARK(BM_ParseAtTheLineLimit)->Unit(benchmark::kMillisecond);

// 8 MB of blank lines, refused by its line count.
void BM_RefuseEightMegabytesOfBlankLines(benchmark::State& state) {
    const std::string text(8 << 20, '\n');
    for (auto _ : state) {
        tw::ProfileFile f;
        benchmark::DoNotOptimize(f.Parse(text));
    }
}
BENCHMARK(BM_RefuseEightMegabytesOfBlankLines)->Unit(benchmark::kMillisecond);

// The main frame's readers over a settings file of 10,000 text-stack items.
void BM_ReadAllSettings(benchmark::State& state) {
    using namespace tw::settings;
    const std::string root = std::filesystem::temp_directory_path() / "tw_bench_profile";
    std::filesystem::remove_all(root);
    MakeUserFolder(root + "/data/", root + "/user/");
    {
        std::ofstream out(Folders().settingsFile, std::ios::binary);
        out << "[TracewrightSettings]\nUnit=1\nDPI=400000\nSpeckle=5000,5000\nColors=0,0,4,12,0\n"
               "HatchStyle=45000,10000,45000,135000,10000,10000,45000,3000,10000,0,16000,0,1600,1600,0,18000,"
               "28000,2000,2000,0,18000,28000,2000,2000,45000,3000,10000,50000\n[TextStack]\nTStackCount=10000\n";
        for (int i = 1; i <= 10000; ++i) out << "TStackItem" << i << "=text " << i << "\n";
    }
    ReloadSettingsFile();
    for (auto _ : state) {
        ReadAllSettings();
        std::vector<std::string> items;
        ReadTextStack(items);
        benchmark::DoNotOptimize(items.size());
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_ReadAllSettings)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

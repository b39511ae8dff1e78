// 編集 > DXF/DWGファイル追加 as a user meets it: the program's view (1280 x
// 900, offscreen) over an A4 sheet with the real tool manager; the file
// choice answered with a DXF that gives lines/1000 thousand lines: a block
// of 1000 lines inserted as a grid (BM_ImportAndPlace, a 40 KB file), the
// same lines written out (BM_ImportAndPlaceWritten), or bare LINE records
// up to the entity limit (BM_ImportAndPlaceBareLines, every value left at
// its default). import is the start of the tool up to the outline at the
// cursor (the read and the first conversion); place is the click that
// inserts the drawing until the event loop has nothing left to do (the
// view drawn). peak_mb: the process's peak resident memory after the run
// (run a case alone for its own), start_mb the resident memory before the
// import (both in MiB), refused 1 when the import refused the file.
// The goal: placing what the import read takes a few seconds at most.
// With a file as its argument, the bench imports and places that file once
// (BM_ImportAndPlaceFile).
//   bench_dxf_place [benchmark flags] [file.dxf]
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../../tests/support/modal_runner.h"
#include "document/sdr_doc.h"
#include "exchange/dxf_import.h"
#include "platform/dxfread/dxfread.h"
#include "settings/active_document.h"
#include "settings/app_folders.h"
#include "settings/settings.h"
#include "settings/temp_folder.h"
#include "tools/draw/draw_tools.h"
#include "tools/draw/dxf_add_tool.h"
#include "tools/op_cmd_manager.h"
#include "view/sdr_view.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Folders {
    std::string root;
    Folders() {
        std::string tmpl = std::filesystem::temp_directory_path().string() + "/tw_bench_dxf_place_XXXXXX";
        root = ::mkdtemp(tmpl.data()) ? tmpl : "";
        tw::settings::InitSettings(TW_SOURCE_DIR "/data/", root + "/user/");
        tw::settings::InitTempFolder();
        tw::settings::ReadAllSettings();
        tw::settings::SetActiveDocumentSource(tw::document::ActiveDocumentSource);
        tw::document::document_testing::SetFirstNewDocumentDone(true);
        tw::tools::RegisterDrawTools();
    }
    ~Folders() {
        tw::settings::ExitTempFolder();
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
};

Folders& TheFolders() {
    static Folders folders;
    return folders;
}

// Block B holds 1000 short lines; the INSERT puts it columns x rows times,
// 10 mm apart.
std::string WriteGrid(int columns, int rows) {
    std::string s = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nB\n70\n0\n10\n0\n20\n0\n30\n0\n";
    char line[160];
    for (int i = 0; i < 1000; ++i) {
        const double x = i * 0.01;
        s.append(line, static_cast<std::size_t>(std::snprintf(line, sizeof line,
                                                              "0\nLINE\n8\n0\n10\n%.2f\n20\n0\n11\n%.2f\n21\n5\n", x, x)));
    }
    s += "0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n8\n0\n2\nB\n10\n0\n20\n0\n70\n" +
         std::to_string(columns) + "\n71\n" + std::to_string(rows) + "\n44\n10\n45\n10\n0\nENDSEC\n0\nEOF\n";
    const std::string path = TheFolders().root + "/grid_" + std::to_string(columns) + "x" + std::to_string(rows) + ".dxf";
    std::ofstream(path, std::ios::binary) << s;
    return path;
}

// The grid's lines, each written out.
std::string WriteDxf(int columns, int rows) {
    const std::string path = TheFolders().root + "/lines_" + std::to_string(columns) + "x" + std::to_string(rows) + ".dxf";
    std::ofstream out(path, std::ios::binary);
    out << "0\nSECTION\n2\nENTITIES\n";
    char line[160];
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < columns; ++col)
            for (int i = 0; i < 1000; ++i) {
                const double x = col * 10 + i * 0.01, y = row * 10;
                const int n = std::snprintf(line, sizeof line, "0\nLINE\n8\n0\n10\n%.2f\n20\n%.0f\n11\n%.2f\n21\n%.0f\n", x, y,
                                            x, y + 5);
                out.write(line, n);
            }
    out << "0\nENDSEC\n0\nEOF\n";
    return path;
}

// n bare LINE records (7 bytes each): every line from (0, 0) to (0, 0).
std::string WriteBareLines(int n) {
    const std::string path = TheFolders().root + "/bare_" + std::to_string(n) + ".dxf";
    std::ofstream out(path, std::ios::binary);
    out << "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < n; ++i) out << "0\nLINE\n";
    out << "0\nENDSEC\n0\nEOF\n";
    return path;
}

void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

void Mouse(QWidget* w, QEvent::Type type, const QPoint& at) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

long ResidentKilobytes() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

void ImportAndPlace(benchmark::State& state, const std::string& path) {
    const double startMb = static_cast<double>(ResidentKilobytes()) / 1024.0;
    bool refused = false;
    tw::testing::ScopedModalRunner runner([&](tw::ui::Dialog& d) {
        if (d.objectName() != "376") return tw::ui::Dialog::kCancel;
        d.findChild<QLineEdit*>("1152")->setText(QString::fromStdString(path));
        return tw::testing::ScopedModalRunner::PressOk(d);
    });
    double import = 0, place = 0;
    long long placed = 0;
    for (auto _ : state) {
        auto doc = std::make_unique<tw::document::CSdrDoc>();
        if (!doc->OnNewDocument()) std::abort();
        tw::document::SetActiveSdrDoc(doc.get());
        auto manager = std::make_unique<tw::tools::COpCmdManager>(doc.get());
        tw::tools::COpCmdManager& tools = *manager;
        doc->SetTools(std::move(manager));
        auto view = std::make_unique<tw::view::CSdrView>(*doc);
        view->resize(1280, 900);
        view->show();
        view->OnInitialUpdate();
        Settle();
        QWidget* area = view->viewport();

        auto start = Clock::now();
        tools.OnCommand(tw::tools::kCmdDxfAddFile);
        Mouse(area, QEvent::MouseMove, {300, 400});
        Settle();
        import += Seconds(start);
        refused = tw::exchange::DxfEngine().GetStatus().code == tw::dxfread::kStatusTooLarge;

        start = Clock::now();
        Mouse(area, QEvent::MouseButtonPress, {320, 420});
        Mouse(area, QEvent::MouseButtonRelease, {320, 420});
        Settle();
        const double s = Seconds(start);
        place += s;
        state.SetIterationTime(s);
        placed = doc->m_elemList.GetCount();

        doc->SetTools(nullptr);
        view.reset();
        tw::document::SetActiveSdrDoc(nullptr);
        doc.reset();
    }
    const double n = static_cast<double>(state.iterations());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["import_s"] = import / n;
    state.counters["place_s"] = place / n;
    state.counters["lines"] = static_cast<double>(placed);
    state.counters["peak_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["start_mb"] = startMb;
    state.counters["refused"] = refused ? 1 : 0;
    state.counters["file_mb"] = static_cast<double>(std::filesystem::file_size(path)) / 1048576.0;
    state.SetLabel("goal: place_s a few seconds");
}

void BM_ImportAndPlace(benchmark::State& state) {
    const int columns = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
    ImportAndPlace(state, WriteGrid(columns, rows));
}

void BM_ImportAndPlaceWritten(benchmark::State& state) {
    const int columns = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
    ImportAndPlace(state, WriteDxf(columns, rows));
}

void BM_ImportAndPlaceBareLines(benchmark::State& state) {
    ImportAndPlace(state, WriteBareLines(static_cast<int>(state.range(0))));
}

// Grids of 676,000, 1,369,000, 2,704,000 and 4,000,000 lines, each placed once.
void Grids(benchmark::internal::Benchmark* b) {
    b->ArgNames({"columns", "rows"})
        ->Args({26, 26})
        ->Args({37, 37})
        ->Args({52, 52})
        ->Args({40, 100})
        ->Unit(benchmark::kSecond)
        ->UseManualTime()
        ->Iterations(1);
}
BENCHMARK(BM_ImportAndPlace)->Apply(Grids);
BENCHMARK(BM_ImportAndPlaceWritten)->Apply(Grids);
BENCHMARK(BM_ImportAndPlaceBareLines)->ArgNames({"lines"})->Arg(4'000'000)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TheFolders();
    benchmark::Initialize(&argc, argv);
    if (argc == 2) {
        const std::string file = argv[1];
        benchmark::RegisterBenchmark("BM_ImportAndPlaceFile", [file](benchmark::State& state) {
            ImportAndPlace(state, file);
        })->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
        --argc;
    }
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// A long save shows the progress bar after half a second and keeps the
// program's windows served meanwhile; the file is what a quick save writes.
#include <QProgressDialog>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/app_fixture.h"
#include "app/doc_manager.h"
#include "entities/elem_basic.h"
#include "platform/gdi/bitmap_surface.h"
#include "platform/qt/qt_bitmap_surface.h"

namespace tw::app::testing {
namespace {

std::vector<char> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program's Qt surface, slowed: each flush takes 0.7 s, as on a large sheet.
class SlowSurface : public gdi::BitmapSurface {
public:
    explicit SlowSurface(std::unique_ptr<gdi::BitmapSurface> inner) : inner_(std::move(inner)) {}
    gdi::Dc& GetDc() override { return inner_->GetDc(); }
    bool Flush() override {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        return inner_->Flush();
    }

private:
    std::unique_ptr<gdi::BitmapSurface> inner_;
};

std::unique_ptr<gdi::BitmapSurface> MakeSlowSurface(gdi::Dib& target) {
    auto inner = qtgdi::MakeQtBitmapSurface(target);
    if (!inner) return nullptr;
    return std::make_unique<SlowSurface>(std::move(inner));
}

QProgressDialog* ShownBar() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("SaveProgress") && w->isVisible()) return static_cast<QProgressDialog*>(w);
    return nullptr;
}

class SaveProgressAppTest : public AppTest {};

TEST_F(SaveProgressAppTest, ASlowSaveShowsTheBarWhileItRunsAndWritesTheSameFile) {
    ASSERT_TRUE(Start());
    Frame().resize(900, 700);
    Frame().show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(Send(57600));  // a new drawing
    document::CSdrDoc* doc = app_->Documents()->ActiveDocument();
    ASSERT_NE(doc, nullptr);
    for (int i = 0; i < 200; ++i) {
        auto line = std::make_unique<CElemLine>();
        line->m_start = {10.0 + i, 10};
        line->m_end = {10.0 + i, 60.0 + i % 7};
        doc->m_elemList.AddElement(std::move(line));
    }
    const std::string quick = root_ + "/quick.tif", slow = root_ + "/slow.tif";
    ASSERT_EQ(doc->OnSaveDocument(quick.c_str()), 1);
    EXPECT_EQ(ShownBar(), nullptr) << "a quick save shows no bar";

    // What the program does while the slow save runs, seen from a timer.
    int served = 0, shownValue = -1;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ++served;
        if (QProgressDialog* bar = ShownBar(); bar && shownValue < 0) {
            shownValue = bar->value();
            EXPECT_EQ(bar->labelText(), QStringLiteral("slow.tif"));
            // TW_SHOTS: a folder to keep a picture of the bar in, for a look at it.
            if (const QByteArray shots = qgetenv("TW_SHOTS"); !shots.isEmpty())
                bar->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/save_progress.png"));
        }
    });
    watch.start();
    gdi::InstallBitmapSurfaceFactory(MakeSlowSurface);
    const auto t0 = std::chrono::steady_clock::now();
    const int ok = doc->OnSaveDocument(slow.c_str());
    const auto took = std::chrono::steady_clock::now() - t0;
    gdi::InstallBitmapSurfaceFactory(qtgdi::MakeQtBitmapSurface);
    watch.stop();

    ASSERT_EQ(ok, 1);
    EXPECT_GE(took, std::chrono::milliseconds(1400));
    EXPECT_GT(served, 0) << "the event loop was served during the save";
    EXPECT_GT(shownValue, 0) << "the bar appeared and had moved on";
    EXPECT_EQ(ShownBar(), nullptr) << "the bar goes with the save";
    EXPECT_EQ(ReadAll(slow), ReadAll(quick));
}

}  // namespace
}  // namespace tw::app::testing

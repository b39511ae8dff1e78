// Scanning a page into a new drawing: the sheet chosen for the scan, the
// resolution's fallback, the defaults put back, the drawing that takes the
// scan; with a scanner of the test's own and with SANE's test backend.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/app_commands.h"
#include "app/doc_manager.h"
#include "app_fixture.h"
#include "dialog_driver.h"
#include "dialogs/new_scan_dialog.h"
#include "dialogs/scanner_select_dialog.h"
#include "platform/rasterkit/rasterkit.h"
#include "platform/scan/scanner.h"
#include "platform/ui/action_registry.h"
#include "settings/temp_folder.h"

namespace tw::app {
namespace {

using testing::AppTest;
using testing::OnNextModal;

TEST(ScanSheet, TheSmallestSheetThatHoldsTheScanStrictly) {
    struct Case {
        int height, width, index, orientation;
    } cases[] = {
        {296, 209, 1, 0},    // A4 portrait
        {210, 297, 7, 1},    // exactly A4 does not fit; A3 leaves more room than B4
        {209, 296, 1, 1},
        {100, 80, 0, 0},     // A5
        {1028, 1456, 12, 1},  // B0's own size is past B0
        {1027, 1455, 11, 1},
        {1500, 100, 12, 0},
        {100, 100, 0, 1},    // square: landscape
        {250, 360, 7, 1},    // B4 (A3 would leave more)
    };
    for (const Case& c : cases) {
        const ScanSheet s = ChooseScanSheet(c.height, c.width);
        EXPECT_EQ(s.paperIndex, c.index) << c.height << " x " << c.width;
        EXPECT_EQ(s.orientation, c.orientation) << c.height << " x " << c.width;
    }
}

TEST(ScanSheet, AResolutionOutside30To2000GivesTheFallback) {
    const struct {
        double reported, expected;
    } cases[] = {{0, 300}, {2400, 300}, {29.9, 300}, {30, 30}, {2000, 2000}, {2000.5, 300}, {NAN, 300}, {400, 400}};
    for (const auto& c : cases) EXPECT_EQ(ScanResolutionOrFallback(c.reported, 300), c.expected) << c.reported;
}

// A scanner that hands out one picture: a black frame one pixel wide.
class FakeScanner : public scan::Scanner {
public:
    bool Available() override { return true; }
    std::vector<scan::ScanDevice> Devices() override {
        return {{"fake:a", "Kelvo", "Flat", "flatbed scanner"}, {"fake:b", "Kelvo", "Feeder", "sheetfed scanner"}};
    }
    std::optional<scan::ScannedImage> Acquire(double dpi, std::string*) override {
        askedDpi = dpi;
        const int w = width, h = height, bpl = (w + 7) / 8;
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(bpl * h), 0);
        auto set = [&](int x, int y) { rows[static_cast<std::size_t>(y * bpl + x / 8)] |= 0x80 >> (x % 8); };
        for (int x = 0; x < w; ++x) set(x, 0), set(x, h - 1);
        for (int y = 0; y < h; ++y) set(0, y), set(w - 1, y);
        scan::ScannedImage image;
        image.resolution = reported;
        image.dib = scan::PackMonoDib(rows, w, h, bpl, 1, reported);
        return image;
    }
    int width = 160, height = 240;
    double reported = 0;
    double askedDpi = 0;
};

class ScanCommandTest : public AppTest {
protected:
    // SANE reads where its configuration lies once per process, at the
    // first start (the menus' update may be it): SANE's test backend alone,
    // its "Grid" picture on 40 x 50 mm.
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/tw_sane_XXXXXX";
        saneFolder_ = ::mkdtemp(tmpl);
        std::ofstream(saneFolder_ + "/dll.conf") << "test\n";
        std::ofstream(saneFolder_ + "/test.conf") << "number_of_devices 1\nmode Gray\ndepth 8\nresolution 50.0\n"
                                                  << "test-picture \"Grid\"\nbr_x 40.0\nbr_y 50.0\n";
        ::setenv("SANE_CONFIG_DIR", saneFolder_.c_str(), 1);
    }
    static void TearDownTestSuite() {
        ::unsetenv("SANE_CONFIG_DIR");
        std::filesystem::remove_all(saneFolder_);
    }
    static inline std::string saneFolder_;

    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(Start());
        scan::InstallScanner(&scanner_);
        Hooks().runNewDocumentDialog = [this](document::NewDocumentValues& v) {
            shown_ = v;
            ++newDocumentDialogs_;
            return newDocumentOk_;
        };
    }
    void TearDown() override {
        scan::InstallScanner(nullptr);
        AppTest::TearDown();
    }
    bool Enabled(int id) {
        app_->Actions().UpdateAction(id);
        return app_->Actions().Action(id)->isEnabled();
    }
    // Runs 33304 and answers dialog 378 with dpi (0: cancel); the shown value comes back.
    QString Scan(const QString& dpi) {
        QString shown;
        OnNextModal<dialogs::CDlgNewScan>([&shown, dpi](dialogs::CDlgNewScan* d) {
            shown = d->findChild<QLineEdit*>("3501")->text();
            testing::SaveShot(d, "scan_378");
            if (dpi.isEmpty()) return d->findChild<QPushButton*>("2")->click();
            d->findChild<QLineEdit*>("3501")->setText(dpi);
            d->findChild<QPushButton*>("1")->click();
        });
        Send(33304);
        return shown;
    }
    static int BlackPixels(const document::CSdrDoc* doc, int* width = nullptr, int* height = nullptr) {
        const TPicture* p = doc->GetActiveLayer()->m_hCurrent;
        int n = 0;
        for (int y = 0; y < p->rows; ++y)
            for (int x = 0; x < p->columns; ++x) n += TPicturePixelIsBlack(p, x, y) ? 1 : 0;
        if (width) *width = p->columns;
        if (height) *height = p->rows;
        return n;
    }
    std::string ScanFile() const { return settings::MakeTempPath("_S_C_A_N.tif"); }

    FakeScanner scanner_;
    document::NewDocumentValues shown_;
    bool newDocumentOk_ = true;
};

TEST_F(ScanCommandTest, AScanBecomesANewDrawingOnItsSheetAndTheDefaultsComeBack) {
    settings::Settings& s = settings::CurrentSettings();
    s.dpi = 300;
    const settings::PaperSettings before = s.paper;
    EXPECT_TRUE(Enabled(33304));
    EXPECT_TRUE(Enabled(33305));

    // 160 x 240 pixels at 100 dpi: 40 x 60 mm, portrait on A5.
    EXPECT_EQ(Scan("100"), "300");  // the device said nothing: the default resolution
    EXPECT_EQ(scanner_.askedDpi, 300);
    ASSERT_EQ(newDocumentDialogs_, 1);
    EXPECT_EQ(shown_.dpi, 100);
    EXPECT_EQ(shown_.paperIndex, 0);
    EXPECT_EQ(shown_.landscape, 0);
    ASSERT_EQ(app_->Documents()->Documents().size(), 1u);
    document::CSdrDoc* doc = app_->Documents()->Documents().front();
    EXPECT_EQ(doc->m_dDpiX, 100);
    EXPECT_EQ(doc->m_nPaperIndex, 0);
    EXPECT_EQ(doc->m_bLandscape, 0);
    EXPECT_EQ(BlackPixels(doc), 2 * 160 + 2 * 240 - 4);
    EXPECT_FALSE(doc->GetActiveLayer()->HasSelection());
    EXPECT_NE(doc->IsModified(), 0);
    EXPECT_FALSE(std::filesystem::exists(ScanFile()));
    EXPECT_EQ(document::g_nOpenMode, 0);

    EXPECT_EQ(s.dpi, 300);
    EXPECT_EQ(s.paper.index, before.index);
    EXPECT_EQ(s.paper.width, before.width);
    EXPECT_EQ(s.paper.height, before.height);
    EXPECT_EQ(s.paper.orientation, before.orientation);
    EXPECT_TRUE(sink_.Messages().empty());
}

TEST_F(ScanCommandTest, TheDevicesResolutionIsOfferedWhenItIsOneTheDialogTakes) {
    for (auto [reported, shown] : {std::pair{2400.0, "200"}, {0.0, "200"}, {30.0, "30"}, {2000.0, "2000"}}) {
        scanner_.reported = reported;
        EXPECT_EQ(Scan({}), shown) << reported;
    }
    EXPECT_EQ(newDocumentDialogs_, 0);
    EXPECT_TRUE(app_->Documents()->Documents().empty());
}

TEST_F(ScanCommandTest, ACancelledNewDrawingLeavesTheOpenDrawingAlone) {
    document::CSdrDoc* other = app_->Documents()->OnFileNew();
    ASSERT_NE(other, nullptr);
    newDocumentOk_ = false;
    const settings::PaperSettings before = settings::CurrentSettings().paper;
    Scan("200");
    EXPECT_EQ(newDocumentDialogs_, 2);
    EXPECT_EQ(app_->Documents()->Documents(), std::vector<document::CSdrDoc*>{other});
    EXPECT_EQ(BlackPixels(other), 0);
    EXPECT_EQ(other->IsModified(), 0);
    EXPECT_EQ(settings::CurrentSettings().paper.index, before.index);
    EXPECT_FALSE(std::filesystem::exists(ScanFile()));
}

TEST_F(ScanCommandTest, TheScannerChosenIsTheOneAcquisitionsUse) {
    OnNextModal<dialogs::CDlgSelectScanner>([](dialogs::CDlgSelectScanner* d) {
        auto* list = d->findChild<QListWidget*>("devices");
        EXPECT_EQ(list->count(), 2);
        list->setCurrentRow(1);
        testing::SaveShot(d, "scan_select");
        d->findChild<QPushButton*>("1")->click();
    });
    Send(33305);
    EXPECT_EQ(scanner_.SelectedDevice(), "fake:b");
}

TEST_F(ScanCommandTest, SanesTestBackendScansItsGridIntoADrawingOf200Dpi) {
    std::unique_ptr<scan::Scanner> sane = scan::MakeSaneScanner();
    scan::InstallScanner(sane.get());
    settings::CurrentSettings().dpi = 200;
    EXPECT_EQ(Scan("200"), "200");
    scan::InstallScanner(&scanner_);
    ASSERT_EQ(app_->Documents()->Documents().size(), 1u);
    document::CSdrDoc* doc = app_->Documents()->Documents().front();
    EXPECT_EQ(doc->m_dDpiX, 200);
    double dpiX = 0, dpiY = 0;
    doc->GetActiveLayer()->GetResolution(&dpiX, &dpiY);
    EXPECT_EQ(dpiX, 200);
    int w = 0, h = 0;
    const int black = BlackPixels(doc, &w, &h);
    // 40 x 50 mm at 200 dpi (315 x 394 pixels) of grid on an empty A5 sheet
    // (1165 x 1654 pixels), pasted where the engine's origin is: bottom left.
    EXPECT_EQ(w, 1165);
    EXPECT_EQ(h, 1654);
    EXPECT_GT(black, 315 * 394 / 8);
    EXPECT_LT(black, 315 * 394 * 7 / 8);
    const TPicture* p = doc->GetActiveLayer()->m_hCurrent;
    int changes = 0;
    for (int y = h - 394; y < h; ++y)
        for (int x = 1; x < 315; ++x) changes += TPicturePixelIsBlack(p, x, y) != TPicturePixelIsBlack(p, x - 1, y);
    EXPECT_GT(changes, 394);
    EXPECT_EQ(TPicturePixelIsBlack(p, w - 2, h - 2), 0);
    EXPECT_EQ(TPicturePixelIsBlack(p, 2, 2), 0);
    EXPECT_TRUE(sink_.Messages().empty());
}

}  // namespace
}  // namespace tw::app

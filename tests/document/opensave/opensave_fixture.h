// Opening and saving with files: the format fixture with the GUI's file
// services faked (page choice, save dialog, recent list), single pages
// written by hand and joined by tiffcp, and another running copy that holds
// file locks.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "document/file_services.h"
#include "document/formats/format_fixture.h"
#include "exchange/bmp_writer.h"
#include "exchange/tiff_writer.h"
#include "platform/fileio/file_lock.h"

namespace tw::document::testing {

class FakeFileServices : public DocumentFileServices {
public:
    int ChooseTiffPage(const std::string& path, TiffPagePurpose purpose, int preselect) override {
        pageQuestions.push_back({path, purpose, preselect});
        return page;
    }
    bool RunSaveAsDialog(CSdrDoc&, SaveAsChoice& choice) override {
        proposed.push_back(choice);
        if (!answer) return false;
        choice = *answer;
        return true;
    }
    void AddToRecentFileList(const std::string& path) override { recent.push_back(path); }
    void PathNameChanged(CSdrDoc& doc) override { titles.push_back(doc.GetTitle()); }
    void BeginProgress(const std::string& path) override { progress.push_back("begin " + path); }
    void StepProgress(int percent) override {
        steps.push_back(percent);
        if (onStep) onStep();
    }
    void EndProgress() override { progress.push_back("end"); }

    struct PageQuestion {
        std::string path;
        TiffPagePurpose purpose;
        int preselect;
    };
    int page = -1;
    std::vector<PageQuestion> pageQuestions;
    std::unique_ptr<SaveAsChoice> answer;
    std::vector<SaveAsChoice> proposed;
    std::vector<std::string> recent;
    std::vector<std::string> titles;
    std::vector<std::string> progress;  // "begin path" and "end"
    std::vector<int> steps;
    std::function<void()> onStep;       // what the GUI does at a step
};

// Another running copy of the program: a child process that locks files
// as an open drawing does, until the test ends it.
class OtherCopy {
public:
    explicit OtherCopy(const std::vector<std::string>& paths) {
        int ready[2], done[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(done), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            // A copy of its own: none of the descriptors (and so none of the
            // locks) of the test's process.
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != ready[1] && fd != done[0]) ::close(fd);
            std::vector<std::unique_ptr<FileLock>> held;
            for (const std::string& p : paths) held.push_back(FileLock::Take(p));
            char c = 'y';
            for (const auto& h : held) c = h ? c : 'n';
            (void)!::write(ready[1], &c, 1);
            (void)!::read(done[0], &c, 1);
            std::_Exit(0);
        }
        char c = 0;
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, 'y');
        release_ = done[1];
        ::close(ready[0]);
        ::close(ready[1]);
        ::close(done[0]);
    }
    ~OtherCopy() {
        char c = 'x';
        (void)!::write(release_, &c, 1);
        ::close(release_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
};

class OpenSaveTest : public FormatTest {
public:
    void SetUp() override {
        FormatTest::SetUp();
        InstallFileServices(&files_);
        g_bTiffPageFlag = 0;
        g_nOpenMode = 0;
    }
    void TearDown() override {
        g_bTiffPageFlag = 0;
        g_nOpenMode = 0;
        opened_.reset();
        InstallFileServices(nullptr);
        FormatTest::TearDown();
    }

    // A single-page TIFF file of w x h pixels at dpi with the given black pixels.
    static void WritePage(const std::string& path, int w, int h, const Pixels& black, double dpi = 100) {
        MonoBitmapInfo info;
        info.header.biWidth = w;
        info.header.biHeight = h;
        const int stride = (w + 31) / 32 * 4;
        info.header.biSizeImage = static_cast<std::uint32_t>(stride * h);
        info.colors[0] = {255, 255, 255, 0};
        info.colors[1] = {0, 0, 0, 0};
        Bytes bits(static_cast<std::size_t>(stride * h), 0);
        for (auto [x, y] : black) bits[static_cast<std::size_t>((h - 1 - y) * stride + x / 8)] |= 0x80 >> (x % 8);
        ASSERT_EQ(WriteDibTiff(path, PackMonoBitmapInfo(info).data(), bits.data(), dpi, dpi, 4, 0), 1);
    }
    // Three pages of different sizes joined by tiffcp.
    std::string ThreePages(const std::string& name) {
        WritePage(Path("page1.tif"), 20, 10, {{0, 0}});
        WritePage(Path("page2.tif"), 30, 14, {{29, 13}, {3, 4}});
        WritePage(Path("page3.tif"), 10, 30, {{5, 5}});
        const std::string out = Path(name);
        EXPECT_EQ(Tool({"tiffcp", Path("page1.tif"), Path("page2.tif"), Path("page3.tif"), out}).status, 0);
        return out;
    }
    // Opens path into a new document as the program does; null when refused.
    CSdrDoc* OpenFile(const std::string& path) {
        opened_ = std::make_unique<CSdrDoc>();
        if (!opened_->OnOpenDocument(path.c_str())) opened_.reset();
        return opened_.get();
    }
    int TiffDirectories(const std::string& path) {
        const tool_test::ToolResult r = Tool({"tiffinfo", path});
        EXPECT_EQ(r.status, 0) << r.err;
        return Count(r.out, "TIFF Directory at offset");
    }
    // Black pixels of the page inside the rectangle (corners included).
    static int BlackIn(const Pixels& page, int x1, int y1, int x2, int y2) {
        int n = 0;
        for (auto [x, y] : page) n += x >= x1 && x <= x2 && y >= y1 && y <= y2;
        return n;
    }

    // Files "TRW*.tif" left in the scratch folder.
    static int ScratchTiffs() {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(settings::TempFolder()))
            n += e.path().filename().string().rfind("TRW", 0) == 0;
        return n;
    }

    FakeFileServices files_;
    std::unique_ptr<CSdrDoc> opened_;
};

}  // namespace tw::document::testing

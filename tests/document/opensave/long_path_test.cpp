// Long paths: a drawing in deep folders with Japanese names keeps every
// layer's raster through save and reopen, and a path too long to be handed
// to the raster engine is refused before anything is written.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "document/opensave/opensave_fixture.h"

namespace tw::document::testing {
namespace {

class LongPathTest : public OpenSaveTest {
public:
    // A path of exactly `bytes` bytes under the test's folder, ending in
    // fileName, through folders with Japanese names (made here).
    std::string JapanesePath(std::size_t bytes, const std::string& fileName) {
        const std::string folder = "図面保管庫の第一設計部";  // 33 bytes
        std::string path = root_;
        while (path.size() + 1 + folder.size() + 1 + 20 + fileName.size() <= bytes) path += "/" + folder;
        const std::size_t pad = bytes - path.size() - 2 - fileName.size();
        EXPECT_GT(pad, 0u);
        path += "/" + std::string(pad, 'd');
        std::filesystem::create_directories(path);
        path += "/" + fileName;
        EXPECT_EQ(path.size(), bytes);
        return path;
    }
};

TEST_F(LongPathTest, ADrawingAt300BytesReopensWithEveryLayersRasterAndSavesItAgain) {
    const Pixels block0 = {{2, 2}, {3, 2}, {2, 3}, {3, 3}};
    const Pixels block1 = {{30, 5}, {31, 5}, {30, 6}, {31, 6}, {30, 7}, {31, 7}};
    Pixels both = block0;
    both.insert(block1.begin(), block1.end());
    struct Case {
        const char* file;
        int layers;  // ".rvd" keeps one: the layers merged
    };
    for (const Case& c : {Case{"plan.rvx", 2}, Case{"plan.rvd", 1}}) {
        SCOPED_TRACE(c.file);
        const std::string path = JapanesePath(300, c.file);
        const std::string raster = c.layers == 1 ? RvrCompanionPath(path) : path;
        OpenAt(100);
        ASSERT_EQ(doc_->AddLayer("second", 6, 0), 1);
        Paint(doc_->GetLayer(0), 2, 2, 3, 3);
        Paint(doc_->GetLayer(1), 30, 5, 31, 7);
        ASSERT_EQ(doc_->OnSaveDocument(path.c_str()), 1);
        doc_.reset();

        CSdrDoc* doc = OpenFile(path);
        ASSERT_NE(doc, nullptr);
        EXPECT_TRUE(MessageIds().empty());
        ASSERT_EQ(doc->GetLayerCount(), c.layers);
        const Pixels& first = c.layers == 2 ? block0 : both;
        EXPECT_EQ(BlackOf(doc->GetLayer(0)->m_hCurrent), first);
        if (c.layers == 2) {
            EXPECT_EQ(BlackOf(doc->GetLayer(1)->m_hCurrent), block1);
        }
        EXPECT_TRUE(IsFileInUse(path));

        // Saved again in place: the raster on disk is still there.
        doc->SetPathName(path);
        doc->SetModifiedFlag(1);
        doc->OnFileSave();
        EXPECT_EQ(doc->IsModified(), 0);
        EXPECT_TRUE(MessageIds().empty());
        EXPECT_EQ(PageBlack(raster, 0), first);
        if (c.layers == 2) {
            EXPECT_EQ(PageBlack(raster, 1), block1);
        }
        opened_.reset();
    }
}

// A chain of real folders whose path is longer than PATH_MAX, made and
// looked at through descriptors (no path call could reach its end).
class DeepFolder {
public:
    explicit DeepFolder(const std::string& root) : path_(root) {
        fds_.push_back(::open(root.c_str(), O_RDONLY | O_DIRECTORY));
        const std::string name = "深い図面フォルダ" + std::string(200, 'f');
        while (path_.size() <= PATH_MAX + 100) {
            EXPECT_EQ(::mkdirat(fds_.back(), name.c_str(), 0700), 0);
            fds_.push_back(::openat(fds_.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
            EXPECT_GE(fds_.back(), 0);
            names_.push_back(name);
            path_ += "/" + name;
        }
    }
    ~DeepFolder() {
        for (std::size_t i = names_.size(); i-- > 0;) {
            ::close(fds_[i + 1]);
            ::unlinkat(fds_[i], names_[i].c_str(), AT_REMOVEDIR);
        }
        ::close(fds_[0]);
    }
    const std::string& Path() const { return path_; }
    // Names in the deepest folder.
    std::vector<std::string> Entries() const {
        std::vector<std::string> out;
        DIR* d = ::fdopendir(::dup(fds_.back()));
        ::rewinddir(d);
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
        ::closedir(d);
        return out;
    }

private:
    std::string path_;
    std::vector<int> fds_;
    std::vector<std::string> names_;
};

TEST_F(LongPathTest, APathTooLongToPassIsRefusedBeforeAnythingIsWritten) {
    DeepFolder deep(root_);
    for (const char* file : {"plan.rvx", "plan.rvd", "plan.tif", "plan.pcx"}) {
        SCOPED_TRACE(file);
        OpenAt(100);
        Paint(doc_->GetLayer(0), 2, 2, 3, 3);
        doc_->SetPathName(Path("before.rvx"));
        doc_->SetModifiedFlag(1);
        messages_.Clear();
        const std::string path = deep.Path() + "/" + file;
        EXPECT_EQ(doc_->OnSaveDocument(path.c_str()), 0);
        EXPECT_EQ(MessageIds(), std::vector<unsigned>{50016});
        EXPECT_EQ(deep.Entries(), std::vector<std::string>{});
        EXPECT_EQ(ScratchTiffs(), 0);
        EXPECT_EQ(doc_->GetPathName(), Path("before.rvx"));
        EXPECT_EQ(doc_->IsModified(), 1);
        EXPECT_EQ(doc_->GetLayer(0)->Save(path.c_str(), 0.0, RAST_FMT_TIFF), 0);
        EXPECT_EQ(deep.Entries(), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace tw::document::testing

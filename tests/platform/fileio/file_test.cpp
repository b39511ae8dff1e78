#include "platform/fileio/atomic_file.h"
#include "platform/fileio/file.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/fifo.h"

namespace tw {
namespace {

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/tw_fileio_XXXXXX";
        path_ = ::mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    const std::string& path() const { return path_; }
    std::vector<std::string> Entries() const {
        std::vector<std::string> out;
        DIR* d = ::opendir(path_.c_str());
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") out.push_back(n);
        }
        ::closedir(d);
        return out;
    }

private:
    std::string path_;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Spit(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(PosixFile, ReadWriteSeekAndLittleEndian) {
    TempDir dir;
    std::string p = dir.path() + "/a.bin";
    {
        PosixFile f(p, PosixFile::CreateTruncate);
        WriteLE16(f, 0x0BB4);
        WriteLE32(f, 0x00030BB4);
        WriteLEDouble(f, -2.5);
        EXPECT_EQ(f.GetLength(), 14);
    }
    EXPECT_EQ(Slurp(p).substr(0, 6), std::string("\xB4\x0B\xB4\x0B\x03\x00", 6));
    PosixFile f(p, PosixFile::ReadOnly);
    EXPECT_EQ(ReadLE16(f), 0x0BB4);
    EXPECT_EQ(ReadLE32(f), 0x00030BB4u);
    EXPECT_EQ(ReadLEDouble(f), -2.5);
    EXPECT_EQ(f.Remaining(), 0);
    char c;
    EXPECT_EQ(f.Read(&c, 1), 0u);  // end of file is not an error for Read
    EXPECT_THROW(ReadLE16(f), FileError);
    f.Seek(2, FileObject::Begin);
    EXPECT_EQ(ReadLE32(f), 0x00030BB4u);
}

TEST(PosixFile, OpenFailureNamesPathAndCause) {
    try {
        PosixFile f("/nonexistent/dir/x", PosixFile::ReadOnly);
        FAIL();
    } catch (const FileError& e) {
        EXPECT_EQ(e.kind(), FileError::Open);
        EXPECT_EQ(e.path(), "/nonexistent/dir/x");
        EXPECT_EQ(e.cause(), ENOENT);
        EXPECT_NE(std::string(e.what()).find("/nonexistent/dir/x"), std::string::npos);
    }
}

TEST(PosixFile, ReadingRefusesWhatIsNotARegularFile) {
    TempDir dir;
    const std::string fifo = dir.path() + "/pipe.tif";
    ASSERT_TRUE(tw::testing::MakeFifo(fifo));
    Spit(dir.path() + "/plain.tif", "data");
    ASSERT_EQ(::symlink("plain.tif", (dir.path() + "/link.tif").c_str()), 0);
    struct Case {
        std::string path;
        int cause;  // 0: opens
    } cases[] = {
        {fifo, EINVAL},
        {dir.path(), EISDIR},
        {"/dev/null", EINVAL},
        {dir.path() + "/link.tif", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        int cause = -1;
        EXPECT_FALSE(tw::testing::BlocksOnFifo(fifo, [&] {
            try {
                PosixFile f(c.path, PosixFile::ReadOnly);
                char b[8];
                EXPECT_EQ(f.Read(b, sizeof b), 4u);
                cause = 0;
            } catch (const FileError& e) {
                EXPECT_EQ(e.kind(), FileError::Open);
                cause = e.cause();
            }
        }));
        EXPECT_EQ(cause, c.cause);
    }
}

TEST(MemoryFile, ShortReadIsDetected) {
    MemoryFile f({1, 2, 3});
    std::uint8_t b[4];
    EXPECT_THROW(f.ReadExact(b, 4), FileError);
    f.Seek(0, FileObject::Begin);
    f.Seek(5, FileObject::Begin);
    f.Write("x", 1);  // writing past the end fills the gap with zeros
    EXPECT_EQ(f.GetLength(), 6);
    EXPECT_EQ(f.Bytes()[4], 0);
}

TEST(AtomicFile, CommitReplacesTargetAndLeavesNoTemporary) {
    TempDir dir;
    std::string target = dir.path() + "/doc.rvx";
    Spit(target, "old contents");
    ASSERT_TRUE(WriteFileAtomically(target, [](FileObject& f) { f.Write("new", 3); }));
    EXPECT_EQ(Slurp(target), "new");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"doc.rvx"});
}

TEST(AtomicFile, FailedWriteKeepsOriginalAndRemovesTemporary) {
    struct Case {
        const char* what;
        std::int64_t failAfter;  // simulated full disk after this many bytes
        bool throwInBody;
    };
    const Case cases[] = {
        {"disk full at once", 0, false},
        {"disk full half way", 5000, false},
        {"writer gives up", -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string target = dir.path() + "/page.tif";
        std::string original(3000, 'o');
        Spit(target, original);
        fileio_testing::FailWritesAfter(c.failAfter);
        std::string error;
        bool ok = WriteFileAtomically(
            target,
            [&](FileObject& f) {
                std::string big(10000, 'n');
                f.Write(big.data(), big.size());
                if (c.throwInBody) throw FileError(FileError::Write, f.GetFilePath(), EIO);
            },
            &error);
        fileio_testing::FailWritesAfter(-1);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(Slurp(target), original);
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"page.tif"});
    }
}

TEST(AtomicFile, UnwritableFolderFailsCleanly) {
    TempDir dir;
    std::string notAFolder = dir.path() + "/plain";
    Spit(notAFolder, "x");
    EXPECT_FALSE(WriteFileAtomically(notAFolder + "/out.tif", [](FileObject& f) { f.Write("y", 1); }));
    EXPECT_EQ(Slurp(notAFolder), "x");
}

TEST(ScratchNames, AreUniqueAndCreated) {
    TempDir dir;
    std::string a = MakeUniqueFile(dir.path(), "cut", ".$$$");
    std::string b = MakeUniqueFile(dir.path(), "cut", ".$$$");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.substr(a.size() - 4), ".$$$");
    EXPECT_EQ(::access(a.c_str(), F_OK), 0);
    std::string d = MakeUniqueFolder(dir.path(), "copy");
    struct stat st;
    ASSERT_EQ(::stat(d.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
}  // namespace tw

/*
 * Exercises file access through the platform layer: files on disk and in memory, saves that swap a
 * finished temporary into place, and uniquely named scratch files. Tests that write to disk do so
 * in a TempDir and compare the bytes and names left there, so a stray temporary shows up as an
 * extra entry. Disk-full and rename failures are switched on through fileio_testing, outlast the
 * call they are meant for, and have to be switched off afterwards. Crashes and rival writers are
 * played by forked children, which leave through _exit so that they don't go on to run the
 * parent's tests.
 */
#include "platform/fileio/atomic_file.h"
#include "platform/fileio/file.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ctime>
#include <fstream>
#include <iterator>

#include "support/fifo.h"

namespace tw {
namespace {

// Owns a new folder and deletes it with its contents on destruction. Objects declared after it are
// destroyed first, so an AtomicFile in the same scope is done with the folder before it goes.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/tw_fileio_XXXXXX";
        path_ = ::mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    const std::string& path() const { return path_; }
    // Lists hidden names too, which matters because the temporaries start with a dot. The order is
    // whatever readdir gives, so a test that compares several names has to sort them first.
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
    // The empty braces are the end-of-stream iterator. A file that can't be opened also gives an
    // empty string, so a test that needs the file to exist must check that separately.
    return {std::istreambuf_iterator<char>(in), {}};
}

void Spit(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(PosixFile, ReadWriteSeekAndLittleEndian) {
    TempDir dir;
    std::string p = dir.path() + "/a.bin";
    {
        // The inner scope destroys the writing object before Slurp reads the file back by its
        // name.
        PosixFile f(p, PosixFile::CreateTruncate);
        WriteLE16(f, 0x0BB4);
        WriteLE32(f, 0x00030BB4);
        WriteLEDouble(f, -2.5);
        // 2 bytes for the 16-bit value, 4 for the 32-bit one and 8 for the double make 14.
        EXPECT_EQ(f.GetLength(), 14);
    }
    // Low bytes come first: 0x0BB4 is B4 0B and 0x00030BB4 is B4 0B 03 00. The explicit length 6
    // is needed because the literal holds a zero byte, at which it would otherwise be cut.
    EXPECT_EQ(Slurp(p).substr(0, 6), std::string("\xB4\x0B\xB4\x0B\x03\x00", 6));
    PosixFile f(p, PosixFile::ReadOnly);
    EXPECT_EQ(ReadLE16(f), 0x0BB4);
    EXPECT_EQ(ReadLE32(f), 0x00030BB4u);
    EXPECT_EQ(ReadLEDouble(f), -2.5);
    EXPECT_EQ(f.Remaining(), 0);
    char c;
    EXPECT_EQ(f.Read(&c, 1), 0u);  // end of file is not an error for Read
    EXPECT_THROW(ReadLE16(f), FileError);
    // Offset 2 skips the 16-bit value and lands on the 32-bit one. It also shows that the object
    // still works after a failed read.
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
        // Stays -1 if the body never finishes, which matches neither an expected error nor the 0
        // of a successful open.
        int cause = -1;
        // Opening a FIFO for reading normally waits for a writer, so a plain open would hang the
        // test here. The refusal must come without that wait, and the other paths go through the
        // same check.
        EXPECT_FALSE(tw::testing::BlocksOnFifo(fifo, [&] {
            try {
                PosixFile f(c.path, PosixFile::ReadOnly);
                char b[8];
                // Asks for 8 bytes and gets the 4 of "data", reached through the link: a link to a
                // regular file is accepted.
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
    // Three bytes can't fill four. Read would answer a short count here, while ReadExact throws.
    EXPECT_THROW(f.ReadExact(b, 4), FileError);
    f.Seek(0, FileObject::Begin);
    // Seeking beyond the 3 bytes is allowed. The one-byte write at offset 5 then makes the length
    // 6, with offsets 3 and 4 filled in.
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
        // A negative count means no simulated failure, so the third case fails through its own
        // exception alone.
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
        // Set after Spit has written the original, and taken back right after the save, so that
        // just the save under test meets the full disk.
        fileio_testing::FailWritesAfter(c.failAfter);
        std::string error;
        bool ok = WriteFileAtomically(
            target,
            [&](FileObject& f) {
                // Larger than the 5000-byte limit, so that case fails part of the way through, and
                // larger than the 3000 original bytes, so a target written directly would show it.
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
    // A regular file in the place of a folder: nothing can be created below it, whatever
    // permissions the test runs with.
    std::string notAFolder = dir.path() + "/plain";
    Spit(notAFolder, "x");
    EXPECT_FALSE(WriteFileAtomically(notAFolder + "/out.tif", [](FileObject& f) { f.Write("y", 1); }));
    EXPECT_EQ(Slurp(notAFolder), "x");
}

// Uses lstat because stat would follow the link and describe its target instead.
bool IsLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(AtomicFile, SavingThroughALinkWritesItsTargetInPlace) {
    TempDir dir;
    const std::string links = dir.path() + "/links", files = dir.path() + "/files";
    ASSERT_EQ(::mkdir(links.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(files.c_str(), 0755), 0);
    Spit(files + "/drawing.dxf", "old");
    ::chmod((files + "/drawing.dxf").c_str(), 0640);
    ASSERT_EQ(::symlink((files + "/drawing.dxf").c_str(), (links + "/absolute.dxf").c_str()), 0);
    // Made before relative.dxf exists, which symlink allows. The chain runs chain.dxf,
    // relative.dxf, ../files/drawing.dxf, so a save has to follow two links.
    ASSERT_EQ(::symlink("relative.dxf", (links + "/chain.dxf").c_str()), 0);
    // A relative target counts from the folder of the link, not from the working directory, so the
    // ".." here leaves the links folder.
    ASSERT_EQ(::symlink("../files/drawing.dxf", (links + "/relative.dxf").c_str()), 0);
    // Points at a file that does not exist yet: saving through it must create new.dxf in the files
    // folder and keep the link.
    ASSERT_EQ(::symlink("../files/new.dxf", (links + "/dangling.dxf").c_str()), 0);

    for (const char* link : {"absolute.dxf", "chain.dxf", "dangling.dxf"}) {
        SCOPED_TRACE(link);
        const std::string text = std::string("through ") + link;
        ASSERT_TRUE(WriteFileAtomically(links + "/" + link, [&](FileObject& f) { f.Write(text.data(), text.size()); }));
        EXPECT_TRUE(IsLink(links + "/" + link));
        EXPECT_EQ(Slurp(links + "/" + link), text);
    }
    // absolute.dxf and chain.dxf both end at drawing.dxf, and chain.dxf is saved later, so its
    // text is the one that remains.
    EXPECT_EQ(Slurp(files + "/drawing.dxf"), "through chain.dxf");
    EXPECT_EQ(Slurp(files + "/new.dxf"), "through dangling.dxf");
    struct stat st;
    ASSERT_EQ(::stat((files + "/drawing.dxf").c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits. The 0640 set before the saves
    // must survive them, though the saved file may be a new one under the old name.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // No temporary was left in either folder.
    EXPECT_EQ(Slurp(links + "/relative.dxf"), "through chain.dxf");
    std::vector<std::string> inFiles;
    for (const auto& e : std::filesystem::directory_iterator(files)) inFiles.push_back(e.path().filename());
    std::sort(inFiles.begin(), inFiles.end());
    EXPECT_EQ(inFiles, (std::vector<std::string>{"drawing.dxf", "new.dxf"}));
    // The four links made above and nothing else; directory_iterator leaves out "." and "..".
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(links), {}), 4);

    // Two links that point at each other never reach a file, so following them has to end in a
    // failed save rather than go on forever.
    ASSERT_EQ(::symlink("loop2", (links + "/loop1").c_str()), 0);
    ASSERT_EQ(::symlink("loop1", (links + "/loop2").c_str()), 0);
    EXPECT_FALSE(WriteFileAtomically(links + "/loop1", [](FileObject& f) { f.Write("x", 1); }));
    EXPECT_TRUE(IsLink(links + "/loop1"));
}

TEST(AtomicFile, ReadOnlyTargetIsRefused) {
    TempDir dir;
    const std::string target = dir.path() + "/locked.tif";
    Spit(target, "keep");
    // Renaming over a file needs write permission on its folder, not on the file, so a rename
    // alone would replace this one. The refusal has to come from a look at the target itself.
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    ASSERT_EQ(::symlink("locked.tif", (dir.path() + "/link.tif").c_str()), 0);
    for (const std::string& name : {target, dir.path() + "/link.tif"}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(WriteFileAtomically(name, [](FileObject& f) { f.Write("new", 3); }, &error));
        // rfind with position 0 tests for a prefix: it can match at the very start and nowhere
        // else.
        EXPECT_EQ(error.rfind("cannot write", 0), 0u) << error;
        try {
            // The constructor itself must throw, before a caller has written anything.
            AtomicFile f(name);
            ADD_FAILURE();
        } catch (const FileError& e) {
            EXPECT_EQ(e.kind(), FileError::Write);
        }
    }
    EXPECT_EQ(Slurp(target), "keep");
    // Just locked.tif and the link to it; a refused save leaves no temporary.
    EXPECT_EQ(dir.Entries().size(), 2u);
}

TEST(AtomicFile, LongestNamesSave) {
    TempDir dir;
    // 255 bytes is the usual limit for one name, so a temporary named by adding to the target's
    // name would not fit. The ".tif" below is counted in the length.
    for (std::size_t length : {248u, 250u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name = dir.path() + "/" + std::string(length - 4, 'n') + ".tif";
        ASSERT_TRUE(WriteFileAtomically(name, [](FileObject& f) { f.Write("one", 3); }));
        // Saves again because replacing an existing file is a different case from creating one.
        ASSERT_TRUE(WriteFileAtomically(name, [](FileObject& f) { f.Write("two", 3); }));
        EXPECT_EQ(Slurp(name), "two");
    }
    EXPECT_EQ(dir.Entries().size(), 3u);
    std::string error;
    // One byte over the limit: the save must report failure, and the count below stays at 3.
    EXPECT_FALSE(WriteFileAtomically(dir.path() + "/" + std::string(256, 'n'), [](FileObject& f) { f.Write("x", 1); }, &error));
    EXPECT_EQ(dir.Entries().size(), 3u);
}

// A save interrupted by a crash: the child process dies before committing.
std::string CrashedSave(const TempDir& dir, const std::string& target) {
    // Taken before the fork, so that a name found only afterwards must be the child's temporary.
    // This holds while nothing else adds files to the folder.
    std::vector<std::string> before = dir.Entries();
    pid_t child = ::fork();
    if (child == 0) {
        // Neither Commit nor the destructor runs before _exit, so the temporary stays behind as it
        // would after a crash.
        AtomicFile f(target);
        f.File().Write("partial", 7);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    for (const std::string& e : dir.Entries())
        if (std::find(before.begin(), before.end(), e) == before.end()) return dir.path() + "/" + e;
    // Empty when no new name turned up; callers assert that it isn't before they use the path.
    return {};
}

// Sets the access and modification times back by whole hours. It returns void because the ASSERT
// macros leave a function with a plain return.
void Age(const std::string& path, int hours) {
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - hours * 3600;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

TEST(AtomicFile, TemporariesAreOursAndLeftoversAreRemovedUnlessAWriterHoldsThem) {
    TempDir dir;
    const std::string target = dir.path() + "/plan.dxf", other = dir.path() + "/other.dxf";
    {
        AtomicFile f(target);
        // Cuts off the folder and the slash after it, leaving the bare name.
        const std::string name = f.TempPath().substr(dir.path().size() + 1);
        EXPECT_EQ(name.rfind(".tracewright.", 0), 0u) << name;
        // A bound that does not grow with the target's name, which is what lets the longest names
        // be saved.
        EXPECT_LE(name.size(), 28u);
    }
    // Leftovers of saves killed a moment ago and long ago, and of another target.
    const std::string fresh = CrashedSave(dir, target);
    const std::string old = CrashedSave(dir, target);
    const std::string otherLeft = CrashedSave(dir, other);
    ASSERT_FALSE(fresh.empty());
    ASSERT_FALSE(old.empty());
    ASSERT_FALSE(otherLeft.empty());
    Age(old, 25);
    // A temporary that a running writer still holds is left alone, however old.
    auto running = std::make_unique<AtomicFile>(target);
    Age(running->TempPath(), 72);

    // This one save must sort out four temporaries: remove both leftovers of plan.dxf, and spare
    // the one of other.dxf and the one still held.
    ASSERT_TRUE(WriteFileAtomically(target, [](FileObject& f) { f.Write("saved", 5); }));
    EXPECT_FALSE(Exists(fresh));
    EXPECT_FALSE(Exists(old));
    EXPECT_TRUE(Exists(otherLeft));
    EXPECT_TRUE(Exists(running->TempPath()));
    running->File().Write("later", 5);
    // The held writer commits after the other save, so its "later" replaces "saved".
    running->Commit();
    EXPECT_EQ(Slurp(target), "later");
    // A leftover is cleared by a save of its own target, so this one goes now.
    ASSERT_TRUE(WriteFileAtomically(other, [](FileObject& f) { f.Write("o", 1); }));
    EXPECT_FALSE(Exists(otherLeft));
    EXPECT_EQ(dir.Entries().size(), 2u);
}

TEST(AtomicFile, AWriterStartingWhileAnotherCleansKeepsItsTemporaryLocked) {
    // Two processes save the same target over and over: each one's cleaning
    // must never take the other's temporary, so every save succeeds.
    TempDir dir;
    const std::string target = dir.path() + "/plan.dxf";
    pid_t child = ::fork();
    // Failures in the child can't reach the parent's test results, so it counts them and passes
    // the outcome back as its exit status.
    if (child == 0) {
        int failed = 0;
        for (int i = 0; i < 300; ++i)
            failed += WriteFileAtomically(target, [](FileObject& f) { f.Write("child", 5); }) ? 0 : 1;
        ::_exit(failed == 0 ? 0 : 1);
    }
    int failed = 0;
    for (int i = 0; i < 300; ++i)
        failed += WriteFileAtomically(target, [](FileObject& f) { f.Write("parent", 6); }) ? 0 : 1;
    int status = 0;
    // Waits for the child before the folder is listed, since a save still running there would show
    // its temporary.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // After 600 saves by two processes the target alone remains. Its contents aren't checked, as
    // either process may have saved last.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"plan.dxf"});
}

TEST(AtomicFile, CommitBothReplacesBothOrNeither) {
    struct Case {
        const char* what;
        int fail;   // renames failing
        int after;  // renames that succeed first
        bool companionBefore;
        bool replaced;
    };
    // When the second rename fails, the first has already happened and must be undone: in the
    // third case the old raster comes back, in the fourth the new file has to vanish because there
    // was none before.
    const Case cases[] = {
        {"both renames succeed", 0, 0, true, true},
        {"the first rename fails", 1, 0, true, false},
        {"the second rename fails", 1, 1, true, false},
        {"the second fails where the first file is new", 1, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string first = dir.path() + "/d.rvr", second = dir.path() + "/d.rvd";
        if (c.companionBefore) Spit(first, "old raster");
        Spit(second, "old document");
        auto before = dir.Entries();
        std::sort(before.begin(), before.end());
        {
            AtomicFile a(first), b(second);
            a.File().Write("new raster", 10);
            b.File().Write("new document", 12);
            // Switched on after both temporaries are written, so that the failure hits CommitBoth
            // alone.
            fileio_testing::FailRenames(c.fail, c.after);
            if (c.fail) {
                EXPECT_THROW(CommitBoth(a, b), FileError);
            }
            else CommitBoth(a, b);
            // Switched off before the two objects are destroyed, and before the next case starts.
            fileio_testing::FailRenames(0);
        }
        auto after = dir.Entries();
        std::sort(after.begin(), after.end());
        // The same names are right for success and failure: where the renames succeed both files
        // were there before, and where they fail nothing may be added, which also covers
        // temporaries and any copy kept for undoing.
        EXPECT_EQ(after, before);
        EXPECT_EQ(Slurp(second), c.replaced ? "new document" : "old document");
        if (c.companionBefore) {
            EXPECT_EQ(Slurp(first), c.replaced ? "new raster" : "old raster");
        }
    }
}

TEST(ScratchNames, AreUniqueAndCreated) {
    TempDir dir;
    std::string a = MakeUniqueFile(dir.path(), "cut", ".$$$");
    // Same folder, prefix and ending as before, so just the generated part can tell the two names
    // apart.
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

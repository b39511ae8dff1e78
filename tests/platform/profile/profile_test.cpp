#include "platform/profile/profile.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/fileio/file.h"
#include "support/fifo.h"

namespace tw {
namespace {

using namespace std::literals;

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/tw_profile_XXXXXX";
        path_ = ::mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }
    std::size_t EntryCount() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(path_), {}));
    }

private:
    std::string path_;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

ProfileFile Parsed(std::string_view text) {
    ProfileFile f;
    f.Parse(text);
    return f;
}

TEST(ProfileFile, ReadsLikeTheWindowsProfileFunctions) {
    struct Case {
        std::string_view text;
        const char* section;
        const char* key;
        const char* expected;  // nullptr: the default
    } cases[] = {
        {"[Sec]\nkey=1\n", "SEC", "KEY", "1"},
        {"[Sec]\r\nkey=1\r\nother=2\r\n", "sec", "Other", "2"},
        {"[ Sec ]\n  key  =  a b  \n", "Sec", "key", "a b"},
        {"[Sec]\nkey=\"  quoted  \"\n", "Sec", "key", "  quoted  "},
        {"[Sec]\nkey='x'\n", "Sec", "key", "x"},
        {"[Sec]\nkey=\"half\n", "Sec", "key", "\"half"},
        {"[Sec]\nkey=a=b\n", "Sec", "key", "a=b"},
        {"[Sec]\nkey=first\nKEY=second\n", "Sec", "key", "first"},
        {"[Sec]\nkey=1", "Sec", "key", "1"},  // no line end at the end
        {"[A]\nkey=1\n[B]\n", "B", "key", nullptr},
        {"key=1\n[Sec]\n", "Sec", "key", nullptr},  // keys before any section are not in one
        {"[Sec]\n;key=1\n#key=2\n", "Sec", "key", nullptr},
        {"", "Sec", "key", nullptr},
        // Damaged lines are skipped and reading goes on past them.
        {"[Sec]\ngarbage\n=novalue\n[broken\nkey=1\n", "Sec", "key", "1"},
        {"[Sec]\nbad\0line=9\nkey=2\n"sv, "Sec", "key", "2"},
        {"[Sec]\n[]\nkey=3\n", "Sec", "key", "3"},
        {"[Sec]\xFF\xFE\n\x81\n\nkey=4\n", "Sec", "key", "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        ProfileFile f = Parsed(c.text);
        EXPECT_EQ(f.GetString(c.section, c.key, "dflt"), c.expected ? c.expected : "dflt");
    }
}

TEST(ProfileFile, IntegersReadTheLeadingNumber) {
    ProfileFile f = Parsed("[S]\na=42\nb= -7,3\nc=abc\nd=\ne=99999999999\nf=+5x\n");
    EXPECT_EQ(f.GetInt("s", "a", 1), 42);
    EXPECT_EQ(f.GetInt("s", "b", 1), -7);
    EXPECT_EQ(f.GetInt("s", "c", 1), 0);
    EXPECT_EQ(f.GetInt("s", "d", 1), 1);  // empty value: the default
    EXPECT_EQ(f.GetInt("s", "e", 1), 2147483647);
    EXPECT_EQ(f.GetInt("s", "f", 1), 5);
    EXPECT_EQ(f.GetInt("s", "missing", 1), 1);
}

TEST(ProfileFile, WritingChangesOnlyTheEditedLines) {
    const std::string original =
        "; settings\r\n[First]\r\nA=1\r\nB=2\r\ngarbage line\r\nC=3\r\n\r\n[Second]\r\nX=9\r\n";
    ProfileFile f = Parsed(original);
    ASSERT_TRUE(f.WriteString("first", "b", "20"));
    EXPECT_EQ(f.Text(), "; settings\r\n[First]\r\nA=1\r\nB=20\r\ngarbage line\r\nC=3\r\n\r\n[Second]\r\nX=9\r\n");

    ASSERT_TRUE(f.WriteString("FIRST", "D", "4"));  // new key after the section's last key
    ASSERT_TRUE(f.WriteString("Third", "Y", "5"));  // new section at the end
    EXPECT_EQ(f.Text(),
              "; settings\r\n[First]\r\nA=1\r\nB=20\r\ngarbage line\r\nC=3\r\nD=4\r\n\r\n[Second]\r\nX=9\r\n"
              "\r\n[Third]\r\nY=5\r\n");
    EXPECT_EQ(f.KeyNames("first"), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(f.SectionNames(), (std::vector<std::string>{"First", "Second", "Third"}));
}

TEST(ProfileFile, NewFilesUseLineFeedsAndKeepTheFileEndAsFound) {
    ProfileFile f;
    ASSERT_TRUE(f.WriteString("S", "k", "v"));
    EXPECT_EQ(f.Text(), "[S]\nk=v\n");

    ProfileFile g = Parsed("[S]\nk=1");
    ASSERT_TRUE(g.WriteString("S", "k", "2"));
    EXPECT_EQ(g.Text(), "[S]\nk=2");
    ASSERT_TRUE(g.WriteString("S", "j", "3"));
    EXPECT_EQ(g.Text(), "[S]\nk=2\nj=3\n");

    // Each line keeps its own line end; new lines take the file's first one.
    ProfileFile mixed = Parsed("[S]\r\nA=1\nB=2\r\n");
    ASSERT_TRUE(mixed.WriteString("S", "B", "3"));
    ASSERT_TRUE(mixed.WriteString("S", "C", "4"));
    EXPECT_EQ(mixed.Text(), "[S]\r\nA=1\nB=3\r\nC=4\r\n");
}

TEST(ProfileFile, ValuesRoundTripAsBytes) {
    const std::string values[] = {
        "10,20, 30 ,40",
        "a  b\tc",
        "ＭＳ ゴシック",                       // UTF-8
        "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E",  // the same face in code page 932
        "C:\\図面\\work\\",
        "deleted",  // only a null value removes a key
    };
    TempDir dir;
    std::string path = dir.path() + "/t.ini";
    for (const std::string& v : values) ASSERT_TRUE(WriteProfileString(path, "Values", "Key" + std::to_string(&v - values), v));
    for (const std::string& v : values) EXPECT_EQ(GetProfileString(path, "values", "KEY" + std::to_string(&v - values)), v);
}

TEST(ProfileFile, NullValueDeletesAKeyAndNullKeyTheSection) {
    TempDir dir;
    std::string path = dir.path() + "/t.ini";
    Spit(path, "[A]\nk1=1\nk2=2\n\n[B]\nk=3\n; note of B\n[C]\nk=4\n");
    ASSERT_TRUE(WriteProfileString(path, "a", "K1", std::nullopt));
    ASSERT_TRUE(WriteProfileString(path, "a", "absent", std::nullopt));
    ASSERT_TRUE(WriteProfileString(path, "b", std::nullopt, std::nullopt));
    EXPECT_EQ(Slurp(path), "[A]\nk2=2\n\n[C]\nk=4\n");
    EXPECT_EQ(GetProfileInt(path, "B", "k", -1), -1);
    EXPECT_EQ(GetProfileInt(path, "C", "k", -1), 4);
}

TEST(ProfileFile, RefusesNamesAndValuesThatWouldBreakTheFile) {
    ProfileFile f = Parsed("[S]\nk=1\n");
    EXPECT_FALSE(f.WriteString("S", "k", "1\n[Evil]\nx=1"));
    EXPECT_FALSE(f.WriteString("S", "a=b", "1"));
    EXPECT_FALSE(f.WriteString("S]x", "k", "1"));
    EXPECT_FALSE(f.WriteString("", "k", "1"));
    EXPECT_FALSE(f.WriteString("S", "", "1"));
    EXPECT_FALSE(f.WriteString("S", ";k", "1"));
    EXPECT_FALSE(f.WriteString("S", "k", std::string_view("a\0b", 3)));
    EXPECT_EQ(f.Text(), "[S]\nk=1\n");
    EXPECT_FALSE(f.Modified());
}

TEST(ProfileFile, MissingFileReadsAsDefaultsAndIsCreatedOnWrite) {
    TempDir dir;
    std::string path = dir.path() + "/new.ini";
    EXPECT_EQ(GetProfileString(path, "S", "k", "def"), "def");
    EXPECT_EQ(GetProfileInt(path, "S", "k", 7), 7);
    EXPECT_EQ(GetProfileString(dir.path() + "/no/such/folder.ini", "S", "k", "d"), "d");
    ASSERT_TRUE(WriteProfileString(path, "S", "k", "v"));
    EXPECT_EQ(Slurp(path), "[S]\nk=v\n");
    EXPECT_FALSE(WriteProfileString(dir.path() + "/no/such/folder.ini", "S", "k", "v"));
}

TEST(ProfileFile, FailedSaveLeavesTheFileAndNoTemporary) {
    TempDir dir;
    std::string path = dir.path() + "/t.ini";
    const std::string original = "[S]\r\nk=1\r\n";
    Spit(path, original);
    fileio_testing::FailWritesAfter(0);
    EXPECT_FALSE(WriteProfileString(path, "S", "k", "2"));
    fileio_testing::FailWritesAfter(-1);
    EXPECT_EQ(Slurp(path), original);
    EXPECT_EQ(dir.EntryCount(), 1u);
}

TEST(ProfileFile, UnreadableFileIsNeverOverwritten) {
    TempDir dir;
    std::string path = dir.path() + "/t.ini";
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);  // a folder where the file should be
    ProfileFile f(path);
    EXPECT_FALSE(f.Load());
    EXPECT_EQ(f.GetString("S", "k", "d"), "d");
    ASSERT_TRUE(f.WriteString("S", "k", "v"));
    std::string error;
    EXPECT_FALSE(f.Save(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(WriteProfileString(path, "S", "k", "v"));
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST(ProfileFile, FilesOfTooManyLinesAreRefused) {
    TempDir dir;
    const std::string path = dir.path() + "/t.ini";
    const std::string atLimit = "[S]\n" + std::string(ProfileFile::kMaxLines - 2, '\n') + "k=1";
    struct Case {
        const char* name;
        std::string text;
        bool loads;
    } cases[] = {
        {"8 MB of blank lines", std::string(8 << 20, '\n'), false},
        {"at the line limit", atLimit, true},
        {"one line more", atLimit + "\n\n", false},
        {"one line more without a line end", atLimit + "\nx", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Spit(path, c.text);
        ProfileFile f(path);
        EXPECT_EQ(f.Load(), c.loads);
        EXPECT_EQ(f.GetString("S", "k", "d"), c.loads ? "1" : "d");
        EXPECT_EQ(ProfileFile().Parse(c.text), c.loads);
        // What could not be read is never written over.
        EXPECT_EQ(WriteProfileString(path, "S", "k", "2"), c.loads);
        if (!c.loads) {
            EXPECT_EQ(Slurp(path).size(), c.text.size());
        }
    }
}

TEST(ProfileFile, NotARegularFileIsRefusedWithoutWaiting) {
    TempDir dir;
    const std::string path = dir.path() + "/t.ini";
    ASSERT_TRUE(tw::testing::MakeFifo(path));
    ProfileFile f(path);
    bool loaded = true;
    EXPECT_FALSE(tw::testing::BlocksOnFifo(path, [&] { loaded = f.Load(); }));
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(f.Save());
    EXPECT_FALSE(tw::testing::BlocksOnFifo(path, [&] { EXPECT_EQ(GetProfileString(path, "S", "k", "d"), "d"); }));
}

TEST(ProfileFile, ManyEditsKeepEveryLine) {
    // Edits replace lines many times over, so that the old text is dropped
    // along the way; the file must read and write as a fresh one would.
    ProfileFile f;
    ASSERT_TRUE(f.Parse("; head\r\n[Keep]\r\nA=1\r\n[Churn]\r\nx=0"));
    std::string expectChurn;
    for (int round = 0; round < 3000; ++round) {
        const std::string value(static_cast<std::size_t>(round % 97), static_cast<char>('a' + round % 26));
        ASSERT_TRUE(f.WriteString("Churn", "x", value));
        ASSERT_TRUE(f.WriteString("Churn", "k" + std::to_string(round % 50), value));
        if (round % 500 == 250) {
            ASSERT_TRUE(f.DeleteSection("Churn"));
        }
        if (round % 700 == 0) {
            ASSERT_TRUE(f.DeleteKey("churn", "k3"));
        }
    }
    const std::string text = f.Text();
    EXPECT_EQ(text.rfind("; head\r\n[Keep]\r\nA=1\r\n", 0), 0u);
    ProfileFile again;
    ASSERT_TRUE(again.Parse(text));
    EXPECT_EQ(again.Text(), text);
    EXPECT_EQ(f.GetString("keep", "a"), "1");
    for (const std::string& section : again.SectionNames())
        for (const auto& [key, value] : again.Keys(section)) EXPECT_EQ(f.GetString(section, key), value);
    EXPECT_EQ(f.GetString("churn", "x"), std::string(2999 % 97, static_cast<char>('a' + 2999 % 26)));
    EXPECT_EQ(again.KeyNames("Churn").size(), 51u);
}

TEST(ProfileFile, SaveKeepsEveryUnreadLine) {
    TempDir dir;
    std::string path = dir.path() + "/t.ini";
    const std::string original("stray\n[S]\nbad\0line\nk=1\n[broken\n\xFF\n"sv);
    Spit(path, original);
    ASSERT_TRUE(WriteProfileString(path, "S", "k", "2"));
    EXPECT_EQ(Slurp(path), "stray\n[S]\nbad\0line\nk=2\n[broken\n\xFF\n"sv);
}

TEST(ProfileFile, RandomBytesParseAndSaveUnchanged) {
    // Whatever the bytes, reading never fails and an untouched file is written back as it was.
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    const char alphabet[] = "[]=;# \t\r\nabKEY01\x81\x40\xF0\xC5\"'";
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const std::size_t n = next() % 200;
        for (std::size_t i = 0; i < n; ++i)
            text += (next() % 4 == 0) ? static_cast<char>(next() & 0xFF) : alphabet[next() % (sizeof alphabet - 1)];
        ProfileFile f = Parsed(text);
        ASSERT_EQ(f.Text(), text);
        for (const std::string& section : f.SectionNames())
            for (const std::string& key : f.KeyNames(section)) {
                ASSERT_TRUE(f.HasKey(section, key));
                f.GetString(section, key);
            }
        // A write then reads back what was written.
        if (f.WriteString("Sec", "key", "v a,l")) {
            EXPECT_EQ(Parsed(f.Text()).GetString("sec", "KEY"), "v a,l");
        }
    }
}

}  // namespace
}  // namespace tw

TEST(ProfileFile, AddSectionMakesAnEmptyKey) {
    tw::ProfileFile f;
    ASSERT_TRUE(f.Parse("[A]\nx=1\n"));
    EXPECT_TRUE(f.AddSection("Key\\Path"));
    EXPECT_TRUE(f.AddSection("A"));  // already there: unchanged
    EXPECT_FALSE(f.AddSection("bad]name"));
    EXPECT_TRUE(f.HasSection("key\\path"));
    EXPECT_EQ(f.Text(), "[A]\nx=1\n\n[Key\\Path]\n");
}

// Our DXF reader: versions, refused and damaged files, the old-style
// records it makes of LWPOLYLINE, MTEXT and INSERT, and texts as code page
// 932 bytes. Fixtures: hand-made text here, and the ezdxf files of
// tests/data/dxf_import (see make_fixtures.py there).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/dxfread/dxf_text.h"
#include "platform/dxfread/dxfread.h"
#include "support/dxf_text.h"

namespace tw::dxfread {
namespace {

using tw::testing::DxfFile;
using tw::testing::Pairs;

std::string Fixture(const char* name) {
    std::ifstream in(std::string(TW_TEST_DATA_DIR) + "/dxf_import/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Drawing Read(const std::string& bytes) {
    Drawing d;
    const Status st = ParseDxf(bytes, d);
    EXPECT_EQ(st.code, kStatusSuccess) << st.message;
    return d;
}

std::vector<std::int16_t> Kinds(const Drawing& d) {
    std::vector<std::int16_t> kinds;
    for (const Entity& e : d.entities) kinds.push_back(e.kind);
    return kinds;
}

const std::string kZu = "\x90\x7D\x96\xCA";  // 図面 in code page 932

TEST(DxfRead, VersionTable) {
    const std::pair<const char*, int> cases[] = {
        {"AC1009", 3}, {"AC1006", 3}, {"AC2.10", 3}, {"AC1012", 4}, {"AC1014", 5}, {"AC1015", 6}, {"AC1018", 7},
        {"AC1021", 8}, {"AC1024", 9}, {"AC1027", 10}, {"AC1032", 11}, {"AC1033", 0}, {"", 0}, {"R12", 0},
    };
    for (const auto& [text, version] : cases) EXPECT_EQ(VersionOf(text), version) << text;
    // A file without $ACADVER is taken as R12.
    EXPECT_EQ(Read(DxfFile("", "", "")).version, 3);
}

TEST(DxfRead, RefusedAndDamagedFilesSayWhy) {
    const std::string line = Pairs({"0 LINE", "8 0", "10 1", "20 2", "11 3", "21 4"});
    struct Case {
        const char* what;
        std::string bytes;
        int code;
        const char* message;  // a part of the message
    };
    const Case cases[] = {
        {"a DWG file", std::string("AC1015\0\0\0\0\0\0", 12), kStatusNotDxf, "DWG"},
        {"not DXF at all", "hello\nworld\n", kStatusDamaged, "line 1"},
        {"no section", "999\ncomment\n0\nEOF\n", kStatusNotDxf, "no DXF section"},
        {"cut short: no EOF", Pairs({"0 SECTION", "2 ENTITIES"}) + line + Pairs({"0 ENDSEC"}), kStatusDamaged,
         "without EOF"},
        {"cut inside a record", Pairs({"0 SECTION", "2 ENTITIES"}) + line, kStatusDamaged, "end of the file"},
        {"a code without its value", Pairs({"0 SECTION", "2 ENTITIES", "0 LINE"}) + "10\n", kStatusDamaged,
         "without a value"},
        {"a coordinate that is no number", DxfFile("", "", Pairs({"0 LINE", "10 1,5"})), kStatusDamaged, "line 8: not a number"},
        {"an endless number", DxfFile("", "", Pairs({"0 LINE", "10 inf"})), kStatusDamaged, "not a number"},
        {"a group code out of range", DxfFile("", "", Pairs({"0 LINE", "2000 x"})), kStatusDamaged, "line 7: not a group code"},
        {"an unknown group code", DxfFile("", "", Pairs({"0 LINE", "500 x"})), kStatusDamaged, "unknown group"},
        {"a release we do not know", DxfFile(Pairs({"9 $ACADVER", "1 AC1099"}), "", ""), kStatusVersion, "AC1099"},
        {"a block that never ends",
         Pairs({"0 SECTION", "2 BLOCKS", "0 BLOCK", "2 B", "0 LINE", "0 ENDSEC", "0 EOF"}), kStatusDamaged,
         "does not end"},
    };
    for (const Case& c : cases) {
        Drawing d;
        ASSERT_EQ(ParseDxf(DxfFile("", "", line), d).code, kStatusSuccess);  // a drawing the failure must clear
        const Status st = ParseDxf(c.bytes, d);
        EXPECT_EQ(st.code, c.code) << c.what;
        EXPECT_NE(st.message.find(c.message), std::string::npos) << c.what << ": " << st.message;
        EXPECT_TRUE(d.entities.empty()) << c.what;
    }
}

TEST(DxfRead, LineEndsAndBlanksAsWritersLeaveThem) {
    std::string crlf;
    for (char c : DxfFile("", "", "0\nLINE\n8\nL\n 10\n 1.5 \n20\n-2\n11\n+3e1\n21\n4\n62\n1.0\n"))
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const Drawing d = Read("\xEF\xBB\xBF" + crlf + "\r\n\r\n");
    ASSERT_EQ(d.entities.size(), 1u);
    const Entity& e = d.entities[0];
    EXPECT_EQ(e.layer, "L");
    EXPECT_EQ(e.Real(10), 1.5);
    EXPECT_EQ(e.Real(11), 30.0);
    EXPECT_EQ(e.colour, 1);
    EXPECT_EQ(e.Real(230), 1.0);  // the extrusion's default
}

TEST(DxfRead, LwPolylineBecomesPolylineWithVertices) {
    const Drawing d = Read(Fixture("lwpolyline_r2000.dxf"));
    EXPECT_EQ(d.version, 6);
    ASSERT_EQ(Kinds(d), (std::vector<std::int16_t>{kPolyline, kVertex, kVertex, kVertex, kVertex, kSeqEnd}));
    EXPECT_EQ(d.entities[0].Int(70) & 1, 1);
    EXPECT_EQ(d.entities[0].Real(30), 2.5);
    const double xs[] = {0, 10, 10, 0}, ys[] = {0, 0, 10, 10}, bulges[] = {0.5, -1.0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        const Entity& v = d.entities[static_cast<std::size_t>(i + 1)];
        EXPECT_EQ(v.Real(10), xs[i]) << i;
        EXPECT_EQ(v.Real(20), ys[i]) << i;
        EXPECT_EQ(v.Real(42), bulges[i]) << i;
        EXPECT_EQ(v.layer, "0");
    }

    // Vertices are packed as they come: groups after them still reach
    // every record, and each vertex keeps what it has (a width, z).
    const Drawing late = Read(DxfFile("", "", Pairs({"0 LWPOLYLINE", "90 2", "10 1", "20 2", "40 0.5", "10 3",
                                                     "20 4", "8 L", "62 3", "6 DASHED", "38 7", "70 1", "43 0.25"})));
    ASSERT_EQ(Kinds(late), (std::vector<std::int16_t>{kPolyline, kVertex, kVertex, kSeqEnd}));
    for (const Entity& e : late.entities) {
        EXPECT_EQ(e.layer, "L") << e.type;
        EXPECT_EQ(e.colour, 3) << e.type;
        EXPECT_EQ(e.hasLineType, e.kind != kVertex) << e.type;
    }
    EXPECT_EQ(late.entities[0].Real(30), 7.0);
    EXPECT_EQ(late.entities[0].Int(70), 1);
    EXPECT_EQ(late.entities[0].Real(40), 0.25);
    EXPECT_EQ(late.entities[1].Real(40), 0.5);
    EXPECT_EQ(late.entities[1].Real(41), 0.0);
    EXPECT_EQ(late.entities[2].Real(10), 3.0);
    EXPECT_EQ(late.entities[2].Real(20), 4.0);
    EXPECT_EQ(late.entities[2].Real(42), 0.0);
}

TEST(DxfRead, InsertsAreExplodedThroughTheirBlocks) {
    const Drawing d = Read(Fixture("insert_r2000.dxf"));
    ASSERT_EQ(Kinds(d), (std::vector<std::int16_t>{kLine, kLine}));
    struct End {
        double x1, y1, x2, y2;
    };
    // INNER's line (1, 1)-(6, 1) about its base (1, 1), scale 2, turned 90
    // degrees, at (50, 50); then through OUTER at (0, 200) at (100, 0).
    const End expected[] = {{50, 50, 50, 60}, {100, 200, 105, 200}};
    for (int i = 0; i < 2; ++i) {
        const Entity& e = d.entities[static_cast<std::size_t>(i)];
        EXPECT_NEAR(e.Real(10), expected[i].x1, 1e-9) << i;
        EXPECT_NEAR(e.Real(20), expected[i].y1, 1e-9) << i;
        EXPECT_NEAR(e.Real(11), expected[i].x2, 1e-9) << i;
        EXPECT_NEAR(e.Real(21), expected[i].y2, 1e-9) << i;
    }
}

TEST(DxfRead, InsertsThatHoldThemselvesOrNothingAddNothing) {
    const std::string blocks = Pairs({"0 SECTION", "2 BLOCKS", "0 BLOCK", "2 SELF", "10 0", "20 0", "0 LINE", "8 0",
                                      "10 0", "20 0", "11 1", "21 0", "0 INSERT", "2 SELF", "10 5", "20 0", "0 ENDBLK",
                                      "0 ENDSEC"});
    const std::string entities =
        Pairs({"0 SECTION", "2 ENTITIES", "0 INSERT", "8 A", "2 SELF", "10 10", "20 0", "0 INSERT", "2 NONE",
               "0 ENDSEC", "0 EOF"});
    const Drawing d = Read(blocks + entities);
    ASSERT_EQ(d.entities.size(), 1u);
    EXPECT_EQ(d.entities[0].layer, "A");  // layer 0 inside a block takes the INSERT's
    EXPECT_EQ(d.entities[0].Real(10), 10.0);
    // Both are counted for the note.
    EXPECT_EQ(d.notes.selfInserts, 1u);
    EXPECT_EQ(d.notes.missingBlockInserts, 1u);
}

TEST(DxfRead, ExplodedBlocksBeyondTheLimitAreRefused) {
    // Nine levels of ten inserts each: 10^9 lines.
    std::string blocks = Pairs({"0 SECTION", "2 BLOCKS", "0 BLOCK", "2 B0", "0 LINE", "8 0", "0 ENDBLK"});
    for (int level = 1; level <= 9; ++level) {
        blocks += "0\nBLOCK\n2\nB" + std::to_string(level) + "\n";
        for (int k = 0; k < 10; ++k) blocks += "0\nINSERT\n2\nB" + std::to_string(level - 1) + "\n";
        blocks += "0\nENDBLK\n";
    }
    blocks += "0\nENDSEC\n";
    Drawing d;
    const Status st = ParseDxf(blocks + Pairs({"0 SECTION", "2 ENTITIES", "0 INSERT", "2 B9", "0 ENDSEC", "0 EOF"}), d);
    EXPECT_EQ(st.code, kStatusTooLarge);
    EXPECT_TRUE(d.entities.empty());
}

// What the reader holds for a file's own records is noted against 4 times
// the file's size and 100 MB; what the program will keep of the entities
// refuses nothing.
TEST(DxfRead, TheReadNotesWhatItHoldsForTheFilesRecords) {
    EXPECT_EQ(MemoryBudget(0), 100'000'000u);
    EXPECT_EQ(MemoryBudget(1'000'000), 104'000'000u);
    auto repeat = [](const std::string& record, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += record;
        return s;
    };
    // Flat lines on a layer: a 16-byte record and four coordinates each.
    const std::string lines = DxfFile("", "", repeat("0\nLINE\n8\nA\n10\n1\n20\n2\n11\n3\n21\n4\n", 50000));
    const Drawing d = Read(lines);
    EXPECT_GE(d.entities.Bytes(), 50000u * 48);
    EXPECT_LE(d.entities.Bytes(), 50000u * 48 + 4096);
    EXPECT_GE(d.heldBytes, d.entities.Bytes());
    EXPECT_LE(d.heldBytes, 4 * lines.size());

    // 100,000 bare LINEs (0.7 MB): every one is read, whatever the program
    // will make of them.
    const std::string bare = DxfFile("", "", repeat("0\nLINE\n", 100000));
    Drawing out;
    const Status st = ParseDxf(bare, out);
    EXPECT_EQ(st.code, kStatusSuccess) << st.message;
    EXPECT_EQ(out.entities.size(), 100000u);
    EXPECT_LE(out.heldBytes, MemoryBudget(bare.size()));
}

// Blocks that give nothing, inserted in grids: no entity comes of them, but
// every copy of every level is a step of the explode.
std::string EmptyGrids(const std::vector<std::pair<int, int>>& grids) {
    std::string blocks = Pairs({"0 SECTION", "2 BLOCKS", "0 BLOCK", "2 G0", "0 ENDBLK"});
    for (std::size_t level = 1; level < grids.size(); ++level)
        blocks += "0\nBLOCK\n2\nG" + std::to_string(level) + "\n0\nINSERT\n2\nG" + std::to_string(level - 1) +
                  "\n70\n" + std::to_string(grids[level - 1].first) + "\n71\n" +
                  std::to_string(grids[level - 1].second) + "\n0\nENDBLK\n";
    return blocks + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n2\nG" + std::to_string(grids.size() - 1) +
           "\n70\n" + std::to_string(grids.back().first) + "\n71\n" + std::to_string(grids.back().second) +
           "\n0\nENDSEC\n0\nEOF\n";
}

TEST(DxfRead, InsertCopiesCountAgainstTheLimit) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> grids;  // innermost first
        int code;
    };
    const Case cases[] = {
        {"an empty block 32767 x 32767 times in one 32767 x 32767 times", {{32767, 32767}, {32767, 32767}},
         kStatusTooLarge},
        {"nine levels of ten copies of an empty block", std::vector<std::pair<int, int>>(10, {10, 1}),
         kStatusTooLarge},
        {"4,000,000 copies", {{2000, 2000}}, kStatusSuccess},
        {"4,000,001 copies", {{2000, 2000}, {1, 1}}, kStatusTooLarge},
    };
    for (const Case& c : cases) {
        Drawing d;
        const Status st = ParseDxf(EmptyGrids(c.grids), d);
        EXPECT_EQ(st.code, c.code) << c.what << ": " << st.message;
        EXPECT_TRUE(d.entities.empty()) << c.what;
    }
}

TEST(DxfRead, EscIsHeardWhileBlocksAreExploded) {
    int polls = 0;
    Drawing d;
    const Status st = ParseDxf(EmptyGrids({{2000, 1000}}), d, [&] { return ++polls > 1; });
    EXPECT_EQ(st.code, kStatusCancelled);
    EXPECT_EQ(st.cancelled, 1);
}

// A BLOCKS section of the blocks given as (name, body), an ENTITIES section
// of the records given, and EOF.
std::string BlocksFile(const std::vector<std::pair<std::string, std::string>>& blocks, const std::string& entities) {
    std::string out = "0\nSECTION\n2\nBLOCKS\n";
    for (const auto& [name, body] : blocks) out += "0\nBLOCK\n2\n" + name + "\n" + body + "0\nENDBLK\n";
    return out + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::string Grid(const char* block, int columns, int rows) {
    return std::string("0\nINSERT\n2\n") + block + "\n70\n" + std::to_string(columns) + "\n71\n" +
           std::to_string(rows) + "\n";
}

// A poll that stops a read gone on for far longer than any of these takes,
// so that a walk for hours fails the test instead of holding it.
Engine::AbortPoll Watchdog() {
    const auto start = std::chrono::steady_clock::now();
    return [start] { return std::chrono::steady_clock::now() - start > std::chrono::seconds(10); };
}

// Inserts that can never resolve (of a block that does not exist, of a
// block in itself) go once the blocks are read, those naming no block
// counted; every insert the explode walks past counts against the limit.
TEST(DxfRead, InsertsThatCanNeverResolveGoAndEveryInsertWalkedCounts) {
    struct Case {
        const char* what;
        std::string file;
        int code;
        std::size_t missing, self;  // INSERT records counted once each
    };
    const Case cases[] = {
        {"1,000 inserts of no block in a block inserted 2000 x 2000 times",
         BlocksFile({{"A", Repeat("0\nINSERT\n2\nZ\n", 1000)}}, Grid("A", 2000, 2000)), kStatusSuccess, 1000, 0},
        {"a block inserting itself 10,000 times, inserted 2000 x 2000 times",
         BlocksFile({{"A", Repeat("0\nINSERT\n2\nA\n", 10000)}}, Grid("A", 2000, 2000)), kStatusSuccess, 0, 10000},
        {"inserts of no block at the top and in a block never inserted",
         BlocksFile({{"B", "0\nINSERT\n2\nZ\n"}}, "0\nINSERT\n2\nZ\n0\nINSERT\n2\nY\n0\nLINE\n8\n0\n"),
         kStatusSuccess, 3, 0},
        // A inserted at the top holds B, whose insert of A is A inside
        // itself; B at the top holds A, whose insert of B is skipped so.
        {"two blocks holding each other, each inserted 3 times",
         BlocksFile({{"A", "0\nINSERT\n2\nB\n"}, {"B", "0\nINSERT\n2\nA\n"}},
                    Repeat("0\nINSERT\n2\nA\n0\nINSERT\n2\nB\n", 3) + "0\nLINE\n8\n0\n"),
         kStatusSuccess, 0, 2},
        // A copy of B walks past 1,000 inserts of A, which holds B: 10^9
        // inserts skipped for 2,000,000 copies.
        {"1,000 inserts skipped in each of 1,000,000 copies",
         BlocksFile({{"A", "0\nINSERT\n2\nB\n"}, {"B", Repeat("0\nINSERT\n2\nA\n", 1000)}}, Grid("A", 1000, 1000)),
         kStatusTooLarge, 0, 0},
    };
    for (const Case& c : cases) {
        Drawing d;
        const Status st = ParseDxf(c.file, d, Watchdog());
        EXPECT_EQ(st.code, c.code) << c.what << ": " << st.message;
        EXPECT_EQ(d.notes.missingBlockInserts, c.missing) << c.what;
        EXPECT_EQ(d.notes.selfInserts, c.self) << c.what;
        if (c.code == kStatusSuccess) {
            EXPECT_EQ(d.entities.size(), c.file.find("LINE") != std::string::npos ? 1u : 0u) << c.what;
        }
    }
}

// What a block gives is counted where it is met: met first 32 levels down,
// where its own inserts are cut, or inside a block it holds, it gives more
// where it is met again at the top. Either file is refused before a single
// entity is built (no poll: it is too small to poll while read).
TEST(DxfRead, ABlockCountedWhereItWasCutCountsInFullElsewhere) {
    std::vector<std::pair<std::string, std::string>> chain;
    for (int i = 1; i < 31; ++i) chain.push_back({"C" + std::to_string(i), "0\nINSERT\n2\nC" + std::to_string(i + 1) + "\n"});
    chain.push_back({"C31", "0\nINSERT\n2\nX\n"});
    chain.push_back({"X", "0\nLINE\n8\n0\n" + Grid("L", 2000, 2000)});
    chain.push_back({"L", "0\nLINE\n8\n0\n"});
    const std::string deep = BlocksFile(chain, "0\nINSERT\n2\nC1\n0\nINSERT\n2\nX\n");
    // A gives its line, B's line and B's 1998 x 1001 lines; B met at the top
    // gives A's line besides: 4,000,001 lines with the top's.
    const std::string cycle = BlocksFile(
        {{"A", "0\nLINE\n8\n0\n0\nINSERT\n2\nB\n"}, {"B", "0\nLINE\n8\n0\n0\nINSERT\n2\nA\n" + Grid("L", 1998, 1001)},
         {"L", "0\nLINE\n8\n0\n"}},
        "0\nLINE\n8\n0\n0\nINSERT\n2\nA\n0\nINSERT\n2\nB\n");
    for (const std::string* file : {&deep, &cycle}) {
        int polls = 0;
        Drawing d;
        const Status st = ParseDxf(*file, d, [&] { return ++polls, false; });
        EXPECT_EQ(st.code, kStatusTooLarge) << st.message;
        EXPECT_EQ(polls, 0);
    }
}

// Blocks more than 32 levels deep and entities that a transform takes past
// the doubles (a scale of 1e308, nested scales of 1e200, a text's lines
// spaced by a height of 1e308) are left out and counted.
TEST(DxfRead, WhatIsTooDeepOrOverflowsIsLeftOutAndCounted) {
    std::vector<std::pair<std::string, std::string>> chain;
    for (int i = 1; i <= 33; ++i)
        chain.push_back({"D" + std::to_string(i), "0\nLINE\n8\n0\n0\nINSERT\n2\nD" + std::to_string(i + 1) + "\n"});
    chain.push_back({"D34", "0\nLINE\n8\n0\n"});
    Drawing deep;
    EXPECT_EQ(ParseDxf(BlocksFile(chain, "0\nINSERT\n2\nD1\n0\nINSERT\n2\nD1\n"), deep).code, kStatusSuccess);
    EXPECT_EQ(deep.entities.size(), 64u);  // D1 to D32, twice
    EXPECT_EQ(deep.notes.tooDeepInserts, 2u);
    EXPECT_EQ(deep.notes.notFinite, 0u);

    const std::string shapes = "0\nLINE\n8\n0\n10\n10\n20\n10\n11\n20\n21\n20\n0\nCIRCLE\n8\n0\n40\n1\n"
                               "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1e-300\n21\n0\n";
    const std::string file =
        BlocksFile({{"S", shapes}, {"N", "0\nINSERT\n2\nS\n41\n1e200\n42\n1e200\n"}},
                   "0\nINSERT\n2\nS\n41\n1e308\n42\n1e308\n0\nINSERT\n2\nN\n41\n1e200\n42\n1e200\n"
                   "0\nMTEXT\n8\n0\n40\n1e308\n1\na\\Pb\n");
    Drawing big;
    EXPECT_EQ(ParseDxf(file, big).code, kStatusSuccess);
    // Of the first insert only the line to (1e-300, 0) stays, of the nested
    // one nothing (its scale is infinite); of the text its first line.
    ASSERT_EQ(Kinds(big), (std::vector<std::int16_t>{kLine, kText}));
    EXPECT_EQ(big.notes.notFinite, 6u);
    for (const Entity& e : big.entities)
        for (int code : {10, 20, 11, 21, 40}) {
            if (e.Has(code)) {
                EXPECT_TRUE(std::isfinite(e.Real(code))) << e.type << " " << code;
            }
        }
}

TEST(DxfRead, EscIsHeardWhileInsertsAreWalkedPast) {
    // 2,000 block copies and 3,000,000 inserts skipped (A holds B).
    const std::string file =
        BlocksFile({{"A", "0\nINSERT\n2\nB\n"}, {"B", Repeat("0\nINSERT\n2\nA\n", 3000)}}, Grid("A", 1000, 1));
    int polls = 0;
    Drawing d;
    EXPECT_EQ(ParseDxf(file, d, [&] { return ++polls, false; }).code, kStatusSuccess);
    EXPECT_GE(polls, 3'000'000 / 4096);
    polls = 0;
    const Status st = ParseDxf(file, d, [&] { return ++polls > 2; });
    EXPECT_EQ(st.code, kStatusCancelled);
    EXPECT_EQ(polls, 3);
}

// With the text-length adjustment asked for, an aligned or fit TEXT gets
// the width factor that makes its height times the factor draw it from its
// point 10 to its point 11: each byte half the height wide unless the
// program measures its font; a block's copies keep their length.
TEST(DxfRead, TheTextLengthAdjustmentFitsAlignedAndFitTexts) {
    const std::string texts =
        Pairs({"0 TEXT", "8 0", "40 2", "1 ABCD", "72 5", "10 0", "20 0", "11 12", "21 0",    // fit: 12 / (2 x 2)
               "0 TEXT", "8 0", "40 2", "1 ABCD", "72 3", "10 1", "20 1", "11 7", "21 9",    // aligned: 10 / 4
               "0 TEXT", "8 0", "40 2", "1 ABCD", "72 0", "41 0.8", "11 12", "21 0",          // left: its own
               "0 TEXT", "8 0", "40 2", "1 ABCD", "72 3", "41 0.8",                            // no point 11
               "0 TEXT", "8 0", "40 0", "1 ABCD", "72 5", "11 12", "21 0",                     // no height
               "0 INSERT", "2 B", "41 2"});
    const std::string file = "0\nSECTION\n2\nBLOCKS\n" +
                             Pairs({"0 BLOCK", "2 B", "0 TEXT", "8 0", "40 2", "1 ABCD", "72 5", "11 12", "21 0",
                                    "0 ENDBLK", "0 ENDSEC"}) +
                             DxfFile("", "", texts);
    auto factors = [&](const ReadOptions& options) {
        Drawing d;
        const Status st = ParseDxf(file, d, {}, options);
        EXPECT_EQ(st.code, kStatusSuccess) << st.message;
        std::vector<double> out;
        for (const Entity& e : d.entities) out.push_back(e.Real(41));
        return out;
    };
    // The block's copy: twice as long along, as high: 24 = 2 x 6 x 4 / 2.
    EXPECT_EQ(factors({true, {}}), (std::vector<double>{3, 2.5, 0.8, 0.8, 1, 6}));
    EXPECT_EQ(factors({}), (std::vector<double>{1, 1, 0.8, 0.8, 1, 2}));
    // A font in which "ABCD" one unit high is 5 units long.
    std::vector<std::string> measured;
    const ReadOptions font{true, [&](std::string_view t) { return measured.emplace_back(t), 5.0; }};
    EXPECT_EQ(factors(font), (std::vector<double>{1.2, 1, 0.8, 0.8, 1, 2.4}));
    EXPECT_EQ(measured, std::vector<std::string>(4, "ABCD"));  // the block's, then the top's
}

TEST(DxfRead, MTextGivesOneTextPerLine) {
    const Drawing d = Read(Fixture("mtext_r2010.dxf"));
    ASSERT_EQ(Kinds(d), (std::vector<std::int16_t>{kText, kText}));
    EXPECT_EQ(*d.entities[0].Text(1), "AB");
    EXPECT_EQ(*d.entities[1].Text(1), "C D");
    // Attached at the top left: the first base line one height down, the
    // next 5/3 of a height below it.
    EXPECT_NEAR(d.entities[0].Real(20), 18.0, 1e-9);
    EXPECT_NEAR(d.entities[1].Real(20), 18.0 - 2.0 * 5 / 3, 1e-9);
    EXPECT_EQ(d.entities[1].Real(10), 10.0);
    EXPECT_EQ(d.entities[1].Real(40), 2.0);
}

TEST(DxfRead, MTextFormattingCodes) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"plain", {"plain"}},
        {"a\\Pb", {"a", "b"}},
        {"{\\H2.5x;\\C1;red} \\Lunder\\l", {"red under"}},
        {"\\S1^2; in", {"1/2 in"}},
        {"a\\\\b\\{c\\}", {"a\\b{c}"}},
        // A trail byte of 0x5C is no formatting code: 表 is 95 5C.
        {"\x95\x5C\\Px", {"\x95\x5C", "x"}},
    };
    for (const auto& [text, lines] : cases) EXPECT_EQ(MTextLines(text), lines) << text;
}

// A text is cut where a text entity's size ends (lowered here), never
// inside a two-byte character; an MTEXT's lines count against the entity
// limit before any is kept, and its empty lines give nothing.
TEST(DxfRead, TextsAreCutAtTheCapAndMTextLinesCount) {
    dxfread_testing::SetMaxTextBytes(5);
    const std::string zu3 = kZu + "\x8C\xBB";  // three characters, six bytes
    const Drawing d = Read(DxfFile(Pairs({"9 $ACADVER", "1 AC1009"}), "",
                                   "0\nTEXT\n8\n0\n1\nabcdefg\n0\nTEXT\n8\n0\n1\n" + zu3 +
                                       "\n0\nMTEXT\n8\n0\n40\n1\n3\nabcd\n1\nefg\\Pxy\n"));
    dxfread_testing::SetMaxTextBytes(0);
    ASSERT_EQ(Kinds(d), (std::vector<std::int16_t>{kText, kText, kText, kText}));
    EXPECT_EQ(*d.entities[0].Text(1), "abcde");
    EXPECT_EQ(*d.entities[1].Text(1), kZu);
    EXPECT_EQ(*d.entities[2].Text(1), "abcde");
    EXPECT_EQ(*d.entities[3].Text(1), "xy");
    EXPECT_EQ(d.notes.cutTexts, 3u);

    // At the cap itself: a text of 3,000,000 characters (\U+ escapes among
    // them) keeps its first 4096 bytes.
    std::string huge(3'000'000, 'x');
    for (std::size_t i = 0; i < huge.size(); i += 1000) huge.replace(i, 7, "\\U+56F3");
    const Drawing h = Read(DxfFile("", "", "0\nTEXT\n8\n0\n1\n" + huge + "\n0\nTEXT\n8\n0\n1\n" +
                                              std::string(kMaxTextBytes, 'y') + "\n"));
    ASSERT_EQ(h.entities.size(), 2u);
    EXPECT_EQ(h.entities[0].Text(1)->size(), kMaxTextBytes);
    EXPECT_EQ(h.entities[0].Text(1)->substr(0, 3), "\x90\x7Dx");
    EXPECT_EQ(h.entities[1].Text(1)->size(), kMaxTextBytes);
    EXPECT_EQ(h.notes.cutTexts, 1u);

    std::string many;
    for (std::size_t i = 0; i < kMaxEntities; ++i) many += "a\\P";
    Drawing big;
    Status st = ParseDxf(DxfFile("", "", Pairs({"0 LINE", "8 0"}) + "0\nMTEXT\n8\n0\n1\n" + many + "\n"), big);
    EXPECT_EQ(st.code, kStatusTooLarge) << st.message;
    EXPECT_TRUE(big.entities.empty());
    std::string blank(8'000'000, 'P');
    for (std::size_t i = 0; i < blank.size(); i += 2) blank[i] = '\\';
    st = ParseDxf(DxfFile("", "", "0\nMTEXT\n8\n0\n1\n" + blank + "x\n"), big);
    EXPECT_EQ(st.code, kStatusSuccess) << st.message;
    ASSERT_EQ(big.entities.size(), 1u);
    EXPECT_EQ(*big.entities[0].Text(1), "x");
}

TEST(DxfRead, TextsArriveAsCodePage932) {
    EXPECT_EQ(*Read(Fixture("text_r12_ansi932.dxf")).entities.at(0).Text(1), kZu);
    EXPECT_EQ(*Read(Fixture("text_r2018.dxf")).entities.at(0).Text(1), kZu);
    struct Case {
        const char* codePage;
        std::string raw;
        std::string expected;
    };
    const Case cases[] = {
        {"ANSI_932", kZu, kZu},
        {"dos932", kZu, kZu},
        {"", kZu, kZu},
        {"ANSI_1252", "\\U+56F3\\U+9762!", kZu + "!"},
        {"ANSI_1252", "caf\xE9", "caf?"},  // é has no code in 932
        {"ANSI_1251", "\xC0", "\x84\x40"},  // Cyrillic А
    };
    for (const Case& c : cases) {
        const std::string header = Pairs({"9 $ACADVER", "1 AC1009", "9 $DWGCODEPAGE"}) + "3\n" + c.codePage + "\n";
        const Drawing d = Read(DxfFile(header, "", "0\nTEXT\n8\n0\n1\n" + c.raw + "\n"));
        EXPECT_EQ(*d.entities.at(0).Text(1), c.expected) << c.codePage << " " << c.raw;
    }
}

TEST(DxfRead, UnknownExtentsAreTakenFromTheEntities) {
    // ezdxf writes $EXTMIN 1e20 and $EXTMAX -1e20 when it does not know them.
    const Drawing frame = Read(Fixture("frame_r2010.dxf"));
    EXPECT_EQ(frame.FindHeader("$EXTMIN", 10)->real, 0.0);
    EXPECT_EQ(frame.FindHeader("$EXTMIN", 20)->real, 0.0);
    EXPECT_EQ(frame.FindHeader("$EXTMAX", 10)->real, 40.0);
    EXPECT_EQ(frame.FindHeader("$EXTMAX", 20)->real, 30.0);
    const std::string unknown = Pairs({"9 $EXTMIN", "10 1e20", "20 1e20", "30 1e20", "9 $EXTMAX", "10 -1e20",
                                       "20 -1e20", "30 -1e20"});
    const Drawing circle = Read(DxfFile(unknown, "", Pairs({"0 CIRCLE", "8 0", "10 5", "20 5", "40 2"})));
    EXPECT_EQ(circle.FindHeader("$EXTMIN", 10)->real, 3.0);
    EXPECT_EQ(circle.FindHeader("$EXTMAX", 20)->real, 7.0);
    EXPECT_EQ(circle.FindHeader("$EXTMAX", 30)->real, 0.0);
    // Without entities they are dropped: the reader of the header then
    // takes its defaults.
    const Drawing empty = Read(DxfFile(unknown, "", ""));
    EXPECT_EQ(empty.FindHeader("$EXTMIN", 10), nullptr);
    EXPECT_EQ(empty.FindHeader("$EXTMAX", 10), nullptr);
    // A file without them gets the box its entities reach: an arc's quarter
    // points and a polyline bulge's among its ends, a text's characters; an
    // entity on a layer that is off, which is not inserted, does not count.
    const std::string shapes =
        Pairs({"0 ARC", "8 0", "10 0", "20 0", "40 10", "50 0", "51 90", "0 TEXT", "8 0", "10 20", "20 0", "40 2",
               "1 ABCD", "50 90", "0 LWPOLYLINE", "8 0", "90 2", "10 0", "20 0", "42 1", "10 10", "20 0", "0 LINE",
               "8 OFF", "11 100", "21 100"});
    const Drawing none = Read(DxfFile("", tw::testing::LayerTable({{"OFF", -7}}), shapes));
    ASSERT_NE(none.FindHeader("$EXTMIN", 10), nullptr);
    EXPECT_NEAR(none.FindHeader("$EXTMIN", 10)->real, 0.0, 1e-9);
    EXPECT_NEAR(none.FindHeader("$EXTMIN", 20)->real, -5.0, 1e-9);
    EXPECT_NEAR(none.FindHeader("$EXTMAX", 10)->real, 20.0, 1e-9);
    EXPECT_NEAR(none.FindHeader("$EXTMAX", 20)->real, 10.0, 1e-9);
    // Half of them is as unknown as none; no entities leave the defaults.
    const Drawing half = Read(DxfFile(Pairs({"9 $EXTMIN", "10 -1", "20 -1"}), tw::testing::LayerTable({{"OFF", -7}}), shapes));
    EXPECT_NEAR(half.FindHeader("$EXTMIN", 20)->real, -5.0, 1e-9);
    EXPECT_NEAR(half.FindHeader("$EXTMAX", 10)->real, 20.0, 1e-9);
    EXPECT_EQ(Read(DxfFile("", "", "")).FindHeader("$EXTMIN", 10), nullptr);
    // Known extents stay as written, even where entities lie outside them.
    const Drawing known = Read(DxfFile(Pairs({"9 $EXTMIN", "10 0", "20 0", "9 $EXTMAX", "10 1", "20 1"}), "",
                                       Pairs({"0 CIRCLE", "8 0", "10 5", "20 5", "40 2"})));
    EXPECT_EQ(known.FindHeader("$EXTMAX", 10)->real, 1.0);
}

TEST(DxfRead, LayersAndLineTypes) {
    const Drawing d = Read(Fixture("layers_r2000.dxf"));
    ASSERT_NE(d.FindLayer("OFF"), nullptr);
    EXPECT_EQ(d.FindLayer("OFF")->colour, -7);
    EXPECT_EQ(d.FindLayer("ON")->colour, 7);
    EXPECT_EQ(d.FindLayer("on"), nullptr);
    const LineTypeRecord* three = d.FindLineType("THREE");
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->dashCount, 3);
    EXPECT_EQ(three->patternLength, 6.0);
    EXPECT_EQ(three->description, "three dashes");
    std::vector<double> dashes;
    for (const auto& [code, value] : three->groups)
        if (code == 49) dashes.push_back(value);
    EXPECT_EQ(dashes, (std::vector<double>{3.0, -2.0, 1.0}));
    EXPECT_FALSE(d.entities[0].hasLineType);
    EXPECT_EQ(d.entities[1].lineType, "HIDDEN2");
}

class DxfEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("dxfread_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        Write("control.chg", "CMD_ALL\r\n ---------------\r\nUNKNOWN_KEY\r\n 7\r\n");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
    Engine engine_;
};

TEST_F(DxfEngineTest, StepsFinishAtOnceAndAFailedReadKeepsTheDrawing) {
    const std::string good = Write("a.dxf", DxfFile(Pairs({"9 $ACADVER", "1 AC1015"}), "", Pairs({"0 LINE", "8 0"})));
    EXPECT_EQ(engine_.Analyse("", good, Path("control.chg")), 0);
    EXPECT_EQ(engine_.GetStatus().finished, 1);
    EXPECT_EQ(engine_.GetStatus().code, kStatusSuccess);
    EXPECT_EQ(engine_.GetStatus().version, 6);
    EXPECT_EQ(engine_.GetDatabase(), nullptr);  // the analysis loads nothing
    EXPECT_EQ(engine_.Control().at("UNKNOWN_KEY"), "7");
    EXPECT_EQ(engine_.Read(Path("read.log"), good, Path("control.chg")), 0);
    ASSERT_NE(engine_.GetDatabase(), nullptr);
    const Drawing* loaded = engine_.GetDatabase();
    EXPECT_EQ(loaded->entities.size(), 1u);
    std::ifstream log(Path("read.log"));
    std::string first;
    std::getline(log, first);
    EXPECT_EQ(first, "read " + good);

    const std::pair<std::string, int> failures[] = {
        {Write("b.dxf", "0\nSECTION\n2\nENTITIES\n"), kStatusDamaged},
        {Write("c.DWG", DxfFile("", "", "")), kStatusNotDxf},
        {Path("missing.dxf"), kStatusUnreadable},
        {Write("empty.dxf", ""), kStatusUnreadable},
    };
    for (const auto& [path, code] : failures) {
        EXPECT_EQ(engine_.Read("", path, Path("control.chg")), 0) << path;
        EXPECT_EQ(engine_.GetStatus().code, code) << path;
        EXPECT_EQ(engine_.GetDatabase(), loaded) << path;
    }
    // Without its control file a step does not start.
    EXPECT_NE(engine_.Read("", good, Path("none.chg")), 0);
}

TEST_F(DxfEngineTest, EscCancelsALongRead) {
    std::string entities;
    for (int i = 0; i < 3000; ++i) entities += Pairs({"0 LINE", "8 0", "10 1", "20 1"});
    const std::string path = Write("long.dxf", DxfFile("", "", entities));
    int polls = 0;
    engine_.SetAbortPoll([&] { return ++polls >= 2; });
    EXPECT_EQ(engine_.Read("", path, Path("control.chg")), 0);
    EXPECT_EQ(engine_.GetStatus().cancelled, 1);
    EXPECT_EQ(engine_.GetDatabase(), nullptr);
    EXPECT_EQ(polls, 2);
}

}  // namespace
}  // namespace tw::dxfread

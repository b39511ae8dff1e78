// What the DXF reader holds while it reads, against what it is given: every
// allocation of this test program is counted, so a reader that holds a
// record's groups, a polyline's vertices or its inserts as large objects
// before it packs them is seen here, whatever machine runs the test.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/dxfread/dxfread.h"

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};
// Past this many live bytes an allocation fails, as it would with the
// machine's memory gone (SIZE_MAX: never).
std::atomic<std::size_t> g_cap{SIZE_MAX};

void* Allocate(std::size_t n) {
    if (g_live + n > g_cap) throw std::bad_alloc();
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    const std::size_t live = g_live += malloc_usable_size(p);
    for (std::size_t peak = g_peak; live > peak && !g_peak.compare_exchange_weak(peak, live);) {
    }
    return p;
}

void Free(void* p) {
    if (!p) return;
    g_live -= malloc_usable_size(p);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }

namespace tw::dxfread {
namespace {

std::string Entities(const std::string& records) {
    return "0\nSECTION\n2\nENTITIES\n" + records + "0\nENDSEC\n0\nEOF\n";
}

// The most a read held at once beyond the file itself.
std::size_t PeakOfRead(const std::string& file, std::size_t* entities = nullptr) {
    Drawing d;
    const std::size_t before = g_live;
    g_peak = before;
    const Status st = ParseDxf(file, d);
    EXPECT_EQ(st.code, kStatusSuccess) << st.message;
    if (entities) *entities = d.entities.size();
    return g_peak - before;
}

struct ReadCase {
    const char* what;
    std::string file;
    std::size_t entities;
};

// Each file reads to its entities, at a peak of at most 4 times its size
// and what the stores take in whole chunks.
void ExpectWithinTheirFiles(const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
        std::size_t entities = 0;
        const std::size_t peak = PeakOfRead(c.file, &entities);
        EXPECT_EQ(entities, c.entities) << c.what;
        EXPECT_LE(peak, 4 * c.file.size() + (8u << 20)) << c.what << ": " << peak / 1e6 << " MB for "
                                                       << c.file.size() / 1e6 << " MB";
    }
}

// Goal: a file in the program takes at most 4 times its size and 100 MB;
// here the files are small, and the allowance past 4 times their size is
// what the stores take in whole chunks.
TEST(DxfReadMemory, ARecordOfManyGroupsIsTakenApartAsItArrives) {
    std::string vertices = "0\nLWPOLYLINE\n8\n0\n90\n400000\n";
    for (int i = 0; i < 400000; ++i) vertices += "10\n" + std::to_string(i % 10) + "\n20\n" + std::to_string(i / 10 % 10) + "\n";
    std::string groups = "0\nLINE\n8\n0\n";
    for (int i = 0; i < 700000; ++i) groups += "1000\n\n";
    std::string inserts;
    for (int i = 0; i < 300000; ++i) inserts += "0\nINSERT\n2\nZ\n";
    ExpectWithinTheirFiles({
        {"an LWPOLYLINE of 400,000 vertices", Entities(vertices), 400002},
        {"a LINE of 700,000 empty groups", Entities(groups), 1},
        {"300,000 INSERTs of no block", Entities(inserts), 0},
    });
}

// Records that leave every value at its default are the smallest a file can
// write (7 bytes a bare LINE, 6 in binary DXF), and a record kept whole took
// 80 bytes or more however little the file said.
TEST(DxfReadMemory, MinimalRecordsTakeNoMoreThanTheirFile) {
    auto repeat = [](const std::string& record, int n) {
        std::string s;
        s.reserve(record.size() * static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) s += record;
        return s;
    };
    std::string binary("AutoCAD Binary DXF\r\n\x1a\0\0SECTION\0\x02" "ENTITIES\0", 41);
    binary += repeat(std::string("\0LINE\0", 6), 200000) + std::string("\0ENDSEC\0\0EOF\0", 13);
    ExpectWithinTheirFiles({
        {"200,000 bare LINEs", Entities(repeat("0\nLINE\n", 200000)), 200000},
        {"200,000 bare LINEs in binary DXF", binary, 200000},
        {"200,000 TEXTs of one letter", Entities(repeat("0\nTEXT\n1\nA\n", 200000)), 200000},
        {"100,000 LWPOLYLINEs of two vertices", Entities(repeat("0\nLWPOLYLINE\n10\n0\n10\n0\n", 100000)), 400000},
        {"200,000 INSERTs of a block of one LINE",
         "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n0\nLINE\n0\nENDBLK\n0\nENDSEC\n" +
             Entities(repeat("0\nINSERT\n2\nB\n", 200000)),
         200000},
    });
}

// A grid of 360,000 copies of a one-line block, from a file of a few
// hundred bytes, is read whatever its copies take: the reader's own
// records stay within the file's budget, the copies are the drawing's.
TEST(DxfReadMemory, CopiesAreBuiltWhateverTheyTake) {
    const std::string file =
        "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n0\nLINE\n11\n1\n0\nENDBLK\n0\nENDSEC\n" +
        Entities("0\nINSERT\n2\nB\n70\n600\n71\n600\n44\n2\n45\n2\n");
    Drawing d;
    const Status st = ParseDxf(file, d);
    EXPECT_EQ(st.code, kStatusSuccess) << st.message;
    EXPECT_EQ(d.entities.size(), 360000u);
    EXPECT_LE(d.heldBytes, MemoryBudget(file.size()));
    EXPECT_EQ(d.notes.noMemory, 0u);
}

// With memory gone halfway through the copies, each copy's entity that
// cannot be had is left out and counted, the rest kept; a polyline goes
// whole (its vertices and end with it) or not at all.
TEST(DxfReadMemory, CopiesThatFindNoMemoryAreLeftOutAndCounted) {
    const std::string file =
        "0\nSECTION\n2\nHEADER\n9\n$EXTMIN\n10\n0\n20\n0\n9\n$EXTMAX\n10\n1\n20\n1\n0\nENDSEC\n"
        "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n0\nLINE\n11\n1\n"
        "0\nLWPOLYLINE\n10\n0\n20\n0\n10\n1\n20\n0\n10\n1\n20\n1\n0\nENDBLK\n0\nENDSEC\n" +
        Entities("0\nINSERT\n2\nB\n70\n300\n71\n300\n44\n2\n45\n2\n");
    constexpr std::size_t kCopies = 90000;
    Drawing d;
    g_cap = g_live + (3u << 20);
    const Status st = ParseDxf(file, d);
    g_cap = SIZE_MAX;
    ASSERT_EQ(st.code, kStatusSuccess) << st.message;
    EXPECT_GT(d.notes.noMemory, 0u);
    std::size_t lines = 0, polylines = 0;
    for (std::size_t i = 0; i < d.entities.size(); ++i) {
        const Entity e = d.entities[i];
        if (e.kind == kLine) ++lines;
        if (e.kind != kPolyline) continue;
        ++polylines;
        ASSERT_LE(i + 4, d.entities.size() - 1);
        for (std::size_t k = 1; k <= 3; ++k) EXPECT_EQ(d.entities[i + k].kind, kVertex) << i;
        EXPECT_EQ(d.entities[i + 4].kind, kSeqEnd) << i;
    }
    EXPECT_GT(lines, 0u);
    EXPECT_LT(lines + polylines, 2 * kCopies);
    EXPECT_EQ(lines + polylines + d.notes.noMemory, 2 * kCopies);
    EXPECT_EQ(d.entities.size(), lines + 5 * polylines);
}

}  // namespace
}  // namespace tw::dxfread

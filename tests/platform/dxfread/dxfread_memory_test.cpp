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

#include "platform/dxfread/dxfread.h"

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void* Allocate(std::size_t n) {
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
    struct Case {
        const char* what;
        std::string file;
        std::size_t entities;
    };
    const Case cases[] = {
        {"an LWPOLYLINE of 400,000 vertices", Entities(vertices), 400002},
        {"a LINE of 700,000 empty groups", Entities(groups), 1},
        {"300,000 INSERTs of no block", Entities(inserts), 0},
    };
    for (const Case& c : cases) {
        std::size_t entities = 0;
        const std::size_t peak = PeakOfRead(c.file, &entities);
        EXPECT_EQ(entities, c.entities) << c.what;
        EXPECT_LE(peak, 4 * c.file.size() + (8u << 20)) << c.what << ": " << peak / 1e6 << " MB for "
                                                       << c.file.size() / 1e6 << " MB";
    }
}

}  // namespace
}  // namespace tw::dxfread

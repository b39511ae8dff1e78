// The stages run without a conversion, as the benchmarks time them: what each
// depth runs and what the object search drops.
#include <gtest/gtest.h>

#include <string>

#include "vectorizer/drawing_fixture.h"
#include "vectorizer/vectorizer.h"

namespace tw::vr {
namespace {

TEST(StageRuns, DepthsAndTheObjectSearch) {
    // Two bars and a stroke of four pixels, which the object search drops as
    // noise.
    TPicture* p = vrdraw::Blank(120, 80);
    vrdraw::Bar(p, 10, 20, 100, 20, 4);
    vrdraw::Bar(p, 10, 60, 100, 60, 4);
    vrdraw::Paint(p, 50, 40, 54, 41, [](double x, double y) { return x > 50 && x < 54 && y > 40 && y < 41; });
    VrConfig config;
    config.log_folder = ::testing::TempDir();
    struct Case {
        const char* what;
        VrStage last;
        bool object_search;
        long chains;
    } cases[] = {
        {"grab only", VrStage::Grab, true, 0},
        {"raster stages of every object", VrStage::RasterStages, false, 3},
        {"raster stages after the search", VrStage::RasterStages, true, 2},
        {"and the vectorizer", VrStage::Vectorizer, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VrStageRun run;
        run.config = &config;
        run.last = c.last;
        run.object_search = c.object_search;
        const VrStageTimes t = vrRunStages(p, run);
        EXPECT_EQ(t.objects, c.object_search ? 2 : 3);  // the speck is dropped by the grab
        EXPECT_EQ(t.chains, c.chains);
        EXPECT_EQ(t.raster_stages > 0, c.last != VrStage::Grab);
        EXPECT_EQ(t.vectorizer > 0, c.last == VrStage::Vectorizer);
    }
    rastFreeImage(p);
    TPicture* blank = vrdraw::Blank(8, 8);
    EXPECT_EQ(vrRunStages(blank).objects, 0);
    rastFreeImage(blank);
}

}  // namespace
}  // namespace tw::vr

// The batch conversion's targets, folder test and overwrite list.
#include "exchange/batch_targets.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace tw::exchange {
namespace {

TEST(BatchTargets, NamesFollowTheInputAndTheType) {
    struct Case {
        const char* folder;
        const char* source;
        int type;
        const char* target;
    };
    // Only what follows the last dot of the file name is dropped, so plan.a.b.rvx keeps plan.a.b,
    // while the dot in /scan.d belongs to a folder and cuts nothing. A folder given with its slash
    // gets no second one.
    const Case cases[] = {
        {"/out", "/scan/plan", 2, "/out/plan.dxf"},
        {"/out", "/scan/plan.tif", 4, "/out/plan.qvd"},
        {"/out/", "/scan/plan.tif", 4, "/out/plan.qvd"},
        {"/out", "/scan/plan.a.b.rvx", 1, "/out/plan.a.b.dwg"},
        {"/out", "/scan.d/plan", 3, "/out/plan.dwg"},
        {"/out", "plan.tif", 5, "/out/plan.dxf"},  // the text list is no batch type
        {"/out", "plan.tif", -1, "/out/plan.dxf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(BatchTargetPath(c.folder, c.source, c.type), c.target);
    }
}

TEST(BatchTargets, TheFolderMustTakeANewFile) {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/tw_batch_XXXXXX";
    const std::string root = ::mkdtemp(tmpl);
    { std::ofstream(root + "/file") << "x"; }
    EXPECT_TRUE(FolderTakesFiles(root));
    EXPECT_TRUE(FolderTakesFiles(root + "/"));
    EXPECT_FALSE(FolderTakesFiles(""));
    EXPECT_FALSE(FolderTakesFiles(root + "/missing"));
    EXPECT_FALSE(FolderTakesFiles(root + "/file"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root), {}), 1) << "the probe is gone";

    // The result keeps the order of first mention. a.dxf does not exist yet but is named twice, so
    // one result would replace the other; b.dxf is new and named once, so it is left out.
    EXPECT_EQ(TargetsOverwritten({root + "/a.dxf", root + "/file", root + "/b.dxf", root + "/a.dxf"}),
              (std::vector<std::string>{root + "/a.dxf", root + "/file"}));
    EXPECT_TRUE(TargetsOverwritten({root + "/a.dxf", root + "/b.dxf"}).empty());
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace tw::exchange

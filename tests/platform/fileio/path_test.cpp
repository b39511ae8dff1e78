/*
 * Checks the splitting of a path into folder, file name and extension, the replacing of an
 * extension, and a comparison that ignores ASCII case. These work on the text of the path; the
 * files named need not exist.
 */
#include "platform/fileio/path.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(Path, FolderNameAndExtensionComeFromTheFileName) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* extension;
        const char* companion;  // extension replaced by ".rvr"
    };
    // A dot counts as the start of an extension only within the file name and not as its first
    // character: "/scans.2024/drawing" and ".profile" have none, so ".rvr" is added rather than
    // swapped in.
    const Case cases[] = {
        {"/home/a/drawing.rvd", "/home/a", "drawing.rvd", ".rvd", "/home/a/drawing.rvr"},
        {"drawing.RVD", ".", "drawing.RVD", ".RVD", "drawing.rvr"},
        {"/drawing", "/", "drawing", "", "/drawing.rvr"},
        {"/scans.2024/drawing", "/scans.2024", "drawing", "", "/scans.2024/drawing.rvr"},
        {"a/b.tar.gz", "a", "b.tar.gz", ".gz", "a/b.tar.rvr"},
        {"a/.profile", "a", ".profile", "", "a/.profile.rvr"},
        {"a/drawing.", "a", "drawing.", ".", "a/drawing.rvr"},
        {"a/", "a", "", "", "a/.rvr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FolderOfPath(c.path), c.folder);
        EXPECT_EQ(FileNameOfPath(c.path), c.name);
        EXPECT_EQ(ExtensionOfPath(c.path), c.extension);
        EXPECT_EQ(ReplaceExtension(c.path, ".rvr"), c.companion);
    }
}

TEST(Path, EqualsIgnoreCaseFoldsAsciiLettersOnly) {
    EXPECT_TRUE(EqualsIgnoreCase(".RvX", ".rvx"));
    EXPECT_FALSE(EqualsIgnoreCase(".rvx", ".rvz"));
    EXPECT_FALSE(EqualsIgnoreCase(".tif", ".tiff"));
    EXPECT_FALSE(EqualsIgnoreCase("\xC9", "\xE9"));  // not Latin-1 letters
    // 0x40 and 0x60 differ by 0x20, just as "A" and "a" do, so folding by that bit alone would
    // wrongly match them.
    EXPECT_FALSE(EqualsIgnoreCase("@", "`"));
}

}  // namespace
}  // namespace tw

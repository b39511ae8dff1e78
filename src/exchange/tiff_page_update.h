// Replacing one page of an existing multi-page TIFF file: the page update of
// a drawing saved over one page of a TIFF file.
#pragma once

#include <string>

enum class TiffPageUpdate {
    Ok,
    BadTarget,    // not a classic TIFF file, a damaged chain, or no such page
    BadPage,      // the new page's file cannot be read or holds what cannot be moved
    WriteFailed,  // the target could not be written (it stays as it was)
};

// Replaces page `page` (0 the first) of the classic TIFF file at target by the
// first page of the TIFF file at pagePath. The result is the target's bytes
// with the new page's data and directory appended (in the target's byte
// order) and the link to the old directory pointing at the new one: every
// other page keeps its bytes, and the old page's data stay in the file
// unreferenced. Written through a temporary file renamed over the target.
TiffPageUpdate ReplaceTiffPage(const std::string& target, int page, const std::string& pagePath);

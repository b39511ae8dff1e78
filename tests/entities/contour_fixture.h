// A contour source over an element list; the tolerances go back to their
// defaults after each test.
#pragma once

#include <gtest/gtest.h>

#include "entities/contour_set.h"
#include "entities/elem_list.h"
#include "entities/pick_tolerance.h"

namespace tw {

class ContourListTest : public ::testing::Test {
protected:
    void SetUp() override { src.list = &list; }
    void TearDown() override {
        ResetContourTolerance();
        ResetPickTolerance();
    }
    CElemList list;
    CContourSource src;
};

}  // namespace tw

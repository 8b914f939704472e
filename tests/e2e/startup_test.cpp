// End to end: the program starts and ends.
#include <gtest/gtest.h>

#include "support/e2e.h"

TEST(Startup, RunsAndEnds) {
    e2e::Tree tree;
    e2e::Result r = e2e::runNoxel(tree.root, {.files = {{"A.TXT", "x"}}, .args = {"-C"}});
    EXPECT_GE(r.status, 0);
}

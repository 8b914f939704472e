// The run sequence when memory runs out: a remark buffer that cannot be had
// stops the run with error 12 before the data file is looked at.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "driver/run.h"
#include "support/capture.h"
#include "support/e2e.h"

namespace {

// Runs the whole program in a child, in `root`, with `allocations` successful
// memory requests allowed.
capture::Output runWithAllocations(const std::string& root, long allocations) {
    return capture::run([&] {
        setenv("NOXEL_DRIVES", ("C=" + root).c_str(), 1);
        setenv("LC_ALL", "C", 1);
        unsetenv("MAN");
        unsetenv("NOXEL");
        unsetenv("NOXEL-");
        if (chdir(root.c_str()) != 0) _exit(126);
        char name[] = "noxel";
        char option[] = "-SN";
        char* argv[] = {name, option, nullptr};
        dosInit(2, argv);
        dosSetAllocationLimit(allocations);
        dosExit(runProgram());
    });
}

TEST(RunSequence, RemarkBufferThatCannotBeHadStopsWithError12) {
    e2e::Tree tree;
    e2e::createFiles(tree.root, {{"A.TXT", "a"}, {"B.TXT", "b"}, {"C.TXT", "c"}});
    auto starved = runWithAllocations(tree.root, 2);
    EXPECT_EQ(starved.out, "Not enough memory\r\n");
    EXPECT_EQ(starved.status, 12);
    auto enough = runWithAllocations(tree.root, 3);
    EXPECT_EQ(enough.out, txt::crlf({"A        TXT  *", "B        TXT  *", "C        TXT  *"}));
    EXPECT_EQ(enough.status, 0);
}

}  // namespace

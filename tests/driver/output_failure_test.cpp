// Output that cannot be written is said: with standard output on /dev/full
// the run says why on standard error, as other programs do, and ends with
// status 101 (whenever the buffered output is written: after the passes,
// for a listing this short).
#include <gtest/gtest.h>

#include <string>

#include "support/e2e.h"

namespace {

TEST(OutputFailure, AFullStandardOutputIsSaidOnStandardError) {
    struct Case {
        std::vector<std::string> args;
    };
    const Case cases[] = {{{"-S"}}, {{"-S", "-A"}}, {{"-H"}}, {{"--version"}}, {{"-S", "-P", "-1"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        e2e::Tree tree;
        // The shell puts the program's standard output on /dev/full and
        // becomes the program.
        std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" > /dev/full", NOXEL_BINARY};
        args.insert(args.end(), c.args.begin(), c.args.end());
        e2e::Result r = e2e::runNoxel(tree.root, {.files = {{"A.TXT", "a"}, {"B.TXT", "b"}, {"NOXEL.DAT", "NOXEL    DAT  (comment file)\r\n"}},
                                                  .args = args,
                                                  .binary = "/bin/sh",
                                                  .errApart = true});
        EXPECT_EQ(r.status, 101);
        EXPECT_EQ(r.err, "noxel: write error: No space left on device\r\n");
    }
}

}  // namespace

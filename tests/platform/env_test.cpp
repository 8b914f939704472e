// The environment: variables found by their exact upper-case name.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "support/child.h"
#include "support/pty.h"
#include "text/dbcs.h"

namespace {

// Sets host variables and reads them back through dosGetEnv, which upper-cases the name asked for
// but not the host's names.
TEST(Environment, ExactUpperCaseName) {
    setenv("NOXEL", "data.dat", 1);
    setenv("NOXEL-", "-v -x", 1);
    setenv("noxelx", "lower", 1);
    // An inherited NOXELX would otherwise answer the noxelx lookup below.
    unsetenv("NOXELX");
    EXPECT_EQ(view(dosGetEnv("noxel")), "data.dat");
    EXPECT_EQ(view(dosGetEnv("NOXEL-")), "-v -x");
    EXPECT_EQ(view(dosGetEnv("noxelx")), "");   // upper-cased first: NOXELX is not set
    unsetenv("NOXEL-");
    EXPECT_EQ(view(dosGetEnv("NOXEL-")), "");
    EXPECT_EQ(view(dosGetEnv("NOXEL")), "data.dat");
    // A value of 300 bytes comes back cut to 255, the longest length expected here.
    setenv("NOXEL", std::string(300, 'v').c_str(), 1);
    EXPECT_EQ(dosGetEnv("NOXEL").length, 255);
    unsetenv("NOXEL");
    unsetenv("noxelx");
}

}  // namespace

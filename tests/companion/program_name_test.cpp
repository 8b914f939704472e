// The companions are one program: the name it is started under (argv[0])
// decides whether it moves or copies, through a symbolic link or a copy of
// the program alike, and a name that says neither does nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "companion/harness.h"

namespace {

using comp::dat;
using comp::L;
using comp::Snapshot;

enum class Does {
    move,
    copy,
    nothing
};

struct NameCase {
    const char* name;   // the program's file name
    bool symbolic;      // a symbolic link to the program, else a copy of it
    Does does;
};

TEST(CompanionProgramName, TheNameItIsStartedUnderDecidesWhatItDoes) {
    const NameCase cases[] = {
        {"noxel-mv", true, Does::move},
        {"noxel-cp", true, Does::copy},
        {"noxel-cp", false, Does::copy},
        {"noxel-mv", false, Does::move},
        {"noxel-cp.old", true, Does::copy},
        {"noxel", true, Does::nothing},
        {"mv", true, Does::nothing},
        {"cp", false, Does::nothing},
        {"ncp", true, Does::nothing},
        {"noxel-m", true, Does::nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.symbolic ? " (link)" : " (copy)"));
        e2e::Tree bin;
        std::string program = bin.path(c.name);
        if (c.symbolic) {
            ASSERT_EQ(symlink(NOXEL_MV_BINARY, program.c_str()), 0);
        } else {
            std::filesystem::copy_file(NOXEL_MV_BINARY, program);
        }
        e2e::Tree tree;
        // clang-format off
        e2e::createFiles(tree.root, {{"a/NOXEL.DAT", dat({L("FOO.TXT", "  foo remark")})},
                                     {"a/foo.txt", "foo"}, {"b/"}});
        // clang-format on
        Snapshot expected = comp::snapshot(tree.root);
        if (c.does == Does::move) comp::rename(expected, "a/foo.txt", "b/foo.txt");
        if (c.does == Does::copy) comp::copy(expected, "a/foo.txt", "b/foo.txt");
        if (c.does != Does::nothing) {
            expected["b/NOXEL.DAT"] = dat({L("FOO.TXT", "  foo remark")});
            if (c.does == Does::move) expected["a/NOXEL.DAT"] = dat({});
        }
        e2e::Result o = comp::companion(tree.root, program, {"a/foo.txt", "b/"});
        if (c.does == Does::nothing) {
            EXPECT_EQ(o.status, 1);
            EXPECT_EQ(o.err, program + ": neither moves nor copies under this name;"
                                       " start it as noxel-mv to move or as noxel-cp to copy\n");
        } else {
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(o.err, "");
        }
        EXPECT_EQ(comp::differences(comp::snapshot(tree.root), expected), "");
    }
}

}  // namespace

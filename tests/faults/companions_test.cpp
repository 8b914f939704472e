// The companions under failed system calls: a remark that stays behind
// because its data file could not be read again is said (status 1), and a
// stat of the target that fails changes nothing instead of changing what the
// command does.
#include <gtest/gtest.h>

#include <filesystem>

#include "faults/faults.h"

namespace {

using comp::dat;
using comp::L;

const std::vector<e2e::File> oneRemark = {{"A1.TXT", "a"}, {"NOXEL.DAT", dat({L("A1.TXT", "  remark A1")})}};
const std::vector<e2e::File> twoRemarks = {
    {"A1.TXT", "a"}, {"Z1.TXT", "z"}, {"NOXEL.DAT", dat({L("A1.TXT", "  remark A1"), L("Z1.TXT", "  remark Z1")})}};

// The calls are counted among those that name the data file: after the
// move, the rewrite that drops the lines that left is its last reading (the
// sixth opening, the fifth read, the eighth fcntl: the probe, the lock, the
// check of the right to write, the reading of the lines to carry and the
// rewrite that writes the remark at its target come first).
TEST(CompanionReRead, AFailureSaysTheRemarkStays) {
    SKIP_UNLESS_INJECTING();
    const std::string data = "{root}/NOXEL.DAT";
    const std::string stays = "noxel-mv: the remark of 'A1.TXT' stays in 'C:\\NOXEL.DAT' as well: ";
    // clang-format off
    const std::vector<e2e::File> both = {{"Z1.TXT", "a"}, {"NOXEL.DAT", dat({L("A1.TXT", "  remark A1"),
                                                                             L("Z1.TXT", "  remark A1")})}};
    const faults::Case cases[] = {
        {"openat", oneRemark, {"A1.TXT", "Z1.TXT"}, {"openat", "EIO", 6, data}, 1, stays, {"A1.TXT"}, "", "",
         NOXEL_MV_BINARY, {}, both},
        {"read", oneRemark, {"A1.TXT", "Z1.TXT"}, {"read", "EIO", 5, data}, 1, stays + "read error", {"A1.TXT"}, "",
         "", NOXEL_MV_BINARY, {}, both},
        {"fcntl", oneRemark, {"A1.TXT", "Z1.TXT"}, {"fcntl", "EIO", 8, data}, 1, stays, {"A1.TXT"}, "", "",
         NOXEL_MV_BINARY, {}, both},
        // The target's old remark and the source's: named as what stays.
        {"the target's own line", twoRemarks, {"A1.TXT", "Z1.TXT"}, {"openat", "EIO", 6, data}, 1,
         "noxel-mv: the old remark of 'Z1.TXT' and the remark of 'A1.TXT' stays in 'C:\\NOXEL.DAT' as well: ",
         {"A1.TXT"}, "", "", NOXEL_MV_BINARY, {},
         {{"Z1.TXT", "a"}, {"NOXEL.DAT", dat({L("A1.TXT", "  remark A1"), L("Z1.TXT", "  remark A1"),
                                             L("Z1.TXT", "  remark Z1")})}}},
    };
    // clang-format on
    faults::runCases(cases);
}

TEST(CompanionTargetStat, AFailureChangesNothing) {
    SKIP_UNLESS_INJECTING();
    // clang-format off
    const std::vector<e2e::File> tree = {
        {"D/SUB/F.TXT", "f"}, {"D/NOXEL.DAT", dat({L("SUB", "  remark SUB")})}, {"EMPTY/", ""}, {"O/", ""},
        {"A.TXT", "a"}, {"B.TXT", "b"}, {"NOXEL.DAT", dat({L("B.TXT", "  remark B")})}};
    const faults::Case cases[] = {
        {"noxel-mv into a directory", tree, {"D/SUB", "EMPTY/"}, {"statx", "EIO", 1, "EMPTY/"}, 1,
         "noxel-mv: cannot stat 'EMPTY/': Input/output error", {}, "", "", NOXEL_MV_BINARY},
        {"noxel-cp -r into a directory", tree, {"-r", "D/SUB", "O/"}, {"statx", "EACCES", 1, "O/"}, 1,
         "noxel-cp: cannot stat 'O/': Permission denied", {}, "", "", NOXEL_CP_BINARY},
        {"noxel-cp over a file", tree, {"A.TXT", "B.TXT"}, {"statx", "EIO", 1, "B.TXT"}, 1,
         "noxel-cp: cannot stat 'B.TXT': Input/output error", {}, "", "", NOXEL_CP_BINARY},
        {"noxel-mv over a file, followed", tree, {"A.TXT", "B.TXT"}, {"statx", "EIO", 2, "B.TXT"}, 1,
         "noxel-mv: cannot stat 'B.TXT': Input/output error", {}, "", "", NOXEL_MV_BINARY},
    };
    // clang-format on
    faults::runCases(cases);
}

// A stat of the data file that fails while the run judges whether it may
// write it is said, or (a file it may not read through) refused: never a
// data file that may only be read, which a move would leave its remark in.
// (The one data file of a move within it is judged once, as its remark's
// target.)
TEST(CompanionDataFileStat, AFailureIsNoReadOnlyDataFile) {
    SKIP_UNLESS_INJECTING();
    const std::string data = "{root}/NOXEL.DAT";
    // clang-format off
    const faults::Case cases[] = {
        {"EIO", oneRemark, {"A1.TXT", "Z1.TXT"}, {"newfstatat", "EIO", 5, data}, 1,
         "noxel-mv: cannot move 'A1.TXT' to 'Z1.TXT': data file 'C:\\NOXEL.DAT': read error; nothing was done", {}, "",
         "", NOXEL_MV_BINARY},
        {"EACCES", oneRemark, {"A1.TXT", "Z1.TXT"}, {"newfstatat", "EACCES", 5, data}, 1,
         "noxel-mv: cannot move 'A1.TXT' to 'Z1.TXT': the remark cannot be written to 'C:\\NOXEL.DAT': access denied; "
         "nothing was moved",
         {}, "", "", NOXEL_MV_BINARY},
    };
    // clang-format on
    faults::runCases(cases);
}

}  // namespace

namespace {

// Whether a name in a directory is a hidden temporary copy of the companions'.
bool isTemporaryName(const std::string& name) { return name.rfind(".noxel-", 0) == 0; }

// The hidden temporary names left in a directory.
std::vector<std::string> temporariesIn(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (isTemporaryName(e.path().filename().string())) found.push_back(e.path().filename().string());
    }
    return found;
}

// Nothing finished is left hidden: a copy that cannot be put in place is
// removed, and a second name that a link left is removed or said.
TEST(CompanionLeftovers, NothingFinishedIsLeftHidden) {
    SKIP_UNLESS_INJECTING();
    const std::vector<e2e::File> files = {{"D/SUB/F.TXT", "f"}, {"D/SUB/G/H.TXT", "h"}, {"A.TXT", "a"}};
    // clang-format off
    const faults::Case cases[] = {
        // The target appeared meanwhile: the whole temporary tree goes.
        {"noxel-cp -r, the final rename", files, {"-r", "D/SUB", "NEW"}, {"renameat2", "EEXIST", 1}, 1,
         "noxel-cp: cannot copy 'D/SUB' to 'NEW': File exists", {}, "", "", NOXEL_CP_BINARY},
        {"noxel-cp -r, inside the copy", files, {"-r", "D/SUB", "NEW"}, {"mkdirat", "EEXIST", 2}, 1,
         "noxel-cp: cannot copy 'D/SUB' to 'NEW': File exists", {}, "", "", NOXEL_CP_BINARY},
        // No exclusive rename: linked, and the second name removed on the second try.
        {"noxel-cp, link then unlink", files, {"A.TXT", "B.TXT"}, {"renameat2", "EINVAL", 1}, 0, "", {}, "", "",
         NOXEL_CP_BINARY, {}, {{"B.TXT", "a"}}, {"unlinkat", "EIO", 1}},
    };
    // clang-format on
    faults::runCases(cases);
    // Both tries fail: the copy is in place under two names, which is said.
    e2e::Tree tree;
    e2e::createFiles(tree.root, files);
    inject::Fault unlinked{"unlinkat", "EIO", 1};
    unlinked.onward = true;
    inject::Outcome o = inject::runWith(tree.root, faults::companionRun(NOXEL_CP_BINARY, {"A.TXT", "B.TXT"}),
                                        {"renameat2", "EINVAL", 1}, unlinked);
    ASSERT_TRUE(o.injected);
    EXPECT_EQ(o.result.status, 1);
    EXPECT_NE(o.result.err.find("noxel-cp: 'B.TXT' is in place, but the hidden temporary name beside it"),
              std::string::npos)
        << o.result.err;
    EXPECT_EQ(e2e::readFile(tree.path("B.TXT")), "a");
    EXPECT_EQ(temporariesIn(tree.root).size(), 1u);
}

// A directory that cannot be put on disk stops the pass before the next
// irreversible step: the source stays, its remark stays, and it is said.
TEST(CompanionSync, AFailedDirectorySyncKeepsTheSource) {
    SKIP_UNLESS_INJECTING();
    const std::vector<e2e::File> files = {{"A.TXT", "a"}, {"SUB/", ""}, {"NOXEL.DAT", dat({L("A.TXT", "  remark A")})}};
    // clang-format off
    const faults::Case cases[] = {
        // The rename within a file system: the source is gone, its line stays.
        {"noxel-mv, the target's directory", files, {"A.TXT", "SUB/"}, {"fsync", "EIO", 3, "{root}/SUB"}, 1,
         "noxel-mv: 'SUB/A.TXT' may not be on disk: Input/output error; the remark of 'A.TXT' stays", {"A.TXT"}, "",
         "", NOXEL_MV_BINARY, {}, {{"SUB/A.TXT", "a"}, {"SUB/NOXEL.DAT", dat({L("A.TXT", "  remark A")})}}},
        {"noxel-cp, the target's directory", files, {"A.TXT", "B.TXT"}, {"fsync", "EIO", 2, "{root}"}, 1,
         "noxel-cp: 'B.TXT' may not be on disk: Input/output error", {}, "", "", NOXEL_CP_BINARY, {},
         {{"B.TXT", "a"}, {"NOXEL.DAT", dat({L("A.TXT", "  remark A"), L("B.TXT", "  remark A")})}}},
    };
    // clang-format on
    faults::runCases(cases);
}

// Across file systems the source goes only once its copy is on disk.
TEST(CompanionSync, AcrossFileSystemsTheSourceStaysUntilItsCopyIsOnDisk) {
    SKIP_UNLESS_INJECTING();
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a tmpfs";
    e2e::Tree tree;
    e2e::createFiles(tree.root, {{"A.TXT", "a"}, {"NOXEL.DAT", dat({L("A.TXT", "  remark A")})}});
    comp::Mount other(tree.path("M"), "1m");
    if (!other.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
    // M's third sync is its directory's after the copy's rename (the data
    // file made there, and the remark written, are the first two).
    inject::Outcome o = inject::runWith(tree.root, faults::companionRun(NOXEL_MV_BINARY, {"A.TXT", "M/"}),
                                        {"fsync", "EIO", 3, tree.path("M")});
    ASSERT_TRUE(o.injected);
    EXPECT_EQ(o.result.status, 1);
    EXPECT_NE(o.result.err.find("noxel-mv: 'M/A.TXT' may not be on disk: Input/output error; 'A.TXT' is kept"),
              std::string::npos)
        << o.result.err;
    EXPECT_EQ(e2e::readFile(tree.path("A.TXT")), "a");
    EXPECT_EQ(e2e::readFile(tree.path("M/A.TXT")), "a");
    EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), dat({L("A.TXT", "  remark A")}));
    EXPECT_EQ(e2e::readFile(tree.path("M/NOXEL.DAT")), dat({L("A.TXT", "  remark A")}));
    EXPECT_TRUE(temporariesIn(tree.path("M")).empty());
}

}  // namespace

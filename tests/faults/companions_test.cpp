// The companions under failed system calls: a remark that stays behind
// because its data file could not be read again is said (status 1), and a
// stat of the target that fails changes nothing instead of changing what the
// command does.
#include <gtest/gtest.h>

#include "faults/faults.h"

namespace {

using comp::dat;
using comp::L;

const std::vector<e2e::File> oneRemark = {{"A1.TXT", "a"}, {"NOXEL.DAT", dat({L("A1.TXT", "  remark A1")})}};
const std::vector<e2e::File> twoRemarks = {
    {"A1.TXT", "a"}, {"Z1.TXT", "z"}, {"NOXEL.DAT", dat({L("A1.TXT", "  remark A1"), L("Z1.TXT", "  remark Z1")})}};

// The calls are counted among those that name the data file; the re-read
// after the move is the last reading of the file but the rewrite's, by
// findLinesNamed: one for each data file, whatever lines it is to change.
TEST(CompanionReRead, AFailureSaysTheRemarkStays) {
    SKIP_UNLESS_INJECTING();
    const std::string data = "{root}/NOXEL.DAT";
    const std::string stays = "noxel-mv: the remark of 'A1.TXT' stays in 'C:\\NOXEL.DAT' as well: ";
    const std::vector<e2e::File> both = {{"Z1.TXT", "a"}, {"NOXEL.DAT", dat({L("A1.TXT", "  remark A1"),
                                                                             L("Z1.TXT", "  remark A1")})}};
    const faults::Case cases[] = {
        {"openat", oneRemark, {"A1.TXT", "Z1.TXT"}, {"openat", "EIO", 10, data}, 1, stays, {"A1.TXT"}, "", "",
         NOXEL_MV_BINARY, {}, both},
        {"read", oneRemark, {"A1.TXT", "Z1.TXT"}, {"read", "EIO", 7, data}, 1, stays + "read error", {"A1.TXT"}, "",
         "", NOXEL_MV_BINARY, {}, both},
        {"fcntl", oneRemark, {"A1.TXT", "Z1.TXT"}, {"fcntl", "EIO", 7, data}, 1, stays, {"A1.TXT"}, "", "",
         NOXEL_MV_BINARY, {}, both},
        // The target's old remark and the source's: named as what stays.
        {"the target's own line", twoRemarks, {"A1.TXT", "Z1.TXT"}, {"openat", "EIO", 10, data}, 1,
         "noxel-mv: the old remark of 'Z1.TXT' and the remark of 'A1.TXT' stays in 'C:\\NOXEL.DAT' as well: ",
         {"A1.TXT"}, "", "", NOXEL_MV_BINARY, {},
         {{"Z1.TXT", "a"}, {"NOXEL.DAT", dat({L("A1.TXT", "  remark A1"), L("Z1.TXT", "  remark A1"),
                                             L("Z1.TXT", "  remark Z1")})}}},
    };
    faults::runCases(cases);
}

TEST(CompanionTargetStat, AFailureChangesNothing) {
    SKIP_UNLESS_INJECTING();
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
    faults::runCases(cases);
}

}  // namespace

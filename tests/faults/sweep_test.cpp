// The sweep of every writing mode of noxel and of the companions: each system
// call that the run makes fails at each of its calls in turn (see sweep.h).
// In CI a sample of the calls fails with EIO (see `core`); NOXEL_FAULTS=full
// (the script tests/faults/sweep-all.sh) makes every call fail with EIO,
// ENOSPC, EDQUOT, EINTR, EAGAIN and EACCES, and kills the run at each.
#include <gtest/gtest.h>

#include "faults/sweep.h"

namespace {

using comp::dat;
using comp::L;

// clang-format off
const sweep::Scenario scenarios[] = {
    {"delete", {{"B1.BAK", "b1"}, {"B2.BAK", "b2"}, {"A.TXT", "a"},
                {"NOXEL.DAT", dat({L("B1.BAK", "  remark B1"), L("A.TXT", "  remark A"), L("B2.BAK", "  remark B2")})}},
     {"-D", "*.BAK"}},
    {"replace", {{"A1.TXT", "a1"}, {"A2.TXT", "a2"}, {"C.DOC", "c"},
                 {"NOXEL.DAT", dat({L("A1.TXT", "  remark A1"), L("C.DOC", "  remark C"), L("A2.TXT", "  remark A2")})}},
     {"-R", "*.TXT"}, "", "new 1\n@@\n"},
    {"append", {{"A1.TXT", "a1"}, {"A2.TXT", "a2"}, {"A3.TXT", "a3"}, {"NOXEL.DAT", dat({L("A1.TXT", "  remark A1")})}},
     {"-A"}},
    {"append typed", {{"A1.TXT", "a1"}, {"A2.TXT", "a2"}, {"NOXEL.DAT", dat({})}}, {"-AI", "*.TXT"}, "",
     "typed 1\ntyped 2\n"},
    {"erase", {{"E1.TMP", "e1"}, {"E2.TMP", "e2"}, {"KEEP.TXT", "k"},
               {"NOXEL.DAT", dat({L("E1.TMP", "  remark E1"), L("KEEP.TXT", "  remark K"), L("E2.TMP", "  remark E2")})}},
     {"-DE", "*.TMP"}},
    {"create", {{"A.TXT", "a"}, {"B.TXT", "b"}}, {"-YA"}},
    {"move in a directory", {{"A1.TXT", "a1"}, {"B.TXT", "b"},
                             {"NOXEL.DAT", dat({L("A1.TXT", "  remark A1"), L("B.TXT", "  remark B")})}},
     {"A1.TXT", "Z1.TXT"}, NOXEL_MV_BINARY},
    {"move between directories", {{"A.TXT", "a"}, {"SUB/B.TXT", "b"}, {"NOXEL.DAT", dat({L("A.TXT", "  remark A")})},
                                  {"SUB/NOXEL.DAT", dat({L("B.TXT", "  remark B")})}},
     {"A.TXT", "SUB/"}, NOXEL_MV_BINARY, "", "", {}, false, {"", "SUB"}},
    // Several files in one run: each data file is rewritten once a phase.
    {"move files between directories", {{"A.TXT", "a"}, {"B.TXT", "b"}, {"C.TXT", "c"}, {"SUB/D.TXT", "d"},
                                        {"NOXEL.DAT", dat({L("A.TXT", "  remark A"), L("C.TXT", "  remark C")})},
                                        {"SUB/NOXEL.DAT", dat({L("D.TXT", "  remark D"), L("B.TXT", "  old B")})}},
     {"A.TXT", "B.TXT", "C.TXT", "SUB/"}, NOXEL_MV_BINARY, "", "", {}, false, {"", "SUB"}},
    {"copy files into a directory", {{"A.TXT", "a"}, {"B.TXT", "b"}, {"SUB/B.TXT", "old b"},
                                     {"NOXEL.DAT", dat({L("A.TXT", "  remark A"), L("B.TXT", "  remark B")})},
                                     {"SUB/NOXEL.DAT", dat({L("B.TXT", "  old B")})}},
     {"A.TXT", "B.TXT", "SUB/"}, NOXEL_CP_BINARY, "", "", {}, false, {"", "SUB"}},
    // Sources from two directories, one of them the target's own: the target's data
    // file gains, loses and drops an overwritten line in the same batch.
    {"move files from two directories", {{"A.TXT", "a"}, {"B.TXT", "b"}, {"SUB/C.TXT", "c"}, {"SUB/D.TXT", "d"},
                                         {"O/B.TXT", "old b"}, {"O/E.TXT", "e"},
                                         {"NOXEL.DAT", dat({L("A.TXT", "  remark A"), L("B.TXT", "  remark B")})},
                                         {"SUB/NOXEL.DAT", dat({L("C.TXT", "  remark C"), L("D.TXT", "  remark D")})},
                                         {"O/NOXEL.DAT", dat({L("E.TXT", "  remark E"), L("B.TXT", "  old B")})}},
     {"A.TXT", "SUB/C.TXT", "B.TXT", "O/"}, NOXEL_MV_BINARY, "", "", {}, false, {"", "SUB", "O"}},
    {"copy files from two directories", {{"A.TXT", "a"}, {"SUB/C.TXT", "c"}, {"O/C.TXT", "old c"},
                                         {"NOXEL.DAT", dat({L("A.TXT", "  remark A")})},
                                         {"SUB/NOXEL.DAT", dat({L("C.TXT", "  remark C")})},
                                         {"O/NOXEL.DAT", dat({L("C.TXT", "  old C")})}},
     {"A.TXT", "SUB/C.TXT", "O/"}, NOXEL_CP_BINARY, "", "", {}, false, {"", "SUB", "O"}},
    {"move across file systems", {{"A.TXT", "a"}, {"C.TXT", "c"}, {"NOXEL.DAT", dat({L("A.TXT", "  remark A")})}},
     {"A.TXT", "M/"}, NOXEL_MV_BINARY, "", "", {}, true, {"", "M"}},
    {"copy a tree into a directory", {{"D/SUB/F.TXT", "f"}, {"D/SUB/G.TXT", "g"}, {"D/NOXEL.DAT", dat({L("SUB", "  remark SUB")})},
                                      {"D/SUB/NOXEL.DAT", dat({L("F.TXT", "  remark F")})}, {"O/SUB/H.TXT", "h"},
                                      {"O/NOXEL.DAT", dat({L("SUB", "  remark O")})}},
     {"-r", "D/SUB", "O/"}, NOXEL_CP_BINARY, "", "", {}, false, {"D", "O", "O/SUB"}},
};
// clang-format on

const std::vector<std::string> calls = {
    "openat", "read", "write", "close", "newfstatat", "statx", "getdents64", "fsync", "rename", "renameat",
    "renameat2", "unlinkat", "linkat", "mkdirat", "ftruncate", "flock", "fcntl", "lseek", "pread64", "pwrite64",
    "fchmod", "fchown", "copy_file_range", "ioctl", "flistxattr", "fgetxattr", "fsetxattr", "symlinkat",
    "readlinkat", "utimensat", "poll"};
// A name taken meanwhile, where a run makes an entry of its own.
const std::vector<std::pair<std::string, std::vector<std::string>>> taken = {
    {"renameat2", {"EEXIST"}}, {"linkat", {"EEXIST"}}, {"mkdirat", {"EEXIST"}}, {"openat", {"EEXIST"}}};
// In CI: EIO at up to 12 calls of each system call, spread from its first
// to its last, and a name taken at the calls that make entries.
const sweep::Plan core = {calls, {"EIO"}, taken, 12};
const sweep::Plan full = {calls, {"EIO", "ENOSPC", "EDQUOT", "EINTR", "EAGAIN", "EACCES", "KILL"}, taken, 0};

struct Sweep : ::testing::TestWithParam<const sweep::Scenario*> {};

TEST_P(Sweep, EveryCallFailsInTurn) { sweep::run(*GetParam(), sweep::planFor(core, full)); }

std::vector<const sweep::Scenario*> allScenarios() {
    std::vector<const sweep::Scenario*> all;
    for (const auto& s : scenarios) all.push_back(&s);
    return all;
}

std::string nameOf(const ::testing::TestParamInfo<const sweep::Scenario*>& info) {
    std::string name;
    for (char c : std::string(info.param->name)) {
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Modes, Sweep, ::testing::ValuesIn(allScenarios()), nameOf);

}  // namespace

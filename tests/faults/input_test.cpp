// A read of typed input that fails is no end of input: it is tried again
// after a signal, waited for when standard input does not block, and any
// other failure ends the run with its error before anything is changed.
#include <gtest/gtest.h>

#include "faults/faults.h"

namespace {

using comp::dat;
using comp::L;

// clang-format off
const std::vector<e2e::File> files = {
    {"A1.TXT", "x"}, {"A2.TXT", "x"}, {"NOXEL.DAT", dat({L("A1.TXT", "  remark A1"), L("A2.TXT", "  remark A2")})},
};
// clang-format on
const std::vector<e2e::File> newFiles = {{"A1.TXT", "x"}, {"A2.TXT", "x"}, {"NOXEL.DAT", dat({})}};

TEST(FailedInputRead, EndsTheRunBeforeAnythingChanges) {
    SKIP_UNLESS_INJECTING();
    const std::string readError = "Runtime error 100 at console input.";
    const inject::Fault failed = {"read", "EIO", 1, "{input}"};
    // clang-format off
    const faults::Case cases[] = {
        {"-DE *.* answered Y", files, {"-DE", "*.*"}, failed, 100, readError, {}, "Y\n"},
        {"-R", files, {"-R"}, failed, 100, readError, {}, "new 1\nnew 2\n"},
        {"-AI", newFiles, {"-AI"}, failed, 100, readError, {}, "r1\nr2\n"},
        {"the question to create", {{"A1.TXT", "x"}}, {}, failed, 100, readError, {}, "Y\n"},
        {"-QD *.* answered Y", files, {"-QD", "*.*"}, {"read", "EACCES", 1, "{input}"}, 5,
         "Runtime error 005 at console input.", {}, "Y\n"},
        {"noxel-mv -i", {{"A.TXT", "a"}, {"B.TXT", "b"}}, {"-i", "A.TXT", "B.TXT"}, failed, 1,
         "noxel-mv: cannot read the answer for 'B.TXT': Input/output error; nothing more was done", {}, "y\n", "",
         NOXEL_MV_BINARY},
    };
    // clang-format on
    faults::runCases(cases);
}

TEST(FailedInputRead, IsTriedAgainAfterASignalOrWhenNothingIsThereYet) {
    SKIP_UNLESS_INJECTING();
    for (const char* error : {"EINTR", "EAGAIN"}) {
        // clang-format off
        const faults::Case cases[] = {
            {"-AI", newFiles, {"-AI"}, {"read", error, 1, "{input}"}, 0, "2 file(s) added.", {}, "r1\nr2\n", "", "",
             {}, {{"NOXEL.DAT", dat({L("A1.TXT", "  r1"), L("A2.TXT", "  r2")})}}},
            {"-DE *.* answered Y", files, {"-DE", "*.*"}, {"read", error, 1, "{input}"}, 0, "File    Deleting-- A2",
             {"A1.TXT", "A2.TXT"}, "Y\n", "", "", {}, {{"NOXEL.DAT", ""}}},
        };
        // clang-format on
        SCOPED_TRACE(error);
        faults::runCases(cases);
    }
}

}  // namespace

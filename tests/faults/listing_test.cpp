// A stat or a directory read that fails is an error of the run, never a file
// that is not there or a directory that is empty: the run ends with the
// I/O error (its line and status) before the data file or any file changes.
// Only an entry gone since its directory was read (ENOENT) is passed over.
#include <gtest/gtest.h>

#include "faults/faults.h"

namespace {

using comp::dat;
using comp::L;

// clang-format off
const std::vector<e2e::File> bakFiles = {
    {"B1.BAK", "x"}, {"B2.BAK", "x"}, {"A.TXT", "x"},
    {"NOXEL.DAT", dat({L("B1.BAK", "  remark B1"), L("B2.BAK", "  remark B2")})},
};
const std::vector<e2e::File> tmpFiles = {
    {"E1.TMP", "x"}, {"E2.TMP", "x"},
    {"NOXEL.DAT", dat({L("E1.TMP", "  remark E1"), L("E2.TMP", "  remark E2")})},
};
const std::vector<e2e::File> subFiles = {
    {"SUB/A1.TXT", "x"}, {"SUB/A2.TXT", "x"}, {"SUB/NOXEL.DAT", dat({L("A1.TXT", "  remark A1")})},
};
// clang-format on

TEST(FailedStat, EndsTheRunBeforeAnythingChanges) {
    SKIP_UNLESS_INJECTING();
    const std::string scanError = "Runtime error 100 at scanDirectory.";
    const std::string eraseError = "Runtime error 100 at eraseListedFiles.";
    // clang-format off
    const faults::Case cases[] = {
        {"listing", bakFiles, {"*.BAK"}, {"statx", "EIO", 1, "B1.BAK"}, 100, scanError},
        {"-D", bakFiles, {"-D", "*.BAK"}, {"statx", "EIO", 1, "B1.BAK"}, 100, scanError},
        {"-A", bakFiles, {"-A", "*.*"}, {"statx", "EIO", 1, "A.TXT"}, 100, scanError},
        {"-DE, the scan", tmpFiles, {"-DE", "*.TMP"}, {"statx", "EIO", 1, "E1.TMP"}, 100, scanError},
        {"-DE, the check before the erase", tmpFiles, {"-DE", "*.TMP"}, {"statx", "EIO", 2, "E1.TMP"}, 100,
         eraseError},
        {"-DE, the check at the erase", tmpFiles, {"-DE", "*.TMP"}, {"statx", "EIO", 3, "E1.TMP"}, 100, eraseError},
        {"-DE, its last look", tmpFiles, {"-DE", "*.TMP"}, {"statx", "EACCES", 4, "E1.TMP"}, 5,
         "Runtime error 005 at eraseListedFiles."},
        // Which file is the data file is not known: nothing is erased.
        {"-DE, the data file", tmpFiles, {"-DE", "*.*"}, {"statx", "EIO", 1, "{root}/NOXEL.DAT"}, 100, scanError},
        {"a subdirectory's ..", subFiles, {"-A"}, {"statx", "EIO", 1, ".."}, 100, scanError, {}, "", "SUB"},
    };
    // clang-format on
    faults::runCases(cases);
}

TEST(FailedStat, OfAnEntryGoneSinceTheReadPassesItOver) {
    SKIP_UNLESS_INJECTING();
    // clang-format off
    const faults::Case cases[] = {
        {"-D", bakFiles, {"-D", "*.BAK"}, {"statx", "ENOENT", 1, "B1.BAK"}, 0,
         "Rem Deleting-- B2       BAK\r\n1 file Noxels deleted.", {}, "", "", "", {},
         {{"NOXEL.DAT", dat({L("B1.BAK", "  remark B1")})}}},
    };
    // clang-format on
    faults::runCases(cases);
}

TEST(FailedDirectoryRead, IsNoShortListing) {
    SKIP_UNLESS_INJECTING();
    const std::string readError = "Runtime error 100 at scanDirectory.";
    // clang-format off
    const faults::Case cases[] = {
        {"-A", subFiles, {"-A"}, {"getdents64", "EIO", 1, "{root}/SUB"}, 100, readError, {}, "", "SUB"},
        {"-DE *.*", subFiles, {"-DE", "*.*"}, {"getdents64", "EIO", 1, "{root}/SUB"}, 100, readError, {}, "Y\n", "SUB"},
        {"-D", subFiles, {"-D"}, {"getdents64", "EIO", 1, "{root}/SUB"}, 100, readError, {}, "", "SUB"},
        {"-R", subFiles, {"-R"}, {"getdents64", "EIO", 1, "{root}/SUB"}, 100, readError, {}, "new\n", "SUB"},
        // Its second read, after the first gave every name: still no listing.
        {"the read that ends", subFiles, {"-A"}, {"getdents64", "EIO", 2, "{root}/SUB"}, 100, readError, {}, "", "SUB"},
        // A directory on the way to the data file.
        {"MAN", subFiles, {"-A"}, {"getdents64", "EIO", 1, "{root}"}, 100, readError, {}, "", "SUB",
         "", {{"MAN", "C:\\"}}},
    };
    // clang-format on
    faults::runCases(cases);
}

// A large directory read in part, in two passes where the host mask selects
// a name of a class that the DOS mask does not (abc.d.e for ABC.D*): a read
// that fails in either pass, at any of its calls, is no short listing.
TEST(FailedDirectoryRead, OfADirectoryReadInPartIsNoShortListing) {
    SKIP_UNLESS_INJECTING();
    e2e::Tree tree;
    // clang-format off
    std::vector<e2e::File> files = {{"SUB/abc.d.e", "x"}, {"SUB/ABC.DAT", "x"},
                                    {"SUB/NOXEL.DAT", dat({L("ABC.DAT", "  remark")})}};
    // clang-format on
    for (int i = 0; i < 4000; ++i) files.push_back({"SUB/G" + std::to_string(10000 + i) + ".DAT", ""});
    e2e::createFiles(tree.root, files);
    e2e::Run run;
    run.cwd = "SUB";
    run.args = {"-S", "ABC.D*"};
    run.errApart = true;
    e2e::Result plain = e2e::runNoxel(tree.root, run);
    ASSERT_EQ(plain.status, 0);
    ASSERT_NE(plain.out.find("ABC      DAT  remark"), std::string::npos) << plain.out;
    ASSERT_NE(plain.out.find("ABC~"), std::string::npos) << plain.out;   // abc.d.e, found by its host name
    int calls = inject::countCalls(tree.root, run, "getdents64", tree.path("SUB"));
    ASSERT_GE(calls, 6) << "read in two passes of some calls each";
    for (int when = 1; when <= calls; ++when) {
        SCOPED_TRACE(when);
        inject::Outcome o = inject::runWith(tree.root, run, {"getdents64", "EIO", when, tree.path("SUB")});
        ASSERT_TRUE(o.injected);
        EXPECT_EQ(o.result.status, 100);
        EXPECT_NE(o.result.out.find("Runtime error 100 at scanDirectory."), std::string::npos) << o.result.out;
        EXPECT_EQ(o.result.out.find("ABC"), std::string::npos) << o.result.out;
    }
}

}  // namespace

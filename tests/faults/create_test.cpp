// The first data file is whole or absent, and on disk: a creation that fails
// at any step leaves no data file (never an empty one, which would count as
// there) and no temporary file, says so on standard error with why, lists the
// files all the same and ends with "File creation error", status 6. An empty
// data file gets its header line from the next run that writes to it.
#include <gtest/gtest.h>

#include <filesystem>

#include "faults/faults.h"

namespace {

using comp::dat;
using comp::L;

// The names in a directory, hidden ones included.
std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const std::string listed = "A        TXT       1 ";
const std::string failedCreation = "File creation error\r\n";

TEST(FailedCreation, LeavesNoDataFileAndSaysWhy) {
    SKIP_UNLESS_INJECTING();
    struct {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        inject::Fault fault;
        std::string why;
    } cases[] = {
        {"-Y, the write", {"-Y"}, "", {"write", "ENOSPC", 1}, "No space left on device"},
        {"answered Y, the write", {}, "Y\n", {"write", "EDQUOT", 2}, "Disk quota exceeded"},
        {"-Y, the file to disk", {"-Y"}, "", {"fsync", "EIO", 1}, "Input/output error"},
        {"-Y, the rename", {"-Y"}, "", {"renameat2", "EIO", 1}, "Input/output error"},
        {"-Y, the directory to disk", {"-Y"}, "", {"fsync", "EIO", 2}, "Input/output error"},
        {"-YA, the write", {"-YA"}, "", {"write", "ENOSPC", 1}, "No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree tree;
        e2e::Run run;
        run.files = {{"A.TXT", "x"}};
        run.args = c.args;
        run.input = c.input;
        run.errApart = true;
        inject::Outcome o = inject::runWith(tree.root, run, c.fault);
        ASSERT_TRUE(o.injected);
        EXPECT_NE(o.result.out.find(listed), std::string::npos) << o.result.out;
        EXPECT_EQ(o.result.out.substr(o.result.out.size() - failedCreation.size()), failedCreation);
        EXPECT_NE(o.result.err.find("noxel: the data file NOXEL.DAT could not be created: " + c.why + "\n"),
                  std::string::npos)
            << o.result.err;
        EXPECT_EQ(o.result.status, 6);
        // A creation that got as far as the rename leaves a whole file.
        std::vector<std::string> left = namesIn(tree.root);
        if (left.size() == 2) {
            EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), dat({}));
        } else {
            EXPECT_EQ(left, std::vector<std::string>{"A.TXT"});
        }
    }
}

// A run killed while it creates the data file leaves none: the next run asks
// again.
TEST(FailedCreation, AKillLeavesNoDataFile) {
    SKIP_UNLESS_INJECTING();
    for (const char* call : {"write", "fsync", "renameat2"}) {
        SCOPED_TRACE(call);
        e2e::Tree tree;
        e2e::Run run;
        run.files = {{"A.TXT", "x"}};
        run.args = {"-Y"};
        inject::Fault kill{call};
        kill.signal = "KILL";
        inject::Outcome o = inject::runWith(tree.root, run, kill);
        ASSERT_TRUE(o.injected);
        EXPECT_FALSE(e2e::exists(tree.path("NOXEL.DAT")));
        e2e::Run next;
        next.input = "N\n";
        EXPECT_NE(e2e::runNoxel(tree.root, next).out.find("NOXEL.DAT not found. Create?"), std::string::npos);
    }
}

// In a directory the user may not write: the same, with why.
TEST(FailedCreation, InADirectoryTheUserMayNotWrite) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as the user nobody";
    for (const char* how : {"-Y", "Y"}) {
        SCOPED_TRACE(how);
        e2e::Tree tree;
        e2e::Run run;
        run.files = {{"A.TXT", "x"}};
        run.unprivileged = true;
        run.errApart = true;
        if (std::string(how) == "Y") {
            run.input = "Y\n";
        } else {
            run.args = {"-Y"};
        }
        e2e::Result r = e2e::runNoxel(tree.root, run);
        EXPECT_NE(r.out.find(listed), std::string::npos) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - failedCreation.size()), failedCreation);
        EXPECT_EQ(r.err, "noxel: the data file NOXEL.DAT could not be created: Permission denied\n");
        EXPECT_EQ(r.status, 6);
        EXPECT_EQ(namesIn(tree.root), std::vector<std::string>{"A.TXT"});
    }
}

// An empty data file is given its header line by the next run that writes
// to it, a companion's included; a listing leaves it as it is.
TEST(EmptyDataFile, GetsItsHeaderLineFromTheNextWriter) {
    e2e::Tree tree;
    e2e::createFiles(tree.root, {{"A.TXT", "x"}, {"D/NOXEL.DAT", ""}, {"NOXEL.DAT", dat({L("A.TXT", "  remark A")})}});
    e2e::Run list;
    list.cwd = "D";
    EXPECT_EQ(e2e::runNoxel(tree.root, list).status, 0);
    EXPECT_EQ(e2e::readFile(tree.path("D/NOXEL.DAT")), "");
    e2e::Run move;
    move.binary = NOXEL_MV_BINARY;
    move.args = {"A.TXT", "D/"};
    move.errApart = true;
    e2e::Result r = e2e::runNoxel(tree.root, move);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(e2e::readFile(tree.path("D/NOXEL.DAT")), dat({L("A.TXT", "  remark A")}));
}

}  // namespace

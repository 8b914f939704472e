// The data file under stress, end to end: a full disk while it is rewritten or
// appended to, and two runs that write it at the same time.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "datafile/cases.h"

namespace {

using dfcase::b;
using dfcase::lines;

// A data file of about `bytes` bytes of kept lines, with one line for A.TXT.
std::string bigDataFile(std::size_t bytes) {
    std::string data = lines({"NOXEL____DAT__(comment file)", "A________TXT__to be deleted"});
    for (int i = 0; data.size() < bytes; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "K%07d_DOC__a remark of moderate length\r\n", i);
        data += b(line);
    }
    return data;
}

struct DiskFullCase {
    std::string name;
    std::size_t dataBytes;
    rlim_t limit;
    std::vector<std::string> args;
    std::string out;
};

TEST(DiskFull, AFailedWriteIsDiskWriteErrorAndTheDataFileIsUnchanged) {
    const std::vector<DiskFullCase> cases = {
        // The whole copy fits the write buffer: the failure shows at the flush.
        {"rewrite, failure at the flush", 12000, 4096, {"-D", "A.TXT"},
         lines({"Rem Deleting--_A________TXT", "Disk write error"})},
        // The copy is larger than the buffer: the failure shows while writing.
        {"rewrite, failure while copying", 400000, 100000, {"-D", "A.TXT"},
         lines({"Rem Deleting--_A________TXT", "Disk write error"})},
        {"append", 12000, 4096, {"-AS", "B.TXT"}, lines({"B________TXT__*", "Disk write error"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree tree;
        const std::string data = bigDataFile(c.dataBytes);
        e2e::Run run;
        run.files = {{"A.TXT", ""}, {"B.TXT", ""}, {"NOXEL.DAT", data}};
        run.args = c.args;
        auto r = dfcase::finish(dfcase::spawnNoxel(tree.root, run, c.limit));
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 101);
        EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), data);
    }
}

// A rewrite that fails leaves no temporary copy behind.
TEST(DiskFull, AFailedRewriteLeavesNoCopyBehind) {
    e2e::Tree tree;
    const std::string data = bigDataFile(12000);
    e2e::createFiles(tree.root, {{"A.TXT", ""}, {"NOXEL.DAT", data}});
    chmod(tree.path("NOXEL.DAT").c_str(), 0600);
    e2e::Run run;
    run.args = {"-D", "A.TXT"};
    auto r = dfcase::finish(dfcase::spawnNoxel(tree.root, run, 4096));
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), data);
    EXPECT_FALSE(e2e::exists(tree.path("$$DIR$$.$$$")));
}

// A real full filesystem: the tree is a small tmpfs, nearly filled. Mounting
// needs root (CI runs as root); elsewhere the case is skipped and the
// file-size-limit cases above stand for it.
TEST(DiskFull, OnARealFullFilesystemTheRewriteAndTheAppendEndWith101) {
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {"rewrite", {"-D", "A.TXT"}, lines({"Rem Deleting--_A________TXT", "Disk write error"})},
        {"append", {"-AS", "B.TXT"}, lines({"B________TXT__*", "Disk write error"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree tree;
        if (mount("noxel-test", tree.root.c_str(), "tmpfs", 0, "size=256k") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
        }
        // The data file fills its last page, so an append needs a new one.
        std::string data = bigDataFile(60000);
        data += ":" + std::string(65536 - data.size() - 3, '-') + "\r\n";
        e2e::createFiles(tree.root, {{"A.TXT", ""}, {"B.TXT", ""}, {"NOXEL.DAT", data}});
        // Fill the filesystem to its last byte.
        int fd = open(tree.path("FILLER").c_str(), O_WRONLY | O_CREAT, 0644);
        std::string block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {}
        while (write(fd, block.data(), 1) > 0) {}
        close(fd);
        e2e::Run run;
        run.args = c.args;
        e2e::Result r = e2e::runNoxel(tree.root, run);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 101);
        EXPECT_TRUE(e2e::readFile(tree.path("NOXEL.DAT")) == data) << "the data file changed";
        umount2(tree.root.c_str(), MNT_DETACH);
    }
}

TEST(DiskFull, AFailedCreationLeavesTheRunWithoutRemarks) {
    e2e::Tree tree;
    e2e::Run run;
    run.files = {{"A.TXT", ""}};
    run.args = {"-SY", "*.TXT"};
    auto r = dfcase::finish(dfcase::spawnNoxel(tree.root, run, 10));
    EXPECT_EQ(r.out, lines({"A________TXT__*"}));
    EXPECT_EQ(r.status, 0);
}

// One run appends the lines of 40 new files while another deletes the lines
// of 40 other files from a large data file. Whichever writes first, the end
// result is the same: every kept line in its place, no deleted line, every
// appended line once, at the end. The appender is started later and later in
// the deleter's run, so that its lines arrive at every stage of the rewrite,
// the last moments before the replacement included.
struct ConcurrentRuns : ::testing::Test {
    std::vector<e2e::File> files;
    std::string data, expected;

    void SetUp() override {
        data = lines({"NOXEL____DAT__(comment file)"});
        std::string kept = data, appended;
        for (int i = 0; i < 40; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%04d", i);
            files.push_back({std::string("A") + name + ".TXT", ""});
            files.push_back({std::string("B") + name + ".DAT", ""});
            appended += b(std::string("A") + name + "____TXT__") + "\r\n";
        }
        for (int i = 0; i < 60000; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "C%07d_LOG__kept line %d\r\n", i, i);
            data += b(line);
            kept += b(line);
            if (i % 1500 == 0) {
                std::snprintf(line, sizeof line, "B%04d____DAT__deleted\r\n", i / 1500);
                data += b(line);
            }
        }
        expected = kept + appended;
    }

    // Runs the deleter, and the appender `delay` later; returns the wall time
    // of the deleter alone when `appender` is false.
    std::chrono::microseconds runRound(std::chrono::microseconds delay, bool appender = true) {
        e2e::Tree tree;
        files.push_back({"NOXEL.DAT", data});
        e2e::createFiles(tree.root, files);
        files.pop_back();
        e2e::Run appending, deleting;
        appending.args = {"-A", "A*.TXT"};
        deleting.args = {"-D", "B*.DAT"};
        auto started = std::chrono::steady_clock::now();
        auto d = dfcase::spawnNoxel(tree.root, deleting);
        if (!appender) {
            auto rd = dfcase::finish(d);
            EXPECT_EQ(rd.status, 0);
            return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
        }
        usleep(static_cast<useconds_t>(delay.count()));
        auto a = dfcase::spawnNoxel(tree.root, appending);
        auto ra = dfcase::finish(a);
        auto rd = dfcase::finish(d);
        EXPECT_EQ(ra.status, 0);
        EXPECT_EQ(rd.status, 0);
        EXPECT_NE(ra.out.find("40 file(s) added.\r\n"), std::string::npos);
        EXPECT_NE(rd.out.find("40 file Noxels deleted.\r\n"), std::string::npos);
        std::string after = e2e::readFile(tree.path("NOXEL.DAT"));
        EXPECT_EQ(after.size(), expected.size());
        EXPECT_TRUE(after == expected);
        EXPECT_FALSE(e2e::exists(tree.path("$$DIR$$.$$$")));
        return {};
    }
};

TEST_F(ConcurrentRuns, AppendingAndDeletingLoseNoLine) {
    auto alone = runRound({}, false);
    const int rounds = 24;
    for (int k = 0; k < rounds; ++k) {
        SCOPED_TRACE("round " + std::to_string(k));
        runRound(alone * k / rounds);
        if (HasFailure()) break;
    }
}

const std::string header = lines({"NOXEL____DAT__(comment file)"});

// While one run asks whether to create the missing data file, another creates
// it and appends its lines; the first run's creation must keep them.
TEST(RunsAtOnce, ACreationKeepsAFileThatAnotherRunCreatedMeanwhile) {
    e2e::Tree tree;
    e2e::createFiles(tree.root, {{"ONE/A.TXT", ""}, {"ONE/B.TXT", ""}, {"TWO/C.TXT", ""}, {"M/", ""}});
    e2e::Run asking, creating;
    asking.env = creating.env = {{"MAN", "C:\\M"}};
    asking.cwd = "TWO";
    asking.args = {"-AS", "*.TXT"};
    creating.cwd = "ONE";
    creating.args = {"-AYS", "*.TXT"};
    auto waiting = dfcase::spawnNoxel(tree.root, asking, 0, true);
    ASSERT_TRUE(dfcase::readUntilOrStop(waiting, "Create? <Y/N>")) << "no creation question";
    auto a = e2e::runNoxel(tree.root, creating);
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(e2e::readFile(tree.path("M/NOXEL.DAT")), header + lines({"A________TXT__", "B________TXT__"}));
    dfcase::sendInput(waiting, "Y");
    auto rb = dfcase::finish(waiting);
    EXPECT_EQ(rb.out, "C:\\M\\NOXEL.DAT not found. Create? <Y/N>Y\r\n" +
                          lines({"C________TXT__*", "1 file(s) added."}));
    EXPECT_EQ(rb.status, 0);
    EXPECT_EQ(e2e::readFile(tree.path("M/NOXEL.DAT")),
              header + lines({"A________TXT__", "B________TXT__", "C________TXT__"}));
}

// A run that waits for a typed remark holds no lock: another run appends
// meanwhile, and the typed line follows its lines whole.
TEST(RunsAtOnce, AWaitForATypedRemarkHoldsNoLock) {
    e2e::Tree tree;
    e2e::createFiles(tree.root, {{"ONE/A.TXT", ""}, {"TWO/C.TXT", ""}, {"TWO/D.TXT", ""}, {"M/NOXEL.DAT", header}});
    e2e::Run typing, appending;
    typing.env = appending.env = {{"MAN", "C:\\M"}};
    typing.cwd = "TWO";
    typing.args = {"-IS", "*.TXT"};
    appending.cwd = "ONE";
    appending.args = {"-A", "*.TXT"};
    auto waiting = dfcase::spawnNoxel(tree.root, typing, 0, true);
    ASSERT_TRUE(dfcase::readUntilOrStop(waiting, b("Input new Noxel for[C________TXT]:"))) << "no prompt for C.TXT";
    auto a = dfcase::spawnNoxel(tree.root, appending);
    if (!dfcase::endsWithin(a, 30)) {
        dfcase::stop(a);
        dfcase::stop(waiting);
        FAIL() << "the appending run waited for the typing run";
    }
    EXPECT_EQ(dfcase::finish(a).status, 0);
    dfcase::sendInput(waiting, "typed c\n", false);
    ASSERT_TRUE(dfcase::readUntilOrStop(waiting, b("Input new Noxel for[D________TXT]:"))) << "no prompt for D.TXT";
    EXPECT_EQ(e2e::readFile(tree.path("M/NOXEL.DAT")), header + lines({"A________TXT__", "C________TXT__typed c"}));
    dfcase::sendInput(waiting, "typed d\n");
    auto rb = dfcase::finish(waiting);
    EXPECT_EQ(rb.status, 0);
    EXPECT_EQ(e2e::readFile(tree.path("M/NOXEL.DAT")),
              header + lines({"A________TXT__", "C________TXT__typed c", "D________TXT__typed d"}));
}

// The replace dialogue runs inside the rewrite, which holds the lock from its
// first read to the replacement: an appending run waits for it, and its line
// then follows the rewritten file.
TEST(RunsAtOnce, AnAppendWaitsForAReplaceDialogue) {
    e2e::Tree tree;
    e2e::createFiles(tree.root, {{"ONE/A.TXT", ""}, {"TWO/C.TXT", ""},
                                 {"M/NOXEL.DAT", header + lines({"C________TXT__old", "K________DOC__k"})}});
    e2e::Run replacing, appending;
    replacing.env = appending.env = {{"MAN", "C:\\M"}};
    replacing.cwd = "TWO";
    replacing.args = {"-RS", "*.TXT"};
    appending.cwd = "ONE";
    appending.args = {"-A", "*.TXT"};
    auto waiting = dfcase::spawnNoxel(tree.root, replacing, 0, true);
    ASSERT_TRUE(dfcase::readUntilOrStop(waiting, "Input new Noxel  :")) << "no replace dialogue";
    auto a = dfcase::spawnNoxel(tree.root, appending);
    EXPECT_FALSE(dfcase::endsWithin(a, 0.5)) << "the appending run did not wait for the rewrite";
    dfcase::sendInput(waiting, "new\n");
    EXPECT_EQ(dfcase::finish(waiting).status, 0);
    EXPECT_EQ(dfcase::finish(a).status, 0);
    EXPECT_EQ(e2e::readFile(tree.path("M/NOXEL.DAT")),
              header + lines({"C________TXT__new", "K________DOC__k", "A________TXT__"}));
}

}  // namespace

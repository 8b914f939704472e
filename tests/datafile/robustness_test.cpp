// The data file under stress, end to end: a full disk while it is rewritten or
// appended to, and two runs that write it at the same time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "datafile/cases.h"
#include "support/writers_lock.h"

namespace {

using dfcase::b;
using dfcase::lines;

// Mounts a tmpfs with the given size option ("size=256k") over the tree, for
// a real full disk; false where that cannot be done (the tests then skip).
bool mountSmallFilesystem(const e2e::Tree& tree, const char* sizeOption) {
    return mount("noxel-test", tree.root.c_str(), "tmpfs", 0, sizeOption) == 0;
}

// Fills the filesystem that holds the tree to its last byte.
void fillFilesystem(const e2e::Tree& tree) {
    int fd = open(tree.path("FILLER").c_str(), O_WRONLY | O_CREAT, 0644);
    std::string block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {}
    while (write(fd, block.data(), 1) > 0) {}
    close(fd);
}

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
    // clang-format off
    const std::vector<DiskFullCase> cases = {
        // The whole copy fits the write buffer: the failure shows at the flush.
        {"rewrite, failure at the flush", 12000, 4096, {"-D", "A.TXT"},
         lines({"Rem Deleting--_A________TXT", "Disk write error"})},
        // The copy is larger than the buffer: the failure shows while writing.
        {"rewrite, failure while copying", 400000, 100000, {"-D", "A.TXT"},
         lines({"Rem Deleting--_A________TXT", "Disk write error"})},
        {"append", 12000, 4096, {"-AS", "B.TXT"}, lines({"B________TXT__*", "Disk write error"})},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree tree;
        const std::string data = bigDataFile(c.dataBytes);
        e2e::Run run;
        run.files = {{"A.TXT", ""}, {"B.TXT", ""}, {"NOXEL.DAT", data}};
        run.args = c.args;
        run.fileSizeLimit = c.limit;
        auto r = e2e::finish(e2e::spawn(tree.root, run, e2e::Input::none));
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 101);
        EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), data);
    }
}

// A copy of several megabytes, each 97th line naming A.TXT (the others kept),
// and the bytes of kept lines written before each line for A.TXT.
struct LongCopy {
    std::string data;
    std::vector<std::size_t> copiedBeforeA;
    std::size_t copySize = 0;
};

LongCopy longCopy(std::size_t bytes) {
    LongCopy c;
    c.data = lines({"NOXEL____DAT__(comment file)"});
    c.copySize = c.data.size();
    for (int i = 0; c.data.size() < bytes; ++i) {
        char line[64];
        if (i % 97 == 0) {
            std::snprintf(line, sizeof line, "A        TXT  line %d for the listed file\r\n", i);
            c.copiedBeforeA.push_back(c.copySize);
        } else {
            std::snprintf(line, sizeof line, "K%07d DOC  a remark of moderate length\r\n", i);
            c.copySize += std::strlen(line);
        }
        c.data += line;
    }
    return c;
}

// A long copy whose writes fail part-way: the run reports every line deleted
// before the write that fails, and none after it, then the failure. Each
// 64 KiB buffer is written the moment it is full and more must go in; the
// buffer that holds byte `limit` fails, once the copy reaches its end.
TEST(DiskFull, ALongCopyShowsItsFailureWhereTheFailingBufferIsWritten) {
    const LongCopy copy = longCopy(3200000);
    constexpr std::size_t buffer = 65536;
    struct Case {
        std::string name;
        std::size_t limit;
    };
    const Case cases[] = {
        {"within the first megabyte", 600000},
        {"at a buffer's end", 32 * buffer},
        {"a byte past a buffer's end", 32 * buffer + 1},
        {"inside a buffer, late in the copy", 40 * buffer + 30000},
        {"in the last bytes, written by the flush", copy.copySize - 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t failingBufferEnd = (c.limit / buffer + 1) * buffer;
        std::string out;
        for (std::size_t at : copy.copiedBeforeA) {
            if (at <= failingBufferEnd) out += lines({"Rem Deleting--_A________TXT"});
        }
        out += lines({"Disk write error"});
        e2e::Tree tree;
        e2e::Run run;
        run.files = {{"A.TXT", ""}, {"NOXEL.DAT", copy.data}};
        run.args = {"-D", "A.TXT"};
        run.fileSizeLimit = c.limit;
        auto r = e2e::finish(e2e::spawn(tree.root, run, e2e::Input::none));
        EXPECT_TRUE(r.out == out) << "lines shown: " << std::count(r.out.begin(), r.out.end(), '\n') << ", expected "
                                  << std::count(out.begin(), out.end(), '\n');
        EXPECT_EQ(r.status, 101);
        EXPECT_TRUE(e2e::readFile(tree.path("NOXEL.DAT")) == copy.data) << "the data file changed";
        EXPECT_FALSE(e2e::exists(tree.path("$$DIR$$.$$$")));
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
    run.fileSizeLimit = 4096;
    auto r = e2e::finish(e2e::spawn(tree.root, run, e2e::Input::none));
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), data);
    EXPECT_FALSE(e2e::exists(tree.path("$$DIR$$.$$$")));
}

// A real full filesystem: the tree is a small tmpfs, nearly filled. Mounting
// needs root (CI runs as root); elsewhere the case is skipped and the
// file-size-limit cases above stand for it. The data file ends `slack` bytes
// before the end of its last page: with no slack an append needs a new page
// and nothing can be written; with a few bytes of slack the first bytes of
// the new line fit and the rest does not, and the line must not stay in part.
// A failed rewrite leaves no temporary file.
TEST(DiskFull, OnARealFullFilesystemTheRewriteAndTheAppendEndWith101) {
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::size_t slack;
        std::string out;
    };
    const Case cases[] = {
        {"rewrite", {"-D", "A.TXT"}, 0, lines({"Rem Deleting--_A________TXT", "Disk write error"})},
        {"append", {"-AS", "B.TXT"}, 0, lines({"B________TXT__*", "Disk write error"})},
        {"append, the line fits in part", {"-AS", "B.TXT"}, 5, lines({"B________TXT__*", "Disk write error"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree tree;
        if (!mountSmallFilesystem(tree, "size=256k")) {
            GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
        }
        std::string data = bigDataFile(60000);
        data += ":" + std::string(65536 - c.slack - data.size() - 3, '-') + "\r\n";
        e2e::createFiles(tree.root, {{"A.TXT", ""}, {"B.TXT", ""}, {"NOXEL.DAT", data}});
        fillFilesystem(tree);
        e2e::Run run;
        run.args = c.args;
        e2e::Result r = e2e::runNoxel(tree.root, run);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 101);
        EXPECT_TRUE(e2e::readFile(tree.path("NOXEL.DAT")) == data) << "the data file changed";
        EXPECT_FALSE(e2e::exists(tree.path("$$DIR$$.$$$")));
        umount2(tree.root.c_str(), MNT_DETACH);
    }
}

// The same while a long copy is written: the filesystem fills some two
// megabytes into the copy, past the first requests to put it on disk. The
// line for A.TXT after that point is never reached.
TEST(DiskFull, OnARealFullFilesystemALongCopyEndsWith101) {
    e2e::Tree tree;
    if (!mountSmallFilesystem(tree, "size=6m")) {
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    }
    const std::string data = bigDataFile(4000000) + lines({"A________TXT__a second line"});
    e2e::createFiles(tree.root, {{"A.TXT", ""}, {"NOXEL.DAT", data}});
    e2e::Run run;
    run.args = {"-D", "A.TXT"};
    e2e::Result r = e2e::runNoxel(tree.root, run);
    EXPECT_EQ(r.out, lines({"Rem Deleting--_A________TXT", "Disk write error"}));
    EXPECT_EQ(r.status, 101);
    EXPECT_TRUE(e2e::readFile(tree.path("NOXEL.DAT")) == data) << "the data file changed";
    EXPECT_FALSE(e2e::exists(tree.path("$$DIR$$.$$$")));
    umount2(tree.root.c_str(), MNT_DETACH);
}

// Many new lines on a real full filesystem: the disk fills within the lines
// appended at once. The lines that reached the file whole stay, nothing of
// the next one does, and the run ends as above. The data file ends `slack`
// bytes before the end of its last page; each new line takes 16 bytes. A
// data file whose last line has no end gets that end first (2 bytes).
TEST(DiskFull, NewLinesAppendedAtOnceStopAtTheLastWholeLineThatFits) {
    struct Case {
        std::string name;
        bool lastLineEnded;
        std::size_t slack;
        int linesKept;
        std::string endAdded;   // what the run adds after the old bytes, before the new lines
    };
    const Case cases[] = {
        {"no room", true, 0, 0, ""},
        {"room for part of the first line", true, 9, 0, ""},
        {"room for three lines and part of the fourth", true, 3 * 16 + 5, 3, ""},
        {"room for exactly 150 lines", true, 150 * 16, 150, ""},
        {"last line without end, room for its end alone", false, 2, 0, "\r\n"},
        {"last line without end, room for it and one line", false, 2 + 16 + 7, 1, "\r\n"},
    };
    constexpr int fileCount = 300;   // 4800 bytes of new lines: more than a page
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree tree;
        if (!mountSmallFilesystem(tree, "size=256k")) {
            GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
        }
        std::string data = bigDataFile(30000);
        std::string lastLine = c.lastLineEnded ? "\r\n" : "";
        data += ":" + std::string(32768 - c.slack - data.size() - 1 - lastLine.size(), '-') + lastLine;
        std::vector<e2e::File> files = {{"NOXEL.DAT", data}};
        std::string listed, kept;
        for (int i = 0; i < fileCount; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "F%03d", i);
            files.push_back({std::string(name) + ".TXT", ""});
            listed += b(std::string(name) + "_____TXT__*") + "\r\n";
            if (i < c.linesKept) kept += b(std::string(name) + "_____TXT__") + "\r\n";
        }
        e2e::createFiles(tree.root, files);
        fillFilesystem(tree);
        e2e::Run run;
        run.args = {"-AS", "F*.TXT"};
        e2e::Result r = e2e::runNoxel(tree.root, run);
        EXPECT_EQ(r.out, listed + "Disk write error\r\n");
        EXPECT_EQ(r.status, 101);
        std::string after = e2e::readFile(tree.path("NOXEL.DAT"));
        EXPECT_TRUE(after.compare(0, data.size(), data) == 0) << "the old bytes changed";
        EXPECT_EQ(after.substr(std::min(data.size(), after.size())), c.endAdded + kept);
        umount2(tree.root.c_str(), MNT_DETACH);
    }
}

// A creation that fails leaves no data file at all (never an empty one that
// would count as there), says why, and ends with status 6 after the listing.
TEST(DiskFull, AFailedCreationLeavesTheRunWithoutRemarks) {
    e2e::Tree tree;
    e2e::Run run;
    run.files = {{"A.TXT", ""}};
    run.args = {"-SY", "*.TXT"};
    run.fileSizeLimit = 10;   // standard error too: its message is seen elsewhere
    auto r = e2e::finish(e2e::spawn(tree.root, run, e2e::Input::none));
    EXPECT_EQ(r.out, lines({"A________TXT__*", "File creation error"}));
    EXPECT_EQ(r.status, 6);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(tree.root)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"A.TXT"});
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
        auto d = e2e::spawn(tree.root, deleting, e2e::Input::none);
        if (!appender) {
            auto rd = e2e::finish(d);
            EXPECT_EQ(rd.status, 0);
            return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
        }
        usleep(static_cast<useconds_t>(delay.count()));
        auto a = e2e::spawn(tree.root, appending, e2e::Input::none);
        auto ra = e2e::finish(a);
        auto rd = e2e::finish(d);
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
    auto waiting = e2e::spawn(tree.root, asking, e2e::Input::kept);
    ASSERT_TRUE(e2e::readUntilOrStop(waiting, "Create? <Y/N>")) << "no creation question";
    auto a = e2e::runNoxel(tree.root, creating);
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(e2e::readFile(tree.path("M/NOXEL.DAT")), header + lines({"A________TXT__", "B________TXT__"}));
    e2e::sendInput(waiting, "Y");
    auto rb = e2e::finish(waiting);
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
    auto waiting = e2e::spawn(tree.root, typing, e2e::Input::kept);
    ASSERT_TRUE(e2e::readUntilOrStop(waiting, b("Input new Noxel for[C________TXT]:"))) << "no prompt for C.TXT";
    auto a = e2e::spawn(tree.root, appending, e2e::Input::none);
    if (!e2e::endsWithin(a, 30)) {
        e2e::stop(a);
        e2e::stop(waiting);
        FAIL() << "the appending run waited for the typing run";
    }
    EXPECT_EQ(e2e::finish(a).status, 0);
    e2e::sendInput(waiting, "typed c\n", false);
    ASSERT_TRUE(e2e::readUntilOrStop(waiting, b("Input new Noxel for[D________TXT]:"))) << "no prompt for D.TXT";
    EXPECT_EQ(e2e::readFile(tree.path("M/NOXEL.DAT")), header + lines({"A________TXT__", "C________TXT__typed c"}));
    e2e::sendInput(waiting, "typed d\n");
    auto rb = e2e::finish(waiting);
    EXPECT_EQ(rb.status, 0);
    EXPECT_EQ(e2e::readFile(tree.path("M/NOXEL.DAT")),
              header + lines({"A________TXT__", "C________TXT__typed c", "D________TXT__typed d"}));
}

// A line that another run adds while the user types that entry's remark is
// not added again, and the typing run ends well.
TEST(RunsAtOnce, ALineAddedWhileItsRemarkIsTypedIsNotAddedAgain) {
    e2e::Tree tree;
    e2e::createFiles(tree.root, {{"TWO/C.TXT", ""}, {"TWO/D.TXT", ""}, {"M/NOXEL.DAT", header}});
    e2e::Run typing, appending;
    typing.env = appending.env = {{"MAN", "C:\\M"}};
    typing.cwd = appending.cwd = "TWO";
    typing.args = {"-IS", "*.TXT"};
    appending.args = {"-A", "D.TXT"};
    auto waiting = e2e::spawn(tree.root, typing, e2e::Input::kept);
    ASSERT_TRUE(e2e::readUntilOrStop(waiting, b("Input new Noxel for[C________TXT]:"))) << "no prompt for C.TXT";
    e2e::sendInput(waiting, "typed c\n", false);
    ASSERT_TRUE(e2e::readUntilOrStop(waiting, b("Input new Noxel for[D________TXT]:"))) << "no prompt for D.TXT";
    EXPECT_EQ(e2e::runNoxel(tree.root, appending).status, 0);
    e2e::sendInput(waiting, "typed d\n");
    auto rb = e2e::finish(waiting);
    EXPECT_EQ(rb.status, 0) << rb.out;
    EXPECT_EQ(e2e::readFile(tree.path("M/NOXEL.DAT")), header + lines({"C________TXT__typed c", "D________TXT__"}));
}

// The replace dialogue asks before the rewrite takes the lock: an appending
// run and a companion's rename end while the user types, and the rewrite,
// under the lock afterwards, gives the answer to the line as it stands then
// and keeps the lines the others wrote.
TEST(RunsAtOnce, AReplaceDialogueHoldsNoLock) {
    e2e::Tree tree;
    // clang-format off
    e2e::createFiles(tree.root, {{"ONE/A.TXT", ""}, {"TWO/C.TXT", ""}, {"TWO/K.DOC", ""},
                                 {"M/NOXEL.DAT", header + lines({"C________TXT__old", "K________DOC__k"})}});
    // clang-format on
    e2e::Run appending = dfcase::centralRun("ONE", {"-A", "*.TXT"});
    e2e::Run moving = dfcase::centralRun("", {"TWO/K.DOC", "TWO/L.DOC"});
    moving.binary = NOXEL_MV_BINARY;
    auto waiting = e2e::spawn(tree.root, dfcase::centralRun("TWO", {"-RS", "*.TXT"}), e2e::Input::kept);
    ASSERT_TRUE(e2e::readUntilOrStop(waiting, "Input new Noxel  :")) << "no replace dialogue";
    for (const e2e::Run* other : {&appending, &moving}) {
        auto s = e2e::spawn(tree.root, *other, e2e::Input::none);
        if (!e2e::endsWithin(s, 60)) {   // a guard against a hang, not a measurement
            e2e::stop(s);
            e2e::stop(waiting);
            FAIL() << other->args[0] << " waited for the replace dialogue";
        }
        EXPECT_EQ(e2e::finish(s).status, 0) << other->args[0];
    }
    EXPECT_EQ(e2e::readFile(tree.path("M/NOXEL.DAT")),
              header + lines({"C________TXT__old", "L________DOC__k", "A________TXT__"}));
    e2e::sendInput(waiting, "new\n");
    EXPECT_EQ(e2e::finish(waiting).status, 0);
    EXPECT_EQ(e2e::readFile(tree.path("M/NOXEL.DAT")),
              header + lines({"C________TXT__new", "L________DOC__k", "A________TXT__"}));
}

}  // namespace

namespace {

using dfcase::b;
using dfcase::lines;

// Kept lines enough that reading the data file takes a few milliseconds, so
// that runs started together overlap.
std::string keptLines(int count) {
    std::string s = lines({"NOXEL____DAT__(comment file)"});
    for (int i = 0; i < count; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "K%07d_LOG__kept line %d\r\n", i, i);
        s += b(line);
    }
    return s;
}

// Files P0000.TXT ... in dir, and the lines an append adds for them.
std::string newFiles(std::vector<e2e::File>& files, const std::string& dir, char prefix, int count) {
    std::string added;
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%c%04d", prefix, i);
        files.push_back({dir + name + ".TXT", ""});
        added += b(std::string(name) + "____TXT__") + "\r\n";
    }
    return added;
}

// Two runs append the same 40 new files to one data file at once. Both have
// read the file and listed the files as new before either takes the lock
// (the test holds it until then, as another writer would); whichever comes
// second finds the lines under the lock and adds nothing, so every line is
// there once.
TEST(RunsAtOnce, TwoAppendersAddEachLineOnce) {
    std::vector<e2e::File> files;
    const std::string before = keptLines(1000);
    const std::string added = newFiles(files, "", 'A', 40);
    e2e::Tree tree;
    e2e::createFiles(tree.root, files);
    e2e::writeFile(tree.path("NOXEL.DAT"), before);
    int held = wlock::hold(tree.path("NOXEL.DAT"));
    ASSERT_GE(held, 0);
    e2e::Run run;
    run.args = {"-A", "A*.TXT"};
    auto one = e2e::spawn(tree.root, run, e2e::Input::none);
    auto two = e2e::spawn(tree.root, run, e2e::Input::none);
    // The listing is out once a run waits for the lock.
    bool waiting = e2e::readUntil(one, "A0039") && e2e::readUntil(two, "A0039");
    close(held);
    auto r1 = e2e::finish(one);
    auto r2 = e2e::finish(two);
    ASSERT_TRUE(waiting) << r1.out << r2.out;
    EXPECT_EQ(r1.status, 0);
    EXPECT_EQ(r2.status, 0);
    bool counts = (r1.out.find("40 file(s) added.") != std::string::npos &&
                   r2.out.find("\n0 file(s) added.") != std::string::npos) ||
                  (r2.out.find("40 file(s) added.") != std::string::npos &&
                   r1.out.find("\n0 file(s) added.") != std::string::npos);
    EXPECT_TRUE(counts) << r1.out << r2.out;
    std::string after = e2e::readFile(tree.path("NOXEL.DAT"));
    EXPECT_EQ(after.size(), before.size() + added.size());
    EXPECT_TRUE(after == before + added) << "lines lost or doubled";
}

// The central data file lies in a directory that other users may write but
// not read (mode 0333, owned by root); the runs are the user nobody. Three
// runs append 20 lines each while a fourth deletes 20 lines: no line is lost
// or doubled, whatever the order in which they take the lock.
TEST(RunsAtOnce, InADirectoryThatCannotBeReadNoLineIsLost) {
    ASSERT_EQ(geteuid(), 0u) << "the runs drop to the user nobody: run the tests as root";
    std::vector<e2e::File> files;
    std::string kept = keptLines(0), data = kept;
    for (int i = 0; i < 60000; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "K%07d_LOG__kept line %d\r\n", i, i);
        data += b(line);
        kept += b(line);
        if (i % 3000 == 0) {
            std::snprintf(line, sizeof line, "D%04d____DAT__deleted\r\n", i / 3000);
            data += b(line);
            std::snprintf(line, sizeof line, "DEL/D%04d.DAT", i / 3000);
            files.push_back({line, ""});
        }
    }
    const std::string blocks[3] = {newFiles(files, "ONE/", 'O', 20), newFiles(files, "TWO/", 'T', 20),
                                   newFiles(files, "THREE/", 'H', 20)};
    const char* dirs[3] = {"ONE", "TWO", "THREE"};

    // One round: the deleter, and the appenders `delay` later. Gives the
    // deleter's own time when there are no appenders.
    auto round = [&](std::chrono::microseconds delay, bool appenders) {
        e2e::Tree tree;
        e2e::createFiles(tree.root, files);
        e2e::createFiles(tree.root, {{"M/", ""}});
        e2e::writeFile(tree.path("M/NOXEL.DAT"), data);
        EXPECT_EQ(chown(tree.path("M/NOXEL.DAT").c_str(), e2e::nobodyUid, e2e::nobodyGid), 0);
        chmod(tree.path("M").c_str(), 0333);
        e2e::Run deleting;
        deleting.env = {{"MAN", "C:\\M"}};
        deleting.unprivileged = true;
        deleting.cwd = "DEL";
        deleting.args = {"-D", "*.DAT"};
        auto started = std::chrono::steady_clock::now();
        auto d = e2e::spawn(tree.root, deleting, e2e::Input::none);
        if (!appenders) {
            EXPECT_EQ(e2e::finish(d).status, 0);
            return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
        }
        usleep(static_cast<useconds_t>(delay.count()));
        std::vector<e2e::Spawned> a;
        for (const char* dir : dirs) {
            e2e::Run appending = deleting;
            appending.cwd = dir;
            appending.args = {"-A", "*.TXT"};
            a.push_back(e2e::spawn(tree.root, appending, e2e::Input::none));
        }
        for (auto& s : a) {
            auto r = e2e::finish(s);
            EXPECT_EQ(r.status, 0);
            EXPECT_NE(r.out.find("20 file(s) added.\r\n"), std::string::npos) << r.out;
        }
        auto rd = e2e::finish(d);
        EXPECT_EQ(rd.status, 0);
        EXPECT_NE(rd.out.find("20 file Noxels deleted.\r\n"), std::string::npos) << rd.out;
        chmod(tree.path("M").c_str(), 0755);
        std::string after = e2e::readFile(tree.path("M/NOXEL.DAT"));
        bool whole = false;
        int order[3] = {0, 1, 2};
        do {
            whole = whole || after == kept + blocks[order[0]] + blocks[order[1]] + blocks[order[2]];
        } while (std::next_permutation(order, order + 3));
        EXPECT_EQ(after.size(), kept.size() + 3 * blocks[0].size());
        EXPECT_TRUE(whole) << "lines lost, doubled or out of place";
        EXPECT_FALSE(e2e::exists(tree.path("M/$$DIR$$.$$$")));
        return std::chrono::microseconds{};
    };
    auto alone = round({}, false);
    const int rounds = 12;
    for (int k = 0; k < rounds && !HasFailure(); ++k) {
        SCOPED_TRACE("round " + std::to_string(k));
        round(alone * k / rounds, true);
    }
}

}  // namespace

// Waiting for the writers' lock, end to end: a writer that waits says so on
// standard error after a second and goes on once the lock is let go; a lock
// that a process which may only read the data file holds keeps no writer
// waiting for long, and one of another kind (flock) keeps none waiting at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "datafile/cases.h"
#include "support/writers_lock.h"

namespace {

using dfcase::b;
using dfcase::lines;

const std::string header = b("NOXEL____DAT__(comment file)\r\n");

// How another process holds the data file.
enum class Hold {
    writeLock,   // the writers' lock, as another run holds it (root)
    readLock,    // a read lock of the user nobody, who may only read the file
    flockOnly,   // a flock of the user nobody on a descriptor opened for reading
};

// A process that holds the file at `path` as `how` says until it is killed;
// -1 when it could not take it.
pid_t holder(const std::string& path, Hold how) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        if (how != Hold::writeLock && !e2e::dropToNobody()) _exit(1);
        int fd = open(path.c_str(), how == Hold::writeLock ? O_RDWR : O_RDONLY);
        bool held = fd >= 0 && (how == Hold::flockOnly ? flock(fd, LOCK_EX) == 0
                                                       : wlock::take(fd, how == Hold::writeLock ? F_WRLCK : F_RDLCK));
        if (!held || write(ready[1], "x", 1) != 1) _exit(1);
        for (;;) pause();
    }
    close(ready[1]);
    char c;
    bool ok = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    if (!ok) {
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

void endHolder(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Waits until the run's standard error holds `text` (false after a generous
// wait, a guard against a hang and no measurement).
bool errorShows(const e2e::Spawned& s, const std::string& text) {
    for (int i = 0; i < 3000; ++i) {
        if (e2e::readFile(s.errPath).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

struct WaitCase {
    std::string name;
    std::string binary;              // empty: noxel
    std::vector<std::string> args;
    std::string waitLine;            // what the run says while it waits
};

TEST(LockWait, AWriterThatWaitsSaysSoAndGoesOnOnceTheLockIsLetGo) {
    // clang-format off
    const WaitCase cases[] = {
        {"noxel -A", "", {"-A", "B.TXT"}, "noxel: waiting for another run to finish with C:\\NOXEL.DAT\n"},
        {"noxel -D", "", {"-D", "A.TXT"}, "noxel: waiting for another run to finish with C:\\NOXEL.DAT\n"},
        {"noxel-mv", NOXEL_MV_BINARY, {"A.TXT", "C.TXT"},
         "noxel-mv: waiting for another run to finish with C:\\NOXEL.DAT\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree tree;
        e2e::createFiles(tree.root, {{"A.TXT", "a"}, {"B.TXT", "b"}, {"NOXEL.DAT", header + b("A________TXT__a\r\n")}});
        pid_t other = holder(tree.path("NOXEL.DAT"), Hold::writeLock);
        ASSERT_GT(other, 0);
        e2e::Run run;
        run.binary = c.binary;
        run.args = c.args;
        run.errApart = true;
        auto s = e2e::spawn(tree.root, run, e2e::Input::none);
        bool said = errorShows(s, c.waitLine);
        bool waited = !e2e::endsWithin(s, 0.05);
        endHolder(other);
        e2e::Result r = e2e::finish(s);
        EXPECT_TRUE(said) << r.err;
        EXPECT_TRUE(waited);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, c.waitLine);   // said once
        EXPECT_NE(e2e::readFile(tree.path("NOXEL.DAT")), header + b("A________TXT__a\r\n"));   // it wrote
    }
}

// A rewrite whose report fills the pipe to a reader that does not read
// (a pager waiting for its user) lets the lock go all the same: its output
// waits until then, and another writer goes on.
TEST(LockWait, AWriterWhoseOutputIsNotReadHoldsNoLock) {
    e2e::Tree tree;
    std::string data = header;
    for (int i = 0; i < 4000; ++i) data += b("A________TXT__one of many lines\r\n");   // 116 kB of report
    e2e::createFiles(tree.root, {{"ONE/A.TXT", "a"}, {"TWO/B.TXT", "b"}, {"M/NOXEL.DAT", data}});
    auto unread = e2e::spawn(tree.root, dfcase::centralRun("ONE", {"-D", "A.TXT"}), e2e::Input::none);   // not read yet
    for (int i = 0; i < 3000 && e2e::readFile(tree.path("M/NOXEL.DAT")) == data; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    auto other = e2e::spawn(tree.root, dfcase::centralRun("TWO", {"-AS", "B.TXT"}), e2e::Input::none);
    bool ended = e2e::endsWithin(other, 60);   // a guard against a hang, not a measurement
    e2e::Result deleted = e2e::finish(unread);
    e2e::Result appended = e2e::finish(other);
    EXPECT_TRUE(ended) << "the appending run waited for the reader of the other run's output";
    EXPECT_EQ(deleted.status, 0);
    EXPECT_EQ(appended.status, 0);
    EXPECT_EQ(deleted.out.size(), 4000 * b("Rem Deleting-- A________TXT\r\n").size() + b("4000 file Noxels deleted.\r\n").size());
    EXPECT_EQ(e2e::readFile(tree.path("M/NOXEL.DAT")), header + b("B________TXT__\r\n"));
}

TEST(LockWait, ALockOfAProcessThatMayOnlyReadTheFileKeepsNoWriterWaiting) {
    if (geteuid() != 0) GTEST_SKIP() << "the holder is the user nobody: run the tests as root";
    const std::string data = header + b("A________TXT__a\r\n");
    const std::string appended = data + b("B________TXT__\r\n");
    struct Case {
        std::string name;
        Hold how;
        int status;
        std::string after;
        std::string errPart;
    };
    const Case cases[] = {
        {"a read lock: the writer gives up after a while, nothing changed", Hold::readLock, 5, data,
         "noxel: C:\\NOXEL.DAT is held by a process that does not write it; not waiting any longer\n"},
        {"a flock: no writers' lock at all", Hold::flockOnly, 0, appended, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree tree;
        e2e::createFiles(tree.root, {{"A.TXT", "a"}, {"B.TXT", "b"}, {"NOXEL.DAT", data}});
        chmod(tree.root.c_str(), 0755);   // the user nobody reaches the data file, 0644 and root's
        pid_t other = holder(tree.path("NOXEL.DAT"), c.how);
        ASSERT_GT(other, 0);
        e2e::Run run;
        run.args = {"-AS", "B.TXT"};
        run.errApart = true;
        run.timeLimit = 120;   // a guard against a hang, not a measurement
        e2e::Result r = e2e::runNoxel(tree.root, run);
        endHolder(other);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), c.after);
        if (c.errPart.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
            EXPECT_NE(r.out.find("Runtime error 005 at appendNewEntries."), std::string::npos) << r.out;
        }
    }
}

}  // namespace

// The writers' lock and whole records: undone records, the lock across a replacement, output before waiting.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/files_fixture.h"
#include "platform/host_run.h"
#include "support/child.h"
#include "support/writers_lock.h"

namespace {

// A run of platform code in a forked child in the test tree, started while
// the test holds a lock: `held` is closed in the child (its copy would share
// the parent's lock), the body's standard output goes to the pipe returned,
// and the child ends through dosExit.
struct TreeChild {
    pid_t pid = -1;
    int out = -1;
};
TreeChild startInTree(const std::string& root, int held, const std::function<void()>& body) {
    int out[2];
    if (pipe(out) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(held);
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        setenv("NOXEL_DRIVES", ("C=" + root).c_str(), 1);
        if (chdir(root.c_str()) != 0) _exit(126);
        dosInit(0, nullptr);
        body();
        dosExit(0);
    }
    close(out[1]);
    return {pid, out[0]};
}

// A record of lines that does not fit is cut back to its last whole line:
// the file keeps the lines written whole and nothing of the next. The limit
// on the file's size stops a write short, and the next write fails. With
// the signal of that failure handled as the program handles a termination
// (unfinished files removed, then the end), the handler cuts the same way.
TEST_F(Files, ARecordOfLinesIsCutBackToItsLastWholeLine) {
    struct Case {
        std::string name;
        std::string first;    // written whole before
        std::string record;
        rlim_t limit;
        std::string kept;     // the file afterwards
    };
    const std::string three = "abcdefghij\r\nklmnopqrst\r\nuvwxyz0123\r\n";
    const Case cases[] = {
        {"no byte fits", "0123456789\r\n", three, 12, "0123456789\r\n"},
        {"part of the first line fits", "0123456789\r\n", three, 20, "0123456789\r\n"},
        {"a line and a part fit", "0123456789\r\n", three, 30, "0123456789\r\nabcdefghij\r\n"},
        {"two lines fit exactly", "0123456789\r\n", three, 36, "0123456789\r\nabcdefghij\r\nklmnopqrst\r\n"},
        {"one line, part of it fits", "0123456789\r\n", "abcdefghij\r\n", 20, "0123456789\r\n"},
        {"the end of a last line fits", "0123456789", "\r\nabcdefghij\r\n", 14, "0123456789\r\n"},
        {"the end of a last line fits in part", "0123456789", "\r\nabcdefghij\r\n", 11, "0123456789"},
    };
    for (const auto& c : cases) {
        for (bool signalled : {false, true}) {
            SCOPED_TRACE(c.name + (signalled ? ", signal handled" : ", signal ignored"));
            std::remove(tree.path("REC.DAT").c_str());
            auto o = child::run([&]() -> int {
                dosInit(0, nullptr);
                auto file = std::make_unique<DosFile>();
                if (dosCreateText(*file, "REC.DAT") != 0) return 121;
                if (dosWriteRecord(*file, c.first) != 0) return 122;
                rlimit limit{c.limit, c.limit};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 120;
                if (signalled) {
                    struct sigaction action{};
                    action.sa_handler = [](int) {
                        hostRemoveUnfinishedFiles();
                        _exit(77);
                    };
                    sigaction(SIGXFSZ, &action, nullptr);
                }
                int rc = dosWriteRecord(*file, c.record);
                dosCloseFile(*file);
                return rc;
            }, {}, {"NOXEL_DRIVES=C=" + tree.root}, tree.root);
            EXPECT_EQ(o.status, signalled ? 77 : 101);
            EXPECT_EQ(read("REC.DAT"), c.kept);
        }
    }
}

// The lock is on the data file itself. A run that waited for it while the
// holder replaced the file gets the lock of the new file.
TEST_F(Files, LockFollowsTheReplacedFile) {
    file("NOXEL.DAT", "x");
    DosLock lock;
    ASSERT_EQ(dosLockExclusive(lock, "NOXEL.DAT"), 0);
    ASSERT_GE(lock.handle, 0);
    EXPECT_FALSE(wlock::isFree(tree.path("NOXEL.DAT")));   // held
    TreeChild child = startInTree(tree.root, lock.handle, [] {
        DosLock waited;
        int rc = dosLockExclusive(waited, "NOXEL.DAT");
        struct stat st;
        stat("NOXEL.DAT", &st);
        dosWrite(rc == 0 && waited.inode == st.st_ino ? "locked the new file" : "failed");
    });
    ASSERT_GE(child.pid, 0);
    usleep(100000);
    EXPECT_EQ(replaceWith(*f, "NOXEL.DAT", "y"), 0);
    dosUnlock(lock);
    EXPECT_EQ(lock.handle, -1);
    std::string seen = capture::readAll(child.out);
    close(child.out);
    waitpid(child.pid, nullptr, 0);
    EXPECT_EQ(seen, "locked the new file");
    EXPECT_EQ(dosLockExclusive(lock, "NODIR\\NOXEL.DAT"), 3);
    EXPECT_EQ(dosLockExclusive(lock, "NONE.DAT"), 2);
    dir("SUB");
    EXPECT_EQ(dosLockExclusive(lock, "SUB"), 5);
}

// Waiting for another run's lock: the output so far is out before the wait.
TEST_F(Files, OutputIsWrittenBeforeWaitingForTheLock) {
    file("NOXEL.DAT", "x");
    int held = wlock::hold(tree.path("NOXEL.DAT"));
    ASSERT_GE(held, 0);
    TreeChild child = startInTree(tree.root, held, [] {
        dosWrite("waiting ");
        DosLock lock;
        int rc = dosLockExclusive(lock, "NOXEL.DAT");
        dosWrite(rc == 0 ? "locked" : "failed");
    });
    ASSERT_GE(child.pid, 0);
    std::string seen;
    char buf[64];
    while (seen.find("waiting ") == std::string::npos) {
        pollfd p{child.out, POLLIN, 0};
        if (poll(&p, 1, 3000) <= 0) break;   // not out: the lock is released below all the same
        ssize_t n = ::read(child.out, buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, std::size_t(n));
    }
    EXPECT_EQ(seen, "waiting ");   // out while the lock is still held here
    close(held);
    for (;;) {
        ssize_t n = ::read(child.out, buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, std::size_t(n));
    }
    close(child.out);
    int status = 0;
    waitpid(child.pid, &status, 0);
    EXPECT_EQ(seen, "waiting locked");
}

}  // namespace

// Directories read ahead: the subdirectories a walk will read in turn, read
// beforehand by the run's crew while the walk goes on with the others.
//
// Reading a directory is mostly the host's work (a directory of a hundred
// names takes the host some tens of microseconds), which helpers can do
// beside the walk. The walk takes the directories in its own order: one a
// helper has read is handed over, one no helper has begun is read by the
// walk itself, and one a helper is slow to finish (the host gave its CPU to
// another) is read again by the walk after a short wait, so that no helper
// ever holds the walk up for long. A helper reads no further ahead than the
// window allows, so that the listings held at once stay few.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "platform/dos.h"
#include "platform/host_threads.h"
#include "platform/hostops.h"

namespace {

enum AheadState : int {
    aheadFree,      // no one has begun it
    aheadHelper,    // a helper reads it
    aheadRead,      // a helper has read it: `dir` and `status` hold the reading
    aheadCaller,    // the walk took it (read it itself, or was handed it)
};

struct AheadItem {
    std::string hostDir;
    std::atomic<int> state{aheadFree};
    int status = 0;
    DosHostDirectory dir;
};

// The directories read ahead now (one set at a time).
struct ReadAhead {
    bool open = false;
    std::unique_ptr<AheadItem[]> items;
    std::size_t count = 0;
    std::size_t window = 0;                   // 0: no bound
    std::atomic<std::size_t> next{0};         // the next item a helper may claim
    std::atomic<std::size_t> taken{0};        // the items the walk has taken (the window's base)
    std::atomic<bool> closing{false};         // the walk is done with the set
    int ticket = -1;
};

ReadAhead ahead;

// How long the walk waits for a helper that reads the directory it wants
// before it reads it itself: a few readings' time.
constexpr long waitNanoseconds = 200000;

long long nowNanoseconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The helpers' work: items claimed in order, within the window, until none
// is left or the walk is done with the set. The walk's own thread, which
// runs it when it ends the set, finds nothing to do.
void readAhead(void*) {
    while (!ahead.closing.load(std::memory_order_acquire)) {
        std::size_t k = ahead.next.load(std::memory_order_relaxed);
        if (k >= ahead.count) return;
        std::size_t base = ahead.taken.load(std::memory_order_acquire);
        if (ahead.window != 0 && k >= base + ahead.window) {
            ahead.taken.wait(base, std::memory_order_acquire);
            continue;
        }
        if (!ahead.next.compare_exchange_weak(k, k + 1, std::memory_order_relaxed)) continue;
        AheadItem& item = ahead.items[k];
        int expected = aheadFree;
        if (!item.state.compare_exchange_strong(expected, aheadHelper, std::memory_order_acq_rel)) continue;
        item.status = dosReadHostDirectoryErrno(item.hostDir, false, item.dir);
        item.state.store(aheadRead, std::memory_order_release);
    }
}

}  // namespace

bool dosStartReadAhead(const std::vector<std::string>& hostDirs, std::size_t window) {
    // Starting the helpers costs about as much as reading a few directories.
    // Up to eight threads: a walk that only gathers the directories (for the
    // central data file) waits on the host's reading, which more readers share.
    constexpr std::size_t fewest = 8;
    constexpr unsigned mostThreads = 8;
    if (ahead.open || hostDirs.size() < fewest || hostUsableCpus() <= 1) return false;
    hostStartCrew(std::min<unsigned>(static_cast<unsigned>(hostUsableCpus()), mostThreads));
    if (hostCrewSize() == 0) return false;
    ahead.items = std::make_unique<AheadItem[]>(hostDirs.size());
    for (std::size_t i = 0; i < hostDirs.size(); ++i) ahead.items[i].hostDir = hostDirs[i];
    ahead.count = hostDirs.size();
    ahead.window = window;
    ahead.next.store(0, std::memory_order_relaxed);
    ahead.taken.store(0, std::memory_order_relaxed);
    ahead.closing.store(false, std::memory_order_relaxed);
    ahead.ticket = hostCrewPost(readAhead, nullptr);
    if (ahead.ticket < 0) {
        ahead.items.reset();
        return false;
    }
    ahead.open = true;
    return true;
}

int dosTakeReadAheadErrno(std::size_t index, DosHostDirectory& dir) {
    AheadItem& item = ahead.items[index];
    int state = aheadFree;
    int status;
    if (item.state.compare_exchange_strong(state, aheadCaller, std::memory_order_acq_rel)) {
        status = dosReadHostDirectoryErrno(item.hostDir, false, dir);
    } else {
        // A helper reads it: a short wait, then, if it is not done, read here.
        long long until = 0;
        for (unsigned spins = 0; state == aheadHelper; ++spins) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
            if (spins % 64 == 0) {
                long long now = nowNanoseconds();
                if (until == 0) until = now + waitNanoseconds;
                if (now > until) break;
            }
            state = item.state.load(std::memory_order_acquire);
        }
        if (state == aheadRead) {
            dir = std::move(item.dir);
            status = item.status;
        } else {
            status = dosReadHostDirectoryErrno(item.hostDir, false, dir);
        }
    }
    ahead.taken.store(index + 1, std::memory_order_release);
    if (ahead.window != 0) ahead.taken.notify_all();
    return status;
}

void dosEndReadAhead() {
    if (!ahead.open) return;
    ahead.closing.store(true, std::memory_order_release);
    ahead.taken.store(ahead.count, std::memory_order_release);
    ahead.taken.notify_all();
    // Waits for a helper still reading one the walk read itself.
    hostCrewFinish(ahead.ticket, readAhead, nullptr);
    ahead.items.reset();
    ahead.count = 0;
    ahead.open = false;
}

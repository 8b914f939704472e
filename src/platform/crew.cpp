// The crew: helper threads kept for the run, which take part in the work the
// main thread hands out (the search's stats, the parts of a data file).
//
// A piece of work is a routine that takes its items by a shared counter until
// none is left, so that whoever runs it does it whole: the main thread runs
// it too, a helper the host is slow to wake finds it done and delays no one,
// and a crew that could not start leaves all of it to the main thread. The
// helpers are started once, when the first large piece of work is in sight,
// and then wait between pieces, so that no piece pays for starting a thread.
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>

#include "platform/dos.h"
#include "platform/host_threads.h"

namespace {

constexpr unsigned crewRoom = 15;
constexpr int jobRoom = 4;   // pieces open at once: a piece handed out while another runs (the load beside the stats)

struct CrewJob {
    bool used = false;
    bool open = false;      // helpers may still join it: until its routine returns on any thread
    unsigned active = 0;    // helpers running it now
    void (*work)(void*) = nullptr;
    void* context = nullptr;
};

struct Crew {
    pthread_t threads[crewRoom];
    unsigned count = 0;     // helpers at work
    unsigned ended = 0;     // helpers told to end, not joined yet (threads[0] to threads[ended - 1])
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;   // guards the jobs
    CrewJob jobs[jobRoom];
    std::atomic<unsigned> posted{0};   // moves at each piece handed out, and at the end: what helpers wait on
    std::atomic<unsigned> left{0};     // moves when a helper leaves a piece: what the main thread waits on
    bool ending = false;
};

Crew crew;

struct Locked {
    Locked() { pthread_mutex_lock(&crew.lock); }
    ~Locked() { pthread_mutex_unlock(&crew.lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// Waits until `value` moves from `seen`: a short spin first (the next piece
// often follows at once), then asleep on the value itself (a futex), never
// handing the CPU to other processes meanwhile as a yield would: on a busy
// host such a yield can cost the waiting thread milliseconds.
void waitForChange(std::atomic<unsigned>& value, unsigned seen) {
    for (int spins = 0; spins < 2000; ++spins) {
        if (value.load(std::memory_order_acquire) != seen) return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    static_assert(sizeof(std::atomic<unsigned>) == sizeof(int) && std::atomic<unsigned>::is_always_lock_free);
    while (value.load(std::memory_order_acquire) == seen) {
        syscall(SYS_futex, reinterpret_cast<int*>(&value), FUTEX_WAIT_PRIVATE, static_cast<int>(seen), nullptr, nullptr, 0);
    }
}

// Wakes every thread waiting for `value` to move (after it moved).
void wakeWaiters(std::atomic<unsigned>& value) {
    syscall(SYS_futex, reinterpret_cast<int*>(&value), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}

void* runHelper(void*) {
    for (;;) {
        unsigned seen = crew.posted.load(std::memory_order_acquire);
        void (*work)(void*) = nullptr;
        void* context = nullptr;
        CrewJob* job = nullptr;
        {
            Locked held;
            if (crew.ending) return nullptr;
            for (CrewJob& j : crew.jobs) {
                if (j.used && j.open) {
                    job = &j;
                    break;
                }
            }
            if (job != nullptr) {
                ++job->active;
                work = job->work;
                context = job->context;
            }
        }
        if (job == nullptr) {
            waitForChange(crew.posted, seen);
            continue;
        }
        work(context);
        {
            Locked held;
            --job->active;
            job->open = false;   // it returned: nothing is left to take
        }
        crew.left.fetch_add(1, std::memory_order_release);
        wakeWaiters(crew.left);
    }
}

}  // namespace

// Joins helpers told to end (hostReleaseCrew): by now they have ended, or
// are about to.
static void joinEnded() {
    for (unsigned i = 0; i < crew.ended; ++i) pthread_join(crew.threads[i], nullptr);
    Locked held;
    crew.ended = 0;
    crew.ending = false;
}

void hostStartCrew(unsigned threads) {
    if (crew.ended != 0) joinEnded();
    unsigned wanted = threads <= 1 ? 0 : std::min(threads - 1, crewRoom);
    // A helper that cannot start leaves its share to the others.
    while (crew.count < wanted && hostStartThread(crew.threads[crew.count], runHelper, nullptr)) ++crew.count;
}

unsigned hostCrewSize() { return crew.count; }

int hostCrewPost(void (*work)(void*), void* context) {
    if (crew.count == 0) return -1;
    int job = -1;
    {
        Locked held;
        for (int j = 0; j < jobRoom; ++j) {
            if (!crew.jobs[j].used) {
                job = j;
                crew.jobs[j] = CrewJob{true, true, 0, work, context};
                break;
            }
        }
    }
    if (job < 0) return -1;   // as many pieces open as there is room for
    crew.posted.fetch_add(1, std::memory_order_release);
    wakeWaiters(crew.posted);
    return job;
}

void hostCrewFinish(int ticket, void (*work)(void*), void* context) {
    work(context);
    if (ticket < 0) return;
    for (;;) {
        unsigned seen = crew.left.load(std::memory_order_acquire);
        {
            Locked held;
            CrewJob& j = crew.jobs[ticket];
            j.open = false;
            if (j.active == 0) {
                j.used = false;
                return;
            }
        }
        waitForChange(crew.left, seen);
    }
}

void hostCrewRun(void (*work)(void*), void* context) { hostCrewFinish(hostCrewPost(work, context), work, context); }

void hostReleaseCrew() {
    if (crew.count == 0) return;
    {
        Locked held;
        crew.ending = true;
        crew.ended = crew.count;
        crew.count = 0;
    }
    crew.posted.fetch_add(1, std::memory_order_release);
    wakeWaiters(crew.posted);
}

void hostStopCrew() {
    hostReleaseCrew();
    if (crew.ended != 0) joinEnded();
}

void dosEndHelpers() { hostReleaseCrew(); }

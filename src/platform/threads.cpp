// Helper threads: the CPUs the run may use and the start of a helper thread.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <thread>

#include "platform/host_threads.h"

// Counts the CPUs in the caller's affinity mask, at least one, and starts threads with a 256 KiB
// stack and signals blocked.
int hostUsableCpus() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
    // Reached when the mask cannot be read; hardware_concurrency may return 0 for unknown.
    return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

bool hostStartThread(pthread_t& thread, void* (*run)(void*), void* arg) {
    constexpr std::size_t stackBytes = 256 * 1024;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, stackBytes);
    sigset_t all, old;
    sigfillset(&all);
    // A new thread inherits its creator's mask, so blocking must come before pthread_create.
    pthread_sigmask(SIG_SETMASK, &all, &old);
    bool started = pthread_create(&thread, &attr, run, arg) == 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    pthread_attr_destroy(&attr);
    return started;
}

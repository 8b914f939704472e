// The stats of a search's entries: each entry's facts from the directory the
// search read, on the crew's threads in runs handed out by a shared counter,
// with the packed times made on the searching thread.
#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <vector>

#include "platform/dos.h"
#include "platform/host_attributes.h"
#include "platform/host_identity.h"
#include "platform/host_listings.h"
#include "platform/host_search.h"
#include "platform/host_threads.h"
#include "platform/host_time.h"
#include "text/dbcs.h"

// The packed time is left to the search's own thread: the host's local-time
// conversion holds one lock for the whole process.
int hostResultFor(std::string_view dosName, std::string_view hostName, int dirFd, const DosFileId& dirId,
                  DosSearchResult& r, std::time_t& modified) {
    r = DosSearchResult{};
    assign(r.name, dosName);
    struct stat st;
    DosFileId own, target;
    const char* name = hostName.data();   // a NUL follows it
    if (!hostIdentityAt(dirFd, name, false, own, &st)) return errno != 0 ? errno : EIO;
    bool followed = !S_ISLNK(st.st_mode) || hostIdentityAt(dirFd, name, true, target, &st);
    if (!followed && !hostLeadsNowhere(errno)) return errno;
    r.attr = hostAttributesOf(hostName, followed ? &st : nullptr);
    r.size = followed && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    modified = st.st_mtime;
    r.host.directory = dirId;
    r.host.file = own;
    r.host.hostName = hostName;
    return 0;
}

int hostResultsFor(const std::vector<HostNamed>& entries, int dirFd, const DosFileId& dirId, unsigned threads,
                   std::vector<DosSearchResult>& out, HostWhileStating meanwhile) {
    std::size_t first = out.size();
    out.resize(first + entries.size());
    DosSearchResult* results = out.data() + first;
    // Runs of entries are handed out by a shared counter, so a thread the
    // machine holds back delays no other; each slot is written by the one
    // thread that took its run, which then marks the run done. This thread
    // stats runs too and, between them, packs the times of the runs done so
    // far, in order.
    const std::size_t run = 32;
    const std::size_t runs = (entries.size() + run - 1) / run;
    std::vector<std::time_t> modified(entries.size());
    std::vector<int> failed(entries.size());
    std::vector<std::atomic<bool>> done(runs);
    std::atomic<std::size_t> next{0};
    // Stats the next run not taken yet; false when none is left.
    auto statNextRun = [&]() {
        std::size_t r = next.fetch_add(1, std::memory_order_relaxed);
        if (r >= runs) return false;
        for (std::size_t i = r * run; i < std::min(entries.size(), (r + 1) * run); ++i) {
            failed[i] = hostResultFor(entries[i].dosName, entries[i].hostName, dirFd, dirId, results[i], modified[i]);
            results[i].host.alias = entries[i].alias;
        }
        done[r].store(true, std::memory_order_release);
        return true;
    };
    std::size_t packed = 0;   // runs whose times are packed
    auto packDoneRuns = [&]() {
        for (; packed < runs && done[packed].load(std::memory_order_acquire); ++packed) {
            for (std::size_t i = packed * run; i < std::min(entries.size(), (packed + 1) * run); ++i) {
                results[i].time = hostPackDosTime(modified[i]);
            }
        }
    };
    // The stats are the crew's work: this thread takes runs too, packing
    // between them.
    pthread_t caller = pthread_self();
    auto statRuns = [&]() {
        bool packs = pthread_equal(pthread_self(), caller) != 0;
        while (statNextRun()) {
            if (packs) packDoneRuns();
        }
    };
    hostStartCrew(threads);
    auto stats = [](void* work) { (*static_cast<decltype(statRuns)*>(work))(); };
    int ticket = hostCrewPost(stats, &statRuns);
    // The helpers begin; this thread does what is to be done meanwhile
    // first, then takes the runs that are left.
    if (meanwhile.run != nullptr) meanwhile.run(meanwhile.context);
    hostCrewFinish(ticket, stats, &statRuns);
    packDoneRuns();
    // An entry gone since the directory was read is left out; any other
    // failure fails the search.
    std::size_t kept = first;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (failed[i] != 0 && failed[i] != ENOENT) {
            out.resize(first);
            return failed[i];
        }
        results[i].place = static_cast<std::uint32_t>(i);
        if (failed[i] == 0) {
            if (kept != first + i) out[kept] = std::move(out[first + i]);
            ++kept;
        }
    }
    out.resize(kept);
    return 0;
}

unsigned hostSearchThreads(std::size_t count) {
    // Starting a thread costs some tens of stats; below a few
    // hundred entries one thread is as quick. More than four gain nothing:
    // the host's stats in one directory scale no further.
    const std::size_t perThread = 256;
    const unsigned most = 4;
    unsigned cpus = static_cast<unsigned>(hostUsableCpus());
    if (cpus <= 1 || count < 2 * perThread) return 1;
    std::size_t wanted = std::min<std::size_t>({most, cpus, count / perThread});
    return static_cast<unsigned>(wanted);
}

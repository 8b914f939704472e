// Text files read in parts at once: a large data file cut just after LFs,
// each part read through a buffer of its own with pread, the first on the
// calling thread and the others on threads of their own.
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/host.h"

DosTextPartTuning dosTextPartTuning;

namespace {

// The parts after the first, with their threads.
struct PartRun {
    DosFile file;
    DosPartWork work = nullptr;
    int part = 0;
    pthread_t thread{};
    bool started = false;
};

// Made at the first text read in parts, so that a run that reads none
// (most listings) never touches their buffers' pages at start.
PartRun* partRuns = nullptr;

// How many parts a text of `size` bytes is cut into.
int partCountFor(std::int64_t size) {
    if (size < dosTextPartTuning.minimumSize) return 1;   // the CPUs are not even counted
    int most = dosTextPartTuning.maxParts;
    if (most <= 0) most = std::min(hostUsableCpus(), dosMaxTextParts);
    return std::clamp(most, 1, dosMaxTextParts);
}

// The offset just after the first LF at or after `from`, looked for in the
// next `cutSearch` bytes; -1 when there is none there (or it cannot be read).
std::int64_t afterNextLf(int fd, std::int64_t from) {
    char block[4096];
    std::int64_t searched = 0;
    while (searched < dosTextPartTuning.cutSearch) {
        std::size_t want = static_cast<std::size_t>(
            std::min<std::int64_t>(std::int64_t(sizeof block), dosTextPartTuning.cutSearch - searched));
        ssize_t n = pread(fd, block, want, from + searched);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        if (const void* lf = std::memchr(block, '\n', std::size_t(n))) {
            return from + searched + (static_cast<const char*>(lf) - block) + 1;
        }
        searched += n;
    }
    return -1;
}

// The starts of the parts of a text of `size` bytes, ascending, the first 0;
// their number. A part's nominal start is moved to just after the next LF
// (one right before it counts: the part then starts where it was meant to).
int cutParts(int fd, std::int64_t size, std::int64_t (&starts)[dosMaxTextParts]) {
    int wanted = partCountFor(size);
    int count = 1;
    starts[0] = 0;
    for (int i = 1; i < wanted; ++i) {
        std::int64_t nominal = size / wanted * i;
        std::int64_t from = std::max(nominal - 1, starts[count - 1]);
        std::int64_t start = afterNextLf(fd, from);
        if (start > starts[count - 1] && start < size) starts[count++] = start;
    }
    return count;
}

void* runPart(void* arg) {
    auto* run = static_cast<PartRun*>(arg);
    run->work(run->part, run->file);
    return nullptr;
}

// Sets `file` to read the bytes [start, end) of the open file `fd` as a text.
void startPart(DosFile& file, int fd, std::int64_t start, std::int64_t end) {
    hostStartFile(file, fd, false);
    file.position = start;
    file.readEnd = end;
}

}  // namespace

int dosReadTextParts(DosFile& file, DosPartWork work, int& parts) {
    parts = 1;
    struct stat st;
    std::int64_t starts[dosMaxTextParts];
    int count = 1;
    if (file.handle >= 0 && !file.writing && fstat(file.handle, &st) == 0) {
        count = cutParts(file.handle, st.st_size, starts);
    }
    if (count == 1) {
        work(0, file);
        return file.error;
    }
    if (partRuns == nullptr) partRuns = new PartRun[dosMaxTextParts - 1];
    // Every part but the last ends at the next one's start; the last reads to
    // the physical end, as a single reader would.
    constexpr std::int64_t toTheEnd = std::numeric_limits<std::int64_t>::max();
    for (int i = 1; i < count; ++i) {
        PartRun& run = partRuns[i - 1];
        startPart(run.file, file.handle, starts[i], i + 1 < count ? starts[i + 1] : toTheEnd);
        run.work = work;
        run.part = i;
        run.started = false;
    }
    startPart(file, file.handle, 0, starts[1]);
    // A part whose thread cannot start is read here.
    if (hostUsableCpus() > 1) {
        for (int i = 1; i < count; ++i) {
            PartRun& run = partRuns[i - 1];
            run.started = hostStartThread(run.thread, runPart, &run);
        }
    }
    work(0, file);
    for (int i = 1; i < count; ++i) {
        PartRun& run = partRuns[i - 1];
        if (run.started) {
            pthread_join(run.thread, nullptr);
        } else {
            work(i, run.file);
        }
    }
    // The lines count up to the first part that ends the text.
    int rc = dosOk;
    for (int i = 0; i < count; ++i) {
        DosFile& part = i == 0 ? file : partRuns[i - 1].file;
        parts = i + 1;
        if (part.error != 0 || part.endedAtCtrlZ) {
            rc = part.error;
            file.endedAtCtrlZ = part.endedAtCtrlZ;
            file.ctrlZAt = part.ctrlZAt;
            break;
        }
    }
    for (int i = 1; i < count; ++i) partRuns[i - 1].file.handle = -1;   // the descriptor is the caller's
    return rc;
}

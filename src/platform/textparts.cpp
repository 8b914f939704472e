// Text files read in parts at once: a large data file cut just after LFs
// into more parts than threads, the parts taken in turn by the calling
// thread and the run's crew, each read with pread through the buffer of the
// thread that takes it.
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/dos.h"
#include "platform/host_files.h"
#include "platform/host_threads.h"

DosTextPartTuning dosTextPartTuning;

namespace {

// The most threads a text is read on: more gain nothing, as the reads of
// one file from memory scale no further.
constexpr unsigned mostReaders = 4;

// The files the helpers read their parts through (the calling thread reads
// through the caller's), made at the first text read in parts, so that a run
// that reads none (most listings) never touches their buffers, and so that
// nothing is allocated before the run can answer a want of memory. Never
// destroyed, so that the files stay reachable to the end of the run.
std::vector<DosFile*>* readers = nullptr;

// How many parts a text of `size` bytes is cut into: parts of at least
// `minimumSize` / 2 bytes, more of them than threads, so that a thread the
// host is slow to start or to wake leaves its parts to the others.
int partCountFor(std::int64_t size) {
    if (size < dosTextPartTuning.minimumSize) return 1;   // the CPUs are not even counted
    int most = dosTextPartTuning.maxParts;
    if (most <= 0) {
        std::int64_t bySize = size / std::max<std::int64_t>(dosTextPartTuning.minimumSize / 2, 1);
        most = hostUsableCpus() > 1 ? static_cast<int>(std::min<std::int64_t>(bySize, dosMaxTextParts)) : 1;
    }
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

// Sets `file` to read the bytes [start, end) of the open file `fd` as a text.
void startPart(DosFile& file, int fd, std::int64_t start, std::int64_t end) {
    hostStartFile(file, fd, false);
    file.readAt = start;
    file.readEnd = end;
}

// What a part's reading came to: its failure, or the Ctrl-Z that ended it.
struct PartEnd {
    int error = 0;
    bool endedAtCtrlZ = false;
    std::int64_t ctrlZAt = -1;
};

// One text read in parts: its cuts, what each part came to, and the next
// part not taken yet.
struct PartsRead {
    DosFile* own;                               // the caller's, which the caller's thread reads through
    int handle;                                 // its descriptor, which every part reads
    pthread_t caller;
    DosPartWork work;
    int count;
    std::int64_t starts[dosMaxTextParts + 1];   // starts[count]: the end of the text
    PartEnd ends[dosMaxTextParts];
    std::atomic<int> next{0};
    std::atomic<unsigned> readersTaken{0};
};

// The crew's work: parts taken in turn until none is left, each read
// through this thread's file.
void readParts(void* context) {
    PartsRead& read = *static_cast<PartsRead*>(context);
    DosFile* file = nullptr;
    if (pthread_equal(pthread_self(), read.caller)) {
        file = read.own;
    } else {
        unsigned k = read.readersTaken.fetch_add(1, std::memory_order_relaxed);
        if (k >= readers->size()) return;   // a helper more than there are files: the others read
        file = (*readers)[k];
    }
    for (int i; (i = read.next.fetch_add(1, std::memory_order_relaxed)) < read.count;) {
        startPart(*file, read.handle, read.starts[i], read.starts[i + 1]);
        read.work(i, *file);
        read.ends[i] = PartEnd{file->error, file->endedAtCtrlZ, file->ctrlZAt};
    }
    if (file != read.own) file->handle = -1;   // the descriptor is the caller's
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
    hostStartCrew(std::min<unsigned>(static_cast<unsigned>(hostUsableCpus()), mostReaders));
    std::size_t helpers = std::min<std::size_t>(hostCrewSize(), std::size_t(count - 1));
    if (readers == nullptr) readers = new std::vector<DosFile*>;
    while (readers->size() < helpers) readers->push_back(new DosFile);
    PartsRead read{&file, file.handle, pthread_self(), work, count, {}, {}};
    std::copy(starts, starts + count, read.starts);
    // The last part reads to the physical end, as a single reader would.
    read.starts[count] = std::numeric_limits<std::int64_t>::max();
    hostCrewRun(readParts, &read);
    // The lines count up to the first part that ends the text.
    int rc = dosOk;
    file.endedAtCtrlZ = false;
    file.ctrlZAt = -1;
    for (int i = 0; i < count; ++i) {
        parts = i + 1;
        const PartEnd& end = read.ends[i];
        if (end.error != 0 || end.endedAtCtrlZ) {
            rc = end.error;
            file.endedAtCtrlZ = end.endedAtCtrlZ;
            file.ctrlZAt = end.ctrlZAt;
            break;
        }
    }
    return rc;
}

// The writer thread of a long copy: full buffers written while the next one fills.
//
// A copy of a large file spends much of its time in the system's write of
// each full buffer. Once a megabyte has been written the usual way, a thread
// takes over the writes of whole buffers, from a ring of three (the file's own
// buffer and two spares), so that reading and sorting the lines goes on
// meanwhile. The writes are the very ones the caller would have made: the same
// bytes in the same pieces, in order, and none after the first failure. The
// thread blocks every signal, reports nothing itself (its failure becomes the
// file's, seen by the caller), and is joined before the file is flushed,
// closed or given up. A machine with one processor writes without it.
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/host.h"

namespace {

constexpr int ringSize = 3;
constexpr std::int64_t startAfterBytes = std::int64_t(1) << 20;
// How long a side that waits looks for the other's answer before it sleeps:
// a buffer comes every few tens of microseconds in a long copy, and waking a
// sleeping thread costs about as much on a busy machine.
constexpr long spinNanoseconds = 200000;

struct Writer {
    DosFile* file = nullptr;     // the file it serves, or is to serve
    bool running = false;
    pthread_t thread{};
    std::int64_t direct = 0;     // bytes written the usual way so far
    char* ring[ringSize]{};
    std::size_t sizes[ringSize]{};
    std::int64_t unhinted = 0;   // bytes not yet handed to the write-behind (the thread's)
};

Writer writer;
// Buffers handed on and buffers done (written, or dropped after a failure),
// counted from the start: buffer k is ring[k % ringSize].
std::atomic<std::int64_t> handed{0}, done{0};
std::atomic<int> writeError{0};   // first failure of the thread's writes
std::atomic<bool> quitting{false};
std::atomic<int> sleepers{0};     // threads asleep (or about to sleep) on writerChange
pthread_mutex_t writerLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t writerChange = PTHREAD_COND_INITIALIZER;
// Set when the copy is about to be removed; the thread writes nothing more.
std::atomic<bool> writesStopped{false};
// Set by the thread around each of its writes.
std::atomic<bool> writeUnderWay{false};
static_assert(std::atomic<bool>::is_always_lock_free, "used in a signal handler");

alignas(4096) char spareBuffers[ringSize - 1][sizeof(DosFile::buffer)];

// Wakes the other side if it sleeps; called after each change of the counts.
void announce() {
    if (sleepers.load() == 0) return;
    pthread_mutex_lock(&writerLock);
    pthread_cond_broadcast(&writerChange);
    pthread_mutex_unlock(&writerLock);
}

std::int64_t nanosecondsNow() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Waits until `ready()` holds: looks for a while, then sleeps until a change
// is announced. A sleeper counts itself before its last look, so that a change
// made after that look always finds it counted.
template <typename Ready> void waitUntil(Ready ready) {
    if (ready()) return;
    std::int64_t until = nanosecondsNow() + spinNanoseconds;
    for (int i = 1; !ready(); ++i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        if (i % 64 == 0 && nanosecondsNow() > until) {
            pthread_mutex_lock(&writerLock);
            sleepers.fetch_add(1);
            while (!ready()) pthread_cond_wait(&writerChange, &writerLock);
            sleepers.fetch_sub(1);
            pthread_mutex_unlock(&writerLock);
            return;
        }
    }
}

// Writes one buffer whole, as hostWriteBuffer would; 0 or the failure.
int writeOut(int fd, const char* bytes, std::size_t size) {
    std::size_t written = 0;
    int err = 0;
    writeUnderWay.store(true);
    while (written < size) {
        if (writesStopped.load()) {
            err = dosErrWrite;
            break;
        }
        ssize_t n = write(fd, bytes + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? hostErrorOf(errno, dosErrWrite) : dosErrWrite;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    writeUnderWay.store(false);
    hostWriteBehind(fd, writer.unhinted, written);
    return err;
}

// The thread: writes the buffers handed on, oldest first, until told to quit
// with none left; after a failure the rest are dropped unwritten.
void* writeBuffers(void*) {
    int fd = writer.file->handle;
    for (std::int64_t next = 0;; ++next) {
        waitUntil([next] { return handed.load() > next || quitting.load(); });
        if (handed.load() == next) break;
        int index = static_cast<int>(next % ringSize);
        if (writeError.load() == 0) {
            int err = writeOut(fd, writer.ring[index], writer.sizes[index]);
            if (err != 0) writeError.store(err);
        }
        done.store(next + 1);
        announce();
    }
    return nullptr;
}

// Starts the thread for a file whose own buffer is full; false where it
// cannot be had (the file is then written the usual way to its end).
bool startWriter(DosFile& file) {
    writer.ring[0] = file.buffer;
    for (int i = 1; i < ringSize; ++i) writer.ring[i] = spareBuffers[i - 1];
    handed.store(0);
    done.store(0);
    writeError.store(0);
    quitting.store(false);
    writer.unhinted = file.position;
    // The thread is born with every signal blocked: the handlers, which
    // remove the copy, run on the caller's thread alone.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    writer.running = pthread_create(&writer.thread, nullptr, writeBuffers, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (!writer.running) writer.file = nullptr;
    return writer.running;
}

// Makes the thread's failure the file's.
void takeWriterError(DosFile& file) {
    if (int err = writeError.load(); err != 0 && file.error == 0) file.error = err;
}

} // namespace

void dosWriteAhead(DosFile& file) {
    if (file.handle < 0 || !file.writing || writer.file != nullptr) return;
    if (std::thread::hardware_concurrency() <= 1) return;
    writer = Writer{};
    writer.file = &file;
    writesStopped.store(false);
}

int hostHandOnBuffer(DosFile& file) {
    if (writer.file != &file) return -1;
    if (!writer.running) {
        // A short copy is written the usual way: a thread would cost more
        // than it saves.
        if (writer.direct < startAfterBytes || file.bufferEnd < sizeof file.buffer || !startWriter(file)) {
            writer.direct += static_cast<std::int64_t>(file.bufferEnd);
            return -1;
        }
    }
    takeWriterError(file);
    if (file.error == 0 && file.bufferEnd > 0) {
        std::int64_t k = handed.load();
        writer.sizes[k % ringSize] = file.bufferEnd;
        handed.store(k + 1);
        file.synced = false;
        announce();
        // The next buffer to fill must be free: at most ringSize handed on and not done.
        waitUntil([k] { return done.load() >= k + 2 - ringSize; });
        file.gather = writer.ring[(k + 1) % ringSize];
        takeWriterError(file);
    }
    file.bufferEnd = 0;
    return file.error;
}

int dosSettleWrites(DosFile& file) {
    if (writer.file == &file && writer.running) {
        std::int64_t k = handed.load();
        waitUntil([k] { return done.load() >= k; });
        takeWriterError(file);
    }
    return file.error;
}

void hostEndWriter(DosFile& file) {
    if (writer.file != &file) return;
    if (writer.running) {
        quitting.store(true);
        announce();
        pthread_join(writer.thread, nullptr);
        writer.running = false;
        takeWriterError(file);
        // Bytes still gathering in a spare go back to the file's own buffer.
        if (file.gather != nullptr && file.gather != file.buffer && file.bufferEnd > 0) {
            std::memcpy(file.buffer, file.gather, file.bufferEnd);
        }
        file.position = writer.unhinted;
    }
    file.gather = nullptr;
    writer.file = nullptr;
}

void hostStopWriter() {
    writesStopped.store(true);
    // A write already under way ends by itself: a regular file's write is
    // not broken off, and the thread looks at the stop before the next one.
    while (writeUnderWay.load()) {
        struct timespec pause = {0, 100000};
        nanosleep(&pause, nullptr);
    }
}

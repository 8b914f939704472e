// Text files: CR LF lines read through a buffer (Ctrl-Z ends the text), created, appended, written.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "platform/dos.h"
#include "platform/host_errors.h"
#include "platform/host_files.h"

int dosOpenText(DosFile& file, std::string_view path) {
    int rc = hostOpenFile(file, path, O_RDONLY, false);
    if (rc != dosOk) return rc;
    // A text is read to its end, which a device (/dev/zero) or a FIFO may
    // never reach: only a regular file is read as one.
    struct stat st;
    if (fstat(file.handle, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(file.handle);
        file.handle = -1;
        return dosErrAccessDenied;
    }
    return dosOk;
}

int dosCreateText(DosFile& file, std::string_view path, unsigned mode) {
    // A new entry only: never an existing file, never through a link.
    int fd;
    int rc = hostOpenEntry(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, fd, static_cast<mode_t>(mode & 0666));
    if (rc == dosOk) hostStartFile(file, fd, true);
    return rc;
}

unsigned dosFileModeBits(std::string_view path) {
    std::string host;
    struct stat st;
    if (hostEntryPath(path, host) != dosOk || !hostNamesRegularFile(host) || stat(host.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

// Where the text of an open file ends: at the first Ctrl-Z among its last
// 128 bytes, else at its size. `size` gets the file's size; false (errno
// set) when it cannot be read.
static bool textEnd(int fd, off_t& end, off_t& size) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    size = end = st.st_size;
    off_t tailStart = size > 128 ? size - 128 : 0;
    char tail[128];
    ssize_t n = pread(fd, tail, static_cast<std::size_t>(size - tailStart), tailStart);
    if (n > 0) {
        const void* z = std::memchr(tail, 0x1A, static_cast<std::size_t>(n));
        if (z != nullptr) end = tailStart + (static_cast<const char*>(z) - tail);
    }
    return true;
}

int dosAppendText(DosFile& file, std::string_view path) {
    int fd;
    int rc = hostOpenEntry(path, O_RDWR, fd);
    if (rc != dosOk) return rc;
    // The text ends at a Ctrl-Z among the last 128 bytes: cut the file there.
    off_t size, fileSize;
    if (!textEnd(fd, size, fileSize)) {
        rc = hostErrorOf(errno, dosErrAccessDenied);
        close(fd);
        return rc;
    }
    if (size != fileSize && ftruncate(fd, size) != 0) {
        rc = hostErrorOf(errno, dosErrWrite);
        close(fd);
        return rc;
    }
    if (lseek(fd, size, SEEK_SET) < 0) {
        rc = hostErrorOf(errno, dosErrAccessDenied);
        close(fd);
        return rc;
    }
    hostStartFile(file, fd, true);
    // Nothing to force to disk until something is written, unless the cut changed the file.
    file.synced = size == fileSize;
    return dosOk;
}

bool dosTextIsEmpty(const DosFile& file) {
    return file.handle >= 0 && file.writing && lseek(file.handle, 0, SEEK_CUR) == 0;
}

bool dosTextEndsInsideLine(const DosFile& file) {
    if (file.handle < 0 || !file.writing) return false;
    off_t end = lseek(file.handle, 0, SEEK_CUR);
    char last = 0;
    return end > 0 && pread(file.handle, &last, 1, end - 1) == 1 && last != '\r' && last != '\n';
}

// Reads into `into`: the file's next bytes, or for a part those at its
// position up to the part's end; `readAt` follows what was read.
static ssize_t readText(DosFile& file, char* into, std::size_t room) {
    if (file.readEnd < 0) {
        ssize_t n = read(file.handle, into, room);
        if (n > 0) file.readAt += n;
        return n;
    }
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(std::int64_t(room), file.readEnd - file.readAt));
    if (want == 0) return 0;
    ssize_t n = pread(file.handle, into, want, file.readAt);
    if (n > 0) file.readAt += n;
    return n;
}

// Reads more of a text file into the buffer after its bytes (the buffer is
// emptied first when every byte in it has been taken); false when nothing
// more comes: at the physical end, after a Ctrl-Z, or on a failure (which
// sets file.error). A Ctrl-Z in what is read ends the text: the bytes are cut
// there, and nothing is read after it.
static bool refillText(DosFile& file) {
    if (file.endsAtBufferEnd) return false;
    if (file.bufferStart == file.bufferEnd) file.bufferStart = file.bufferEnd = 0;
    for (;;) {
        char* into = file.buffer + file.bufferEnd;
        ssize_t n = readText(file, into, sizeof file.buffer - file.bufferEnd);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            file.error = hostErrorOf(errno, dosErrReadPastEnd);
            file.endsAtBufferEnd = true;
            return false;
        }
        if (n == 0) {
            file.endsAtBufferEnd = true;
            return false;
        }
        std::size_t got = static_cast<std::size_t>(n);
        if (const void* z = std::memchr(into, 0x1A, got)) {
            got = std::size_t(static_cast<const char*>(z) - into);
            file.endsAtBufferEnd = true;
            file.endedAtCtrlZ = true;
            file.ctrlZAt = file.readAt - n + std::int64_t(got);
        }
        file.bufferEnd += got;
        return got > 0;
    }
}

// The first CR or LF in [p, end), or end. Thirty-two bytes, then sixteen,
// are tested at once where the machine has the instructions for it.
static const char* findLineEnd(const char* p, const char* end) {
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; end - p >= 32; p += 32) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        auto low = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(a, cr), _mm_cmpeq_epi8(a, lf))));
        auto high = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, cr), _mm_cmpeq_epi8(b, lf))));
        unsigned mask = low | high << 16;
        if (mask != 0) return p + __builtin_ctz(mask);
    }
    for (; end - p >= 16; p += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; p != end; ++p) {
        if (*p == '\r' || *p == '\n') return p;
    }
    return end;
}

// Bit i set when p[i] is a CR or an LF, for the 64 bytes at p.
static std::uint64_t lineEndMask(const char* p) {
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    auto ends16 = [&](int at) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        return std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))))};
    };
    return ends16(0) | ends16(16) << 16 | ends16(32) << 32 | ends16(48) << 48;
#else
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i) {
        if (p[i] == '\r' || p[i] == '\n') mask |= std::uint64_t{1} << i;
    }
    return mask;
#endif
}

// The first CR or LF in [p, end), or end; most lines end within the 64 bytes
// that one mask covers.
static const char* nextLineEnd(const char* p, const char* end) {
    if (end - p < 64) return findLineEnd(p, end);
    std::uint64_t ends = lineEndMask(p);
    return ends != 0 ? p + __builtin_ctzll(ends) : findLineEnd(p + 64, end);
}

// Steps over the buffered lines whose first byte is not marked in `wanted`
// (empty lines among them), 64 bytes at a time: a line starts at a byte that
// is no line end and follows one, so the starts of a block are found from its
// mask of line ends alone, and only they are looked at. Stops at the first
// wanted line, or at a line that goes on past the buffered bytes; called at a
// line's start.
template <std::uint64_t (*mask)(const char*)>
[[gnu::always_inline]] inline void skipUnwantedLinesWith(DosFile& file, const bool (&wanted)[256]) {
    const char* start = file.buffer + file.bufferStart;
    const char* end = file.buffer + file.bufferEnd;
    if (start == end) return;
    const char* lastStart = nullptr;   // the last line turned away
    std::uint64_t before = 1;          // 1 when the byte before the block ends a line
    for (const char* p = start; p < end; p += 64) {
        std::uint64_t ends;
        if (end - p >= 64) {
            ends = mask(p);
        } else {   // the last bytes, padded with line ends (which start nothing)
            char tail[64];
            std::size_t n = std::size_t(end - p);
            std::memcpy(tail, p, n);
            std::memset(tail + n, '\n', 64 - n);
            ends = mask(tail);
        }
        std::uint64_t starts = ~ends & (ends << 1 | before);
        before = ends >> 63;
        for (; starts != 0; starts &= starts - 1) {
            const char* q = p + __builtin_ctzll(starts);
            if (wanted[static_cast<unsigned char>(*q)]) {
                file.bufferStart = std::size_t(q - file.buffer);
                file.afterCr = false;
                return;
            }
            lastStart = q;
        }
    }
    // Every byte is taken unless the last line turned away goes on past them.
    if (lastStart != nullptr && findLineEnd(lastStart, end) == end) {
        file.bufferStart = std::size_t(lastStart - file.buffer);
        file.afterCr = false;
    } else {
        file.bufferStart = file.bufferEnd;
        file.afterCr = end[-1] == '\r';
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// lineEndMask with 32 bytes a compare, where the CPU has them.
[[gnu::target("avx2")]] static std::uint64_t lineEndMaskAvx2(const char* p) {
    const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
    __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    auto lowEnds = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(low, cr), _mm256_cmpeq_epi8(low, lf))));
    auto highEnds = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(high, cr), _mm256_cmpeq_epi8(high, lf))));
    return std::uint64_t{lowEnds} | std::uint64_t{highEnds} << 32;
}

[[gnu::target("avx2")]] static void skipUnwantedLinesAvx2(DosFile& file, const bool (&wanted)[256]) {
    skipUnwantedLinesWith<lineEndMaskAvx2>(file, wanted);
}
#endif

bool hostWideLineScan = true;

static void skipUnwantedLines(DosFile& file, const bool (&wanted)[256]) {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && hostWideLineScan) return skipUnwantedLinesAvx2(file, wanted);
#endif
    skipUnwantedLinesWith<lineEndMask>(file, wanted);
}

// After a line that ended at a CR, an LF right after it (possibly first in the
// next block) belongs to the same line end and is stepped over.
static void skipLfAfterCr(DosFile& file) {
    if (!file.afterCr) return;
    if (file.bufferStart == file.bufferEnd && !refillText(file)) return;
    file.afterCr = false;
    if (file.buffer[file.bufferStart] == '\n') ++file.bufferStart;
}

// Hands out the buffered bytes up to the next line end as the line (or the
// piece) and steps over that end, CR LF included; false when the buffered
// bytes hold none. A CR last in the buffer leaves the test for its LF to the
// next read.
static bool takeThroughLineEnd(DosFile& file, DosTextLine& line) {
    const char* start = file.buffer + file.bufferStart;
    const char* end = file.buffer + file.bufferEnd;
    const char* e = nextLineEnd(start, end);
    if (e == end) return false;
    line.bytes = std::string_view(start, std::size_t(e - start));
    line.continues = false;
    file.lineContinues = false;
    std::size_t next = std::size_t(e - file.buffer) + 1;
    if (*e == '\r') {
        if (next == file.bufferEnd) {
            file.afterCr = true;
        } else if (file.buffer[next] == '\n') {
            ++next;
        }
    }
    file.bufferStart = next;
    return true;
}

// Hands out every buffered byte as a piece of the current line; the line ends
// with it when nothing follows in the file.
static void takeBuffered(DosFile& file, DosTextLine& line) {
    line.bytes = std::string_view(file.buffer + file.bufferStart, file.bufferEnd - file.bufferStart);
    line.continues = !file.endsAtBufferEnd;
    file.lineContinues = line.continues;
    file.bufferStart = file.bufferEnd;
    if (!line.continues) file.atTextEnd = true;
}

bool dosReadTextPiece(DosFile& file, DosTextLine& line) {
    line = DosTextLine{};
    if (!file.lineContinues) return false;
    if (file.bufferStart == file.bufferEnd && !refillText(file)) {
        // The text ends right after the last piece.
        file.lineContinues = false;
        file.atTextEnd = true;
        return file.error == 0;
    }
    if (!takeThroughLineEnd(file, line)) takeBuffered(file, line);
    return true;
}

bool dosReadTextLine(DosFile& file, DosTextLine& line) {
    // Most lines: the next one lies whole in the buffer.
    if (file.handle >= 0 && !file.writing && !file.lineContinues && !file.afterCr && !file.atTextEnd &&
        takeThroughLineEnd(file, line)) {
        return true;
    }
    line = DosTextLine{};
    if (file.handle < 0 || file.writing) {
        file.error = dosErrFileNotOpen;
        return false;
    }
    while (file.lineContinues) {
        if (!dosReadTextPiece(file, line)) break;
    }
    line = DosTextLine{};
    if (file.error != 0) return false;
    skipLfAfterCr(file);
    if (file.atTextEnd) return false;
    for (;;) {
        if (takeThroughLineEnd(file, line)) return true;
        // No line end among the buffered bytes. A line that fills the buffer
        // is handed out in pieces; a shorter one is moved to the front and
        // more is read behind it.
        std::size_t left = file.bufferEnd - file.bufferStart;
        if (left == sizeof file.buffer) {
            takeBuffered(file, line);
            return true;
        }
        if (file.bufferStart > 0 && !file.endsAtBufferEnd) {
            std::memmove(file.buffer, file.buffer + file.bufferStart, left);
            file.bufferStart = 0;
            file.bufferEnd = left;
        }
        if (!refillText(file)) {
            // The text ends: its last line has no line end, and is returned
            // only when it has bytes.
            if (file.error != 0 || left == 0) {
                file.atTextEnd = true;
                return false;
            }
            takeBuffered(file, line);
            return true;
        }
    }
}

bool dosReadTextLineStartingWith(DosFile& file, DosTextLine& line, const bool (&wanted)[256]) {
    for (;;) {
        if (file.handle >= 0 && !file.writing && !file.lineContinues && !file.atTextEnd) {
            skipUnwantedLines(file, wanted);
        }
        if (!dosReadTextLine(file, line)) return false;
        if (!line.bytes.empty() && wanted[static_cast<unsigned char>(line.bytes[0])]) return true;
    }
}

int dosCopyTextLines(DosFile& from, DosFile& to, DosLineTest keep) {
    if (from.handle < 0 || from.writing || from.lineContinues || from.afterCr || from.atTextEnd) return dosOk;
    const char* run = from.buffer + from.bufferStart;
    const char* end = from.buffer + from.bufferEnd;
    const char* p = run;
    for (;;) {
        const char* e = nextLineEnd(p, end);
        if (end - e < 2 || e[0] != '\r' || e[1] != '\n') break;
        if (!keep(std::string_view(p, std::size_t(e - p)))) break;
        p = e + 2;
    }
    from.bufferStart = std::size_t(p - from.buffer);
    return p == run ? dosOk : dosWriteText(to, std::string_view(run, std::size_t(p - run)));
}

bool dosReadTextLineWhere(DosFile& file, DosTextLine& line, DosLineTest wanted) {
    for (;;) {
        if (file.handle >= 0 && !file.writing && !file.lineContinues && !file.afterCr && !file.atTextEnd) {
            // Lines lying whole in the buffer are tested where they lie.
            const char* p = file.buffer + file.bufferStart;
            const char* end = file.buffer + file.bufferEnd;
            for (;;) {
                const char* e = nextLineEnd(p, end);
                if (e == end || wanted(std::string_view(p, std::size_t(e - p)))) break;
                if (*e == '\r' && e + 1 == end) {
                    file.afterCr = true;
                } else if (*e == '\r' && e[1] == '\n') {
                    ++e;
                }
                p = e + 1;
            }
            file.bufferStart = std::size_t(p - file.buffer);
        }
        if (!dosReadTextLine(file, line)) return false;
        if (wanted(line.bytes)) return true;
    }
}

int dosWriteText(DosFile& file, std::string_view text) {
    if (file.handle < 0 || !file.writing) return dosErrFileNotOpen;
    if (file.error != 0) return file.error;
    while (!text.empty()) {
        std::size_t room = sizeof file.buffer - file.bufferEnd;
        if (room == 0) {
            if (hostWriteBuffer(file) != 0) return file.error;
            continue;
        }
        std::size_t n = std::min(room, text.size());
        std::memcpy(file.buffer + file.bufferEnd, text.data(), n);
        file.bufferEnd += n;
        text.remove_prefix(n);
    }
    return dosOk;
}

int dosWriteLineEnd(DosFile& file) { return dosWriteText(file, "\r\n"); }

int dosCopyBytes(const DosFile& from, std::int64_t start, std::int64_t end, DosFile& to) {
    char block[65536];
    while (start < end) {
        auto want = static_cast<std::size_t>(std::min<std::int64_t>(std::int64_t(sizeof block), end - start));
        ssize_t n = pread(from.handle, block, want, start);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return hostErrorOf(errno, dosErrReadPastEnd);
        if (n == 0) return dosErrReadPastEnd;
        int rc = dosWriteText(to, std::string_view(block, std::size_t(n)));
        if (rc != dosOk) return rc;
        start += n;
    }
    return dosOk;
}

int dosWriteTextLine(DosFile& file, std::string_view text) {
    // Most lines fit in the buffer as they are.
    if (file.handle >= 0 && file.writing && file.error == 0 &&
        text.size() + 2 <= sizeof file.buffer - file.bufferEnd) {
        char* to = file.buffer + file.bufferEnd;
        std::memcpy(to, text.data(), text.size());
        to[text.size()] = '\r';
        to[text.size() + 1] = '\n';
        file.bufferEnd += text.size() + 2;
        return dosOk;
    }
    int rc = dosWriteText(file, text);
    return rc != dosOk ? rc : dosWriteLineEnd(file);
}

// Byte files: read byte by byte through a buffer at any position; their size and state.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/dos.h"
#include "platform/host_errors.h"
#include "platform/host_files.h"

// Gives positioned byte reads and fstat facts on an already open DosFile, with failures returned
// as status codes. A seek only moves readAt and the buffer marks; the next dosReadByte does the
// actual reading. While the buffer holds unread bytes, readAt equals bufferOffset + bufferStart,
// and both functions must keep that true.
int dosOpenBytes(DosFile& file, std::string_view path) {
    return hostOpenFile(file, path, O_RDONLY, false);
}

int dosFileSize(DosFile& file, std::int64_t& size) {
    size = 0;
    if (file.handle < 0) return dosErrFileNotOpen;
    struct stat st;
    if (fstat(file.handle, &st) != 0) return hostErrorOf(errno, dosErrReadPastEnd);
    size = st.st_size;
    return dosOk;
}

DosFileState hostFileStateOf(const struct stat& st) {
    DosFileState state;
    state.device = st.st_dev;
    state.inode = st.st_ino;
    state.size = st.st_size;
    // Seconds and nanoseconds fold into one count, so 2 s and 5 ns become 2000000005 and changes
    // within a second still differ.
    state.modified = std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    state.changed = std::int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
    return state;
}

int dosOpenFileState(DosFile& file, DosFileState& state) {
    state = DosFileState{};
    if (file.handle < 0) return dosErrFileNotOpen;
    struct stat st;
    if (fstat(file.handle, &st) != 0) return hostErrorOf(errno, dosErrReadPastEnd);
    state = hostFileStateOf(st);
    return dosOk;
}

int dosSeek(DosFile& file, std::int64_t position) {
    if (file.handle < 0) return dosErrFileNotOpen;
    file.readAt = position;
    // With bytes 100 to 149 buffered, a seek to 120 sets bufferStart to 20, while 150 lies just
    // outside and empties the buffer.
    if (position >= file.bufferOffset && position < file.bufferOffset + std::int64_t(file.bufferEnd)) {
        file.bufferStart = static_cast<std::size_t>(position - file.bufferOffset);
    } else {
        file.bufferStart = file.bufferEnd = 0;
        file.bufferOffset = position;
    }
    return dosOk;
}

int dosReadByte(DosFile& file, std::uint8_t& byte) {
    if (file.handle < 0) return dosErrFileNotOpen;
    if (file.bufferStart >= file.bufferEnd) {
        // dosSeek accepts a negative position; it is refused only here, before pread.
        if (file.readAt < 0) return dosErrReadPastEnd;
        ssize_t n;
        do {
            // pread takes its position as an argument, so the descriptor's own offset neither
            // matters nor moves.
            n = pread(file.handle, file.buffer, sizeof file.buffer, file.readAt);
        } while (n < 0 && errno == EINTR);
        if (n < 0) return hostErrorOf(errno, dosErrReadPastEnd);
        if (n == 0) return dosErrReadPastEnd;
        // The marks change only after a successful read, so a failed one leaves the buffer empty
        // and readAt in place.
        file.bufferOffset = file.readAt;
        file.bufferStart = 0;
        file.bufferEnd = static_cast<std::size_t>(n);
    }
    byte = static_cast<std::uint8_t>(file.buffer[file.bufferStart++]);
    ++file.readAt;
    return dosOk;
}

// Reading a data file's lines in the passes; a read failure ends the run.
#pragma once

#include <cstdint>
#include <string_view>

#include "datafile/format.h"
#include "platform/dos.h"

// Reads the next line of a data file opened for reading: the line as a view
// into the read buffer, or, for a line longer than the buffer, its first
// piece (see dosReadTextLine); false at the end. A read failure ends the run
// as an unhandled failure located at `where`.
inline bool readDataLine(DosFile& file, DosTextLine& line, std::string_view where) {
    if (dosReadTextLine(file, line)) return true;
    if (file.error != 0) dosRuntimeError(file.error, where);
    return false;
}

// The same for the next line whose first byte is marked in `wanted` (see
// dosReadTextLineStartingWith); the others are stepped over unread.
inline bool readWantedDataLine(DosFile& file, DosTextLine& line, const bool (&wanted)[256], std::string_view where) {
    if (dosReadTextLineStartingWith(file, line, wanted)) return true;
    if (file.error != 0) dosRuntimeError(file.error, where);
    return false;
}

// The same for the next line that `wanted` passes (see dosReadTextLineWhere).
inline bool readDataLineWhere(DosFile& file, DosTextLine& line, DosLineTest wanted, std::string_view where) {
    if (dosReadTextLineWhere(file, line, wanted)) return true;
    if (file.error != 0) dosRuntimeError(file.error, where);
    return false;
}

// The next piece of a line that continues, with the same failure rule.
inline void readDataPiece(DosFile& file, DosTextLine& line, std::string_view where) {
    if (!dosReadTextPiece(file, line) && file.error != 0) dosRuntimeError(file.error, where);
}

// The bytes of a data file read to the end of its text that every writer
// keeps after the lines it writes: [start, end) of the Ctrl-Z that ended the
// text with 128 bytes or more behind it, and those bytes; start == end when
// there are none. 0, or the error of finding the file's size.
inline int bytesAfterMark(DosFile& file, std::int64_t& start, std::int64_t& end) {
    start = end = 0;
    if (!file.endedAtCtrlZ) return dosOk;
    std::int64_t size = 0;
    int rc = dosFileSize(file, size);
    if (rc == dosOk && keepsBytesAfterMark(file.ctrlZAt, size)) {
        start = file.ctrlZAt;
        end = size;
    }
    return rc;
}

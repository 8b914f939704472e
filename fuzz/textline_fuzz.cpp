// Fuzz target for the data-file line reader, through its public routines
// only (dosOpenText, dosReadTextLine, dosReadTextPiece, dosCloseFile): any
// bytes as a data file give a finite run of lines, every other one read whole
// piece by piece, that end without error, hold no CR, LF or Ctrl-Z, and
// together hold no more bytes than the file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = false;
    if (!started) {
        harness::start();
        started = true;
    }
    harness::writeFile("FUZZ.DAT", data, size);
    DosFile file;
    if (dosOpenText(file, "D:\\FUZZ.DAT") != 0) std::abort();
    DosTextLine line;
    std::size_t lines = 0, bytes = 0;
    auto take = [&](std::string_view piece) {
        bytes += piece.size();
        if (bytes > size) std::abort();
        if (piece.find_first_of("\r\n\x1A") != std::string_view::npos) std::abort();
    };
    while (dosReadTextLine(file, line)) {
        if (++lines > size + 1) std::abort();   // more lines than the file can hold
        take(line.bytes);
        // Every other line is read to its end; the others are skipped by the next read.
        if (lines % 2 == 0) {
            while (line.continues && dosReadTextPiece(file, line)) take(line.bytes);
        }
    }
    if (file.error != 0) std::abort();
    // Once at the end, the reader stays there.
    if (dosReadTextLine(file, line)) std::abort();
    // Nothing of the text after a Ctrl-Z is read.
    if (const void* z = std::memchr(data, 0x1A, size)) {
        if (bytes > std::size_t(static_cast<const std::uint8_t*>(z) - data)) std::abort();
    }
    dosCloseFile(file);
    return 0;
}

// Fuzz target for the data-file line reader, through its public routines
// only (dosOpenText, dosReadTextLine, dosCloseFile): any bytes as a data file
// give a finite run of lines that end without error, hold no CR and no
// Ctrl-Z, and together hold no more bytes than the file.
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
    std::string line;
    std::size_t lines = 0, bytes = 0;
    while (dosReadTextLine(file, line)) {
        if (++lines > size + 1) std::abort();   // more lines than the file can hold
        bytes += line.size();
        if (bytes > size) std::abort();
        if (line.find('\r') != std::string::npos || line.find('\x1A') != std::string::npos) std::abort();
    }
    if (file.error != 0) std::abort();
    // Once at the end, the reader stays there.
    if (dosReadTextLine(file, line) || !line.empty()) std::abort();
    // Nothing of the text after a Ctrl-Z is read.
    if (const void* z = std::memchr(data, 0x1A, size)) {
        if (bytes > std::size_t(static_cast<const std::uint8_t*>(z) - data)) std::abort();
    }
    dosCloseFile(file);
    return 0;
}

// Fuzz target for the ARC and LZH member walks: any bytes, under either
// archive name, must end the walk (or the run: status 10 for a damaged
// archive, 100 for a header cut short by the end of the file, nothing else)
// without looping, reading outside a buffer or making entries that are not
// members; every entry made is a member entry.
#include <cstdint>
#include <cstdlib>

#include "harness.h"
#include "scan/archive.h"
#include "scan/entries.h"
#include "scan/filespec.h"

static void walkAs(const char* name, const std::uint8_t* data, std::size_t size, int from) {
    harness::writeFile(name, data, size);
    clearEntries();
    for (int i = 0; i < from; ++i) addEntry();
    entryTable[from].attr = 0x20;
    int status = harness::exitStatusOf([&] { listArchiveMembers(name); });
    if (status != -1 && status != 10 && status != 100) std::abort();
    harness::closeFilesBelow(harness::driveD());   // an end of the run inside the walk leaves its archive open
    if (entryCount < from) std::abort();
    for (int i = from + 1; i <= entryCount; ++i) {
        if (entryTable[i].attr != 0x02 || entryTable[i].name.length != 12) std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = false;
    if (!started) {
        harness::start();
        assign(dirPrefix, "D:\\");
        started = true;
    }
    // A first byte from 0xF0 up makes the archive a late entry.
    int from = size > 0 && data[0] >= 0xF0 ? 2048 - (data[0] - 0xF0) : 1;
    walkAs("FUZZ.ARC", data, size, from);
    walkAs("FUZZ.LZH", data, size, from);
    return 0;
}

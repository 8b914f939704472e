// libFuzzer target for the ARC and LZH member walks: any bytes, under either
// archive name, must end the walk (or the run, for a damaged archive) without
// looping, reading outside a buffer or listing beyond the entry table.
//
// Built by fuzz/build.sh, outside the default build. The walks run against
// the real platform on a temporary drive C:; the routines that end the run
// are replaced here by a jump back to the fuzzer.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/diagnostics.h"
#include "driver/options.h"
#include "scan/archive.h"
#include "scan/entries.h"
#include "scan/filespec.h"

// The run state the walks use, owned here instead of by the scan and driver
// (the option set comes with options.cpp).
DirEntry entryTable[maxEntries + 1];
std::uint16_t entryCount = 0;
Remark* remarkTable[maxEntries + 1];
BoundedString<79> filespec;
BoundedString<79> dirPrefix;
BoundedString<1> driveLetter;
BoundedString<12> volumeLabel;
BoundedString<12> questPattern;


static std::jmp_buf runEnded;
static bool walking = false;

void stopWithError(std::int16_t code) {
    if (code <= 0) return;
    if (code != 10 || !walking) std::abort();   // the walks end the run with 10 only
    std::longjmp(runEnded, 1);
}

void printUsage() {}

static std::string treeRoot;

static void setUpDrive() {
    char pattern[] = "/tmp/noxel-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    treeRoot = pattern;
    // C: holds the current directory (the fuzzer reads its corpus relative to
    // it), D: the archive.
    setenv("NOXEL_DRIVES", ("C=/;D=" + treeRoot).c_str(), 1);
    setenv("LC_ALL", "C", 1);
    setenv("TZ", "UTC", 1);
    char name[] = "noxel";
    char* argv[] = {name, nullptr};
    dosInit(1, argv);
    setDefaultOptions(runOptions);
    assign(dirPrefix, "D:\\");
}

static void walkAs(const char* name, const std::uint8_t* data, std::size_t size, std::uint16_t from) {
    FILE* f = std::fopen((treeRoot + "/" + name).c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
    entryCount = from;
    entryTable[from].attr = 0x20;
    walking = true;
    if (setjmp(runEnded) == 0) listArchiveMembers(name);
    walking = false;
    if (archiveFile.handle >= 0) dosCloseFile(archiveFile);
    if (entryCount > maxEntries) std::abort();
    for (int i = from + 1; i <= entryCount; ++i) {
        if (entryTable[i].attr != 0x02 || entryTable[i].name.length != 12) std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = false;
    if (!ready) {
        setUpDrive();
        ready = true;
    }
    // The first byte picks the entry number the archive was found as, so that
    // the cap at 2048 is reached too.
    std::uint16_t from = size > 0 && data[0] >= 0xF0 ? std::uint16_t(maxEntries - (data[0] - 0xF0)) : 1;
    walkAs("FUZZ.ARC", data, size, from);
    walkAs("FUZZ.LZH", data, size, from);
    return 0;
}

// The run sequence, from start-up through the passes to the free-space trailer.
#include "driver/run.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "datafile/datafile.h"
#include "listing/datetime.h"
#include "listing/layout.h"
#include "platform/dos.h"
#include "scan/entries.h"
#include "scan/filespec.h"
#include "session/datafile_paths.h"
#include "session/diagnostics.h"
#include "session/options.h"
#include "text/dbcs.h"

BoundedString<79> envOptions;

// Gives every scanned entry that has none an empty remark buffer, in entry
// order.
static void allocateRemarkBuffers() {
    for (int i = 1; i <= entryCount; ++i) {
        if (remarkTable[i] != nullptr) continue;
        remarkTable[i] = newRemarkBuffer();
        if (remarkTable[i] == nullptr) endWithError(errNoMemory);
    }
}

// The free-space trailer; the free bytes are read now, after every pass, so
// files erased by the rewrite pass already count as free.
static void printTrailer() {
    printTrailerLine(std::uint64_t(entryCount), dosDiskFree(driveNumber(driveLetter.bytes[0])));
}

// Memory put aside at the start and given back when a request cannot be
// met, so that the message and the clean-up that end the run have some.
static void* memoryReserve = nullptr;
constexpr std::size_t memoryReserveBytes = 64 * 1024;
static std::atomic<bool> memoryRanOut{false};

// A request for memory that cannot be met, wherever it is made (a helper
// thread too), ends the run with "Not enough memory": the data file is left
// as it was, a copy begun is removed. A second thread that runs out waits
// for the first to end the run; where even that end runs out, the message
// is written at once.
[[noreturn]] static void stopForWantOfMemory() {
    // The ordinary end ran out too: the message alone, at once.
    static thread_local bool endingHere = false;
    if (endingHere) dosEndAtOnce(errorMessage(errNoMemory), errNoMemory);
    if (memoryRanOut.exchange(true)) {
        for (;;) pause();
    }
    endingHere = true;
    std::free(memoryReserve);
    memoryReserve = nullptr;
    endWithError(errNoMemory);
}

void prepareForWantOfMemory() {
    if (memoryReserve == nullptr && !memoryRanOut) memoryReserve = std::malloc(memoryReserveBytes);
    std::set_new_handler(stopForWantOfMemory);
}

void startRun() {
    dosRestoreCriticalErrorHandler();
    searchAttr = scanAttributes;
    fitPagesToWindow(dosWindowRows());
    setDefaultOptions(runOptions);
    assign(filespec, "");
    assign(dataFilePath, "");
    assign(dataFileName, "");
    assign(tempFilePath, tempFileName);
    readCountryInfo();
    readDataFileName();
    assign(envOptions, view(dosGetEnv("NOXEL-")));
    if (!isEmpty(envOptions)) parseOptionString(view(envOptions));
    parseCommandLine();
    normalizeFilespec();
    readManDirectory();
    buildDataFilePaths(view(dirPrefix));   // before the scan, which knows the data file and the temporary file
    if (runOptions.optQuest) {
        makeQuestPattern();
    } else {
        // A large data file is read while the search reads the entries' facts.
        const ScanBeside loadBeside{openDataFileEarly, loadRemarksWhileStated};
        scanDirectory(earlyLoadWanted() ? &loadBeside : nullptr);
        allocateRemarkBuffers();
    }
}

int runProgram() {
    prepareForWantOfMemory();
    startRun();
    // No pass after the load shares out its work.
    if (openOrCreateDataFile()) {
        loadRemarks();
        dosEndHelpers();
        if (!runOptions.optDelete) printListing();
        if (runOptions.optDelete || runOptions.optReplace) rewriteDataFile();
        if (runOptions.optAppend) appendNewEntries();
    } else {
        dosEndHelpers();
        printListing();
    }
    if (runOptions.optVolume && !runOptions.optCsv) printTrailer();
    if (dataFileNotCreated) endWithError(errFileCreation);
    return 0;
}

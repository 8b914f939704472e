// The run sequence, from start-up through the passes to the free-space trailer.
#include "driver/run.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "datafile/datafile.h"
#include "driver/diagnostics.h"
#include "driver/options.h"
#include "listing/datetime.h"
#include "listing/layout.h"
#include "platform/dos.h"
#include "scan/entries.h"
#include "scan/filespec.h"
#include "text/dbcs.h"

std::uint8_t searchAttr = 0x31;
BoundedString<12> dataFileName;
PathText dataFilePath;
PathText tempFilePath;
PathText manDirectory;
BoundedString<79> envOptions;

// Reads NOXEL: the data file's name, upper case, at most 12 bytes.
void readDataFileName() {
    assign(dataFileName, cutAtChar(view(convertCase(view(dosGetEnv("NOXEL")), true)), sizeof(dataFileName.bytes)));
    if (isEmpty(dataFileName)) assign(dataFileName, "NOXEL.DAT");
}

// Reads MAN unless option C; afterwards optCancelMan says "no central directory".
// A host directory in MAN is used by its DOS path; one on no drive is a path
// not found.
void readManDirectory() {
    if (runOptions.optCancelMan) return;
    std::string hostDirectory;
    int placed = dosGetEnvHostDirectory("MAN", hostDirectory);
    if (placed != dosOk && placed != dosErrFileNotFound) stopWithError(errPathNotFound);
    assign(manDirectory, placed == dosOk ? hostDirectory : dosGetEnvWhole("MAN"));
    runOptions.optCancelMan = isEmpty(manDirectory);
}

// Gives every scanned entry that has none an empty remark buffer, in entry
// order.
static void allocateRemarkBuffers() {
    for (int i = 1; i <= entryCount; ++i) {
        if (remarkTable[i] != nullptr) continue;
        remarkTable[i] = newRemarkBuffer();
        if (remarkTable[i] == nullptr) stopWithError(errNoMemory);
    }
}

std::string manBase() {
    std::string base(view(manDirectory));
    // A trail byte 0x5C is no backslash.
    if (!endsWithChar('\\', base)) base += '\\';
    return base;
}

// The data file and the temporary file go into MAN's directory or beside the
// listed files.
static void buildDataFilePaths() {
    PathText base;
    if (!runOptions.optCancelMan) {
        assign(base, manBase());
    } else {
        base = dirPrefix;
    }
    dataFilePath = base;
    appendText(dataFilePath, view(dataFileName));
    tempFilePath = base;
    appendText(tempFilePath, "$$DIR$$.$$$");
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
static void stopForWantOfMemory() {
    // The ordinary end ran out too: the message alone, at once.
    static thread_local bool endingHere = false;
    if (endingHere) dosEndAtOnce(errorMessage(errNoMemory), errNoMemory);
    if (memoryRanOut.exchange(true)) {
        for (;;) pause();
    }
    endingHere = true;
    std::free(memoryReserve);
    memoryReserve = nullptr;
    stopWithError(errNoMemory);
}

void prepareForWantOfMemory() {
    if (memoryReserve == nullptr && !memoryRanOut) memoryReserve = std::malloc(memoryReserveBytes);
    std::set_new_handler(stopForWantOfMemory);
}

int runProgram() {
    prepareForWantOfMemory();
    dosRestoreCriticalErrorHandler();
    searchAttr = 0x31;
    fitPagesToWindow(dosWindowRows());
    setDefaultOptions(runOptions);
    assign(filespec, "");
    assign(dataFilePath, "");
    assign(dataFileName, "");
    assign(tempFilePath, "$$DIR$$.$$$");
    readCountryInfo();
    readDataFileName();
    assign(envOptions, view(dosGetEnv("NOXEL-")));
    if (!isEmpty(envOptions)) parseOptionString(view(envOptions));
    parseCommandLine();
    normalizeFilespec();
    readManDirectory();
    buildDataFilePaths();   // before the scan, which knows the data file and the temporary file
    if (runOptions.optQuest) {
        makeQuestPattern();
    } else {
        // A large data file is read while the search reads the entries' facts.
        const ScanBeside loadBeside{openDataFileEarly, loadRemarksWhileStated};
        scanDirectory(earlyLoadWanted() ? &loadBeside : nullptr);
        allocateRemarkBuffers();
    }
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
    if (dataFileNotCreated) stopWithError(errFileCreation);
    return 0;
}

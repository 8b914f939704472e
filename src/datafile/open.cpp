// Opening the data file before the passes, or creating it.
//
// Finding the data file before the passes, and creating it on request with its
// header line. An entry that exists but is no readable data file stops the
// run; it is never created over.
#include <string>

#include "datafile/datafile.h"
#include "datafile/format.h"
#include "driver/diagnostics.h"
#include "driver/options.h"
#include "driver/prompts.h"
#include "driver/run.h"
#include "platform/dos.h"

static DosFile probeFile;

// Gives a data file that was just created, and is still empty, its header
// line; false on any failure. Under the writers' lock, so that a file that
// another run has written meanwhile keeps its lines as they are.
static bool writeHeaderLine(std::string_view path) {
    DosLock lock;
    if (dosLockExclusive(lock, path) != 0) return false;
    bool ok = true;
    if (dosLockedFileSize(lock) == 0) {
        BoundedString<80> header = headerLine(view(dataFileName), runOptions.optTagJump);
        std::string record(view(header));
        record += "\r\n";
        ok = dosAppendText(probeFile, path) == 0;
        if (ok) {
            ok = dosWriteRecord(probeFile, record) == 0;
            ok = dosCloseFile(probeFile) == 0 && ok;
        }
    }
    dosUnlock(lock);
    return ok;
}

bool createDataFileAt(std::string_view path, unsigned mode) {
    int rc = dosCreateText(probeFile, path, mode);
    if (rc != 0) return dosProbeFile(path) == 0;
    if (dosCloseFile(probeFile) != 0) return false;
    return writeHeaderLine(path);
}

bool openOrCreateDataFile() {
    int rc = dosProbeFile(view(dataFilePath));
    if (rc == dosErrPathNotFound) {
        dosWriteLine(view(dataFilePath));
        stopWithError(dosErrPathNotFound);
    }
    // A link of another user leads no write to a file that user could not
    // write: a run that would write stops before anything is done.
    bool replacing = runOptions.optDelete || runOptions.optReplace;
    if (rc == 0 && (replacing || runOptions.optAppend) && dosMayWriteThrough(view(dataFilePath), replacing) != 0) {
        dosWriteLine(view(dataFilePath));
        stopWithError(dosErrAccessDenied);
    }
    if (rc == 0) return true;
    // Something is there that cannot be read as a data file (no read
    // permission, a FIFO, a device, a dangling link): never offered for
    // creation, never emptied.
    if (rc != dosErrFileNotFound) {
        dosWriteLine(view(dataFilePath));
        stopWithError(dosErrAccessDenied);
    }

    bool available = true;
    if (!runOptions.optAnswerYes && !runOptions.optAnswerNo) {
        std::string prompt(view(dataFilePath));
        prompt += " not found. Create? <Y/N>";
        available = askYesNo(prompt);
    }
    if (runOptions.optAnswerNo) available = false;
    if (available) available = createDataFileAt(view(dataFilePath));
    return available;
}

void stopUnlessLockedFile(DosFile& file, const DosLock& lock, std::string_view where) {
    DosFileState state;
    int rc = dosOpenFileState(file, state);
    if (rc == dosOk && (state.device != lock.device || state.inode != lock.inode)) rc = dosErrAccessDenied;
    if (rc == dosOk) return;
    dosCloseFile(file);
    dosRuntimeError(rc, where);
}

std::string_view tempFileName() {
    std::string_view path = view(tempFilePath);
    std::size_t cut = path.find_last_of("\\/:");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

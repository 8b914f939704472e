// Opening the data file before the passes, or creating it on request with its
// header line, whole and on disk. An entry that exists but is no readable data
// file stops the run; it is never created over.
#include <cerrno>
#include <string>

#include "datafile/datafile.h"
#include "datafile/format.h"
#include "platform/dos.h"
#include "platform/hostops.h"
#include "session/datafile_paths.h"
#include "session/diagnostics.h"
#include "session/options.h"
#include "session/prompts.h"

bool dataFileNotCreated = false;

int createDataFileAt(std::string_view path, unsigned mode) {
    BoundedString<80> header = headerLine(view(dataFileName), runOptions.optTagJump);
    std::string record(view(header));
    record += "\r\n";
    int rc = dosCreateWholeFileErrno(path, record, mode);
    // A data file that another run has created meanwhile is kept as it is.
    if (rc == EEXIST && dosProbeFile(path) == dosOk) return 0;
    return rc;
}

bool openOrCreateDataFile() {
    int rc = dosProbeFile(view(dataFilePath));
    if (rc == dosErrPathNotFound) {
        dosWriteLine(view(dataFilePath));
        endWithError(dosErrPathNotFound);
    }
    // A link of another user leads no write to a file that user could not
    // write: a run that would write stops before anything is done.
    bool replacing = runOptions.optDelete || runOptions.optReplace;
    if (rc == dosOk && (replacing || runOptions.optAppend) && dosMayWriteThrough(view(dataFilePath), replacing) != dosOk) {
        dosWriteLine(view(dataFilePath));
        endWithError(dosErrAccessDenied);
    }
    if (rc == dosOk) {
        reportForeignText(view(dataFilePath));
        return true;
    }
    // Something is there that cannot be read as a data file (no read
    // permission, a FIFO, a device, a dangling link): never offered for
    // creation, never emptied.
    if (rc != dosErrFileNotFound) {
        dosWriteLine(view(dataFilePath));
        endWithError(dosErrAccessDenied);
    }

    bool available = true;
    if (!runOptions.optAnswerYes && !runOptions.optAnswerNo) {
        std::string prompt(view(dataFilePath));
        prompt += " not found. Create? <Y/N>";
        available = askYesNo(prompt);
    }
    if (runOptions.optAnswerNo) available = false;
    if (!available) return false;
    // A data file that cannot be created is said, with why; the listing
    // still follows.
    if (int made = createDataFileAt(view(dataFilePath)); made != 0) {
        dosWriteProgramNote("the data file " + dosTextToHost(view(dataFilePath)) + " could not be created: " +
                            dosHostErrorText(made));
        dataFileNotCreated = true;
        return false;
    }
    return true;
}

void stopUnlessLockedFile(DosFile& file, const DosLock& lock, std::string_view where) {
    DosFileState state;
    int rc = dosOpenFileState(file, state);
    if (rc == dosOk && !dosLockHolds(lock, state)) rc = dosErrAccessDenied;
    if (rc == dosOk) return;
    dosCloseFile(file);
    dosRuntimeError(rc, where);
}

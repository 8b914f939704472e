// Finding the data file before the passes, and creating it on request with its
// header line.
#include <string>

#include "datafile/datafile.h"
#include "datafile/format.h"
#include "driver/diagnostics.h"
#include "driver/options.h"
#include "driver/prompts.h"
#include "driver/run.h"
#include "platform/dos.h"

static DosFile probeFile;

// 0 when the data file opens for reading (it is closed again at once), else
// the error number of the open or of the close.
static int probeDataFile() {
    int rc = dosOpenText(probeFile, view(dataFilePath));
    if (rc != 0) return rc;
    return dosCloseFile(probeFile);
}

// Writes a new data file holding the header line alone; false on any failure.
static bool createDataFile() {
    int rc = dosCreateText(probeFile, view(dataFilePath));
    if (rc != 0) return false;
    BoundedString<80> header = headerLine();
    rc = dosWriteText(probeFile, view(header));
    if (rc == 0) rc = dosWriteLineEnd(probeFile);
    int closed = dosCloseFile(probeFile);
    return rc == 0 && closed == 0;
}

// The creation runs under the writers' lock, and a data file that another run
// has created in the meantime is kept as it is instead of being emptied.
static bool createUnderLock() {
    DosLock lock;
    dosLockExclusive(lock, view(dataFilePath));
    bool available = probeDataFile() == 0 || createDataFile();
    dosUnlock(lock);
    return available;
}

bool openOrCreateDataFile() {
    int rc = dosOpenText(probeFile, view(dataFilePath));
    if (rc == dosErrPathNotFound) {
        dosWriteLine(view(dataFilePath));
        stopWithError(dosErrPathNotFound);
    }
    if (rc == 0 && dosCloseFile(probeFile) == 0) return true;

    bool available = true;
    if (!runOptions.optAnswerYes && !runOptions.optAnswerNo) {
        std::string prompt(view(dataFilePath));
        prompt += " not found. Create? <Y/N>";
        available = askYesNo(prompt);
    }
    if (runOptions.optAnswerNo) available = false;
    if (available) available = createUnderLock();
    return available;
}

// Appending a line for every listed entry that the data file does not know,
// with a typed remark on request. Lines are written under the writers' lock,
// which is never held while the program waits for a typed remark.
#include <cstdint>
#include <string>

#include "datafile/datafile.h"
#include "datafile/format.h"
#include "driver/diagnostics.h"
#include "driver/options.h"
#include "driver/run.h"
#include "listing/layout.h"
#include "platform/dos.h"
#include "scan/entries.h"
#include "text/dbcs.h"
#include "text/names.h"

static constexpr std::string_view appendWhere = "appendNewEntries";
constexpr unsigned char ctrlZ = 0x1A;
constexpr std::int64_t appendScanBytes = 128;  // where the append opening looks for a Ctrl-Z

// The data file while the pass holds it open for appending.
struct AppendSession {
    DosLock lock;
    bool needsLineEnd = false;   // the text ends inside a line
};

static DosFile dataFile;

// Whether the text that the append opening keeps ends inside a line: it is cut
// at the first Ctrl-Z of the last 128 bytes, and a line ends at a CR or an
// LF.
static bool endsInsideLine() {
    DosFile& bytes = dataFile;
    if (dosOpenBytes(bytes, view(dataFilePath)) != 0) return false;
    std::int64_t size = 0;
    std::string tail;
    std::int64_t start = 0;
    if (dosFileSize(bytes, size) == 0) {
        start = size > appendScanBytes + 2 ? size - appendScanBytes - 2 : 0;
        std::uint8_t b = 0;
        if (dosSeek(bytes, start) == 0) {
            while (dosReadByte(bytes, b) == 0) tail += static_cast<char>(b);
        }
    }
    dosCloseFile(bytes);
    std::size_t scanFrom = tail.size() > appendScanBytes ? tail.size() - appendScanBytes : 0;
    std::size_t end = tail.find(static_cast<char>(ctrlZ), scanFrom);
    if (end == std::string::npos) end = tail.size();
    std::string_view kept = std::string_view(tail).substr(0, end);
    if (kept.empty()) return false;
    return kept.back() != '\r' && kept.back() != '\n';
}

// Takes the lock and opens the data file for appending.
static void beginAppend(AppendSession& session) {
    dosLockExclusive(session.lock, view(dataFilePath));
    session.needsLineEnd = endsInsideLine();
    int rc = dosAppendText(dataFile, view(dataFilePath));
    if (rc != 0) dosRuntimeError(rc, appendWhere);
}

// Ends the run with the error number of a failed write, the file closed first.
static void stopOnWriteError(int rc) {
    if (rc == 0) rc = dataFile.error;
    if (rc == 0) return;
    dosCloseFile(dataFile);  // it would only report the same failure again
    stopWithError(static_cast<std::int16_t>(rc));
}

// Writes out the lines, closes the data file and releases the lock.
static void endAppend(AppendSession& session) {
    stopOnWriteError(dosFlushFile(dataFile));
    int rc = dosCloseFile(dataFile);
    if (rc != 0) dosRuntimeError(rc, appendWhere);
    dosUnlock(session.lock);
}

// Writes one new line: name field, marker, remark and line end.
static void writeNewLine(AppendSession& session, std::string_view head, std::string_view remark) {
    if (session.needsLineEnd) {
        stopOnWriteError(dosWriteLineEnd(dataFile));
        session.needsLineEnd = false;
    }
    stopOnWriteError(dosWriteText(dataFile, head));
    if (!remark.empty()) stopOnWriteError(dosWriteText(dataFile, remark));
    stopOnWriteError(dosWriteLineEnd(dataFile));
}

// With optInput: asks for the remark of entry i and stores it in its buffer.
static void askRemark(int i) {
    std::string prompt = "Input new Noxel for[";
    prompt += view(toDisplayName(view(entryTable[i].name), runOptions.optDotStyle));
    prompt += "]:";
    dosWrite(prompt);
    dosFlush();
    Text typed;
    dosReadConsoleLine(typed);
    replaceControlBytes(typed);   // nothing typed may end the line or the text
    assign(*remarkTable[i], view(typed));
}

void appendNewEntries() {
    AppendSession session;
    beginAppend(session);
    std::uint16_t addedCount = 0;
    for (int i = 1; i <= entryCount; ++i) {
        if (!isEmpty(*remarkTable[i])) continue;
        const DirEntry& entry = entryTable[i];
        std::string head(view(toDisplayName(view(entry.name), runOptions.optTagJump)));
        head += view(markerColumn(entry.attr));
        if (runOptions.optInput) {
            endAppend(session);
            askRemark(i);
            beginAppend(session);
        }
        writeNewLine(session, head, view(*remarkTable[i]));
        ++addedCount;
    }
    endAppend(session);
    dosWriteLine(std::string(view(decimalText(addedCount))) + " file(s) added.");
}

// The append pass: a line for every listed entry that the data file does not
// know, with a typed remark on request.
//
// Lines are written under the writers' lock, which is never held while the
// program waits for a typed remark; whether an entry is new is decided again
// under the lock, from the file as it is then, so that two runs never add the
// same line twice. Each line goes to the file whole or not at all; without
// typing between them, the lines are gathered and written in large pieces.
// Where a Ctrl-Z ends the text with 128 bytes or more after it, the new lines
// go before it, where the readers find them: through a copy that replaces the
// file and keeps those bytes as they are.
#include <cstdint>
#include <string>
#include <vector>

#include "datafile/datafile.h"
#include "datafile/format.h"
#include "datafile/name_index.h"
#include "datafile/reading.h"
#include "platform/dos.h"
#include "platform/hostops.h"
#include "scan/entries.h"
#include "session/datafile_paths.h"
#include "session/diagnostics.h"
#include "session/options.h"
#include "session/prompts.h"
#include "text/dbcs.h"
#include "text/decimal.h"
#include "text/names.h"

// The data file while the pass holds it open for appending, and what the
// pass knows of its lines.
struct AppendSession {
    DosLock lock;
    bool needsLineEnd = false;   // the text ends inside a line
    bool needsHeader = false;    // the file is empty: its first line is the header line
    std::vector<bool> named;     // per entry: some line of the file names it
    bool namesRead = false;      // `named` holds for the file in `state`
    DosFileState state;
    std::int64_t markAt = -1;    // the offset of the Ctrl-Z that ends its text, -1: none, unknownMark
    std::string batch;           // whole new lines not yet written
    // The lines go before the Ctrl-Z at markAt, through a copy of the file
    // (`dataFile` is then the copy, begun at the first write).
    bool beforeMark = false;
    bool copyBegun = false;
    DosFile source;              // the data file, read for the copy
    std::int64_t sourceSize = 0;
    DosReplacement replacement;
};

// The Ctrl-Z that ends the text has not been looked for.
constexpr std::int64_t unknownMark = -2;

// How many bytes of new lines are gathered before they are written.
constexpr std::size_t batchBytes = std::size_t(64) << 10;

static DosFile dataFile;

// Whether some entry is new to this run: one that the loaded file did not name.
static bool anyEntryUnnamed() {
    for (int i = 1; i <= entryCount; ++i) {
        if (isEmpty(*remarkTable[i])) return true;
    }
    return false;
}

// Marks every entry that a line of the data file names. Read under the lock,
// so it is the file as the lines will be added to it.
static void readNamedEntries(AppendSession& session) {
    session.named.assign(std::size_t(entryCount) + 1, false);
    int rc = dosOpenText(dataFile, view(dataFilePath));
    if (rc != dosOk) dosRuntimeError(rc, whereAppend);
    stopUnlessLockedFile(dataFile, session.lock, whereAppend);
    buildNameIndex();
    DosTextLine whole;   // a longer line's further pieces are skipped by the next read
    DataLine padded;
    // A line whose first byte begins no entry's name names none: the reader
    // steps over it.
    while (readWantedDataLine(dataFile, whole, entryFirstBytes, whereAppend)) {
        std::string_view line = paddedLine(whole.bytes.substr(0, dataLineCapacity), padded);
        for (int i = firstEntryForLine(line); i != 0; i = nextEntryNamed(i)) session.named[std::size_t(i)] = true;
    }
    session.markAt = dataFile.endedAtCtrlZ ? dataFile.ctrlZAt : -1;
    rc = dosCloseFile(dataFile);
    if (rc != dosOk) dosRuntimeError(rc, whereAppend);
}

// Marks every entry that the loaded remarks show a line of the file names:
// an entry with a remark, and every entry of the same name.
static void namedByLoadedRemarks(AppendSession& session) {
    session.named.assign(std::size_t(entryCount) + 1, false);
    for (int i = 1; i <= entryCount; ++i) {
        if (isEmpty(*remarkTable[i]) || session.named[std::size_t(i)]) continue;
        for (int j = firstEntryNamed(view(entryTable[i].name)); j != 0; j = nextEntryNamed(j)) {
            session.named[std::size_t(j)] = true;
        }
    }
}

// Brings `named` up to date under the lock: read again unless the file is
// still the one read before, as this pass left it, or, the first time, as
// loadRemarks found it (same identity, size and times), whose remarks then
// tell the same without a second pass over the file.
// With nothing new to add, the file is not read: its Ctrl-Z is known only
// from the load or from this pass.
// A line typed for an entry (`typed`) is one to add as well, whatever its
// remark buffer holds now.
static void refreshNamedEntries(AppendSession& session, bool typed) {
    DosFileState now = dosLockedFileState(session.lock);
    bool unchanged = now.size >= 0 && session.namesRead && session.state == now;
    if (!typed && !anyEntryUnnamed()) {
        session.named.assign(std::size_t(entryCount) + 1, false);
        if (!unchanged) session.markAt = now.size >= 0 && loadedDataFile == now ? loadedDataFileMark : unknownMark;
        return;
    }
    if (unchanged) return;
    if (now.size >= 0 && !session.namesRead && loadedDataFile == now) {
        namedByLoadedRemarks(session);
        session.markAt = loadedDataFileMark;
    } else {
        readNamedEntries(session);
    }
    session.namesRead = true;
    session.state = now;
}

// Whether the byte before offset `at` of an open file ends no line (false at
// the file's start).
static bool endsInsideLine(DosFile& file, std::int64_t at) {
    std::uint8_t last = 0;
    if (at <= 0) return false;
    int rc = dosSeek(file, at - 1);
    if (rc == dosOk) rc = dosReadByte(file, last);
    if (rc != dosOk) dosRuntimeError(rc, whereAppend);
    return last != '\r' && last != '\n';
}

// A Ctrl-Z with text after it that the readers never see: the lines will go
// before it. The file is opened for the copy, which begins at the first
// write; nothing changes until then.
static void beginBeforeMark(AppendSession& session) {
    int rc = dosOpenBytes(session.source, view(dataFilePath));
    if (rc != dosOk) dosRuntimeError(rc, whereAppend);
    stopUnlessLockedFile(session.source, session.lock, whereAppend);
    rc = dosFileSize(session.source, session.sourceSize);
    if (rc != dosOk) dosRuntimeError(rc, whereAppend);
    session.beforeMark = true;
    session.copyBegun = false;
    session.needsLineEnd = endsInsideLine(session.source, session.markAt);
}

// Takes the lock, learns which entries the file names now, and opens it for
// appending (after the text, or, where text follows the Ctrl-Z that ends
// it, before that Ctrl-Z). Without the lock nothing is written; a file whose
// Ctrl-Z has not been looked for has nothing new to add and stays closed.
static void beginAppend(AppendSession& session, bool typed = false) {
    int rc = dosLockExclusive(session.lock, view(dataFilePath));
    if (rc != dosOk) dosRuntimeError(rc, whereAppend);
    refreshNamedEntries(session, typed);
    session.beforeMark = false;
    session.needsHeader = false;
    if (session.markAt == unknownMark) return;
    DosFileState now = dosLockedFileState(session.lock);
    if (keepsBytesAfterMark(session.markAt, now.size)) {
        beginBeforeMark(session);
        return;
    }
    rc = dosAppendText(dataFile, view(dataFilePath));
    if (rc != dosOk) dosRuntimeError(rc, whereAppend);
    stopUnlessLockedFile(dataFile, session.lock, whereAppend);
    // An end mark is cut off here: the lines added after it (while this
    // pass knows the file as it leaves it) go at the end, not before a mark
    // that is no longer there.
    session.markAt = -1;
    session.needsLineEnd = dosTextEndsInsideLine(dataFile);
    session.needsHeader = dosTextIsEmpty(dataFile);
}

// An empty data file (one whose creation was cut short, or emptied by hand)
// gets the header line that a new one starts with, before the first line
// added to it; the entries it names are registered by it, as the load
// would find them (its NAME.EXT form padded).
static void addHeaderLine(AppendSession& session) {
    BoundedString<80> header = headerLine(view(dataFileName), runOptions.optTagJump);
    session.batch += view(header);
    session.batch += "\r\n";
    session.needsHeader = false;
    DataLine padded;
    std::string_view line = paddedLine(view(header), padded);
    for (int i = firstEntryForLine(line); i != 0; i = nextEntryNamed(i)) session.named[std::size_t(i)] = true;
}

// Before the first lines that go before the Ctrl-Z: the copy, with the text
// up to the Ctrl-Z. A copy that cannot be made stops the run, the file as it was.
static void beginCopy(AppendSession& session) {
    int rc = dosBeginReplace(session.replacement, dataFile, view(dataFilePath), tempFileName);
    if (rc == dosOk) rc = dosCopyBytes(session.source, 0, session.markAt, dataFile);
    if (rc != dosOk) {
        dosWriteLine(std::string(view(dataFilePath)) +
                     ": its text ends at a Ctrl-Z with more after it; the new lines go before it, "
                     "through a copy that could not be made");
        dosRuntimeError(rc, whereAppend);
    }
    session.copyBegun = true;
}

// Ends the run with the error number of a failed write, the file closed
// first; a part of a line that could not be cut off after it is said.
static void stopOnWriteError(int rc) {
    if (rc == dosOk) rc = dataFile.error;
    if (rc == dosOk) return;
    if (dataFile.cutError != 0) {
        dosWriteProgramNote("the part of a line written last to " + dosTextToHost(view(dataFilePath)) +
                            " could not be cut off: " + dosHostErrorText(dataFile.cutError));
    }
    dosCloseFile(dataFile);  // it would only report the same failure again
    endWithError(static_cast<std::int16_t>(rc));
}

// Writes the gathered lines. After a failure the file ends with the last of
// them that it took whole (a copy is removed, the file left as it was), and
// the run ends with the error.
static void writeBatch(AppendSession& session) {
    if (session.batch.empty()) return;
    int rc = 0;
    if (session.beforeMark) {
        if (!session.copyBegun) beginCopy(session);
        rc = dosWriteText(dataFile, session.batch);
    } else {
        rc = dosWriteRecord(dataFile, session.batch);
    }
    session.batch.clear();
    stopOnWriteError(rc);
}

// Lines written before the Ctrl-Z: the Ctrl-Z and everything after it
// follow them, as they were, and the copy takes the file's place (the lock
// holding it). The Ctrl-Z now lies further on by what was written.
static void endBeforeMark(AppendSession& session) {
    if (session.copyBegun) {
        stopOnWriteError(dosCopyBytes(session.source, session.markAt, session.sourceSize, dataFile));
        stopOnWriteError(dosFlushFile(dataFile));
        std::int64_t newSize = 0;
        stopOnWriteError(dosFileSize(dataFile, newSize));
        int rc = dosCommitReplaceLocked(session.replacement, dataFile, session.lock);
        if (rc != dosOk) dosRuntimeError(rc, whereAppend);
        session.markAt += newSize - session.sourceSize;
    }
    int rc = dosCloseFile(session.source);
    if (rc != dosOk) dosRuntimeError(rc, whereAppend);
}

// Writes what is gathered, forces the lines to disk, closes the data file and
// releases the lock.
static void endAppend(AppendSession& session) {
    writeBatch(session);
    if (session.beforeMark) {
        endBeforeMark(session);
    } else if (session.markAt != unknownMark) {
        stopOnWriteError(dosFlushFile(dataFile));
        int rc = dosCloseFile(dataFile);
        if (rc != dosOk) dosRuntimeError(rc, whereAppend);
    }
    session.state = dosLockedFileState(session.lock);
    dosUnlock(session.lock);
}

// Whether the user is asked for each new line's remark now: with optInput,
// until typing has ended.
static bool typingBetweenLines() {
    return runOptions.optInput && !dosTypingEnded();
}

// Adds the new line for entry i: name field, marker, remark and line end
// (after the end of a last line that had none); it is the line of every entry
// of that name. It is written at once when the user types between lines,
// else with the lines gathered around it.
static void writeNewLine(AppendSession& session, int i, std::string_view head, std::string_view remark) {
    std::string& batch = session.batch;
    if (session.needsLineEnd) batch += "\r\n";
    batch += head;
    batch += remark;
    batch += "\r\n";
    session.needsLineEnd = false;
    // The line names every entry of that name (a file and archive members,
    // with -X): none is asked for or added again, each has its remark.
    for (int j = firstEntryNamed(view(entryTable[i].name)); j != 0; j = nextEntryNamed(j)) {
        session.named[std::size_t(j)] = true;
        if (j != i && isEmpty(*remarkTable[j])) *remarkTable[j] = *remarkTable[i];
    }
    session.named[std::size_t(i)] = true;
    if (typingBetweenLines() || batch.size() >= batchBytes) writeBatch(session);
}

// With optInput: asks for the remark of entry i and stores it in its buffer.
// Once the user has ended typing, the rest keep empty remarks unasked.
static void askRemark(int i) {
    if (dosTypingEnded()) return;
    dosWrite("Input new Noxel for");
    writePromptName(view(toDisplayName(view(entryTable[i].name), runOptions.optDotStyle, runOptions.optUpperCase)),
                    entryTable[i].host);
    dosWrite(":");
    dosFlush();
    Text typed = readTypedLine();
    assign(*remarkTable[i], cutAtChar(view(typed), sizeof(Remark::bytes)));
}

void appendNewEntries() {
    AppendSession session;
    std::uint64_t addedCount = 0;
    beginAppend(session);
    for (int i = 1; i <= entryCount; ++i) {
        // Unknown when the remarks were loaded, and still unknown now.
        if (!isEmpty(*remarkTable[i]) || session.named[std::size_t(i)]) continue;
        if (session.needsHeader) {
            addHeaderLine(session);
            if (session.named[std::size_t(i)]) continue;   // the data file itself
        }
        const DirEntry& entry = entryTable[i];
        std::string head(view(toDisplayName(view(entry.name), runOptions.optTagJump, runOptions.optUpperCase)));
        head += view(markerColumn(entry.attr));
        // The lock is let go while the user types; once typing has ended the
        // remaining lines go without a wait, under the lock held.
        if (typingBetweenLines()) {
            endAppend(session);
            askRemark(i);
            beginAppend(session, true);
            if (session.named[std::size_t(i)]) continue;   // another run added it meanwhile
        }
        writeNewLine(session, i, head, view(*remarkTable[i]));
        ++addedCount;
    }
    endAppend(session);
    dosWriteLine(std::string(view(decimalText(addedCount))) + " file(s) added.");
}

// The rewrite pass: the lines of the listed entries are dropped (delete mode)
// or given remarks typed by the user (replace mode, asked before the data file
// is locked), optionally after erasing the listed files.
//
// The new contents go to the temporary file, which then replaces the data file
// in one step. Lines are read in bounded pieces and kept lines are copied
// whole, streamed, so memory does not grow with a line's length.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>

#include "datafile/datafile.h"
#include "datafile/format.h"
#include "datafile/name_index.h"
#include "datafile/reading.h"
#include "platform/dos.h"
#include "scan/entries.h"
#include "scan/filespec.h"
#include "session/datafile_paths.h"
#include "session/diagnostics.h"
#include "session/options.h"
#include "session/prompts.h"
#include "text/dbcs.h"
#include "text/decimal.h"
#include "text/names.h"

static DosFile tempFile;
static DosFile dataFile;
static int tempWriteResult = 0;           // first failure of a write to tempFile
static std::uint64_t changedCount = 0;
static std::uint64_t atDeleteCount = 0;

void checkTempWrite() {
    int rc = tempWriteResult != 0 ? tempWriteResult : tempFile.error;
    if (rc == dosOk) return;
    // The close would only report the same failure again.
    dosCloseFile(tempFile);
    endWithError(static_cast<std::int16_t>(rc));
}

// Writes part of a line to the temporary file; the first failure is kept.
static void writeTempPart(std::string_view part) {
    if (!part.empty() && tempWriteResult == 0) tempWriteResult = dosWriteText(tempFile, part);
}

// Ends the line written to the temporary file, then tests the writes.
static void endTempLine() {
    if (tempWriteResult == 0) tempWriteResult = dosWriteLineEnd(tempFile);
    checkTempWrite();
}

// Writes the parts of one line and its end to the temporary file, then tests.
static void writeTempLine(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
    for (std::string_view part : {a, b, c}) writeTempPart(part);
    endTempLine();
}

// Copies the pieces of a line that go on past the one in `line` (a line
// longer than the read buffer), so that a kept line is written whole.
static void copyRestOfLine(DosTextLine& line) {
    while (line.continues) {
        readDataPiece(dataFile, line, whereRewrite);
        writeTempPart(line.bytes);
    }
}

// Writes a kept line: its first part as given (the name field re-formed, or
// the line as read), then every further piece, then its end.
static void writeKeptLine(std::string_view head, std::string_view rest, DosTextLine& line) {
    if (rest.empty() && !line.continues) {   // most lines: one write
        if (tempWriteResult == 0) tempWriteResult = dosWriteTextLine(tempFile, head);
        checkTempWrite();
        return;
    }
    writeTempPart(head);
    writeTempPart(rest);
    copyRestOfLine(line);
    endTempLine();
}

// Each listed file is erased as the host file the scan found, never by its
// name again: a file that has taken a listed name since is left alone.
void eraseListedFiles() {
    DataFileIdentity now = dataFileIdentity(whereErase);
    const DirEntry* erased = nullptr;   // one of the files erased
    for (int i = 1; i <= entryCount; ++i) {
        const DirEntry& entry = entryTable[i];
        if (hasNoHighAttrBits(entry.attr)) continue;
        if (isDataOrTempEntry(entry, scannedDataFiles) || isDataOrTempEntry(entry, now)) continue;
        std::string shown(view(toDisplayName(view(entry.name), runOptions.optDotStyle, runOptions.optUpperCase)));
        // A stat that fails is no change: the run ends before the data file is touched.
        int rc = dosFoundStatus(entry.host);
        if (rc == dosOk) {
            dosWriteLine("File    Deleting-- " + shown);
            rc = dosDeleteFound(entry.host);
            if (rc == dosOk) erased = &entry;
        }
        if (rc == dosEntryChanged) {
            dosWriteLine("File    Keeping--  " + shown + " (changed since listed)");
        } else if (rc != dosOk) {
            dosRuntimeError(rc, whereErase);
        }
    }
    // The erasures are on disk before the data file drops their lines (a
    // central data file lies in another directory, synced on its own).
    if (erased != nullptr) {
        if (int rc = dosSyncFoundDirectory(erased->host); rc != dosOk) dosRuntimeError(rc, whereErase);
    }
}

// The answers of replace mode, typed before the data file is locked, by the
// first 94 bytes of the line asked about (what the dialogue showed), in the
// order asked: the rewrite gives each to the first line of the same bytes it
// meets, so that the lines other runs have written meanwhile stay as they are.
static std::multimap<std::string, std::string> typedAnswers;

// The name of entry i as the listing shows it.
static PaddedName shownName(int i) {
    return toDisplayName(view(entryTable[i].name), runOptions.optDotStyle, runOptions.optUpperCase);
}

// The replace dialogue for a line (its first 94 bytes) that names entry i
// (shown with the host name where the scan found it), its remark in
// `shownRest` from the third byte on: shows the current remark and keeps the
// answer for the rewrite.
static void replaceDialogue(int i, std::string_view line, std::string_view shownRest) {
    PaddedName shown = shownName(i);
    writePromptName(view(shown), entryTable[i].host);
    dosWriteDialogueLine("--Current Noxel is :" + std::string(view(tailFrom(shownRest, 3))));
    writePromptName(view(shown), entryTable[i].host);
    dosWrite("--Input new Noxel  :");
    dosFlush();
    Text typed = readTypedLine();
    BoundedString<94> answer = bounded<94>(cutAtChar(view(typed), dataLineCapacity));
    if (isEmpty(answer)) {
        dosWriteDialogueLine("Not replaced");
    } else if (view(answer) == "@@") {
        dosWriteDialogueLine("Deleted");
    }
    typedAnswers.emplace(std::string(line), std::string(view(answer)));
}

// Writes a line that names a listed entry as the answer given for `asked`
// (its first 94 bytes) says: as it was kept (keptHead, then keptRest and the
// rest of a longer line) for Enter, or for a line not there when the
// questions were asked; dropped for "@@"; or as newHead (name field and
// marker) followed by the typed text.
static void applyAnswer(std::string_view keptHead, std::string_view keptRest, std::string_view newHead,
                        std::string_view asked, DosTextLine& read) {
    auto it = typedAnswers.lower_bound(std::string(asked));
    bool answered = it != typedAnswers.end() && it->first == asked;
    std::string answer = answered ? std::move(it->second) : std::string();
    if (answered) typedAnswers.erase(it);
    if (answer.empty()) {
        writeKeptLine(keptHead, keptRest, read);
        --changedCount;
    } else if (answer == "@@") {
        --changedCount;
        ++atDeleteCount;
    } else {
        writeTempLine(newHead, answer);
    }
}

// A line (its first 94 bytes: `line`) that names entry i: counted, then
// dropped (delete mode) or written as its answer says (replace mode).
static void rewriteNamingLine(int i, std::string_view keptHead, std::string_view keptRest, std::string_view newHead,
                              std::string_view line, DosTextLine& read) {
    ++changedCount;
    if (runOptions.optReplace) {
        applyAnswer(keptHead, keptRest, newHead, line, read);
    } else {
        dosWriteLine("Rem Deleting-- " + std::string(view(shownName(i))));
    }
}

// How the name field of an entry line (its first 94 bytes) names a listed
// entry: `entry` the first one it names (0: none), `name` the field as it is
// compared, and whether it is written in that form already.
struct LineName {
    int entry = 0;
    NameKey converted;
    std::string_view name;
    bool asWritten = true;
};

static void nameLine(std::string_view line, LineName& n) {
    FieldWords words;
    n.name = line.substr(0, nameFieldWidth);
    n.asWritten = plainNameField(line, words);
    if (n.asWritten) {
        n.entry = mayNameAnEntry(line) ? firstEntryWithField(words) : 0;
    } else {
        n.converted = comparedNameField(line);
        n.name = view(n.converted);
        n.entry = firstEntryNamed(n.name);
        n.asWritten = n.name == line.substr(0, nameFieldWidth);
    }
}

// The entry that a line which is no entry line (a short or a colon line)
// names, as the load matched it: by its columns 1 to 12 upper-cased, however
// few; 0 for none.
static int entryOfOtherLine(std::string_view line) {
    return mayNameAnEntry(line) ? firstEntryNamed(view(upperNameField(line))) : 0;
}

// The remark part of a short or colon line, as the dialogue shows it.
static std::string_view restOfOtherLine(std::string_view line) {
    return line.substr(std::min(line.size(), nameFieldWidth));
}

// A short or colon line that names entry i: kept as it stands, and when a
// remark replaces its own, written as an entry line (name field re-formed,
// marker columns filled with blanks where the line has none).
static void rewriteOtherLine(int i, std::string_view whole, DosTextLine& read) {
    std::string_view line = cutAtChar(whole, dataLineCapacity);
    std::string_view rest = restOfOtherLine(line);
    NameKey name = upperNameField(line);
    std::string newHead(view(outputNameField(view(name), runOptions.optTagJump)));
    newHead.resize(nameFieldWidth, ' ');
    newHead += rest.substr(0, 2);
    newHead.resize(minEntryLineLength, ' ');
    rewriteNamingLine(i, whole, {}, newHead, line, read);
}

// Replace mode asks all its questions before the data file is locked, so
// that no other run waits while the user types: every line that names a
// listed entry, until the user ends typing (the rest stay unasked).
static void askReplacements() {
    typedAnswers.clear();
    int rc = dosOpenText(dataFile, view(dataFilePath));
    if (rc != dosOk) dosRuntimeError(rc, whereRewrite);
    buildNameIndex();
    DosTextLine read;   // a longer line's further pieces are skipped by the next read
    while (!dosTypingEnded() && readWantedDataLine(dataFile, read, entryFirstBytes, whereRewrite)) {
        // As rewriteLine cuts it, so that its answer finds it.
        std::string_view line = cutAtChar(read.bytes, dataLineCapacity);
        if (lineKind(read.bytes) != entryLine) {
            if (int i = entryOfOtherLine(line); i != 0) replaceDialogue(i, line, restOfOtherLine(line));
            continue;
        }
        LineName n;
        nameLine(line, n);
        if (n.entry != 0) replaceDialogue(n.entry, line, line.substr(nameFieldWidth));
    }
    rc = dosCloseFile(dataFile);
    if (rc != dosOk) dosRuntimeError(rc, whereRewrite);
}

// Whether rewriteLine would write a line back as it stands, its name field
// already in output form and naming no listed entry (rewriteLine's first
// steps, for lines whose end has been read).
static bool keptAsItStands(std::string_view line) {
    if (lineKind(line) != entryLine) return entryOfOtherLine(line) == 0;
    FieldWords words;
    if (runOptions.optTagJump || !plainNameField(line, words)) return false;
    return !mayNameAnEntry(line) || firstEntryWithField(words) == 0;
}

// One line of the data file: copied, re-formed, dropped or replaced. Only its
// first 94 bytes are looked at; a kept line is copied whole.
static void rewriteLine(DosTextLine& read) {
    std::string_view whole = read.bytes;
    std::string_view line = cutAtChar(whole, dataLineCapacity);
    if (lineKind(whole) != entryLine) {
        int i = entryOfOtherLine(line);
        if (i == 0) {
            writeKeptLine(whole, {}, read);
        } else {
            rewriteOtherLine(i, whole, read);
        }
        return;
    }
    LineName n;
    nameLine(line, n);
    if (n.entry == 0 && !runOptions.optTagJump && n.asWritten) {
        writeKeptLine(whole, {}, read);  // the name field is in its output form already
        return;
    }
    BoundedString<12> outName = outputNameField(n.name, runOptions.optTagJump);
    std::string_view rest = whole.substr(nameFieldWidth);
    if (n.entry == 0) {
        writeKeptLine(view(outName), rest, read);
        return;
    }
    std::string newHead(view(outName));
    newHead += rest.substr(0, 2);
    rewriteNamingLine(n.entry, view(outName), rest, newHead, line, read);
}

// The closing report: counts of changed lines and of lines dropped by "@@".
static void printRewriteReport() {
    if (changedCount > 0) {
        std::string text(view(decimalText(changedCount)));
        text += runOptions.optReplace ? " file Noxels replaced." : " file Noxels deleted.";
        dosWriteLine(text);
    } else {
        dosWriteLine(runOptions.optReplace ? "No Rems replaced." : "No Rems deleted.");
    }
    if (atDeleteCount > 0) {
        dosWriteLine(std::string(view(decimalText(atDeleteCount))) + " Noxels deleted.");
    }
}

// A data file that cannot be replaced as it is (not a regular file, one the
// user may not write, one whose owner the copy could not keep, or the
// temporary file itself) stops the run before anything is changed.
static void stopUnlessReplaceable() {
    int rc = dosCheckReplaceable(view(dataFilePath), tempFileName);
    if (rc != dosOk) dosRuntimeError(rc, whereRewrite);
}

// After the last line: a Ctrl-Z that ended the text with 128 bytes or more
// after it goes to the copy with those bytes, as they are.
static void keepBytesAfterTheMark() {
    std::int64_t start = 0, end = 0;
    int rc = bytesAfterMark(dataFile, start, end);
    if (rc != dosOk) dosRuntimeError(rc, whereRewrite);
    if (start == end) return;
    if (tempWriteResult == 0) tempWriteResult = dosCopyBytes(dataFile, start, end, tempFile);
    checkTempWrite();
}

// Copies the data file through the temporary file and puts the result in its
// place. The writers' lock is held from the first read to the replacement, so
// no line that another run appends meanwhile can be lost. Any end of the run
// before the replacement removes the temporary file.
static void copyThroughTempFile() {
    DosLock lock;
    int rc = dosLockExclusive(lock, view(dataFilePath));
    if (rc != dosOk) dosRuntimeError(rc, whereRewrite);
    tempWriteResult = 0;
    DosReplacement replacement;
    rc = dosBeginReplace(replacement, tempFile, view(dataFilePath), tempFileName);
    if (rc != dosOk) dosRuntimeError(rc, whereRewrite);
    rc = dosOpenText(dataFile, view(dataFilePath));
    if (rc != dosOk) dosRuntimeError(rc, whereRewrite);
    stopUnlessLockedFile(dataFile, lock, whereRewrite);
    buildNameIndex();
    DosTextLine line;
    // An empty data file is rewritten as if it held the header line that a
    // new one starts with.
    BoundedString<80> header = headerLine(view(dataFileName), runOptions.optTagJump);
    if (dosLockedFileSize(lock) == 0) {
        line.bytes = view(header);
        rewriteLine(line);
    }
    for (;;) {
        // Most lines go back as they stand: copied a run at a time.
        if (tempWriteResult == 0) tempWriteResult = dosCopyTextLines(dataFile, tempFile, keptAsItStands);
        checkTempWrite();
        if (!readDataLine(dataFile, line, whereRewrite)) break;
        rewriteLine(line);
    }

    keepBytesAfterTheMark();
    // A full disk may show only when the buffer goes out: test before closing.
    if (tempWriteResult == 0) tempWriteResult = dosFlushFile(tempFile);
    checkTempWrite();
    rc = dosCloseFile(dataFile);
    if (rc != dosOk) dosRuntimeError(rc, whereRewrite);
    rc = dosCommitReplace(replacement, tempFile);
    if (rc != dosOk) dosRuntimeError(rc, whereRewrite);
    dosUnlock(lock);
}

void rewriteDataFile() {
    stopUnlessReplaceable();
    atDeleteCount = 0;
    if (runOptions.optErase && runOptions.allFilesMask) {
        runOptions.optErase = askYesNo("Delete all files!.. Are you sure? <Y/N>:");
    }
    if (runOptions.optErase) eraseListedFiles();
    changedCount = 0;
    if (runOptions.optQuest && runOptions.allFilesMask) {
        if (!askYesNo("Delete all entries!.. Are you sure? <Y/N>:")) endWithError(errCanceled);
    }
    if (runOptions.optReplace) {
        dosWriteDialogueLine("Enter=No change @@=Delete this entry");
        askReplacements();
    }
    copyThroughTempFile();
    printRewriteReport();
}

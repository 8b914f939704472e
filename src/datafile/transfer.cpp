// The remark lines that the companions carry between data files: the lines of
// a name found, and a data file edited through a copy beside it that replaces
// it atomically. Lines that an edit does not drop are copied as they are, so a
// data file keeps its form, its other lines and their order.
#include "datafile/transfer.h"

#include <algorithm>

#include "datafile/format.h"
#include "datafile/reading.h"
#include "platform/dos.h"
#include "session/datafile_paths.h"
#include "session/options.h"
#include "text/dbcs.h"

static DosFile dataFile;
static DosFile tempFile;     // the copy that replaces the data file
static DosFile sourceFile;   // the data file that carried lines come from
static std::size_t sourceAt = noLine;   // the line of sourceFile read last (noLine: none yet)

PaddedName paddedDosName(std::string_view dosName) {
    return bounded<12>(view(convertCase(view(toPaddedName(dosName, false)), true)));
}

std::string nameFieldFor(std::string_view padded, bool dotted) {
    return dotted ? std::string(view(toDisplayName(padded, true, true))) : std::string(padded);
}

// Whether an entry line's name field shows the padded form: no dot in columns
// 1 to 9, a blank in column 9 and an extension in columns 10 to 12.
static bool showsPaddedForm(std::string_view line) {
    if (hasDottedNameField(line)) return false;
    if (line.substr(0, 9).find('.') != std::string_view::npos || line[8] != ' ') return false;
    return line.substr(9, 3) != "   ";
}

int findNameLines(std::string_view dataPath, std::string_view padded, NameLines& found) {
    std::vector<NameLines> each;
    int rc = findNameLinesOf(dataPath, {bounded<12>(padded)}, each);
    found = std::move(each[0]);
    return rc;
}

int findNameLinesOf(std::string_view dataPath, const std::vector<PaddedName>& names, std::vector<NameLines>& found) {
    NameLines none;   // what every name's lines share, before the file says otherwise
    none.dottedForm = runOptions.optTagJump;
    found.assign(names.size(), none);
    NameLines all = none;
    int rc = dosProbeFile(dataPath);
    if (rc == dosErrFileNotFound) return dosOk;
    if (rc == dosOk) rc = dosOpenText(dataFile, dataPath);
    if (rc != dosOk) return rc;
    all.dataFileExists = true;
    bool formKnown = false;
    DosTextLine line;
    for (std::size_t index = 0; dosReadTextLine(dataFile, line); ++index) {
        if (lineKind(line.bytes) != entryLine) continue;
        // The first line that can tell the two forms apart decides.
        if (!formKnown && (hasDottedNameField(line.bytes) || showsPaddedForm(line.bytes))) {
            all.dottedForm = hasDottedNameField(line.bytes);
            formKnown = true;
        }
        NameKey key = comparedNameField(line.bytes);
        auto named = std::find_if(names.begin(), names.end(), [&](const PaddedName& n) { return view(n) == view(key); });
        if (named == names.end()) continue;
        found[static_cast<std::size_t>(named - names.begin())].indexes.push_back(index);
    }
    for (NameLines& lines : found) {
        lines.dataFileExists = all.dataFileExists;
        lines.dottedForm = all.dottedForm;
    }
    rc = dataFile.error;
    int closed = dosCloseFile(dataFile);
    return rc != 0 ? rc : closed;
}

int findLinesNamed(std::string_view dataPath, const std::vector<PaddedName>& names, std::vector<NamedLine>& found) {
    found.clear();
    if (names.empty()) return dosOk;
    int rc = dosProbeFile(dataPath);
    if (rc == dosErrFileNotFound) return dosOk;
    if (rc == dosOk) rc = dosOpenText(dataFile, dataPath);
    if (rc != dosOk) return rc;
    DosTextLine line;
    for (std::size_t index = 0; dosReadTextLine(dataFile, line); ++index) {
        if (lineKind(line.bytes) != entryLine) continue;
        NameKey key = comparedNameField(line.bytes);
        for (std::size_t n = 0; n < names.size(); ++n) {
            if (view(key) == view(names[n])) found.push_back({index, n});
        }
    }
    rc = dataFile.error;
    int closed = dosCloseFile(dataFile);
    return rc != 0 ? rc : closed;
}

// Copies one line as read, its first piece in `line`, with every further
// piece and the line end, to the copy, with the name field `renamed` (in the
// form of the line's own field) when that is given; a failure sticks in the
// copy.
static void copyWholeLine(DosTextLine& line, const PaddedName* renamed = nullptr) {
    std::string_view bytes = line.bytes;
    if (renamed != nullptr) {
        dosWriteText(tempFile, nameFieldFor(view(*renamed), hasDottedNameField(bytes)));
        bytes.remove_prefix(std::min(bytes.size(), nameFieldWidth));
    }
    if (!line.continues) {
        dosWriteTextLine(tempFile, bytes);
        return;
    }
    dosWriteText(tempFile, bytes);
    while (line.continues && dosReadTextPiece(dataFile, line)) dosWriteText(tempFile, line.bytes);
    dosWriteLineEnd(tempFile);
}

// Whether a data file just opened is the one a lock holds (no lock: any).
static bool heldBy(DosFile& file, const DosLock* lock) {
    DosFileState state;
    return lock == nullptr ||
           (dosOpenFileState(file, state) == dosOk && state.device == lock->device && state.inode == lock->inode);
}

// Writes carried line c to the copy: its name field, then line c.from of the
// data file it comes from from column 13 on, piece by piece. 0 or an error
// number (5 when that line is no entry line, or the file not the one locked).
static int writeCarried(const CarriedLine& c, const LineEdit& edit) {
    if (sourceFile.handle < 0 || (sourceAt != noLine && c.from <= sourceAt)) {
        if (sourceFile.handle >= 0) dosCloseFile(sourceFile);
        sourceAt = noLine;
        int rc = dosOpenText(sourceFile, edit.carriedFrom);
        if (rc != dosOk) return rc;
        if (!heldBy(sourceFile, edit.carriedLock)) return dosErrAccessDenied;
    }
    DosTextLine line;
    while (sourceAt == noLine || sourceAt < c.from) {
        if (!dosReadTextLine(sourceFile, line)) return sourceFile.error != 0 ? sourceFile.error : dosErrReadPastEnd;
        sourceAt = sourceAt == noLine ? 0 : sourceAt + 1;
    }
    if (lineKind(line.bytes) != entryLine) return dosErrAccessDenied;
    dosWriteText(tempFile, c.head);
    dosWriteText(tempFile, line.bytes.substr(nameFieldWidth));
    while (line.continues && dosReadTextPiece(sourceFile, line)) dosWriteText(tempFile, line.bytes);
    if (sourceFile.error != 0) return sourceFile.error;
    dosWriteLineEnd(tempFile);
    return dosOk;
}

// Closes the data file carried lines come from.
static void endCarrying() {
    if (sourceFile.handle >= 0) dosCloseFile(sourceFile);
    sourceAt = noLine;
}

// applyLineEdit, the data file that carried lines come from left open.
static int applyEdit(std::string_view dataPath, std::string_view tempName, DosLock& lock, const LineEdit& edit,
                     std::vector<std::size_t>& added) {
    added.clear();
    if (edit.drop.empty() && edit.insertAfter.empty() && edit.append.empty() && edit.rename.empty() &&
        edit.carried.empty()) {
        return dosOk;
    }
    DosReplacement replacement;
    int rc = dosBeginReplace(replacement, tempFile, dataPath, tempName);
    if (rc != dosOk) return rc;
    rc = dosOpenText(dataFile, dataPath);
    // The lines read are those of the file the lock holds, or none.
    if (rc == dosOk && !heldBy(dataFile, &lock)) {
        dosCloseFile(dataFile);
        rc = dosErrAccessDenied;
    }
    if (rc != dosOk) {
        dosAbandonReplace(replacement, tempFile);
        return rc;
    }
    std::vector<std::size_t> drop = edit.drop;
    std::sort(drop.begin(), drop.end());
    std::vector<std::pair<std::size_t, std::string>> inserts = edit.insertAfter;
    std::stable_sort(inserts.begin(), inserts.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CarriedLine> carried = edit.carried;
    std::stable_sort(carried.begin(), carried.end(), [](const auto& a, const auto& b) { return a.after < b.after; });
    std::vector<std::pair<std::size_t, PaddedName>> renames = edit.rename;
    std::sort(renames.begin(), renames.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t written = 0, next = 0, nextCarried = 0, nextRename = 0;
    int carryError = 0;
    DosTextLine line;
    std::size_t linesRead = 0;
    for (std::size_t index = 0; dosReadTextLine(dataFile, line); ++index) {
        ++linesRead;
        while (nextRename < renames.size() && renames[nextRename].first < index) ++nextRename;
        const PaddedName* renamed = nextRename < renames.size() && renames[nextRename].first == index &&
                                            lineKind(line.bytes) == entryLine
                                        ? &renames[nextRename].second
                                        : nullptr;
        // A dropped line's further pieces are skipped by the next read.
        if (!std::binary_search(drop.begin(), drop.end(), index)) {
            copyWholeLine(line, renamed);
            ++written;
        }
        for (; next < inserts.size() && inserts[next].first == index; ++next) {
            dosWriteTextLine(tempFile, inserts[next].second);
            added.push_back(written++);
        }
        for (; nextCarried < carried.size() && carried[nextCarried].after == index && carryError == 0; ++nextCarried) {
            carryError = writeCarried(carried[nextCarried], edit);
            added.push_back(written++);
        }
    }
    int readError = dataFile.error;
    std::int64_t markStart = 0, markEnd = 0;
    if (readError == 0) readError = bytesAfterMark(dataFile, markStart, markEnd);
    // An empty data file gets the header line a new one starts with, before
    // the first line it is given.
    if (readError == 0 && linesRead == 0 &&
        (next < inserts.size() || !edit.append.empty() || nextCarried < carried.size())) {
        dosWriteTextLine(tempFile, view(headerLine(view(dataFileName), runOptions.optTagJump)));
        ++written;
    }
    // Lines to insert after a line the file no longer has go at its end.
    for (; next < inserts.size(); ++next) {
        dosWriteTextLine(tempFile, inserts[next].second);
        added.push_back(written++);
    }
    for (const auto& text : edit.append) {
        dosWriteTextLine(tempFile, text);
        added.push_back(written++);
    }
    for (; nextCarried < carried.size() && carryError == 0; ++nextCarried) {
        carryError = writeCarried(carried[nextCarried], edit);
        added.push_back(written++);
    }
    if (readError == 0) readError = carryError;
    // Text behind a Ctrl-Z that the readers never see stays behind it, after
    // every line the copy now has.
    if (readError == 0 && markStart < markEnd) readError = dosCopyBytes(dataFile, markStart, markEnd, tempFile);
    int closed = dosCloseFile(dataFile);
    if (readError == 0) readError = closed;
    if (readError != 0) {
        dosAbandonReplace(replacement, tempFile);
        added.clear();
        return readError;
    }
    // Writes out the copy (a full disk shows here at the latest) and puts it
    // in place, the lock moving over to it.
    rc = dosCommitReplaceLocked(replacement, tempFile, lock);
    if (rc != dosOk && !replacement.placed) added.clear();
    return rc;
}

int applyLineEdit(std::string_view dataPath, std::string_view tempName, DosLock& lock, const LineEdit& edit,
                  std::vector<std::size_t>& added) {
    int rc = applyEdit(dataPath, tempName, lock, edit, added);
    endCarrying();
    return rc;
}

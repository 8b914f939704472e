// The remark lines that the companions carry between data files: the lines of
// a name found, and a data file edited through a copy beside it that replaces
// it atomically. Lines that an edit does not drop are copied as they are, so a
// data file keeps its form, its other lines and their order.
#include "datafile/transfer.h"

#include <algorithm>
#include <unordered_map>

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
    return rc != dosOk ? rc : closed;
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
    return rc != dosOk ? rc : closed;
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
    return lock == nullptr || (dosOpenFileState(file, state) == dosOk && dosLockHolds(*lock, state));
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

// Starts the copy of a data file that an edit writes and opens the file to
// read it, checked to be the one the lock holds: 0, or the error (nothing
// then stays open or made).
static int beginEdit(std::string_view dataPath, std::string_view tempName, const DosLock& lock,
                     DosReplacement& replacement) {
    int rc = dosBeginReplace(replacement, tempFile, dataPath, tempName);
    if (rc != dosOk) return rc;
    rc = dosOpenText(dataFile, dataPath);
    // The lines read are those of the file the lock holds, or none.
    if (rc == dosOk && !heldBy(dataFile, &lock)) {
        dosCloseFile(dataFile);
        rc = dosErrAccessDenied;
    }
    if (rc != dosOk) dosAbandonReplace(replacement, tempFile);
    return rc;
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
    int rc = beginEdit(dataPath, tempName, lock, replacement);
    if (rc != dosOk) return rc;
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

// --- Edits of a batch of transfers --------------------------------------------------

// The first bytes a line must have to name one of `names` as its name field
// is compared (upper-cased: a lower-case letter may stand for the upper).
static void markFirstBytes(const std::vector<PaddedName>& names, bool (&first)[256]) {
    for (const PaddedName& n : names) {
        if (isEmpty(n)) continue;
        auto b = static_cast<unsigned char>(view(n)[0]);
        first[b] = true;
        if (b >= 'A' && b <= 'Z') first[b - 'A' + 'a'] = true;
    }
}

// Whether an entry line can tell the form of a file's name fields, and which.
static bool tellsForm(std::string_view line, bool& dotted) {
    if (hasDottedNameField(line)) {
        dotted = true;
        return true;
    }
    if (!showsPaddedForm(line)) return false;
    dotted = false;
    return true;
}

int findLinesOfNames(std::string_view dataPath, const std::vector<PaddedName>& names, std::size_t holdBytes,
                     FoundLines& found) {
    found = FoundLines{};
    found.dottedForm = runOptions.optTagJump;
    int rc = dosProbeFile(dataPath);
    if (rc == dosErrFileNotFound) return dosOk;
    if (rc == dosOk) rc = dosOpenText(dataFile, dataPath);
    if (rc != dosOk) return rc;
    found.dataFileExists = true;
    std::unordered_map<std::string_view, std::size_t> slots;
    for (std::size_t i = 0; i < names.size(); ++i) slots.emplace(view(names[i]), i);
    bool first[256] = {};
    markFirstBytes(names, first);
    std::vector<std::size_t> ordinals(names.size(), 0);
    bool formKnown = false;
    std::size_t held = 0;
    DosTextLine line;
    // Every entry line is looked at until one tells the form; then only
    // those that may name one of the names.
    while (formKnown ? dosReadTextLineStartingWith(dataFile, line, first) : dosReadTextLine(dataFile, line)) {
        if (lineKind(line.bytes) != entryLine) continue;
        if (!formKnown) formKnown = tellsForm(line.bytes, found.dottedForm);
        if (!first[static_cast<unsigned char>(line.bytes[0])]) continue;
        NameKey key = comparedNameField(line.bytes);
        auto slot = slots.find(view(key));
        if (slot == slots.end()) continue;
        FoundLine& f = found.lines.emplace_back();
        f.name = slot->second;
        f.ordinal = ordinals[slot->second]++;
        std::string_view tail = line.bytes.substr(nameFieldWidth);
        if (!line.continues && held + tail.size() <= holdBytes) {
            f.held = true;
            f.tail = tail;
            held += tail.size();
        }
    }
    rc = dataFile.error;
    int closed = dosCloseFile(dataFile);
    return rc != dosOk ? rc : closed;
}

namespace {

// What the lines of one name are to an edit.
struct NameRoles {
    int drop = -1;    // its place in dropNamed, -1: none
    int copy = -1;    // in copyAfter
    int watch = -1;   // in watch
};

// The state of one batch edit, for the test of the runs of lines copied as
// they are.
struct BatchEditing {
    const BatchEdit* edit = nullptr;
    std::unordered_map<std::string_view, NameRoles> roles;
    bool first[256] = {};            // the first bytes of the names with a role
    std::size_t in = 0;              // the number of the next line read
    std::size_t out = 0;             // of the next line written
    std::size_t nextDrop = 0;        // in edit->dropLines
    bool formKnown = false;
    bool dotted = false;
};
BatchEditing editing;

// Whether the line read next (which lies whole in the buffer) goes to the
// copy as it is, with nothing else done for it; counts it when it does.
bool keptAsItIs(std::string_view line) {
    BatchEditing& e = editing;
    while (e.nextDrop < e.edit->dropLines.size() && e.edit->dropLines[e.nextDrop] < e.in) ++e.nextDrop;
    if (e.nextDrop < e.edit->dropLines.size() && e.edit->dropLines[e.nextDrop] == e.in) return false;
    if (lineKind(line) == entryLine) {
        if (!e.formKnown) e.formKnown = tellsForm(line, e.dotted);
        if (e.first[static_cast<unsigned char>(line[0])]) return false;
    }
    ++e.in;
    ++e.out;
    return true;
}

// The roles of the name of an entry line; nullptr for none.
const NameRoles* rolesOf(std::string_view line) {
    if (lineKind(line) != entryLine || !editing.first[static_cast<unsigned char>(line[0])]) return nullptr;
    NameKey key = comparedNameField(line);
    auto found = editing.roles.find(view(key));
    return found == editing.roles.end() ? nullptr : &found->second;
}

// Opens the data file that carried lines come from (none open, or another
// one), checked to be the one its lock holds.
int openSource(const LineSource& source) {
    if (sourceFile.handle >= 0) dosCloseFile(sourceFile);
    sourceAt = noLine;
    int rc = dosOpenText(sourceFile, source.path);
    if (rc != dosOk) return rc;
    return heldBy(sourceFile, source.lock) ? dosOk : dosErrAccessDenied;
}

// Writes the rest of line `c` (from column 13 on) of the source open as
// sourceFile, its first piece in `line`, piece by piece, then its end.
int writeTailOf(DosTextLine& line) {
    if (lineKind(line.bytes) != entryLine) return dosErrAccessDenied;
    dosWriteText(tempFile, line.bytes.substr(nameFieldWidth));
    while (line.continues && dosReadTextPiece(sourceFile, line)) dosWriteText(tempFile, line.bytes);
    if (sourceFile.error != 0) return sourceFile.error;
    return dosWriteLineEnd(tempFile);
}

// Writes a copy of line `index` of the data file being edited (a line of
// pieces) under the name field `head`, read again through sourceFile.
int writeCopyOfLine(const std::string& head, std::size_t index, std::string_view dataPath, const DosLock& lock) {
    if (sourceFile.handle < 0 || sourceAt == noLine || index <= sourceAt) {
        int rc = openSource(LineSource{std::string(dataPath), &lock});
        if (rc != dosOk) return rc;
    }
    DosTextLine line;
    while (sourceAt == noLine || sourceAt < index) {
        if (!dosReadTextLine(sourceFile, line)) return sourceFile.error != 0 ? sourceFile.error : dosErrReadPastEnd;
        sourceAt = sourceAt == noLine ? 0 : sourceAt + 1;
    }
    dosWriteText(tempFile, head);
    return writeTailOf(line);
}

// Writes an arriving line that is not held: its name field, then the line of
// its source from column 13 on, found again by its name and ordinal.
int writeArrivingFromSource(const ArrivingLine& a, const std::string& head, const BatchEdit& edit) {
    if (a.source >= edit.sources.size()) return dosErrAccessDenied;
    int rc = openSource(edit.sources[a.source]);
    if (rc != dosOk) return rc;
    bool first[256] = {};
    markFirstBytes({a.of}, first);
    DosTextLine line;
    for (std::size_t seen = 0; dosReadTextLineStartingWith(sourceFile, line, first);) {
        if (lineKind(line.bytes) != entryLine || view(comparedNameField(line.bytes)) != view(a.of)) continue;
        if (seen++ < a.ordinal) continue;
        dosWriteText(tempFile, head);
        return writeTailOf(line);
    }
    return sourceFile.error != 0 ? sourceFile.error : dosErrReadPastEnd;
}

int applyBatchEditOnce(std::string_view dataPath, std::string_view tempName, DosLock& lock, const BatchEdit& edit,
                       BatchEditResult& result) {
    result = BatchEditResult{};
    result.copiedAt.resize(edit.copyAfter.size());
    result.watched.assign(edit.watch.size(), 0);
    if (edit.dropNamed.empty() && edit.dropLines.empty() && edit.copyAfter.empty() && edit.arriving.empty()) {
        return dosOk;
    }
    editing = BatchEditing{};
    editing.edit = &edit;
    editing.dotted = runOptions.optTagJump;
    for (std::size_t i = 0; i < edit.dropNamed.size(); ++i) editing.roles[view(edit.dropNamed[i])].drop = int(i);
    for (std::size_t i = 0; i < edit.copyAfter.size(); ++i) editing.roles[view(edit.copyAfter[i].of)].copy = int(i);
    for (std::size_t i = 0; i < edit.watch.size(); ++i) editing.roles[view(edit.watch[i])].watch = int(i);
    markFirstBytes(edit.dropNamed, editing.first);
    markFirstBytes(edit.watch, editing.first);
    for (const CopyAfter& c : edit.copyAfter) markFirstBytes({c.of}, editing.first);

    DosReplacement replacement;
    int rc = beginEdit(dataPath, tempName, lock, replacement);
    if (rc != dosOk) return rc;
    std::size_t& out = editing.out;
    bool changed = false;
    int carryError = 0;
    DosTextLine line;
    for (;;) {
        // Most lines go to the copy as they stand, a run at a time.
        dosCopyTextLines(dataFile, tempFile, keptAsItIs);
        if (!dosReadTextLine(dataFile, line)) break;
        std::size_t index = editing.in++;
        std::string_view bytes = line.bytes;
        if (lineKind(bytes) == entryLine && !editing.formKnown) editing.formKnown = tellsForm(bytes, editing.dotted);
        const NameRoles* roles = rolesOf(bytes);
        bool kept = std::binary_search(edit.keep.begin(), edit.keep.end(), index);
        bool dropped = std::binary_search(edit.dropLines.begin(), edit.dropLines.end(), index) ||
                       (roles != nullptr && roles->drop >= 0 && !kept);
        if (dropped) {   // its further pieces are skipped by the next read
            changed = true;
            continue;
        }
        bool pieces = line.continues;
        std::string copyFrom = roles != nullptr && roles->copy >= 0 && !pieces ? std::string(bytes) : std::string();
        copyWholeLine(line);
        ++out;
        if (roles == nullptr) continue;
        if (roles->watch >= 0 && !kept) ++result.watched[std::size_t(roles->watch)];
        if (roles->copy < 0 || carryError != 0) continue;
        const CopyAfter& c = edit.copyAfter[std::size_t(roles->copy)];
        if (pieces) {
            carryError = writeCopyOfLine(c.head, index, dataPath, lock);
        } else {
            dosWriteText(tempFile, c.head);
            dosWriteTextLine(tempFile, std::string_view(copyFrom).substr(nameFieldWidth));
        }
        result.copiedAt[std::size_t(roles->copy)].push_back(out++);
        changed = true;
    }
    int readError = dataFile.error;
    std::int64_t markStart = 0, markEnd = 0;
    if (readError == 0) readError = bytesAfterMark(dataFile, markStart, markEnd);
    // An empty data file gets the header line a new one starts with, before
    // the first line it is given.
    if (readError == 0 && editing.in == 0 && !edit.arriving.empty()) {
        dosWriteTextLine(tempFile, view(headerLine(view(dataFileName), runOptions.optTagJump)));
        ++out;
    }
    for (const ArrivingLine& a : edit.arriving) {
        if (readError != 0 || carryError != 0) break;
        std::string head = nameFieldFor(view(a.name), editing.dotted);
        if (a.held) {
            dosWriteText(tempFile, head);
            dosWriteTextLine(tempFile, a.tail);
        } else {
            carryError = writeArrivingFromSource(a, head, edit);
        }
        result.arrivedAt.push_back(out++);
        changed = true;
    }
    if (readError == 0) readError = carryError;
    // Text behind a Ctrl-Z that the readers never see stays behind it, after
    // every line the copy now has.
    if (readError == 0 && changed && markStart < markEnd) {
        readError = dosCopyBytes(dataFile, markStart, markEnd, tempFile);
    }
    int closed = dosCloseFile(dataFile);
    if (readError == 0) readError = closed;
    if (readError != 0 || !changed) {
        dosAbandonReplace(replacement, tempFile);
        result.copiedAt.assign(edit.copyAfter.size(), {});
        result.arrivedAt.clear();
        return readError;
    }
    // Writes out the copy (a full disk shows here at the latest) and puts it
    // in place, the lock moving over to it.
    rc = dosCommitReplaceLocked(replacement, tempFile, lock);
    result.changed = rc == dosOk || replacement.placed;
    if (!result.changed) {
        result.copiedAt.assign(edit.copyAfter.size(), {});
        result.arrivedAt.clear();
    }
    return rc;
}

}  // namespace

int applyBatchEdit(std::string_view dataPath, std::string_view tempName, DosLock& lock, const BatchEdit& edit,
                   BatchEditResult& result) {
    int rc = applyBatchEditOnce(dataPath, tempName, lock, edit, result);
    endCarrying();
    return rc;
}

// Remark lines carried between data files by the companions: finding the
// lines of a name, and editing a data file through its temporary file with an
// atomic replacement. Lines that an edit does not drop are copied as they
// are, so a data file keeps its form, its other lines and their order.
#include "datafile/transfer.h"

#include <algorithm>

#include "datafile/format.h"
#include "driver/options.h"
#include "platform/dos.h"
#include "text/dbcs.h"

static DosFile dataFile;
static DosFile tempFile;

PaddedName paddedDosName(std::string_view dosName) {
    return bounded<12>(view(convertCase(view(toPaddedName(dosName, false)), true)));
}

std::string remarkLineFor(std::string_view padded, std::string_view tail, bool dotted) {
    std::string line;
    if (dotted) {
        line = std::string(view(convertCase(view(toDisplayName(padded, true)), true)));
    } else {
        line = std::string(padded);
    }
    line += tail;
    return line;
}

// Whether an entry line's name field shows the padded form: no dot in columns
// 1 to 9, a blank in column 9 and an extension in columns 10 to 12.
static bool showsPaddedForm(std::string_view line) {
    if (hasDottedNameField(line)) return false;
    if (line.substr(0, 9).find('.') != std::string_view::npos || line[8] != ' ') return false;
    return line.substr(9, 3) != "   ";
}

int findNameLines(std::string_view dataPath, std::string_view padded, NameLines& found) {
    found = NameLines{};
    found.dottedForm = runOptions.optTagJump;
    int rc = dosOpenText(dataFile, dataPath);
    if (rc == dosErrFileNotFound) return dosOk;
    if (rc != dosOk) return rc;
    found.dataFileExists = true;
    bool formKnown = false;
    std::string line;
    for (std::size_t index = 0; dosReadTextLine(dataFile, line); ++index) {
        if (lineKind(line) != entryLine) continue;
        // The first line that can tell the two forms apart decides.
        if (!formKnown && (hasDottedNameField(line) || showsPaddedForm(line))) {
            found.dottedForm = hasDottedNameField(line);
            formKnown = true;
        }
        NameKey key = comparedNameField(line);
        if (view(key) != padded) continue;
        found.indexes.push_back(index);
        found.tails.push_back(line.substr(nameFieldWidth));
    }
    rc = dataFile.error;
    int closed = dosCloseFile(dataFile);
    return rc != 0 ? rc : closed;
}

// Writes one line and its end to the temporary file; the failure sticks.
static void writeTempLine(std::string_view line) {
    if (dosWriteText(tempFile, line) == dosOk) dosWriteLineEnd(tempFile);
}

int applyLineEdit(std::string_view dataPath, std::string_view tempPath, const LineEdit& edit,
                  std::vector<std::size_t>& added) {
    added.clear();
    int rc = dosOpenText(dataFile, dataPath);
    bool exists = rc == dosOk;
    if (rc != dosOk && rc != dosErrFileNotFound) return rc;
    if (!exists && edit.insertAfter.empty() && edit.append.empty()) return dosOk;
    // The copy is no more open to others than the data file it copies.
    rc = exists ? dosCreateTextLike(tempFile, tempPath, dataPath) : dosCreateText(tempFile, tempPath);
    if (rc != dosOk) {
        if (exists) dosCloseFile(dataFile);
        return rc;
    }
    std::vector<std::size_t> drop = edit.drop;
    std::sort(drop.begin(), drop.end());
    std::vector<std::pair<std::size_t, std::string>> inserts = edit.insertAfter;
    std::stable_sort(inserts.begin(), inserts.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t written = 0, next = 0;
    if (!exists) {
        writeTempLine(view(headerLine()));
        ++written;
    }
    int readError = 0;
    if (exists) {
        std::string line;
        for (std::size_t index = 0; dosReadTextLine(dataFile, line); ++index) {
            if (!std::binary_search(drop.begin(), drop.end(), index)) {
                writeTempLine(line);
                ++written;
            }
            for (; next < inserts.size() && inserts[next].first == index; ++next) {
                writeTempLine(inserts[next].second);
                added.push_back(written++);
            }
        }
        readError = dataFile.error;
        int closed = dosCloseFile(dataFile);
        if (readError == 0) readError = closed;
    }
    // Lines to insert after a line the file no longer has go at its end.
    for (; next < inserts.size(); ++next) {
        writeTempLine(inserts[next].second);
        added.push_back(written++);
    }
    for (const auto& line : edit.append) {
        writeTempLine(line);
        added.push_back(written++);
    }
    rc = readError;
    // A full disk may show only when the buffer goes out: test before closing.
    int flushed = dosFlushFile(tempFile);
    if (rc == 0) rc = flushed;
    int closed = dosCloseFile(tempFile);
    if (rc == 0) rc = closed;
    if (rc == 0) rc = dosReplaceFile(tempPath, dataPath);
    if (rc != 0) {
        dosDeleteFile(tempPath);
        added.clear();
    }
    return rc;
}

// Loading the remarks: in normal mode every line that names a listed entry
// gives it its remark (the last such line wins); in quest mode every line that
// matches the quest pattern becomes an entry of its own.
#include "datafile/datafile.h"
#include "datafile/format.h"
#include "driver/diagnostics.h"
#include "driver/options.h"
#include "driver/run.h"
#include "platform/dos.h"
#include "scan/entries.h"
#include "scan/filespec.h"
#include "text/dbcs.h"

static DosFile dataFile;

// The remark of a line: columns 15 on, or the sentinel when there are none.
static void storeRemark(Remark& remark, std::string_view line) {
    assign(remark, view(tailFrom(line, 15)));
    if (isEmpty(remark)) assign(remark, std::string_view(&registeredSentinel, 1));
}

// Normal mode: the line's remark goes to entry `first` (0: none), the first
// of its name, or with optExtract to every entry of that name.
static void storeRemarks(int first, std::string_view line) {
    for (int i = first; i != 0; i = nextEntryNamed(i)) {
        storeRemark(*remarkTable[i], line);
        if (!runOptions.optExtract) break;
    }
}

// Normal mode, a line whose name field is not plain (see plainNameField).
static void loadLineNormal(std::string_view line) {
    FieldWords words;
    int first = line.size() >= nameFieldWidth && plainNameField(line, words)
                    ? firstEntryWithField(words)
                    : firstEntryNamed(view(upperNameField(line)));
    storeRemarks(first, line);
}

// Quest mode: a matching line becomes entry number entryCount + 1.
static void loadLineQuest(std::string_view line) {
    if (!matchesQuestPattern(line, view(questPattern))) return;
    Remark* remark = newRemarkBuffer();
    if (remark == nullptr) stopWithError(12);
    ++entryCount;
    DirEntry& entry = entryTable[entryCount];
    entry = DirEntry{};
    assign(entry.name, view(convertCase(line.substr(0, minEntryLineLength), true)));
    entry.attr = 0x20;
    remarkTable[entryCount] = remark;
    storeRemark(*remark, line);
}

static void loadLine(std::string_view line) {
    if (runOptions.optQuest) {
        loadLineQuest(line);
    } else {
        loadLineNormal(line);
    }
}

// In delete mode without quest mode and without the append pass no later
// step looks at a loaded remark (there is no listing, and the rewrite reads
// the data file itself), so the pass would read the file for nothing.
static bool remarksAreUnused() {
    return runOptions.optDelete && !runOptions.optQuest && !runOptions.optAppend;
}

void loadRemarks() {
    constexpr std::string_view where = "loadRemarks";
    if (remarksAreUnused()) return;
    int rc = dosOpenText(dataFile, view(dataFilePath));
    if (rc != 0) dosRuntimeError(rc, where);
    if (!runOptions.optQuest) buildNameIndex();
    DosTextLine read;
    DataLine padded;
    for (;;) {
        if (runOptions.optQuest && entryCount >= maxEntries) break;
        // Only a line's first 94 bytes count; the rest of a longer line is
        // skipped by the next read, never held.
        if (!readDataLine(dataFile, read, where)) break;
        std::string_view line = read.bytes.substr(0, dataLineCapacity);
        // Most lines: turned away by their first byte, or a plain name field
        // looked up as it stands (a name that no entry has is turned away by
        // the index before any comparison).
        FieldWords words;
        if (!runOptions.optQuest) {
            if (!mayNameAnEntry(line)) continue;
            if (line.size() >= nameFieldWidth && plainNameField(line, words)) {
                storeRemarks(firstEntryWithField(words), line);
                continue;
            }
        }
        if (hasDottedNameField(line)) {
            padded = padNameField(bounded<94>(line));
            line = view(padded);
        }
        loadLine(line);
    }
    rc = dosCloseFile(dataFile);
    if (rc != 0) dosRuntimeError(rc, where);
}

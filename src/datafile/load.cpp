// Loading the remarks: in normal mode every line that names a listed entry
// gives it its remark (the last such line wins); in quest mode every line that
// matches the quest pattern becomes an entry of its own.
#include <string>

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

// Normal mode: the line's remark goes to the first entry of its name, or with
// optExtract to every entry of that name.
static void loadLineNormal(std::string_view line) {
    Text name = convertCase(line.substr(0, nameFieldWidth), true);
    for (int i = firstEntryNamed(view(name)); i != 0; i = nextEntryNamed(i)) {
        storeRemark(*remarkTable[i], line);
        if (!runOptions.optExtract) break;
    }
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

void loadRemarks() {
    constexpr std::string_view where = "loadRemarks";
    int rc = dosOpenText(dataFile, view(dataFilePath));
    if (rc != 0) dosRuntimeError(rc, where);
    if (!runOptions.optQuest) buildNameIndex();
    std::string whole;
    for (;;) {
        if (runOptions.optQuest && entryCount >= maxEntries) break;
        if (!readDataLine(dataFile, whole, where)) break;
        DataLine line = padNameField(bounded<94>(whole));
        if (runOptions.optQuest) {
            loadLineQuest(view(line));
        } else {
            loadLineNormal(view(line));
        }
    }
    rc = dosCloseFile(dataFile);
    if (rc != 0) dosRuntimeError(rc, where);
}

// The listing: the volume header, then one line per entry in the long, short
// or CSV layout, each ending in the entry's remark; an optional filter keeps
// only entries with remark text, and an optional page prompt halts the output.
#include "listing/layout.h"

#include "listing/datetime.h"
#include "platform/dos.h"
#include "scan/entries.h"
#include "scan/filespec.h"
#include "session/options.h"
#include "session/prompts.h"
#include "text/dbcs.h"
#include "text/decimal.h"
#include "text/names.h"

RemarkClass classifyRemark(std::string_view remark) {
    remark = remark.substr(0, 80);
    if (remark.empty()) return remarkIsEmpty;
    if (remark.size() == 1 && remark[0] == registeredSentinel) return remarkIsRegistered;
    return remarkHasText;
}

// The text a remark of each class shows: the no-remark mark, nothing, the text.
static std::string_view remarkText(std::string_view remark) {
    switch (classifyRemark(remark)) {
    case remarkIsEmpty: return view(runOptions.noRemarkMark);
    case remarkIsRegistered: return {};
    case remarkHasText: break;
    }
    return remark.substr(0, 80);
}

void printRemarkColumn(Text& line, std::string_view remark) {
    appendText(line, remarkText(remark));
    dosWriteLine(view(line));
}

// Appends a number in decimal (a minus sign first when negative),
// right-aligned in `width` columns, or wider when it needs more.
template <std::size_t N>
static void appendRightAligned(BoundedString<N>& target, std::uint64_t magnitude, bool negative,
                               std::size_t width) {
    BoundedString<20> digits = decimalText(magnitude);
    std::size_t needed = digits.length + (negative ? 1u : 0u);
    for (std::size_t k = needed; k < width; ++k) appendText(target, " ");
    if (negative) appendText(target, "-");
    appendText(target, view(digits));
}

void printTrailerLine(std::uint64_t count, std::int64_t freeBytes) {
    bool negative = freeBytes < 0;
    std::uint64_t magnitude = negative ? 0 - std::uint64_t(freeBytes) : std::uint64_t(freeBytes);
    BoundedString<80> line;
    appendRightAligned(line, count, false, 6);
    appendText(line, " File(s) ");
    appendRightAligned(line, magnitude, negative, 10);
    appendText(line, " bytes free");
    dosWriteLine(view(line));
}

// The remark of entry i; an entry without a buffer counts as having none.
static std::string_view remarkOf(int i) {
    const Remark* remark = remarkTable[i];
    return remark == nullptr ? std::string_view() : view(*remark);
}

static std::string_view displayName(const DirEntry& entry, BoundedString<12>& display) {
    display = toDisplayName(view(entry.name), runOptions.optDotStyle, runOptions.optUpperCase);
    return view(display);
}

// The four header lines: blank, the label or its absence, the drive's current
// directory, blank.
static void printVolumeHeader() {
    char letter = driveLetter.bytes[0];
    std::string_view letterText(&letter, driveLetter.length > 0 ? 1 : 0);
    BoundedString<80> line;
    dosWriteLine();
    if (!isEmpty(volumeLabel)) {
        assign(line, " Volume in Drive ");
        appendText(line, letterText);
        appendText(line, " is ");
        appendText(line, view(volumeLabel));
    } else {
        assign(line, " Drive ");
        appendText(line, letterText);
        appendText(line, " has no label.");
    }
    dosWriteLine(view(line));

    // The directory whole, however deep: a cut one would name another.
    std::string header = " Directory of  ";
    header += letterText;
    header += ":\\";
    std::string current;
    if (dosGetCurrentDir(driveNumber(letter), current)) header += current;
    dosWriteLine(header);
    dosWriteLine();
}

// Name, size (or <DIR>), date and time, the archive mark, the remark; the
// line is laid out whole and written at once.
static void printLongLine(const DirEntry& entry, std::string_view remark) {
    Text line;
    BoundedString<12> display;
    assign(line, displayName(entry, display));
    if (hasAllAttrBits(entry.attr, dosAttrDirectory)) {
        appendText(line, " <DIR>   ");
    } else {
        appendRightAligned(line, entry.size, false, 8);
        appendText(line, " ");
    }
    appendText(line, view(dateTimeText(entry.time)));
    char mark = hasAllAttrBits(entry.attr, attrArchiveMember) ? runOptions.archiveMark : ' ';
    appendText(line, std::string_view(&mark, 1));
    printRemarkColumn(line, remark);
}

static void printShortLine(const DirEntry& entry, std::string_view remark) {
    Text line;
    BoundedString<12> display;
    assign(line, displayName(entry, display));
    appendText(line, view(markerColumn(entry.attr)));
    printRemarkColumn(line, remark);
}

// A field is a double quote, its text and a double quote; fields are joined
// by a comma.
static void openCsvField(bool first) { dosWrite(first ? "\"" : ",\""); }
static void closeCsvField() { dosWrite("\""); }

// Text inside a quoted field, every double quote doubled so that CSV readers
// take it as part of the text (a trail byte is never taken for one).
static void writeCsvText(std::string_view text) {
    for (int p = findCharDbcs('"', text); p > 0; p = findCharDbcs('"', text)) {
        dosWrite(text.substr(0, static_cast<std::size_t>(p)));
        dosWrite("\"");
        text.remove_prefix(static_cast<std::size_t>(p));
    }
    dosWrite(text);
}

// Label (with option V), name, size, date and time, remark.
static void printCsvLine(const DirEntry& entry, std::string_view remark) {
    bool first = true;
    if (runOptions.optVolume) {
        openCsvField(true);
        writeCsvText(view(volumeLabel));
        closeCsvField();
        first = false;
    }
    BoundedString<12> display;
    openCsvField(first);
    writeCsvText(displayName(entry, display));
    if (hasAllAttrBits(entry.attr, attrArchiveMember) && runOptions.archiveMark == '+') dosWrite("+");
    closeCsvField();
    openCsvField(false);
    dosWrite(hasAllAttrBits(entry.attr, dosAttrDirectory) ? std::string_view("<DIR>") : view(decimalText(entry.size)));
    closeCsvField();
    openCsvField(false);
    printDateTime(entry.time);
    closeCsvField();
    openCsvField(false);
    writeCsvText(remarkText(remark));
    closeCsvField();
    dosWriteLine();
}

void printListing() {
    std::uint64_t shownCount = 0;
    PageCount page;
    if (runOptions.optVolume && !runOptions.optCsv) printVolumeHeader();
    for (int i = 1; i <= entryCount; ++i) {
        std::string_view remark = remarkOf(i).substr(0, 80);
        if (runOptions.optFoundOnly && classifyRemark(remark) != remarkHasText) continue;
        ++shownCount;
        const DirEntry& entry = entryTable[i];
        if (!runOptions.optLongStyle) {
            printShortLine(entry, remark);
        } else if (!runOptions.optCsv) {
            printLongLine(entry, remark);
        } else {
            printCsvLine(entry, remark);
        }
        if (runOptions.optPause && pageFilledAt(page, shownCount)) morePrompt(std::uint64_t(i), std::uint64_t(entryCount));
    }
}

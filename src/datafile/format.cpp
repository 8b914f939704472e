// The data file's format: line kinds, the two forms of the name field, the
// header line, the quest-pattern test and the helpers the passes share.
#include "datafile/format.h"

#include "driver/options.h"
#include "driver/run.h"
#include "platform/dos.h"
#include "text/dbcs.h"
#include "text/names.h"

LineKind lineKind(std::string_view line) {
    if (!line.empty() && line[0] == ':') return colonLine;
    if (line.size() < minEntryLineLength) return shortLine;
    return entryLine;
}

DataLine padNameField(const DataLine& line) {
    if (lineKind(view(line)) != entryLine) return line;
    int d = findCharDbcs('.', view(line));
    if (d < 2 || d > 9) return line;
    DataLine padded = bounded<94>(view(toPaddedName(view(line).substr(0, nameFieldWidth), false)));
    appendText(padded, view(line).substr(nameFieldWidth));
    return padded;
}

BoundedString<12> comparedNameField(std::string_view line) {
    DataLine padded = padNameField(bounded<94>(line));
    return bounded<12>(view(convertCase(view(padded).substr(0, nameFieldWidth), true)));
}

BoundedString<12> outputNameField(std::string_view comparedName) {
    if (!runOptions.optTagJump) return bounded<12>(comparedName);
    PaddedName dotted = toDisplayName(comparedName, true);
    return bounded<12>(view(convertCase(view(dotted), true)));
}

BoundedString<80> headerLine() {
    PaddedName padded = toPaddedName(view(dataFileName), false);
    PaddedName display = toDisplayName(view(padded), runOptions.optTagJump);
    BoundedString<80> line = bounded<80>(view(convertCase(view(display), true)));
    appendText(line, "  (comment file)");
    return line;
}

bool matchesQuestPattern(std::string_view line, std::string_view pattern) {
    for (std::size_t c = 0; c < nameFieldWidth && c < pattern.size(); ++c) {
        if (pattern[c] == '?') continue;
        if (c >= line.size() || toUpperAscii(line[c]) != pattern[c]) return false;
    }
    return true;
}

BoundedString<20> decimalText(unsigned n) {
    char digits[20];
    std::size_t first = sizeof digits;
    do {
        digits[--first] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    return bounded<20>(std::string_view(digits + first, sizeof digits - first));
}

bool isDataOrTempFile(std::string_view path) {
    Text full = dosExpandPath(path);
    return view(full) == view(dosExpandPath(view(dataFilePath))) ||
           view(full) == view(dosExpandPath(view(tempFilePath)));
}

bool readDataLine(DosFile& file, std::string& line, std::string_view where) {
    if (dosReadTextLine(file, line)) return true;
    if (file.error != 0) dosRuntimeError(file.error, where);
    return false;
}

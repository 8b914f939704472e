// The data file's line format: line kinds, name-field forms, header line, quest test.
#include "datafile/format.h"

#include <cstring>

#include "platform/dos.h"
#include "text/dbcs.h"
#include "text/names.h"

// A first dot in columns 2 to 9 is a '.' byte among the first 9, so most
// lines are settled by that search.
bool hasDottedNameField(std::string_view line) {
    if (lineKind(line) != entryLine) return false;
    if (std::memchr(line.data(), '.', 9) == nullptr) return false;
    int d = findCharDbcs('.', line);
    return d >= 2 && d <= 9;
}

// A line with a NAME.EXT name field, that field in padded form.
static DataLine padDottedField(const DataLine& line) {
    DataLine padded = bounded<94>(view(toPaddedName(view(line).substr(0, nameFieldWidth), false)));
    appendText(padded, view(line).substr(nameFieldWidth));
    return padded;
}

DataLine padNameField(const DataLine& line) {
    return hasDottedNameField(view(line)) ? padDottedField(line) : line;
}

std::string_view paddedLine(std::string_view line, DataLine& padded) {
    if (!hasDottedNameField(line)) return line;
    padded = padDottedField(bounded<94>(line));
    return view(padded);
}

// The slow path of upperNameField, for a field with lower-case letters.
[[gnu::noinline]] static NameKey upperNameFieldConverted(std::string_view field) {
    Text upper = convertCase(field, true);
    NameKey key;
    key.length = upper.length;
    std::memcpy(key.bytes, upper.bytes, upper.length);
    return key;
}

NameKey upperNameField(std::string_view line) {
    std::string_view field = line.substr(0, nameFieldWidth);
    NameKey key;
    key.length = static_cast<std::uint32_t>(field.size());
    if (field.size() == nameFieldWidth) {  // the common case, with fixed-size copies
        std::uint64_t first = 0, last = 0;
        std::memcpy(&first, field.data(), 8);
        std::memcpy(&last, field.data() + 8, 4);
        if (hasLowerCaseByte(first) || hasLowerCaseByte(last)) return upperNameFieldConverted(field);
        std::memcpy(key.bytes, field.data(), nameFieldWidth);
        return key;
    }
    for (char c : field) {
        if (c >= 'a' && c <= 'z') return upperNameFieldConverted(field);
    }
    std::memcpy(key.bytes, field.data(), field.size());
    return key;
}

NameKey comparedNameField(std::string_view line) {
    line = line.substr(0, dataLineCapacity);
    if (!hasDottedNameField(line)) return upperNameField(line);
    DataLine padded = padNameField(bounded<94>(line));
    return upperNameField(view(padded));
}

BoundedString<12> outputNameField(std::string_view comparedName, bool tagJump) {
    if (!tagJump) return bounded<12>(comparedName);
    return toDisplayName(comparedName, true, true);
}

BoundedString<80> headerLine(std::string_view dataFileName, bool tagJump) {
    PaddedName padded = toPaddedName(dataFileName, false);
    BoundedString<80> line = bounded<80>(view(toDisplayName(view(padded), tagJump, true)));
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

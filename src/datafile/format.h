// The data file's format as the passes share it: the kinds of lines, the two
// forms of the name field, the header line, the index from entry names to
// entry numbers, the quest-pattern test, and the few helpers the passes have
// in common.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/bounded_string.h"

// A data-file line as the passes match, load and show it: its first 94 bytes.
using DataLine = BoundedString<94>;
constexpr std::size_t dataLineCapacity = 94;

// Columns 1 to 12 hold the name, 13 and 14 the marker, 15 on the remark.
constexpr std::size_t nameFieldWidth = 12;
constexpr std::size_t minEntryLineLength = 14;

enum LineKind : int {
    entryLine = 0,   // 14 bytes or more, first byte not ':'
    colonLine = 1,   // first byte ':'
    shortLine = 2,   // 13 bytes or fewer, first byte not ':'
};

LineKind lineKind(std::string_view line);

// The line with its name field in padded form: a NAME.EXT field (first dot in
// columns 2 to 9) is converted, every other line comes back unchanged.
DataLine padNameField(const DataLine& line);

// True when padNameField converts the line: an entry line whose first dot is
// in columns 2 to 9.
bool hasDottedNameField(std::string_view line);

// A name field as the passes compare it; filled by the routines below only
// (it has no initial value, so that making one per line costs nothing).
struct NameKey {
    char bytes[12];
    std::uint32_t length;   // 16 bytes in all, which the compiler passes in two registers
};

inline std::string_view view(const NameKey& key) { return std::string_view(key.bytes, key.length); }

// Columns 1 to 12 of a line upper-cased as convertCase does (a shorter line
// gives a shorter text).
NameKey upperNameField(std::string_view line);

// The name field of an entry line as it is compared: padded and upper case.
NameKey comparedNameField(std::string_view line);

// The name field as the rewrite writes it: padded, or NAME.EXT with
// optTagJump; upper case either way.
BoundedString<12> outputNameField(std::string_view comparedName);

// The line a new data file starts with, naming the data file itself.
BoundedString<80> headerLine();

// Quest mode: columns 1 to 12 of the line against the pattern; '?' accepts
// any byte, a column past the line's end matches only '?'.
bool matchesQuestPattern(std::string_view line, std::string_view pattern);

// --- The name index ----------------------------------------------------------

// Indexes the names of entries 1 to entryCount; call again after the table
// has changed.
void buildNameIndex();

// The lowest entry number whose name equals name, 0 if none.
int firstEntryNamed(std::string_view name);

// The next entry after entry i with the same name, 0 if none.
int nextEntryNamed(int i);

// --- Shared helpers ----------------------------------------------------------

// The decimal digits of n, no leading blanks or zeros.
BoundedString<20> decimalText(unsigned n);

// True when the path names the data file or the temporary file.
bool isDataOrTempFile(std::string_view path);

// Reads the next line of a data file opened for reading into line (whole);
// false at the end. A read failure ends the run as an unhandled failure
// located at `where`.
struct DosFile;
bool readDataLine(DosFile& file, std::string& line, std::string_view where);

// The data file's line format: line kinds, name-field forms, header line, quest test.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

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

inline LineKind lineKind(std::string_view line) {
    if (!line.empty() && line[0] == ':') return colonLine;
    if (line.size() < minEntryLineLength) return shortLine;
    return entryLine;
}

// A Ctrl-Z ends the text. One among the last 128 bytes of the file is the
// end mark that appending cuts off; one with 128 bytes or more after it has
// text behind it that the readers never see, which every writer keeps as it
// is, after the mark, and new lines go before it. `markAt` is the offset of
// the file's first Ctrl-Z, -1 for none.
constexpr std::int64_t endMarkTail = 128;
inline bool keepsBytesAfterMark(std::int64_t markAt, std::int64_t size) {
    return markAt >= 0 && markAt < size - endMarkTail;
}

// The line with its name field in padded form: a NAME.EXT field (first dot in
// columns 2 to 9) is converted, every other line comes back unchanged.
DataLine padNameField(const DataLine& line);

// True when padNameField converts the line: an entry line whose first dot is
// in columns 2 to 9.
bool hasDottedNameField(std::string_view line);

// The line (at most its first 94 bytes count) with its name field in padded
// form: converted into `padded` when it has a NAME.EXT field, else the line
// as it stands, with no copy.
std::string_view paddedLine(std::string_view line, DataLine& padded);

// A name field as the passes compare it; filled by the routines below only
// (it has no initial value, so that making one per line costs nothing).
struct NameKey {
    char bytes[12];
    std::uint32_t length;   // 16 bytes in all, which the compiler passes in two registers
};

inline std::string_view view(const NameKey& key) { return std::string_view(key.bytes, key.length); }

// The 12 bytes of a name field as two words: columns 1 to 8 and 9 to 12.
struct FieldWords {
    std::uint64_t head;
    std::uint32_t tail;
};

inline FieldWords fieldWords(std::string_view field) {
    FieldWords words;
    std::memcpy(&words.head, field.data(), 8);
    std::memcpy(&words.tail, field.data() + 8, 4);
    return words;
}

// Whether a word holds a byte equal to c.
inline bool hasByte(std::uint64_t x, unsigned char c) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
    std::uint64_t y = x ^ (ones * c);
    return ((y - ones) & ~y & high) != 0;
}

// Whether any byte of x lies in a..z: each byte below 0x80 gets its high bit
// set by adding 0x80 - 'a' exactly when it is 'a' or above, and by adding
// 0x80 - ('z' + 1) exactly when it is above 'z'.
inline bool hasLowerCaseByte(std::uint64_t x) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, high = 0x8080808080808080ull;
    std::uint64_t low7 = x & ~high;
    std::uint64_t atLeastA = low7 + ones * (0x80 - 'a');
    std::uint64_t aboveZ = low7 + ones * (0x80 - 'z' - 1);
    return (atLeastA & ~aboveZ & ~x & high) != 0;
}

// For a line of 12 bytes or more: true when its name field is in compared
// form as it stands, with no dot in columns 1 to 9 and no letter a to z in
// columns 1 to 12; its words go to `words`. The passes take this way for most
// lines and the converting routines below for the others.
// Where the machine has the instructions, the 12 bytes are tested at once.
inline bool plainNameField(std::string_view line, FieldWords& words) {
    words = fieldWords(line);
#if defined(__SSE2__) && defined(__x86_64__)
    __m128i v = _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(words.head)),
                                   _mm_cvtsi32_si128(static_cast<int>(words.tail)));
    __m128i dots = _mm_cmpeq_epi8(v, _mm_set1_epi8('.'));
    __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('a' - 1)), _mm_cmplt_epi8(v, _mm_set1_epi8('z' + 1)));
    auto dotBits = static_cast<unsigned>(_mm_movemask_epi8(dots)) & 0x1FF;      // columns 1 to 9
    auto lowerBits = static_cast<unsigned>(_mm_movemask_epi8(lower)) & 0xFFF;   // columns 1 to 12
    return (dotBits | lowerBits) == 0;
#else
    if (hasByte(words.head, '.') || line[8] == '.') return false;
    return !hasLowerCaseByte(words.head) && !hasLowerCaseByte(words.tail);
#endif
}

// Columns 1 to 12 of a line upper-cased as convertCase does (a shorter line
// gives a shorter text).
NameKey upperNameField(std::string_view line);

// The name field of an entry line as it is compared: padded and upper case.
NameKey comparedNameField(std::string_view line);

// The name field as the rewrite writes it: padded, or NAME.EXT with tagJump
// (the run's optTagJump); upper case either way.
BoundedString<12> outputNameField(std::string_view comparedName, bool tagJump);

// The line a new data file starts with, naming the data file (its name as
// the run has it in dataFileName) in the form tagJump chooses.
BoundedString<80> headerLine(std::string_view dataFileName, bool tagJump);

// Quest mode: columns 1 to 12 of the line against the pattern; '?' accepts
// any byte, a column past the line's end matches only '?'.
bool matchesQuestPattern(std::string_view line, std::string_view pattern);

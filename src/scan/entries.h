// The entry table: every listed file, directory and archive member, with a
// remark buffer each. Entries are numbered from 1, as everywhere in the program;
// index 0 of the arrays is unused.
#pragma once

#include <cstdint>

#include "platform/dos.h"
#include "text/bounded_string.h"

constexpr int maxEntries = 2048;

struct DirEntry {
    BoundedString<12> name;      // padded form
    std::uint8_t attr = 0;       // DOS attribute bits; archive members exactly 0x02
    std::uint64_t size = 0;
    std::uint32_t time = 0;      // packed date-time
};

using Remark = BoundedString<80>;

// The remark of an entry that the data file lists with an empty remark.
constexpr char registeredSentinel = '\x01';

extern DirEntry entryTable[maxEntries + 1];
extern std::uint16_t entryCount;
extern Remark* remarkTable[maxEntries + 1];

// A new empty remark buffer, or nullptr when memory is exhausted.
Remark* newRemarkBuffer();

// Fills the table from filespec with searchAttr (error 11 when nothing matches).
void scanDirectory();

// Copies the entry just found into entry number entryCount.
void storeEntry(const DosSearchResult& found);

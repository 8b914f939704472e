// Placeholder until the scan is built.
#include "scan/entries.h"
DirEntry entryTable[maxEntries + 1];
std::uint16_t entryCount = 0;
Remark* remarkTable[maxEntries + 1];
Remark* newRemarkBuffer() { return nullptr; }
void scanDirectory() {}
void storeEntry(const DosSearchResult&) {}

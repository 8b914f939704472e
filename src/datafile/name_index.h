// The index from entry names to entry numbers, by which the passes find a line's entries.
#pragma once

#include <string_view>

#include "datafile/format.h"

// Indexes the names of entries 1 to entryCount; call again after the table
// has changed.
void buildNameIndex();

// Whether a line can name an indexed entry at all, judged by its first byte:
// it must be the first byte of some entry's name, as it stands or in lower
// case (name fields are upper-cased before they are compared; neither that
// nor the padding of a NAME.EXT field changes the first byte otherwise).
// Most lines of a large data file are turned away by this one test.
// Written by buildNameIndex only.
extern bool entryFirstBytes[256];
inline bool mayNameAnEntry(std::string_view line) {
    return !line.empty() && entryFirstBytes[static_cast<unsigned char>(line[0])];
}

// The lowest entry number whose name equals name, 0 if none.
int firstEntryNamed(std::string_view name);

// The same for a 12-byte name given as its words.
int firstEntryWithField(FieldWords words);

// The next entry after entry i with the same name, 0 if none.
int nextEntryNamed(int i);

// The lowest entry number whose name the name field of line equals, compared
// in upper case; 0 if none. A plain field is looked up by its words.
inline int firstEntryForLine(std::string_view line) {
    FieldWords words;
    return line.size() >= nameFieldWidth && plainNameField(line, words) ? firstEntryWithField(words)
                                                                        : firstEntryNamed(view(upperNameField(line)));
}

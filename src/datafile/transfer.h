// The remark lines that the companions carry between data files.
//
// Remark lines as the companions noxel-mv and noxel-cp carry them between data
// files: the lines of one name found in a data file, and edits of a data file
// (lines dropped, inserted or added) written through a copy beside it and
// put in its place in one step. The caller holds the data file's lock.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "text/names.h"

// The entry lines of one name in a data file.
struct NameLines {
    bool dataFileExists = false;
    bool dottedForm = false;            // the file writes name fields NAME.EXT
    std::vector<std::size_t> indexes;   // line numbers from 0, in file order
    std::vector<std::string> tails;     // each whole line from column 13 on: marker and remark
};

// Reads the data file at dataPath and gathers the entry lines whose name
// field names `padded` (a padded, upper-case name). A missing data file is
// no error (nothing found); an entry there that is no readable regular file
// is 5; otherwise 0 or the error number of the reading.
int findNameLines(std::string_view dataPath, std::string_view padded, NameLines& found);

// The same for several names in one reading: found[i] for names[i].
int findNameLinesOf(std::string_view dataPath, const std::vector<PaddedName>& names, std::vector<NameLines>& found);

// What to change in a data file.
struct LineEdit {
    std::vector<std::size_t> drop;                            // line numbers
    std::vector<std::pair<std::size_t, std::string>> insertAfter;   // after line number, a whole line
    std::vector<std::string> append;                          // whole lines, after the last
    // Entry lines given another name (padded, upper case), in the form of
    // their own name field; the rest of each line stays as it is.
    std::vector<std::pair<std::size_t, PaddedName>> rename;
};

// Where the entry lines of some names stand in a data file: for each such
// line its number from 0 and the name's place in `names`.
struct NamedLine {
    std::size_t index;
    std::size_t name;
};

// Reads the data file at dataPath (missing: nothing found) and gathers the
// entry lines whose name field names one of `names` (padded, upper case).
// 0 or the error number of the reading (5 for an entry that is no readable
// regular file).
int findLinesNamed(std::string_view dataPath, const std::vector<PaddedName>& names, std::vector<NamedLine>& found);

// Applies the edit to the data file at dataPath, which exists and whose
// writers' lock the caller holds: the file is copied line by line into a
// copy named `tempName` beside it (every line kept whole as it is, however
// long), the changes made on the way, and the copy put in the data file's
// place; `lock` then holds the new file. An empty edit changes nothing.
// `added` gets the line numbers of the inserted and appended lines in the
// new file. 0 or an error number; on failure the data file is as it was, or,
// when `added` is not empty, it is the new one but its directory could not
// be synced (a power cut may bring the old one back).
int applyLineEdit(std::string_view dataPath, std::string_view tempName, DosLock& lock, const LineEdit& edit,
                  std::vector<std::size_t>& added);

// A whole line for `padded` with the given tail (marker and remark), its name
// field in the file's form.
std::string remarkLineFor(std::string_view padded, std::string_view tail, bool dotted);

// The padded, upper-case form of a DOS name.
PaddedName paddedDosName(std::string_view dosName);

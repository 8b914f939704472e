// The remark lines that the companions noxel-mv and noxel-cp carry between
// data files: the lines of one name found in a data file, and edits of a data
// file (lines dropped, inserted or added) written through a copy beside it and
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
};

// Reads the data file at dataPath and gathers the entry lines whose name
// field names `padded` (a padded, upper-case name). A missing data file is
// no error (nothing found); an entry there that is no readable regular file
// is 5; otherwise 0 or the error number of the reading.
int findNameLines(std::string_view dataPath, std::string_view padded, NameLines& found);

// The same for several names in one reading: found[i] for names[i].
int findNameLinesOf(std::string_view dataPath, const std::vector<PaddedName>& names, std::vector<NameLines>& found);

// No line: a carried line that goes after the last.
constexpr std::size_t noLine = static_cast<std::size_t>(-1);

// A line that an edit writes with the marker and remark of a line of a data
// file (LineEdit::carriedFrom): the name field `head` (12 bytes, in the form
// of the file edited), then that line's bytes from column 13 on, however
// long, read in pieces as the edit goes, so that no line is ever held whole.
struct CarriedLine {
    std::size_t after = noLine;   // written after this line of the file edited; noLine: after the last
    std::string head;
    std::size_t from = 0;         // the line of carriedFrom, numbered from 0
};

// What to change in a data file.
struct LineEdit {
    std::vector<std::size_t> drop;                            // line numbers
    std::vector<std::pair<std::size_t, std::string>> insertAfter;   // after line number, a whole line
    std::vector<std::string> append;                          // whole lines, after the last
    // Entry lines given another name (padded, upper case), in the form of
    // their own name field; the rest of each line stays as it is.
    std::vector<std::pair<std::size_t, PaddedName>> rename;
    // Lines carried from the data file at carriedFrom (it may be the one
    // edited), which is read while `carriedLock` (when given) holds it.
    std::vector<CarriedLine> carried;
    std::string carriedFrom;
    const DosLock* carriedLock = nullptr;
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
// `added` gets the line numbers of the inserted, appended and carried lines
// in the new file. 0 or an error number; on failure the data file is as it was, or,
// when `added` is not empty, it is the new one but its directory could not
// be synced (a power cut may bring the old one back).
int applyLineEdit(std::string_view dataPath, std::string_view tempName, DosLock& lock, const LineEdit& edit,
                  std::vector<std::size_t>& added);

// --- Edits of a batch of transfers --------------------------------------------------
// A batch reads each data file once before anything is changed and then
// edits each by the names of its lines, in one rewrite a phase: so no line
// number read before a rewrite is ever used after it, and lines that another
// writer added meanwhile (under the lock: none) are judged by what they hold.

// An entry line found by findLinesOfNames.
struct FoundLine {
    std::size_t name = 0;      // the place of its name in the names looked for
    std::size_t ordinal = 0;   // how many lines of that name come before it
    bool held = false;         // `tail` holds the line from column 13 on, whole
    std::string tail;
};

struct FoundLines {
    bool dataFileExists = false;
    bool dottedForm = false;          // as NameLines::dottedForm
    std::vector<FoundLine> lines;     // in file order
};

// Reads the data file at dataPath once (missing: nothing found) and gathers
// the entry lines whose name field names one of `names` (padded, upper
// case), with each line's bytes from column 13 on while the line lies whole
// in the read buffer and the tails held stay within `holdBytes` in all.
// Lines that begin with no byte a name can begin with are stepped over
// unread. 0 or the error number of the reading (5 for an entry that is no
// readable regular file).
int findLinesOfNames(std::string_view dataPath, const std::vector<PaddedName>& names, std::size_t holdBytes,
                     FoundLines& found);

// A line that a batch edit writes at the end of a data file: the name field
// of `name` in the form of the file edited (as the file's lines show it,
// else as a new file has it), then the marker and remark of a line of a
// data file: `tail`, or else the `ordinal`-th line (from 0) of name `of` in
// the data file `sources[source]` of the edit, from column 13 on, read in
// pieces as the edit goes.
struct ArrivingLine {
    PaddedName name;
    bool held = false;
    std::string tail;
    std::size_t source = 0;
    PaddedName of;
    std::size_t ordinal = 0;
};

// A data file that arriving lines come from, and the lock that holds it
// (nullptr: none; it is read as it is).
struct LineSource {
    std::string path;
    const DosLock* lock = nullptr;
};

// After every entry line of name `of`, a copy of it (whole, however long)
// under the name field `head` (12 bytes).
struct CopyAfter {
    PaddedName of;
    std::string head;
};

// What one rewrite of a batch changes in a data file.
struct BatchEdit {
    std::vector<PaddedName> dropNamed;    // every entry line of these names goes ...
    std::vector<std::size_t> keep;        // ... but for these (line numbers from 0)
    std::vector<std::size_t> dropLines;   // these lines go, whatever they name
    std::vector<CopyAfter> copyAfter;
    std::vector<ArrivingLine> arriving;   // after the last line, in this order
    std::vector<LineSource> sources;
    std::vector<PaddedName> watch;        // names whose lines (not the ones added) are counted
};

// What a batch edit did: the line numbers in the new file of each copy of
// copyAfter[i] and of each arriving line, and how many lines of each watched
// name it kept (those it wrote excluded).
struct BatchEditResult {
    std::vector<std::vector<std::size_t>> copiedAt;
    std::vector<std::size_t> arrivedAt;
    std::vector<std::size_t> watched;
    bool changed = false;                 // the file was replaced
};

// Applies a batch edit as applyLineEdit applies its edit (through a copy
// named `tempName`, put in place under `lock`; the lines kept are copied as
// they are, runs of them at a time). An edit that would change nothing
// leaves the file as it is. 0 or an error number; on failure the data file
// is as it was, or, when result.changed, it is the new one but its directory
// could not be synced.
int applyBatchEdit(std::string_view dataPath, std::string_view tempName, DosLock& lock, const BatchEdit& edit,
                   BatchEditResult& result);

// The name field of a line for `padded` in a file's form: padded, or with
// `dotted` NAME.EXT filled to 12 bytes.
std::string nameFieldFor(std::string_view padded, bool dotted);

// The padded, upper-case form of a DOS name.
PaddedName paddedDosName(std::string_view dosName);

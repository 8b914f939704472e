// The load pass: in normal mode every line that names a listed entry gives it
// its remark (the last such line wins); in quest mode every line that matches
// the quest pattern becomes an entry of its own.
#include <algorithm>
#include <cstring>
#include <new>

#include "datafile/datafile.h"
#include "datafile/format.h"
#include "datafile/name_index.h"
#include "datafile/reading.h"
#include "platform/dos.h"
#include "scan/entries.h"
#include "scan/filespec.h"
#include "session/datafile_paths.h"
#include "session/diagnostics.h"
#include "session/options.h"
#include "text/dbcs.h"

static DosFile dataFile;
DosFileState loadedDataFile;
std::int64_t loadedDataFileMark = -1;

// The remark of a line: columns 15 on, or the sentinel when there are none.
static void storeRemark(Remark& remark, std::string_view line) {
    assign(remark, view(tailFrom(line, 15)));
    if (isEmpty(remark)) assign(remark, std::string_view(&registeredSentinel, 1));
}

// Normal mode: the line's remark goes to entry `first` (0: none), the first
// of its name, or with optExtract to every entry of that name.
static void storeRemarks(int first, std::string_view line) {
    for (int i = first; i != 0; i = nextEntryNamed(i)) {
        storeRemark(*remarkTable[i], line);
        if (!runOptions.optExtract) break;
    }
}

// The remarks that a part after the first gives: for each name, the last
// line's, in the order the names were first seen (so that only as many
// remarks are held as the part names), with the first entry of the name. A
// part writes only its own record, in arrays it grows itself; a part that
// cannot have the memory stops reading and says so in `outOfMemory`, and
// the run ends with error 12 once every part is read. They are merged in
// part order.
struct PartRemarks {
    std::size_t count = 0;
    std::uint32_t* held = nullptr;     // by first entry: 1 + the index of its remark, 0 for none
    std::size_t heldCapacity = 0;
    std::uint32_t* first = nullptr;    // by remark: the first entry of its name
    std::size_t firstCapacity = 0;
    Remark* remark = nullptr;
    std::size_t remarkCapacity = 0;
    bool outOfMemory = false;
};
constinit static PartRemarks partRemarks[dosMaxTextParts - 1]{};

// Makes room for `needed` items in an array grown by doubling; false when
// memory runs out (the array then stays as it was).
template <typename T>
static bool makeRoom(T*& items, std::size_t& capacity, std::size_t needed) {
    if (needed <= capacity) return true;
    std::size_t wanted = std::max(needed, 2 * capacity);
    void* moved = dosReallocate(items, wanted * sizeof(T));
    if (moved == nullptr) return false;
    items = static_cast<T*>(moved);
    capacity = wanted;
    return true;
}

// Normal mode: the line names the entries of entry `first` (0: none). The
// first part stores its remark at once, the others keep it for the merge.
// False when a part cannot keep it for want of memory.
static bool noteRemark(int part, int first, std::string_view line) {
    if (first == 0) return true;
    if (part == 0) {
        storeRemarks(first, line);
        return true;
    }
    PartRemarks& kept = partRemarks[part - 1];
    std::uint32_t& held = kept.held[first];
    if (held == 0) {
        if (!makeRoom(kept.first, kept.firstCapacity, kept.count + 1) ||
            !makeRoom(kept.remark, kept.remarkCapacity, kept.count + 1)) {
            return false;
        }
        kept.first[kept.count] = static_cast<std::uint32_t>(first);
        kept.remark[kept.count] = Remark{};
        held = static_cast<std::uint32_t>(++kept.count);
    }
    storeRemark(kept.remark[held - 1], line);
    return true;
}

// A part after the first: room for a mark per entry, all clear. False when
// memory runs out.
static bool prepareHeld(PartRemarks& kept) {
    std::size_t needed = std::size_t(entryCount) + 1;
    if (!makeRoom(kept.held, kept.heldCapacity, needed)) return false;
    std::fill(kept.held, kept.held + needed, 0u);
    return true;
}

// Normal mode: the lines of one part of the data file. Only a line's first
// 94 bytes count; the rest of a longer line is skipped by the next read,
// never held. The reader steps over lines whose first byte no entry's name
// has; a plain name field is looked up as it stands (a name that no entry
// has is turned away by the index before any comparison). Reads to the
// part's end, to a read failure, which the caller reports, or to a want of
// memory, which the part's record tells.
static void loadPartNormal(int part, DosFile& file) {
    if (part > 0 && !prepareHeld(partRemarks[part - 1])) {
        partRemarks[part - 1].outOfMemory = true;
        return;
    }
    DosTextLine read;
    DataLine padded;
    while (dosReadTextLineStartingWith(file, read, entryFirstBytes)) {
        std::string_view line = cutAtChar(read.bytes, dataLineCapacity);
        FieldWords words;
        int first = 0;
        if (line.size() >= nameFieldWidth && plainNameField(line, words)) {
            first = firstEntryWithField(words);
        } else {
            line = paddedLine(line, padded);
            first = firstEntryForLine(line);
        }
        if (!noteRemark(part, first, line)) {
            partRemarks[part - 1].outOfMemory = true;
            return;
        }
    }
}

// Gives the entries the remarks of parts 1 to parts - 1, in part order, so
// that the last line of a name wins as in a single pass; clears what every
// part kept. True unless a part ran out of memory.
static bool mergePartRemarks(int parts) {
    bool enough = true;
    for (int p = 1; p < dosMaxTextParts; ++p) {
        PartRemarks& kept = partRemarks[p - 1];
        if (p < parts) {
            for (std::size_t k = 0; k < kept.count; ++k) {
                for (int i = int(kept.first[k]); i != 0; i = nextEntryNamed(i)) {
                    *remarkTable[i] = kept.remark[k];
                    if (!runOptions.optExtract) break;
                }
            }
        }
        if (p < parts && kept.outOfMemory) enough = false;
        kept.count = 0;
        kept.outOfMemory = false;
    }
    return enough;
}

// Quest mode: a matching line becomes entry number entryCount + 1.
static void loadLineQuest(std::string_view line) {
    if (!matchesQuestPattern(line, view(questPattern))) return;
    Remark* remark = newRemarkBuffer();
    if (remark == nullptr) endWithError(errNoMemory);
    DirEntry& entry = addEntry();
    entry = DirEntry{};
    assign(entry.name, view(convertCase(line.substr(0, minEntryLineLength), true)));
    entry.attr = dosAttrArchive;
    remarkTable[entryCount] = remark;
    storeRemark(*remark, line);
}

// Quest mode: the first bytes a line may begin with to match the pattern, or
// none when its first column is '?' (every line may match, an empty one too).
using FirstBytes = bool[256];
static const FirstBytes* questFirstBytes() {
    static FirstBytes firstBytes;
    std::string_view pattern = view(questPattern);
    if (pattern.empty() || pattern[0] == '?') return nullptr;
    for (auto& b : firstBytes) b = false;
    firstBytes[static_cast<unsigned char>(pattern[0])] = true;
    firstBytes[static_cast<unsigned char>(toLowerAscii(pattern[0]))] = true;
    return &firstBytes;
}

// The quest pattern as the bytes that the columns it tests must hold
// (columns 1 to 12 that are not '?') and a mask of those columns.
struct QuestWords {
    FieldWords bytes{0, 0};
    FieldWords tested{0, 0};
};

static QuestWords questWords() {
    std::string_view pattern = view(questPattern);
    char bytes[nameFieldWidth] = {};
    char tested[nameFieldWidth] = {};
    for (std::size_t c = 0; c < nameFieldWidth && c < pattern.size(); ++c) {
        if (pattern[c] == '?') continue;
        bytes[c] = pattern[c];
        tested[c] = '\xff';
    }
    return {fieldWords(std::string_view(bytes, nameFieldWidth)), fieldWords(std::string_view(tested, nameFieldWidth))};
}

// matchesQuestPattern for a line whose name field is plain (no letter a to
// z, so that upper-casing it changes nothing), given as its words.
static bool questWordsMatch(const QuestWords& quest, FieldWords words) {
    return ((words.head ^ quest.bytes.head) & quest.tested.head) == 0 &&
           ((words.tail ^ quest.bytes.tail) & quest.tested.tail) == 0;
}

static QuestWords questMask;   // the pattern of this run's quest

// Whether a line may match the quest pattern: false only when it cannot
// (a plain name field that questWordsMatch refuses); the exact test follows.
static bool mayMatchQuest(std::string_view line) {
    FieldWords words;
    return line.size() < nameFieldWidth || !plainNameField(line, words) || questWordsMatch(questMask, words);
}

// Quest mode: the next line that can match, or false at the end: lines that
// cannot are turned away by the reader, by their first byte where that tells.
static const FirstBytes* questFirst = nullptr;   // this run's questFirstBytes

static bool readQuestLine(DosTextLine& read, const FirstBytes* firstBytes, std::string_view where) {
    if (firstBytes != nullptr) return readWantedDataLine(dataFile, read, *firstBytes, where);
    return readDataLineWhere(dataFile, read, mayMatchQuest, where);
}

// Quest mode: the line to test against the pattern (its first 94 bytes,
// the name field padded), or none when its plain name field already fails
// the pattern (compared a word at a time: a plain field is its own
// upper-case, padded form).
static bool questCandidate(std::string_view read, DataLine& padded, std::string_view& line) {
    line = cutAtChar(read, dataLineCapacity);
    FieldWords words;
    if (line.size() >= nameFieldWidth && plainNameField(line, words)) return questWordsMatch(questMask, words);
    line = paddedLine(line, padded);
    return true;
}

// Quest mode: the lines in file order, each matching one an entry.
static void loadQuest(std::string_view where) {
    DosTextLine read;
    DataLine padded;
    while (readQuestLine(read, questFirst, where)) {
        std::string_view line;
        if (questCandidate(read.bytes, padded, line)) loadLineQuest(line);
    }
}

// Quest mode, a large file read in parts: each part keeps its matching
// lines, one after the other in a growing block of bytes with their ends;
// they become entries in file order once every part is read. A part that
// cannot have the memory stops and says so, and the run ends with error 12.
struct QuestPart {
    char* bytes = nullptr;
    std::size_t used = 0;
    std::size_t capacity = 0;
    std::size_t* ends = nullptr;
    std::size_t count = 0;
    std::size_t endsCapacity = 0;
    bool outOfMemory = false;
};
constinit static QuestPart questParts[dosMaxTextParts]{};

static void loadPartQuest(int part, DosFile& file) {
    QuestPart& kept = questParts[part];
    kept.used = kept.count = 0;
    kept.outOfMemory = false;
    DosTextLine read;
    DataLine padded;
    while (questFirst != nullptr ? dosReadTextLineStartingWith(file, read, *questFirst)
                                 : dosReadTextLineWhere(file, read, mayMatchQuest)) {
        std::string_view line;
        if (!questCandidate(read.bytes, padded, line) || !matchesQuestPattern(line, view(questPattern))) continue;
        if (!makeRoom(kept.bytes, kept.capacity, kept.used + line.size()) ||
            !makeRoom(kept.ends, kept.endsCapacity, kept.count + 1)) {
            kept.outOfMemory = true;
            return;
        }
        if (!line.empty()) std::memcpy(kept.bytes + kept.used, line.data(), line.size());   // an empty line may come first
        kept.used += line.size();
        kept.ends[kept.count++] = kept.used;
    }
}

// The lines that parts 0 to parts - 1 kept, as entries in file order; each
// part's lines are given back once they are entries, so that the lines are
// held about once.
static void questEntriesOfParts(int parts) {
    for (int p = 0; p < parts; ++p) {
        if (questParts[p].outOfMemory) endWithError(errNoMemory);
    }
    for (int p = 0; p < dosMaxTextParts; ++p) {
        QuestPart& kept = questParts[p];
        for (std::size_t k = 0, start = 0; p < parts && k < kept.count; start = kept.ends[k++]) {
            loadLineQuest(std::string_view(kept.bytes + start, kept.ends[k] - start));
        }
        dosRelease(kept.bytes);
        dosRelease(kept.ends);
        kept = QuestPart{};
    }
}

// Quest mode: the entries of the matching lines, in file order; a file large
// enough to be read in parts is read so.
static void loadQuestFrom(DosFile& file, std::int64_t size, std::string_view where) {
    questFirst = questFirstBytes();
    questMask = questWords();
    if (size < dosTextPartTuning.minimumSize) {
        loadQuest(where);
        return;
    }
    int parts = 1;
    int rc = dosReadTextParts(file, loadPartQuest, parts);
    // The lines before a failed read count, as after a single reader.
    questEntriesOfParts(parts);
    if (rc != dosOk) dosRuntimeError(rc, where);
}

// loadRemarksFrom, with `enough` false (and the entries' remarks not to be
// used) when memory ran out.
static int loadRemarksInParts(DosFile& file, bool& enough) {
    buildNameIndex();
    // A large file is read in parts at once; the parts' remarks are merged in
    // file order.
    int parts = 1;
    int rc = dosReadTextParts(file, loadPartNormal, parts);
    enough = mergePartRemarks(parts);
    return rc;
}

int loadRemarksFrom(DosFile& file) {
    bool enough = true;
    int rc = loadRemarksInParts(file, enough);
    if (!enough) endWithError(errNoMemory);
    return rc;
}

// In delete mode without quest mode and without the append pass no later
// step looks at a loaded remark (there is no listing, and the rewrite reads
// the data file itself), so the pass would read the file for nothing.
static bool remarksAreUnused() {
    return runOptions.optDelete && !runOptions.optQuest && !runOptions.optAppend;
}

// --- The load beside the search -----------------------------------------------------
// A large data file is read while the search reads the facts of its entries,
// into entries that have their names only; the load in its place then keeps
// those remarks when the file is still as it was when they were read (its
// identity, size and times), and reads it again otherwise. Nothing the early
// load meets is said or ends the run: a file that cannot be read early, a
// failed read, a want of memory, names that two entries share (a line gives
// its remark to the first of them, which the facts may yet turn away) all
// leave the work to the load in its place.
// Made at the first early load, so that other runs never touch its pages.
static DosFile* earlyFile = nullptr;
static DosFileState earlyState;
static std::int64_t earlyMark = -1;
static bool earlyLoaded = false;
static int earlyFailure = dosOk;   // a read that failed early, which the load in its place reports

bool earlyLoadWanted() { return !runOptions.optQuest && !runOptions.optExtract && !remarksAreUnused(); }

bool openDataFileEarly() {
    earlyLoaded = false;
    earlyFailure = dosOk;
    // A file read in one part gains nothing from being read early.
    if (!earlyLoadWanted() || scannedDataFiles.dataSize < dosTextPartTuning.minimumSize) return false;
    if (earlyFile == nullptr) {
        void* block = dosAllocate(sizeof(DosFile));
        if (block == nullptr) return false;
        earlyFile = new (block) DosFile();
    }
    if (dosOpenText(*earlyFile, view(dataFilePath)) != dosOk) return false;
    if (dosOpenFileState(*earlyFile, earlyState) == dosOk) return true;
    dosCloseFile(*earlyFile);
    return false;
}

// Whether two entries of the table share a name (after buildNameIndex).
static bool namesShared() {
    for (int i = 1; i <= entryCount; ++i) {
        if (nextEntryNamed(i) != 0) return true;
    }
    return false;
}

void loadRemarksWhileStated() {
    if (earlyFile == nullptr || earlyFile->handle < 0) return;
    bool ready = true;
    for (int i = 1; i <= entryCount && ready; ++i) {
        remarkTable[i] = newRemarkBuffer();
        ready = remarkTable[i] != nullptr;
    }
    if (ready) {
        bool enough = true;
        earlyFailure = loadRemarksInParts(*earlyFile, enough);
        earlyLoaded = earlyFailure == dosOk && enough && !namesShared();
        earlyMark = earlyFile->endedAtCtrlZ ? earlyFile->ctrlZAt : -1;
    }
    dosCloseFile(*earlyFile);
}

void loadRemarks() {
    constexpr std::string_view where = whereLoad;
    if (remarksAreUnused()) return;
    int rc = dosOpenText(dataFile, view(dataFilePath));
    if (rc != dosOk) dosRuntimeError(rc, where);
    loadedDataFile = DosFileState{};
    if (runOptions.optQuest) {
        DosFileState state;
        loadQuestFrom(dataFile, dosOpenFileState(dataFile, state) == dosOk ? state.size : 0, where);
    } else {
        // Taken before the first read: a line added while the file is read
        // changes its size from this.
        if (dosOpenFileState(dataFile, loadedDataFile) != 0) loadedDataFile = DosFileState{};
        if (earlyFile != nullptr && earlyFile->handle >= 0) dosCloseFile(*earlyFile);   // a search that gave no entries
        bool asReadEarly = loadedDataFile.size >= 0 && loadedDataFile == earlyState;
        if (earlyFailure != dosOk && asReadEarly) dosRuntimeError(earlyFailure, where);   // as if read here
        if (earlyLoaded && asReadEarly) {
            loadedDataFileMark = earlyMark;   // the file the remarks were read from, as it was
            buildNameIndex();                 // of the entries found, which the passes after the load look up
        } else {
            if (earlyLoaded) {   // changed since: its remarks are read again
                for (int i = 1; i <= entryCount; ++i) *remarkTable[i] = Remark{};
            }
            // A read failure ends the run from here.
            rc = loadRemarksFrom(dataFile);
            if (rc != dosOk) dosRuntimeError(rc, where);
            loadedDataFileMark = dataFile.endedAtCtrlZ ? dataFile.ctrlZAt : -1;
        }
        earlyLoaded = false;
        earlyFailure = dosOk;
    }
    rc = dosCloseFile(dataFile);
    if (rc != dosOk) dosRuntimeError(rc, where);
}

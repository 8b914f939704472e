// Archive members as entries: the choice of walk and what the ARC and LZH walks share.
#include "scan/archive.h"

#include <algorithm>

#include "scan/entries.h"
#include "scan/filespec.h"
#include "session/diagnostics.h"
#include "text/dbcs.h"
#include "text/names.h"

// Each member a walk finds goes through this one pointer. archiveMemberNames swaps it for the
// length of a walk and then puts addMemberEntry back, so two walks must not overlap.
void (*takeMember)(std::string_view name, std::uint32_t size, std::uint32_t time) = addMemberEntry;

// Expects the found name to be stored already as entry number entryCount, as scanDirectory does;
// members are then appended behind it.
void listArchiveMembers(std::string_view foundName) {
    // A directory named like an archive is no archive.
    if ((entryTable[entryCount].attr & dosAttrDirectory) != 0) return;
    PathText path = dirPrefix;
    appendText(path, foundName);
    int failure = 0;
    // The test finds the text anywhere in the name and in upper case only; a name holding both
    // kinds is walked as ARC. An archive that cannot be opened is passed over without a message
    // and simply lists no members.
    if (foundName.find(".ARC") != std::string_view::npos) {
        failure = listArcMembers(view(path));
        if (failure != 0 && failure != walkNotOpened) reportWalkFailure(failure, ".ARC", view(path), whereArcMembers);
    } else if (foundName.find(".LZH") != std::string_view::npos) {
        failure = listLzhMembers(view(path));
        if (failure != 0 && failure != walkNotOpened) reportWalkFailure(failure, ".LZH", view(path), whereLzhMembers);
    }
}

// The members a walk hands to archiveMemberNames, while it runs.
static std::vector<PaddedName>* namesTaken = nullptr;

static void takeMemberName(std::string_view name, std::uint32_t, std::uint32_t) {
    PaddedName padded = toPaddedName(view(convertCase(name, true)), false);
    // Names are compared in their padded upper-case form, so "readme" and "README" in one archive
    // count as one, kept at the place of the first.
    if (std::find_if(namesTaken->begin(), namesTaken->end(), [&](const PaddedName& n) {
        return view(n) == view(padded);
    }) == namesTaken->end()) {
        namesTaken->push_back(padded);
    }
}

int archiveMemberNames(std::string_view path, std::string_view name, std::vector<PaddedName>& names) {
    names.clear();
    bool arc = name.find(".ARC") != std::string_view::npos;
    if (!arc && name.find(".LZH") == std::string_view::npos) return 0;
    // Set before the hook is switched, because takeMemberName follows this pointer for every
    // member.
    namesTaken = &names;
    takeMember = takeMemberName;
    int failure = arc ? listArcMembers(path) : listLzhMembers(path);
    takeMember = addMemberEntry;
    namesTaken = nullptr;
    return failure;
}

bool openArchive(ArchiveWalk& walk, std::string_view path) {
    assign(walk.path, path);
    walk.headerPos = 0;
    walk.failure = 0;
    return dosOpenBytes(walk.file, view(walk.path)) == 0;
}

void failWalk(ArchiveWalk& walk, int failure) {
    if (walk.failure == 0) walk.failure = failure;
}

// Both bounds are inclusive: 0 and 28 read the 29 bytes of an ARC header. Bytes read before a
// failure stay in the buffer.
int readHeaderBytes(DosFile& file, std::uint8_t* buffer, std::size_t first, std::size_t last) {
    for (std::size_t i = first; i <= last && last >= first; ++i) {
        int status = dosReadByte(file, buffer[i]);
        if (status != dosOk) return status;
    }
    return 0;
}

std::uint32_t readLe32(const std::uint8_t* buffer, std::size_t index) {
    // Each byte is widened to unsigned before its shift; a top byte of 0x80 or more shifted by 24
    // as an int would reach the sign bit. Bytes 34 12 00 00 give 0x1234.
    return std::uint32_t(buffer[index]) | std::uint32_t(buffer[index + 1]) << 8 |
           std::uint32_t(buffer[index + 2]) << 16 | std::uint32_t(buffer[index + 3]) << 24;
}

std::uint16_t readLe16(const std::uint8_t* buffer, std::size_t index) {
    return static_cast<std::uint16_t>(buffer[index] | buffer[index + 1] << 8);
}

void addMemberEntry(std::string_view name, std::uint32_t size, std::uint32_t time) {
    DirEntry& entry = addEntry();
    // Archivers of today store lower-case names; the data file holds upper case.
    // A control byte in a stored name could split or end a data-file line.
    Text upper = convertCase(name, true);
    replaceControlBytes(upper);
    entry.name = toPaddedName(view(upper), false);
    // Set whole, without the directory bit, so markerColumn shows archiveMark for the entry.
    entry.attr = attrArchiveMember;
    entry.size = size;
    entry.time = time;
}

[[noreturn]] void reportWalkFailure(int failure, std::string_view kind, std::string_view path, std::string_view where) {
    // walkDamaged is the walk's own code, not a system error number, so it alone gets the line
    // built below.
    if (failure != walkDamaged) dosRuntimeError(failure, where);
    std::string line = "Error in ";
    line += kind;
    line += "--";
    line += path;
    dosWriteLine(line);
    endWithError(errCheckFile);
}

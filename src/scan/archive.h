// Archive members as entries: the choice of walk, the two walks and their shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "text/bounded_string.h"
#include "text/names.h"
#include "text/path_text.h"

// Called by the scan for each found name while optExtract is set.
void listArchiveMembers(std::string_view foundName);

// The walks: each member found goes to takeMember. Each returns how it
// ended: 0; walkNotOpened (the file cannot be opened: no members);
// walkDamaged (a damaged archive); or the error number of a read that failed
// (100: the file ends inside a header). Members found before a failure are
// taken all the same.
constexpr int walkNotOpened = -2;
constexpr int walkDamaged = -1;
int listArcMembers(std::string_view archivePath);
int listLzhMembers(std::string_view archivePath);

// Where the walks put each member: addMemberEntry, the scan's entry table,
// unless a caller that wants the members for itself sets another.
extern void (*takeMember)(std::string_view name, std::uint32_t size, std::uint32_t time);

// The members of the archive at a DOS path, as the walk its name chooses
// (".ARC" or ".LZH" in it) finds them, in their padded upper-case form (as
// entries and data-file lines name them), each once, in archive order. The
// walk's status as above; 0 for a name of neither kind.
int archiveMemberNames(std::string_view path, std::string_view name, std::vector<PaddedName>& names);

// --- The state of one walk and the routines both walks share ----------------

// Room for the largest header a walk reads whole: an LZH level-2 header has a
// 16-bit size.
constexpr std::size_t headerCapacity = 65536;

// One walk over an archive's headers, made by the walk that opens the archive
// and gone when it ends: openArchive sets its path, file and position, the
// walk moves the position, reads the header bytes and records the failure.
struct ArchiveWalk {
    PathText path;                          // the path opened
    DosFile file;
    std::int64_t headerPos = 0;             // position of the next header
    std::uint8_t header[headerCapacity];    // the header being read
    int failure = 0;                        // the first failure of the walk, 0 for none
};

// Records a failure of the walk; the first one counts.
void failWalk(ArchiveWalk& walk, int failure);

// Opens the archive at path for reading bytes, at position 0 with no failure.
// False when the file cannot be opened.
bool openArchive(ArchiveWalk& walk, std::string_view path);

// Reads bytes from the current position into buffer[first..last]; nothing
// when last < first. 0, or the error number of the read that failed (100 when
// the file ends first).
int readHeaderBytes(DosFile& file, std::uint8_t* buffer, std::size_t first, std::size_t last);

// Little-endian numbers at buffer[index...].
std::uint32_t readLe32(const std::uint8_t* buffer, std::size_t index);
std::uint16_t readLe16(const std::uint8_t* buffer, std::size_t index);

// Appends a member entry (attribute 0x02) with its name upper-cased and padded.
void addMemberEntry(std::string_view name, std::uint32_t size, std::uint32_t time);

// Ends the run for a walk of the archive at `path` that failed: a damaged
// archive with the line "Error in " kind "--" path, then error 10 (kind is
// ".ARC" or ".LZH"); a failed read with the line of its error number at `where`.
[[noreturn]] void reportWalkFailure(int failure, std::string_view kind, std::string_view path, std::string_view where);

// The name (up to the first NUL, at most 12 bytes) and the packed date-time
// of an ARC header held at header[0..28].
std::string_view arcMemberName(const std::uint8_t* header);
std::uint32_t arcMemberTime(const std::uint8_t* header);

// The member name with its directory part (through the last single-byte '\',
// then '/') removed; a name of more than 12 bytes gives its 8.3 alias
// (dosAliasOfLongName), so that long names of today's archivers list.
std::string lzhMemberName(std::string_view collectedName);

// Level 0 and 1: the DOS time word at 15 and date word at 17.
std::uint32_t lzhMemberTime(const std::uint8_t* header);

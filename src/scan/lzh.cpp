// LZH member listing: the walk over the headers of levels 0, 1 and 2, each
// member's name with its directory part stripped, and its date of either kind.
//
// Levels 0 and 1 begin with a one-byte header size h (the header has h + 2
// bytes) and carry a DOS date-time; level 1 adds extended headers after it,
// counted in the compressed-size field, and a file-name extended header there
// replaces the name of the base header. Level 2 begins with a 16-bit size of
// the whole header, holds the name in an extended header and a Unix time.
// Directory members (method -lhd-) are no entries. A name longer than 12
// bytes after its directory part is listed under its 8.3 alias.
//
// An end byte 0, the end of the file where a header would begin (an empty
// file too), or a header size that cannot fit in the file, ends the walk
// quietly; a header that the end of the file cuts short fails the walk as a
// failed read (error 100), and a header whose parts contradict each other as
// a damaged archive (error 10), which end the scan's run.
#include <cstring>
#include <memory>

#include "scan/archive.h"
#include "scan/entries.h"
#include "session/diagnostics.h"
#include "text/dbcs.h"

namespace {

// What the walk needs of one header.
struct LzhHeader {
    std::int64_t length = 0;    // bytes from the header's start to the member's data
    std::uint32_t step = 0;     // compressed-size field: the bytes after the header
    std::uint32_t size = 0;     // uncompressed size
    std::uint32_t time = 0;     // packed date-time
    bool isDirectory = false;   // method -lhd-
};

}  // namespace

// The member name as the header gives it, whole, directory part included.
static char collectedName[headerCapacity];
static std::size_t collectedLength = 0;
static std::uint8_t extensionBuffer[headerCapacity];

// Extended header types that matter here.
constexpr std::uint8_t fileNameExtension = 0x01;

static void collectName(const std::uint8_t* bytes, std::size_t length) {
    std::memcpy(collectedName, bytes, length);
    collectedLength = length;
}

// One extended header: type, data, and the 16-bit size of the next one.
static void takeExtension(const std::uint8_t* bytes, std::size_t size) {
    if (bytes[0] == fileNameExtension) collectName(bytes + 1, size - 3);
}

// A header cut short by the end of the file fails the walk as a read that
// fails at the end of the file does.
static void failCutHeader(ArchiveWalk& walk) { failWalk(walk, dosErrReadPastEnd); }

// Reads bytes [first, last] of a header that must lie whole in the file;
// false (the walk failed) when they cannot be read.
static bool readWholeHeaderBytes(ArchiveWalk& walk, std::uint8_t* buffer, std::size_t first, std::size_t last) {
    int status = readHeaderBytes(walk.file, buffer, first, last);
    if (status != dosOk) failWalk(walk, status);
    return status == dosOk;
}

// The level-1 extended headers from file position pos on, the first of the
// given size; they must end by limit, the start of the next header.
static void readLevel1Extensions(ArchiveWalk& walk, std::int64_t pos, std::int64_t limit, std::uint16_t size,
                                 std::int64_t fileSize) {
    while (size != 0) {
        if (pos + size > fileSize) return failCutHeader(walk);
        if (size < 3 || pos + size > limit) return failWalk(walk, walkDamaged);
        int status = dosSeek(walk.file, pos);
        if (status != dosOk) return failWalk(walk, status);
        if (!readWholeHeaderBytes(walk, extensionBuffer, 0, size - 1u)) return;
        takeExtension(extensionBuffer, size);
        pos += size;
        size = readLe16(extensionBuffer, size - 2u);
    }
}

// The level-2 extended headers inside the header of the given length.
static void readLevel2Extensions(ArchiveWalk& walk, std::size_t headerLength) {
    std::size_t pos = 26;
    std::size_t size = readLe16(walk.header, 24);
    while (size != 0) {
        if (size < 3 || pos + size > headerLength) return failWalk(walk, walkDamaged);
        takeExtension(walk.header + pos, size);
        pos += size;
        size = readLe16(walk.header, pos - 2);
    }
}

// Reads the header at the walk's position. False at the end of the file, at the end
// byte 0, at fewer than 22 bytes left (no header begins there) and at a
// header size that cannot fit in the file. Level 2 has a 16-bit size; for
// every other level the first byte is the size h, and a header size below 23
// or one beyond the end of the file ends the walk before the level is looked
// at. A header that passes these checks and is then cut short by the end of
// the file fails the walk (error 100); a level above 2 is not read: for this
// walk the archive is damaged. False too when the walk has failed.
static bool readLzhHeader(ArchiveWalk& walk, LzhHeader& header, std::int64_t fileSize) {
    if (dosSeek(walk.file, walk.headerPos) != 0) return false;
    if (readHeaderBytes(walk.file, walk.header, 0, 0) != 0) return false;
    if (walk.header[0] == 0) return false;
    if (readHeaderBytes(walk.file, walk.header, 1, 21) != 0) return false;
    collectedLength = 0;
    int level = walk.header[20];
    if (level != 2) {
        int h = walk.header[0];
        if (h < 23 || walk.headerPos + h > fileSize) return false;
        if (walk.headerPos + h + 2 > fileSize) {
            failCutHeader(walk);
            return false;
        }
        if (level > 2) {
            failWalk(walk, walkDamaged);
            return false;
        }
        if (!readWholeHeaderBytes(walk, walk.header, 22, std::size_t(h) + 1)) return false;
        // Level 0 ends with the name and more; level 1 with the size of its
        // first extended header in its last two bytes.
        std::size_t nameEnd = 22u + walk.header[21];
        if (nameEnd > std::size_t(level == 0 ? h + 2 : h)) {
            failWalk(walk, walkDamaged);
            return false;
        }
        collectName(walk.header + 22, walk.header[21]);
        header.length = h + 2;
        header.step = readLe32(walk.header, 7);
        header.time = lzhMemberTime(walk.header);
        if (level == 1) {
            std::int64_t extensions = walk.headerPos + header.length;
            readLevel1Extensions(walk, extensions, extensions + header.step, readLe16(walk.header, h), fileSize);
        }
    } else {
        std::size_t length = readLe16(walk.header, 0);
        if (length < 26) {
            failWalk(walk, walkDamaged);
            return false;
        }
        if (walk.headerPos + std::int64_t(length) > fileSize) {
            failCutHeader(walk);
            return false;
        }
        if (!readWholeHeaderBytes(walk, walk.header, 22, length - 1)) return false;
        readLevel2Extensions(walk, length);
        header.length = std::int64_t(length);
        header.step = readLe32(walk.header, 7);
        header.time = dosPackedLocalTime(readLe32(walk.header, 15));
    }
    header.size = readLe32(walk.header, 11);
    header.isDirectory = std::memcmp(walk.header + 2, "-lhd-", 5) == 0;
    return walk.failure == 0;
}

int listLzhMembers(std::string_view path) {
    auto made = std::make_unique<ArchiveWalk>();
    ArchiveWalk& walk = *made;
    if (!openArchive(walk, path)) return walkNotOpened;
    for (;;) {
        std::int64_t fileSize = 0;
        if (dosFileSize(walk.file, fileSize) != 0) break;
        LzhHeader header;
        if (!readLzhHeader(walk, header, fileSize)) break;
        if (!header.isDirectory) {
            std::string name = lzhMemberName(std::string_view(collectedName, collectedLength));
            takeMember(name, header.size, header.time);
        }
        // The next header is looked for however short the rest of the file
        // is: a last member shorter than the header before it is listed too.
        walk.headerPos += header.length + std::int64_t(header.step);
    }
    dosCloseFile(walk.file);
    return walk.failure;
}

std::string lzhMemberName(std::string_view collected) {
    std::string_view name = afterLastChar('/', afterLastChar('\\', collected));
    if (name.size() > 12) return dosAliasOfLongName(name);
    return std::string(name);
}

std::uint32_t lzhMemberTime(const std::uint8_t* header) {
    return std::uint32_t(readLe16(header, 17)) << 16 | readLe16(header, 15);
}

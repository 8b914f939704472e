// ARC member listing: the walk over the fixed 29-byte headers of an ARC archive.
#include <memory>

#include "scan/archive.h"
#include "scan/entries.h"

// An ARC header is always taken as 29 bytes, whatever its method.
constexpr std::int64_t arcHeaderLength = 29;

std::string_view arcMemberName(const std::uint8_t* header) {
    const char* name = reinterpret_cast<const char*>(header + 2);
    std::size_t length = 0;
    while (length < 12 && name[length] != '\0') ++length;
    return std::string_view(name, length);
}

std::uint32_t arcMemberTime(const std::uint8_t* header) {
    return std::uint32_t(readLe16(header, 19)) << 16 | readLe16(header, 21);
}

int listArcMembers(std::string_view path) {
    auto made = std::make_unique<ArchiveWalk>();
    ArchiveWalk& walk = *made;
    if (!openArchive(walk, path)) return walkNotOpened;
    for (;;) {
        // A header is read only when more than 29 bytes lie before the end;
        // this also stops an empty file and a member cut short.
        std::int64_t fileSize = 0;
        int status = dosFileSize(walk.file, fileSize);
        if (status != dosOk) {
            failWalk(walk, status);
            break;
        }
        if (walk.headerPos + arcHeaderLength >= fileSize) break;
        status = dosSeek(walk.file, walk.headerPos);
        if (status == dosOk) status = readHeaderBytes(walk.file, walk.header, 0, arcHeaderLength - 1);
        if (status != dosOk || walk.header[0] != 0x1A) {
            failWalk(walk, status != dosOk ? status : walkDamaged);
            break;
        }
        if (walk.header[1] == 0) break;
        takeMember(arcMemberName(walk.header), readLe32(walk.header, 25), arcMemberTime(walk.header));
        walk.headerPos += arcHeaderLength + std::int64_t(readLe32(walk.header, 15));
    }
    dosCloseFile(walk.file);
    return walk.failure;
}

// Archive members as entries of their own: the choice of the walk by the found
// name, the ARC header walk, and the file routines and member entries that the
// ARC and LZH walks share.
#include "scan/archive.h"

#include "driver/diagnostics.h"
#include "scan/entries.h"
#include "scan/filespec.h"
#include "text/dbcs.h"
#include "text/names.h"

PathText archivePath;
DosFile archiveFile;
std::int64_t headerPos = 0;
std::uint8_t headerBuffer[headerCapacity];

// An ARC header is always taken as 29 bytes, whatever its method.
constexpr std::int64_t arcHeaderLength = 29;

void listArchiveMembers(std::string_view foundName) {
    // A directory named like an archive is no archive.
    if ((entryTable[entryCount].attr & 0x10) != 0) return;
    PathText path = dirPrefix;
    appendText(path, foundName);
    if (foundName.find(".ARC") != std::string_view::npos) {
        listArcMembers(view(path));
    } else if (foundName.find(".LZH") != std::string_view::npos) {
        listLzhMembers(view(path));
    }
}

bool openArchive(std::string_view path) {
    assign(archivePath, path);
    headerPos = 0;
    return dosOpenBytes(archiveFile, view(archivePath)) == 0;
}

int readHeaderBytes(DosFile& file, std::uint8_t* buffer, std::size_t first, std::size_t last) {
    for (std::size_t i = first; i <= last && last >= first; ++i) {
        int status = dosReadByte(file, buffer[i]);
        if (status != 0) return status;
    }
    return 0;
}

std::uint32_t readLe32(const std::uint8_t* buffer, std::size_t index) {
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
    entry.attr = 0x02;
    entry.size = size;
    entry.time = time;
}

std::string_view arcMemberName(const std::uint8_t* header) {
    const char* name = reinterpret_cast<const char*>(header + 2);
    std::size_t length = 0;
    while (length < 12 && name[length] != '\0') ++length;
    return std::string_view(name, length);
}

std::uint32_t arcMemberTime(const std::uint8_t* header) {
    return std::uint32_t(readLe16(header, 19)) << 16 | readLe16(header, 21);
}

[[noreturn]] void reportDamagedArchive(std::string_view kind) {
    std::string line = "Error in ";
    line += kind;
    line += "--";
    line += view(archivePath);
    dosCloseFile(archiveFile);
    dosWriteLine(line);
    stopWithError(errCheckFile);
    dosExit(10);
}

void listArcMembers(std::string_view path) {
    if (!openArchive(path)) return;
    for (;;) {
        // A header is read only when more than 29 bytes lie before the end;
        // this also stops an empty file and a member cut short.
        std::int64_t fileSize = 0;
        int status = dosFileSize(archiveFile, fileSize);
        if (status != 0) dosRuntimeError(status, whereArcMembers);
        if (headerPos + arcHeaderLength >= fileSize) break;
        if (entryCount >= maxEntries) break;
        status = dosSeek(archiveFile, headerPos);
        if (status == 0) status = readHeaderBytes(archiveFile, headerBuffer, 0, arcHeaderLength - 1);
        if (status != 0) dosRuntimeError(status, whereArcMembers);
        if (headerBuffer[0] != 0x1A) reportDamagedArchive(".ARC");
        if (headerBuffer[1] == 0) break;
        addMemberEntry(arcMemberName(headerBuffer), readLe32(headerBuffer, 25),
                       arcMemberTime(headerBuffer));
        headerPos += arcHeaderLength + std::int64_t(readLe32(headerBuffer, 15));
    }
    dosCloseFile(archiveFile);
}

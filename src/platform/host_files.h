// Open files: opening entries by DOS path, links judged before a write, the
// buffered writing of a file record. Private to the platform.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

// Whether the scans that step over unwanted lines compare 32 bytes at a
// time where the CPU can (AVX2); false: 16 (the tests run both).
extern bool hostWideLineScan;

// Gives a file record a descriptor just opened, with empty buffers.
void hostStartFile(DosFile& file, int fd, bool writing);

// Opens the entry a DOS path names. An existing entry is required unless
// O_CREAT is in flags (a new one gets `mode`, less the umask); a directory
// cannot be opened as a file. 0 or a DOS error number.
int hostOpenEntry(std::string_view path, int flags, int& fd, mode_t mode = 0666);

// Whether a name may be given to a new entry: no wildcard or control byte.
bool hostIsCreatableName(std::string_view name);

// Makes reads and writes of a descriptor opened with O_NONBLOCK block again:
// 0, or the errno of a failure.
int hostBlockAgain(int fd);

// Opens the entry and gives the file a fresh record.
int hostOpenFile(DosFile& file, std::string_view path, int flags, bool writing);

// The host path of the entry a DOS path names (the name a new entry would get
// when there is none); 5 when the path names a directory itself.
int hostEntryPath(std::string_view path, std::string& host);

// Whether a path's last component, when it is a symbolic link, may be
// followed: the link belongs to the user running the program or to the owner
// of the directory holding it.
bool hostMayFollow(const std::string& host);

// The symbolic links that a host path's last component leads through, in
// order (each link's own status; none when it is no link); false when the
// chain cannot be read or is too long.
bool hostLinksOnWay(const std::string& host, std::vector<struct stat>& links);

// Whether a write may follow those links (`before`, as hostLinksOnWay gave
// them before the file was opened) to the file open as `fileFd`, and a
// replacement to the directory open as `dirFd` (-1: none): the links are
// still those, and the owner of each link that is not the runner's own
// could write the file (and write and search the directory) himself.
bool hostLinksLetWrite(const std::string& host, const std::vector<struct stat>& before, int fileFd, int dirFd);

// Whether a path names a regular file, links followed as hostMayFollow allows
// (nothing is opened: opening a device may act on it).
bool hostNamesRegularFile(const std::string& host);

// The state of a file from its status.
DosFileState hostFileStateOf(const struct stat& st);

// Writes out what is buffered for a file open for writing; the first failure
// sticks in file.error, which is returned.
int hostWriteBuffer(DosFile& file);

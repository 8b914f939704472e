// Identity of host entries and the directories searches read, kept open
// for what is later done to the entries found. Private to the platform.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/dos.h"

// Whether a link that cannot be followed (errno `err`) leads nowhere that
// can be reached, as a dangling link does, rather than failing to be read.
bool hostLeadsNowhere(int err);

// Whether two stats are of the same file (device and inode).
bool hostSameFile(const struct stat& a, const struct stat& b);

// The identity of an entry of the directory open as `dirFd` (a link followed
// or not) and, when `st` is given, its stat; false (errno set) when it
// cannot be read.
bool hostIdentityAt(int dirFd, const char* name, bool follow, DosFileId& id, struct stat* st = nullptr);

// A descriptor of a directory that a search reads, opened once per directory
// (by identity) and kept for the run, so that later operations on what the
// search found act in that directory whatever its path leads to by then; -1
// (errno set) when it cannot be opened. `id` is the directory's identity; `st`, when
// given, receives its stat.
int hostSearchedDirectory(const std::string& hostDir, DosFileId& id, struct stat* st = nullptr);

// The kept descriptor of a searched directory, -1 for none.
int hostSearchedDirectoryFd(const DosFileId& id);

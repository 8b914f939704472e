// The host file system: host paths cut and joined, directory names, syncs,
// temporary names, the exclusive rename and extended attributes. Private to the platform.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/hostops.h"

// A host path cut into its directory and its last component; trailing
// slashes do not count.
struct HostSplit {
    std::string dir;
    std::string last;
};
HostSplit hostSplitPath(std::string_view path);

// A host directory and a name in it joined into a path.
std::string hostJoinName(const std::string& dir, const std::string& name);

// The real path of an existing entry, empty (errno set) when it has none.
std::string hostRealPath(const std::string& path);

// The names in an open directory (without "." and ".."), in the order read;
// 0 or the errno of a failure.
int hostNamesIn(int dirFd, std::vector<std::string>& names);

// Forces a file's bytes to disk: 0, or the errno of a failure (a descriptor
// that cannot be synced counts as done).
int hostSyncFile(int fd);

// Forces the entries of the directory at `path` (relative to `at`) to disk:
// 0, or the errno of a failure. A directory that may not be read (it cannot
// be opened for this) counts as done, as does one that cannot be synced.
int hostSyncDirectory(int at, const char* path);

// A temporary name for a new entry in a directory: ".noxel-" and six random
// letters (a hidden name, which no listing shows).
std::string hostTemporaryName();

// Renames `temp` to `name` in the directory open as `dirFd` without ever
// replacing an entry there: 0, EEXIST when the name is taken, or the errno
// of a failure. Where the file system has no exclusive rename, a file is
// linked to its name (which is exclusive) and its temporary name removed;
// when that removal fails the file is in place under both names and the
// result is hostTemporaryNameLeft.
int hostRenameNoReplace(int dirFd, const std::string& temp, const std::string& name);
constexpr int hostTemporaryNameLeft = dosHostNameLeft;

// Copies the extended attributes (ACLs among them) of one open entry onto
// another. `exact`: those `to` got by itself (an ACL inherited from its
// directory) go, and the first that cannot be copied stops it with false;
// otherwise every one is tried, as far as the target takes them.
bool hostCopyAttributes(int from, int to, bool exact);

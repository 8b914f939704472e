// DOS paths taken apart and resolved to host entries, and the entry a
// component names in a host directory. Private to the platform.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/host_names.h"

// A DOS path taken apart: an explicit drive letter (0 for none), whether it
// starts at the root, and its components (split at '\' or '/', never at a
// trail byte; empty components dropped).
struct DosPathParts {
    char drive = 0;
    bool absolute = false;
    std::vector<std::string> components;
    bool endsWithSeparator = false;
};
DosPathParts hostSplitDosPath(std::string_view path);

// A DOS path resolved to the host: the directory holding the last component
// and that component's host entry (the existing entry it names, or the name a
// new entry would get).
struct ResolvedPath {
    int drive = 0;                         // index into hostDrives
    std::vector<std::string> dirComponents; // host components below the root
    std::string hostDir;                    // host path of that directory
    std::string lastComponent;              // as given (DOS form); empty: the directory itself
    std::string hostName;                   // the entry's host name
    bool exists = false;
};

// Resolves every component but the last, which is looked up in the directory
// reached (unless `findLast` is false: a search's mask names no entry, and
// its directory is read later). Returns 0; 3 for an invalid drive or a
// directory that is not there; or the DOS number of a directory that could
// not be read (100 for a failed read).
int hostResolveDosPath(std::string_view path, ResolvedPath& out, bool findLast = true);

// Whether a last path component names an entry of its directory: it is not
// empty, "." or "..".
bool hostIsEntryName(std::string_view component);

// Joins a root and components into a host path.
std::string hostJoinPath(const std::string& root, const std::vector<std::string>& components);

// Host path of a resolved entry.
std::string hostPathOf(const ResolvedPath& r);

// The entry of hostDir whose DOS name or host name is `component` (empty
// names when there is none). A directory that may not be read is looked
// into by the component's own name; one that cannot be read otherwise gives
// empty names and, in `failure` when given, its DOS status (else 0).
HostEntry hostFindEntry(const std::string& hostDir, std::string_view component, int* failure = nullptr);

// Whether two names are equal but for the case of ASCII letters.
bool hostEqualIgnoringAsciiCase(std::string_view a, std::string_view b);

// Host name a new entry named `component` gets: its DOS form in UTF-8.
std::string hostNewName(std::string_view component);

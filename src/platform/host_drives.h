// The drive map: the 26 drives and their roots, labels and current
// directories, and the drive that holds a host path. Private to the platform.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Drive {
    bool present = false;
    std::string root;                   // host directory, no trailing '/' except "/"
    std::string label;                  // Shift_JIS, empty for none
    std::vector<std::string> current;   // host components below the root
};

// The 26 drives, A to Z, and the current drive (index), read by dosInit.
extern Drive hostDrives[26];
extern int hostCurrentDrive;

// Reads NOXEL_DRIVES (C: is "/" unless it says otherwise) and places the host
// current directory on the drives; false when no drive contains it.
bool hostSetUpDrives(const char* drivesVariable, const std::string& hostCwd);

// The NOXEL_DRIVES entries that hostSetUpDrives could not use, one message each
// (naming the entry); the others are used all the same.
extern std::vector<std::string> hostDriveMapProblems;

// The drive whose root holds a host path (absolute, without "." or ".."
// parts), the longest root first; -1 for none. `below` gets the components
// below that root.
int hostDriveHolding(const std::string& path, std::vector<std::string>& below);

// DOS names of host components below a drive root, one per component, as
// the scan names them; a component of a directory that cannot be read keeps
// its own name, upper-cased.
std::vector<std::string> hostDosNamesBelow(const std::string& root, const std::vector<std::string>& components);

// DOS names of a drive's current directory, one per component; worked out
// once per drive, as the current directories do not change during a run.
std::vector<std::string> hostCurrentDosNames(int drive);

// DOS form of a drive's current directory (components joined by '\').
std::string hostCurrentDirDosForm(int drive);

// The label as reported by a label search: upper case, at most 11 bytes, a
// dot after the eighth when longer.
std::string hostLabelAsName(std::string_view label);

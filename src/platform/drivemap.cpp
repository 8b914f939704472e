// The drive map: letters onto host directories (NOXEL_DRIVES, C: is "/"), current directories, free space, labels.
#include <sys/statvfs.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"
#include "platform/host_console.h"
#include "platform/host_drives.h"
#include "platform/host_fs.h"
#include "platform/host_text.h"
#include "text/dbcs.h"

// Keeps the table that ties the letters A to Z to host directories and answers questions about it:
// current directory, free space, which drive holds a host path. hostSetUpDrives comes first: it
// rebuilds the table from the map text, gives the drives that hold the host's working directory
// their current components and picks the current drive. Queries by DOS drive number pass through
// driveIndex, then read the table. Current directories are stored as host names; their DOS names
// are worked out on first request and cached until the next set-up.
Drive hostDrives[26];
int hostCurrentDrive = 2;

// DOS names of each drive's current directory, one per component; worked out
// once per drive, as the current directories do not change during a run.
static std::vector<std::string> currentDosNames[26];
static bool currentDosNamesKnown[26];

// A host directory without "." and ".." parts, doubled or trailing slashes;
// the real path when it exists (so that it compares with getcwd's).
static std::string normalizeHostDir(const std::string& dir) {
    std::string real = hostRealPath(dir);
    if (!real.empty()) return real;
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < dir.size()) {
        std::size_t j = dir.find('/', i);
        if (j == std::string::npos) j = dir.size();
        std::string part = dir.substr(i, j - i);
        if (part == "..") {
            // A ".." at the top has nothing to remove and is dropped: "/a/../../b" gives "/b".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const auto& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

// The components of `path` below `root`, or false when it is not below it.
static bool componentsBelow(const std::string& root, const std::string& path, std::vector<std::string>& out) {
    out.clear();
    std::string rest;
    // The root "/" already ends in the slash that the last test looks for after the root, so
    // "/home" would fail there.
    if (root == "/") {
        rest = path;
    } else if (path == root) {
        return true;
    } else if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/') {
        // The slash test keeps a root "/data" from claiming "/database"; "/data/x/y" leaves
        // "/x/y".
        rest = path.substr(root.size());
    } else {
        return false;
    }
    std::size_t i = 0;
    while (i < rest.size()) {
        std::size_t j = rest.find('/', i);
        if (j == std::string::npos) j = rest.size();
        if (j > i) out.push_back(rest.substr(i, j - i));
        i = j + 1;
    }
    return true;
}

std::vector<std::string> hostDriveMapProblems;

// Notes an entry of the drive map that is not used, and why.
static void reportDriveEntry(std::string_view entry, std::string_view why) {
    std::string message = hostProgramName + ": NOXEL_DRIVES entry \"";
    message += entry;
    message += "\" ignored; ";
    message += why;
    hostDriveMapProblems.push_back(message);
}

bool hostSetUpDrives(const char* drivesVariable, const std::string& hostCwd) {
    hostDriveMapProblems.clear();
    for (auto& d : hostDrives) d = Drive{};
    for (bool& known : currentDosNamesKnown) known = false;
    // C: is set before the map is read, so that an entry for C can replace it or take it away.
    hostDrives[2].present = true;
    hostDrives[2].root.assign(1, '/');
    std::string_view driveMap = drivesVariable != nullptr ? drivesVariable : "";
    while (!driveMap.empty()) {
        std::size_t end = driveMap.find(';');
        std::string_view entry = driveMap.substr(0, end);
        driveMap = end == std::string_view::npos ? std::string_view() : driveMap.substr(end + 1);
        if (entry.empty()) continue;   // ";;" or a ';' at the end
        if (entry.size() < 2 || entry[1] != '=') {
            reportDriveEntry(entry, "an entry is L=HOSTDIR or L=HOSTDIR|LABEL");
            continue;
        }
        char letter = entry[0];
        letter = toUpperAscii(letter);
        if (letter < 'A' || letter > 'Z') {
            reportDriveEntry(entry, "the drive letter must be A to Z");
            continue;
        }
        Drive& d = hostDrives[letter - 'A'];
        std::string_view value = entry.substr(2);
        std::size_t bar = value.find('|');
        // "D=/games|DISK1" gives the directory "/games" and the label "DISK1"; without a bar the
        // whole value is the directory.
        std::string dir(value.substr(0, bar));
        if (dir.empty()) {          // "L=" takes the drive away
            d = Drive{};
            continue;
        }
        if (dir[0] != '/') {
            reportDriveEntry(entry, "the host directory must begin with /");
            continue;
        }
        // Of two entries for one letter the later wins, and the label of the earlier does not
        // survive.
        d = Drive{};
        d.present = true;
        d.root = normalizeHostDir(dir);
        if (bar != std::string_view::npos) d.label = hostTextToDos(value.substr(bar + 1));
    }
    int best = -1;
    std::size_t bestLength = 0;
    std::vector<std::string> below;
    for (int i = 0; i < 26; ++i) {
        Drive& d = hostDrives[i];
        if (!d.present || hostCwd.empty()) continue;
        if (!componentsBelow(d.root, hostCwd, below)) continue;
        // With C: at "/" and D: at "/home/u/dos", a working directory "/home/u/dos/src" gives C:
        // four components and D: just "src". D: becomes current, its root being longer. Drives
        // that do not hold the directory stay at their root.
        d.current = below;
        if (best < 0 || d.root.size() > bestLength) {
            best = i;
            bestLength = d.root.size();
        }
    }
    // The map stays filled in here, but hostCurrentDrive keeps its earlier value.
    if (best < 0) return false;
    hostCurrentDrive = best;
    return true;
}

// Drive index of a DOS drive number (0 the current drive, 1 is A), -1 when
// no such drive is mapped.
static int driveIndex(std::uint8_t drive) {
    int index = drive == 0 ? hostCurrentDrive : drive - 1;
    if (index < 0 || index >= 26 || !hostDrives[index].present) return -1;
    return index;
}

// DOS names of a drive's current directory, one per component.
std::vector<std::string> hostCurrentDosNames(int drive) {
    // `drive` is a table index (0 is A), not a DOS drive number, and is not range-checked here.
    if (currentDosNamesKnown[drive]) return currentDosNames[drive];
    const Drive& d = hostDrives[drive];
    std::vector<std::string> names = hostDosNamesBelow(d.root, d.current);
    currentDosNames[drive] = names;
    currentDosNamesKnown[drive] = true;
    return names;
}

// The result has no drive letter and no leading backslash, so a drive at its root gives an empty
// string.
std::string hostCurrentDirDosForm(int drive) {
    std::string out;
    for (const auto& name : hostCurrentDosNames(drive)) {
        if (!out.empty()) out += '\\';
        out += name;
    }
    return out;
}

bool dosGetCurrentDir(std::uint8_t drive, std::string& dir) {
    int index = driveIndex(drive);
    if (index < 0) {
        dir.clear();
        return false;
    }
    dir = hostCurrentDirDosForm(index);
    return true;
}

std::int64_t dosDiskFree(std::uint8_t drive) {
    int index = driveIndex(drive);
    if (index < 0) return -1;
    struct statvfs fs;
    if (statvfs(hostDrives[index].root.c_str(), &fs) != 0) return -1;
    unsigned long long blocks = fs.f_bavail, size = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
    // Dividing tests for overflow before the product can wrap; a total too large is reported as
    // INT64_MAX.
    if (size != 0 && blocks > static_cast<unsigned long long>(INT64_MAX) / size) return INT64_MAX;
    return static_cast<std::int64_t>(blocks * size);
}

int hostDriveHolding(const std::string& path, std::vector<std::string>& below) {
    int best = -1;
    std::vector<std::string> components;
    for (int i = 0; i < 26; ++i) {
        const Drive& d = hostDrives[i];
        if (!d.present || !componentsBelow(d.root, path, components)) continue;
        // The deepest root wins, and the lower letter on a tie. `below` is written only for a
        // better match, so it is untouched when -1 is returned.
        if (best < 0 || d.root.size() > hostDrives[best].root.size()) {
            best = i;
            below = components;
        }
    }
    return best;
}

std::string hostLabelAsName(std::string_view label) {
    std::string upper = hostUpper(label);
    std::string cut;
    for (std::size_t i = 0; i < upper.size();) {
        std::size_t n = isLeadByte(static_cast<unsigned char>(upper[i])) && i + 1 < upper.size() ? 2 : 1;
        // Eleven bytes are 8 plus 3. A double-byte character that would end at byte 12 is left out
        // whole.
        if (cut.size() + n > 11) break;
        cut += upper.substr(i, n);
        i += n;
    }
    // "BACKUPDISK1" becomes "BACKUPDI.SK1"; eight bytes or fewer get no dot.
    if (cut.size() > 8) cut.insert(8, 1, '.');
    return cut;
}

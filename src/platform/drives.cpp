// Drives: the map of letters onto host directories (NOXEL_DRIVES, C: is "/"
// by default), the current drive and directories, free space, and the full
// DOS form of a path.
#include <sys/statvfs.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/host.h"

Drive hostDrives[26];
int hostCurrentDrive = 2;

// DOS names of each drive's current directory, one per component; worked out
// once per drive, as the current directories do not change during a run.
static std::vector<std::string> currentDosNames[26];
static bool currentDosNamesKnown[26];

// A host directory without "." and ".." parts, doubled or trailing slashes;
// the real path when it exists (so that it compares with getcwd's).
static std::string normalizeHostDir(const std::string& dir) {
    char* real = realpath(dir.c_str(), nullptr);
    if (real != nullptr) {
        std::string r = real;
        std::free(real);
        return r;
    }
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < dir.size()) {
        std::size_t j = dir.find('/', i);
        if (j == std::string::npos) j = dir.size();
        std::string part = dir.substr(i, j - i);
        if (part == "..") {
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
    if (root == "/") {
        rest = path;
    } else if (path == root) {
        return true;
    } else if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/') {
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
    std::string message = "NOXEL: NOXEL_DRIVES entry \"";
    message += entry;
    message += "\" ignored; ";
    message += why;
    hostDriveMapProblems.push_back(message);
}

bool hostSetUpDrives(const char* drivesVariable, const std::string& hostCwd) {
    hostDriveMapProblems.clear();
    for (auto& d : hostDrives) d = Drive{};
    for (bool& known : currentDosNamesKnown) known = false;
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
        std::string dir(value.substr(0, bar));
        if (dir.empty()) {          // "L=" takes the drive away
            d = Drive{};
            continue;
        }
        if (dir[0] != '/') {
            reportDriveEntry(entry, "the host directory must begin with /");
            continue;
        }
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
        d.current = below;
        if (best < 0 || d.root.size() > bestLength) {
            best = i;
            bestLength = d.root.size();
        }
    }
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

// Joins a root and components into a host path.
static std::string hostJoin(const std::string& root, const std::vector<std::string>& components) {
    std::string path = root;
    for (const auto& c : components) {
        if (path.empty() || path.back() != '/') path += '/';
        path += c;
    }
    return path;
}

std::string hostPathOf(const ResolvedPath& r) {
    if (r.hostName.empty()) return r.hostDir;
    return r.hostDir.back() == '/' ? r.hostDir + r.hostName : r.hostDir + "/" + r.hostName;
}

std::vector<std::string> hostDosNamesBelow(const std::string& root, const std::vector<std::string>& components) {
    std::vector<std::string> names;
    std::vector<std::string> walked;
    for (const auto& component : components) {
        std::string dosName;
        if (const std::vector<HostEntry>* entries = hostListDirectory(hostJoin(root, walked))) {
            for (const auto& e : *entries) {
                if (e.hostName == component) dosName = e.dosName;
            }
        }
        if (dosName.empty()) dosName = hostUpper(hostUtf8ToCp932Lossy(component, '_'));
        names.push_back(dosName);
        walked.push_back(component);
    }
    return names;
}

// DOS names of a drive's current directory, one per component.
static std::vector<std::string> currentDosComponents(int drive) {
    if (currentDosNamesKnown[drive]) return currentDosNames[drive];
    const Drive& d = hostDrives[drive];
    std::vector<std::string> names = hostDosNamesBelow(d.root, d.current);
    currentDosNames[drive] = names;
    currentDosNamesKnown[drive] = true;
    return names;
}

std::string hostCurrentDirDosForm(int drive) {
    std::string out;
    for (const auto& name : currentDosComponents(drive)) {
        if (!out.empty()) out += '\\';
        out += name;
    }
    return out;
}

bool dosGetCurrentDir(std::uint8_t drive, Text& dir) {
    int index = driveIndex(drive);
    if (index < 0) {
        dir = {};
        return false;
    }
    assign(dir, hostCurrentDirDosForm(index));
    return true;
}

std::int64_t dosDiskFree(std::uint8_t drive) {
    int index = driveIndex(drive);
    if (index < 0) return -1;
    struct statvfs fs;
    if (statvfs(hostDrives[index].root.c_str(), &fs) != 0) return -1;
    unsigned long long blocks = fs.f_bavail, size = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
    if (size != 0 && blocks > static_cast<unsigned long long>(INT64_MAX) / size) return INT64_MAX;
    return static_cast<std::int64_t>(blocks * size);
}

// The full path names every existing component by its DOS name (so a
// directory reached by its host name and by its alias expands alike); the
// components from the first missing one on are upper-cased as given.
PathText dosExpandPath(std::string_view path) {
    DosPathParts parts = hostSplitDosPath(path);
    int index = parts.drive != 0 ? parts.drive - 'A' : hostCurrentDrive;
    bool mapped = index >= 0 && index < 26 && hostDrives[index].present;
    struct Step {
        std::string dosName;
        std::string hostName;   // empty once a component is not there
    };
    std::vector<Step> steps;
    if (!parts.absolute && mapped) {
        std::vector<std::string> names = currentDosComponents(index);
        for (std::size_t i = 0; i < names.size(); ++i) steps.push_back({names[i], hostDrives[index].current[i]});
    }
    for (const auto& c : parts.components) {
        if (c == ".") continue;
        if (c == "..") {
            if (!steps.empty()) steps.pop_back();
            continue;
        }
        bool found = mapped && (steps.empty() || !steps.back().hostName.empty());
        HostEntry e;
        if (found) {
            std::vector<std::string> hostComponents;
            for (const auto& s : steps) hostComponents.push_back(s.hostName);
            e = hostFindEntry(hostJoin(hostDrives[index].root, hostComponents), c);
        }
        if (!e.hostName.empty()) {
            steps.push_back({e.dosName, e.hostName});
        } else {
            steps.push_back({hostUpper(c), std::string()});
        }
    }
    std::string out(1, static_cast<char>('A' + index));
    out += ":\\";
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (i > 0) out += '\\';
        out += steps[i].dosName;
    }
    return PathText{out};
}

// --- Resolution of DOS paths ------------------------------------------------------

DosPathParts hostSplitDosPath(std::string_view path) {
    DosPathParts parts;
    if (path.size() >= 2 && path[1] == ':') {
        char letter = path[0];
        letter = toUpperAscii(letter);
        if (letter >= 'A' && letter <= 'Z') {
            parts.drive = letter;
            path.remove_prefix(2);
        }
    }
    auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
    parts.absolute = !path.empty() && isSeparator(path[0]);
    std::string current;
    bool separatorLast = false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(path[i]);
        separatorLast = false;
        if (isLeadByte(b) && i + 1 < path.size()) {
            current += path.substr(i, 2);   // a trail byte 0x5C is no separator
            ++i;
        } else if (isSeparator(path[i])) {
            if (!current.empty()) parts.components.push_back(current);
            current.clear();
            separatorLast = true;
        } else {
            current += path[i];
        }
    }
    if (!current.empty()) parts.components.push_back(current);
    parts.endsWithSeparator = separatorLast;
    return parts;
}

bool hostIsEntryName(std::string_view component) {
    return !component.empty() && component != "." && component != "..";
}

int hostResolveDosPath(std::string_view path, ResolvedPath& out) {
    out = ResolvedPath{};
    if (path.find('\0') != std::string_view::npos) return dosErrPathNotFound;
    DosPathParts parts = hostSplitDosPath(path);
    int index = parts.drive != 0 ? parts.drive - 'A' : hostCurrentDrive;
    if (index < 0 || index >= 26 || !hostDrives[index].present) return dosErrPathNotFound;
    const Drive& d = hostDrives[index];
    out.drive = index;
    std::vector<std::string> dir = parts.absolute ? std::vector<std::string>() : d.current;
    std::size_t directoryCount = parts.components.size();
    if (!parts.endsWithSeparator && directoryCount > 0) --directoryCount;
    for (std::size_t i = 0; i < directoryCount; ++i) {
        const std::string& c = parts.components[i];
        if (c == ".") continue;
        if (c == "..") {
            if (!dir.empty()) dir.pop_back();
            continue;
        }
        std::string host = hostFindEntry(hostJoin(d.root, dir), c).hostName;
        if (host.empty()) return dosErrPathNotFound;
        dir.push_back(host);
        struct stat st;
        if (stat(hostJoin(d.root, dir).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dosErrPathNotFound;
    }
    out.dirComponents = dir;
    out.hostDir = hostJoin(d.root, dir);
    if (directoryCount == parts.components.size()) {
        out.exists = true;   // the path names a directory itself
        return dosOk;
    }
    out.lastComponent = parts.components.back();
    if (out.lastComponent == "." || out.lastComponent == "..") {
        out.hostName = out.lastComponent;
        out.exists = true;
        return dosOk;
    }
    out.hostName = hostFindEntry(out.hostDir, out.lastComponent).hostName;
    out.exists = !out.hostName.empty();
    if (!out.exists) out.hostName = hostNewName(out.lastComponent);
    return dosOk;
}

static bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (toUpperAscii(a[i]) != toUpperAscii(b[i])) return false;
    }
    return true;
}

// Whether hostDir has an entry of exactly this host name.
static bool hasEntry(const std::string& hostDir, const std::string& hostName) {
    struct stat st;
    std::string path = hostDir.back() == '/' ? hostDir + hostName : hostDir + "/" + hostName;
    return lstat(path.c_str(), &st) == 0;
}

static std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = toLowerAscii(c);   // byte by byte: the name is the host's
    return out;
}

// The entry of a directory that may be passed through but not read: the
// component as a host name, as it is and in lower case (the DOS name of a
// lower-case host name), the only lookups possible without a listing.
static HostEntry guessedEntry(const std::string& hostDir, std::string_view component, const std::string& asUtf8) {
    std::string given = asUtf8.empty() ? std::string(component) : asUtf8;
    for (const std::string& name : {given, asciiLower(given)}) {
        if (!hasEntry(hostDir, name)) continue;
        std::string dosName;
        bool plain = hostUtf8ToCp932(name, dosName) && hostIsValidDosName(hostUpper(dosName));
        return {name, plain ? hostUpper(dosName) : hostUpper(component)};
    }
    return {};
}

HostEntry hostFindEntry(const std::string& hostDir, std::string_view component) {
    std::string upper = hostUpper(component);
    // An upper-case ASCII 8.3 host name is always its own DOS name (it sorts
    // before every name equal to it but for case): no listing needed.
    if (hostIsPlainAscii(component) && hostIsValidDosName(upper) && hasEntry(hostDir, upper)) return {upper, upper};
    std::string asUtf8;
    bool converted = !hostIsPlainAscii(component) && hostCp932ToUtf8(component, asUtf8);
    const std::vector<HostEntry>* listing = hostListDirectory(hostDir);
    if (listing == nullptr) return guessedEntry(hostDir, component, converted ? asUtf8 : std::string());
    const std::vector<HostEntry>& entries = *listing;
    for (const auto& e : entries) {
        if (e.dosName == upper) return e;
    }
    for (const auto& e : entries) {
        if (e.hostName == component || (converted && e.hostName == asUtf8)) return e;
    }
    for (const auto& e : entries) {
        if (equalIgnoringAsciiCase(e.hostName, component) || (converted && equalIgnoringAsciiCase(e.hostName, asUtf8))) {
            return e;
        }
    }
    return {};
}

std::string hostNewName(std::string_view component) {
    std::string upper = hostUpper(component);
    std::string utf8;
    if (!hostIsPlainAscii(upper) && hostCp932ToUtf8(upper, utf8)) return utf8;
    return upper;
}

// --- Host paths on the drives ----------------------------------------------------

// The components of an absolute host path, "." parts and doubled slashes
// dropped; false for a relative path or one with a ".." part, which only the
// host can resolve (through links).
static bool lexicalComponents(const std::string& path, std::vector<std::string>& out) {
    out.clear();
    if (path.empty() || path[0] != '/') return false;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..") return false;
        if (!part.empty() && part != ".") out.push_back(part);
        i = j + 1;
    }
    return true;
}

int hostDriveHolding(const std::string& path, std::vector<std::string>& below) {
    int best = -1;
    std::vector<std::string> components;
    for (int i = 0; i < 26; ++i) {
        const Drive& d = hostDrives[i];
        if (!d.present || !componentsBelow(d.root, path, components)) continue;
        if (best < 0 || d.root.size() > hostDrives[best].root.size()) {
            best = i;
            below = components;
        }
    }
    return best;
}

// Whether a text can stand as the last part of a DOS path: no separator and
// no colon (a trail byte 0x5C is no separator).
static bool fitsDosPath(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (isLeadByte(b) && i + 1 < text.size()) {
            ++i;
        } else if (b == '\\' || b == ':' || b == '/') {
            return false;
        }
    }
    return true;
}

int dosHostToDosPath(std::string_view hostPath, std::string& dosPath) {
    dosPath.clear();
    std::string path(hostPath);
    if (path.empty() || path.find('\0') != std::string::npos) return dosErrFileNotFound;
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat named, dirStat;
    bool whole = lstat(path.c_str(), &named) == 0;
    // A directory on the way that may not be searched hides whether the path
    // is there: it cannot be reached, which is not the same as not there.
    if (!whole && errno == EACCES) return dosErrPathNotFound;
    // Placed on the drives is the entry named, or else the directory that
    // holds the last part: a pattern (or a name not there yet), or "." or
    // "..", which keep their DOS form.
    bool entry = whole && hostIsEntryName(last);
    std::string tail;
    if (!entry) {
        if (stat(dir.c_str(), &dirStat) != 0) return errno == EACCES ? dosErrPathNotFound : dosErrFileNotFound;
        if (!S_ISDIR(dirStat.st_mode)) return dosErrFileNotFound;
        tail = whole ? last : hostUpper(hostTextToDos(last, '_'));
        if (!fitsDosPath(tail)) return dosErrPathNotFound;
    }
    // The path as written first (a link in it keeps the place the user sees),
    // then through the real path of its directory (a drive root given through
    // a link is a real path).
    std::vector<std::string> candidates, parts;
    if (lexicalComponents(entry ? path : dir, parts)) candidates.push_back(hostJoin("/", parts));
    std::string real = hostRealPath(dir);
    if (!real.empty()) candidates.push_back(entry ? hostJoin(real, {last}) : real);
    int drive = -1;
    std::vector<std::string> below;
    for (const auto& candidate : candidates) {
        drive = hostDriveHolding(candidate, below);
        if (drive >= 0) break;
    }
    if (drive < 0) return dosErrPathNotFound;

    std::string form(1, static_cast<char>('A' + drive));
    form += ":\\";
    std::vector<std::string> names = hostDosNamesBelow(hostDrives[drive].root, below);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) form += '\\';
        form += names[i];
    }
    if (!tail.empty() || (!entry && !names.empty())) {
        if (!names.empty()) form += '\\';
        form += tail;
    }

    // The DOS path must lead back to what the host path names, or the run
    // would act on something else.
    ResolvedPath back;
    if (hostResolveDosPath(form, back) != dosOk) return dosErrPathNotFound;
    struct stat reached;
    if (entry) {
        if (!back.exists || lstat(hostPathOf(back).c_str(), &reached) != 0 || !hostSameFile(reached, named)) {
            return dosErrPathNotFound;
        }
    } else if (stat(back.hostDir.c_str(), &reached) != 0 || !hostSameFile(reached, dirStat)) {
        return dosErrPathNotFound;
    }
    dosPath = form;
    return dosOk;
}

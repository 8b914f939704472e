// DOS paths: taken apart, resolved to host entries component by component, and expanded to their full form.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/dos.h"
#include "platform/host_drives.h"
#include "platform/host_listings.h"
#include "platform/host_names.h"
#include "platform/host_paths.h"
#include "platform/host_text.h"
#include "platform/hostops.h"
#include "text/dbcs.h"

// Joins a root and components into a host path.
std::string hostJoinPath(const std::string& root, const std::vector<std::string>& components) {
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
        std::vector<std::string> names = hostCurrentDosNames(index);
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
            e = hostFindEntry(hostJoinPath(hostDrives[index].root, hostComponents), c);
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

int hostResolveDosPath(std::string_view path, ResolvedPath& out, bool findLast) {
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
        int failure;
        std::string host = hostFindEntry(hostJoinPath(d.root, dir), c, &failure).hostName;
        if (failure != 0) return failure;
        if (host.empty()) return dosErrPathNotFound;
        dir.push_back(host);
        struct stat st;
        if (stat(hostJoinPath(d.root, dir).c_str(), &st) != 0) return hostDirectoryError(errno);
        if (!S_ISDIR(st.st_mode)) return dosErrPathNotFound;
    }
    out.dirComponents = dir;
    out.hostDir = hostJoinPath(d.root, dir);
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
    if (!findLast) return dosOk;
    int failure;
    out.hostName = hostFindEntry(out.hostDir, out.lastComponent, &failure).hostName;
    if (failure != 0) return failure;
    out.exists = !out.hostName.empty();
    if (!out.exists) out.hostName = hostNewName(out.lastComponent);
    return dosOk;
}

bool hostEqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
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

// The entry of a directory's listing that a component names: by its DOS
// name, else by its host name as it is (or converted from Shift_JIS), else
// by its host name in either case of ASCII letters; nullptr for none.
template <typename Entry>
static const Entry* listedEntryNamed(const std::vector<Entry>& entries, std::string_view component,
                                     const std::string& upper) {
    std::string asUtf8;
    bool converted = !hostIsPlainAscii(component) && hostCp932ToUtf8(component, asUtf8);
    for (const auto& e : entries) {
        if (e.dosName == upper) return &e;
    }
    for (const auto& e : entries) {
        if (e.hostName == component || (converted && e.hostName == asUtf8)) return &e;
    }
    for (const auto& e : entries) {
        if (hostEqualIgnoringAsciiCase(e.hostName, component) || (converted && hostEqualIgnoringAsciiCase(e.hostName, asUtf8))) {
            return &e;
        }
    }
    return nullptr;
}

HostEntry hostFindEntry(const std::string& hostDir, std::string_view component, int* failure) {
    if (failure != nullptr) *failure = 0;
    std::string upper = hostUpper(component);
    // Even an upper-case 8.3 host name needs the listing: a case twin that
    // was there first holds that DOS name.
    HostWanted wanted;
    wanted.lookup = component;
    std::vector<HostNamed> listing;
    if (int err = hostEntriesFor(hostDir, wanted, listing); err != 0) {
        // A directory that may be passed through but not read is looked into
        // by guessing; one whose read fails is not.
        if (err == EACCES) {
            std::string asUtf8;
            bool converted = !hostIsPlainAscii(component) && hostCp932ToUtf8(component, asUtf8);
            return guessedEntry(hostDir, component, converted ? asUtf8 : std::string());
        }
        if (failure != nullptr) *failure = hostDirectoryError(err);
        return {};
    }
    const HostNamed* found = listedEntryNamed(listing, component, upper);
    if (found == nullptr) return {};
    HostEntry e;
    e.hostName = found->hostName;
    e.dosName = found->dosName;
    e.alias = found->alias;
    return e;
}

int dosFindListedEntry(const DosHostDirectory& dir, std::string_view component) {
    const DosDirEntry* found = listedEntryNamed(dir.entries, component, hostUpper(component));
    return found != nullptr ? static_cast<int>(found - dir.entries.data()) : -1;
}

std::string hostNewName(std::string_view component) {
    std::string upper = hostUpper(component);
    std::string utf8;
    if (!hostIsPlainAscii(upper) && hostCp932ToUtf8(upper, utf8)) return utf8;
    return upper;
}

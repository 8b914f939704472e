// Fuzz target for the drive map: any NOXEL_DRIVES value (an '@' in it stands
// for the temporary directory, whose small tree holds a link, a long name and
// a lower-case one) and a current directory chosen among a few. The drives
// are those the entries say (the last entry of a letter wins, "L=" takes a
// drive away, C: is "/" unless an entry says otherwise), every entry not
// used is reported once, each root is absolute and without "." or ".."
// parts, doubled or trailing slashes (the real path where there is one), the
// current drive is the one with the longest root holding the current
// directory, and every file of the tree that has a DOS path leads back from
// it to the same file.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "platform/host_drives.h"
#include "platform/host_fs.h"
#include "platform/host_paths.h"

namespace {

using harness::check;

// The lexical form of an absolute host directory: no ".", "..", empty parts.
std::string lexicalForm(std::string_view dir) {
    std::vector<std::string> parts;
    for (std::size_t i = 0; i <= dir.size();) {
        std::size_t j = std::min(dir.find('/', i), dir.size());
        std::string part(dir.substr(i, j - i));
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

// What the drive map should give: for each letter, whether it is there, its
// root and label; and how many entries are not used.
struct Expected {
    bool present[26] = {};
    std::string root[26];
    std::string label[26];
    std::size_t problems = 0;
};

Expected expectedDrives(std::string_view map) {
    Expected e;
    e.present[2] = true;
    e.root[2] = "/";
    while (!map.empty()) {
        std::size_t end = map.find(';');
        std::string_view entry = map.substr(0, end);
        map = end == std::string_view::npos ? std::string_view() : map.substr(end + 1);
        if (entry.empty()) continue;
        char letter = entry.size() >= 2 ? entry[0] : 0;
        if (letter >= 'a' && letter <= 'z') letter = char(letter - 32);
        if (entry.size() < 2 || entry[1] != '=' || letter < 'A' || letter > 'Z') {
            ++e.problems;
            continue;
        }
        int i = letter - 'A';
        std::string_view value = entry.substr(2);
        std::string dir(value.substr(0, value.find('|')));
        if (dir.empty()) {
            e.present[i] = false;
            continue;
        }
        if (dir[0] != '/') {
            ++e.problems;
            continue;
        }
        std::string real = hostRealPath(dir);
        e.present[i] = true;
        e.root[i] = real.empty() ? lexicalForm(dir) : real;
        std::size_t bar = value.find('|');
        e.label[i] = bar == std::string_view::npos ? std::string() : std::string(value.substr(bar + 1));
    }
    return e;
}

// Whether `path` is `root` or below it.
bool holds(const std::string& root, const std::string& path) {
    if (root == "/") return !path.empty() && path[0] == '/';
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat x, y;
    return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

std::vector<std::string>& treeFiles() {
    static std::vector<std::string> files;
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = false;
    if (!started) {
        harness::start();
        std::string base = harness::driveD();
        std::string sub = harness::treeDirectory("A/B");
        harness::writeHostFile(sub + "/FILE.TXT", "x");
        harness::writeHostFile(sub + "/lower.txt", "x");
        harness::writeHostFile(base + "/A/long file name.text", "x");
        if (symlink("A", (base + "/L").c_str()) != 0) harness::fail("cannot make the link");
        treeFiles() = {sub + "/FILE.TXT", sub + "/lower.txt", base + "/A/long file name.text", base + "/L/B/FILE.TXT",
                       sub, base + "/A"};
        started = true;
    }
    harness::Bytes in{std::string_view(reinterpret_cast<const char*>(data), size)};
    const std::string base = harness::driveD();
    const std::string cwds[] = {base + "/A/B", base + "/A", base, "/", "", base + "/gone"};
    std::string cwd = cwds[in.byte() % 6];
    std::string map;
    for (char c : in.rest) {
        if (c == '\0') break;
        map += c == '@' ? base : std::string(1, c);
    }

    bool placed = hostSetUpDrives(map.c_str(), cwd);
    Expected e = expectedDrives(map);
    check(hostDriveMapProblems.size() == e.problems, "entries not used: " + std::to_string(hostDriveMapProblems.size()));
    int best = -1;
    for (int i = 0; i < 26; ++i) {
        const Drive& d = hostDrives[i];
        std::string letter(1, char('A' + i));
        check(d.present == e.present[i], letter + ": there or not");
        if (!d.present) continue;
        check(d.root == e.root[i], letter + ": root " + d.root);
        check(d.label == e.label[i], letter + ": label");
        check(d.root[0] == '/' && (d.root == "/" || d.root.back() != '/') && d.root.find("//") == std::string::npos,
              letter + ": root form");
        if (holds(d.root, cwd) && (best < 0 || d.root.size() > hostDrives[best].root.size())) best = i;
    }
    check(placed == (best >= 0), "placed");
    if (placed) {
        check(hostCurrentDrive == best, "current drive");
        std::string joined = hostJoinPath(hostDrives[best].root, hostDrives[best].current);
        check(joined == cwd || (joined == "/" && cwd == "/"), "current directory " + joined);
    }

    // Every file of the tree lies on the drive with the longest root that
    // holds it, and one with a DOS path leads back from it to the same file.
    for (const std::string& file : treeFiles()) {
        int holder = -1;
        for (int i = 0; i < 26; ++i) {
            if (hostDrives[i].present && holds(hostDrives[i].root, file) &&
                (holder < 0 || hostDrives[i].root.size() > hostDrives[holder].root.size())) {
                holder = i;
            }
        }
        std::vector<std::string> below;
        check(hostDriveHolding(file, below) == holder, "drive holding " + file);
        std::string dosPath;
        if (holder < 0 || dosHostToDosPath(file, dosPath) != 0) continue;
        ResolvedPath resolved;
        check(hostResolveDosPath(dosPath, resolved) == 0 && resolved.exists, "resolving " + dosPath);
        check(sameFile(hostPathOf(resolved), file), dosPath + " leads to " + hostPathOf(resolved));
    }
    return 0;
}

// End-to-end harness of the companions: runs noxel-mv, noxel-cp (or their
// hooked test builds, or noxel itself) in a temporary tree that drive C: is
// mapped onto, with standard output and standard error captured apart, and
// takes snapshots of every file, directory and link of the tree so that a case
// can compare the whole tree before and after. Data files are written with
// the helpers below: `dat` adds the header line, `L` makes a padded line and
// `J` a NAME.EXT line from a name written NAME.EXT.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/capture.h"
#include "support/e2e.h"

namespace comp {

namespace fs = std::filesystem;

struct Invocation {
    std::string binary;                                      // path of the program
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;    // added to (or replacing) the base environment
    std::string input;                                       // standard input (at most a pipe's worth)
    std::string cwd;                                         // relative to the root; empty: the root
    std::string drives;                                      // NOXEL_DRIVES; empty: "C=<root>"
};

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;   // exit status, or 128 + signal
};

// Everything in a file outside the tree, then the file removed.
inline std::string takeFile(const std::string& path) {
    std::string bytes = e2e::readFile(path);
    unlink(path.c_str());
    return bytes;
}

inline std::string scratchFile() {
    std::string pattern = (fs::temp_directory_path() / "noxel-comp-XXXXXX").string();
    int fd = mkstemp(pattern.data());
    if (fd < 0) std::abort();
    close(fd);
    return pattern;
}

// Starts the program; the caller waits for the returned process.
struct Started {
    pid_t pid = -1;
    std::string outPath, errPath;
};

inline Started start(const std::string& root, const Invocation& inv) {
    std::vector<std::pair<std::string, std::string>> env = {
        {"PATH", "/usr/bin:/bin"}, {"HOME", root}, {"LC_ALL", "C"}, {"TZ", "UTC"},
        {"NOXEL_DRIVES", inv.drives.empty() ? "C=" + root : inv.drives},
    };
    for (const auto& [name, value] : inv.env) {
        bool replaced = false;
        for (auto& e : env) {
            if (e.first == name) {
                e.second = value;
                replaced = true;
            }
        }
        if (!replaced) env.emplace_back(name, value);
    }
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : env) envStrings.push_back(name + "=" + value);
    Started s;
    s.outPath = scratchFile();
    s.errPath = scratchFile();
    int in[2];
    if (pipe(in) != 0) std::abort();
    s.pid = fork();
    if (s.pid == 0) {
        int out = open(s.outPath.c_str(), O_WRONLY | O_TRUNC);
        int err = open(s.errPath.c_str(), O_WRONLY | O_TRUNC);
        dup2(in[0], 0);
        dup2(out, 1);
        dup2(err, 2);
        close(in[0]);
        close(in[1]);
        std::string dir = inv.cwd.empty() ? root : root + "/" + inv.cwd;
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char*> argv{const_cast<char*>(inv.binary.c_str())};
        for (const auto& a : inv.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : envStrings) envp.push_back(e.data());
        envp.push_back(nullptr);
        execve(inv.binary.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(in[0]);
    if (!inv.input.empty() && write(in[1], inv.input.data(), inv.input.size()) < 0) std::abort();
    close(in[1]);
    return s;
}

inline Outcome finish(const Started& s) {
    int raw = 0;
    waitpid(s.pid, &raw, 0);
    Outcome o;
    o.status = capture::statusOf(raw);
    o.out = takeFile(s.outPath);
    o.err = takeFile(s.errPath);
    return o;
}

inline Outcome invoke(const std::string& root, const Invocation& inv) { return finish(start(root, inv)); }

// Every entry below the root: a directory as "path/" with no bytes, a link as
// "path" with "-> target", a file with its bytes.
using Snapshot = std::map<std::string, std::string>;

inline Snapshot snapshot(const std::string& root) {
    Snapshot snap;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = e.path().lexically_relative(root).string();   // links not followed
        if (e.is_symlink()) {
            snap[rel] = "-> " + fs::read_symlink(e.path()).string();
        } else if (e.is_directory()) {
            snap[rel + "/"] = "";
        } else if (!e.is_regular_file()) {
            snap[rel] = "(special)";   // never opened: a FIFO would block
        } else {
            snap[rel] = e2e::readFile(e.path().string());
        }
    }
    return snap;
}

// The entries in which two snapshots differ, one line each, bytes shown
// shortened; empty when they are equal.
inline std::string differences(const Snapshot& actual, const Snapshot& expected) {
    auto shown = [](const Snapshot& s, const std::string& key) {
        auto it = s.find(key);
        if (it == s.end()) return std::string("(none)");
        std::string v = it->second.size() > 120 ? it->second.substr(0, 120) + "..." : it->second;
        return "\"" + v + "\" (" + std::to_string(it->second.size()) + " bytes)";
    };
    std::string out;
    std::map<std::string, int> keys;
    for (const auto& [k, v] : actual) keys[k] = 0;
    for (const auto& [k, v] : expected) keys[k] = 0;
    for (const auto& [k, unused] : keys) {
        auto a = actual.find(k), e = expected.find(k);
        if (a != actual.end() && e != expected.end() && a->second == e->second) continue;
        out += k + ": is " + shown(actual, k) + ", expected " + shown(expected, k) + "\n";
    }
    return out;
}

// Moves an entry of a snapshot (and everything below it, for a directory).
inline void rename(Snapshot& snap, const std::string& from, const std::string& to) {
    Snapshot moved;
    for (auto it = snap.begin(); it != snap.end();) {
        const std::string& key = it->first;
        if (key == from) {
            moved[to] = it->second;
        } else if (key.compare(0, from.size() + 1, from + "/") == 0) {
            moved[to + key.substr(from.size())] = it->second;
        } else {
            ++it;
            continue;
        }
        it = snap.erase(it);
    }
    for (auto& [k, v] : moved) snap[k] = v;
}

// The same, the source kept.
inline void copy(Snapshot& snap, const std::string& from, const std::string& to) {
    Snapshot copied;
    for (const auto& [key, bytes] : snap) {
        if (key == from) copied[to] = bytes;
        if (key.compare(0, from.size() + 1, from + "/") == 0) copied[to + key.substr(from.size())] = bytes;
    }
    for (auto& [k, v] : copied) snap[k] = v;
}

// Lines joined, each ended by CR LF.
inline std::string crlf(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// The header line of NOXEL.DAT in padded form.
inline const std::string header = "NOXEL    DAT  (comment file)";
inline const std::string dottedHeader = "NOXEL.DAT     (comment file)";

// A data file: the padded header line, then the lines.
inline std::string dat(const std::vector<std::string>& lines) {
    std::vector<std::string> all{header};
    all.insert(all.end(), lines.begin(), lines.end());
    return crlf(all);
}

// A padded name field from NAME.EXT (single-byte or whole double-byte names).
inline std::string padded(const std::string& name) {
    std::size_t dot = name.find('.');
    std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    return base + std::string(9 - base.size(), ' ') + ext + std::string(3 - ext.size(), ' ');
}

// A data-file line: name field, then the marker and remark as given.
inline std::string L(const std::string& name, const std::string& tail) { return padded(name) + tail; }
inline std::string J(const std::string& name, const std::string& tail) {
    return name + std::string(12 - name.size(), ' ') + tail;
}

// A tmpfs of its own at `path` (as root), unmounted when the test ends.
struct Mount {
    std::string path;
    bool mounted = false;
    Mount(const std::string& where, const std::string& size) : path(where) {
        fs::create_directories(path);
        mounted = mount("noxel-test", path.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    ~Mount() {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
    }
};

}  // namespace comp

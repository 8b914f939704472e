// Helpers of the companions' tests (their runs go through e2e::runNoxel with
// Run::binary naming noxel-mv, noxel-cp, noxel-find or their hooked builds): snapshots
// of every file, directory and link of a tree, so that a case can compare the
// whole tree before and after (with `nodes`, owner, mode, link count and
// identity as well), and data files written with
// the helpers below: `dat` adds the header line, `L` makes a padded line and
// `J` a NAME.EXT line from a name written NAME.EXT.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/capture.h"
#include "support/e2e.h"
#include "support/text.h"

namespace comp {

namespace fs = std::filesystem;

// Runs a companion (or noxel) to its end in root (or in its subdirectory
// cwd), standard error captured apart; with a time limit, a run still going
// then is killed.
inline e2e::Result companion(const std::string& root, const std::string& binary, std::vector<std::string> args,
                             std::vector<std::pair<std::string, std::string>> env = {},
                             const std::string& drives = "", const std::string& cwd = "", unsigned timeLimit = 0) {
    e2e::Run run;
    run.binary = binary;
    run.args = std::move(args);
    run.env = std::move(env);
    run.drives = drives;
    run.cwd = cwd;
    run.timeLimit = timeLimit;
    run.errApart = true;
    return e2e::runNoxel(root, run);
}

// noxel-find so, a run that hangs ended after a minute (a guard, not a
// measurement).
inline e2e::Result find(const std::string& root, std::vector<std::string> args,
                        std::vector<std::pair<std::string, std::string>> env = {}) {
    return companion(root, NOXEL_FIND_BINARY, std::move(args), std::move(env), "", "", 60);
}

// Runs a program in root with standard output on /dev/full; gives its
// status and standard error.
inline e2e::Result runIntoFullDevice(const std::string& root, const std::string& program, const std::vector<std::string>& args) {
    int err[2];
    if (pipe(err) != 0) std::abort();
    pid_t pid = fork();
    if (pid == 0) {
        int full = open("/dev/full", O_WRONLY);
        dup2(full, 1);
        dup2(err[1], 2);
        close(err[0]);
        if (chdir(root.c_str()) != 0) _exit(126);
        setenv("LC_ALL", "C", 1);
        setenv("NOXEL_DRIVES", ("C=" + root).c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(err[1]);
    e2e::Result r;
    r.err = capture::readAll(err[0]);
    close(err[0]);
    int raw = 0;
    waitpid(pid, &raw, 0);
    r.status = capture::statusOf(raw);
    return r;
}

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

// A fuller picture of a tree, for the cases in which whose file it is and
// which file it is count: every entry's kind, bytes (a link's target),
// permission bits, owner, group, link count (of what is not a directory)
// and identity.
struct Node {
    char kind = 'f';                  // 'f' file, 'd' directory, 'l' link, 's' special
    std::string bytes;
    unsigned mode = 0;
    unsigned uid = 0, gid = 0;
    unsigned long links = 0;
    unsigned long long inode = 0;     // in an expectation, 0: any identity (a file made anew)
    bool operator==(const Node&) const = default;
};
using Nodes = std::map<std::string, Node>;

inline Nodes nodes(const std::string& root) {
    Nodes all;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = e.path().lexically_relative(root).string();
        struct stat st;
        if (lstat(e.path().c_str(), &st) != 0) continue;
        Node n;
        n.mode = st.st_mode & 07777;
        n.uid = st.st_uid;
        n.gid = st.st_gid;
        n.inode = st.st_ino;
        if (S_ISLNK(st.st_mode)) {
            n.kind = 'l';
            n.bytes = fs::read_symlink(e.path()).string();
        } else if (S_ISDIR(st.st_mode)) {
            n.kind = 'd';
        } else if (S_ISREG(st.st_mode)) {
            n.bytes = e2e::readFile(e.path().string());
        } else {
            n.kind = 's';   // never opened: a FIFO would block
        }
        if (n.kind != 'd') n.links = st.st_nlink;
        all[rel] = n;
    }
    return all;
}

inline std::string shown(const Node& n) {
    std::string bytes = n.bytes.size() > 120 ? n.bytes.substr(0, 120) + "..." : n.bytes;
    char meta[96];
    std::snprintf(meta, sizeof meta, "%c %04o %u:%u links %lu inode %llu", n.kind, n.mode, n.uid, n.gid, n.links,
                  n.inode);
    return std::string(meta) + " \"" + bytes + "\" (" + std::to_string(n.bytes.size()) + " bytes)";
}

// The entries in which a tree differs from what is expected, one line each;
// empty when it is as expected.
inline std::string differences(const Nodes& actual, const Nodes& expected) {
    std::map<std::string, int> keys;
    for (const auto& [k, v] : actual) keys[k] = 0;
    for (const auto& [k, v] : expected) keys[k] = 0;
    std::string out;
    for (const auto& [k, unused] : keys) {
        auto a = actual.find(k), e = expected.find(k);
        if (a != actual.end() && e != expected.end()) {
            Node want = e->second;
            if (want.inode == 0) want.inode = a->second.inode;
            if (a->second == want) continue;
        }
        out += k + ": is " + (a == actual.end() ? std::string("(none)") : shown(a->second)) + ", expected " +
               (e == expected.end() ? std::string("(none)") : shown(e->second)) + "\n";
    }
    return out;
}

// The entries of a tree that hold given bytes now, made anew.
inline void rewritten(Nodes& all, const std::string& path, const std::string& bytes) {
    all[path].bytes = bytes;
    all[path].inode = 0;
}

// Moves an entry of a snapshot (and everything below it, for a directory).
template <typename Map>
void rename(Map& snap, const std::string& from, const std::string& to) {
    Map moved;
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
template <typename Map>
void copy(Map& snap, const std::string& from, const std::string& to) {
    Map copied;
    for (const auto& [key, bytes] : snap) {
        if (key == from) copied[to] = bytes;
        if (key.compare(0, from.size() + 1, from + "/") == 0) copied[to + key.substr(from.size())] = bytes;
    }
    for (auto& [k, v] : copied) snap[k] = v;
}

// Runs "mv" or "cp" (the first word of `args`, the operands after it) in
// root, and checks that every entry of the tree afterwards is as before but
// for what `change` moves or copies and the entries `after` gives new bytes
// (the data files). Gives what the run wrote.
inline e2e::Result runComparing(const std::string& root, const std::vector<std::string>& args,
                                const std::function<void(Snapshot&)>& change,
                                const std::vector<std::pair<std::string, std::string>>& after,
                                const std::vector<std::pair<std::string, std::string>>& env) {
    Snapshot expected = snapshot(root);
    change(expected);
    for (const auto& [path, bytes] : after) expected[path] = bytes;
    e2e::Result o = companion(root, args.at(0) == "mv" ? NOXEL_MV_BINARY : NOXEL_CP_BINARY,
                              {args.begin() + 1, args.end()}, env);
    EXPECT_EQ(differences(snapshot(root), expected), "");
    return o;
}

// The header line of NOXEL.DAT in padded form.
inline const std::string header = "NOXEL    DAT  (comment file)";
inline const std::string dottedHeader = "NOXEL.DAT     (comment file)";

// A data file: the padded header line, then the lines.
inline std::string dat(const std::vector<std::string>& lines) {
    std::vector<std::string> all{header};
    all.insert(all.end(), lines.begin(), lines.end());
    return txt::crlf(all);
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

// End-to-end harness: runs the built noxel in a temporary directory tree that
// drive C: is mapped onto, feeding standard input and capturing standard
// output and the exit status. A case is a few lines: files, environment,
// arguments, input, and the bytes and status expected.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/capture.h"

namespace e2e {

namespace fs = std::filesystem;

// A file of the tree (path relative to its root, '/' separated); a path ending
// in '/' makes a directory.
struct File {
    std::string path;
    std::string bytes;
};

struct Run {
    std::vector<File> files;                                 // created before the run
    std::vector<std::pair<std::string, std::string>> env;    // added to the base environment
    std::vector<std::string> args;
    std::string input;                                       // standard input (a pipe)
    std::string cwd;                                         // relative to the root; empty: the root
    std::string drives;                                      // NOXEL_DRIVES; empty: "C=<root>"
    bool unprivileged = false;   // as root, run as the user nobody (so permissions count)
    unsigned timeLimit = 0;      // seconds; a run still going then is killed (SIGALRM); 0: none
    bool measurePeak = false;    // fill peakKb (through the helper peak-of, never as nobody)
};

struct Result {
    std::string out;
    int status = -1;        // exit status, or 128 + signal
    long peakKb = 0;        // the run's peak resident memory, with measurePeak
};

// A fresh directory under the system's temporary directory.
inline std::string makeTree() {
    std::string pattern = (fs::temp_directory_path() / "noxel-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

inline void removeTree(const std::string& root) {
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto& entry : fs::recursive_directory_iterator(root, ec)) {
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root, ec);
}

// Removes its tree when the test ends.
struct Tree {
    std::string root = makeTree();
    Tree() = default;
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    ~Tree() { removeTree(root); }
    std::string path(const std::string& relative) const { return root + "/" + relative; }
};

// The user that unprivileged runs become when the tests run as root.
constexpr uid_t nobodyUid = 65534;
constexpr gid_t nobodyGid = 65534;

// In a child about to run the binary: becomes the user nobody, with no
// supplementary group left from root; false when that fails.
inline bool dropToNobody() {
    return setgroups(0, nullptr) == 0 && setgid(nobodyGid) == 0 && setuid(nobodyUid) == 0;
}

// The binary as the user nobody can run it wherever the checkout lies (a
// fresh clone under a 0700 directory is out of that user's reach): a copy in
// a directory of its own under the system's temporary directory, made once
// per test program and removed when the process that made it ends.
inline const std::string& reachableBinary() {
    struct Copy {
        pid_t owner = getpid();
        std::string dir, path;
        Copy() {
            dir = (fs::temp_directory_path() / "noxel-bin-XXXXXX").string();
            if (mkdtemp(dir.data()) == nullptr) std::abort();
            path = dir + "/noxel";
            std::error_code ec;
            fs::copy_file(NOXEL_BINARY, path, ec);
            if (ec || chmod(path.c_str(), 0755) != 0 || chmod(dir.c_str(), 0755) != 0) std::abort();
        }
        ~Copy() {
            if (getpid() != owner) return;   // a forked child ending: the copy is still in use
            unlink(path.c_str());
            rmdir(dir.c_str());
        }
    };
    static const Copy copy;
    return copy.path;
}

// The binary a run executes: as root an unprivileged run gets the reachable copy.
inline const std::string& binaryFor(bool unprivileged) {
    static const std::string built = NOXEL_BINARY;
    return unprivileged && geteuid() == 0 ? reachableBinary() : built;
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Sets a file's modification time, given in UTC (the harness runs with TZ=UTC).
inline void setTime(const std::string& path, int year, int month, int day, int hour, int minute,
                    int second = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    struct timeval times[2];
    times[0].tv_sec = times[1].tv_sec = timegm(&tm);
    times[0].tv_usec = times[1].tv_usec = 0;
    lutimes(path.c_str(), times);
}

// Lines joined, each ended by CR LF.
inline std::string crlf(std::initializer_list<std::string> lines) {
    std::string s;
    for (const auto& line : lines) s += line + "\r\n";
    return s;
}

inline void createFiles(const std::string& root, const std::vector<File>& files) {
    for (const auto& f : files) {
        if (!f.path.empty() && f.path.back() == '/') {
            fs::create_directories(root + "/" + f.path);
        } else {
            writeFile(root + "/" + f.path, f.bytes);
        }
    }
}

// Runs the binary with a clean environment: PATH, HOME, LC_ALL=C, TZ=UTC and
// NOXEL_DRIVES, then the case's own variables (which may override them).
inline Result runNoxel(const std::string& root, const Run& run) {
    createFiles(root, run.files);
    std::vector<std::pair<std::string, std::string>> env = {
        {"PATH", "/usr/bin:/bin"},
        {"HOME", root},
        {"LC_ALL", "C"},
        {"TZ", "UTC"},
        {"NOXEL_DRIVES", run.drives.empty() ? "C=" + root : run.drives},
    };
    for (const auto& [name, value] : run.env) {
        bool replaced = false;
        for (auto& e : env) {
            if (e.first == name) { e.second = value; replaced = true; }
        }
        if (!replaced) env.emplace_back(name, value);
    }
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : env) envStrings.push_back(name + "=" + value);

    bool dropRoot = run.unprivileged && geteuid() == 0;
    if (dropRoot) chmod(root.c_str(), 0755);
    const std::string& binary = binaryFor(run.unprivileged);
    bool measure = run.measurePeak && !dropRoot;
    std::string peakFile;
    if (measure) {
        peakFile = (fs::temp_directory_path() / "noxel-peak-XXXXXX").string();
        int fd = mkstemp(peakFile.data());
        if (fd < 0) std::abort();
        close(fd);
    }
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::abort();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]); close(in[1]); close(out[0]); close(out[1]);
        std::string dir = run.cwd.empty() ? root : root + "/" + run.cwd;
        if (dropRoot && !dropToNobody()) _exit(125);
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char*> argv{const_cast<char*>(binary.c_str())};
        for (const auto& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : envStrings) envp.push_back(e.data());
        envp.push_back(nullptr);
        signal(SIGPIPE, SIG_DFL);
        if (measure) {
            // The helper starts the program from a small process of its own
            // and passes the time limit on.
            static const std::string helper = NOXEL_PEAK_HELPER;
            std::string limit = std::to_string(run.timeLimit);
            argv.insert(argv.begin(), {const_cast<char*>(helper.c_str()), limit.data(), peakFile.data()});
            execve(helper.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        if (run.timeLimit > 0) alarm(run.timeLimit);
        execve(binary.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    signal(SIGPIPE, SIG_IGN);
    // Feed the input from a child of our own so a large input never blocks us.
    pid_t feeder = fork();
    if (feeder == 0) {
        close(out[0]);
        const char* p = run.input.data();
        std::size_t left = run.input.size();
        while (left > 0) {
            ssize_t n = write(in[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(in[1]);
    Result result;
    result.out = capture::readAll(out[0]);
    close(out[0]);
    int status = 0;
    struct rusage usage = {};
    wait4(pid, &status, 0, &usage);
    if (measure) {
        result.peakKb = std::atol(readFile(peakFile).c_str());
        unlink(peakFile.c_str());
    }
    kill(feeder, SIGKILL);
    waitpid(feeder, nullptr, 0);
    result.status = capture::statusOf(status);
    return result;
}

// Runs a case in a tree of its own.
inline Result runInFreshTree(const Run& run) {
    Tree tree;
    return runNoxel(tree.root, run);
}

// The usage screen as the program shows it (after "Wrong parameter", for
// one); its wording is checked by the diagnostics tests.
inline const std::string& usageScreen() {
    static const std::string text = runInFreshTree({.args = {"-H"}}).out;
    return text;
}

}  // namespace e2e

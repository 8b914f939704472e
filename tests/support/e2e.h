// End-to-end harness: runs the built noxel (or a companion) in a temporary
// directory tree that drive C: is mapped onto, feeding standard input and
// capturing standard output, standard error if asked, and the exit status;
// to its end (runNoxel) or in the background (spawn, then finish). A case is
// a few lines: files, environment, arguments, input, and the bytes and status
// expected.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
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
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/capture.h"
#include "support/text.h"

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
    std::string binary;          // the program run; empty: noxel
    rlim_t fileSizeLimit = 0;    // caps every file the run writes (a write past it fails with EFBIG); 0: none
    rlim_t addressSpaceLimit = 0; // caps the run's address space in bytes (RLIMIT_AS); 0: none
    bool errApart = false;       // standard error captured into Result::err; else inherited
    int umask = -1;              // the run's umask; -1: the test's own (022)
    std::string inputFile;       // standard input read from this file (a path) instead of `input`
};

struct Result {
    std::string out;
    std::string err;        // standard error, with errApart
    int status = -1;        // exit status, or 128 + signal
    long peakKb = 0;        // the run's peak resident memory, with measurePeak
};

// A fresh directory under the system's temporary directory. The fixtures
// made in it get the usual umask 022 whatever the runner's, so that a run as
// the user nobody meets the modes a test gives, not a tighter mask (077) of
// whoever runs the tests.
inline std::string makeTree() {
    umask(022);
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

// A program as the user nobody can run it wherever the checkout lies (a
// fresh clone under a 0700 directory is out of that user's reach): a copy in
// a directory of its own under the system's temporary directory, made once
// per program and test program and removed when the process that made it ends.
inline const std::string& reachableCopy(const std::string& program) {
    struct Copy {
        pid_t owner = getpid();
        std::string dir, path;
        explicit Copy(const std::string& from) {
            dir = (fs::temp_directory_path() / "noxel-bin-XXXXXX").string();
            if (mkdtemp(dir.data()) == nullptr) std::abort();
            path = dir + "/" + fs::path(from).filename().string();
            std::error_code ec;
            fs::copy_file(from, path, ec);
            if (ec || chmod(path.c_str(), 0755) != 0 || chmod(dir.c_str(), 0755) != 0) std::abort();
        }
        Copy(const Copy&) = delete;
        Copy& operator=(const Copy&) = delete;
        ~Copy() {
            if (getpid() != owner) return;   // a forked child ending: the copy is still in use
            unlink(path.c_str());
            rmdir(dir.c_str());
        }
    };
    static std::map<std::string, Copy> copies;
    auto it = copies.find(program);
    if (it == copies.end()) it = copies.try_emplace(program, program).first;
    return it->second.path;
}

// The program a run executes: as root an unprivileged run gets the reachable copy.
inline std::string programFor(const Run& run) {
    std::string program = run.binary.empty() ? std::string(NOXEL_BINARY) : run.binary;
    return run.unprivileged && geteuid() == 0 ? reachableCopy(program) : program;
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

// The name of the i-th file of a numbered tree: F101 for the first.
inline std::string numberedName(int i) { return txt::cat({"F", std::to_string(100 + i)}); }

// A numbered tree: F101.TXT to F<100 + count>.TXT, each holding "x".
inline std::vector<File> numberedFiles(int count) {
    std::vector<File> files;
    for (int i = 1; i <= count; ++i) files.push_back({numberedName(i) + ".TXT", "x"});
    return files;
}

// The lines of entries from..to of a numbered tree in the short listing,
// without a data file.
inline std::string numberedShortLines(int from, int to) {
    std::string s;
    for (int i = from; i <= to; ++i) s += numberedName(i) + "     TXT  *\r\n";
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

// A file of its own under the system's temporary directory, for a result
// that the run leaves outside the tree.
inline std::string scratchFile() {
    std::string pattern = (fs::temp_directory_path() / "noxel-run-XXXXXX").string();
    int fd = mkstemp(pattern.data());
    if (fd < 0) std::abort();
    close(fd);
    return pattern;
}

// Everything in a file outside the tree, then the file removed.
inline std::string takeFile(const std::string& path) {
    std::string bytes = readFile(path);
    unlink(path.c_str());
    return bytes;
}

// Where a run's standard input comes from.
enum class Input {
    fed,    // a pipe holding Run::input, then its end
    none,   // /dev/null
    kept,   // a pipe that the caller writes to (sendInput)
};

// A run started in the background; finish() waits for it.
struct Spawned {
    pid_t pid = -1;
    int outFd = -1;
    int inFd = -1;           // with Input::kept: the writing end of its standard input
    pid_t feeder = -1;       // with Input::fed: the child that writes the input
    std::string errPath;     // with errApart: the file standard error goes to
    std::string peakPath;    // with measurePeak: the file peak-of writes to
    std::string early;       // output read before finish()
    bool ended = false;      // already waited for by endsWithin()
    int waitStatus = 0;
};

// Starts a program in root with a clean environment: PATH, HOME, LC_ALL=C,
// TZ=UTC and NOXEL_DRIVES, then the run's own variables (which may override
// them). As root an unprivileged run becomes the user nobody; a time limit
// ends the run with SIGALRM; a file-size limit is set with SIGXFSZ ignored,
// so that a write past it fails with EFBIG instead of killing the run.
inline Spawned spawn(const std::string& root, const Run& run, Input input = Input::fed) {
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
            if (e.first == name) {
                e.second = value;
                replaced = true;
            }
        }
        if (!replaced) env.emplace_back(name, value);
    }
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : env) envStrings.push_back(name + "=" + value);

    bool dropRoot = run.unprivileged && geteuid() == 0;
    if (dropRoot) chmod(root.c_str(), 0755);
    const std::string program = programFor(run);
    bool measure = run.measurePeak && !dropRoot;
    Spawned s;
    if (measure) s.peakPath = scratchFile();
    if (run.errApart) s.errPath = scratchFile();
    // Close-on-exec, so that no other run inherits the ends of this one's pipes.
    int in[2] = {-1, -1}, out[2];
    if (pipe2(out, O_CLOEXEC) != 0) std::abort();
    if (input != Input::none && pipe2(in, O_CLOEXEC) != 0) std::abort();
    s.pid = fork();
    if (s.pid == 0) {
        if (!run.inputFile.empty()) {
            dup2(open(run.inputFile.c_str(), O_RDONLY), 0);
        } else if (input == Input::none) {
            dup2(open("/dev/null", O_RDONLY), 0);
        } else {
            dup2(in[0], 0);
            close(in[0]);
            close(in[1]);
        }
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        if (run.errApart) dup2(open(s.errPath.c_str(), O_WRONLY | O_TRUNC), 2);
        std::string dir = run.cwd.empty() ? root : root + "/" + run.cwd;
        if (run.umask >= 0) umask(static_cast<mode_t>(run.umask));
        if (dropRoot && !dropToNobody()) _exit(125);
        if (chdir(dir.c_str()) != 0) _exit(126);
        if (run.fileSizeLimit > 0) {
            struct rlimit limit = {run.fileSizeLimit, run.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, SIG_IGN);
        }
        if (run.addressSpaceLimit > 0) {
            struct rlimit limit = {run.addressSpaceLimit, run.addressSpaceLimit};
            setrlimit(RLIMIT_AS, &limit);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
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
            argv.insert(argv.begin(), {const_cast<char*>(helper.c_str()), limit.data(), s.peakPath.data()});
            execve(helper.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        if (run.timeLimit > 0) alarm(run.timeLimit);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    s.outFd = out[0];
    signal(SIGPIPE, SIG_IGN);
    if (input == Input::none) return s;
    close(in[0]);
    if (input == Input::kept) {
        s.inFd = in[1];
        return s;
    }
    // Feed the input from a child of our own so a large input never blocks us.
    s.feeder = fork();
    if (s.feeder == 0) {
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
    return s;
}

// Reads the run's output until it holds `text`; false if the output ends
// first or nothing comes for 30 seconds. What was read stays in s.early.
inline bool readUntil(Spawned& s, const std::string& text) {
    char buf[4096];
    while (s.early.find(text) == std::string::npos) {
        struct pollfd ready = {s.outFd, POLLIN, 0};
        if (poll(&ready, 1, 30000) <= 0) return false;
        ssize_t n = read(s.outFd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        s.early.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

// Writes to the standard input of a run started with Input::kept; `last`
// ends that input.
inline void sendInput(Spawned& s, const std::string& text, bool last = true) {
    if (write(s.inFd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
    if (last) {
        close(s.inFd);
        s.inFd = -1;
    }
}

// Waits for the run and gives back all it wrote and how it ended.
inline Result finish(Spawned s) {
    if (s.inFd >= 0) close(s.inFd);
    Result result;
    result.out = s.early + capture::readAll(s.outFd);
    close(s.outFd);
    int status = s.waitStatus;
    if (!s.ended) waitpid(s.pid, &status, 0);
    if (!s.peakPath.empty()) result.peakKb = std::atol(takeFile(s.peakPath).c_str());
    if (!s.errPath.empty()) result.err = takeFile(s.errPath);
    if (s.feeder > 0) {
        kill(s.feeder, SIGKILL);
        waitpid(s.feeder, nullptr, 0);
    }
    result.status = capture::statusOf(status);
    return result;
}

// Whether the run ends within `seconds`; a run still going then is left
// alone (finish() waits for it).
inline bool endsWithin(Spawned& s, double seconds) {
    for (int waited = 0; waited < seconds * 100; ++waited) {
        if (waitpid(s.pid, &s.waitStatus, WNOHANG) == s.pid) {
            s.ended = true;
            return true;
        }
        usleep(10000);
    }
    return false;
}

// Ends a run that a failed test leaves waiting.
inline void stop(Spawned& s) {
    if (!s.ended) kill(s.pid, SIGKILL);
    finish(s);
}

// readUntil, and a run that never shows the text is stopped, so that a
// failing test leaves no run waiting behind it.
inline bool readUntilOrStop(Spawned& s, const std::string& text) {
    if (readUntil(s, text)) return true;
    stop(s);
    return false;
}

// Runs a program to its end, standard input fed from the run's input.
inline Result runNoxel(const std::string& root, const Run& run) { return finish(spawn(root, run)); }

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

// Pieces of the program run in the test's own process, ends of the run
// included: the exit seam (dosExitHandler) turns an end of the run into a
// status handed back to the caller, with what was written on standard output
// and the files the ended run left open closed.
//
// Two users: the fuzz targets, started once on a drive of their own, and the
// pass tables of tests/, each case on a temporary tree that drive C: is, with
// the run state set as the run sets it before its passes (enterRun). An end
// of the run unwinds the program's stack by an exception: nothing the
// program holds lives on that stack but plain records and descriptors, which
// closeFilesBelow gives back. Only an end on the main thread is caught; one on
// a helper thread ends the test's process, as it would end the run.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/host_console.h"
#include "support/capture.h"

namespace inproc {

// Thrown by the exit handler: the run ended with this status.
struct RunEnded {
    int status;
};

[[noreturn]] inline void throwRunEnded(int status) { throw RunEnded{status}; }

// Runs body; -1 when it returns, else the status the run ended with. The
// exit seam must be set (see CaughtEnds).
template <typename Body>
int exitStatusOf(Body body) {
    try {
        body();
    } catch (const RunEnded& ended) {
        return ended.status;
    }
    return -1;
}

// Sets the exit seam for its lifetime and puts back what was there before:
// a child that a test forks meanwhile still ends as the program does.
struct CaughtEnds {
    void (*before)(int) = dosExitHandler;
    CaughtEnds() { dosExitHandler = throwRunEnded; }
    CaughtEnds(const CaughtEnds&) = delete;
    CaughtEnds& operator=(const CaughtEnds&) = delete;
    ~CaughtEnds() { dosExitHandler = before; }
};

// The descriptors open on regular files below a directory: a pass that
// returns leaves none open (an end of the run through the exit seam may).
inline std::vector<int> filesOpenBelow(const std::string& dir) {
    std::vector<int> open;
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr) return open;
    while (dirent* e = readdir(fds)) {
        int fd = std::atoi(e->d_name);
        if (e->d_name[0] == '.' || fd == dirfd(fds)) continue;
        struct stat st;
        char target[4096];
        std::string link = std::string("/proc/self/fd/") + e->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        std::string_view path(target, std::size_t(n));
        if (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/') open.push_back(fd);
    }
    closedir(fds);
    return open;
}

// After a run ended through the exit seam: its files below dir closed, so
// that no lock it held stays taken and no descriptor is lost.
inline void closeFilesBelow(const std::string& dir) {
    for (int fd : filesOpenBelow(dir)) close(fd);
}

// Makes the file at `path` standard input, nothing of the previous input
// kept (the program's own reading forgets what it had read).
inline bool takeInputFrom(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    bool ok = dup2(fd, 0) == 0;
    close(fd);
    hostForgetInput();
    return ok;
}

// Sends standard output to the file at `path`, made or emptied, everything
// buffered written out first.
inline bool sendOutputTo(const std::string& path) {
    hostFlushAll();
    std::fflush(stdout);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    bool ok = dup2(fd, 1) == 1;
    close(fd);
    return ok;
}

// --- Runs on a temporary tree ------------------------------------------------

// What a run of program pieces did: its standard output, and the status it
// ended with (`returned` when the body returned).
constexpr int returned = -1;
struct Outcome {
    std::string out;
    int status = returned;
};

// An environment variable set (or unset) for a scope, then put back.
struct SetVariable {
    std::string name;
    std::optional<std::string> before;
    SetVariable(const std::string& variable, const char* value) : name(variable) {
        if (const char* old = std::getenv(variable.c_str())) before = old;
        if (value != nullptr) setenv(variable.c_str(), value, 1);
        else unsetenv(variable.c_str());
    }
    SetVariable(const SetVariable&) = delete;
    SetVariable& operator=(const SetVariable&) = delete;
    ~SetVariable() {
        if (before) setenv(name.c_str(), before->c_str(), 1);
        else unsetenv(name.c_str());
    }
};

// Runs body in this process as a run of noxel started with `words` in the
// directory `cwd` of the tree at `root` (relative; empty: the root), drive C:
// being that tree: dosInit with the words, then body, with the exit seam
// set. The C locale and UTC, no NOXEL, NOXEL- or MAN; standard input holds
// `input` and ends, standard output is caught (both through files beside the
// tree, never in it). Afterwards the test's own directory, environment,
// standard input and output are back and the files the run left open below
// the tree are closed.
inline Outcome runOnTree(const std::string& root, const std::vector<std::string>& words,
                         const std::function<void()>& body, const std::string& input = "",
                         const std::string& cwd = "") {
    const std::string inPath = root + ".in", outPath = root + ".out";
    {
        FILE* f = std::fopen(inPath.c_str(), "wb");
        if (f == nullptr || std::fwrite(input.data(), 1, input.size(), f) != input.size() || std::fclose(f) != 0) std::abort();
    }
    char* here = getcwd(nullptr, 0);
    if (here == nullptr || chdir((cwd.empty() ? root : root + "/" + cwd).c_str()) != 0) std::abort();
    SetVariable drives("NOXEL_DRIVES", ("C=" + root).c_str()), locale("LC_ALL", "C"), zone("TZ", "UTC");
    SetVariable name("NOXEL", nullptr), options("NOXEL-", nullptr), man("MAN", nullptr);
    int savedIn = dup(0), savedOut = dup(1);
    if (savedIn < 0 || savedOut < 0 || !takeInputFrom(inPath) || !sendOutputTo(outPath)) std::abort();
    std::vector<std::string> storage{"noxel"};
    storage.insert(storage.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (auto& w : storage) argv.push_back(w.data());
    argv.push_back(nullptr);
    Outcome outcome;
    {
        CaughtEnds seam;
        outcome.status = exitStatusOf([&] {
            dosInit(static_cast<int>(storage.size()), argv.data());
            body();
            hostFlushAll();
        });
    }
    closeFilesBelow(root);
    std::fflush(stdout);
    if (dup2(savedIn, 0) != 0 || dup2(savedOut, 1) != 1) std::abort();
    close(savedIn);
    close(savedOut);
    hostForgetInput();
    int fd = open(outPath.c_str(), O_RDONLY);
    if (fd >= 0) {
        outcome.out = capture::readAll(fd);
        close(fd);
    }
    unlink(inPath.c_str());
    unlink(outPath.c_str());
    if (chdir(here) != 0) std::abort();
    std::free(here);
    return outcome;
}

}  // namespace inproc

// Helpers of the data-file tests: readable line tables ('_' for a blank), a
// case runner that gives back the data file's bytes after the run, and runs
// with a file-size limit or several at once.
#pragma once

#include <poll.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "support/e2e.h"

namespace dfcase {

// '_' stands for a blank, so that tables show every column.
inline std::string b(std::string s) {
    for (char& c : s) if (c == '_') c = ' ';
    return s;
}

// Lines with '_' for blanks, each ended by CR LF.
inline std::string lines(std::initializer_list<std::string> list) {
    std::string s;
    for (const auto& line : list) s += b(line) + "\r\n";
    return s;
}

// What a run left behind.
struct Outcome {
    std::string out;
    int status = -1;
    bool dataExists = false;
    std::string data;          // the data file's bytes
    bool tempExists = false;
};

inline Outcome collect(const e2e::Tree& tree, const e2e::Result& r, const std::string& dataPath,
                       const std::string& tempPath) {
    Outcome o;
    o.out = r.out;
    o.status = r.status;
    o.dataExists = e2e::exists(tree.path(dataPath));
    if (o.dataExists) o.data = e2e::readFile(tree.path(dataPath));
    o.tempExists = e2e::exists(tree.path(tempPath));
    return o;
}

// Runs a case in a fresh tree; dataPath is the data file relative to the root.
inline Outcome runCase(const e2e::Run& run, const std::string& dataPath = "NOXEL.DAT") {
    e2e::Tree tree;
    e2e::Result r = e2e::runNoxel(tree.root, run);
    std::string dir = dataPath.find('/') == std::string::npos ? "" : dataPath.substr(0, dataPath.rfind('/') + 1);
    return collect(tree, r, dataPath, dir + "$$DIR$$.$$$");
}

// A rewrite case: the data file before, the run, its output and status, and
// the data file's bytes afterwards.
struct RewriteCase {
    std::string name;
    std::string data;
    std::vector<std::string> args;
    std::string input;
    std::string out;
    int status;
    std::string after;
};

// Runs each case in a fresh tree holding `files` and the data file; a run
// that ends well leaves no temporary file.
inline void runRewriteCases(const std::vector<RewriteCase>& cases, const std::vector<e2e::File>& files) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Run run;
        run.files = files;
        run.files.push_back({"NOXEL.DAT", c.data});
        run.args = c.args;
        run.input = c.input;
        auto o = runCase(run);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.data, c.after);
        if (c.status == 0) {
            EXPECT_FALSE(o.tempExists);
        }
    }
}

// A run started in the background; finish() waits for it.
struct Spawned {
    pid_t pid = -1;
    int outFd = -1;
    int inFd = -1;           // with keepInput: the writing end of its standard input
    std::string early;       // output read before finish()
    bool ended = false;      // already waited for by endsWithin()
    int waitStatus = 0;
};

// Starts the binary in root like e2e::runNoxel (as the user nobody when the
// run is unprivileged and we are root), standard input empty; a
// positive fileSizeLimit caps the size of every file it writes, with SIGXFSZ
// ignored so that such a write fails with EFBIG instead of killing it.
// With keepInput its standard input is a pipe that the caller writes to.
inline Spawned spawnNoxel(const std::string& root, const e2e::Run& run, rlim_t fileSizeLimit = 0,
                          bool keepInput = false) {
    e2e::createFiles(root, run.files);
    std::vector<std::string> envStrings = {"PATH=/usr/bin:/bin", "HOME=" + root, "LC_ALL=C", "TZ=UTC",
                                           "NOXEL_DRIVES=C=" + root};
    for (const auto& [name, value] : run.env) envStrings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words(run.args);
    const std::string& binary = e2e::binaryFor(run.unprivileged);
    bool dropRoot = run.unprivileged && geteuid() == 0;
    if (dropRoot) chmod(root.c_str(), 0755);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::string dir = run.cwd.empty() ? root : root + "/" + run.cwd;

    // Close-on-exec, so that no other run inherits the ends of this one's pipes.
    int out[2], in[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0) std::abort();
    if (keepInput && pipe2(in, O_CLOEXEC) != 0) std::abort();
    pid_t pid = fork();
    if (pid == 0) {
        if (keepInput) {
            dup2(in[0], 0);
            close(in[0]);
            close(in[1]);
        } else {
            dup2(open("/dev/null", O_RDONLY), 0);
        }
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        if (dropRoot && !e2e::dropToNobody()) _exit(125);
        if (chdir(dir.c_str()) != 0) _exit(126);
        if (fileSizeLimit > 0) {
            struct rlimit limit = {fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, SIG_IGN);
        }
        signal(SIGPIPE, SIG_DFL);
        execve(binary.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    if (keepInput) close(in[0]);
    signal(SIGPIPE, SIG_IGN);
    return {pid, out[0], in[1], {}};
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

inline void sendInput(Spawned& s, const std::string& text, bool last = true) {
    if (write(s.inFd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
    if (last) {
        close(s.inFd);
        s.inFd = -1;
    }
}

inline e2e::Result finish(Spawned s) {
    if (s.inFd >= 0) close(s.inFd);
    e2e::Result result;
    result.out = s.early + capture::readAll(s.outFd);
    close(s.outFd);
    int status = s.waitStatus;
    if (!s.ended) waitpid(s.pid, &status, 0);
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

}  // namespace dfcase

// Pseudo-terminal harness: runs a function or a program in a child whose
// standard input, output and error are the slave side of a fresh pty, so a
// test can type keys, read what the child shows, look at the terminal mode the
// child has set, and collect its exit status.
//
//   pty::Child child = pty::runFunction([] { dosInit(0, nullptr); return dosReadKey(); });
//   pty::readUntil(child, "prompt");
//   pty::writeKeys(child, "y");
//   int status = pty::wait(child);
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/capture.h"

namespace pty {

struct Child {
    pid_t pid = -1;
    int master = -1;       // the parent's side: keys go in, output comes out
    int slave = -1;        // kept open by the parent to read the terminal mode
    termios initialMode{}; // the mode the child started with
    int status = -1;       // exit status, or 128 + signal, once waited for
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&& other) noexcept { *this = std::move(other); }
    Child& operator=(Child&& other) noexcept {
        std::swap(pid, other.pid);
        std::swap(master, other.master);
        std::swap(slave, other.slave);
        std::swap(initialMode, other.initialMode);
        std::swap(status, other.status);
        return *this;
    }
    ~Child();
};

// Environment for the child: the variables to set (NAME=value) after the
// environment is cleared, when `clear` is set, or on top of the parent's.
struct Environment {
    std::vector<std::string> variables;
    bool clear = false;
};

namespace detail {

// In the child: makes the slave the controlling terminal and standard streams.
inline void attachToSlave(int master, int slave) {
    close(master);
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    signal(SIGINT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
}

inline void applyEnvironment(const Environment& env) {
    if (env.clear) clearenv();
    for (const auto& v : env.variables) {
        std::string::size_type eq = v.find('=');
        if (eq == std::string::npos) continue;
        setenv(v.substr(0, eq).c_str(), v.substr(eq + 1).c_str(), 1);
    }
}

// A pty in the usual cooked mode with echo, as a login terminal has it.
inline bool openTerminal(Child& child) {
    termios mode{};
    cfmakeraw(&mode);
    mode.c_iflag = ICRNL | IXON;
    mode.c_oflag = OPOST | ONLCR;
    mode.c_cflag = CS8 | CREAD;
    mode.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
    mode.c_cc[VINTR] = 0x03;
    mode.c_cc[VQUIT] = 0x1C;
    mode.c_cc[VERASE] = 0x7F;
    mode.c_cc[VKILL] = 0x15;
    mode.c_cc[VEOF] = 0x04;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    cfsetispeed(&mode, B38400);
    cfsetospeed(&mode, B38400);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&child.master, &child.slave, nullptr, &mode, &size) != 0) return false;
    tcgetattr(child.slave, &child.initialMode);
    return true;
}

}  // namespace detail

// Runs body() in a child on a new pty, with no drive map from the caller's
// environment unless `env` gives one; its return value is the exit status.
inline Child runFunction(const std::function<int()>& body, const Environment& env = {},
                         const std::string& cwd = {}) {
    Child child;
    if (!detail::openTerminal(child)) return child;
    pid_t pid = fork();
    if (pid == 0) {
        detail::attachToSlave(child.master, child.slave);
        unsetenv("NOXEL_DRIVES");
        detail::applyEnvironment(env);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        _exit(body());
    }
    child.pid = pid;
    return child;
}

// Runs a program (argv[0] is the path) in a child on a new pty.
inline Child runProgram(const std::vector<std::string>& argv, const Environment& env = {},
                        const std::string& cwd = {}) {
    return runFunction(
        [&argv]() -> int {
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        return 127;
    },
        env, cwd);
}

// Types bytes at the terminal.
inline void writeKeys(Child& child, std::string_view keys) {
    while (!keys.empty()) {
        ssize_t n = write(child.master, keys.data(), keys.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        keys.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Reads what the child shows until `needle` has appeared (an empty needle:
// until nothing more arrives for `quiet`), or the timeout passes.
inline std::string readUntil(Child& child, std::string_view needle,
                             std::chrono::milliseconds timeout = std::chrono::milliseconds(5000),
                             std::chrono::milliseconds quiet = std::chrono::milliseconds(200)) {
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (!needle.empty() && out.find(needle) != std::string::npos) return out;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return out;
        if (needle.empty() && left > quiet) left = quiet;
        pollfd p{child.master, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) {
            if (needle.empty()) return out;
            continue;
        }
        char buf[4096];
        ssize_t n = read(child.master, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return out;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

// Everything the child shows until it is quiet for `quiet`.
inline std::string readAvailable(Child& child,
                                 std::chrono::milliseconds quiet = std::chrono::milliseconds(200)) {
    return readUntil(child, {}, quiet * 50, quiet);
}

// The terminal's current mode (as the child has set it).
inline termios terminalMode(const Child& child) {
    termios mode{};
    tcgetattr(child.slave, &mode);
    return mode;
}

// True when the terminal would echo keys and collect them into lines.
inline bool isCooked(const termios& mode) {
    return (mode.c_lflag & ECHO) != 0 && (mode.c_lflag & ICANON) != 0;
}

// Whether two modes agree in everything a program may change.
inline bool sameMode(const termios& a, const termios& b) {
    if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag ||
        a.c_lflag != b.c_lflag) {
        return false;
    }
    return a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME] &&
           a.c_cc[VINTR] == b.c_cc[VINTR];
}

// Waits for the child to end (killing it after the timeout); gives its exit
// status, or 128 + the signal that ended it. Output still unread stays in
// the pty for readAvailable.
inline int wait(Child& child, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    if (child.pid <= 0) return child.status;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int raw = 0;
    for (;;) {
        pid_t r = waitpid(child.pid, &raw, WNOHANG);
        if (r == child.pid) break;
        if (r < 0 && errno != EINTR) {
            child.pid = -1;
            return child.status;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child.pid, SIGKILL);
            waitpid(child.pid, &raw, 0);
            break;
        }
        usleep(5000);
    }
    child.pid = -1;
    child.status = capture::statusOf(raw);
    return child.status;
}

// Whether the child is still running (it has not been waited for).
inline bool running(Child& child) {
    if (child.pid <= 0) return false;
    int raw = 0;
    pid_t r = waitpid(child.pid, &raw, WNOHANG);
    if (r == 0) return true;
    if (r == child.pid) child.status = capture::statusOf(raw);
    child.pid = -1;
    return false;
}

// Polls until the terminal mode satisfies `ready` (the child has switched it),
// or the timeout passes; gives whether it did.
inline bool waitForMode(Child& child, const std::function<bool(const termios&)>& ready,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready(terminalMode(child))) return true;
        usleep(5000);
    }
    return false;
}

inline Child::~Child() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
}

}  // namespace pty

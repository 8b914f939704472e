// The console: standard output through a buffer of our own (written out at
// line ends on a terminal, when full, before every wait for input and at
// exit), keys read raw from a terminal or byte by byte from a pipe, typed
// lines, and the terminal mode put back on every way out.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/host.h"

static bool stdoutTerminal = false;
static bool stdinTerminal = false;
static std::string outBuffer;
static unsigned char outPendingLead = 0;

static termios savedMode;
static volatile sig_atomic_t modeChanged = 0;

static unsigned char inBuffer[4096];
static std::size_t inStart = 0;
static std::size_t inEnd = 0;
static bool inEnded = false;
static bool skipLineFeed = false;   // the last line ended at a CR: an LF after it belongs to it

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void restoreConsole() {
    if (modeChanged) {
        tcsetattr(0, TCSANOW, &savedMode);
        modeChanged = 0;
    }
}

// A break: the terminal mode back, no unfinished file left, status 255,
// nothing else.
static void onInterrupt(int) {
    restoreConsole();
    removeUnfinishedFiles();
    _exit(255);
}

// Termination by a signal: the terminal mode back, no unfinished file left,
// then the signal's own end.
static void onTermination(int sig) {
    restoreConsole();
    removeUnfinishedFiles();
    signal(sig, SIG_DFL);
    raise(sig);
}

static void installHandler(int sig, void (*handler)(int)) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) return;   // e.g. SIGHUP under nohup, SIGINT in a background job
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

void setUpConsole() {
    stdoutTerminal = isatty(1) == 1;
    stdinTerminal = isatty(0) == 1;
    installHandler(SIGINT, onInterrupt);
    // Whatever else ends the run while a key is awaited (a reader of standard
    // output gone, a kill) finds the terminal as the program found it.
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) installHandler(sig, onTermination);
}

std::string consoleBytes(std::string_view text, bool terminal, bool utf8, unsigned char* pendingLead) {
    std::string safe(text);
    if (terminal) {
        for (char& c : safe) {
            unsigned char b = static_cast<unsigned char>(c);
            if ((b < 0x20 && b != '\t' && b != '\r' && b != '\n') || b == 0x7F) c = '?';
        }
    }
    if (!utf8) return safe;
    return cp932ToUtf8Lossy(safe, pendingLead);
}

// Standard output could not be written: the failure line (if it still gets
// through) and status 101.
[[noreturn]] static void consoleWriteFailed() {
    outBuffer.clear();
    restoreConsole();
    writeAll(1, "Runtime error 101 at console output.\r\n");
    removeUnfinishedFiles();
    _exit(101);
}

void dosFlush() {
    if (outBuffer.empty()) return;
    bool ok = writeAll(1, outBuffer);
    outBuffer.clear();
    if (!ok) consoleWriteFailed();
}

void dosWrite(std::string_view text) {
    restoreConsole();
    outBuffer += consoleBytes(text, stdoutTerminal, hostUtf8Locale, &outPendingLead);
    if (outBuffer.size() >= 65536) dosFlush();
}

void dosWriteLine(std::string_view text) {
    dosWrite(text);
    dosWrite("\r\n");
    if (stdoutTerminal) dosFlush();
}

// Refills the input buffer; false at the end of input.
static bool fillInput() {
    if (inEnded) return false;
    for (;;) {
        ssize_t n = read(0, inBuffer, sizeof inBuffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            inEnded = true;
            return false;
        }
        inStart = 0;
        inEnd = static_cast<std::size_t>(n);
        return true;
    }
}

// The next input byte, -1 at the end of input.
static int nextInputByte() {
    for (;;) {
        if (inStart == inEnd && !fillInput()) return -1;
        unsigned char b = inBuffer[inStart++];
        if (skipLineFeed) {
            skipLineFeed = false;
            if (b == '\n') continue;
        }
        return b;
    }
}

// Raw mode for one key: no echo, no line collection, no signals from keys
// (Ctrl-C arrives as the byte 0x03), CR not turned into LF.
static void enterRawMode() {
    if (tcgetattr(0, &savedMode) != 0) return;
    termios raw = savedMode;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    modeChanged = 1;
    if (tcsetattr(0, TCSANOW, &raw) != 0) modeChanged = 0;
}

int dosReadKey() {
    // Raw before the prompt is out, so that no key typed at the prompt is
    // echoed or held for a line; it stays raw while key follows key (keys a
    // question swallows), until the program writes or reads a line again.
    if (stdinTerminal && inStart == inEnd && !modeChanged) enterRawMode();
    dosFlush();
    int b = nextInputByte();
    if (b == 0x03) {
        restoreConsole();
        removeUnfinishedFiles();
        _exit(255);
    }
    return b;
}

void dosReadConsoleLine(Text& line) {
    restoreConsole();
    dosFlush();
    std::string typed;
    for (;;) {
        int b = nextInputByte();
        if (b < 0 || b == '\n') break;
        if (b == '\r') {
            skipLineFeed = true;
            break;
        }
        typed += static_cast<char>(b);
    }
    assign(line, hostTextToDos(typed));
}

// Console output: standard output through a buffer of our own, prompts shown on the terminal, the terminal mode put back.
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/dos.h"
#include "platform/host_console.h"
#include "platform/host_locks.h"
#include "platform/host_run.h"
#include "platform/host_text.h"

HostConsole hostConsole;

static std::string outBuffer;
static unsigned char outPendingLead = 0;
static std::string_view outLineEnd = "\r\n";
static unsigned char screenPendingLead = 0;
// Where in outBuffer the bytes of hostConsole.shownLine begin; npos when some
// of them are written out already.
static std::size_t promptStart = 0;
// Prompts are short; a partial line longer than this is no prompt to repeat.
static constexpr std::size_t shownLineLimit = 4096;
// The host names written into the open line: where each stands in
// hostConsole.shownLine (there as DOS text) and how the terminal shows it.
struct ShownHostName {
    std::size_t at = 0;
    std::size_t length = 0;
    std::string screen;
};
static std::vector<ShownHostName> shownHostNames;

bool hostWriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string_view hostConsoleLineEnd(bool terminal) {
    return hostUtf8Locale && !terminal ? std::string_view("\n") : std::string_view("\r\n");
}

void hostRestoreConsole() {
    if (hostConsole.modeChanged) {
        tcsetattr(0, TCSANOW, &hostConsole.savedMode);
        hostConsole.modeChanged = 0;
    }
}

// Whether the interrupt signal was ignored when the run began (a background
// job, or a caller that wants no interrupts): a break then ends with 255.
static volatile sig_atomic_t interruptIgnored = 0;

// A break: the terminal mode back, no unfinished file left, the prompt's
// line ended so that what follows starts on a line of its own, nothing else.
// An interrupt from the terminal then ends the process by SIGINT itself, as
// every interrupted program ends, so that a shell stops its loop and make or
// xargs stop; a break byte read from a pipe or a file ends it with 255.
[[noreturn]] void hostBreakRun(bool fromTerminal) {
    hostRestoreConsole();
    hostRemoveUnfinishedFiles();
    int fd = hostConsole.breakLineFd;
    if (fd >= 0) hostWriteAll(fd, "\r\n");
    if (fromTerminal && !interruptIgnored) {
        struct sigaction byDefault{};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        sigaction(SIGINT, &byDefault, nullptr);
        raise(SIGINT);   // pending while the handler runs: delivered at the unblocking
        sigset_t interrupt;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
    }
    // The exit seam takes a break read from input as it takes an exit.
    if (!fromTerminal && dosExitHandler != nullptr) dosExitHandler(255);
    _exit(255);
}

[[noreturn]] static void onInterrupt(int) { hostBreakRun(true); }

// Termination by a signal: the terminal mode back, no unfinished file left,
// then the signal's own end.
static void onTermination(int sig) {
    hostRestoreConsole();
    hostRemoveUnfinishedFiles();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Installs a handler unless the signal is ignored; false when it is.
static bool installHandler(int sig, void (*handler)(int)) {
    struct sigaction old{};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) return false;   // e.g. SIGHUP under nohup, SIGINT in a background job
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    return true;
}

void hostSetUpConsole() {
    hostConsole.stdoutTerminal = isatty(1) == 1;
    hostConsole.stdinTerminal = isatty(0) == 1;
    hostConsole.screenFd = hostConsole.stdoutTerminal ? 1
                           : isatty(2) == 1           ? 2
                                                      : -1;
    outLineEnd = hostConsoleLineEnd(hostConsole.stdoutTerminal);
    interruptIgnored = installHandler(SIGINT, onInterrupt) ? 0 : 1;
    // Whatever else ends the run while a key is awaited (a reader of standard
    // output gone, a kill) finds the terminal as the program found it.
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) installHandler(sig, onTermination);
}

void hostAppendConsoleBytes(std::string& out, std::string_view text, bool terminal, bool utf8, unsigned char* pendingLead) {
    // Plain ASCII with no lead byte carried over is the same in UTF-8.
    if (utf8 && (pendingLead == nullptr || *pendingLead == 0) && hostIsPlainAscii(text)) utf8 = false;
    if (!utf8) {
        std::size_t start = out.size();
        out.append(text);
        if (terminal) {
            for (std::size_t i = start; i < out.size(); ++i) {
                unsigned char b = static_cast<unsigned char>(out[i]);
                if ((b < 0x20 && b != '\t' && b != '\r' && b != '\n') || b == 0x7F) out[i] = '?';
            }
        }
        return;
    }
    if (!terminal) {
        hostAppendCp932AsUtf8(out, text, pendingLead);
        return;
    }
    std::string safe;
    hostAppendConsoleBytes(safe, text, terminal, false, nullptr);
    hostAppendCp932AsUtf8(out, safe, pendingLead);
}

std::string hostConsoleBytes(std::string_view text, bool terminal, bool utf8, unsigned char* pendingLead) {
    std::string out;
    hostAppendConsoleBytes(out, text, terminal, utf8, pendingLead);
    return out;
}

int dosWindowRows() {
    winsize size{};
    if (isatty(1) != 1 || ioctl(1, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_row;
}

// Columns of the terminal fd, 80 when unknown.
int hostWindowColumns(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
}

// Standard output could not be written: why, on standard error (as other
// programs say it there), the failure line (if it still gets through) and
// status 101.
[[noreturn]] static void consoleWriteFailed() {
    int why = errno;
    outBuffer.clear();
    hostRestoreConsole();
    bool terminal = isatty(2) == 1;
    std::string said = hostProgramName + ": write error: " + std::strerror(why);
    hostWriteAll(2, hostConsoleBytes(said, terminal, false, nullptr) + std::string(hostConsoleLineEnd(terminal)));
    hostWriteAll(1, "Runtime error 101 at console output.");
    hostWriteAll(1, outLineEnd);
    hostRemoveUnfinishedFiles();
    _exit(101);
}

// Whether a prompt is shown on the terminal alone, off standard output:
// standard output is no terminal, the keys come from one, and standard error
// is that terminal.
static bool promptsOffOutput() {
    return !hostConsole.stdoutTerminal && hostConsole.stdinTerminal && hostConsole.screenFd == 2;
}

// Writes out the buffer; with `holdPrompt` a line left open that may be a
// prompt to be taken off standard output stays in it.
static void writeOut(bool holdPrompt) {
    std::size_t end = outBuffer.size();
    bool holding = holdPrompt && promptsOffOutput() && !hostConsole.shownLine.empty() && promptStart <= end;
    if (holding) end = promptStart;
    if (end == 0) return;
    // A line left open on the terminal is a prompt: raw before it shows, so
    // that no key typed at it is echoed or edited by the terminal itself
    // before the program reads it.
    if (hostConsole.stdoutTerminal && hostConsole.stdinTerminal && !hostConsole.shownLine.empty() && !hostConsole.modeChanged) hostEnterRawMode();
    bool ok = hostWriteAll(1, std::string_view(outBuffer).substr(0, end));
    outBuffer.erase(0, end);
    promptStart = holding || hostConsole.shownLine.empty() ? 0 : std::string::npos;
    if (!ok) consoleWriteFailed();
}

void dosFlush() { writeOut(true); }

void hostFlushAll() { writeOut(false); }

// Shows DOS text on the terminal of the prompts, made safe and converted.
static void showOnScreen(std::string_view text) {
    hostWriteAll(hostConsole.screenFd, hostConsoleBytes(text, true, hostUtf8Locale, &screenPendingLead));
}

// Before a wait for input from the terminal while standard output goes
// elsewhere (a pipe, a file): the prompt leaves standard output and is shown
// on the terminal alone, and so is what follows it up to its line end (the
// answer), so that captured output holds the output only.
void hostShowPromptOnScreen() {
    if (!promptsOffOutput() || hostConsole.diverted || hostConsole.shownLine.empty()) return;
    if (promptStart <= outBuffer.size()) {
        outBuffer.resize(promptStart);
        outPendingLead = 0;   // a lead byte held back was the prompt's
    }
    screenPendingLead = 0;
    std::string_view line = hostConsole.shownLine;
    std::size_t at = 0;
    for (const ShownHostName& name : shownHostNames) {
        showOnScreen(line.substr(at, name.at - at));
        hostWriteAll(hostConsole.screenFd, name.screen);
        at = name.at + name.length;
    }
    showOnScreen(line.substr(at));
    hostConsole.diverted = true;
}

// The open line is forgotten: nothing of it is a prompt to show any more.
static void forgetShownLine() {
    hostConsole.shownLine.clear();
    shownHostNames.clear();
}

void hostEndPromptLine() {
    hostConsole.diverted = false;
    forgetShownLine();
    promptStart = outBuffer.size();
}

// A host name as a terminal may show it: every character the locale can show
// as it is, each byte of anything else (a control byte, a byte that is no
// character of the locale) as '?'.
static std::string terminalFormOfHostName(std::string_view name) {
    std::string out;
    std::mbstate_t state{};
    for (std::size_t i = 0; i < name.size();) {
        HostChar c = hostNextChar(name, i, state);
        if (c.printable) {
            out.append(name.substr(i, c.size));
        } else {
            out.append(c.size, '?');
        }
        i += c.size;
    }
    return out;
}

// The writers' locks held now, and how much output may wait meanwhile.
static int outputHolds = 0;
constexpr std::size_t heldOutputLimit = std::size_t(1) << 20;

// Output goes out once this much is buffered.
static std::size_t flushThreshold() { return outputHolds > 0 ? heldOutputLimit : 65536; }

void hostHoldOutput(bool hold) {
    outputHolds += hold ? 1 : -1;
    if (outputHolds == 0) dosFlush();
}

void dosWriteHostName(std::string_view hostName) {
    hostRestoreConsole();
    std::string screen = terminalFormOfHostName(hostName);
    if (hostConsole.diverted) {
        hostWriteAll(hostConsole.screenFd, screen);
        return;
    }
    // In the open line it stands as DOS text, for the line editor's columns.
    std::string dos = hostTextToDos(screen);
    if (hostConsole.shownLine.size() + dos.size() > shownLineLimit) {
        forgetShownLine();
        promptStart = outBuffer.size();
    }
    if (dos.size() <= shownLineLimit) {
        shownHostNames.push_back({hostConsole.shownLine.size(), dos.size(), screen});
        hostConsole.shownLine += dos;
    }
    outBuffer += hostConsole.stdoutTerminal ? screen : std::string(hostName);
    if (outBuffer.size() >= flushThreshold()) dosFlush();
}

// The terminal that shows the prompt now waiting, -1 for none.
int hostPromptFd() {
    if (hostConsole.diverted) return 2;
    if (hostConsole.stdoutTerminal && !hostConsole.shownLine.empty()) return 1;
    return -1;
}

void dosWrite(std::string_view text) {
    hostRestoreConsole();
    if (hostConsole.diverted) {   // the answer to a prompt shown on the terminal alone
        showOnScreen(text);
        return;
    }
    if (hostConsole.shownLine.size() + text.size() > shownLineLimit) {   // the latest part counts
        forgetShownLine();
        promptStart = outBuffer.size();
    }
    if (text.size() <= shownLineLimit) hostConsole.shownLine += text;
    hostAppendConsoleBytes(outBuffer, text, hostConsole.stdoutTerminal, hostUtf8Locale, &outPendingLead);
    if (outBuffer.size() >= flushThreshold()) dosFlush();
}

// The host's line end: CR LF on a terminal (right in every terminal mode) and
// in the C locale, LF on a pipe or file under a UTF-8 locale.
void dosWriteLine(std::string_view text) {
    dosWrite(text);
    if (hostConsole.diverted) {
        showOnScreen("\r\n");
    } else {
        hostAppendConsoleBytes(outBuffer, outLineEnd, hostConsole.stdoutTerminal, hostUtf8Locale, &outPendingLead);
    }
    hostEndPromptLine();
    if ((hostConsole.stdoutTerminal && outputHolds == 0) || outBuffer.size() >= flushThreshold()) dosFlush();
}

void dosWriteDialogueLine(std::string_view text) {
    dosWrite(text);
    hostShowPromptOnScreen();
    dosWriteLine();
}

bool hostIsModeChar(int b, int which) {
    cc_t c = hostConsole.savedMode.c_cc[which];
    return c != _POSIX_VDISABLE && b == c;
}

// Raw mode for keys and edited lines: no echo, no line collection, no
// signals from keys (Ctrl-C arrives as the byte 0x03), CR not turned into LF.
void hostEnterRawMode() {
    if (tcgetattr(0, &hostConsole.savedMode) != 0) return;
    termios raw = hostConsole.savedMode;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    hostConsole.modeChanged = 1;
    if (tcsetattr(0, TCSANOW, &raw) != 0) hostConsole.modeChanged = 0;
}

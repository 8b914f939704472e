// The console: standard output through a buffer of our own (written out at
// line ends on a terminal, when full, before every wait for input and at
// exit), keys read raw from a terminal or byte by byte from a pipe, typed
// lines (edited on a terminal), prompts also shown on the terminal when
// standard output goes elsewhere, and the terminal mode put back on every
// way out.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cwchar>
#include <vector>

#include "platform/host.h"

static bool stdoutTerminal = false;
static bool stdinTerminal = false;
static std::string outBuffer;
static unsigned char outPendingLead = 0;
static std::string_view outLineEnd = "\r\n";

// The terminal on which prompts and typed lines are seen: standard output
// when it is a terminal, else standard error when that is one; -1 for none.
static int screenFd = -1;
// The text written to standard output since its last line end or the last
// typed line: the prompt, when the program waits for input.
static std::string shownLine;
// Standard output is no terminal and the prompt awaiting a key or a line is
// being shown on standard error too, up to the end of its line.
static bool mirroring = false;
static unsigned char screenPendingLead = 0;
// Where a break writes its line end while a prompt is waiting (-1: nowhere).
static volatile sig_atomic_t breakLineFd = -1;
// The user ended typed input at the terminal: no more lines are asked for.
static bool typingEnded = false;

static termios savedMode;
static volatile sig_atomic_t modeChanged = 0;

static unsigned char inBuffer[4096];
static std::size_t inStart = 0;
static std::size_t inEnd = 0;
static bool inEnded = false;
static bool skipLineFeed = false;   // the last line ended at a CR: an LF after it belongs to it

static void enterRawMode();

// Longest line that can be typed at a terminal: a remark's room.
static constexpr std::size_t typedLineLimit = 80;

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
    if (modeChanged) {
        tcsetattr(0, TCSANOW, &savedMode);
        modeChanged = 0;
    }
}

// A break: the terminal mode back, no unfinished file left, the prompt's
// line ended so that what follows starts on a line of its own, status 255,
// nothing else.
[[noreturn]] static void breakRun() {
    hostRestoreConsole();
    hostRemoveUnfinishedFiles();
    int fd = breakLineFd;
    if (fd >= 0) hostWriteAll(fd, "\r\n");
    _exit(255);
}

static void onInterrupt(int) { breakRun(); }

// Termination by a signal: the terminal mode back, no unfinished file left,
// then the signal's own end.
static void onTermination(int sig) {
    hostRestoreConsole();
    hostRemoveUnfinishedFiles();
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

void hostSetUpConsole() {
    stdoutTerminal = isatty(1) == 1;
    stdinTerminal = isatty(0) == 1;
    screenFd = stdoutTerminal ? 1 : isatty(2) == 1 ? 2 : -1;
    outLineEnd = hostConsoleLineEnd(stdoutTerminal);
    installHandler(SIGINT, onInterrupt);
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
    std::string safe;
    hostAppendConsoleBytes(safe, text, terminal, false, nullptr);
    out += hostCp932ToUtf8Lossy(safe, pendingLead);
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
static int windowColumns(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
}

// Standard output could not be written: the failure line (if it still gets
// through) and status 101.
[[noreturn]] static void consoleWriteFailed() {
    outBuffer.clear();
    hostRestoreConsole();
    hostWriteAll(1, "Runtime error 101 at console output.");
    hostWriteAll(1, outLineEnd);
    hostRemoveUnfinishedFiles();
    _exit(101);
}

void dosFlush() {
    if (outBuffer.empty()) return;
    // A line left open on the terminal is a prompt: raw before it shows, so
    // that no key typed at it is echoed or edited by the terminal itself
    // before the program reads it.
    if (stdoutTerminal && stdinTerminal && !shownLine.empty() && !modeChanged) enterRawMode();
    bool ok = hostWriteAll(1, outBuffer);
    outBuffer.clear();
    if (!ok) consoleWriteFailed();
}

// Shows DOS text on the terminal of the prompts, made safe and converted.
static void showOnScreen(std::string_view text) {
    hostWriteAll(screenFd, hostConsoleBytes(text, true, hostUtf8Locale, &screenPendingLead));
}

// Before a wait for input from the terminal while standard output goes
// elsewhere: the prompt is shown on the terminal as well, and what follows
// it up to its line end.
static void showPromptOnScreen() {
    if (stdoutTerminal || !stdinTerminal || screenFd != 2 || mirroring || shownLine.empty()) return;
    screenPendingLead = 0;
    showOnScreen(shownLine);
    mirroring = true;
}

// The terminal that shows the prompt now waiting, -1 for none.
static int promptFd() {
    if (mirroring) return 2;
    if (stdoutTerminal && !shownLine.empty()) return 1;
    return -1;
}

// Prompts are short; a partial line longer than this is no prompt to repeat.
static constexpr std::size_t shownLineLimit = 4096;

void dosWrite(std::string_view text) {
    hostRestoreConsole();
    hostAppendConsoleBytes(outBuffer, text, stdoutTerminal, hostUtf8Locale, &outPendingLead);
    if (mirroring) showOnScreen(text);
    if (shownLine.size() + text.size() > shownLineLimit) shownLine.clear();   // the latest part counts
    if (text.size() <= shownLineLimit) shownLine += text;
    if (outBuffer.size() >= 65536) dosFlush();
}

// The host's line end: CR LF on a terminal (right in every terminal mode) and
// in the C locale, LF on a pipe or file under a UTF-8 locale.
void dosWriteLine(std::string_view text) {
    dosWrite(text);
    hostAppendConsoleBytes(outBuffer, outLineEnd, stdoutTerminal, hostUtf8Locale, &outPendingLead);
    if (mirroring) {
        showOnScreen("\r\n");
        mirroring = false;
    }
    shownLine.clear();
    if (stdoutTerminal || outBuffer.size() >= 65536) dosFlush();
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

// Gives back the byte that nextInputByte has just returned.
static void unreadInputByte() { --inStart; }

// The next input byte if one arrives within the time, -2 if none does.
static int nextInputByteWithin(int milliseconds) {
    if (inStart == inEnd && !inEnded) {
        pollfd p{0, POLLIN, 0};
        int r;
        while ((r = poll(&p, 1, milliseconds)) < 0 && errno == EINTR) {}
        if (r == 0) return -2;
    }
    return nextInputByte();
}

// Raw mode for keys and edited lines: no echo, no line collection, no
// signals from keys (Ctrl-C arrives as the byte 0x03), CR not turned into LF.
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
    showPromptOnScreen();
    breakLineFd = promptFd();
    int b = nextInputByte();
    if (b == 0x03) breakRun();
    breakLineFd = -1;
    return b;
}

bool dosTypingEnded() { return typingEnded; }

// --- The line editor of typed lines on a terminal ------------------------------

// One typed character: its DOS bytes and the columns it takes.
struct TypedChar {
    std::string bytes;
    int width = 1;
};

// The editing keys that escape sequences and control keys stand for.
enum EditKey { keyNone, keyLeft, keyRight, keyHome, keyEnd, keyDelete };

// What the terminal sends after ESC: a CSI or SS3 sequence for a cursor or
// editing key, or one more byte (Alt with a key). The whole sequence is read
// and only its meaning kept; a lone ESC means nothing.
static EditKey readEscapeSequence() {
    constexpr int wait = 50;   // the bytes of one sequence arrive together
    int b = nextInputByteWithin(wait);
    if (b < 0) return keyNone;
    if (b == 0x1B) {           // ESC ESC ...: the second one starts the sequence
        unreadInputByte();
        return keyNone;
    }
    if (b == 'O') {
        b = nextInputByteWithin(wait);
        switch (b) {
        case 'D': return keyLeft;
        case 'C': return keyRight;
        case 'H': return keyHome;
        case 'F': return keyEnd;
        default: return keyNone;
        }
    }
    if (b != '[') return keyNone;
    std::string parameters;
    for (;;) {
        b = nextInputByteWithin(wait);
        if (b < 0) return keyNone;
        if (b >= 0x20 && b <= 0x3F) {
            if (parameters.size() < 16) parameters += static_cast<char>(b);
            continue;
        }
        if (b < 0x40 || b > 0x7E) {     // not a sequence after all: the byte is a key of its own
            unreadInputByte();
            return keyNone;
        }
        break;
    }
    std::string first = parameters.substr(0, parameters.find(';'));
    switch (b) {
    case 'D': return keyLeft;
    case 'C': return keyRight;
    case 'H': return keyHome;
    case 'F': return keyEnd;
    case '~':
        if (first == "1" || first == "7") return keyHome;
        if (first == "4" || first == "8") return keyEnd;
        if (first == "3") return keyDelete;
        return keyNone;
    default: return keyNone;
    }
}

// Columns a DOS character takes on the terminal: its bytes in the C locale
// (a Shift_JIS terminal shows a double-byte character two columns wide), its
// width as the locale knows it on a UTF-8 locale.
static int displayWidth(const std::string& dos) {
    if (!hostUtf8Locale) return static_cast<int>(dos.size());
    std::string shown = hostCp932ToUtf8Lossy(dos, nullptr);
    std::mbstate_t state{};
    wchar_t wide = 0;
    std::size_t n = std::mbrtowc(&wide, shown.data(), shown.size(), &state);
    if (n == 0 || n > shown.size()) return 1;
    int width = wcwidth(wide);
    return width < 0 ? 1 : width;
}

// The rest of the character that starts with byte b, as DOS bytes: a UTF-8
// character converted (one without a Shift_JIS form becomes '?'), or a
// Shift_JIS character as it is. Empty when it is no character to keep.
static std::string readTypedChar(int b) {
    std::string bytes(1, static_cast<char>(b));
    if (hostUtf8Locale) {
        int more = b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : 0;
        for (; more > 0; --more) {
            int next = nextInputByte();
            if (next < 0) break;
            if ((next & 0xC0) != 0x80) {
                unreadInputByte();
                break;
            }
            bytes += static_cast<char>(next);
        }
        return hostUtf8ToCp932Lossy(bytes, '?');
    }
    if (isLeadByte(static_cast<unsigned char>(b))) {
        int next = nextInputByte();
        if (next < 0x40 || next == 0x7F) {   // a lead byte alone would break the text
            if (next >= 0) unreadInputByte();
            return {};
        }
        bytes += static_cast<char>(next);
    }
    return bytes;
}

// A line being edited and how it stands on the terminal.
struct LineEditor {
    std::vector<TypedChar> chars;
    std::size_t cursor = 0;    // characters before the cursor
    std::size_t first = 0;     // first character shown
    int startColumn = 0;       // where the typed text begins on its row
    int shownWidth = 0;        // columns of typed text shown at the last redraw
    int cursorColumn = 0;      // the cursor's column after startColumn
    std::size_t byteCount = 0;
};

static int widthOf(const LineEditor& e, std::size_t from, std::size_t to) {
    int w = 0;
    for (std::size_t i = from; i < to; ++i) w += e.chars[i].width;
    return w;
}

// Draws the typed text after the prompt on the prompt's row, scrolled
// sideways when it does not fit: back to the start of the text, the visible
// characters, blanks over what is left of the last drawing, back to the
// cursor. Only backspaces move the cursor, so any terminal follows.
static void redrawLine(LineEditor& e) {
    int area = windowColumns(screenFd) - 1 - e.startColumn;
    if (area < 4) area = 4;
    if (e.cursor < e.first) e.first = e.cursor;
    while (e.first < e.cursor && widthOf(e, e.first, e.cursor) > area - 1) ++e.first;
    while (e.first > 0 && widthOf(e, e.first - 1, e.chars.size()) <= area - 1) --e.first;
    std::string out(static_cast<std::size_t>(e.cursorColumn), '\b');
    int shown = 0;
    int cursorAt = 0;
    for (std::size_t i = e.first; i < e.chars.size(); ++i) {
        if (shown + e.chars[i].width > area) break;
        if (i == e.cursor) cursorAt = shown;
        out += hostConsoleBytes(e.chars[i].bytes, true, hostUtf8Locale, nullptr);
        shown += e.chars[i].width;
    }
    if (e.cursor == e.chars.size()) cursorAt = shown;
    int blanks = e.shownWidth > shown ? e.shownWidth - shown : 0;
    out.append(static_cast<std::size_t>(blanks), ' ');
    out.append(static_cast<std::size_t>(shown + blanks - cursorAt), '\b');
    hostWriteAll(screenFd, out);
    e.shownWidth = shown;
    e.cursorColumn = cursorAt;
}

static void eraseChars(LineEditor& e, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) e.byteCount -= e.chars[i].bytes.size();
    e.chars.erase(e.chars.begin() + static_cast<std::ptrdiff_t>(from), e.chars.begin() + static_cast<std::ptrdiff_t>(to));
}

// Whether b is the terminal's own character for a function (erase, kill,
// end of input, interrupt), when it has one.
static bool isModeChar(int b, int which) {
    cc_t c = savedMode.c_cc[which];
    return c != _POSIX_VDISABLE && b == c;
}

// Reads one line from the terminal in raw mode, showing it as it is edited:
// left, right, home, end (also Ctrl-B, F, A, E), backspace and delete over
// whole characters, Ctrl-U and Ctrl-K to erase before and after the cursor.
// Escape sequences and other control keys are taken for their meaning or
// dropped, never kept in the text. Ctrl-D on an empty line ends the typing;
// Ctrl-C breaks. The text can hold at most typedLineLimit bytes.
static std::string editLine() {
    LineEditor e;
    int promptWidth = 0;
    for (std::size_t i = 0; i < shownLine.size(); ++i) {
        std::size_t n = isLeadByte(static_cast<unsigned char>(shownLine[i])) && i + 1 < shownLine.size() ? 2 : 1;
        promptWidth += displayWidth(shownLine.substr(i, n));
        i += n - 1;
    }
    e.startColumn = promptWidth % windowColumns(screenFd);
    breakLineFd = screenFd;
    for (;;) {
        int b = nextInputByte();
        if (b < 0) {
            typingEnded = true;
            break;
        }
        if (b == 0x03 || isModeChar(b, VINTR)) breakRun();
        if (b == '\r') {
            skipLineFeed = true;
            break;
        }
        if (b == '\n') break;
        EditKey key = keyNone;
        if (b == 0x04 || isModeChar(b, VEOF)) {
            if (e.chars.empty()) {
                typingEnded = true;
                break;
            }
            key = keyDelete;
        } else if (b == 0x7F || b == 0x08 || isModeChar(b, VERASE)) {
            if (e.cursor > 0) {
                eraseChars(e, e.cursor - 1, e.cursor);
                --e.cursor;
            }
        } else if (b == 0x15 || isModeChar(b, VKILL)) {
            eraseChars(e, 0, e.cursor);
            e.cursor = 0;
        } else if (b == 0x0B) {
            eraseChars(e, e.cursor, e.chars.size());
        } else if (b == 0x01) {
            key = keyHome;
        } else if (b == 0x05) {
            key = keyEnd;
        } else if (b == 0x02) {
            key = keyLeft;
        } else if (b == 0x06) {
            key = keyRight;
        } else if (b == 0x1B) {
            key = readEscapeSequence();
        } else if (b >= 0x20) {
            std::string bytes = readTypedChar(b);
            if (!bytes.empty() && e.byteCount + bytes.size() <= typedLineLimit) {
                int width = displayWidth(bytes);
                e.chars.insert(e.chars.begin() + static_cast<std::ptrdiff_t>(e.cursor), TypedChar{bytes, width});
                e.byteCount += bytes.size();
                ++e.cursor;
            }
        }
        switch (key) {
        case keyLeft: if (e.cursor > 0) --e.cursor; break;
        case keyRight: if (e.cursor < e.chars.size()) ++e.cursor; break;
        case keyHome: e.cursor = 0; break;
        case keyEnd: e.cursor = e.chars.size(); break;
        case keyDelete: if (e.cursor < e.chars.size()) eraseChars(e, e.cursor, e.cursor + 1); break;
        case keyNone: break;
        }
        redrawLine(e);
    }
    e.cursor = e.chars.size();
    redrawLine(e);
    hostWriteAll(screenFd, "\r\n");
    breakLineFd = -1;
    hostRestoreConsole();
    std::string text;
    for (const TypedChar& c : e.chars) text += c.bytes;
    return text;
}

// A line typed into a terminal that cannot be shown one (no terminal to show
// it on): the escape sequences and control bytes of keys are dropped.
static std::string withoutKeySequences(std::string_view typed) {
    std::string out;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(typed[i]);
        if (b == 0x1B) {
            std::size_t j = i + 1;
            if (j < typed.size() && (typed[j] == '[' || typed[j] == 'O')) {
                bool csi = typed[j] == '[';
                ++j;
                while (csi && j < typed.size() && typed[j] >= 0x20 && typed[j] <= 0x3F) ++j;
            }
            i = j < typed.size() ? j : typed.size();
            continue;
        }
        if (b < 0x20 || b == 0x7F) continue;
        out += typed[i];
    }
    return out;
}

void dosReadConsoleLine(Text& line) {
    if (typingEnded) {
        dosFlush();
        assign(line, "");
        return;
    }
    std::string typed;
    if (stdinTerminal && screenFd >= 0) {
        // Raw before the prompt is out, so that no key typed at once is
        // echoed or edited by the terminal itself.
        if (!modeChanged) enterRawMode();
        dosFlush();
        showPromptOnScreen();
        typed = editLine();
        mirroring = false;
        shownLine.clear();
        assign(line, typed);
        return;
    }
    hostRestoreConsole();
    dosFlush();
    breakLineFd = promptFd();
    bool any = false;
    for (;;) {
        int b = nextInputByte();
        if (b < 0) {
            if (!any && stdinTerminal) typingEnded = true;
            break;
        }
        any = true;
        if (b == '\n') break;
        if (b == '\r') {
            skipLineFeed = true;
            break;
        }
        typed += static_cast<char>(b);
    }
    breakLineFd = -1;
    if (stdinTerminal) typed = withoutKeySequences(typed);
    assign(line, hostTextToDos(typed));
}

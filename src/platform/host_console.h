// The console: the state its parts (output, keys, the line editor) share, the
// terminal's mode, typed input and the bytes that go to a terminal. Private to the platform.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <csignal>
#include <cstddef>
#include <cwchar>
#include <string>
#include <string_view>

// The name the program's own lines on standard error begin with.
extern std::string hostProgramName;

// What the console parts (output, keys, the line editor) share of the run.
struct HostConsole {
    bool stdoutTerminal = false;
    bool stdinTerminal = false;
    // The terminal on which prompts and typed lines are seen: standard output
    // when it is a terminal, else standard error when that is one; -1 for none.
    int screenFd = -1;
    // The text written to standard output since its last line end or the last
    // typed line: the prompt, when the program waits for input.
    std::string shownLine;
    // Standard output is no terminal and the prompt awaiting a key or a line
    // has been taken off it and is shown on standard error alone, up to the
    // end of its line.
    bool diverted = false;
    // Where a break writes its line end while a prompt is waiting (-1: nowhere).
    volatile sig_atomic_t breakLineFd = -1;
    // The user ended typed input at the terminal: no more lines are asked for.
    bool typingEnded = false;
    // The terminal mode before the program changed it, and whether it did.
    termios savedMode{};
    volatile sig_atomic_t modeChanged = 0;
    // The last line ended at a CR: an LF after it belongs to it.
    bool skipLineFeed = false;
};
extern HostConsole hostConsole;

// Longest line that can be typed at a terminal: a remark's room.
constexpr std::size_t hostTypedLineLimit = 80;

// Console set-up of dosInit: whether stdin/stdout are terminals, signal
// handlers that put the terminal mode back.
void hostSetUpConsole();

// Raw mode for keys and edited lines: no echo, no line collection, no
// signals from keys (Ctrl-C arrives as the byte 0x03), CR not turned into LF.
void hostEnterRawMode();

// Whether b is the terminal's own character for a function (VERASE, VKILL,
// VEOF, VINTR) in the mode the program found, when it has one.
bool hostIsModeChar(int b, int which);

// A break: the terminal mode back, no unfinished file left, the prompt's
// line ended; then the end by SIGINT for an interrupt from the terminal
// (`fromTerminal`), status 255 for a break byte read from a pipe or file.
[[noreturn]] void hostBreakRun(bool fromTerminal);

// Columns of the terminal fd, 80 when unknown.
int hostWindowColumns(int fd);

// Before a wait for input from the terminal while standard output goes
// elsewhere: the prompt is taken off standard output and shown on the
// terminal alone, with its answer. Called before standard output is flushed.
void hostShowPromptOnScreen();

// Writes out everything buffered for standard output, a line left open
// included (dosFlush keeps back one that may be a prompt): at the exit.
void hostFlushAll();

// The prompt's line has ended (a line end, or a typed line): what is written
// next is output again.
void hostEndPromptLine();

// The terminal that shows the prompt now waiting, -1 for none.
int hostPromptFd();

// Reads standard input as read(2) does, but a signal or a standard input
// that does not block (EAGAIN) is waited out: -1 (errno set) only for a
// read that failed.
ssize_t hostReadInput(void* into, std::size_t room);

// The next input byte, -1 at the end of input; the byte just returned given
// back; the next byte if one arrives within the time, -2 if none does.
int hostNextInputByte();
void hostUnreadInputByte();
int hostNextInputByteWithin(int milliseconds);

// Forgets what has been read of standard input, its end and the end of
// typing: standard input is a new one (a fuzz target's next input).
void hostForgetInput();

// Reads one line from the terminal in raw mode, showing it as it is edited.
std::string hostEditLine();

// Puts the terminal back into the mode it had before the program changed it.
void hostRestoreConsole();

// Bytes as they go to standard output: control bytes made harmless on a
// terminal, then converted on a UTF-8 locale; `pendingLead` as above.
std::string hostConsoleBytes(std::string_view text, bool terminal, bool utf8, unsigned char* pendingLead);

// hostConsoleBytes appended to `out`, without a string of its own.
void hostAppendConsoleBytes(std::string& out, std::string_view text, bool terminal, bool utf8, unsigned char* pendingLead);

// The console's line end: CR LF on a terminal and in the C locale, LF on a
// pipe or file under a UTF-8 locale.
std::string_view hostConsoleLineEnd(bool terminal);

// One character of host text as the locale reads it (from `at`, `state`
// carried along): its bytes, and whether it can be shown as it is (a
// printable character of the locale). A byte that is no character of the
// locale is one of its own, not printable.
struct HostChar {
    std::size_t size = 1;
    bool printable = false;
};
HostChar hostNextChar(std::string_view text, std::size_t at, std::mbstate_t& state);

// Writes everything to a descriptor; false on failure.
bool hostWriteAll(int fd, std::string_view bytes);

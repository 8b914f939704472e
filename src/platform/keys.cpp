// Console input: keys read raw from a terminal or byte by byte from a pipe, and typed lines.
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos.h"
#include "platform/host_console.h"
#include "platform/host_errors.h"
#include "platform/host_text.h"
#include "text/dbcs.h"

static unsigned char inBuffer[4096];
static std::size_t inStart = 0;
static std::size_t inEnd = 0;
static bool inEnded = false;

ssize_t hostReadInput(void* into, std::size_t room) {
    for (;;) {
        ssize_t n = read(0, into, room);
        if (n >= 0 || errno == EINTR) {
            if (n >= 0) return n;
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        // A standard input that does not block: wait until it has something.
        pollfd p{0, POLLIN, 0};
        while (poll(&p, 1, -1) < 0) {
            if (errno != EINTR && errno != EAGAIN) return -1;
        }
    }
}

// Refills the input buffer; false at the end of input. A read that fails
// is no end of input: the run ends with its error before anything else is
// done.
static bool fillInput() {
    if (inEnded) return false;
    ssize_t n = hostReadInput(inBuffer, sizeof inBuffer);
    if (n < 0) dosRuntimeError(hostErrorOf(errno, dosErrReadPastEnd), "console input");
    if (n == 0) {
        inEnded = true;
        return false;
    }
    inStart = 0;
    inEnd = static_cast<std::size_t>(n);
    return true;
}

void hostForgetInput() {
    inStart = inEnd = 0;
    inEnded = false;
    hostConsole.skipLineFeed = false;
    hostConsole.typingEnded = false;
}

// The next input byte, -1 at the end of input.
int hostNextInputByte() {
    for (;;) {
        if (inStart == inEnd && !fillInput()) return -1;
        unsigned char b = inBuffer[inStart++];
        if (hostConsole.skipLineFeed) {
            hostConsole.skipLineFeed = false;
            if (b == '\n') continue;
        }
        return b;
    }
}

// Gives back the byte that hostNextInputByte has just returned.
void hostUnreadInputByte() { --inStart; }

// The next input byte if one arrives within the time, -2 if none does.
int hostNextInputByteWithin(int milliseconds) {
    if (inStart == inEnd && !inEnded) {
        pollfd p{0, POLLIN, 0};
        int r;
        while ((r = poll(&p, 1, milliseconds)) < 0 && errno == EINTR) {}
        if (r == 0) return -2;
    }
    return hostNextInputByte();
}

int dosReadKey() {
    // Raw before the prompt is out, so that no key typed at the prompt is
    // echoed or held for a line; it stays raw while key follows key (keys a
    // question swallows), until the program writes or reads a line again.
    if (hostConsole.stdinTerminal && inStart == inEnd && !hostConsole.modeChanged) hostEnterRawMode();
    hostShowPromptOnScreen();
    dosFlush();
    hostConsole.breakLineFd = hostPromptFd();
    int b = hostNextInputByte();
    if (b == 0x03) hostBreakRun(hostConsole.stdinTerminal);
    hostConsole.breakLineFd = -1;
    // The end-of-input key typed at a terminal in raw mode arrives as a byte:
    // it answers as the end of input does.
    if (hostConsole.stdinTerminal && (b == 0x04 || (hostConsole.modeChanged && hostIsModeChar(b, VEOF)))) return -1;
    return b;
}

bool dosTypingEnded() { return hostConsole.typingEnded; }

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
    if (hostConsole.typingEnded) {
        dosFlush();
        assign(line, "");
        return;
    }
    std::string typed;
    if (hostConsole.stdinTerminal && hostConsole.screenFd >= 0) {
        // Raw before the prompt is out, so that no key typed at once is
        // echoed or edited by the terminal itself.
        if (!hostConsole.modeChanged) hostEnterRawMode();
        hostShowPromptOnScreen();
        dosFlush();
        typed = hostEditLine();
        hostEndPromptLine();
        assign(line, cutAtChar(typed, sizeof(line.bytes)));
        return;
    }
    hostRestoreConsole();
    dosFlush();
    hostConsole.breakLineFd = hostPromptFd();
    bool any = false;
    for (;;) {
        int b = hostNextInputByte();
        if (b < 0) {
            if (!any && hostConsole.stdinTerminal) hostConsole.typingEnded = true;
            break;
        }
        any = true;
        if (b == '\n') break;
        if (b == '\r') {
            hostConsole.skipLineFeed = true;
            break;
        }
        typed += static_cast<char>(b);
    }
    hostConsole.breakLineFd = -1;
    if (hostConsole.stdinTerminal) typed = withoutKeySequences(typed);
    assign(line, cutAtChar(hostTextToDos(typed), sizeof(line.bytes)));
}

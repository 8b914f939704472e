// The line editor of typed lines on a terminal: cursor keys, erasing, sideways scrolling, double-byte characters.
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cwchar>
#include <vector>

#include "platform/host_console.h"
#include "platform/host_text.h"
#include "text/dbcs.h"

// One typed character: its DOS bytes and the columns it takes.
struct TypedChar {
    std::string bytes;
    int width = 1;
};

// The editing keys that escape sequences and control keys stand for.
enum EditKey {
    keyNone,
    keyLeft,
    keyRight,
    keyHome,
    keyEnd,
    keyDelete,
    keyWordLeft,
    keyWordRight
};

// Left or right, by a character or, with Ctrl or Alt (the modifier of a CSI
// sequence, "1;5", or a lone "5" of older terminals), by a word.
static EditKey arrowKey(bool left, const std::string& parameters) {
    std::size_t semicolon = parameters.find(';');
    int modifier = std::atoi(semicolon == std::string::npos ? parameters.c_str() : parameters.c_str() + semicolon + 1);
    bool byWord = semicolon == std::string::npos ? modifier == 5 : modifier >= 2 && ((modifier - 1) & 6) != 0;
    return byWord ? (left ? keyWordLeft : keyWordRight) : (left ? keyLeft : keyRight);
}

// What the terminal sends after ESC: a CSI or SS3 sequence for a cursor or
// editing key (Ctrl-Left and Ctrl-Right too, in the xterm and rxvt forms), or
// one more byte (Alt with a key: Alt-B and Alt-F move by words). The whole
// sequence is read and only its meaning kept; a lone ESC means nothing.
static EditKey readEscapeSequence() {
    constexpr int wait = 50;   // the bytes of one sequence arrive together
    int b = hostNextInputByteWithin(wait);
    if (b < 0) return keyNone;
    if (b == 0x1B) {           // ESC ESC ...: the second one starts the sequence
        hostUnreadInputByte();
        return keyNone;
    }
    if (b == 'b' || b == 'B') return keyWordLeft;
    if (b == 'f' || b == 'F') return keyWordRight;
    if (b == 'O') {
        b = hostNextInputByteWithin(wait);
        switch (b) {
        case 'D': return keyLeft;
        case 'C': return keyRight;
        case 'd': return keyWordLeft;
        case 'c': return keyWordRight;
        case 'H': return keyHome;
        case 'F': return keyEnd;
        default: return keyNone;
        }
    }
    if (b != '[') return keyNone;
    std::string parameters;
    for (;;) {
        b = hostNextInputByteWithin(wait);
        if (b < 0) return keyNone;
        if (b >= 0x20 && b <= 0x3F) {
            if (parameters.size() < 16) parameters += static_cast<char>(b);
            continue;
        }
        if (b < 0x40 || b > 0x7E) {     // not a sequence after all: the byte is a key of its own
            hostUnreadInputByte();
            return keyNone;
        }
        break;
    }
    std::string first = parameters.substr(0, parameters.find(';'));
    switch (b) {
    case 'D': return arrowKey(true, parameters);
    case 'C': return arrowKey(false, parameters);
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
        int more = b >= 0xC2 && b <= 0xDF   ? 1
                   : b >= 0xE0 && b <= 0xEF ? 2
                   : b >= 0xF0 && b <= 0xF4 ? 3
                                            : 0;
        for (; more > 0; --more) {
            int next = hostNextInputByte();
            if (next < 0) break;
            if ((next & 0xC0) != 0x80) {
                hostUnreadInputByte();
                break;
            }
            bytes += static_cast<char>(next);
        }
        return hostUtf8ToCp932Lossy(bytes, '?');
    }
    if (isLeadByte(static_cast<unsigned char>(b))) {
        int next = hostNextInputByte();
        if (next < 0x40 || next == 0x7F) {   // a lead byte alone would break the text
            if (next >= 0) hostUnreadInputByte();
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

// The fewest columns the typed text is shown in (so that a double-width
// character and the cursor after it fit).
constexpr int leastTypingColumns = 4;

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
    int area = hostWindowColumns(hostConsole.screenFd) - 1 - e.startColumn;
    if (area < leastTypingColumns) area = leastTypingColumns;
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
    hostWriteAll(hostConsole.screenFd, out);
    e.shownWidth = shown;
    e.cursorColumn = cursorAt;
}

// How a character stands in words: a blank (the full-width one too), a mark
// (ASCII punctuation, the full-width symbols of lead byte 0x81 but the kana
// and ideograph marks among them, the half-width punctuation 0xA1 to 0xA5),
// or a word character (letters, digits, kana, ideographs).
enum CharClass {
    charBlank,
    charMark,
    charWord
};

static CharClass classOf(const TypedChar& c) {
    unsigned char first = static_cast<unsigned char>(c.bytes[0]);
    if (c.bytes.size() == 2) {
        unsigned char second = static_cast<unsigned char>(c.bytes[1]);
        if (first != 0x81) return charWord;
        if (second == 0x40) return charBlank;
        return second >= 0x52 && second <= 0x5B ? charWord : charMark;   // ヽ to ー: parts of words
    }
    if (first == ' ' || first == '\t') return charBlank;
    if (first >= 0xA1 && first <= 0xA5) return charMark;
    if (first < 0x80 && !((first >= '0' && first <= '9') || ((first | 0x20) >= 'a' && (first | 0x20) <= 'z'))) {
        return charMark;
    }
    return charWord;
}

// The start of the word before the cursor (Alt-B), or the end of the word
// after it (Alt-F): over what is no word, then over the word.
static std::size_t wordLeftOf(const LineEditor& e) {
    std::size_t at = e.cursor;
    while (at > 0 && classOf(e.chars[at - 1]) != charWord) --at;
    while (at > 0 && classOf(e.chars[at - 1]) == charWord) --at;
    return at;
}

static std::size_t wordRightOf(const LineEditor& e) {
    std::size_t at = e.cursor;
    while (at < e.chars.size() && classOf(e.chars[at]) != charWord) ++at;
    while (at < e.chars.size() && classOf(e.chars[at]) == charWord) ++at;
    return at;
}

// Where Ctrl-W erases from: back over blanks, then back to the blank before
// the word (a word of Ctrl-W is anything between blanks).
static std::size_t blankWordLeftOf(const LineEditor& e) {
    std::size_t at = e.cursor;
    while (at > 0 && classOf(e.chars[at - 1]) == charBlank) --at;
    while (at > 0 && classOf(e.chars[at - 1]) != charBlank) --at;
    return at;
}

static void eraseChars(LineEditor& e, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) e.byteCount -= e.chars[i].bytes.size();
    e.chars.erase(e.chars.begin() + static_cast<std::ptrdiff_t>(from), e.chars.begin() + static_cast<std::ptrdiff_t>(to));
}

// Reads one line from the terminal in raw mode, showing it as it is edited:
// left, right, home, end (also Ctrl-B, F, A, E), backspace and delete over
// whole characters, Ctrl-U and Ctrl-K to erase before and after the cursor,
// Ctrl-W to erase the word before it, Alt-B and Alt-F (Ctrl-Left and
// Ctrl-Right) to move by words.
// Escape sequences and other control keys are taken for their meaning or
// dropped, never kept in the text. Ctrl-D on an empty line ends the typing;
// Ctrl-C breaks. The text can hold at most hostTypedLineLimit bytes.
std::string hostEditLine() {
    LineEditor e;
    int promptWidth = 0;
    for (std::size_t i = 0; i < hostConsole.shownLine.size(); ++i) {
        std::size_t n = isLeadByte(static_cast<unsigned char>(hostConsole.shownLine[i])) && i + 1 < hostConsole.shownLine.size() ? 2 : 1;
        promptWidth += displayWidth(hostConsole.shownLine.substr(i, n));
        i += n - 1;
    }
    int columns = hostWindowColumns(hostConsole.screenFd);
    e.startColumn = promptWidth % columns;
    // A prompt that leaves too few columns of its row: the text is typed on
    // the next row, as nothing drawn past the edge could be drawn over again.
    if (columns - 1 - e.startColumn < leastTypingColumns) {
        hostWriteAll(hostConsole.screenFd, "\r\n");
        e.startColumn = 0;
    }
    hostConsole.breakLineFd = hostConsole.screenFd;
    for (;;) {
        int b = hostNextInputByte();
        if (b < 0) {
            hostConsole.typingEnded = true;
            break;
        }
        if (b == 0x03 || hostIsModeChar(b, VINTR)) hostBreakRun(true);
        if (b == '\r') {
            hostConsole.skipLineFeed = true;
            break;
        }
        if (b == '\n') break;
        EditKey key = keyNone;
        if (b == 0x04 || hostIsModeChar(b, VEOF)) {
            if (e.chars.empty()) {
                hostConsole.typingEnded = true;
                break;
            }
            key = keyDelete;
        } else if (b == 0x7F || b == 0x08 || hostIsModeChar(b, VERASE)) {
            if (e.cursor > 0) {
                eraseChars(e, e.cursor - 1, e.cursor);
                --e.cursor;
            }
        } else if (b == 0x15 || hostIsModeChar(b, VKILL)) {
            eraseChars(e, 0, e.cursor);
            e.cursor = 0;
        } else if (b == 0x0B) {
            eraseChars(e, e.cursor, e.chars.size());
        } else if (b == 0x17 || hostIsModeChar(b, VWERASE)) {
            std::size_t from = blankWordLeftOf(e);
            eraseChars(e, from, e.cursor);
            e.cursor = from;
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
            // One character, or one '?' for each byte of a UTF-8 sequence
            // cut short: each is a character of its own, as wide as it is.
            std::string bytes = readTypedChar(b);
            if (!bytes.empty() && e.byteCount + bytes.size() <= hostTypedLineLimit) {
                for (std::size_t i = 0; i < bytes.size();) {
                    std::size_t n = isLeadByte(static_cast<unsigned char>(bytes[i])) && i + 1 < bytes.size() ? 2 : 1;
                    std::string one = bytes.substr(i, n);
                    int width = displayWidth(one);
                    e.chars.insert(e.chars.begin() + static_cast<std::ptrdiff_t>(e.cursor), TypedChar{one, width});
                    e.byteCount += n;
                    ++e.cursor;
                    i += n;
                }
            }
        }
        switch (key) {
        // clang-format off
        case keyLeft: if (e.cursor > 0) --e.cursor; break;
        case keyRight: if (e.cursor < e.chars.size()) ++e.cursor; break;
        case keyHome: e.cursor = 0; break;
        case keyEnd: e.cursor = e.chars.size(); break;
        case keyDelete: if (e.cursor < e.chars.size()) eraseChars(e, e.cursor, e.cursor + 1); break;
        case keyWordLeft: e.cursor = wordLeftOf(e); break;
        case keyWordRight: e.cursor = wordRightOf(e); break;
        case keyNone: break;
        // clang-format on
        }
        redrawLine(e);
    }
    e.cursor = e.chars.size();
    redrawLine(e);
    hostWriteAll(hostConsole.screenFd, "\r\n");
    hostConsole.breakLineFd = -1;
    hostRestoreConsole();
    std::string text;
    for (const TypedChar& c : e.chars) text += c.bytes;
    return text;
}

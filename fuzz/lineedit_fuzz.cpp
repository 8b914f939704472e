// Fuzz target for console input: key bytes (any but Ctrl-C, which ends the
// run) fed as standard input to the line editor of a terminal, to the typed
// lines of a terminal that shows none, to lines read from a pipe, or to single
// keys; in the C or a UTF-8 locale, with the terminal's own erase, kill,
// end-of-file and word-erase characters chosen by the input, after a prompt
// of up to 79 columns. Typed lines hold no control byte, no lone lead byte,
// at most 80 bytes, text of the program's code page; on the terminal every
// character the editor draws lies within the window and right of the
// prompt, which stays (a prompt that leaves fewer than four columns has the
// text on the next row), and after a line the row shows the end of the text
// that fits; keys typed only of letters and editing keys give the line a
// plain model of the editor gives. Lines from a pipe and single keys are the
// bytes as they came.
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "platform/host_console.h"
#include "platform/host_text.h"
#include "text/dbcs.h"

namespace {

using harness::check;

constexpr int columns = 80;   // the window of a descriptor that is no terminal

bool isLead(char c) { return isLeadByte(static_cast<unsigned char>(c)); }

// The characters of DOS text (a lead byte and the byte after it are one).
std::vector<std::string> charsOf(std::string_view text) {
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t w = isLead(text[i]) && i + 1 < text.size() ? 2 : 1;
        chars.emplace_back(text.substr(i, w));
        i += w;
    }
    return chars;
}

// Columns a DOS character takes: its bytes in the C locale, its width as the
// locale knows it on a UTF-8 locale.
int widthOf(const std::string& dos, bool utf8) {
    if (!utf8) return int(dos.size());
    std::string shown = hostCp932ToUtf8Lossy(dos, nullptr);
    std::mbstate_t state{};
    wchar_t wide = 0;
    std::size_t n = std::mbrtowc(&wide, shown.data(), shown.size(), &state);
    if (n == 0 || n > shown.size()) return 1;
    int width = wcwidth(wide);
    return width < 0 ? 1 : width;
}

// A terminal row as the editor's output leaves it: characters written at
// the cursor (each its columns wide), backspaces moving it left. Whatever
// goes where no terminal could show it is a finding.
struct Row {
    std::vector<std::string> cells = std::vector<std::string>(columns, " ");
    int cursor = 0;
    int leftmost = 0;   // the cursor may not go left of the typed text
};

void play(Row& row, std::string_view out, bool utf8) {
    std::mbstate_t state{};
    for (std::size_t i = 0; i < out.size();) {
        if (out[i] == '\b') {
            check(row.cursor > row.leftmost, "backspace over the prompt at column " + std::to_string(row.cursor));
            --row.cursor;
            ++i;
            continue;
        }
        std::size_t n = 1;
        int width = 1;
        if (utf8) {
            wchar_t wide = 0;
            std::size_t got = std::mbrtowc(&wide, out.data() + i, out.size() - i, &state);
            if (got == 0 || got > out.size() - i) {
                state = {};
            } else {
                n = got;
                width = wcwidth(wide) < 0 ? 1 : wcwidth(wide);
            }
        }
        std::string_view c = out.substr(i, n);
        check(static_cast<unsigned char>(c[0]) >= 0x20 && c[0] != 0x7F, "a control byte drawn");
        check(row.cursor + width <= columns, "drawn past the window's edge at column " + std::to_string(row.cursor));
        row.cells[std::size_t(row.cursor)] = std::string(c);
        for (int k = 1; k < width; ++k) row.cells[std::size_t(row.cursor) + std::size_t(k)] = "";
        row.cursor += width;
        i += n;
    }
}

// The line editor on keys of the ASCII letters and the editing control keys
// (no escape sequence, no terminal characters of its own): the line typed.
bool modelLine(std::string_view keys, std::string& line) {
    std::string text;
    std::size_t cursor = 0;
    for (char k : keys) {
        unsigned char b = static_cast<unsigned char>(k);
        if (b == '\r' || b == '\n') break;
        switch (b) {
        // clang-format off
        case 0x01: cursor = 0; break;
        case 0x05: cursor = text.size(); break;
        case 0x02: if (cursor > 0) --cursor; break;
        case 0x06: if (cursor < text.size()) ++cursor; break;
        case 0x08: case 0x7F:
            if (cursor > 0) text.erase(--cursor, 1);
            break;
        case 0x04:
            if (text.empty()) {
                line.clear();
                return true;
            }
            if (cursor < text.size()) text.erase(cursor, 1);
            break;
        case 0x15: text.erase(0, cursor); cursor = 0; break;
        case 0x0B: text.erase(cursor); break;
        // clang-format on
        case 0x17: {
            std::size_t from = cursor;
            while (from > 0 && text[from - 1] == ' ') --from;
            while (from > 0 && text[from - 1] != ' ') --from;
            text.erase(from, cursor - from);
            cursor = from;
            break;
        }
        default:
            if (b < 0x20 || b >= 0x7F) return false;
            if (text.size() < hostTypedLineLimit) text.insert(cursor++, 1, k);
        }
    }
    line = text;
    return true;
}

// Whether DOS text is whole: every lead byte has the byte of its pair.
bool whole(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isLead(text[i])) continue;
        if (i + 1 >= text.size() || static_cast<unsigned char>(text[i + 1]) < 0x40 || text[i + 1] == 0x7F) return false;
        ++i;
    }
    return true;
}

std::string lineOf(const Text& text) { return std::string(view(text)); }

// A typed line on a terminal: the text's rules.
void checkTyped(const std::string& line, bool utf8) {
    check(line.size() <= hostTypedLineLimit, "a typed line of " + std::to_string(line.size()) + " bytes");
    for (char c : line) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a control byte typed");
    check(whole(line), "a lone lead byte typed");
    std::string back;
    if (utf8) check(hostCp932ToUtf8(line, back), "typed text that is no CP932");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    harness::Bytes in = harness::begin(data, size);
    unsigned flags = in.byte();
    bool utf8 = (flags & 1) != 0;
    int mode = int(flags >> 1 & 3);   // 0 editor, 1 terminal without a screen, 2 pipe, 3 keys
    std::setlocale(LC_ALL, utf8 ? "C.UTF-8" : "C");
    hostUtf8Locale = utf8;
    hostConsole.savedMode = {};
    bool ownKeys = (flags & 8) != 0;
    if (ownKeys) {
        for (int which : {VERASE, VKILL, VEOF, VWERASE}) {
            std::uint8_t c = in.byte();
            hostConsole.savedMode.c_cc[which] = c == 0x03 || c == '\r' || c == '\n' ? 0 : c;
        }
    }
    std::string prompt;
    for (char c : in.piece('\0')) {
        if (c >= 0x20 && c < 0x7F && prompt.size() < columns - 1) prompt += c;
    }
    std::string keys;
    for (char c : in.rest) {
        if (c != 0x03) keys += c;
    }
    harness::feedInput(keys);
    hostConsole.stdinTerminal = mode < 2 || mode == 3;
    hostConsole.stdoutTerminal = mode == 0;
    hostConsole.screenFd = mode == 0 ? 1 : -1;
    hostConsole.diverted = false;
    Text line;

    if (mode == 3) {   // single keys, as a terminal or a pipe gives them
        bool terminal = (flags & 16) != 0;
        bool raw = terminal && (flags & 32) != 0;   // in raw mode already: the terminal's end-of-file key counts
        hostConsole.stdinTerminal = terminal;
        for (std::size_t i = 0; i <= keys.size(); ++i) {
            hostConsole.modeChanged = raw ? 1 : 0;
            int want = i == keys.size() ? -1 : static_cast<unsigned char>(keys[i]);
            if (terminal && (want == 0x04 || (raw && hostIsModeChar(want, VEOF)))) want = -1;
            check(dosReadKey() == want, "key " + std::to_string(i));
        }
        hostConsole.modeChanged = 0;
        return 0;
    }
    if (mode == 2) {   // lines from a pipe: the bytes as they came
        for (std::string_view raw : harness::anyLines(keys)) {
            dosReadConsoleLine(line);
            check(view(line) == cutAtChar(hostTextToDos(raw), sizeof(line.bytes)), "a line from a pipe");
        }
        dosReadConsoleLine(line);
        check(line.length == 0 && !dosTypingEnded(), "the end of a pipe");
        return 0;
    }
    if (mode == 1) {   // a terminal that shows nothing: escape sequences and control bytes dropped
        for (std::string_view raw : harness::anyLines(keys)) {
            dosReadConsoleLine(line);
            std::string typed = lineOf(line);
            for (char c : typed) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a control byte kept");
            bool plain = true;
            for (char c : raw) plain = plain && static_cast<unsigned char>(c) >= 0x20 && c != 0x7F;
            if (plain) check(typed == cutAtChar(hostTextToDos(raw), sizeof(line.bytes)), "a plain line changed");
        }
        return 0;
    }

    // The line editor: the prompt on the terminal, then each line typed.
    harness::captureOutput();
    dosWrite(prompt);
    std::string expected;
    bool modelled = !ownKeys && modelLine(keys, expected);
    dosReadConsoleLine(line);
    std::string typed = lineOf(line);
    std::string screen = harness::takeOutput();
    checkTyped(typed, utf8);
    if (modelled) check(typed == expected, "typed \"" + typed + "\", the model says \"" + expected + "\"");

    check(screen.compare(0, prompt.size(), prompt) == 0, "the prompt shown");
    check(screen.size() >= prompt.size() + 2 && screen.compare(screen.size() - 2, 2, "\r\n") == 0, "the line ended");
    // Text typed after a prompt that leaves too few columns goes on the next row.
    std::string_view drawn = std::string_view(screen).substr(prompt.size(), screen.size() - prompt.size() - 2);
    bool nextRow = columns - 1 - int(prompt.size()) < 4;
    if (nextRow) {
        check(drawn.substr(0, 2) == "\r\n", "the text not on the next row");
        drawn.remove_prefix(2);
    }
    std::size_t start = nextRow ? 0 : prompt.size();
    Row row;
    play(row, std::string_view(prompt).substr(0, start), false);
    row.leftmost = row.cursor;
    play(row, drawn, utf8);
    for (std::size_t c = 0; c < start; ++c) check(row.cells[c] == std::string(1, prompt[c]), "the prompt overwritten");
    // The row shows the end of the text that fits beside the prompt.
    std::vector<std::string> chars = charsOf(typed);
    int area = std::max(columns - 1 - int(start), 4);
    std::size_t first = chars.size();
    int width = 0;
    while (first > 0 && width + widthOf(chars[first - 1], utf8) <= area - 1) width += widthOf(chars[--first], utf8);
    std::string shown, wanted;
    for (std::size_t c = start; c < row.cells.size(); ++c) shown += row.cells[c];
    for (std::size_t c = first; c < chars.size(); ++c) wanted += hostConsoleBytes(chars[c], true, utf8, nullptr);
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    while (!wanted.empty() && wanted.back() == ' ') wanted.pop_back();
    check(shown == wanted, "the row shows \"" + shown + "\", not \"" + wanted + "\"");
    check(row.cursor == row.leftmost + width, "the cursor after the text");
    return 0;
}

// A data file saved in another encoding than Shift_JIS (as UTF-8 by an editor,
// or with a byte-order mark before its first line): recognised and said on
// standard error, never converted. It is read as Shift_JIS all the same, since
// its lines are the user's and a guess is no reason to change them; it is said
// because a mark makes the first line name no file, and UTF-8 remarks show
// garbled.
#include <string>

#include "datafile/datafile.h"
#include "platform/dos.h"
#include "platform/hostops.h"
#include "text/dbcs.h"

// How much of the start of a data file is looked at.
static constexpr std::size_t sampleBytes = 65536;

// The length of the UTF-8 character at `at` (2 to 4), 0 when none starts
// there; `cut` when the text ends inside one.
static std::size_t utf8CharAt(std::string_view text, std::size_t at, bool& cut) {
    unsigned char b = static_cast<unsigned char>(text[at]);
    std::size_t length = b >= 0xC2 && b <= 0xDF   ? 2
                         : b >= 0xE0 && b <= 0xEF ? 3
                         : b >= 0xF0 && b <= 0xF4 ? 4
                                                  : 0;
    if (length == 0) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if (at + k >= text.size()) {
            cut = true;
            return length;
        }
        unsigned char next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return 0;
        // No overlong form, no surrogate, nothing past U+10FFFF.
        if (k == 1 && ((b == 0xE0 && next < 0xA0) || (b == 0xED && next > 0x9F) || (b == 0xF0 && next < 0x90) ||
                       (b == 0xF4 && next > 0x8F))) {
            return 0;
        }
    }
    return length;
}

// Whether the bytes are Shift_JIS (CP932) text: every lead byte with its
// trail byte, no byte that is neither (a text cut after a lead byte counts).
static bool isShiftJisText(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == 0x80 || b == 0xA0 || b >= 0xFD) return false;
        if (!isLeadByte(b)) continue;
        if (++i == text.size()) return true;
        unsigned char trail = static_cast<unsigned char>(text[i]);
        if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return false;
    }
    return true;
}

ForeignText foreignTextOf(std::string_view start) {
    ForeignText found;
    if (start.substr(0, 3) == "\xEF\xBB\xBF") {
        found.mark = ForeignText::utf8Mark;
        start.remove_prefix(3);
    } else if (start.substr(0, 2) == "\xFF\xFE" || start.substr(0, 2) == "\xFE\xFF") {
        found.mark = ForeignText::utf16Mark;
        return found;
    }
    // UTF-8 throughout, with a character of three or four bytes (as every
    // kana and kanji is), or with one that Shift_JIS cannot read: a
    // Shift_JIS text of half-width kana may look like two-byte UTF-8 now and
    // then, never like this.
    bool multibyte = false, wide = false;
    for (std::size_t i = 0; i < start.size();) {
        if (static_cast<unsigned char>(start[i]) < 0x80) {
            ++i;
            continue;
        }
        bool cut = false;
        std::size_t length = utf8CharAt(start, i, cut);
        if (length == 0) return found;
        if (cut) break;
        multibyte = true;
        wide = wide || length >= 3;
        i += length;
    }
    found.utf8 = multibyte && (wide || !isShiftJisText(start));
    return found;
}

void reportForeignText(std::string_view path) {
    DosFile file;
    if (dosOpenBytes(file, path) != dosOk) return;   // the passes say what is wrong with it
    std::string start;
    std::uint8_t byte = 0;
    while (start.size() < sampleBytes && dosReadByte(file, byte) == dosOk) start += static_cast<char>(byte);
    dosCloseFile(file);
    ForeignText found = foreignTextOf(start);
    std::string shown = dosTextToHost(path);
    if (found.mark == ForeignText::utf8Mark) {
        dosWriteProgramNote(shown + " begins with a UTF-8 byte-order mark, so its first line names no file; "
                                    "a data file is Shift_JIS (CP932) text without one");
    } else if (found.mark == ForeignText::utf16Mark) {
        dosWriteProgramNote(shown + " begins with a UTF-16 byte-order mark, so no line names a file; "
                                    "a data file is Shift_JIS (CP932) text");
    }
    if (found.utf8) {
        dosWriteProgramNote(shown + " is UTF-8 text, so its remarks show garbled; a data file is Shift_JIS (CP932) "
                                    "text (iconv -f UTF-8 -t CP932 converts it)");
    }
}

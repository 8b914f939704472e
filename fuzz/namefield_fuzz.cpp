// Fuzz target for the forms of a name: the data file's name field (line kind,
// NAME.EXT fields padded, the compared and written forms, the quest-pattern
// test) and the padded and display forms of a file name. Any bytes: no crash,
// every form has its fixed width, and the fast word tests agree with plain
// byte loops.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "datafile/format.h"
#include "harness.h"
#include "session/options.h"
#include "text/names.h"

static void check(bool ok) {
    if (!ok) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = false;
    if (!started) {
        harness::start();
        setDefaultOptions(runOptions);
        started = true;
    }
    if (size == 0) return 0;
    // The first byte chooses the switches; then the line, and after its first
    // LF a quest pattern.
    unsigned flags = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    std::string_view pattern = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    runOptions.optTagJump = (flags & 1) != 0;
    runOptions.optUpperCase = (flags & 2) != 0;

    // The word tests against byte loops.
    if (line.size() >= 8) {
        std::uint64_t word = fieldWords(std::string(line.substr(0, 12)) + std::string(12, '\0')).head;
        bool lower = false, has = false;
        unsigned char c = static_cast<unsigned char>(flags);
        for (std::size_t i = 0; i < 8; ++i) {
            unsigned char b = static_cast<unsigned char>(line[i]);
            lower = lower || (b >= 'a' && b <= 'z');
            has = has || b == c;
        }
        check(hasLowerCaseByte(word) == lower);
        check(hasByte(word, c) == has);
    }

    LineKind kind = lineKind(line);
    check(kind == colonLine ? line[0] == ':' : (kind == entryLine) == (line.size() >= minEntryLineLength));
    DataLine bounded = ::bounded<94>(line);
    bool dotted = hasDottedNameField(view(bounded));
    DataLine padded = padNameField(bounded);
    check(padded.length <= dataLineCapacity);
    if (!dotted) check(view(padded) == view(bounded));

    NameKey upper = upperNameField(line);
    check(upper.length == std::min<std::size_t>(line.size(), nameFieldWidth));
    if (kind == entryLine) {
        NameKey compared = comparedNameField(line);
        check(compared.length <= nameFieldWidth);
        FieldWords words;
        // A field the fast test calls plain is its own compared form.
        if (plainNameField(line, words)) check(view(compared) == line.substr(0, nameFieldWidth));
        BoundedString<12> written = outputNameField(view(compared), runOptions.optTagJump);
        check(written.length <= nameFieldWidth);
    }
    matchesQuestPattern(line, pattern);
    // A pattern of '?' only accepts every line.
    check(matchesQuestPattern(line, std::string(pattern.size(), '?')));

    for (bool expandStar : {false, true}) {
        PaddedName name = toPaddedName(line, expandStar);
        check(name.length == 12);
        for (bool dottedForm : {false, true}) {
            PaddedName display = toDisplayName(view(name), dottedForm, runOptions.optUpperCase);
            check(display.length == 12);
        }
    }
    return 0;
}

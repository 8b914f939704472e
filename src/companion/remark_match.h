// The pattern of noxel-find: a fixed string or an extended regular expression, against remarks as shown.
#pragma once

#include <regex.h>

#include <string>
#include <string_view>

struct RemarkPattern {
    std::string text;            // the pattern as given, case folded with ignoreCase
    bool extended = false;       // -E: a POSIX extended regular expression
    bool ignoreCase = false;     // -i: ASCII and full-width Latin letters
    bool utf8 = false;           // texts are UTF-8; otherwise Shift_JIS bytes
    bool compiled = false;
    regex_t regex{};
};

// Folds the letters that -i ignores the case of to upper case: ASCII a to z
// and the full-width a to z (U+FF41 to U+FF5A in UTF-8, 0x8281 to 0x829A in
// Shift_JIS); no other byte changes, nor the second byte of a Shift_JIS
// character.
void foldLetterCase(std::string& text, bool utf8);

// Makes the pattern ready (a regular expression compiled); false, with the
// compiler's message in `problem`, when it cannot be.
bool preparePattern(RemarkPattern& pattern, std::string& problem);

// Whether a remark as the user reads it (UTF-8 in a UTF-8 locale, else
// Shift_JIS) matches. In Shift_JIS a match begins at a character, never at
// the second byte of one.
bool remarkMatches(const RemarkPattern& pattern, std::string_view remark);

// Frees a compiled expression.
void releasePattern(RemarkPattern& pattern);

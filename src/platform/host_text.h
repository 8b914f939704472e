// Shift_JIS and the host's text: case, the code conversion between CP932 and
// UTF-8 (converters opened once, on first use) and the locale's codeset. Private to the platform.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The text with a..z upper-cased, double-byte characters left alone.
std::string hostUpper(std::string_view text);

// Whether every byte of a text is below 0x80 (the same text in CP932 and
// UTF-8).
bool hostIsPlainAscii(std::string_view in);

// UTF-8 to CP932; false when some character has no CP932 form or the bytes
// are not UTF-8.
bool hostUtf8ToCp932(std::string_view in, std::string& out);

// Length of the UTF-8 character starting at in[i], 0 when the bytes there are
// not a well-formed character.
std::size_t hostUtf8CharLength(std::string_view in, std::size_t i);

// UTF-8 to CP932 character by character: a character without a CP932 form, and
// every byte that is not part of a UTF-8 character, becomes `replacement`.
std::string hostUtf8ToCp932Lossy(std::string_view in, char replacement);

// CP932 to UTF-8; false when the bytes are not CP932.
bool hostCp932ToUtf8(std::string_view in, std::string& out);

// CP932 to UTF-8 as a character at a time converts it, '?' for a byte or pair
// without a Unicode form (each character's form is looked up once a run).
// `pendingLead` carries a lead byte left at the end of one call into the next
// (0 for none); pass nullptr to treat a final lead byte as bad.
std::string hostCp932ToUtf8Lossy(std::string_view in, unsigned char* pendingLead);
// hostCp932ToUtf8Lossy appended to `out`.
void hostAppendCp932AsUtf8(std::string& out, std::string_view in, unsigned char* pendingLead);

// Whether the current locale's codeset is UTF-8 (settled by dosInit).
extern bool hostUtf8Locale;

// A text from the host (environment, command line, typed line) in the
// program's Shift_JIS: converted on a UTF-8 locale (a character without a
// CP932 form becomes `replacement`), unchanged otherwise.
std::string hostTextToDos(std::string_view text, char replacement = '?');

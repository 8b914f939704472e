// Placeholder until the text operations are built.
#include "text/dbcs.h"
bool isLeadByte(unsigned char) { return false; }
int findCharDbcs(char, std::string_view) { return 0; }
Text convertCase(std::string_view text, bool) { return bounded<255>(text); }
char toUpperAscii(char c) { return c; }
char toLowerAscii(char c) { return c; }
std::uint8_t driveNumber(char letter) { return static_cast<std::uint8_t>(letter - 64); }
Text tailFrom(std::string_view, int, bool*) { return {}; }
char lastChar(std::string_view) { return 0; }

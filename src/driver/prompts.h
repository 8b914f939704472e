// Talking to the user: keys, yes/no questions, typed lines, page prompt, usage pager.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/bounded_string.h"

// One key byte; -1 at the end of input.
int readKey();

// Shows the first 80 bytes of prompt and waits for Y or N; end of input is N.
bool askYesNo(std::string_view prompt);

// One line typed at the console, every control byte replaced by '?' so that
// nothing typed may end a data-file line or its text.
Text readTypedLine();

// "--More(position/total)--", then any key continues.
void morePrompt(std::uint64_t position, std::uint64_t total);

// Writes one usage line (first 80 bytes), counts it, pauses on a full page.
void printUsageLine(std::string_view text, std::uint8_t& usageLineCount);

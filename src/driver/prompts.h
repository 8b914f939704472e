// Talking to the user: a key without echo, yes/no questions, the page prompt
// and the counted line printer of the usage screen.
#pragma once

#include <cstdint>
#include <string_view>

// One key byte; -1 at the end of input.
int readKey();

// Shows the first 80 bytes of prompt and waits for Y or N; end of input is N.
bool askYesNo(std::string_view prompt);

// "--More(position/total)--", then any key continues.
void morePrompt(std::uint16_t position, std::uint16_t total);

// Writes one usage line (first 80 bytes), counts it, pauses on a full page.
void printUsageLine(std::string_view text, std::uint8_t& usageLineCount);

// Placeholder until prompts are built.
#include "driver/prompts.h"
int readKey() { return -1; }
bool askYesNo(std::string_view) { return false; }
void morePrompt(std::uint16_t, std::uint16_t) {}
void printUsageLine(std::string_view, std::uint8_t&) {}

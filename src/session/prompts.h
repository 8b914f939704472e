// Talking to the user: keys, yes/no questions, typed lines, page prompt, usage pager.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos.h"
#include "text/bounded_string.h"

// One key byte; -1 at the end of input.
int readKey();

// Shows the first 80 bytes of prompt and waits for Y or N; end of input is N.
bool askYesNo(std::string_view prompt);

// One line typed at the console, every control byte replaced by '?' so that
// nothing typed may end a data-file line or its text.
Text readTypedLine();

// Where the page of a paged output began (the line count at its last page
// prompt) and its length (0 until its first line).
struct PageCount {
    std::uint64_t start = 0;
    std::uint64_t length = 0;
};

// Whether the line that makes `lines` lines of a paged output fills its page
// (the page prompt is due). Each page's length is taken as the page begins:
// the fixed length of option 1, 2, 4 or 5, or else from the window as it is
// then, so that pages follow a window resized while a page prompt waits. A
// count that starts again (or wraps) starts a new page.
bool pageFilledAt(PageCount& page, std::uint64_t lines);

// Writes the bracketed name of an entry as the remark prompts show it:
// "[NAME]", and for a name the scan gave an alias the host name after it in
// parentheses, "[QUA~K9J5 XLS](Quarterly report.xlsx)", so that the user
// knows which file is meant.
void writePromptName(std::string_view shown, const DosHostEntry& host);

// "--More(position/total)--", then any key continues.
void morePrompt(std::uint64_t position, std::uint64_t total);

// Writes one usage line (first 80 bytes), counts it, pauses on a full page.
void printUsageLine(std::string_view text, std::uint8_t& usageLineCount);

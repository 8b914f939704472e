// Talking to the user: keys, yes/no questions, typed lines, page prompt, usage pager.
#include "session/prompts.h"

#include <string>

#include "platform/dos.h"
#include "session/options.h"
#include "text/dbcs.h"

// Longest prompt or usage line that is shown.
static constexpr std::size_t maxLineBytes = 80;

Text readTypedLine() {
    Text typed;
    dosReadConsoleLine(typed);
    replaceControlBytes(typed);
    return typed;
}

int readKey() {
    return dosReadKey();
}

// Only Y and N (either case) answer; every other key is swallowed. At the end
// of input nothing more can come, so the answer is N. The key read writes the
// prompt out before it waits.
bool askYesNo(std::string_view prompt) {
    dosWrite(cutAtChar(prompt, maxLineBytes));
    char answer = 0;
    while (answer != 'Y' && answer != 'N') {
        int key = readKey();
        answer = key < 0 ? 'N' : toUpperAscii(static_cast<char>(key));
    }
    dosWriteLine(answer == 'Y' ? "Y" : "N");
    return answer == 'Y';
}

void writePromptName(std::string_view shown, const DosHostEntry& host) {
    std::string bracketed = "[";   // built in steps: the one-expression form trips a false -Wrestrict at -O3
    bracketed += shown;
    bracketed += ']';
    dosWrite(bracketed);
    if (!host.alias || host.hostName.empty()) return;
    dosWrite("(");
    dosWriteHostName(host.hostName);
    dosWrite(")");
}

// Any key, or the end of input, continues.
void morePrompt(std::uint64_t position, std::uint64_t total) {
    std::string text = "--More(" + std::to_string(position) + "/" + std::to_string(total) + ")--";
    dosWrite(text);
    readKey();   // writes the prompt out first
    dosWriteLine();
}

bool pageFilledAt(PageCount& page, std::uint64_t lines) {
    if (lines <= page.start) page = PageCount{};
    if (page.length == 0) page.length = runOptions.pauseFromWindow ? pageLinesForRows(dosWindowRows()) : runOptions.pauseLines;
    if (lines - page.start < page.length) return false;
    page = PageCount{lines, 0};
    return true;
}

void printUsageLine(std::string_view text, std::uint8_t& usageLineCount) {
    static PageCount usagePage;
    usageLineCount = static_cast<std::uint8_t>(usageLineCount + 1);
    dosWriteLine(cutAtChar(text, maxLineBytes));
    if (runOptions.optPause && pageFilledAt(usagePage, usageLineCount)) morePrompt(usageLineCount, 20);
}

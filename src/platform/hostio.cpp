// The companions' host text: error texts, output and typed lines in the host's own encoding.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host.h"

std::string dosHostErrorText(int hostError) { return std::strerror(hostError); }

std::string dosTextToHost(std::string_view text) {
    return hostUtf8Locale ? hostCp932ToUtf8Lossy(text, nullptr) : std::string(text);
}

void dosWriteHostError(std::string_view text) { hostWriteAll(2, text); }

void dosWriteHostOutput(std::string_view text) { hostWriteAll(1, text); }

bool dosReadHostLine(std::string& line, int& error) {
    line.clear();
    error = 0;
    for (;;) {
        char c;
        ssize_t n = hostReadInput(&c, 1);
        if (n < 0) {
            error = errno;
            return false;
        }
        if (n == 0) return !line.empty();
        if (c == '\n') return true;
        line += c;
    }
}

// The companions' host text: error texts, output and typed lines in the host's own encoding.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "platform/dos.h"
#include "platform/host_console.h"
#include "platform/host_text.h"
#include "platform/hostops.h"

std::string dosHostErrorText(int hostError) {
    if (hostError == dosHostChangedMeanwhile) return "it changed while it was copied";
    return std::strerror(hostError);
}

std::string dosTextToHost(std::string_view text) {
    return hostUtf8Locale ? hostCp932ToUtf8Lossy(text, nullptr) : std::string(text);
}

HostChar hostNextChar(std::string_view text, std::size_t at, std::mbstate_t& state) {
    unsigned char b = static_cast<unsigned char>(text[at]);
    if (b < 0x80) return {1, b >= 0x20 && b < 0x7F};
    wchar_t wide = 0;
    std::size_t n = std::mbrtowc(&wide, text.data() + at, text.size() - at, &state);
    if (n == 0 || n > text.size() - at) {   // not a character of the locale
        state = std::mbstate_t{};
        return {1, false};
    }
    return {n, std::iswprint(static_cast<wint_t>(wide)) != 0};
}

// Whether an ASCII byte at `at` means nothing special to a shell (a '
// aside), so that a name of such bytes may stand in double quotes.
static bool plainForShell(unsigned char b, std::size_t at) {
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) return true;
    if (b == '#' || b == '~') return at == 0;
    return b != 0 && std::strchr("%+,-./:]_@ '", b) != nullptr;
}

std::string dosQuotedHostName(std::string_view name) {
    bool hasQuote = false;
    bool plain = true;
    std::mbstate_t state{};
    for (std::size_t i = 0; i < name.size();) {
        HostChar c = hostNextChar(name, i, state);
        unsigned char b = static_cast<unsigned char>(name[i]);
        if (b == '\'') hasQuote = true;
        if (!c.printable || (b < 0x80 && !plainForShell(b, i))) plain = false;
        i += c.size;
    }
    if (hasQuote && plain) {
        // Appended, not added to a temporary: GCC 12 at -O3 warns falsely (-Wrestrict).
        std::string out = "\"";
        out += name;
        out += '"';
        return out;
    }
    std::string out = "'";
    bool escaping = false;   // within a $'...' part
    state = std::mbstate_t{};
    for (std::size_t i = 0; i < name.size();) {
        HostChar c = hostNextChar(name, i, state);
        if (!c.printable) {
            if (!escaping) out += "'$'";
            escaping = true;
            for (std::size_t k = 0; k < c.size; ++k) {
                unsigned char b = static_cast<unsigned char>(name[i + k]);
                static constexpr char controls[] = "\a\b\f\n\r\t\v";
                const char* letter = b != 0 ? std::strchr(controls, b) : nullptr;
                out += '\\';
                if (letter != nullptr) {
                    out += "abfnrtv"[letter - controls];
                } else {
                    out += static_cast<char>('0' + (b >> 6));
                    out += static_cast<char>('0' + ((b >> 3) & 7));
                    out += static_cast<char>('0' + (b & 7));
                }
            }
        } else if (name[i] == '\'') {
            out += "'\\''";   // its first quote ends a $'...' part as well
            escaping = false;
        } else {
            if (escaping) out += "''";
            escaping = false;
            out.append(name.substr(i, c.size));
        }
        i += c.size;
    }
    out += '\'';
    return out;
}

void dosWriteHostError(std::string_view text) { hostWriteAll(2, text); }

// The name the program's own lines on standard error begin with.
std::string hostProgramName = "noxel";

void dosSetProgramName(std::string_view name) { hostProgramName = std::string(name); }

void dosWriteProgramNote(std::string_view text) {
    std::string line = hostProgramName;
    line += ": ";
    line += text;
    line += '\n';
    hostWriteAll(2, line);
}

int dosWriteHostOutputErrno(std::string_view text) {
    errno = 0;
    if (hostWriteAll(1, text)) return 0;
    return errno != 0 ? errno : EIO;
}

std::string dosShownHostName(std::string_view name) {
    bool plain = !name.empty();
    std::mbstate_t state{};
    for (std::size_t i = 0; i < name.size() && plain;) {
        HostChar c = hostNextChar(name, i, state);
        unsigned char b = static_cast<unsigned char>(name[i]);
        // A shell takes '~' and '#' for syntax at the start of a word only.
        bool asItIs = b == '~' || b == '#' ? i != 0 : plainForShell(b, i) && b != '\'' && b != ' ';
        plain = c.printable && (b >= 0x80 || asItIs);
        i += c.size;
    }
    return plain ? std::string(name) : dosQuotedHostName(name);
}

bool dosOutputIsTerminal() { return hostConsole.stdoutTerminal; }

bool dosLocaleIsUtf8() { return hostUtf8Locale; }

std::string dosTextForOutput(std::string_view text) {
    return hostConsoleBytes(text, hostConsole.stdoutTerminal, hostUtf8Locale, nullptr);
}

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

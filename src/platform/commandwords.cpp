// The command-line words: each in the program's Shift_JIS and as the shell
// passed it, and the words that are host paths told from option words.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/host_fs.h"
#include "platform/host_run.h"
#include "platform/host_text.h"
#include "text/dbcs.h"

// Written by hostKeepCommandWords only.
static std::vector<std::string> commandWords;
static std::vector<std::string> hostWords;   // the same words as the shell passed them

void hostKeepCommandWords(int argc, char** argv) {
    commandWords.clear();
    hostWords.clear();
    for (int i = 1; i < argc; ++i) {
        commandWords.push_back(hostTextToDos(argv[i], '_'));
        hostWords.emplace_back(argv[i]);
    }
}

// Whether a host path has a component other than "." and "..", that is
// names more than the host root (given that it begins with '/').
static bool goesBelowRoot(std::string_view path) {
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view part = path.substr(i, j - i);
        if (!part.empty() && part != "." && part != "..") return true;
        i = j + 1;
    }
    return false;
}

// A word beginning with '/' is a host path when it names an existing entry,
// or when its part through the last '/' is an existing directory other than
// the root (so that /D/P and /ceda stay options unless they are there).
// The name a word ends with, in host bytes: after its last '/', '\' or ':'
// (a character of its own: in Shift_JIS a trail byte 0x5C is none), without
// the bytes up to 0x20 around the word, as a file pattern is taken.
static std::string lastTypedName(std::string_view word) {
    while (!word.empty() && static_cast<unsigned char>(word.front()) <= 0x20) word.remove_prefix(1);
    while (!word.empty() && static_cast<unsigned char>(word.back()) <= 0x20) word.remove_suffix(1);
    std::size_t start = 0;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (!hostUtf8Locale && isLeadByte(static_cast<unsigned char>(word[i]))) {
            ++i;
        } else if (word[i] == '/' || word[i] == '\\' || word[i] == ':') {
            start = i + 1;
        }
    }
    return std::string(word.substr(std::min(start, word.size())));
}

std::vector<DosCommandWord> dosCommandWords() {
    std::vector<DosCommandWord> words;
    for (std::size_t i = 0; i < hostWords.size(); ++i) {
        const std::string& host = hostWords[i];
        DosCommandWord word;
        word.text = commandWords[i];
        word.hostName = lastTypedName(host);
        if (!host.empty() && host[0] == '/' && goesBelowRoot(host)) {
            struct stat st;
            std::string_view dir = std::string_view(host).substr(0, host.rfind('/') + 1);
            if (lstat(host.c_str(), &st) == 0 || goesBelowRoot(dir)) {
                std::string dosPath;
                int status = dosHostToDosPath(host, dosPath);
                if (status != dosErrFileNotFound) {
                    word.pathStatus = status;
                    word.dosPath = dosPath;
                    word.hostName = host.back() == '/' ? std::string() : hostSplitPath(host).last;
                }
            }
        }
        words.push_back(word);
    }
    return words;
}

// What the fuzz targets share: the program started once on a temporary drive
// D: with standard input and output on /dev/null, files written there under
// DOS names, and runs of program routines that may end the run (by dosExit)
// brought back to the fuzzer with their exit status; for the targets that
// run whole passes, trees of their own below the temporary directory, what
// the program writes to standard output, what it reads from standard input,
// and the files it has left open. The exit seam and the redirections are
// those of the tests' in-process runs (tests/support/in_process.h).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/dos.h"
#include "platform/host_console.h"
#include "scan/entries.h"
#include "support/in_process.h"

namespace harness {

using inproc::closeFilesBelow;
using inproc::exitStatusOf;
using inproc::filesOpenBelow;
using inproc::RunEnded;

// The host directory that drive D: is.
// (This outlives every static object: it is still needed when the exit
// handler runs.)
inline std::string& driveD() {
    static std::string* root = new std::string;
    return *root;
}

// At the end of the fuzzing: drive D: and everything in it go.
inline void removeDriveD() {
    std::error_code ignored;
    std::filesystem::remove_all(driveD(), ignored);
}

// Starts the program once: drive C: is the host root (the fuzzer's own paths
// stay reachable), D: a fresh temporary directory. argv holds the words of
// the command line; it may be called again for another command line.
inline void start(int argc, char** argv, const char* locale = "C") {
    if (driveD().empty()) {
        // A memory file system where there is one: each input is a file
        // written anew, which a disk file system may send to the disk.
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/noxel-fuzz-XXXXXX" : "/tmp/noxel-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        driveD() = pattern;
        int null = open("/dev/null", O_RDWR);
        if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0) std::abort();
        close(null);
        std::atexit(removeDriveD);
        setenv("NOXEL_DRIVES", ("C=/;D=" + driveD()).c_str(), 1);
        setenv("TZ", "UTC", 1);
        dosExitHandler = inproc::throwRunEnded;
    }
    setenv("LC_ALL", locale, 1);
    dosInit(argc, argv);
}

inline void start() {
    char name[] = "noxel";
    char* argv[] = {name, nullptr};
    start(1, argv);
}

// Writes the bytes to D:\<name> (a DOS name, upper case, host name the same).
inline void writeFile(const char* name, const std::uint8_t* data, std::size_t size) {
    std::string path = driveD() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
}

// Ends the target at once, saying why: a broken invariant is a finding.
[[noreturn]] inline void fail(const std::string& why) {
    std::fprintf(stderr, "invariant broken: %s\n", why.c_str());
    std::abort();
}

inline void check(bool ok, const std::string& why) {
    if (!ok) fail(why);
}

// --- Trees the targets write -------------------------------------------------
// A target that runs whole passes keeps its tree (a directory below D:'s,
// made once: the program keeps a descriptor of each directory it has
// searched, by identity, for the run) and empties it between inputs.

// A directory below the temporary one (made on the first call; its parents
// first).
inline std::string treeDirectory(const std::string& relative) {
    std::string path = driveD() + "/" + relative;
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    return path;
}

// Removes everything in a directory, the directories named in `keep` (paths
// relative to it) left in place, emptied; links are removed, never followed.
inline void emptyDirectory(const std::string& dir, const std::vector<std::string>& keep = {}) {
    std::error_code ignored;
    std::vector<std::filesystem::path> entries;
    for (const auto& e : std::filesystem::directory_iterator(dir, ignored)) entries.push_back(e.path());
    for (const auto& path : entries) {
        std::string name = path.filename().string();
        std::vector<std::string> inside;
        bool kept = false;
        for (const std::string& k : keep) {
            if (k == name) kept = true;
            if (k.size() > name.size() && k.compare(0, name.size() + 1, name + "/") == 0) inside.push_back(k.substr(name.size() + 1));
        }
        if (kept && !std::filesystem::is_symlink(path, ignored) && std::filesystem::is_directory(path, ignored)) {
            emptyDirectory(path.string(), inside);
        } else {
            std::filesystem::remove_all(path, ignored);
        }
    }
}

// Writes bytes to a host path, made or truncated.
inline void writeHostFile(const std::string& path, std::string_view bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) fail("cannot write " + path);
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) fail("cannot write " + path);
    if (std::fclose(f) != 0) fail("cannot write " + path);
}

// The bytes of a host file ("" when it cannot be read).
inline std::string readHostFile(const std::string& path) {
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    char block[65536];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) bytes.append(block, n);
    std::fclose(f);
    return bytes;
}

// Everything below a directory by its path relative to it: "d" for a
// directory, "l" and its target for a link, "f" and the bytes for a file,
// "o" for anything else.
using Snapshot = std::map<std::string, std::string>;
inline Snapshot snapshot(const std::string& dir) {
    Snapshot s;
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        const auto& path = it->path();
        std::string relative = path.lexically_relative(dir).string();
        auto status = std::filesystem::symlink_status(path, ignored);
        if (std::filesystem::is_symlink(status)) {
            s[relative] = "l" + std::filesystem::read_symlink(path, ignored).string();
        } else if (std::filesystem::is_directory(status)) {
            s[relative] = "d";
        } else if (std::filesystem::is_regular_file(status)) {
            s[relative] = "f" + readHostFile(path.string());
        } else {
            s[relative] = "o";
        }
    }
    return s;
}

// Gives back the remark buffers of the entries a run made and empties the
// table (a run itself frees nothing: it ends).
inline void releaseEntries() {
    for (int i = 1; i <= entryCount; ++i) dosRelease(remarkTable[i]);
    clearEntries();
}

// --- Standard input and output ---------------------------------------------

// Makes `bytes` the whole of standard input (a file in the temporary
// directory), nothing of the previous one kept.
inline void feedInput(std::string_view bytes) {
    std::string path = driveD() + "/.input";
    writeHostFile(path, bytes);
    if (!inproc::takeInputFrom(path)) fail("cannot make standard input");
}

// Standard output goes to a file from here until takeOutput, which gives
// what was written (everything buffered written out first) and puts
// /dev/null back.
inline std::string& outputPath() {
    static std::string* path = new std::string;
    return *path;
}

inline void captureOutput() {
    outputPath() = driveD() + "/.output";
    if (!inproc::sendOutputTo(outputPath())) fail("cannot capture standard output");
}

inline std::string takeOutput() {
    hostFlushAll();
    int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0) fail("cannot put standard output back");
    close(null);
    return readHostFile(outputPath());
}

// The lines of a text as a pipe or an edited file gives them: each ended by
// CR LF, a lone CR or a lone LF, or by the end.
inline std::vector<std::string_view> anyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find_first_of("\r\n");
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + (text.substr(end, 2) == "\r\n" ? 2 : 1));
    }
    return lines;
}

// The lines of a text as the program writes them to a pipe or file in the
// C locale: each ends with CR LF. False when some line does not.
inline bool splitCrLfLines(std::string_view text, std::vector<std::string_view>& lines) {
    lines.clear();
    while (!text.empty()) {
        std::size_t end = text.find("\r\n");
        if (end == std::string_view::npos) return false;
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 2);
    }
    return true;
}

// Picks the fuzzer's bytes apart: a byte, a number or a piece at a time,
// zeros once they are used up.
struct Bytes {
    std::string_view rest;

    std::uint8_t byte() {
        if (rest.empty()) return 0;
        std::uint8_t b = static_cast<std::uint8_t>(rest[0]);
        rest.remove_prefix(1);
        return b;
    }
    std::uint32_t number(int bytes) {
        std::uint32_t n = 0;
        for (int i = 0; i < bytes; ++i) n = n << 8 | byte();
        return n;
    }
    // Up to the next `end` byte (dropped) or the end.
    std::string_view piece(char end) {
        std::size_t at = rest.find(end);
        std::string_view p = rest.substr(0, at);
        rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
        return p;
    }
};

// The start of a target's run of an input: the program started on the
// first (start()), then the input's bytes to pick apart.
inline Bytes begin(const std::uint8_t* data, std::size_t size) {
    static bool started = false;
    if (!started) {
        start();
        started = true;
    }
    return Bytes{std::string_view(reinterpret_cast<const char*>(data), size)};
}

}  // namespace harness

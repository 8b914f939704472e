// What the fuzz targets share: the program started once on a temporary drive
// D: with standard input and output on /dev/null, files written there under
// DOS names, and runs of program routines that may end the run (by dosExit)
// brought back to the fuzzer with their exit status.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

namespace harness {

// Thrown by the exit handler: the run ended with this status.
struct RunEnded {
    int status;
};

[[noreturn]] inline void throwRunEnded(int status) { throw RunEnded{status}; }

// The host directory that drive D: is.
// (This and the list below outlive every static object: they are still
// needed when the exit handler runs.)
inline std::string& driveD() {
    static std::string* root = new std::string;
    return *root;
}

// The names of the files written to D:.
inline std::vector<std::string>& filesWritten() {
    static std::vector<std::string>* names = new std::vector<std::string>;
    return *names;
}

// At the end of the fuzzing: drive D: and the files in it go.
inline void removeDriveD() {
    for (const auto& name : filesWritten()) unlink((driveD() + "/" + name).c_str());
    rmdir(driveD().c_str());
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
        dosExitHandler = throwRunEnded;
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
    if (std::find(filesWritten().begin(), filesWritten().end(), name) == filesWritten().end()) {
        filesWritten().push_back(name);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
}

// Runs body; -1 when it returns, else the status the run ended with.
template <typename Body>
int exitStatusOf(Body body) {
    try {
        body();
    } catch (const RunEnded& ended) {
        return ended.status;
    }
    return -1;
}

}  // namespace harness

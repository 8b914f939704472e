// Runs scan routines in a forked child on a temporary tree that drive C: is
// mapped onto, so that walks which end the run (error 10) can be watched too.
// The child prints the entries it made as "ROW" lines; everything else it
// wrote comes back as it was.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "scan/entries.h"
#include "support/capture.h"
#include "support/e2e.h"

namespace walk {

struct Row {
    std::string name;         // padded form
    int attr = 0;
    std::uint64_t size = 0;
    std::uint32_t time = 0;
    bool operator==(const Row&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << '[' << r.name << "] attr " << r.attr << " size " << r.size << " time " << std::hex << r.time
              << std::dec;
}

struct Outcome {
    std::vector<Row> rows;    // entries first+1 .. entryCount after the body
    std::string out;          // every other line, with its CR LF
    int status = -1;
    int entryCount = -1;
};

// Makes the table hold `count` empty entries.
inline void fillEntries(int count) {
    clearEntries();
    for (int i = 0; i < count; ++i) addEntry();
}

// In the child: prints entries from+1 .. entryCount and the final count.
inline void printEntries(int from) {
    for (int i = from + 1; i <= entryCount; ++i) {
        const DirEntry& e = entryTable[i];
        char line[128];
        std::snprintf(line, sizeof line, "ROW %.*s|%d|%llu|%u", int(e.name.length), e.name.bytes,
                      int(e.attr), static_cast<unsigned long long>(e.size), unsigned(e.time));
        dosWriteLine(line);
    }
    char count[32];
    std::snprintf(count, sizeof count, "COUNT %d", int(entryCount));
    dosWriteLine(count);
}

inline Outcome parse(const std::string& raw) {
    Outcome o;
    std::size_t pos = 0;
    while (pos < raw.size()) {
        std::size_t end = raw.find("\r\n", pos);
        std::string line = raw.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? raw.size() : end + 2;
        if (line.rfind("ROW ", 0) == 0) {
            Row r;
            std::string rest = line.substr(4);
            r.name = rest.substr(0, 12);
            unsigned long long size = 0;
            unsigned time = 0;
            std::sscanf(rest.c_str() + 13, "%d|%llu|%u", &r.attr, &size, &time);
            r.size = size;
            r.time = time;
            o.rows.push_back(r);
        } else if (line.rfind("COUNT ", 0) == 0) {
            o.entryCount = std::atoi(line.c_str() + 6);
        } else {
            o.out += line + "\r\n";
        }
    }
    return o;
}

// Creates the files under a fresh tree, then runs body in a child whose drive
// C: is that tree (also its current directory); the entries made after number
// `from` are reported.
inline Outcome inChild(const std::vector<e2e::File>& files, int from, const std::function<void()>& body) {
    e2e::Tree tree;
    e2e::createFiles(tree.root, files);
    capture::Output run = capture::run([&] {
        setenv("NOXEL_DRIVES", ("C=" + tree.root).c_str(), 1);
        setenv("LC_ALL", "C", 1);
        setenv("TZ", "UTC", 1);
        if (chdir(tree.root.c_str()) != 0) _exit(126);
        char name[] = "noxel";
        char* argv[] = {name, nullptr};
        dosInit(1, argv);
        body();
        printEntries(from);
        dosExit(0);
    });
    Outcome o = parse(run.out);
    o.status = run.status;
    return o;
}

}  // namespace walk

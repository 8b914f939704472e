// Failed system calls for the tests: a run of noxel or a companion under
// strace, one system call made to fail (an error number, or a signal) at its
// Nth call, optionally only among the calls that name a given path; and the
// count of a run's calls, or the list of them, for trials at every one. Where strace is
// missing or may not trace (no ptrace in a container), available() is false
// and the tests skip.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/e2e.h"

namespace inject {

constexpr const char* strace = "/usr/bin/strace";

// One failure: `syscall` fails with `error` (an errno name) at its `when`th
// call, or is killed by `signal` there (a signal name such as KILL); with
// `path`, only the calls that name that path (as the program passes it, or a
// descriptor open on it) count (with two faults, those that name either
// path: they trace one set of calls).
struct Fault {
    std::string syscall;
    std::string error = "EIO";
    int when = 1;
    std::string path;
    std::string signal;
    bool onward = false;   // at the `when`th call and every one after it
};

// The strace words of faults (every one's system call traced, and no other).
inline std::vector<std::string> faultWords(const std::vector<Fault>& faults) {
    std::string calls;
    std::vector<std::string> words;
    bool signal = false;
    for (const Fault& f : faults) {
        std::string injection = "inject=" + f.syscall;
        injection += f.signal.empty() ? ":error=" + f.error : ":signal=" + f.signal;
        injection += ":when=" + std::to_string(f.when) + (f.onward ? "+" : "");
        words.insert(words.end(), {"-e", injection});
        if (!f.path.empty()) words.insert(words.end(), {"-P", f.path});
        calls += (calls.empty() ? "" : ",") + f.syscall;
        signal = signal || !f.signal.empty();
    }
    words.insert(words.end(), {"-e", "trace=" + calls});
    // Only the calls traced stop the run (seccomp), which misses a signal to
    // inject: that run stops at every call.
    if (!signal) words.push_back("--seccomp-bpf");
    return words;
}

// The run, started by strace with `words` before the program and its own
// words; strace's report goes to `report`.
inline e2e::Run traced(e2e::Run run, const std::vector<std::string>& words, const std::string& report) {
    std::string program = run.binary.empty() ? std::string(NOXEL_BINARY) : run.binary;
    std::vector<std::string> args{"-f", "-o", report};
    args.insert(args.end(), words.begin(), words.end());
    args.push_back(program);
    args.insert(args.end(), run.args.begin(), run.args.end());
    run.binary = strace;
    run.args = std::move(args);
    // LeakSanitizer cannot work under ptrace; the leaks are looked for in the
    // runs that are not traced.
    run.env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
    return run;
}

// What a run did: its result, and whether the fault was injected at all.
struct Outcome {
    e2e::Result result;
    bool injected = false;
};

// Runs `run` in root with the fault, and `also` a second one (its own
// system call, or the same with its own counts) when it names a call.
inline Outcome runWith(const std::string& root, const e2e::Run& run, const Fault& fault, const Fault& also = {}) {
    std::string report = e2e::scratchFile();
    Outcome o;
    std::vector<Fault> faults{fault};
    if (!also.syscall.empty()) faults.push_back(also);
    o.result = e2e::runNoxel(root, traced(run, faultWords(faults), report));
    std::string text = e2e::takeFile(report);
    o.injected = text.find(fault.signal.empty() ? "(INJECTED)" : "+++ killed by SIG" + fault.signal) != std::string::npos;
    return o;
}

// The lines of strace's report, each as the id of its thread and the rest
// (the blanks after the id taken off).
inline std::vector<std::pair<std::string, std::string>> reportLines(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        std::size_t blank = line.find(' ');
        std::size_t call = blank == std::string::npos ? blank : line.find_first_not_of(' ', blank);
        if (call != std::string::npos) lines.emplace_back(line.substr(0, blank), line.substr(call));
    }
    return lines;
}

// How many times the run calls `syscall` (on its first thread: the counts of
// a fault's `when` are kept thread by thread), among the calls that name
// `path` when one is given.
inline int countCalls(const std::string& root, const e2e::Run& run, const std::string& syscall,
                      const std::string& path = "") {
    std::string report = e2e::scratchFile();
    std::vector<std::string> words{"-e", "trace=" + syscall, "--seccomp-bpf"};
    if (!path.empty()) words.insert(words.end(), {"-P", path});
    e2e::runNoxel(root, traced(run, words, report));
    // The first line's thread is the run's own.
    int count = 0;
    std::string first;
    for (const auto& [id, call] : reportLines(e2e::takeFile(report))) {
        if (call.compare(0, syscall.size() + 1, syscall + "(") != 0 && call.find("<... " + syscall + " resumed>") != 0) {
            continue;
        }
        if (call.find("resumed>") != std::string::npos) continue;   // counted where it began
        if (first.empty()) first = id;
        if (id == first) ++count;
    }
    return count;
}

// One system call of a run: its name, its number among the calls of that name
// on its thread (a fault's `when`), and strace's line for it.
struct Call {
    std::string name;
    int when = 0;
    std::string line;
};

// Every system call the run's first thread makes, in order (strings shown
// up to 256 bytes).
inline std::vector<Call> callsOf(const std::string& root, const e2e::Run& run) {
    std::string report = e2e::scratchFile();
    e2e::runNoxel(root, traced(run, {"-s", "256"}, report));
    std::vector<Call> calls;
    std::vector<std::pair<std::string, int>> counts;
    std::string first;
    for (const auto& [id, call] : reportLines(e2e::takeFile(report))) {
        if (first.empty()) first = id;
        std::size_t paren = call.find('(');
        if (id != first || call.rfind("<...", 0) == 0 || call.rfind("---", 0) == 0 || call.rfind("+++", 0) == 0 ||
            paren == std::string::npos || paren == 0) {
            continue;
        }
        std::string name = call.substr(0, paren);
        int when = 1;
        bool seen = false;
        for (auto& [n, count] : counts) {
            if (n == name) {
                when = ++count;
                seen = true;
            }
        }
        if (!seen) counts.emplace_back(name, 1);
        calls.push_back({name, when, call});
    }
    return calls;
}

// Whether strace can inject a failure here.
inline bool available() {
    static const bool works = [] {
        if (access(strace, X_OK) != 0) return false;
        std::string command = std::string(strace) + " -f -qq -o /dev/null -e inject=getppid:error=EIO /bin/true >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }();
    return works;
}

}  // namespace inject

// Skips the test where no failure can be injected.
#define SKIP_UNLESS_INJECTING() \
    if (!inject::available()) GTEST_SKIP() << "strace cannot inject failures here"

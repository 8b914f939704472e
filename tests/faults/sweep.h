// The fault-injection sweep: for one writing run of noxel or a companion,
// each system call of a set is made to fail at each of its calls in turn (a
// trial each, in a fresh tree), and every trial is judged against the run
// without a fault:
//   - status 0 only when the job was done: the same output and the same tree;
//   - otherwise something was said (standard error, or an error line), and
//     every data file is old, new, or old plus whole lines of the new one
//     (for the companions, lines of either), its text ending at a line end;
//   - no stored remark that the run keeps is lost; every other file is as it
//     was or as the run leaves it, and none is lost;
//   - no temporary file is left (after a kill, only where no listing shows it);
//   - the next plain run works.
// A trial that breaks a rule is reported with its fault, so that it can be
// run again by hand with strace.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "companion/harness.h"
#include "support/inject.h"

namespace sweep {

struct Scenario {
    const char* name;
    std::vector<e2e::File> files;
    std::vector<std::string> args;
    std::string binary;                 // empty: noxel
    std::string input;                  // typed input, from a file outside the tree
    std::string cwd;
    std::vector<std::pair<std::string, std::string>> env;
    bool otherFileSystem = false;       // a tmpfs is mounted at "M" (as root) before the files are made
    std::vector<std::string> listed;    // directories the next plain run lists; empty: cwd
};

// The system calls made to fail, and how: each call of `calls` with each of
// `errors` (errno names, or "KILL" for the signal), and each of `more` with
// its own errors; at every call of it, or at most `sample` of them spread
// evenly from the first to the last.
struct Plan {
    std::vector<std::string> calls;
    std::vector<std::string> errors;
    std::vector<std::pair<std::string, std::vector<std::string>>> more;
    int sample = 0;
};

// The calls at which a system call made `count` times is made to fail.
inline std::vector<int> callsToFail(int count, int sample) {
    std::vector<int> at;
    if (sample <= 0 || count <= sample) {
        for (int i = 1; i <= count; ++i) at.push_back(i);
        return at;
    }
    for (int k = 0; k < sample; ++k) at.push_back(1 + static_cast<int>(static_cast<long>(k) * (count - 1) / (sample - 1)));
    at.erase(std::unique(at.begin(), at.end()), at.end());
    return at;
}

// What the run without a fault did.
struct Reference {
    e2e::Result result;
    comp::Snapshot before, after;
    std::map<std::string, int> nextStatus;   // of the next plain run, by directory
};

inline bool isDataFile(const std::string& key) {
    std::size_t slash = key.rfind('/');
    return key.substr(slash == std::string::npos ? 0 : slash + 1) == "NOXEL.DAT";
}

// The temporary names of a rewrite and of the companions (and what lies in a
// temporary tree).
inline bool isTemporary(const std::string& key) {
    for (std::size_t at = 0; at <= key.size();) {
        std::size_t end = key.find('/', at);
        if (end == std::string::npos) end = key.size();
        std::string part = key.substr(at, end - at);
        if (part == "$$DIR$$.$$$" || part.rfind(".noxel-", 0) == 0) return true;
        at = end + 1;
    }
    return false;
}

// The text of a data file as its readers see it: up to a Ctrl-Z.
inline std::string textOf(const std::string& bytes) { return bytes.substr(0, bytes.find('\x1A')); }

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// The remarks of a data file's entry lines (column 15 on), by count.
inline std::map<std::string, int> remarksOf(const std::string& bytes) {
    std::map<std::string, int> remarks;
    for (const auto& line : linesOf(textOf(bytes))) {
        if (line.size() > 14 && line[0] != ':') ++remarks[line.substr(14)];
    }
    return remarks;
}

inline std::string valueIn(const comp::Snapshot& s, const std::string& key) {
    auto it = s.find(key);
    return it == s.end() ? std::string("\x01(none)") : it->second;
}

// Whether a data file's bytes after a trial are allowed: old, new, or old
// plus whole lines of the new one; for a companion also any whole lines of
// either, none more often than in both together.
inline bool allowedDataFile(const std::string& now, const std::string& old, const std::string& made, bool companion,
                            std::string& why) {
    const std::string none = "\x01(none)";
    if (now == old || now == made) return true;
    if (now == none) {
        why = "is gone";
        return false;
    }
    std::string text = textOf(now);
    if (!text.empty() && text.compare(text.size() - std::min<std::size_t>(2, text.size()), 2, "\r\n") != 0) {
        why = "ends inside a line";
        return false;
    }
    std::string oldText = old == none ? "" : textOf(old), madeText = made == none ? "" : textOf(made);
    std::vector<std::string> newLines = linesOf(madeText);
    if (text.compare(0, oldText.size(), oldText) == 0) {
        bool whole = true;
        for (const auto& line : linesOf(text.substr(oldText.size()))) {
            whole = whole && std::find(newLines.begin(), newLines.end(), line) != newLines.end();
        }
        if (whole) return true;
    }
    if (companion) {
        std::map<std::string, int> room;
        for (const auto& line : linesOf(oldText)) ++room[line];
        for (const auto& line : newLines) ++room[line];
        bool within = true;
        for (const auto& line : linesOf(text)) within = within && --room[line] >= 0;
        if (within) return true;
    }
    why = "is neither old nor new nor old plus whole lines";
    return false;
}

// An output with the dates and times of the listing blanked: a trial runs
// later than its reference, and what it writes takes the time of then.
inline std::string withoutTimes(std::string out) {
    auto digit = [&](std::size_t i) { return i < out.size() && out[i] >= '0' && out[i] <= '9'; };
    for (std::size_t i = 0; i + 15 <= out.size(); ++i) {
        // mm-dd-yy hh:mm followed by a, p or a blank
        bool time = digit(i) && digit(i + 1) && out[i + 2] == '-' && digit(i + 3) && digit(i + 4) && out[i + 5] == '-' &&
                    digit(i + 6) && digit(i + 7) && out[i + 8] == ' ' && digit(i + 10) && out[i + 11] == ':' &&
                    digit(i + 12) && digit(i + 13);
        if (time) out.replace(i, 14, 14, '#');
    }
    return out;
}

// The error lines of noxel that say a run did not do its job.
inline bool saysAnError(const e2e::Result& r) {
    if (!r.err.empty()) return true;
    for (const char* text : {"Runtime error", "Disk write error", "Disk read error", "File creation error",
                             "Path not found", "Not enough memory", "Wrong parameter", "Dos error"}) {
        if (r.out.find(text) != std::string::npos) return true;
    }
    return false;
}

// Runs the scenario in a fresh tree (mounting its tmpfs first) and gives
// the tree's snapshot before and after; `typed` is the file of typed input.
struct Trial {
    e2e::Tree tree;
    std::unique_ptr<comp::Mount> other;
    std::string typed;
    bool usable = true;
    explicit Trial(const Scenario& s) {
        if (s.otherFileSystem) {
            other = std::make_unique<comp::Mount>(tree.path("M"), "4m");
            usable = other->mounted;
        }
        e2e::createFiles(tree.root, s.files);
        typed = e2e::scratchFile();
        e2e::writeFile(typed, s.input);
    }
    Trial(const Trial&) = delete;
    Trial& operator=(const Trial&) = delete;
    ~Trial() { unlink(typed.c_str()); }
    e2e::Run run(const Scenario& s) const {
        e2e::Run r;
        r.args = s.args;
        r.binary = s.binary;
        r.cwd = s.cwd;
        r.env = s.env;
        r.inputFile = typed;
        r.errApart = true;
        r.timeLimit = 60;
        return r;
    }
};

// The statuses of a plain run (-N) in each listed directory of a tree.
inline std::map<std::string, int> nextStatuses(const Scenario& s, const std::string& root) {
    std::map<std::string, int> statuses;
    std::vector<std::string> dirs = s.listed.empty() ? std::vector<std::string>{s.cwd} : s.listed;
    for (const auto& dir : dirs) {
        e2e::Run plain;
        plain.cwd = dir;
        plain.env = s.env;
        plain.args = {"-N"};
        plain.errApart = true;
        statuses[dir] = e2e::runNoxel(root, plain).status;
    }
    return statuses;
}

inline Reference referenceOf(const Scenario& s) {
    Reference ref;
    Trial t(s);
    ref.before = comp::snapshot(t.tree.root);
    ref.result = e2e::runNoxel(t.tree.root, t.run(s));
    ref.after = comp::snapshot(t.tree.root);
    ref.nextStatus = nextStatuses(s, t.tree.root);
    return ref;
}

// Every rule a trial breaks, one line each; empty when it keeps them all.
inline std::string judge(const Scenario& s, const Reference& ref, const inject::Fault& fault, const e2e::Result& r,
                         const comp::Snapshot& now, const std::map<std::string, int>& next) {
    std::ostringstream broken;
    bool killed = !fault.signal.empty() && r.status == 128 + 9;
    bool companion = !s.binary.empty();
    if (r.status > 128 && !killed) broken << "ended by signal " << r.status - 128 << "\n";
    // A sync that fails is never the end of a job well done: what was written
    // may not be on disk.
    if (r.status == 0 && fault.syscall == "fsync" &&
        (fault.error == "EIO" || fault.error == "ENOSPC" || fault.error == "EDQUOT")) {
        broken << "a failed sync ends with status 0\n";
    }
    if (r.status == 0) {
        if (withoutTimes(r.out) != withoutTimes(ref.result.out)) {
            broken << "status 0, but another output:\n"
                   << r.out << "\n";
        }
        std::string diff = comp::differences(now, ref.after);
        if (!diff.empty()) broken << "status 0, but another result:\n"
                                  << diff;
    } else if (!killed && !saysAnError(r)) {
        broken << "status " << r.status << " without a word\n";
    }
    std::set<std::string> keys;
    for (const auto* snap : {&ref.before, &ref.after, &now}) {
        for (const auto& [k, v] : *snap) keys.insert(k);
    }
    std::map<std::string, int> keptRemarks, remarksNow;
    std::set<std::string> contentsNow;
    for (const auto& [k, v] : now) {
        if (isDataFile(k)) {
            for (const auto& [remark, n] : remarksOf(v)) remarksNow[remark] += n;
        } else if (!isTemporary(k)) {
            contentsNow.insert(v);
        }
    }
    for (const auto& k : keys) {
        std::string was = valueIn(ref.before, k), made = valueIn(ref.after, k), is = valueIn(now, k);
        if (isTemporary(k)) {
            if (is != "\x01(none)" && !killed) broken << k << " is left behind\n";
            continue;
        }
        if (isDataFile(k)) {
            std::string why;
            if (!allowedDataFile(is, was, made, companion, why)) broken << k << " " << why << ":\n"
                                                                        << is << "\n";
            // A stored remark that the run keeps is never lost.
            auto before = remarksOf(was == "\x01(none)" ? "" : was), after = remarksOf(made == "\x01(none)" ? "" : made);
            for (const auto& [remark, n] : before) {
                if (after.count(remark) != 0) keptRemarks[remark] = 1;
            }
            continue;
        }
        if (is != was && is != made) broken << k << " is neither as it was nor as the run leaves it\n";
    }
    for (const auto& [remark, n] : keptRemarks) {
        if (remarksNow[remark] == 0) broken << "the remark \"" << remark << "\" is lost\n";
    }
    for (const auto& [k, v] : ref.before) {
        if (isDataFile(k) || isTemporary(k) || k.back() == '/' || v.rfind("-> ", 0) == 0) continue;
        bool kept = false;
        for (const auto& [k2, v2] : ref.after) kept = kept || (v2 == v && !isDataFile(k2));
        if (kept && contentsNow.count(v) == 0) broken << "the file " << k << " is lost\n";
    }
    for (const auto& [dir, status] : next) {
        auto want = ref.nextStatus.find(dir);
        if (status != 0 && (want == ref.nextStatus.end() || status != want->second)) {
            broken << "the next plain run in '" << dir << "' ends with " << status << "\n";
        }
    }
    return broken.str();
}

// The plan of the sweep: the core one in CI, the full one with
// NOXEL_FAULTS=full.
inline Plan planFor(const Plan& core, const Plan& full) {
    const char* wanted = std::getenv("NOXEL_FAULTS");
    return wanted != nullptr && std::string(wanted) == "full" ? full : core;
}

// Runs the sweep of one scenario; every broken rule is a failure that names
// its trial.
inline void run(const Scenario& s, const Plan& plan) {
    SKIP_UNLESS_INJECTING();
    if (s.otherFileSystem && geteuid() != 0) GTEST_SKIP() << "needs root to mount a tmpfs";
    Reference ref = referenceOf(s);
    ASSERT_EQ(ref.result.status, 0) << "the run without a fault fails:\n"
                                    << ref.result.out << ref.result.err;
    int trials = 0, failing = 0;
    std::vector<std::pair<std::string, std::vector<std::string>>> sets;
    for (const auto& call : plan.calls) sets.emplace_back(call, plan.errors);
    sets.insert(sets.end(), plan.more.begin(), plan.more.end());
    for (const auto& [call, errors] : sets) {
        int calls;
        {
            Trial t(s);
            if (!t.usable) GTEST_SKIP() << "cannot mount a tmpfs here";
            calls = inject::countCalls(t.tree.root, t.run(s), call);
        }
        for (const auto& error : errors) {
            for (int when : callsToFail(calls, plan.sample)) {
                inject::Fault fault{call, error, when};
                if (error == "KILL") {
                    fault.error.clear();
                    fault.signal = "KILL";
                }
                Trial t(s);
                inject::Outcome o = inject::runWith(t.tree.root, t.run(s), fault);
                ++trials;
                std::string broken = judge(s, ref, fault, o.result, comp::snapshot(t.tree.root),
                                           nextStatuses(s, t.tree.root));
                if (broken.empty()) continue;
                ++failing;
                ADD_FAILURE() << s.name << ": " << call << " failing with " << error << " at its call " << when
                              << " (status " << o.result.status << "):\n"
                              << broken << "standard output:\n"
                              << o.result.out << "standard error:\n"
                              << o.result.err;
                if (failing >= 20) return;   // enough to go on with
            }
        }
    }
    ::testing::Test::RecordProperty("trials", trials);
    std::printf("%s: %d trials\n", s.name, trials);
}

}  // namespace sweep

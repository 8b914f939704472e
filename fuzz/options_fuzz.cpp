// Fuzz target for option parsing as a run does it: NOXEL- through
// parseOptionString, then the command line through parseCommandLine. Any
// bytes: the parse either returns with the conflicts settled or ends the run
// with the status of --help or --version (0), help (1), an unknown option (2),
// a host path on no drive (3) or a second file pattern or an unknown long
// option (5), and the file pattern stays
// in proportion to the words it came from.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run.h"
#include "harness.h"
#include "scan/filespec.h"
#include "session/options.h"

static void check(bool ok) {
    if (!ok) std::abort();
}

// The rules that hold after every parse that returns.
static void checkSettled(const OptionSet& o) {
    if (o.optFoundOnly) check(!o.optAppend && !o.optReplace && !o.optInput && !o.optDelete);
    if (o.optReplace) check(!o.optDelete);
    if (o.optErase) check(o.optDelete && !o.optQuest && !o.optReplace);
    if (o.optQuest) check(!o.optExtract && !o.optVolume);
    if (!o.optLongStyle) check(!o.optCsv);
    check(o.optAnswerNo != o.optAnswerYes || !o.optAnswerNo);
    std::uint8_t p = o.pauseLines;
    check(p == 9 || p == 18 || p == 23 || p == 38 || p == 49);
    check(o.noRemarkMark.length <= 1);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the locale (the command line is converted from
    // UTF-8 on a UTF-8 locale); up to the first NUL is NOXEL-, the rest the
    // command-line words, separated by NUL bytes as in argv.
    const char* locale = (data[0] & 1) != 0 ? "C.UTF-8" : "C";
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::size_t nul = rest.find('\0');
    std::string env(rest.substr(0, nul));
    std::vector<std::string> words{"noxel"};
    if (nul != std::string_view::npos) {
        rest.remove_prefix(nul + 1);
        for (;;) {
            std::size_t end = rest.find('\0');
            words.emplace_back(rest.substr(0, end));
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
    }
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    harness::start(int(words.size()), argv.data(), locale);
    setenv("NOXEL-", env.c_str(), 1);

    setDefaultOptions(runOptions);
    assign(filespec, "");
    int status = harness::exitStatusOf([] {
        assign(envOptions, view(dosGetEnv("NOXEL-")));
        if (!isEmpty(envOptions)) parseOptionString(view(envOptions));
        parseCommandLine();
    });
    check(status == -1 || status == 0 || status == 1 || status == 2 || status == 3 || status == 5);
    if (status == -1) checkSettled(runOptions);
    check(view(filespec).size() <= 4 * size + 4096);
    return 0;
}

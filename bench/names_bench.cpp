// Micro-benchmarks of naming a directory: the DOS names of its host names
// (plain forms, aliases), the conversion of a host name to Shift_JIS and the
// pattern tests a search makes of every entry. Run build/names_bench.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host_masks.h"
#include "platform/host_names.h"
#include "platform/host_text.h"

namespace {

// Host names of one kind, sorted in byte order as a listing gives them.
enum Kind {
    plainUpper,
    lowerLong,
    japanese,
    mixed
};

std::vector<std::string> hostNames(Kind kind, int count) {
    std::vector<std::string> names;
    char buf[64];
    for (int i = 0; i < count; ++i) {
        Kind k = kind == mixed ? static_cast<Kind>(i % 3) : kind;
        switch (k) {
        case plainUpper: std::snprintf(buf, sizeof buf, "F%05d.TXT", i); break;
        case lowerLong: std::snprintf(buf, sizeof buf, "report of the week %05d.final.txt", i); break;
        default: std::snprintf(buf, sizeof buf, "日本語の名前%05d.txt", i); break;
        }
        names.emplace_back(buf);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void BM_AssignDosNames(benchmark::State& state) {
    std::vector<std::string> names = hostNames(static_cast<Kind>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(hostAssignDosNames(names));
    state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_AssignDosNames)
    ->ArgNames({"kind", "entries"})
    ->ArgsProduct({{plainUpper, lowerLong, japanese, mixed}, {2048, 20000}})
    ->Unit(benchmark::kMicrosecond);

void BM_Utf8ToCp932(benchmark::State& state) {
    std::vector<std::string> names = hostNames(static_cast<Kind>(state.range(0)), 2048);
    std::string out;
    for (auto _ : state) {
        for (const std::string& n : names) benchmark::DoNotOptimize(hostUtf8ToCp932(n, out));
    }
    state.SetItemsProcessed(state.iterations() * 2048);
}
BENCHMARK(BM_Utf8ToCp932)->ArgName("kind")->Arg(plainUpper)->Arg(lowerLong)->Arg(japanese);

// The tests a search makes of an entry it does not list: the DOS mask on
// its DOS name, the typed mask on its host name.
void BM_PatternTests(benchmark::State& state) {
    std::vector<std::string> names = hostNames(static_cast<Kind>(state.range(0)), 2048);
    std::vector<std::string> dosNames = hostAssignDosNames(names);
    for (auto _ : state) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            benchmark::DoNotOptimize(hostDosNameMatches("A*.*", dosNames[i]));
            benchmark::DoNotOptimize(hostNameMatches("A*.*", names[i]));
        }
    }
    state.SetItemsProcessed(state.iterations() * 2048);
}
BENCHMARK(BM_PatternTests)->ArgName("kind")->Arg(plainUpper)->Arg(lowerLong)->Arg(japanese);

}  // namespace

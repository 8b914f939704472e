// Micro-benchmarks of the name-field tests that every data-file line meets:
// the plain-field test, the conversion to the compared form for the lines
// that fail it, and the lookup in the name index of 2048 entries.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "datafile/format.h"
#include "datafile/name_index.h"
#include "scan/entries.h"

namespace {

// Lines of the usual shapes: plain fields, a NAME.EXT field, lower case.
std::vector<std::string> sampleLines() {
    std::vector<std::string> lines;
    char line[96];
    // The 4096 lines go twice through the numbers 0 to 2047. As 2048 is a multiple of 8, a number
    // keeps its shape: i = 8 and i = 2056 both give F0008.TXT, with different remarks.
    for (int i = 0; i < 4096; ++i) {
        int n;
        switch (i % 8) {
        case 0: n = std::snprintf(line, sizeof line, "F%04d.TXT     remark %d", i % 2048, i); break;
        case 1: n = std::snprintf(line, sizeof line, "f%04d    txt  remark %d", i % 2048, i); break;
        case 2: n = std::snprintf(line, sizeof line, "F%04d    TXT  remark %d", i % 2048, i); break;
        // Five lines in eight start with X, so they match none of the names indexLookup enters.
        default: n = std::snprintf(line, sizeof line, "X%07d DOC  remark of a file elsewhere %d", i, i); break;
        }
        lines.emplace_back(line, std::size_t(n));
    }
    return lines;
}

void plainField(benchmark::State& state) {
    std::vector<std::string> lines = sampleLines();
    for (auto _ : state) {
        int plain = 0;
        for (const std::string& line : lines) {
            FieldWords words;
            plain += plainNameField(line, words);
            // Only the result of the test is summed, so the words must be kept alive here or the
            // compiler could drop the work of filling them.
            benchmark::DoNotOptimize(words);
        }
        benchmark::DoNotOptimize(plain);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(lines.size()));
}
BENCHMARK(plainField);

void comparedField(benchmark::State& state) {
    std::vector<std::string> lines = sampleLines();
    for (auto _ : state) {
        // Converts all the lines, plain ones too, so the time per item is a mean over the shapes.
        for (const std::string& line : lines) benchmark::DoNotOptimize(comparedNameField(line));
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(lines.size()));
}
BENCHMARK(comparedField);

void indexLookup(benchmark::State& state) {
    // The library may call this function several times, and the entries outlive a call; without
    // clearing, each call would add 2048 more.
    clearEntries();
    char name[16];
    for (int i = 1; i <= 2048; ++i) {
        std::snprintf(name, sizeof name, "F%04d    TXT", i - 1);
        // Five characters, four spaces and three more make 12 bytes; the terminating NUL stays out
        // of the name.
        assign(addEntry().name, std::string_view(name, 12));
    }
    buildNameIndex();
    std::vector<std::string> lines = sampleLines();
    for (auto _ : state) {
        int found = 0;
        for (const std::string& line : lines) {
            FieldWords words;
            // The order matters: words is filled by plainNameField before the lookup reads it, and
            // a line failing either test skips the lookup. Entry numbers start at 1, so 0 means
            // none found.
            if (mayNameAnEntry(line) && plainNameField(line, words)) found += firstEntryWithField(words) != 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(lines.size()));
}
BENCHMARK(indexLookup);

}  // namespace

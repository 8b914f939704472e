// Micro-benchmarks of the text reader's line scanning on a data file of the
// usual shape (lines of about 55 bytes, CR LF, one in 500 wanted): every
// line handed out, only the lines with a wanted first byte, and the copy of
// kept runs to another file. The file lies in the page cache, so the figures
// are the scanner's cost plus that of read().
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "data_file_fixture.h"
#include "platform/dos.h"

namespace {

constexpr int benchLines = 100000;

void everyLine(benchmark::State& state) {
    DataFileFixture fixture(benchLines);
    auto file = std::make_unique<DosFile>();
    for (auto _ : state) {
        dosOpenText(*file, "C:\\T.DAT");
        DosTextLine line;
        std::size_t n = 0;
        while (dosReadTextLine(*file, line)) n += line.bytes.size();
        dosCloseFile(*file);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * fixture.bytes);
}
BENCHMARK(everyLine);

void wantedLines(benchmark::State& state) {
    DataFileFixture fixture(benchLines);
    auto file = std::make_unique<DosFile>();
    bool wanted[256] = {};
    wanted['F'] = wanted['f'] = true;
    for (auto _ : state) {
        dosOpenText(*file, "C:\\T.DAT");
        DosTextLine line;
        std::size_t n = 0;
        while (dosReadTextLineStartingWith(*file, line, wanted)) ++n;
        dosCloseFile(*file);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * fixture.bytes);
}
BENCHMARK(wantedLines);

bool notListed(std::string_view line) { return line.empty() || line[0] != 'F'; }

void copiedRuns(benchmark::State& state) {
    DataFileFixture fixture(benchLines);
    auto from = std::make_unique<DosFile>();
    auto to = std::make_unique<DosFile>();
    for (auto _ : state) {
        std::remove((fixture.dir + "/OUT.DAT").c_str());
        dosOpenText(*from, "C:\\T.DAT");
        dosCreateText(*to, "C:\\OUT.DAT");
        DosTextLine line;
        for (;;) {
            dosCopyTextLines(*from, *to, notListed);
            if (!dosReadTextLine(*from, line)) break;
        }
        dosCloseFile(*from);
        dosCloseFile(*to);
    }
    state.SetBytesProcessed(state.iterations() * fixture.bytes);
}
BENCHMARK(copiedRuns);

}  // namespace

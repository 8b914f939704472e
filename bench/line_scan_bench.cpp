// Micro-benchmarks of the text reader's line scanning on a data file of the
// usual shape (lines of about 55 bytes, CR LF, one in 500 wanted): every
// line handed out, only the lines with a wanted first byte, and the copy of
// kept runs to another file. The file lies in the page cache, so the figures
// are the scanner's cost plus that of read().
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/dos.h"
#include "platform/host.h"

namespace {

// A temporary directory mapped as drive C, holding T.DAT of `lines` lines.
struct ScanFixture {
    std::string dir;
    explicit ScanFixture(int lines) {
        char pattern[] = "/tmp/noxel-scan-XXXXXX";
        dir = mkdtemp(pattern);
        hostSetUpDrives(("C=" + dir).c_str(), dir);
        std::string text;
        char line[96];
        for (int i = 0; i < lines; ++i) {
            int n = i % 500 == 0 ? std::snprintf(line, sizeof line, "F%04d    TXT  remark of listed file %d\r\n", i / 500, i)
                                 : std::snprintf(line, sizeof line, "X%07d DOC  remark of a file in another directory %d\r\n", i, i);
            text.append(line, std::size_t(n));
        }
        std::FILE* f = std::fopen((dir + "/T.DAT").c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    ~ScanFixture() {
        std::remove((dir + "/T.DAT").c_str());
        std::remove((dir + "/OUT.DAT").c_str());
        std::remove(dir.c_str());
    }
};

constexpr int benchLines = 100000;
constexpr std::int64_t benchBytes = 5553000;   // about; for the bytes-per-second figure

void everyLine(benchmark::State& state) {
    ScanFixture fixture(benchLines);
    auto file = std::make_unique<DosFile>();
    for (auto _ : state) {
        dosOpenText(*file, "C:\\T.DAT");
        DosTextLine line;
        std::size_t n = 0;
        while (dosReadTextLine(*file, line)) n += line.bytes.size();
        dosCloseFile(*file);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * benchBytes);
}
BENCHMARK(everyLine);

void wantedLines(benchmark::State& state) {
    ScanFixture fixture(benchLines);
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
    state.SetBytesProcessed(state.iterations() * benchBytes);
}
BENCHMARK(wantedLines);

bool notListed(std::string_view line) { return line.empty() || line[0] != 'F'; }

void copiedRuns(benchmark::State& state) {
    ScanFixture fixture(benchLines);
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
    state.SetBytesProcessed(state.iterations() * benchBytes);
}
BENCHMARK(copiedRuns);

}  // namespace

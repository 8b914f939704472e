// Micro-benchmark of reading a text in parts at once: a data file of the
// usual shape (lines of about 58 bytes, CR LF, one in 500 wanted by its first
// byte) of 1 to 64 MB, read in 1 to 16 parts by the calling thread and the
// helpers (at most four threads), each part stepping over the unwanted
// lines. Arguments: the size in MB, the most parts. The file lies in the
// page cache; the helpers are started by the first read and kept, as in a
// run, so the figures show from which size and number of parts the parts pay.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "data_file_fixture.h"
#include "platform/dos.h"

namespace {

bool wantedFirst[256];
std::size_t wantedCount[dosMaxTextParts];

void countWanted(int part, DosFile& file) {
    DosTextLine line;
    std::size_t n = 0;
    while (dosReadTextLineStartingWith(file, line, wantedFirst)) ++n;
    wantedCount[part] = n;
}

void partedRead(benchmark::State& state) {
    DataFileFixture fixture(0, std::size_t(state.range(0)) << 20);
    DosTextPartTuning saved = dosTextPartTuning;
    dosTextPartTuning.minimumSize = 0;
    dosTextPartTuning.maxParts = static_cast<int>(state.range(1));
    wantedFirst['F'] = wantedFirst['f'] = true;
    auto file = std::make_unique<DosFile>();
    for (auto _ : state) {
        dosOpenText(*file, "C:\\T.DAT");
        int parts = 0;
        dosReadTextParts(*file, countWanted, parts);
        dosCloseFile(*file);
        std::size_t n = 0;
        for (int i = 0; i < parts; ++i) n += wantedCount[i];
        benchmark::DoNotOptimize(n);
    }
    dosTextPartTuning = saved;
    state.SetBytesProcessed(state.iterations() * fixture.bytes);
}
BENCHMARK(partedRead)->ArgsProduct({{1, 2, 4, 8, 16, 64}, {1, 2, 4, 8, 16}})->Unit(benchmark::kMicrosecond);

}  // namespace

// Micro-benchmark of reading a text in parts at once: a data file of the
// usual shape (lines of about 58 bytes, CR LF, one in 500 wanted by its first
// byte) of 1 to 64 MB, read in 1 to 4 parts, each part stepping over the
// unwanted lines. Arguments: the size in MB, the most parts. The file lies in
// the page cache; the figures include the threads' start and join, which is
// what decides from which size the parts pay.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/dos.h"
#include "platform/host.h"

namespace {

// A temporary directory mapped as drive C, holding T.DAT of `megabytes` MB.
struct PartsFixture {
    std::string dir;
    explicit PartsFixture(int megabytes) {
        char pattern[] = "/tmp/noxel-parts-XXXXXX";
        dir = mkdtemp(pattern);
        hostSetUpDrives(("C=" + dir).c_str(), dir);
        std::string text;
        char line[96];
        for (int i = 0; text.size() < std::size_t(megabytes) << 20; ++i) {
            int n = i % 500 == 0 ? std::snprintf(line, sizeof line, "F%04d    TXT  remark of listed file %d\r\n", i / 500 % 2048, i)
                                 : std::snprintf(line, sizeof line, "X%07d DOC  remark of a file in another directory %d\r\n", i, i);
            text.append(line, std::size_t(n));
        }
        std::FILE* f = std::fopen((dir + "/T.DAT").c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        bytes = std::int64_t(text.size());
    }
    ~PartsFixture() {
        std::remove((dir + "/T.DAT").c_str());
        std::remove(dir.c_str());
    }
    std::int64_t bytes = 0;
};

bool wantedFirst[256];
std::size_t wantedCount[dosMaxTextParts];

void countWanted(int part, DosFile& file) {
    DosTextLine line;
    std::size_t n = 0;
    while (dosReadTextLineStartingWith(file, line, wantedFirst)) ++n;
    wantedCount[part] = n;
}

void partedRead(benchmark::State& state) {
    PartsFixture fixture(static_cast<int>(state.range(0)));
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
BENCHMARK(partedRead)->ArgsProduct({{1, 2, 4, 8, 16, 64}, {1, 2, 3, 4}})->Unit(benchmark::kMicrosecond);

}  // namespace

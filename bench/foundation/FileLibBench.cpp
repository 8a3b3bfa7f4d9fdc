// The file library against bare zlib and bare file reads of the same bytes, in the same run.
// ratio = library time / reference time; the goal for extraction is at most 1.1.

#include "foundation/CVFileInMemory.h"
#include "foundation/CVFileLib.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A folder for the fixtures, removed with the program's statics.
struct BenchFolder
{
    // mkdtemp creates the folder and writes its unique name over the six X's in place, which is
    // why the pattern is a mutable std::string. A failure aborts, because every fixture below is
    // written into this folder.
    BenchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "pelora_bench_XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
    }
    ~BenchFolder()
    {
        // The error_code overload of remove_all reports failure instead of throwing, so a folder
        // that is already gone or still busy cannot throw out of a destructor that runs at program
        // exit.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

const fs::path& BenchDir()
{
    // A function-local static: the folder is made when the first fixture asks for it and removed
    // after main returns, once the benchmarks are done with it.
    static const BenchFolder folder;
    return folder.path;
}

// 16 MiB of text-like content: words from a small vocabulary with numbers, as level data or
// uncompressed images compress (a few times, not a thousand times).
std::vector<uint8_t> TextLike(size_t size)
{
    static const char* const words[] = {"Ring ",   "Landebahn ", "Flugzeug ", "Gelaende ", "Wasser ",
                                        "Himmel ", "Partikel ",  "Textur ",   "Material ", "Netz "};
    // A fixed seed gives the same content on every run, and with it the same stored size and
    // comparable timings.
    std::mt19937 rng(42);
    std::vector<uint8_t> out;
    out.reserve(size);
    // Each round appends one word, a number from 0 to 999 and a space, so the loop can run past
    // size by at most one word; the resize cuts the buffer back to exactly size.
    while (out.size() < size)
    {
        const std::string word = words[rng() % 10] + std::to_string(rng() % 1000) + ' ';
        out.insert(out.end(), word.begin(), word.end());
    }
    out.resize(size);
    return out;
}

struct BigEntry
{
    std::string path;
    std::vector<uint8_t> stored; // the entry's zlib stream, for the reference
    // Uncompressed length, which sizes the reference's output buffer.
    uint32_t contentSize = 0;
};

const BigEntry& Big()
{
    static const BigEntry big = []
    {
        BigEntry b;
        // 16u << 20 is 16,777,216 bytes.
        const std::vector<uint8_t> content = TextLike(16u << 20);
        b.path = (BenchDir() / "big.vfl").string();
        b.contentSize = static_cast<uint32_t>(content.size());
        CVFileLib lib;
        // Any failure aborts: the extraction benchmark has nothing to measure without the saved
        // archive.
        if (!lib.AddFileFromMemory(content.data(), b.contentSize, "gross", 9) || !lib.Save(b.path.c_str()))
            std::abort();
        // Only one file was added, so entries[0] is "gross"; its stored bytes are copied so that
        // the reference starts from the same bytes the archive holds.
        SFileLibEntry* entries = nullptr;
        lib.GetEntries(entries);
        b.stored.assign(entries[0].data, entries[0].data + entries[0].storedSize);
        return b;
    }();
    return big;
}

const std::string& ManyEntries()
{
    static const std::string path = []
    {
        const std::string p = (BenchDir() / "many.vfl").string();
        CVFileLib lib;
        // Each entry's content is its own name, about twenty bytes, so the archive is mostly
        // directory.
        for (int i = 0; i < 10000; ++i)
        {
            const std::string name = "bilder\\textur_" + std::to_string(i) + ".bmp";
            if (!lib.AddFileFromMemory(reinterpret_cast<const uint8_t*>(name.data()),
                                       static_cast<uint32_t>(name.size()), name.c_str(), 0))
                std::abort();
        }
        if (!lib.Save(p.c_str()))
            std::abort();
        return p;
    }();
    return path;
}

double Seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Each iteration times ExtractFile plus its delete, then a new buffer, zlib's uncompress and
// delete[], so both halves pay for one allocation and one free. The benchmark's own time covers
// both halves; the counters split them.
void BM_ExtractVsUncompress(benchmark::State& state)
{
    const BigEntry& big = Big();
    CVFileLib lib;
    if (!lib.Open(big.path.c_str()))
        state.SkipWithError("open failed");
    double extract = 0, reference = 0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        CVFileInMemory* stream = lib.ExtractFile("gross");
        benchmark::DoNotOptimize(stream->data);
        delete stream;
        const auto t1 = Clock::now();
        uint8_t* buffer = new uint8_t[big.contentSize];
        // uncompress reads size as the buffer's capacity and writes back the number of bytes it
        // produced.
        uLongf size = big.contentSize;
        if (uncompress(buffer, &size, big.stored.data(), big.stored.size()) != Z_OK)
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(buffer);
        delete[] buffer;
        const auto t2 = Clock::now();
        extract += Seconds(t0, t1);
        reference += Seconds(t1, t2);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["extract_ms"] = extract / n * 1e3;
    state.counters["uncompress_ms"] = reference / n * 1e3;
    // Extraction over reference; for example, 33 ms against 30 ms gives 1.1.
    state.counters["ratio"] = extract / reference;
    state.counters["stored_MiB"] = big.stored.size() / 1048576.0;
    // Throughput counts the uncompressed content once per iteration, 16 MiB each time.
    state.SetBytesProcessed(static_cast<int64_t>(n) * big.contentSize);
}
// MinTime(2.0) keeps iterating for at least two seconds of run time.
BENCHMARK(BM_ExtractVsUncompress)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_OpenTenThousandEntries(benchmark::State& state)
{
    const std::string& path = ManyEntries();
    const uintmax_t fileSize = fs::file_size(path);
    // The buffer is sized once outside the loop, so the reference times only the open, the read
    // and the close.
    std::vector<uint8_t> bytes(fileSize);
    double open = 0, reference = 0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        CVFileLib lib;
        // The count check confirms that all 10,000 directory entries were read. Clear sits inside
        // the timed span, so its cost counts with the open.
        if (lib.Open(path.c_str()) != 1 || lib.GetFileCount() != 10000)
            state.SkipWithError("open failed");
        lib.Clear();
        const auto t1 = Clock::now();
        // Reference: one read of the whole file, which holds the directory and more.
        FILE* file = std::fopen(path.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
        const auto t2 = Clock::now();
        open += Seconds(t0, t1);
        reference += Seconds(t1, t2);
    }
    const double n = static_cast<double>(state.iterations());
    // Averages per iteration in microseconds; ratio is formed as in the extraction benchmark.
    state.counters["open_us"] = open / n * 1e6;
    state.counters["read_whole_file_us"] = reference / n * 1e6;
    state.counters["ratio"] = open / reference;
}
BENCHMARK(BM_OpenTenThousandEntries)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

#pragma once
// How many inputs the target's reader accepted. A harness that hands its reader something the
// reader always refuses (a path it may not open, a stream cut before the record) fuzzes nothing
// behind that refusal and still runs green; a run over the committed seeds shows it by a count of
// 0. When PELORA_FUZZ_ACCEPTED names a file, the count is written there (one decimal line) when
// the run ends, also when it is 0.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz_support
{

class AcceptedCount
{
public:
    AcceptedCount() : path_(std::getenv("PELORA_FUZZ_ACCEPTED")) {}
    ~AcceptedCount()
    {
        if (!path_ || !*path_)
            return;
        if (FILE* file = std::fopen(path_, "w"))
        {
            std::fprintf(file, "%lld\n", count_);
            std::fclose(file);
        }
    }

    // libFuzzer runs an input a second time straight away when it suspects a leak in it; that run
    // is not another input, so the same bytes twice in a row count once.
    void Add(const uint8_t* data, size_t size)
    {
        uint64_t hash = 14695981039346656037ull; // FNV-1a
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ data[i]) * 1099511628211ull;
        if (count_ > 0 && hash == lastHash_ && size == lastSize_)
            return;
        lastHash_ = hash;
        lastSize_ = size;
        ++count_;
    }

private:
    const char* path_;
    long long count_ = 0;
    uint64_t lastHash_ = 0;
    size_t lastSize_ = 0;
};

// Made before the first input, so that a run in which nothing is accepted still writes its 0.
inline AcceptedCount g_Accepted;

// Call once for an input (the bytes libFuzzer handed over) that the reader took.
inline void Accepted(const uint8_t* data, size_t size)
{
    g_Accepted.Add(data, size);
}

} // namespace fuzz_support

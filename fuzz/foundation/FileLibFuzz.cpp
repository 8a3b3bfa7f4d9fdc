// Arbitrary bytes as a library file: open it and extract every entry it lists.

#include "foundation/CVFileInMemory.h"
#include "foundation/CVFileLib.h"
#include "fuzz/support/Accepted.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{

// One file per process, removed after every input.
const std::string& TempPath()
{
    static const std::string path = "/tmp/pelora_fuzz_lib_" + std::to_string(getpid());
    return path;
}

void Run(const char* path, const uint8_t* data, size_t size)
{
    CVFileLib lib;
    if (!lib.Open(path))
        return;
    fuzz_support::Accepted(data, size);
    SFileLibEntry* entries = nullptr;
    if (!lib.GetEntries(entries)) // a protected library lists nothing without its password
        return;
    for (uint32_t i = 0; i < lib.GetFileCount(); ++i)
    {
        delete lib.ExtractFile(entries[i].name);
        delete[] lib.ReadEntryData(entries[i].name, 0);
        delete[] lib.ReadEntryData(entries[i].name, 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(TempPath().c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    Run(TempPath().c_str(), data, size);
    unlink(TempPath().c_str());
    return 0;
}

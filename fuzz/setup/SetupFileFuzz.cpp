// Arbitrary bytes as the setup file "data\\setup.v3d": the setup dialog loads its saved choice from
// it, then saves that choice again and must read back exactly what it loaded.

#include "engine/core/CVSetupDialog.h"
#include "fuzz/support/Accepted.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{

// One file per process, rewritten for every input.
const std::string& TempPath()
{
    static const std::string path = "/tmp/pelora_fuzz_setup_" + std::to_string(getpid());
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = TempPath();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    CVSetupDialog dialog;
    if (dialog.LoadSetup(path.c_str()))
    {
        fuzz_support::Accepted(data, size);
        const SSetupData loaded = dialog.setup;
        dialog.SaveSetup(path.c_str());
        CVSetupDialog again;
        if (!again.LoadSetup(path.c_str()) || std::memcmp(&again.setup, &loaded, sizeof(loaded)) != 0)
            std::abort(); // what was loaded does not survive a save
    }
    std::remove(path.c_str());
    return 0;
}

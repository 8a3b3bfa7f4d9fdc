#pragma once
// Changes into a harness's own folder for one input and back afterwards: the readers open their
// files by relative names inside the game folder, and libFuzzer reads its corpus by the paths it
// was given, between inputs.

#include <unistd.h>

#include <cstdlib>

namespace fuzz_support
{

class InFolder
{
public:
    explicit InFolder(const char* folder)
    {
        if (getcwd(previous_, sizeof previous_))
            ok_ = chdir(folder) == 0;
    }
    ~InFolder()
    {
        if (ok_ && chdir(previous_) != 0)
            std::abort(); // the next input's paths would be wrong
    }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;
    bool ok() const { return ok_; }

private:
    char previous_[4096] = {};
    bool ok_ = false;
};

} // namespace fuzz_support

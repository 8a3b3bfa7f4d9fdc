#pragma once
// A fresh folder of its own below the system's temporary folder, removed with everything in it.
// mkdtemp picks a name no other process holds, so test runs side by side never share files.

#include <cstdlib>    // Required for: mkdtemp
#include <filesystem> // Required for: std::filesystem::path
#include <string>     // Required for: std::string

#include <gtest/gtest.h>

namespace test_support
{

class ScratchFolder
{
public:
    // The folder is "<tmp>/<prefix>XXXXXX"; on failure the test fails and Path() is empty.
    explicit ScratchFolder(const std::string& prefix)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
        if (mkdtemp(pattern.data()))
            m_Path = pattern;
        else
            ADD_FAILURE() << "mkdtemp failed for " << pattern;
    }
    ~ScratchFolder()
    {
        if (m_Path.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return m_Path; }
    std::filesystem::path operator/(const std::string& name) const { return m_Path / name; }

private:
    std::filesystem::path m_Path;
};

} // namespace test_support

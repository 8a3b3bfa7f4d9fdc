#pragma once
// Where the build wrote the data set, and a fixture that works inside it (the game's working folder)
// with the engine log in a temporary folder of its own.

#include <filesystem>
#include <string>

#include "tests/support/EngineFixture.h"

namespace data_test
{

inline std::filesystem::path DataDir()
{
    return std::filesystem::path(PELORA_DATA_DIR);
}

// Opens the log in a temporary folder, then works in the data set (read only).
class DataSetFixture : public test_support::EngineFixture
{
protected:
    void EnterDataSet(const std::string& prefix)
    {
        ASSERT_NO_FATAL_FAILURE(OpenFolderAndLog(prefix));
        ASSERT_TRUE(std::filesystem::is_directory(DataDir())) << DataDir();
        std::filesystem::current_path(DataDir());
    }

    // Every log line that reports a fault.
    std::vector<std::string> Errors() const
    {
        std::vector<std::string> out;
        for (const std::string& line : Log())
            if (line.find("FEHLER") != std::string::npos || line.find("ERROR") != std::string::npos ||
                line.find("WARN") != std::string::npos)
                out.push_back(line);
        return out;
    }
};

} // namespace data_test

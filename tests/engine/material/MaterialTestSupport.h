#pragma once
// Fixtures for the texture and material tests: the recording device as g_pD3DDevice, the engine log
// in a temporary working folder, and helpers to read back log lines and device calls.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/CVApplication.h"
#include "engine/core/CVEngineGlobals.h"
#include "engine/core/EVEngineEvent.h"
#include "engine/scene/CVMaterial.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVTexture.h"
#include "foundation/CVFileInMemory.h"
#include "foundation/CVLog.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxTesting.h"

namespace mat_test
{

inline std::string ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path().empty() ? "." : path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A stream over a copy of what `written` holds, cursor at the start.
inline void Rewind(CVFileInMemory& stream)
{
    stream.cursor = stream.data;
}

inline uint32_t Remaining(const CVFileInMemory& stream)
{
    return stream.data ? static_cast<uint32_t>(stream.data + stream.size - stream.cursor) : 0;
}

inline gfx::Material MakeMaterial(float r, float g, float b, float power = 0.0f)
{
    gfx::Material m{};
    m.Diffuse = {r, g, b, 1.0f};
    m.Ambient = {r, g, b, 1.0f};
    m.Specular = {0, 0, 0, 0};
    m.Emissive = {0, 0, 0, 0};
    m.Power = power;
    return m;
}

// Records the error events the material manager sends.
class ErrorApp : public CVApplication
{
public:
    int OnEvent(int code, void* param) override
    {
        if (code == 3)
        {
            const auto* error = static_cast<const SEngineError*>(param);
            codes.push_back(error->code);
            texts.push_back(error->text);
        }
        return 0;
    }
    std::vector<int> codes;
    std::vector<std::string> texts;
};

class MaterialTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "pelora_material_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        std::filesystem::current_path(folder_);
        ASSERT_TRUE(g_EngineLog.Open("log.txt"));

        gfx::recording::Configure();
        gfx::SelectRecordingBackend();
        driver_ = gfx::Direct3DCreate9(gfx::SdkVersion);
        ASSERT_NE(driver_, nullptr);
        gfx::PresentParameters pp{};
        pp.Windowed = 1;
        pp.SwapEffect = gfx::SwapEffect::Discard;
        static int window;
        ASSERT_EQ(driver_->CreateDevice(0, gfx::DevType::Hal, reinterpret_cast<wnd::HWND>(&window),
                                        gfx::Create::SoftwareVertexProcessing, &pp, &g_pD3DDevice),
                  gfx::Result::Ok);
        CVTexture::ResetTextureCache();
        gfx::recording::ClearCalls();
        liveBefore_ = gfx::recording::LiveResources();
    }

    void TearDown() override
    {
        g_MaterialManager.Release();
        CVTexture::ResetTextureCache();
        g_pApplication = nullptr;
        if (g_pD3DDevice)
            g_pD3DDevice->Release();
        g_pD3DDevice = nullptr;
        if (driver_)
            driver_->Release();
        gfx::SelectBackend(gfx::Backend::OpenGl);
        // Only what this test made counts: a whole engine run elsewhere in the program may leave
        // resources of other modules behind.
        EXPECT_EQ(gfx::recording::LiveResources(), liveBefore_);
        g_EngineLog.Close();
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // The texts of the log's lines so far, without the time stamp and the CR LF.
    std::vector<std::string> Log() const
    {
        const std::string bytes = ReadFileBytes(folder_ / "log.txt");
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < bytes.size())
        {
            size_t end = bytes.find("\r\n", start);
            if (end == std::string::npos)
                end = bytes.size();
            const std::string line = bytes.substr(start, end - start);
            lines.push_back(line.size() >= 10 ? line.substr(10) : line);
            start = end + 2;
        }
        return lines;
    }

    int CountLog(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& line : Log())
            n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    // The recorded device calls whose text starts with `prefix`.
    static std::vector<std::string> Calls(const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& call : gfx::recording::Calls())
            if (call.rfind(prefix, 0) == 0)
                out.push_back(call);
        return out;
    }

    std::filesystem::path previous_;
    std::filesystem::path folder_;
    gfx::Driver* driver_ = nullptr;
    int liveBefore_ = 0;
};

} // namespace mat_test

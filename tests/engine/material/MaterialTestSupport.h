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
#include "tests/support/EngineFixture.h"

namespace mat_test
{

using test_support::ReadFileBytes;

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

using test_support::ErrorApp;

class MaterialTest : public test_support::EngineFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenFolderAndLog("pelora_material_"));
        ASSERT_NO_FATAL_FAILURE(CreateRecordingDevice());
        CVTexture::ResetTextureCache();
        gfx::recording::ClearCalls();
        liveBefore_ = gfx::recording::LiveResources();
    }

    void TearDown() override
    {
        g_MaterialManager.Release();
        CVTexture::ResetTextureCache();
        g_pApplication = nullptr;
        ReleaseRecordingDevice();
        // Only what this test made counts: a whole engine run elsewhere in the program may leave
        // resources of other modules behind.
        EXPECT_EQ(gfx::recording::LiveResources(), liveBefore_);
        CloseFolderAndLog();
    }

    int liveBefore_ = 0;
};

} // namespace mat_test

#pragma once
// What the game tests share: the recording device in a temporary folder with the engine log, a
// moving 3D object "player" (a box 8 wide, 2 high and 12 long around its centre), and, for the
// tests that want them, the audio engine on the pulled mixer with the plane's four sounds in
// "data\\audio.vfl".

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/CVAudioManager.h"
#include "audio/CVAudioObject.h"
#include "engine/core/CVTimer.h"
#include "engine/scene/CV3DObject.h"
#include "engine/scene/CV3DObjectManager.h"
#include "engine/scene/CVMaterialManager.h"
#include "engine/scene/CVMesh.h"
#include "engine/scene/CVMeshManager.h"
#include "engine/scene/CVTexture.h"
#include "foundation/CVFileInMemory.h"
#include "foundation/CVFileLib.h"
#include "foundation/CVLog.h"
#include "game/PLGlobals.h"
#include "game/SVehicleKeys.h"
#include "input/SKeyState.h"
#include "platform/sound/Mixer.h"
#include "platform/sound/Sound.h"
#include "tests/support/EngineFixture.h"
#include "tools/AudioFixtures.h"
#include "tools/MeshWriter.h"

namespace game_test
{

// A closed box between the corners, 12 triangles.
inline tools::SMeshFileRecord BoxMesh(math::Vector3 lo, math::Vector3 hi)
{
    std::vector<math::Vector3> p;
    for (int i = 0; i < 8; ++i)
        p.push_back({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
    const uint16_t faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                                   {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
    tools::SMeshFileRecord file;
    file.vertices = tools::PositionVertices(p);
    file.root.subsets.resize(1);
    file.root.subsets[0].vertexCount = 8;
    file.materials.push_back({});
    for (const auto& face : faces)
        for (uint16_t index : face)
            file.root.subsets[0].indices.push_back(index);
    return file;
}

inline char* CopyName(const char* name)
{
    char* copy = new char[std::strlen(name) + 1];
    std::strcpy(copy, name);
    return copy;
}

// Keys the test presses by writing their down flags.
struct TestKeys
{
    SKeyState up{}, down{}, left{}, right{}, a{}, d{}, w{}, s{};
    SVehicleKeys Table() { return {&up, &down, &left, &right, &a, &d, &w, &s}; }
};

class GameTest : public test_support::EngineFixture
{
protected:
    static constexpr float kHalfHeight = 1.0f;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenFolderAndLog("pelora_game_"));
        ASSERT_NO_FATAL_FAILURE(CreateRecordingDevice());
        CVMesh::ResetVBCache();
        CVTexture::ResetTextureCache();
        g_MeshManager.CreateDefaultMesh();
        CVFileInMemory bytes;
        tools::WriteMeshFile(bytes, BoxMesh({-4, -kHalfHeight, -6}, {4, kHalfHeight, 6}));
        ASSERT_TRUE(tools::SaveMeshLibrary("plane.lib", bytes));
        player = g_3DObjectManager.Add3DObjectFromFile("plane.lib", 0);
        ASSERT_NE(player, nullptr);
        player->name = CopyName("player");
        g_Timer.frameTime = 0.0f;
        g_WindPhase = 0.0f;
        g_WindWobble = 1.0f;
    }

    void TearDown() override
    {
        if (audioStarted)
            g_AudioManager.Release();
        g_3DObjectManager.Clear();
        g_MeshManager.Release();
        g_MaterialManager.Release();
        CVTexture::ResetTextureCache();
        CVMesh::ResetVBCache();
        g_Timer.frameTime = 0.0f;
        ReleaseRecordingDevice();
        CloseFolderAndLog();
    }

    // The audio engine with "explode", "engine", "wind" and "ground" (22050 Hz tones) in the
    // archive the plane opens.
    void StartAudio()
    {
        CVFileLib lib;
        const std::vector<uint8_t> tone = tools::MakeSineWav(22050, 441.0, 0.5, 0.5);
        for (const char* name : {"explode", "engine", "wind", "ground"})
            ASSERT_EQ(lib.AddFileFromMemory(tone.data(), static_cast<uint32_t>(tone.size()), name, 0), 1);
        std::filesystem::create_directories("data");
        ASSERT_EQ(lib.Save("data/audio.vfl"), 1);
        snd::SelectBackend(snd::Backend::Pulled);
        ASSERT_EQ(g_AudioManager.Init(nullptr, g_EngineLog.GetShared()), 1);
        audioStarted = true;
    }

    CV3DObject* player = nullptr;
    bool audioStarted = false;
};

} // namespace game_test

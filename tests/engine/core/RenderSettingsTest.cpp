// Render settings on the recording device: the level settings block and its fog, SetFog, the
// texture filters and the default lights.

#include "EngineTestSupport.h"

#include <cstring>

#include "engine/core/CVLightManager.h"
#include "foundation/CVFileInMemory.h"

namespace
{

// An engine with its window and device, without the frame loop.
class RenderSettingsTest : public EngineFixture
{
protected:
    // The log is opened before the window and device are made so that their errors land in the
    // temporary folder's vokLog.txt, and the call list is cleared last so that each test sees only
    // the calls it caused.
    void SetUp() override
    {
        EngineFixture::SetUp();
        MakeApp();
        g_EngineLog.Open("vokLog.txt");
        ASSERT_EQ(g_pEngineManager->CreateEngineWindow(), 1);
        g_pEngineManager->InitD3D();
        g_pEngineManager->InitDevice();
        ASSERT_NE(g_pD3DDevice, nullptr);
        gfx::recording::ClearCalls();
    }
    void TearDown() override
    {
        // The manager is released first; the base TearDown then releases only the device and
        // driver pointers that are still set.
        if (g_pEngineManager)
            g_pEngineManager->Release();
        EngineFixture::TearDown();
    }
};

// Builds the text the recording device logs for a render state, e.g. State(28, 1) gives
// "SetRenderState(28,1)".
std::string State(uint32_t state, uint32_t value)
{
    return "SetRenderState(" + std::to_string(state) + "," + std::to_string(value) + ")";
}

// The 52-byte settings block as a level file holds it.
struct Block
{
    int32_t version = 80000;
    // After a load the test expects clear.colour 0xFF000000 from word 3, z 1.0f from word 4
    // (0x3F800000 is the bit pattern of 1.0f) and render 1 from word 6.
    uint32_t clear[7] = {0, 0xDEADBEEF, 3, 0xFF000000, 0x3F800000, 0, 1};
    uint8_t fogEnabled = 1;
    uint8_t padding[3] = {0xAB, 0xCD, 0xEF};
    uint32_t fogColour = 0xFF102030;
    int32_t fogMode = 3;
    float start = 100.0f;
    float end = 500.0f;
};
static_assert(sizeof(Block) == 52);

// Writes the block and four marker bytes, then rewinds the cursor so that LoadSetup reads from the
// first byte; the marker shows where the reader stopped. `after` must hold at least four bytes.
void Fill(CVFileInMemory& stream, const Block& block, const char* after = "next")
{
    stream.Write(&block, sizeof(block));
    stream.Write(after, 4);
    stream.cursor = stream.data;
}

TEST_F(RenderSettingsTest, SettingsBlockFogSequences)
{
    const uint32_t colour = 0xFF102030;
    struct Case
    {
        const char* what;
        uint8_t enabled;
        int32_t mode;
        float start;
        float end;
        std::vector<std::string> calls;
    };
    // Mode 3 sends start and end before the mode; mode 1 sends the mode and then the density,
    // taken from the block's start value (0.002f). A clear flag, mode 7 and mode 0 each send only
    // the single off call.
    const Case cases[] = {
        {"linear",
         1,
         3,
         100.0f,
         500.0f,
         {State(28, 1), State(34, colour), State(36, gfx::FloatBits(100.0f)),
          State(37, gfx::FloatBits(500.0f)), State(35, 3), State(140, 0), State(48, 0)}},
        {"exponential",
         1,
         1,
         0.002f,
         500.0f,
         {State(28, 1), State(34, colour), State(35, 1), State(38, gfx::FloatBits(0.002f)), State(140, 0),
          State(48, 0)}},
        {"disabled", 0, 3, 100.0f, 500.0f, {State(28, 0)}},
        {"unknown mode means no fog", 1, 7, 100.0f, 500.0f, {State(28, 0)}},
        {"mode 0 means no fog", 1, 0, 100.0f, 500.0f, {State(28, 0)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        gfx::recording::ClearCalls();
        // Resetting the fog before each case ensures that every value checked afterwards comes
        // from this load alone.
        g_pEngineManager->fog = SFogParams{};
        Block block;
        block.fogEnabled = c.enabled;
        block.fogMode = c.mode;
        block.start = c.start;
        block.end = c.end;
        CVFileInMemory stream;
        Fill(stream, block);
        EXPECT_EQ(g_pEngineManager->LoadSetup(stream), 1);
        EXPECT_EQ(gfx::recording::Calls(), c.calls);
        const SFogParams& fog = g_pEngineManager->fog;
        EXPECT_EQ(fog.colour, colour);
        EXPECT_EQ(fog.mode, static_cast<uint32_t>(c.mode));
        EXPECT_EQ(fog.start, c.start);
        EXPECT_EQ(fog.end, c.end);
        // Fog counts as on exactly when more than the single off call was sent, so only the first
        // two cases are enabled, yet the colour, mode, start and end are stored in every case.
        EXPECT_EQ(fog.enabled, c.calls.size() > 1 ? 1 : 0);
        // the clear block went into the clear field, the stream stands right behind the block
        EXPECT_EQ(g_pEngineManager->clear.colour, 0xFF000000u);
        EXPECT_EQ(g_pEngineManager->clear.z, 1.0f);
        EXPECT_EQ(g_pEngineManager->clear.render, 1);
        EXPECT_EQ(g_pEngineManager->clear.rects, nullptr);
        EXPECT_EQ(std::memcmp(stream.cursor, "next", 4), 0);
    }
}

TEST_F(RenderSettingsTest, WrongVersionReportsAndStopsTheReader)
{
    // The fog and clear colour are set beforehand so that the checks below can show a refused
    // block leaves both unchanged.
    g_pEngineManager->fog = SFogParams{1, 0xFF111111, 1, 0.5f, 9.0f};
    g_pEngineManager->clear.colour = 0x12345678;
    Block block;
    // One below the 80000 the reader accepts.
    block.version = 79999;
    CVFileInMemory stream;
    Fill(stream, block);
    std::string errorText;
    app->onEvent = [&](int code, void* param)
    {
        if (code == EE_ERROR)
            errorText = static_cast<SEngineError*>(param)->text;
    };
    // The reader returns 0 without sending any call and reports error code 1 through EE_ERROR; the
    // same text goes to the log.
    EXPECT_EQ(g_pEngineManager->LoadSetup(stream), 0);
    EXPECT_TRUE(gfx::recording::Calls().empty());
    EXPECT_EQ(app->errors, std::vector<int>{1});
    // The text begins with "FEHLER in ", names LoadSetup and ends with the version that was read.
    EXPECT_EQ(errorText.rfind("FEHLER in "), 0u);
    EXPECT_NE(errorText.find("LoadSetup"), std::string::npos);
    EXPECT_EQ(errorText.substr(errorText.find(": falsche")), ": falsche Dateiversion 79999");
    EXPECT_TRUE(Contains(Log(), errorText));
    EXPECT_EQ(g_pEngineManager->fog.mode, 1u);
    EXPECT_EQ(g_pEngineManager->clear.colour, 0x12345678u);
    // nothing behind the block can be read from the misaligned position
    int32_t next = -1;
    stream.Read(&next, 4);
    EXPECT_EQ(next, 0);
}

// The first SetFog turns fog on and sends the enable call once; the second only changes the
// density, yet both send the mode (State(35, 2)), so the enable is counted once and the mode
// twice.
TEST_F(RenderSettingsTest, SetFogSendsEnableOnlyWhenFogWasOff)
{
    g_pEngineManager->fog = SFogParams{};
    EXPECT_TRUE(g_pEngineManager->SetFog(1, 0xFF000000, gfx::Fog::Exp2, 0.01f, 0.0f));
    EXPECT_TRUE(g_pEngineManager->SetFog(1, 0xFF000000, gfx::Fog::Exp2, 0.02f, 0.0f));
    EXPECT_EQ(CountCalls(State(28, 1)), 1);
    EXPECT_EQ(CountCalls(State(35, 2)), 2);
    gfx::recording::ClearCalls();
    // Switching off while fog is on sends nothing, clears only the enabled flag and keeps the
    // 0.02f from the last call.
    EXPECT_TRUE(g_pEngineManager->SetFog(0, 0, 0, 0.0f, 0.0f));
    EXPECT_EQ(gfx::recording::Calls(), std::vector<std::string>{}) << "fog was on: FOGENABLE is not sent";
    EXPECT_EQ(g_pEngineManager->fog.enabled, 0);
    EXPECT_EQ(g_pEngineManager->fog.start, 0.02f) << "switching off keeps the settings";
}

// For each case, one sampler call is made to fail; every call up to and including the failing one
// is recorded, and none after it.
TEST_F(RenderSettingsTest, TextureFilterStopsAtTheFirstFailure)
{
    struct Case
    {
        int failingCall; // 0 mag, 1 min, 2 mip, -1 none
        int calls;
        const char* line;
    };
    const Case cases[] = {
        {-1, 3, nullptr},
        {0, 1, "CVEngineManager::SetTextureFilter(): FEHLER beim setzen des MAGFILTERs"},
        {1, 2, "CVEngineManager::SetTextureFilter(): FEHLER beim setzen des MINFILTERs"},
        {2, 3, "CVEngineManager::SetTextureFilter(): FEHLER beim setzen des MIPFILTERs"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.failingCall);
        gfx::recording::ClearCalls();
        // The -1 case injects nothing, so all three filter calls go through and nothing is logged
        // for it.
        if (c.failingCall >= 0)
            gfx::recording::InjectResult("SetSamplerState", gfx::Result::InvalidCall, 1, c.failingCall);
        g_pEngineManager->SetTextureFilter(3, gfx::TexFilter::Point);
        EXPECT_EQ(CountCalls("SetSamplerState(3,"), c.calls);
        if (c.line)
        {
            EXPECT_TRUE(Contains(Log(), c.line));
        }
    }
    gfx::recording::ClearCalls();
    // Linear on stage 0 gives the value 2 for each of types 5, 6 and 7, the same triple that
    // device creation sends for all eight stages.
    g_pEngineManager->SetTextureFilter(0, gfx::TexFilter::Linear);
    EXPECT_EQ(gfx::recording::Calls(),
              (std::vector<std::string>{"SetSamplerState(0,5,2)", "SetSamplerState(0,6,2)",
                                        "SetSamplerState(0,7,2)"}));
}

TEST_F(RenderSettingsTest, DefaultLights)
{
    // Each preset light points along (-1, -1, 1) normalised: 1/sqrt(3) ≈ 0.57735026 for every
    // component.
    CVLightManager lights;
    for (const gfx::Light& l : lights.lights)
    {
        EXPECT_EQ(l.Type, gfx::LightType::Directional);
        EXPECT_NEAR(l.Direction.x, -0.57735026f, 1e-6f);
        EXPECT_NEAR(l.Direction.y, -0.57735026f, 1e-6f);
        EXPECT_NEAR(l.Direction.z, 0.57735026f, 1e-6f);
        EXPECT_EQ(l.Diffuse, math::ColorF(0.7f, 0.7f, 0.7f, 0.0f));
        EXPECT_EQ(l.Ambient, math::ColorF(0.4f, 0.4f, 0.4f, 0.0f));
        EXPECT_EQ(l.Range, 1000.0f);
        EXPECT_EQ(l.Attenuation0, 1.0f);
    }
    // ApplyDefaultLight sends light 0, enables it and sets state 137 to 1; SetLight(0, 1) then
    // sends light 0 and enables it again, giving the five calls below.
    lights.ApplyDefaultLight();
    lights.SetLight(0, 1);
    const std::string light = "SetLight(0,{t=3 d=0.7,0.7,0.7,0 s=0,0,0,0 a=0.4,0.4,0.4,0 p=0,0,0 "
                              "dir=-0.57735,-0.57735,0.57735 r=1000 f=0 att=1,0,0 th=0 ph=0})";
    EXPECT_EQ(gfx::recording::Calls(), (std::vector<std::string>{light, "LightEnable(0,1)", State(137, 1),
                                                                 light, "LightEnable(0,1)"}));
}

} // namespace

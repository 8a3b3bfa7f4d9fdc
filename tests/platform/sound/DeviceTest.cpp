// The real device path: SDL's disk driver writes what the device pulled into a file.

#include "platform/sound/Mixer.h"
#include "platform/sound/Sound.h"
#include "tests/support/ScratchFolder.h"
#include "tools/AudioFixtures.h"

#include <gtest/gtest.h>

#include <chrono>     // Required for: the pause between looks at the file
#include <cstdlib>    // Required for: setenv, unsetenv
#include <filesystem> // Required for: the output file
#include <fstream>    // Required for: reading it
#include <thread>     // Required for: std::this_thread::sleep_for

namespace
{

TEST(SoundDevice, DiskDriverReceivesTheMix)
{
    const test_support::ScratchFolder folder("pelora_disk_");
    const auto path = folder / "out.raw";
    // Made before the device opens: the driver writes silence from the moment it starts, and a slow
    // machine would otherwise fill the file with it before the stream plays.
    const auto wav = tools::MakeSineWav(44100, 441.0, 2.0, 0.5);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.string().c_str(), 1);
    snd::SelectBackend(snd::Backend::Device);
    const bool opened = snd::Init(44100, 32, 0);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_TRUE(opened);

    snd::Stream* s = snd::StreamOpenFile(reinterpret_cast<const char*>(wav.data()),
                                         snd::LoadMemory | snd::LoopNormal, static_cast<int>(wav.size()));
    ASSERT_NE(s, nullptr);
    ASSERT_GE(snd::StreamPlayEx(snd::Free, s, nullptr, false), 0);
    // Only what the driver wrote after the stream started counts; a quarter second of it is plenty.
    // However slow the machine, the driver gets there; one that never writes is ctest's timeout.
    const auto sizeNow = [&] { return std::filesystem::exists(path) ? std::filesystem::file_size(path) : 0; };
    const std::uintmax_t start = sizeNow();
    while (sizeNow() < start + 44100)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    snd::Close();

    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), start + 44100);
    int loud = 0;
    for (size_t i = static_cast<size_t>(start) & ~size_t(3); i + 1 < bytes.size(); i += 2)
    {
        const int16_t v =
            static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
        if (v > 8000 || v < -8000)
            ++loud;
    }
    EXPECT_GT(loud, 1000);
    snd::SelectBackend(snd::Backend::Pulled);
}

TEST(SoundDevice, InitFailsCleanlyWithoutADevice)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    snd::SelectBackend(snd::Backend::Device);
    EXPECT_FALSE(snd::Init(44100, 32, 0));
    unsetenv("SDL_AUDIODRIVER");
    std::vector<int16_t> out(20);
    EXPECT_EQ(snd::Mix(out.data(), 10), 0);
    snd::SelectBackend(snd::Backend::Pulled);
    EXPECT_TRUE(snd::Init(44100, 32, 0)); // nothing was left half open
    snd::Close();
}

} // namespace

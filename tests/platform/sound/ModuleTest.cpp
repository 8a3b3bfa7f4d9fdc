// Tracker modules on the pulled mixer: loading, looping, pause, stop and master volume.

#include "tests/platform/sound/PulledMixer.h"
#include "tests/support/ScratchFolder.h"
#include "tools/AudioFixtures.h"

using namespace sndtest;

namespace
{

class ModuleTest : public PulledMixer
{
protected:
    // Builds a tone module of the given number of rows and loads it from memory; the result is
    // null if the loader refuses the bytes.
    snd::Module* LoadTone(int rows)
    {
        const auto bytes = tools::MakeToneMod(rows);
        return snd::MusicLoadSongMemory(bytes.data(), static_cast<int>(bytes.size()));
    }
};

TEST_F(ModuleTest, PlaysFromMemoryAndFollowsVolumePauseAndStop)
{
    snd::Module* m = LoadTone(64);
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(snd::MusicIsPlaying(m));
    // A loaded song that has not been started adds nothing to the mix.
    EXPECT_EQ(Rms(Pull(2205)), 0.0);
    snd::MusicSetLooping(m, true);
    ASSERT_TRUE(snd::MusicPlaySong(m));
    EXPECT_TRUE(snd::MusicIsPlaying(m));
    const double full = Rms(Pull(4410));
    EXPECT_GT(full, 500.0);

    snd::MusicSetMasterVolume(m, 64);
    // Master volume scales the output linearly out of 255: at 64 the RMS is about 64/255 ≈ 0.25 of
    // full, within 0.05.
    EXPECT_NEAR(Rms(Pull(4410)) / full, 64 / 255.0, 0.05);
    // Out-of-range master volumes are clamped to 0..255, so -60 reads back as 0 and 999 as 255.
    snd::MusicSetMasterVolume(m, -60);
    EXPECT_EQ(snd::MusicGetMasterVolume(m), 0);
    EXPECT_EQ(Rms(Pull(2205)), 0.0);
    snd::MusicSetMasterVolume(m, 999);
    EXPECT_EQ(snd::MusicGetMasterVolume(m), 255);

    // Pausing silences the song, but it still counts as playing.
    snd::MusicSetPaused(m, true);
    EXPECT_EQ(Rms(Pull(2205)), 0.0);
    EXPECT_TRUE(snd::MusicIsPlaying(m));
    snd::MusicSetPaused(m, false);
    EXPECT_GT(Rms(Pull(2205)), 500.0);

    snd::MusicStopSong(m);
    EXPECT_FALSE(snd::MusicIsPlaying(m));
    EXPECT_EQ(Rms(Pull(2205)), 0.0);
    EXPECT_TRUE(snd::MusicFreeSong(m));
    EXPECT_FALSE(snd::MusicPlaySong(m));
}

TEST_F(ModuleTest, SinglePassEndsLoopingGoesOn)
{
    // Eight rows at 20 ms: one pass lasts 0.16 s.
    for (bool loop : {false, true})
    {
        SCOPED_TRACE(loop);
        snd::Module* m = LoadTone(8);
        ASSERT_NE(m, nullptr);
        snd::MusicSetLooping(m, loop);
        snd::MusicPlaySong(m);
        // Half a second is about three passes of 0.16 s, so by now a single-pass song has ended
        // while a looping one is still going.
        Pull(44100 / 2);
        EXPECT_EQ(snd::MusicIsPlaying(m), loop);
        EXPECT_EQ(Rms(Pull(2205)) > 0.0, loop);
        snd::MusicFreeSong(m);
    }
}

TEST_F(ModuleTest, LoadsFromAFileAndRefusesGarbage)
{
    const test_support::ScratchFolder folder("pelora_module_");
    const std::string path = (folder / "tone.mod").string();
    ASSERT_TRUE(tools::WriteBytes(path, tools::MakeToneMod(16)));
    snd::Module* m = snd::MusicLoadSong(path.c_str());
    EXPECT_NE(m, nullptr);
    snd::MusicFreeSong(m);

    // Garbage bytes, null data and a missing file all load as null, and calls given a null module
    // return false.
    const std::vector<uint8_t> garbage(3000, 0x33);
    EXPECT_EQ(snd::MusicLoadSongMemory(garbage.data(), static_cast<int>(garbage.size())), nullptr);
    EXPECT_EQ(snd::MusicLoadSongMemory(nullptr, 10), nullptr);
    EXPECT_EQ(snd::MusicLoadSong("no/such/song.xm"), nullptr);
    EXPECT_FALSE(snd::MusicSetPaused(nullptr, true));
    EXPECT_FALSE(snd::MusicFreeSong(nullptr));
}

} // namespace

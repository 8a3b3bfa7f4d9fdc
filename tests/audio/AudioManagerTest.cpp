// The audio manager: start and stop, the file cache and its sources, the lists, the volume
// scales and groups.

#include "tests/audio/AudioFixture.h"

#include "foundation/CVFileLib.h"
#include "platform/os/Handle.h"

#include <chrono>  // Required for: timeouts
#include <cstdlib> // Required for: setenv
#include <future>  // Required for: std::async
#include <regex>   // Required for: the banner

using namespace audiotest;
using namespace std::chrono_literals;

namespace
{

// Copies a cached file's bytes so a test can compare them with what it wrote. A null file, or a
// file held by its path (data null), gives an empty vector, which never equals a written sound.
std::vector<uint8_t> Bytes(const CVAudioFile* file)
{
    return file && file->data ? std::vector<uint8_t>(file->data, file->data + file->size)
                              : std::vector<uint8_t>();
}

// Builds the archive entry by entry with CVFileLib and saves it to `path`. The ASSERTs sit in a
// void helper, so a failure ends only the helper; the calling test goes on and reports it.
void WriteArchive(const char* path, const std::vector<std::pair<const char*, std::vector<uint8_t>>>& entries)
{
    CVFileLib lib;
    for (const auto& [name, bytes] : entries)
        ASSERT_EQ(lib.AddFileFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), name, 0), 1);
    ASSERT_EQ(lib.Save(path), 1);
}

// SetUp has already run Init. Init must leave the global pointer on this manager, a mutex made, a
// banner line in the log and both scales at 1.
TEST_F(AudioTest, InitStartsTheEngineAndLogsTheBanner)
{
    EXPECT_EQ(g_pAudioManager, &m_Manager);
    EXPECT_NE(m_Manager.mutex, nullptr);
    // The whole log file is read, so the pattern may match anywhere in it, but it must end in CR
    // LF.
    const std::string log = Log();
    // The engine's own build date and time, as "Mar 30 2003 20:29:57".
    EXPECT_TRUE(std::regex_search(
        log, std::regex("Starting vokAudio-Engine, Version: [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} "
                        "[0-9]{2}:[0-9]{2}:[0-9]{2} Release\r\n")))
        << log;
    EXPECT_EQ(m_Manager.soundVolumeScale, 1.0f);
    EXPECT_EQ(m_Manager.musicVolumeScale, 1.0f);
}

TEST_F(AudioTest, ReleaseWaitsForTheWorkerAndClearsEverything)
{
    m_Manager.AddSound("tone.wav", 0);
    m_Manager.AddMusic("song.mod", 1, 0);
    m_Manager.LoadFileLib(nullptr);
    // The worker is asleep on the gated clock: Release has to wait for it.
    auto releasing = std::async(std::launch::async, [&] { m_Manager.Release(); });
    EXPECT_EQ(releasing.wait_for(50ms), std::future_status::timeout);
    // Opening the gate lets every sleep return at once from now on, so the worker can finish its
    // cycle and end.
    m_Clock.Open();
    releasing.get();
    EXPECT_EQ(m_Clock.LiveSleepers(), 0); // the worker has ended, not just been told to
    EXPECT_EQ(g_pAudioManager, nullptr);
    EXPECT_EQ(m_Manager.mutex, nullptr);
    // Every list and the file cache are empty, and the cache's storage is freed, not just counted
    // down.
    EXPECT_EQ(m_Manager.objects.count, 0);
    EXPECT_EQ(m_Manager.sounds.count, 0);
    EXPECT_EQ(m_Manager.music.count, 0);
    EXPECT_EQ(m_Manager.files.count, 0);
    EXPECT_EQ(m_Manager.files.data, nullptr);
    EXPECT_TRUE(m_Manager.fadeList.empty());
    // The engine can start again, and a second Release does no harm.
    ASSERT_EQ(m_Manager.Init(nullptr, m_Log.GetShared()), 1);
    // The gate stays open, so the restarted worker never blocks this Release. TearDown then
    // releases a third time.
    m_Manager.Release();
    m_Manager.Release();
}

// Has no fixture, because Init must fail. The device backend is chosen with an SDL audio driver
// name that matches no driver, so opening the device fails and Init returns 0.
TEST(AudioStart, FailedInitLeavesNothingRunningAndReleaseIsHarmless)
{
    WorkFolder folder;
    CVLog log;
    log.Open("log.txt");
    // SDL reads this variable when its audio starts, so it is set before Init.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    snd::SelectBackend(snd::Backend::Device);
    CVAudioManager manager;
    EXPECT_EQ(manager.Init(nullptr, log.GetShared()), 0);
    // Restored at once, so later tests in the same process get the pulled mixer and SDL's own
    // driver choice again.
    unsetenv("SDL_AUDIODRIVER");
    snd::SelectBackend(snd::Backend::Pulled);
    EXPECT_EQ(g_pAudioManager, nullptr);
    EXPECT_EQ(manager.mutex, nullptr);
    EXPECT_NE(ReadFile("log.txt").find("FSOUND_Init() failed!\r\n"), std::string::npos);

    // The game goes on silent: adds fail, groups and fades do nothing.
    ASSERT_TRUE(tools::WriteBytes("tone.wav", tools::MakeSineWav(22050, 441.0, 0.1, 0.5)));
    // With no engine running, an add returns null and leaves the cache empty.
    EXPECT_EQ(manager.AddSound("tone.wav", 0), nullptr);
    EXPECT_EQ(manager.files.count, 0);
    // Groups still work. AddSound returns null here, so the group is handed a null object, and
    // RemoveGroup still succeeds.
    CVAudioGroup* group = manager.AddGroup("PlaneSounds");
    group->AddAudioObject(manager.AddSound("tone.wav", 1));
    EXPECT_EQ(manager.RemoveGroup(group), 1);
    CVAudioObject loose;
    // An object that no manager holds does not fade: `fading` stays 0.
    loose.Fade(1.0f, 0, -1, 1);
    EXPECT_EQ(loose.fading, 0);
    manager.Release();
    manager.Release();
    log.Close();
}

// Counts every place `line` starts, resuming one character past each hit, so overlapping hits
// count too. "aa" in "aaa" gives 2. An empty `line` matches at every position, giving text.size()
// + 1.
int Count(const std::string& text, const std::string& line)
{
    int count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

TEST(AudioStart, WithoutADeviceTheArchiveIsNotBlamed)
{
    // The game's start on a machine without a sound card: the archive is whole, the sounds
    // cannot be made because nothing can play them.
    WorkFolder folder;
    CVLog log;
    log.Open("log.txt");
    // The archive is written with a slash but opened below with a backslash; the return of 1 shows
    // the engine still finds it.
    WriteArchive("data/audio.vfl", {{"backmusic", tools::MakeSineWav(22050, 441.0, 0.1, 0.5)},
                                    {"engine", tools::MakeSineWav(22050, 882.0, 0.1, 0.5)}});
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    snd::SelectBackend(snd::Backend::Device);
    CVAudioManager manager;
    EXPECT_EQ(manager.Init(nullptr, log.GetShared()), 0);
    unsetenv("SDL_AUDIODRIVER");
    snd::SelectBackend(snd::Backend::Pulled);
    // An archive can be opened without a device. Each add then fails because Init failed, not
    // because of the archive.
    EXPECT_EQ(manager.LoadFileLib("data\\audio.vfl"), 1);
    EXPECT_EQ(manager.AddMusic("backmusic", 1, 1), nullptr);
    EXPECT_EQ(manager.AddSound("engine", 1), nullptr);
    EXPECT_EQ(manager.AddSound("engine", 0), nullptr);
    // Closing the archive with files.count still 0 shows that no entry was copied into the cache
    // for the failed adds.
    manager.LoadFileLib(nullptr);
    EXPECT_EQ(manager.files.count, 0);
    manager.Release();
    log.Close();
    const std::string text = ReadFile("log.txt");
    // The device failure is logged exactly once, and neither the damaged-entry line nor the
    // load-error line appears, so no blame falls on the archive or its entries.
    EXPECT_EQ(Count(text, "FSOUND_Init() failed!\r\n"), 1) << text;
    EXPECT_EQ(Count(text, "ist beschädigt"), 0) << text;
    EXPECT_EQ(Count(text, "beim laden der datei"), 0) << text;
}

TEST(AudioStart, WithoutARecordTheEngineOpensItsOwnLog)
{
    WorkFolder folder;
    snd::SelectBackend(snd::Backend::Pulled);
    CVAudioManager manager;
    // A null log makes the engine open its own log file in the working folder; the banner in it
    // proves this.
    ASSERT_EQ(manager.Init(nullptr, nullptr), 1);
    manager.Release();
    EXPECT_NE(ReadFile("vokAudioLog.txt").find("Starting vokAudio-Engine"), std::string::npos);
}

// Only the text after the last dot is compared, ignoring case, against the module extensions.
// "f.modx" and "g." match none of them. "dir.xm\file" gives "xm\file" and is a stream. A name with
// no dot is compared whole.
TEST(AudioFileType, FromTheExtension)
{
    const struct
    {
        const char* name;
        EVAudioFileType type;
    } cases[] = {
        {"music\\song.XM", AUDIOFILE_MODULE},
        {"a.mod", AUDIOFILE_MODULE},
        {"b.S3m", AUDIOFILE_MODULE},
        {"c.it", AUDIOFILE_MODULE},
        {"d.mid", AUDIOFILE_MODULE},
        {"tone.xm.wav", AUDIOFILE_STREAM},
        {"backmusic", AUDIOFILE_STREAM},
        {"e.ogg", AUDIOFILE_STREAM},
        {"f.modx", AUDIOFILE_STREAM},
        {"g.", AUDIOFILE_STREAM},
        {"xm", AUDIOFILE_MODULE}, // no dot: the whole name counts
        {"dir.xm\\file", AUDIOFILE_STREAM},
    };
    // Streaming the name makes a failing row identify itself.
    for (const auto& c : cases)
        EXPECT_EQ(CVAudioFile::TypeFromName(c.name), c.type) << c.name;
}

TEST_F(AudioTest, NamesBecomeModulesOrStreamsThatPlay)
{
    CVAudioObject* song = m_Manager.AddMusic("song.mod", 1, 0);
    // The upper-case name still loads the lower-case file on disk. AddMusic's last argument turns
    // up as the file's inMemory flag: 0 for the song, 1 here.
    CVAudioObject* tone = m_Manager.AddMusic("TONE.wav", 1, 1);
    ASSERT_NE(song, nullptr);
    ASSERT_NE(tone, nullptr);
    EXPECT_EQ(song->audioFile->type, AUDIOFILE_MODULE);
    EXPECT_EQ(song->audioFile->inMemory, 0);
    EXPECT_EQ(tone->audioFile->type, AUDIOFILE_STREAM);
    EXPECT_EQ(tone->audioFile->inMemory, 1);
    for (CVAudioObject* o : {song, tone})
    {
        o->Play();
        EXPECT_EQ(o->playing, 1);
        // Rms looks at the left channel only; 300 is a floor for audible sound, not an exact
        // level.
        EXPECT_GT(Rms(Pull(2205)), 300.0);
        o->Stop();
        // Stop must give exact silence, not just a quieter signal.
        EXPECT_EQ(Rms(Pull(2205)), 0.0);
    }
    // Every music object sits both in `objects` and in `music`, and none of them in `sounds`.
    EXPECT_EQ(m_Manager.music.count, 2);
    EXPECT_EQ(m_Manager.objects.count, 2);
    EXPECT_EQ(m_Manager.sounds.count, 0);
}

TEST_F(AudioTest, SharedFilesAreCountedAndDeletedWithTheLastUser)
{
    CVAudioObject* a = m_Manager.AddSound("tone.wav", 0);
    // The name differs only in case and still finds the same cache entry, so both objects share
    // one file with refCount 2.
    CVAudioObject* b = m_Manager.AddSound("Tone.WAV", 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->audioFile, b->audioFile);
    EXPECT_EQ(a->audioFile->refCount, 2);
    EXPECT_EQ(m_Manager.files.count, 1);
    // Removing one user only lowers the count; the file stays cached for b.
    EXPECT_EQ(m_Manager.RemoveAudioObject(a), 1);
    EXPECT_EQ(m_Manager.files.count, 1);
    EXPECT_EQ(b->audioFile->refCount, 1);
    // Only the pointer value is looked up; it is no longer in the list, so the call returns 0 and
    // touches nothing.
    EXPECT_EQ(m_Manager.RemoveAudioObject(a), 0); // no longer ours
    EXPECT_EQ(m_Manager.RemoveAudioObject(nullptr), 0);
    EXPECT_EQ(m_Manager.RemoveAudioObject(b), 1);
    // The last user gone takes the file out of the cache.
    EXPECT_EQ(m_Manager.files.count, 0);
    EXPECT_EQ(m_Manager.objects.count, 0);
    EXPECT_EQ(m_Manager.sounds.count, 0);
}

TEST_F(AudioTest, ArchiveBeforeDiskBeforeCache)
{
    // The archive's tone differs from the disk's (882 Hz and 0.25 s against 441 Hz and 0.5 s), so
    // its bytes tell which source was used.
    const auto archived = tools::MakeSineWav(22050, 882.0, 0.25, 0.5);
    WriteArchive("data/audio.vfl", {{"tone.wav", archived}});
    const auto onDisk = ReadFile("tone.wav");

    ASSERT_EQ(m_Manager.LoadFileLib("data\\audio.vfl"), 1);
    // With the archive open, its entry wins over the file of the same name on disk.
    CVAudioObject* fromArchive = m_Manager.AddSound("tone.wav", 0);
    ASSERT_NE(fromArchive, nullptr);
    EXPECT_EQ(Bytes(fromArchive->audioFile), archived);
    // Closing the archive returns 0 and clears `library`.
    EXPECT_EQ(m_Manager.LoadFileLib(nullptr), 0);
    EXPECT_EQ(m_Manager.library, nullptr);

    // Closed archive: the cached archive copy is shared.
    CVAudioObject* fromCache = m_Manager.AddMusic("tone.wav", 0, 0);
    ASSERT_NE(fromCache, nullptr);
    EXPECT_EQ(fromCache->audioFile, fromArchive->audioFile);
    EXPECT_EQ(fromCache->audioFile->refCount, 2);

    // Both users gone, the cached archive copy is dropped, so with the archive closed the next add
    // reads the disk.
    m_Manager.RemoveAudioObject(fromArchive);
    m_Manager.RemoveAudioObject(fromCache);
    CVAudioObject* fromDisk = m_Manager.AddSound("tone.wav", 0);
    ASSERT_NE(fromDisk, nullptr);
    EXPECT_EQ(Bytes(fromDisk->audioFile), std::vector<uint8_t>(onDisk.begin(), onDisk.end()));
}

TEST_F(AudioTest, MissingFilesAndArchivesAreLogged)
{
    // A missing archive returns 0, opens nothing and logs its name.
    EXPECT_EQ(m_Manager.LoadFileLib("data\\none.vfl"), 0);
    EXPECT_EQ(m_Manager.library, nullptr);
    m_Manager.AddSound("tone.wav", 0);
    // Taken after one good add, so the failed adds below are seen to add nothing to the cache.
    const int cached = m_Manager.files.count;
    EXPECT_EQ(m_Manager.AddSound("missing.wav", 0), nullptr);
    EXPECT_EQ(m_Manager.AddMusic("missing.ogg", 1, 1), nullptr);
    EXPECT_EQ(m_Manager.files.count, cached);
    EXPECT_EQ(m_Manager.objects.count, 1);
    // Each expected line must appear somewhere in the log; their order is not checked.
    const std::string log = Log();
    EXPECT_NE(log.find("Konnte Library data\\none.vfl nicht laden\r\n"), std::string::npos);
    EXPECT_NE(log.find("Konnte Datei missing.wav nicht laden!\r\n"), std::string::npos);
    EXPECT_NE(log.find("Konnte Datei missing.wav nicht öffnen!\r\n"), std::string::npos);
    EXPECT_NE(log.find("ungültige Datei übergeben\r\n"), std::string::npos);
    EXPECT_NE(log.find("Konnte Datei missing.ogg nicht laden!\r\n"), std::string::npos);
}

TEST_F(AudioTest, UndecodableDataIsRefusedWithTheMatchingMessage)
{
    // The same 500 bytes of a repeated byte lie in both places, so neither can be decoded.
    WriteArchive("data/audio.vfl", {{"noise", std::vector<uint8_t>(500, 0x41)}});
    ASSERT_TRUE(tools::WriteBytes("noise.wav", std::vector<uint8_t>(500, 0x41)));
    m_Manager.LoadFileLib("data\\audio.vfl");
    EXPECT_EQ(m_Manager.AddSound("noise", 0), nullptr);
    // With the archive closed, the disk file is found by its path rather than from memory, so a
    // different message names it.
    m_Manager.LoadFileLib(nullptr);
    EXPECT_EQ(m_Manager.AddMusic("noise.wav", 0, 0), nullptr); // opened by its path
    EXPECT_EQ(m_Manager.files.count, 0);
    const std::string log = Log();
    EXPECT_NE(log.find("beim laden der datei noise aus dem speicher!\r\n"), std::string::npos);
    EXPECT_NE(log.find("beim laden der datei noise.wav als stream!\r\n"), std::string::npos);
    // With a working sound library the archive's entry is the one at fault, and it is named.
    EXPECT_EQ(Count(log, "Eintrag noise in data\\audio.vfl ist beschädigt\r\n"), 1) << log;
}

TEST_F(AudioTest, EachScaleSilencesAndRestartsOnlyItsOwnList)
{
    const struct
    {
        const char* name;
        void (CVAudioManager::*setScale)(const float&);
        bool music; // the scaled object is music, the other one a sound
    } cases[] = {
        {"sounds", &CVAudioManager::SetSoundVolume, false},
        {"music", &CVAudioManager::SetMusicVolume, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CVAudioObject* scaled =
            c.music ? m_Manager.AddMusic("long.wav", 1, 1) : m_Manager.AddSound("long.wav", 1);
        CVAudioObject* other =
            c.music ? m_Manager.AddSound("song.mod", 1) : m_Manager.AddMusic("song.mod", 1, 1);
        ASSERT_NE(scaled, nullptr);
        ASSERT_NE(other, nullptr);
        // The other object is a module at volume 0, so the pulled mix is the scaled object alone.
        other->Play();
        other->SetVolume(0); // only the scaled object is heard; the other's state is checked directly
        scaled->Play();
        // The first 1000 frames are kept for comparison, and 5000 more are pulled, so the stream
        // is well past its start before it is silenced.
        const auto start = Pull(1000);
        Pull(5000);

        (m_Manager.*c.setScale)(0.0f);
        EXPECT_EQ(Rms(Pull(2000)), 0.0);
        EXPECT_EQ(scaled->playing, 1);
        EXPECT_EQ(other->volumeScale, 1.0f);
        EXPECT_TRUE(snd::MusicIsPlaying(static_cast<snd::Module*>(other->handle)));
        EXPECT_EQ(c.music ? m_Manager.musicVolumeScale : m_Manager.soundVolumeScale, 0.0f);
        EXPECT_EQ(c.music ? m_Manager.soundVolumeScale : m_Manager.musicVolumeScale, 1.0f);

        (m_Manager.*c.setScale)(1.0f);
        // Raising the scale from 0 restarts the object. The next 1000 frames equal the first 1000
        // sample for sample, which also shows the muted module adds exactly nothing.
        EXPECT_EQ(Pull(1000), start); // from the beginning again
        EXPECT_EQ(c.music ? m_Manager.musicVolumeScale : m_Manager.soundVolumeScale, 1.0f);
        // Both are removed so the next case starts with empty lists.
        m_Manager.RemoveAudioObject(scaled);
        m_Manager.RemoveAudioObject(other);
    }
}

TEST_F(AudioTest, ARemovedObjectLeavesItsList)
{
    const struct
    {
        const char* name;
        bool music;
    } cases[] = {{"sounds", false}, {"music", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A reference to the list, so the counts below are read after each change.
        const TDynArray<CVAudioObject*>& list = c.music ? m_Manager.music : m_Manager.sounds;
        const auto add = [&]
        { return c.music ? m_Manager.AddMusic("long.wav", 1, 1) : m_Manager.AddSound("long.wav", 1); };
        CVAudioObject* removed = add();
        CVAudioObject* kept = add();
        ASSERT_NE(removed, nullptr);
        ASSERT_NE(kept, nullptr);
        ASSERT_EQ(list.count, 2);
        EXPECT_EQ(m_Manager.RemoveAudioObject(removed), 1);
        ASSERT_EQ(list.count, 1);
        EXPECT_EQ(list.data[0], kept);
        // The scale walks the list: a removed object left in it would be touched after its delete.
        m_Manager.SetMusicVolume(0.5f);
        m_Manager.SetSoundVolume(0.5f);
        EXPECT_EQ(kept->volumeScale, 0.5f);
        // Put back to 1 before the next case, whose new objects would otherwise take the lowered
        // scale.
        m_Manager.SetMusicVolume(1.0f);
        m_Manager.SetSoundVolume(1.0f);
        m_Manager.RemoveAudioObject(kept);
        EXPECT_EQ(list.count, 0);
    }
}

TEST_F(AudioTest, TheCacheComesFirstWhileAnArchiveIsOpen)
{
    WriteArchive("data/audio.vfl", {{"tone.wav", tools::MakeSineWav(22050, 882.0, 0.25, 0.5)},
                                    {"ring", tools::MakeSineWav(22050, 441.0, 0.1, 0.5)}});
    const auto onDisk = ReadFile("tone.wav");
    // Cached from disk before any archive is open.
    CVAudioObject* fromDisk = m_Manager.AddSound("tone.wav", 0);
    ASSERT_NE(fromDisk, nullptr);

    ASSERT_EQ(m_Manager.LoadFileLib("data\\audio.vfl"), 1);
    // Cached before the archive opened: the cached file, not the archive's entry.
    CVAudioObject* cached = m_Manager.AddMusic("TONE.WAV", 0, 0);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->audioFile, fromDisk->audioFile);
    EXPECT_EQ(fromDisk->audioFile->refCount, 2);
    EXPECT_EQ(Bytes(cached->audioFile), std::vector<uint8_t>(onDisk.begin(), onDisk.end()));
    // An entry is taken out of the archive once; the next object shares it.
    CVAudioObject* ring = m_Manager.AddSound("ring", 0);
    CVAudioObject* again = m_Manager.AddSound("Ring", 0);
    ASSERT_NE(ring, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->audioFile, ring->audioFile);
    EXPECT_EQ(ring->audioFile->refCount, 2);
    // Two entries: the disk tone and the archive's ring.
    EXPECT_EQ(m_Manager.files.count, 2);
    // The objects stay alive; TearDown's Release frees them.
    m_Manager.LoadFileLib(nullptr);
}

TEST_F(AudioTest, ScaleIsAppliedToVolumeAndNewObjects)
{
    // Set before the add, so the new object takes the current scale.
    m_Manager.SetSoundVolume(0.5f);
    CVAudioObject* sound = m_Manager.AddSound("long.wav", 1);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->volumeScale, 0.5f);
    sound->Play();
    // The channel's volume is the object's volume times the scale, cut to an integer. 100 × 0.5
    // gives 50 below, and 100 × 1/6 = 16.67 gives 16, not 17.
    EXPECT_EQ(snd::GetVolume(sound->channel), 127);
    sound->SetVolume(100);
    EXPECT_EQ(snd::GetVolume(sound->channel), 50);
    m_Manager.SetSoundVolume(1.0f / 6.0f);
    EXPECT_EQ(snd::GetVolume(sound->channel), 16);
}

// A Play at scale 0 does not start the object. Raising the scale restarts only what was playing,
// so this one stays silent, unlike the restart checked above.
TEST_F(AudioTest, PlayWhileSilentDoesNothingAndRaisingTheScaleDoesNotStartIt)
{
    CVAudioObject* sound = m_Manager.AddSound("long.wav", 1);
    m_Manager.SetSoundVolume(0.0f);
    sound->Play();
    EXPECT_EQ(sound->playing, 0);
    m_Manager.SetSoundVolume(1.0f);
    EXPECT_EQ(sound->playing, 0);
    EXPECT_EQ(Rms(Pull(2000)), 0.0);
}

TEST_F(AudioTest, GroupsStopMuteAndRemoveTheirMembers)
{
    CVAudioGroup* group = m_Manager.AddGroup("PlaneSounds");
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group->name, "PlaneSounds");
    CVAudioObject* members[] = {m_Manager.AddSound("long.wav", 1), m_Manager.AddSound("tone.wav", 1),
                                m_Manager.AddMusic("song.mod", 1, 0)};
    for (CVAudioObject* m : members)
    {
        ASSERT_NE(m, nullptr);
        group->AddAudioObject(m);
        m->Play();
    }
    // A null object is ignored: the count stays 3.
    group->AddAudioObject(nullptr);
    EXPECT_EQ(group->objects.count, 3);
    // Never added to the group, so RemoveGroup must leave it in the manager.
    CVAudioObject* outsider = m_Manager.AddSound("tone.wav", 0);

    group->SetMuteAll(1);
    for (CVAudioObject* m : members)
        EXPECT_EQ(m->muted, 1);
    // The outsider is not playing, so muting the members leaves exact silence.
    EXPECT_EQ(Rms(Pull(2000)), 0.0);
    group->StopAll();
    for (CVAudioObject* m : members)
        EXPECT_EQ(m->playing, 0);

    // Removing a group also removes its members from the manager, leaving only the outsider.
    EXPECT_EQ(m_Manager.RemoveGroup(group), 1);
    EXPECT_EQ(m_Manager.groups.count, 0);
    EXPECT_EQ(m_Manager.objects.count, 1);
    EXPECT_EQ(m_Manager.objects.data[0], outsider);
    // The pointer is no longer among the groups, so 0.
    EXPECT_EQ(m_Manager.RemoveGroup(group), 0);
    // A null name is kept as null. That new group is now the only one, so the next line removes
    // it.
    EXPECT_EQ(m_Manager.AddGroup(nullptr)->name, nullptr);
    m_Manager.RemoveGroup(m_Manager.groups.data[0]);
}

} // namespace

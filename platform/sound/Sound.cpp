// The sound library's state: channels, open streams and modules, the mixing core, the end
// callback thread and the SDL2 device that pulls the mixer.
//
// One lock guards everything. The device (or a test) mixes under it; every API call takes it
// briefly. End callbacks are queued by the mixer and run on the callback thread after the lock has
// been released, so a callback may call any function of the library.

#include "platform/sound/Mixer.h"
#include "platform/sound/Sound.h"
#include "platform/sound/StreamDecoder.h"

#include "platform/os/File.h"      // Required for: os::ResolvePath
#include "platform/os/Libraries.h" // Required for: os::KeepLoadedLibraries

#include <SDL.h> // Required for: the audio device
#include <xmp.h> // Required for: tracker modules

#include <algorithm>          // Required for: std::clamp, std::find, std::min, std::remove
#include <condition_variable> // Required for: std::condition_variable
#include <deque>              // Required for: std::deque
#include <memory>             // Required for: std::unique_ptr
#include <mutex>              // Required for: std::mutex, std::unique_lock
#include <string>             // Required for: std::string
#include <thread>             // Required for: std::thread
#include <vector>             // Required for: std::vector

namespace snd
{

struct Stream
{
    StreamDecoder decoder;
    StreamCallback callback = nullptr;
    void* userData = nullptr;
    int channel = -1; // the channel it plays on, -1 when stopped
};

struct Module
{
    xmp_context context = nullptr;
    bool loop = false;
    bool playing = false;
    bool paused = false;
    bool started = false; // the player of the context is running
    int volume = 255;
};

namespace
{

constexpr int kMaxChannels = 32;
constexpr int kChunkFrames = 1024; // the mixer works in pieces of at most this many frames

struct Channel
{
    Stream* stream = nullptr;     // playing (or paused) stream; null when idle
    Stream* lastStream = nullptr; // the stream that played here last (replays keep volume and mute)
    bool reserved = false;
    bool mute = false;
    bool paused = false;
    int volume = 255;
    int frequency = 44100;
};

struct State
{
    std::mutex lock;
    bool running = false;
    Backend backend = Backend::Device;
    int mixRate = 44100;
    int channelCount = 0;
    Channel channels[kMaxChannels];
    std::vector<Stream*> streams;
    std::vector<Module*> modules;
    std::vector<float> accum;
    StreamDecoder::StepPlan plan;
    std::vector<int16_t> moduleBuffer;
    SDL_AudioDeviceID device = 0;

    // End callbacks.
    std::thread callbackThread;
    std::thread::id callbackThreadId;
    std::condition_variable wake; // the callback thread: queue filled or quit
    std::condition_variable idle; // waiters: a callback finished
    std::deque<Stream*> queue;
    Stream* runningCallback = nullptr;
    bool quit = false;
    unsigned generation = 0; // one per Init, so a thread left over from a Close inside a callback ends
};

State& S()
{
    // Never destroyed: a program that ends without Close must not meet a joinable thread (or a
    // running device callback) in a static destructor.
    static State* s = new State;
    return *s;
}

bool HasStream(const State& s, const Stream* stream)
{
    return stream && std::find(s.streams.begin(), s.streams.end(), stream) != s.streams.end();
}

bool HasModule(const State& s, const Module* module)
{
    return module && std::find(s.modules.begin(), s.modules.end(), module) != s.modules.end();
}

Channel* GetChannel(State& s, int channel)
{
    if (!s.running || channel < 0 || channel >= s.channelCount)
        return nullptr;
    return &s.channels[channel];
}

void DetachStream(State& s, Stream* stream)
{
    if (stream->channel >= 0)
        s.channels[stream->channel].stream = nullptr;
    stream->channel = -1;
}

// An end that has been queued but not reported yet belongs to a play that is over once the
// stream is stopped or played again; reporting it later would end the new play.
void DropQueuedEnd(State& s, Stream* stream)
{
    s.queue.erase(std::remove(s.queue.begin(), s.queue.end(), stream), s.queue.end());
}

void CallbackThreadMain(unsigned generation)
{
    State& s = S();
    std::unique_lock<std::mutex> guard(s.lock);
    for (;;)
    {
        s.wake.wait(guard, [&] { return s.quit || s.generation != generation || !s.queue.empty(); });
        if (s.quit || s.generation != generation)
            return;
        Stream* stream = s.queue.front();
        s.queue.pop_front();
        const StreamCallback callback = stream->callback;
        void* const userData = stream->userData;
        s.runningCallback = stream;
        guard.unlock();
        if (callback)
            callback(stream, nullptr, 0, userData);
        guard.lock();
        // The stream may have been closed by its own callback; only the pointer is compared.
        if (s.generation != generation)
            return;
        s.runningCallback = nullptr;
        s.idle.notify_all();
    }
}

void MixModule(State& s, Module* module, float* out, int frames)
{
    if (!module->playing || module->paused)
        return;
    if (s.moduleBuffer.size() < static_cast<size_t>(frames) * 2)
        s.moduleBuffer.resize(static_cast<size_t>(frames) * 2);
    // loop count 0 plays forever; 1 ends after one pass
    const int result = xmp_play_buffer(module->context, s.moduleBuffer.data(),
                                       frames * 2 * static_cast<int>(sizeof(int16_t)), module->loop ? 0 : 1);
    if (result != 0)
    {
        module->playing = false;
        return;
    }
    const float gain = static_cast<float>(module->volume) / (255.0f * 32768.0f);
    for (int i = 0; i < frames * 2; ++i)
        out[i] += static_cast<float>(s.moduleBuffer[i]) * gain;
}

// Mixes one chunk under the lock; queues the end callbacks of the streams that ended. Each
// channel adds its whole chunk before the next one does, so every output sample sums the channels
// in their order.
void MixChunk(State& s, int16_t* out, int frames)
{
    std::fill(s.accum.begin(), s.accum.begin() + frames * 2, 0.0f);
    StreamDecoder* decoders[kMaxChannels];
    double steps[kMaxChannels];
    int playing[kMaxChannels];
    int count = 0;
    for (int c = 0; c < s.channelCount; ++c)
    {
        const Channel& channel = s.channels[c];
        if (!channel.stream || channel.paused)
            continue;
        decoders[count] = &channel.stream->decoder;
        steps[count] = static_cast<double>(channel.frequency) / s.mixRate;
        playing[count++] = c;
    }
    StreamDecoder::PlanSteps(decoders, steps, count, frames, s.plan);
    for (int k = 0; k < count; ++k)
    {
        Channel& channel = s.channels[playing[k]];
        Stream* stream = channel.stream;
        const float gain = channel.mute ? 0.0f : static_cast<float>(channel.volume) / 255.0f;
        if (!stream->decoder.MixPlanned(s.accum.data(), gain, s.plan, k))
        {
            DetachStream(s, stream);
            if (stream->callback)
            {
                s.queue.push_back(stream);
                s.wake.notify_one();
            }
        }
    }
    for (Module* module : s.modules)
        MixModule(s, module, s.accum.data(), frames);
    for (int i = 0; i < frames * 2; ++i)
    {
        const float v = std::clamp(s.accum[i], -1.0f, 1.0f);
        out[i] = static_cast<int16_t>(v * 32767.0f);
    }
}

int MixLocked(State& s, int16_t* out, int frames)
{
    if (!s.running)
    {
        std::fill(out, out + frames * 2, int16_t(0));
        return 0;
    }
    if (s.accum.size() < static_cast<size_t>(kChunkFrames) * 2)
        s.accum.resize(static_cast<size_t>(kChunkFrames) * 2);
    for (int done = 0; done < frames;)
    {
        const int n = std::min(kChunkFrames, frames - done);
        MixChunk(s, out + done * 2, n);
        done += n;
    }
    return frames;
}

void SDLCALL DeviceCallback(void*, Uint8* bytes, int length)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    MixLocked(s, reinterpret_cast<int16_t*>(bytes), length / (2 * static_cast<int>(sizeof(int16_t))));
}

bool OpenDevice(State& s, int mixRate)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec want{};
    want.freq = mixRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = DeviceCallback;
    SDL_AudioSpec have{};
    s.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0); // SDL converts if it must
    if (s.device == 0)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    os::KeepLoadedLibraries(); // the audio backends SDL loaded for the device
    return true;
}

void CloseDevice(State& s)
{
    if (s.device == 0)
        return;
    SDL_CloseAudioDevice(s.device); // waits for a running device callback
    s.device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

} // namespace

void SelectBackend(Backend backend)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.backend = backend;
}

int Mix(int16_t* out, int frames)
{
    if (!out || frames <= 0)
        return 0;
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return MixLocked(s, out, frames);
}

void WaitForCallbacks()
{
    State& s = S();
    std::unique_lock<std::mutex> guard(s.lock);
    if (std::this_thread::get_id() == s.callbackThreadId)
        return; // from inside a callback this would never end
    s.idle.wait(guard, [&] { return !s.running || (s.queue.empty() && !s.runningCallback); });
}

bool SetHWND(void*)
{
    return true;
}

bool Running()
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.running;
}

bool Init(int mixRate, int maxChannels, unsigned)
{
    State& s = S();
    std::unique_lock<std::mutex> guard(s.lock);
    if (s.running || mixRate < 8000 || mixRate > 192000 || maxChannels < 1)
        return false;
    const Backend backend = s.backend;
    guard.unlock();
    // The device is opened paused and unlocked: its callback takes our lock.
    if (backend == Backend::Device && !OpenDevice(s, mixRate))
        return false;
    guard.lock();
    s.mixRate = mixRate;
    s.channelCount = std::min(maxChannels, kMaxChannels);
    for (Channel& c : s.channels)
        c = Channel{};
    for (Channel& c : s.channels)
        c.frequency = mixRate;
    s.quit = false;
    s.queue.clear();
    s.runningCallback = nullptr;
    s.running = true;
    ++s.generation;
    s.callbackThread = std::thread(CallbackThreadMain, s.generation);
    s.callbackThreadId = s.callbackThread.get_id();
    guard.unlock();
    if (s.device)
        SDL_PauseAudioDevice(s.device, 0);
    return true;
}

void Close()
{
    State& s = S();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.running)
            return;
    }
    CloseDevice(s); // no device callback after this
    std::thread worker;
    std::vector<Stream*> streams;
    std::vector<Module*> modules;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.quit = true;
        s.queue.clear();
        s.wake.notify_all();
        worker = std::move(s.callbackThread);
    }
    if (worker.joinable())
    {
        if (worker.get_id() == std::this_thread::get_id())
            worker.detach(); // closed from a callback: that thread ends when the callback returns
        else
            worker.join();
    }
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.running = false;
        s.callbackThreadId = std::thread::id();
        streams.swap(s.streams);
        modules.swap(s.modules);
        for (Channel& c : s.channels)
            c = Channel{};
        s.channelCount = 0;
        s.idle.notify_all();
    }
    for (Stream* stream : streams)
        delete stream;
    for (Module* module : modules)
    {
        if (module->started)
            xmp_end_player(module->context);
        xmp_release_module(module->context);
        xmp_free_context(module->context);
        delete module;
    }
}

Stream* StreamOpenFile(const char* nameOrData, unsigned mode, int length)
{
    State& s = S();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.running)
            return nullptr;
    }
    if (!nameOrData)
        return nullptr;
    auto stream = std::make_unique<Stream>();
    const bool opened = (mode & LoadMemory) ? stream->decoder.OpenMemory(nameOrData, length)
                                            : stream->decoder.OpenFile(nameOrData);
    if (!opened)
        return nullptr;
    stream->decoder.SetLoop((mode & LoopNormal) != 0);
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.running)
        return nullptr;
    s.streams.push_back(stream.get());
    return stream.release();
}

bool StreamSetEndCallback(Stream* stream, StreamCallback callback, void* userData)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!HasStream(s, stream))
        return false;
    stream->callback = callback;
    stream->userData = userData;
    return true;
}

int StreamPlayEx(int channel, Stream* stream, void*, bool startPaused)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.running || !HasStream(s, stream))
        return -1;
    if (channel == Free)
    {
        for (int c = 0; c < s.channelCount && channel == Free; ++c)
            if (!s.channels[c].stream && !s.channels[c].reserved)
                channel = c;
        if (channel == Free)
            return -1;
    }
    Channel* target = GetChannel(s, channel);
    if (!target)
        return -1;
    DetachStream(s, stream);
    DropQueuedEnd(s, stream);
    if (target->stream)
        DetachStream(s, target->stream); // displaced, no callback
    if (target->lastStream != stream)
    {
        target->volume = 255;
        target->mute = false;
    }
    stream->decoder.Rewind();
    target->stream = stream;
    target->lastStream = stream;
    target->paused = startPaused;
    target->frequency = std::clamp(stream->decoder.SampleRate(), MinFrequency, MaxFrequency);
    stream->channel = channel;
    return channel;
}

bool StreamStop(Stream* stream)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!HasStream(s, stream))
        return false;
    DetachStream(s, stream);
    DropQueuedEnd(s, stream);
    stream->decoder.Rewind();
    return true;
}

bool StreamClose(Stream* stream)
{
    State& s = S();
    std::unique_lock<std::mutex> guard(s.lock);
    if (!HasStream(s, stream))
        return false;
    DetachStream(s, stream);
    DropQueuedEnd(s, stream);
    if (std::this_thread::get_id() != s.callbackThreadId)
    {
        s.idle.wait(guard, [&] { return s.runningCallback != stream; });
        // The callback may have played the stream again (and it may have ended again) while we
        // waited: no channel or queue entry may keep the pointer.
        DetachStream(s, stream);
        DropQueuedEnd(s, stream);
    }
    s.streams.erase(std::find(s.streams.begin(), s.streams.end(), stream));
    for (Channel& c : s.channels)
        if (c.lastStream == stream)
            c.lastStream = nullptr;
    guard.unlock();
    delete stream;
    return true;
}

namespace
{

// A change to one channel under the layer's lock; false for channel -1 or an unknown channel.
template <typename Change> bool ChangeChannel(int channel, Change change)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Channel* c = GetChannel(s, channel);
    if (!c)
        return false;
    change(*c);
    return true;
}

// A read of one channel under the layer's lock; the fallback for channel -1 or an unknown channel.
template <typename T, typename Read> T ReadChannel(int channel, T fallback, Read read)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    const Channel* c = GetChannel(s, channel);
    return c ? read(*c) : fallback;
}

} // namespace

bool SetReserved(int channel, bool reserved)
{
    return ChangeChannel(channel, [&](Channel& c) { c.reserved = reserved; });
}

bool SetVolume(int channel, int volume)
{
    return ChangeChannel(channel, [&](Channel& c) { c.volume = std::clamp(volume, 0, 255); });
}

bool SetFrequency(int channel, int frequency)
{
    if (frequency == 0)
        return false;
    return ChangeChannel(channel, [&](Channel& c)
                         { c.frequency = std::clamp(frequency, MinFrequency, MaxFrequency); });
}

bool SetMute(int channel, bool mute)
{
    return ChangeChannel(channel, [&](Channel& c) { c.mute = mute; });
}

bool SetPaused(int channel, bool paused)
{
    return ChangeChannel(channel, [&](Channel& c) { c.paused = paused; });
}

int GetVolume(int channel)
{
    return ReadChannel(channel, 0, [](const Channel& c) { return c.volume; });
}

int GetFrequency(int channel)
{
    return ReadChannel(channel, 0, [](const Channel& c) { return c.frequency; });
}

int GetNativeFrequency(int channel)
{
    return ReadChannel(channel, 0,
                       [](const Channel& c) { return c.stream ? c.stream->decoder.SampleRate() : 0; });
}

bool GetMute(int channel)
{
    return ReadChannel(channel, false, [](const Channel& c) { return c.mute; });
}

bool GetPaused(int channel)
{
    return ReadChannel(channel, false, [](const Channel& c) { return c.paused; });
}

bool GetReserved(int channel)
{
    return ReadChannel(channel, false, [](const Channel& c) { return c.reserved; });
}

bool IsPlaying(int channel)
{
    return ReadChannel(channel, false, [](const Channel& c) { return c.stream != nullptr; });
}

// ---- Tracker modules ----------------------------------------------------------------------------

namespace
{

Module* AddModule(xmp_context context)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.running)
    {
        xmp_release_module(context);
        xmp_free_context(context);
        return nullptr;
    }
    auto* module = new Module;
    module->context = context;
    s.modules.push_back(module);
    return module;
}

bool IsRunning()
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.running;
}

} // namespace

Module* MusicLoadSong(const char* path)
{
    if (!path || !*path || !IsRunning())
        return nullptr;
    xmp_context context = xmp_create_context();
    if (!context)
        return nullptr;
    const std::string resolved = os::ResolvePath(path);
    if (xmp_load_module(context, resolved.c_str()) != 0)
    {
        xmp_free_context(context);
        return nullptr;
    }
    return AddModule(context);
}

Module* MusicLoadSongMemory(const void* data, int length)
{
    if (!data || length <= 0 || !IsRunning())
        return nullptr;
    xmp_context context = xmp_create_context();
    if (!context)
        return nullptr;
    if (xmp_load_module_from_memory(context, data, length) != 0)
    {
        xmp_free_context(context);
        return nullptr;
    }
    return AddModule(context);
}

bool MusicFreeSong(Module* module)
{
    State& s = S();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!HasModule(s, module))
            return false;
        s.modules.erase(std::find(s.modules.begin(), s.modules.end(), module));
    }
    if (module->started)
        xmp_end_player(module->context);
    xmp_release_module(module->context);
    xmp_free_context(module->context);
    delete module;
    return true;
}

bool MusicPlaySong(Module* module)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!HasModule(s, module))
        return false;
    if (module->started)
        xmp_end_player(module->context);
    module->started = xmp_start_player(module->context, s.mixRate, 0) == 0;
    module->playing = module->started;
    module->paused = false;
    return module->playing;
}

bool MusicStopSong(Module* module)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!HasModule(s, module))
        return false;
    if (module->started)
        xmp_end_player(module->context);
    module->started = false;
    module->playing = false;
    module->paused = false;
    return true;
}

namespace
{
// A change to one loaded module under the layer's lock; false for a module that is not loaded.
template <typename Change> bool ChangeModule(Module* module, Change change)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!HasModule(s, module))
        return false;
    change(*module);
    return true;
}
} // namespace

bool MusicSetLooping(Module* module, bool loop)
{
    return ChangeModule(module, [&](Module& m) { m.loop = loop; });
}

bool MusicSetPaused(Module* module, bool paused)
{
    return ChangeModule(module, [&](Module& m) { m.paused = paused; });
}

bool MusicSetMasterVolume(Module* module, int volume)
{
    return ChangeModule(module, [&](Module& m) { m.volume = std::clamp(volume, 0, 255); });
}

bool MusicIsPlaying(Module* module)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return HasModule(s, module) && module->playing;
}

bool MusicGetPaused(Module* module)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return HasModule(s, module) && module->paused;
}

int MusicGetMasterVolume(Module* module)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return HasModule(s, module) ? module->volume : 0;
}

} // namespace snd

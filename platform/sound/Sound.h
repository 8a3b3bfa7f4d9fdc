#pragma once
// The sound library the audio engine talks to: 32 mixing channels that play decoded streams (WAV,
// Ogg Vorbis, FLAC, MP3 through libsndfile) at any playback frequency, and tracker modules (mod,
// s3m, xm, it through libxmp) mixed on top. The mixer is our own; SDL2's audio device pulls it, or
// a test pulls it directly (see Mixer.h).
//
// Every call is safe before Init and after Close: it does nothing and reports failure. Channel -1
// is accepted everywhere and changes nothing (except in StreamPlayEx, where it asks for a free
// channel).

#include <cstdint> // Required for: int16_t

namespace snd
{

struct Stream; // an open stream; owned by the library until StreamClose
struct Module; // a loaded tracker module; owned by the library until MusicFreeSong

constexpr int Free = -1; // StreamPlayEx: pick a free, unreserved channel

// Open modes of StreamOpenFile.
constexpr unsigned LoopNormal = 2;      // loop forever; such a stream never ends
constexpr unsigned LoadMemory = 0x8000; // the first argument points to the file's bytes

constexpr int MinFrequency = 100; // playback frequencies are clamped to this range (Hz)
constexpr int MaxFrequency = 705600;

// Called once when a stream reaches its natural end (never for a looping stream, never on stop),
// on a thread of the library's own and with no lock of the library held, so it may call back into
// the library. An end not yet reported when the stream is stopped or played again is dropped.
// `buffer` is null and `length` 0. The result is ignored.
using StreamCallback = bool (*)(Stream* stream, void* buffer, int length, void* userData);

// The window the output belongs to; kept for the caller's sake, the device does not need it.
bool SetHWND(void* window);

// Opens the audio device (or the pulled backend, Mixer.h) at `mixRate` Hz stereo with `maxChannels`
// mixing channels (1..32). False when the device cannot be opened or the library already runs.
bool Init(int mixRate, int maxChannels, unsigned flags);
// Stops the device, ends the callback thread and frees every stream and module still open.
void Close();
// True between a successful Init and Close.
bool Running();

// A stream from a path (mode LoopNormal or 0, length ignored) or from `length` bytes at
// `nameOrData` (mode LoadMemory [| LoopNormal]); the bytes are read in place, so the caller keeps
// them alive until StreamClose. Null when the library does not run or the data cannot be decoded.
Stream* StreamOpenFile(const char* nameOrData, unsigned mode, int length);
bool StreamSetEndCallback(Stream* stream, StreamCallback callback, void* userData);
// Plays the stream from its start on `channel` (or a free one for Free); a stream that already plays
// elsewhere moves, a stream on the target channel is displaced without callback. Returns the channel,
// or -1 when there is none. A replay on the channel the stream used last keeps the channel's volume
// and mute; otherwise they start at 255 and off. The frequency starts at the stream's native one.
int StreamPlayEx(int channel, Stream* stream, void* dsp, bool startPaused);
// Stops the stream and rewinds it; never waits for the callback thread.
bool StreamStop(Stream* stream);
// Stops and frees the stream. Callbacks for it that have not started are dropped; a callback of
// it that is running on another thread is waited for.
bool StreamClose(Stream* stream);

// Channel attributes. Volumes are clamped to 0..255, frequencies to MinFrequency..MaxFrequency
// (a frequency of 0 is ignored). A reserved channel is never picked for Free.
bool SetReserved(int channel, bool reserved);
bool SetVolume(int channel, int volume);
bool SetFrequency(int channel, int frequency);
bool SetMute(int channel, bool mute);
bool SetPaused(int channel, bool paused);
int GetVolume(int channel);          // 0 for an invalid channel
int GetFrequency(int channel);       // current playback frequency; 0 for an invalid channel
int GetNativeFrequency(int channel); // the sample rate of the stream on the channel; 0 when none
bool GetMute(int channel);
bool GetPaused(int channel);
bool GetReserved(int channel);
bool IsPlaying(int channel); // a stream is on the channel (paused or not)

// Tracker modules. A path or `length` bytes (copied; the caller may free them after the call).
Module* MusicLoadSong(const char* path);
Module* MusicLoadSongMemory(const void* data, int length);
bool MusicFreeSong(Module* module);
bool MusicPlaySong(Module* module); // from the start
bool MusicStopSong(Module* module);
bool MusicSetLooping(Module* module, bool loop); // off: the song stops after one pass
bool MusicSetPaused(Module* module, bool paused);
bool MusicSetMasterVolume(Module* module, int volume); // clamped to 0..255
bool MusicIsPlaying(Module* module);
bool MusicGetPaused(Module* module);
int MusicGetMasterVolume(Module* module);

} // namespace snd

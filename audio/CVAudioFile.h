#pragma once
// CVAudioFile: one sound or music file, held as bytes in memory or as a path that the sound
// library opens itself, and whether it plays as a tracker module or as a stream. The audio
// manager caches files by name and counts their users.

#include "audio/CVAudioBase.h"

#include <cstdint> // Required for: int32_t, uint32_t, uint8_t

enum EVAudioFileType
{
    AUDIOFILE_NONE = 0,   // no data
    AUDIOFILE_MODULE = 1, // tracker module (mod, s3m, xm, it, mid by name)
    AUDIOFILE_STREAM = 2  // anything the stream decoder reads
};

class CVAudioFile : public CVAudioBase
{
public:
    CVAudioFile() = default;
    // Frees what Release has not freed yet (a file that failed to load and is deleted at once).
    ~CVAudioFile() override;
    CVAudioFile(const CVAudioFile&) = delete;
    CVAudioFile& operator=(const CVAudioFile&) = delete;

    // Keeps a copy; null or "" leaves the file without a name.
    void SetName(const char* name);
    // Names the file, takes its type from the extension and, with `inMemory`, reads all of it.
    // 0 for a null path, a file that does not open and an empty file (the last two logged).
    int Load(const char* path, int inMemory);
    // Copies `size` bytes as the file's content of the given type. 0 (logged) for null or 0 bytes.
    int LoadFromFileInMemory(const uint8_t* bytes, int size, EVAudioFileType type, const char* name);
    // One user less; at 0 or below the bytes and the name are freed. Returns the new count.
    int Release();

    // Module or stream by the name's extension (mid, mod, s3m, xm, it; letter case ignored).
    static EVAudioFileType TypeFromName(const char* path);

    EVAudioFileType type = AUDIOFILE_NONE;
    char* name = nullptr;    // owned; the name or path
    int32_t inMemory = 0;    // 1 when `data` holds the bytes
    uint8_t* data = nullptr; // owned; null when the sound library opens the path
    uint32_t size = 0;
    int32_t refCount = 0; // raised by the audio manager at each hand-out
};

#pragma once
// CPLHighscoreEntry: one time of the highscore table with the name of its player, and its record
// in the highscore file. Names are stored scrambled by ScrambleScoreString, and every time field
// twice, masked, so the file cannot be edited with a plain text or hex search.

#include <cstdint> // Required for: int32_t, uint8_t, uint32_t

class CVFileInMemory;

// The stepped scrambling of the file library with a start key of the caller's choosing: a byte
// equal to the current key byte stays, so no NUL appears and a second pass restores the text.
// Nothing for null.
void ScrambleScoreString(char* text, int startKey);

struct CPLHighscoreEntry
{
    // The scrambling and masking of the stored names and times; writer and reader share them.
    static constexpr uint8_t kNameKey = 0x6B;
    static constexpr uint32_t kHoursMaskA = 0x3A9C51E7u;
    static constexpr uint32_t kHoursMaskB = 0xC4162B8Du;
    static constexpr uint32_t kMinutesMaskA = 0x5E0F93A2u;
    static constexpr uint32_t kMinutesMaskB = 0x91D74C36u;
    static constexpr uint32_t kSecondsMaskA = 0x27B8E45Cu;
    static constexpr uint32_t kSecondsMaskB = 0xE3624F19u;
    static constexpr float kMarker = 80.0f;

    // The widest time FormatTime writes, with its NUL: the text shows at most kMaxHours hours, 59
    // minutes and kMaxSeconds seconds, and nothing below 0. The entry keeps its values as stored.
    static constexpr int kTimeTextSize = 16;
    static constexpr int32_t kMaxHours = 9999;
    static constexpr float kMaxSeconds = 59.999f;

    // What Read found of the record in the stream.
    enum ReadResult : int
    {
        kReadCut = 0,      // cut inside the name or a first copy: no stored time (the entry holds
                           // what could be read, zeros past the end)
        kReadWhole = 1,    // the whole record
        kReadSpareCut = 2, // cut inside the last second copy, which is never used: the time is whole
    };

    CPLHighscoreEntry() = default;
    CPLHighscoreEntry(const char* name, int hours, int minutes, float seconds);
    ~CPLHighscoreEntry();
    CPLHighscoreEntry(const CPLHighscoreEntry&) = delete;
    CPLHighscoreEntry& operator=(const CPLHighscoreEntry&) = delete;

    void SetName(const char* name); // a heap copy; null or "" leaves none

    void Write(CVFileInMemory* stream) const;
    // Replaces the name and the time with the stored ones, as they are. A ReadResult.
    int Read(CVFileInMemory* stream);

    // "h:mm:ss,mmm" into a buffer of at least kTimeTextSize bytes, bounded as above; 0 for a null
    // buffer.
    int FormatTime(char* buffer) const;

    // By hours, then minutes, then seconds.
    bool IsFasterThan(const CPLHighscoreEntry& other) const;

    char* name = nullptr; // owned; null for no name
    int32_t hours = 0;
    int32_t minutes = 0;
    float seconds = 0;
};

// CPLHighscoreEntry: one highscore time, its record and its text.

#include "game/CPLHighscoreEntry.h"

#include <cmath>   // Required for: std::isnan
#include <cstdio>  // Required for: std::snprintf
#include <cstring> // Required for: std::memcpy, std::strlen

#include "foundation/CVFileInMemory.h" // Required for: CVFileInMemory
#include "foundation/CVFileLib.h"      // Required for: CVFileLib::kSteppedScrambleStep

namespace
{
uint32_t Remaining(const CVFileInMemory* stream)
{
    return stream->data ? static_cast<uint32_t>(stream->data + stream->size - stream->cursor) : 0;
}

uint32_t BitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float FloatOf(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

int32_t ClampInt(int32_t value, int32_t high)
{
    return value < 0 ? 0 : value > high ? high : value;
}

// NaN and anything too large for a stopwatch show as the largest seconds of the text.
float ClampSeconds(float value)
{
    if (std::isnan(value) || value > CPLHighscoreEntry::kMaxSeconds)
        return CPLHighscoreEntry::kMaxSeconds;
    return value < 0 ? 0 : value;
}
} // namespace

void ScrambleScoreString(char* text, int startKey)
{
    if (!text)
        return;
    uint8_t key = static_cast<uint8_t>(startKey);
    for (char* p = text; *p; ++p)
    {
        if (static_cast<uint8_t>(*p) != key)
            *p = static_cast<char>(static_cast<uint8_t>(*p) ^ key);
        key = static_cast<uint8_t>(key + CVFileLib::kSteppedScrambleStep);
    }
}

CPLHighscoreEntry::CPLHighscoreEntry(const char* name_, int hours_, int minutes_, float seconds_)
    : hours(hours_), minutes(minutes_), seconds(seconds_)
{
    SetName(name_);
}

CPLHighscoreEntry::~CPLHighscoreEntry()
{
    delete[] name;
}

void CPLHighscoreEntry::SetName(const char* text)
{
    delete[] name;
    name = nullptr;
    if (!text || !*text)
        return;
    const size_t length = std::strlen(text) + 1;
    name = new char[length];
    std::memcpy(name, text, length);
}

void CPLHighscoreEntry::Write(CVFileInMemory* stream) const
{
    if (!stream)
        return;
    const float marker = kMarker;
    stream->Write(&marker, sizeof(marker));

    // Scrambled in place for the write, then restored.
    ScrambleScoreString(name, kNameKey);
    stream->WriteString(name);
    ScrambleScoreString(name, kNameKey);

    const uint32_t fields[3][3] = {{static_cast<uint32_t>(hours), kHoursMaskA, kHoursMaskB},
                                   {static_cast<uint32_t>(minutes), kMinutesMaskA, kMinutesMaskB},
                                   {BitsOf(seconds), kSecondsMaskA, kSecondsMaskB}};
    for (const auto& field : fields)
    {
        const uint32_t first = field[0] ^ field[1];
        const uint32_t second = first ^ field[2];
        stream->Write(&first, sizeof(first));
        stream->Write(&second, sizeof(second));
    }
}

int CPLHighscoreEntry::Read(CVFileInMemory* stream)
{
    if (!stream)
        return kReadCut;
    // Marker, name length, the name, then hours, minutes and seconds, each as a first copy and a
    // second one. Everything up to the seconds' first copy is needed; its second copy is not.
    const uint32_t available = Remaining(stream);
    int32_t length = 0;
    if (available >= 8)
        std::memcpy(&length, stream->cursor + 4, sizeof(length));
    const uint64_t firstCopiesEnd = 8 + static_cast<uint64_t>(length > 0 ? length : 0) + 5 * 4;

    float marker = 0;
    stream->Read(&marker, sizeof(marker)); // not checked: only marks the record
    char* text = nullptr;
    stream->ReadString(text); // a name longer than the stream reads as null, the rest as zeros
    ScrambleScoreString(text, kNameKey);
    SetName(text);
    delete[] text;

    uint32_t words[6] = {};
    stream->Read(words, sizeof(words)); // missing bytes read as zeros; the second copies go unused
    hours = static_cast<int32_t>(words[0] ^ kHoursMaskA);
    minutes = static_cast<int32_t>(words[2] ^ kMinutesMaskA);
    seconds = FloatOf(words[4] ^ kSecondsMaskA);

    if (available >= firstCopiesEnd + 4)
        return kReadWhole;
    return available >= firstCopiesEnd ? kReadSpareCut : kReadCut;
}

int CPLHighscoreEntry::FormatTime(char* buffer) const
{
    if (!buffer)
        return 0;
    // Bounded here, where the text is made: the entry keeps what the file stores.
    const int32_t h = ClampInt(hours, kMaxHours);
    const int32_t m = ClampInt(minutes, 59);
    const float s = ClampSeconds(seconds);
    const int whole = static_cast<int>(s);
    const int millis = static_cast<int>((s - static_cast<float>(whole)) * 1000.0f);
    std::snprintf(buffer, kTimeTextSize, "%i:%02i:%02i,%03i", h, m, whole, millis);
    return 1;
}

bool CPLHighscoreEntry::IsFasterThan(const CPLHighscoreEntry& other) const
{
    if (hours != other.hours)
        return hours < other.hours;
    if (minutes != other.minutes)
        return minutes < other.minutes;
    return seconds < other.seconds;
}

#pragma once
// CVLog: time-stamped text lines in a log file that several logs can share. The shared record
// SLogFile counts the logs that write to it; the last CVLog::Close closes the file. Each line is
// "HH:MM:SS: " + text + CR LF in local time, flushed at once and echoed to the debugger output.

#include <cstdint> // Required for: int32_t
#include <cstdio>  // Required for: FILE

// The record behind one open log file.
struct SLogFile
{
    FILE* file = nullptr; // null when the file did not open
    int32_t refCount = 0; // logs sharing the record
};

class CVLog
{
public:
    constexpr CVLog() = default; // constant-initialised: usable from any global's constructor
    // Does not close: a log destroyed without Close() leaves its record and file as they are.
    virtual ~CVLog() = default;
    CVLog(const CVLog&) = delete;
    CVLog& operator=(const CVLog&) = delete;

    // Closes what the log held, then creates or truncates `path`. False when the file did not
    // open; the log then keeps a record without a file and prints nothing.
    bool Open(const char* path);
    // Closes what the log held, then shares `record`. False for null (the log is then without a
    // record) and when the record has no open file. The record the log already shares stays
    // shared, counted once.
    bool Attach(SLogFile* record);
    // Gives the record back; the last log to give it back closes the file and frees the record.
    void Close();

    void Print(const char* text);
    // printf-style; the formatted text is cut at 511 characters.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The record, for handing it to the audio and input engines.
    SLogFile* GetShared() const { return shared; }

    SLogFile* shared = nullptr; // null when the log has no record
};

// The three logs of the engines; constructed with the program's globals and never closed by
// their destructors.
extern CVLog g_EngineLog;
extern CVLog g_AudioLog;
extern CVLog g_InputLog;

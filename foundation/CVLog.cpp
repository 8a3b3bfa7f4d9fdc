// Shared, time-stamped log files; see CVLog.h.

#include "foundation/CVLog.h"

#include "platform/os/Debug.h" // Required for: os::OutputDebugString()
#include "platform/os/File.h"  // Required for: os::OpenFile()

#include <cstdarg> // Required for: va_list
#include <ctime>   // Required for: time(), localtime_r()

bool CVLog::Open(const char* path)
{
    Close();
    shared = new SLogFile;
    shared->refCount = 1;
    shared->file = path ? os::OpenFile(path, "wb") : nullptr; // binary: lines end in CR LF exactly
    return shared->file != nullptr;
}

bool CVLog::Attach(SLogFile* record)
{
    // The record the log already shares: giving it back first could free it.
    if (record != nullptr && record == shared)
        return shared->file != nullptr;
    Close();
    if (!record)
        return false;
    shared = record;
    ++shared->refCount;
    return shared->file != nullptr;
}

void CVLog::Close()
{
    if (!shared)
        return;
    // Counted whether or not the file opened, so a record without a file is freed as well.
    if (--shared->refCount <= 0)
    {
        if (shared->file)
            std::fclose(shared->file);
        delete shared;
    }
    shared = nullptr;
}

void CVLog::Print(const char* text)
{
    if (!shared || !shared->file)
        return;
    if (!text)
        text = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::fprintf(shared->file, "%02d:%02d:%02d: %s\r\n", local.tm_hour, local.tm_min, local.tm_sec, text);
    std::fflush(shared->file);
    os::OutputDebugString("\n");
    os::OutputDebugString(text);
}

void CVLog::Printf(const char* format, ...)
{
    if (!shared || !shared->file || !format)
        return;
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    Print(buffer);
}

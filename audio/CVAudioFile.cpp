// Audio files: naming, loading from disk or from an archive's bytes, and the reference count.

#include "audio/CVAudioFile.h"

#include "foundation/CVLog.h" // Required for: g_AudioLog
#include "platform/os/File.h" // Required for: os::OpenFile

#include <cstdio>    // Required for: fseek, ftell, fread, fclose
#include <cstring>   // Required for: strlen, memcpy
#include <strings.h> // Required for: strcasecmp

CVAudioFile::~CVAudioFile()
{
    delete[] data;
    delete[] name;
}

void CVAudioFile::SetName(const char* newName)
{
    delete[] name;
    name = nullptr;
    if (newName && *newName)
    {
        const size_t n = strlen(newName) + 1;
        name = new char[n];
        memcpy(name, newName, n);
    }
}

EVAudioFileType CVAudioFile::TypeFromName(const char* path)
{
    if (!path)
        return AUDIOFILE_STREAM;
    // The characters after the last '.', at most the last 15 of them (the whole tail of a path
    // without a dot).
    const size_t length = strlen(path);
    size_t start = length;
    while (start > 0 && path[start - 1] != '.' && length - start < 15)
        --start;
    const char* extension = path + start;
    static const char* const kModules[] = {"mid", "mod", "s3m", "xm", "it"};
    for (const char* m : kModules)
        if (strcasecmp(extension, m) == 0)
            return AUDIOFILE_MODULE;
    return AUDIOFILE_STREAM;
}

int CVAudioFile::Load(const char* path, int inMemoryFlag)
{
    SetName(path);
    if (!path)
        return 0;
    inMemory = inMemoryFlag;
    type = TypeFromName(path);
    if (!inMemory)
        return 1;
    FILE* file = os::OpenFile(path, "rb");
    if (!file)
    {
        g_AudioLog.Printf("FEHLER in %s: Konnte Datei %s nicht öffnen!", __PRETTY_FUNCTION__, path);
        return 0;
    }
    long length = -1;
    if (fseek(file, 0, SEEK_END) == 0)
        length = ftell(file);
    if (length <= 0 || length > 0x7FFFFFFF || fseek(file, 0, SEEK_SET) != 0)
    {
        fclose(file);
        g_AudioLog.Printf("FEHLER in %s: Datei %s hat die größe %i!", __PRETTY_FUNCTION__, path,
                          length > 0 ? static_cast<int>(length) : 0);
        return 0;
    }
    auto* bytes = new uint8_t[static_cast<size_t>(length)];
    const size_t read = fread(bytes, 1, static_cast<size_t>(length), file);
    fclose(file);
    delete[] data;
    data = bytes;
    size = static_cast<uint32_t>(read); // a file that shrank while read keeps what was there
    return 1;
}

int CVAudioFile::LoadFromFileInMemory(const uint8_t* bytes, int byteCount, EVAudioFileType fileType,
                                      const char* fileName)
{
    SetName(fileName);
    inMemory = 1;
    size = static_cast<uint32_t>(byteCount);
    if (!bytes || byteCount <= 0)
    {
        g_AudioLog.Printf("FEHLER in %s: ungültige Daten übergeben", __PRETTY_FUNCTION__);
        return 0;
    }
    delete[] data;
    data = new uint8_t[size];
    memcpy(data, bytes, size);
    type = fileType;
    return 1;
}

int CVAudioFile::Release()
{
    --refCount;
    if (refCount <= 0)
    {
        delete[] data;
        data = nullptr;
        delete[] name;
        name = nullptr;
        type = AUDIOFILE_NONE;
        size = 0;
        inMemory = 0;
    }
    return refCount;
}

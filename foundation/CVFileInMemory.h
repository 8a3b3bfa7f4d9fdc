#pragma once
// CVFileInMemory: the growable byte stream through which every record format is read and
// written. Numbers are copied as their in-memory (little-endian) bytes; strings are stored as an
// int32 length that counts the terminating NUL, then the bytes with the NUL (null: length 0).
// Reads never run past the stored bytes: what is missing reads as zero bytes.

#include <cstdint> // Required for: uint8_t, uint32_t

class CVFileInMemory
{
public:
    CVFileInMemory() = default;
    virtual ~CVFileInMemory() { Free(); }
    CVFileInMemory(const CVFileInMemory&) = delete;
    CVFileInMemory& operator=(const CVFileInMemory&) = delete;

    void Free();
    // Takes ownership of `buffer` (allocated with new uint8_t[]) as the stored bytes, cursor at
    // the first one; frees what the stream held before, unless `buffer` is that very buffer.
    void Attach(uint8_t* buffer, uint32_t length);

    // Copies the next n bytes and advances; bytes beyond the end read as zeros, cursor stops there.
    CVFileInMemory& Read(void* destination, uint32_t n);
    // Reads a stream string into a new char array the caller deletes (delete[]). Null for a
    // length of 0 or below, and for a length beyond the remaining bytes (cursor then at the end).
    void ReadString(char*& text);

    // Appends n bytes; returns the new size. The source may lie in the stream's own bytes.
    uint32_t Write(const void* source, uint32_t n);
    void WriteString(const char* text);

    uint8_t* data = nullptr;   // owned
    uint32_t size = 0;         // stored bytes
    uint8_t* cursor = nullptr; // read position; at the end after a write
    uint32_t growStep = 16384; // smallest growth of the buffer
    uint32_t capacity = 0;     // bytes allocated in `data`

private:
    // Moves the stored bytes into a buffer n bytes larger; returns the old buffer, which the
    // caller frees.
    uint8_t* Grow(uint32_t n);
    uint32_t Remaining() const { return data ? static_cast<uint32_t>(data + size - cursor) : 0; }
};

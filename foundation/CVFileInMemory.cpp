// The byte stream; see CVFileInMemory.h.

#include "foundation/CVFileInMemory.h"

#include <cstring> // Required for: memcpy(), memmove(), memset(), strlen()
#include <new>     // Required for: std::bad_alloc

// Leaves the stream empty; with data null, Remaining() reports 0, so later reads only zero-fill.
void CVFileInMemory::Free()
{
    delete[] data;
    data = nullptr;
    cursor = nullptr;
    size = 0;
    capacity = 0;
}

void CVFileInMemory::Attach(uint8_t* buffer, uint32_t length)
{
    if (buffer != data) // the stream's own buffer is kept, not freed
        Free();
    data = buffer;
    cursor = buffer;
    size = buffer ? length : 0;
    capacity = size;
}

CVFileInMemory& CVFileInMemory::Read(void* destination, uint32_t n)
{
    const uint32_t available = Remaining();
    // Copies at most what is left: with 3 bytes remaining and n = 4, three are copied, the fourth
    // destination byte is zeroed and the cursor stops at the end.
    const uint32_t copied = n < available ? n : available;
    if (copied > 0)
    {
        std::memcpy(destination, cursor, copied);
        cursor += copied;
    }
    if (copied < n)
        std::memset(static_cast<uint8_t*>(destination) + copied, 0, n - copied);
    return *this;
}

void CVFileInMemory::ReadString(char*& text)
{
    int32_t length = 0;
    // A length cut off by the end reads as zero through Read's zero fill, so the text stays null.
    Read(&length, sizeof(length));
    text = nullptr;
    if (length <= 0)
        return;
    if (static_cast<uint32_t>(length) > Remaining())
    {
        cursor = data + size; // damaged: nothing after this can be trusted
        return;
    }
    text = new char[length];
    std::memcpy(text, cursor, length);
    // The last byte is forced to NUL, so the text ends within its stated length even when the
    // stored bytes lack one.
    text[length - 1] = '\0';
    cursor += length;
}

uint32_t CVFileInMemory::Write(const void* source, uint32_t n)
{
    if (n == 0)
    {
        cursor = data ? data + size : nullptr;
        return size;
    }
    if (n > UINT32_MAX - size)
        throw std::bad_alloc(); // a stream cannot hold 4 GiB
    uint8_t* old = nullptr;
    // Growth is at least growStep: an empty stream writing 4 bytes gets a 16384-byte buffer.
    if (size + n > capacity)
        old = Grow(n > growStep ? n : growStep);
    std::memmove(data + size, source, n);
    delete[] old; // only now: the source may lie in the old buffer
    size += n;
    cursor = data + size;
    return size;
}

void CVFileInMemory::WriteString(const char* text)
{
    const int32_t length = text ? static_cast<int32_t>(std::strlen(text) + 1) : 0;
    Write(&length, sizeof(length));
    if (length > 0)
        Write(text, static_cast<uint32_t>(length));
}

uint8_t* CVFileInMemory::Grow(uint32_t n)
{
    // Summed in 64 bits so capacity + n cannot wrap before the clamp.
    const uint64_t wanted = static_cast<uint64_t>(capacity) + n;
    const uint32_t newCapacity = wanted > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(wanted);
    uint8_t* block = new uint8_t[newCapacity];
    if (size > 0)
        std::memcpy(block, data, size);
    uint8_t* old = data;
    data = block;
    capacity = newCapacity;
    return old;
}

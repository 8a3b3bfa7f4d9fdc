// Arbitrary bytes as a byte stream, read by a mix of strings and raw reads that the bytes choose.

#include "foundation/CVFileInMemory.h"
#include "fuzz/support/Accepted.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    CVFileInMemory stream;
    uint8_t* buffer = new uint8_t[size];
    if (size > 0)
        std::memcpy(buffer, data, size);
    stream.Attach(buffer, static_cast<uint32_t>(size));

    bool readString = false;
    // Each step reads one choice byte; past the end that is 0 and the loop ends after a string read.
    for (int step = 0; step < 4096; ++step)
    {
        const bool atEnd = stream.cursor == stream.data + stream.size;
        uint8_t choice = 0;
        stream.Read(&choice, 1);
        if (choice % 2 == 0)
        {
            char* text = nullptr;
            stream.ReadString(text);
            if (text)
            {
                (void)std::strlen(text); // must be NUL-terminated within its array
                readString = true;
            }
            delete[] text;
        }
        else
        {
            uint8_t raw[256];
            stream.Read(raw, choice);
        }
        if (atEnd)
            break;
    }

    if (readString)
        fuzz_support::Accepted(data, size);

    // Writing what was read back into a fresh stream keeps the bytes.
    CVFileInMemory copy;
    copy.Write(stream.data, stream.size);
    if (copy.size != stream.size || (size > 0 && std::memcmp(copy.data, stream.data, size) != 0))
        __builtin_trap();
    return 0;
}

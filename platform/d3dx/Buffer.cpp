// Reference-counted byte blocks; see Buffer.h.

#include "platform/d3dx/Buffer.h"

#include <new> // Required for: std::nothrow

namespace dx
{

uint32_t Buffer::AddRef()
{
    return ++refs_;
}

uint32_t Buffer::Release()
{
    // Release reads the count into a local first because `delete this` may already have run when
    // the value is returned.
    const uint32_t left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

void* Buffer::GetBufferPointer()
{
    return data_.get();
}

uint32_t Buffer::GetBufferSize()
{
    return size_;
}

gfx::HResult CreateBuffer(uint32_t numBytes, Buffer** buffer)
{
    if (!buffer)
        return gfx::Result::InvalidCall;
    *buffer = nullptr;
    // A request for 0 bytes still allocates one byte, so GetBufferPointer is never null, and the
    // value-initialising `()` zeroes the block.
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[numBytes ? numBytes : 1]());
    if (!data)
        return gfx::Result::OutOfMemory;
    *buffer = new Buffer(std::move(data), numBytes);
    return gfx::Result::Ok;
}

} // namespace dx

#pragma once
// A reference-counted block of bytes (material lists, adjacency, remaps), zeroed when created.

#include <cstdint> // Required for: uint32_t
#include <memory>  // Required for: std::unique_ptr

#include "platform/gfx/Gfx.h" // Required for: gfx::Unknown, gfx::HResult

namespace dx
{

class Buffer final : public gfx::Unknown
{
public:
    uint32_t AddRef() override;
    uint32_t Release() override;

    void* GetBufferPointer(); // never null, even for a buffer of 0 bytes; aligned for any record
    uint32_t GetBufferSize();

private:
    friend gfx::HResult CreateBuffer(uint32_t numBytes, Buffer** buffer);
    Buffer(std::unique_ptr<uint8_t[]> data, uint32_t size) : data_(std::move(data)), size_(size) {}
    ~Buffer() override = default;

    std::unique_ptr<uint8_t[]> data_;
    uint32_t size_;
    uint32_t refs_ = 1;
};

// OutOfMemory when the bytes cannot be had; *buffer is then null.
gfx::HResult CreateBuffer(uint32_t numBytes, Buffer** buffer);

} // namespace dx

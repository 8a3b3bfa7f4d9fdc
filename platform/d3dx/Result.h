#pragma once
// Result codes of the utility layer, with the numeric values the original library gives them so
// that they read the same in a log. Success is gfx::Result::Ok; every code here is negative.

#include "platform/gfx/Gfx.h" // Required for: gfx::HResult

namespace dx
{

namespace Result
{
// Mesh and texture errors
constexpr gfx::HResult InvalidMesh = static_cast<int32_t>(0x88760B55u);
constexpr gfx::HResult CannotAttrSort = static_cast<int32_t>(0x88760B56u);
constexpr gfx::HResult InvalidData = static_cast<int32_t>(0x88760B59u); // damaged or unknown file bytes
constexpr gfx::HResult LoadedMeshHasNoData = static_cast<int32_t>(0x88760B5Au);

// .x file errors
constexpr gfx::HResult FileNotFound = static_cast<int32_t>(0x88760389u);
constexpr gfx::HResult BadFileType = static_cast<int32_t>(0x8876038Cu); // not "xof", or binary/compressed
constexpr gfx::HResult BadFileVersion = static_cast<int32_t>(0x8876038Du);
constexpr gfx::HResult BadFileFloatSize = static_cast<int32_t>(0x8876038Eu);
constexpr gfx::HResult ParseError = static_cast<int32_t>(0x88760390u);
} // namespace Result

// "Take it from the file" for sizes, mip levels and filters.
constexpr uint32_t Default = 0xFFFFFFFFu;

} // namespace dx

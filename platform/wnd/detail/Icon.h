#pragma once
// Inside the wnd module only: the program's icons. The original takes them from the program's
// resources by id; here icon <id> is the PNG file "icon<id>.png" in the working folder, next to
// the rest of the program's data.

#include <cstdint> // Required for: uint32_t
#include <string>  // Required for: std::string
#include <vector>  // Required for: std::vector

namespace wnd::detail
{

struct IconImage
{
    int width = 0; // 0: no icon
    int height = 0;
    std::vector<uint32_t> argb; // row by row from the top, 0xAARRGGBB
};

// The file name icon `id` is read from.
std::string IconFileName(int id);

// Reads icon `id`. A missing or unreadable file gives an empty image and one line on stderr that
// says which; the window then simply has no icon.
IconImage LoadIcon(int id);

} // namespace wnd::detail

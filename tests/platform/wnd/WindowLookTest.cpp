// What a window takes from its class on the scripted backend: the icon read from the working
// folder (or none, with the window made all the same) and the cursor, none when the class names 0.

#include "platform/wnd/Backend.h"
#include "platform/wnd/MessageQueue.h"
#include "platform/wnd/Window.h"
#include "platform/wnd/WindowLook.h"

#include <png.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

wnd::LRESULT PlainProc(wnd::HWND hwnd, wnd::UINT m, wnd::WPARAM w, wnd::LPARAM l)
{
    return wnd::DefWindowProc(hwnd, m, w, l);
}

// Encodes a width by height image of one colour into PNG bytes in memory.
std::vector<uint8_t> EncodePng(int width, int height)
{
    std::vector<uint32_t> argb(static_cast<size_t>(width) * height, 0xFF336699u);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // With a null buffer, libpng only reports the size it needs. The second call writes into a
    // buffer of that size and sets `size` to what it wrote, which the resize keeps.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, argb.data(), 0, nullptr));
    std::vector<uint8_t> bytes(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, argb.data(), 0, nullptr));
    bytes.resize(size);
    return bytes;
}

// A scripted window system in a fresh working folder of its own.
class WindowLook : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/pelora-wndlook-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        // The working folder is switched before the backend starts, and it is restored only after
        // TearDown's Shutdown.
        ASSERT_TRUE(wnd::Init(wnd::Backend::Scripted));
    }

    void TearDown() override
    {
        wnd::Shutdown();
        std::filesystem::current_path(previous);
        // remove_all also takes whatever icon file the last case left.
        std::filesystem::remove_all(folder);
    }

    static void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // A window of a class with these ids; its look, or nothing when it was not made.
    static bool Open(int iconId, int cursorId, wnd::WindowLook& look)
    {
        // Counts over the whole process, so each window has a fresh class name. Classes stay
        // registered until Shutdown, which the eight cases of one test never reach.
        static int classes = 0;
        const std::string name = "look" + std::to_string(++classes);
        wnd::WndClassEx wc{};
        wc.wndProc = PlainProc;
        wc.className = name.c_str();
        wc.iconId = iconId;
        wc.smallIconId = iconId;
        wc.cursorId = cursorId;
        if (!wnd::RegisterClassEx(&wc))
            return false;
        wnd::HWND hwnd = wnd::CreateWindowEx(0, name.c_str(), "Pelora 3D",
                                             wnd::WindowStyle::Visible | wnd::WindowStyle::OverlappedWindow,
                                             100, 100, 700, 500);
        // False both when no window was made and when its look cannot be read.
        return hwnd && wnd::GetWindowLook(hwnd, &look);
    }

    std::filesystem::path folder;
    std::filesystem::path previous;
};

TEST_F(WindowLook, TheIconIsTheFileOfItsIdAndAnyFaultOnlyLeavesTheWindowWithout)
{
    const std::vector<uint8_t> png = EncodePng(48, 32);
    struct Case
    {
        const char* what;
        const char* file; // written as icon107.png; null: none
        std::vector<uint8_t> bytes;
        int iconId;
        int width, height; // of the icon shown
    };
    // Width and height 0 mean the window opened without an icon. Examples: a file is present but
    // iconId is 0, only icon108.png exists while 107 is asked for, or the file holds just the
    // first 40 bytes of the encoded PNG.
    const Case cases[] = {
        {"the icon of the id", "icon107.png", png, 107, 48, 32},
        {"found whatever the letter case", "ICON107.PNG", png, 107, 48, 32},
        {"no icon asked for", "icon107.png", png, 0, 0, 0},
        {"another id's file", "icon108.png", png, 107, 0, 0},
        {"no file", nullptr, {}, 107, 0, 0},
        {"not a PNG", "icon107.png", std::vector<uint8_t>(200, 'x'), 107, 0, 0},
        {"cut short", "icon107.png", std::vector<uint8_t>(png.begin(), png.begin() + 40), 107, 0, 0},
        {"empty", "icon107.png", {}, 107, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts in an empty folder, so no earlier case's icon file can be found.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            std::filesystem::remove(entry.path());
        if (c.file)
            WriteFile(c.file, c.bytes);
        // Both sizes start at -1, so a look left untouched cannot pass for the 0 that means no
        // icon.
        wnd::WindowLook look{-1, -1, false};
        ASSERT_TRUE(Open(c.iconId, 0, look)) << "the window is made in any case";
        EXPECT_EQ(look.iconWidth, c.width);
        EXPECT_EQ(look.iconHeight, c.height);
    }
}

TEST_F(WindowLook, ClassCursorZeroShowsNoCursorOverTheWindow)
{
    wnd::WindowLook none{}, arrow{};
    ASSERT_TRUE(Open(0, 0, none));
    ASSERT_TRUE(Open(0, 32512, arrow)); // the system's arrow
    // The look's cursor flag is false for class cursor 0 and true for the other id.
    EXPECT_FALSE(none.cursor);
    EXPECT_TRUE(arrow.cursor);
}

} // namespace

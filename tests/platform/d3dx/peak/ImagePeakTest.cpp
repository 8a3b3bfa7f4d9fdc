// What reading an image into a texture costs at its peak. Small files whose headers claim large
// pictures, read through the texture loader onto the recording device, may hold at most the
// texture and one decoded picture, plus a margin for the decoders' own state and the device.
// Measured two ways: the bytes this program holds through operator new (the loader's buffers and
// the texture's storage; in every build), and the resident size's high-water mark of a fresh run
// of this program that loads one file (the image libraries' own memory included; not under
// AddressSanitizer, whose shadow and quarantine memory make up most of the resident size there).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "platform/d3dx/Texture.h"
#include "tests/platform/d3dx/D3dxFixture.h"
#include "tests/support/CountingAllocator.h"
#include "tools/ImageWriters.h"

extern char** environ;

namespace
{

using tools::Bytes;

constexpr size_t MiB = size_t{1} << 20;
constexpr size_t kMargin = 16 * MiB;

// The colour of band `i` of the banded pictures below.
uint32_t Band(uint32_t y)
{
    static const uint32_t colours[] = {0xFF2060A0, 0xFFC08040, 0xFF40C060, 0xFF806020};
    return colours[(y / 64) % 4];
}

// A 64-byte RLE8 bitmap claiming 3000 × 3000: two palette entries and the end-of-bitmap code, so
// every pixel keeps entry 0.
Bytes RleBitmap()
{
    Bytes b(14 + 40 + 8, 0);
    auto put16 = [&](size_t at, uint32_t v)
    {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v)
    {
        put16(at, v & 0xFFFFu);
        put16(at + 2, v >> 16);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, 64);
    put32(10, 14 + 40 + 8); // the pixels' offset
    put32(14, 40);
    put32(18, 3000);
    put32(22, 3000);
    put16(26, 1);
    put16(28, 8);
    put32(30, 1); // BI_RLE8
    put32(46, 2); // colours used
    put32(54, 0x002060A0);
    put32(58, 0x00FFFFFF);
    b.push_back(0);
    b.push_back(1);
    return b;
}

// 3000 × 3000 in bands of 64 rows: a PNG of about a kilobyte.
Bytes BandedPng()
{
    constexpr uint32_t side = 3000;
    std::vector<uint8_t> bgr(static_cast<size_t>(side) * side * 3);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
        {
            uint8_t* p = bgr.data() + (static_cast<size_t>(y) * side + x) * 3;
            const uint32_t c = Band(y);
            p[0] = static_cast<uint8_t>(c);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c >> 16);
        }
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = side;
    image.height = side;
    image.format = PNG_FORMAT_BGR;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, bgr.data(), 0, nullptr))
        return {};
    Bytes out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, bgr.data(), 0, nullptr))
        return {};
    out.resize(size);
    return out;
}

// 4096 × 3900 in bands, progressive (the decoder then holds every coefficient until the last
// scan), with the library's default sampling.
Bytes BandedProgressiveJpeg()
{
    constexpr uint32_t width = 4096, height = 3900;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(width * 3);
    while (info.next_scanline < height)
    {
        const uint32_t c = Band(info.next_scanline);
        for (uint32_t x = 0; x < width; ++x)
        {
            row[x * 3] = static_cast<uint8_t>(c >> 16);
            row[x * 3 + 1] = static_cast<uint8_t>(c >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(c);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// 3000 × 3000 in bands, run-length encoded from the bottom row up.
Bytes BandedRleTga()
{
    tools::TgaImage t;
    t.width = 3000;
    t.height = 3000;
    t.bitsPerPixel = 24;
    t.rle = true;
    t.pixels.resize(static_cast<size_t>(t.width) * t.height);
    for (uint32_t y = 0; y < t.height; ++y)
        std::fill_n(t.pixels.begin() + static_cast<ptrdiff_t>(y) * t.width, t.width, Band(y));
    return tools::WriteTga(t);
}

struct Case
{
    const char* name;
    const char* file; // its name in the fresh run's folder
    std::function<Bytes()> make;
    uint32_t topLeft; // the colour at the top-left texel, within a step or two
};

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        {"Rle8Bitmap", "claims.bmp", RleBitmap, 0xFF2060A0},
        {"Png", "banded.png", BandedPng, Band(0)},
        {"ProgressiveJpeg", "banded.jpg", BandedProgressiveJpeg, Band(0)},
        {"RleTga", "banded.tga", BandedRleTga, Band(0)},
    };
    return cases;
}

// What one load holds: the texture's bytes and the picture's (4 bytes a pixel).
struct Costs
{
    size_t texture = 0, picture = 0;
};

// Loads `name` (in the current folder) as the game loads its textures.
gfx::Texture* Load(gfx::Device* device, const char* name, dx::ImageInfo& info)
{
    gfx::Texture* t = nullptr;
    EXPECT_EQ(dx::CreateTextureFromFileEx(device, name, dx::Default, dx::Default, 1, 0, gfx::Format::Unknown,
                                          gfx::Pool::Managed, dx::Default, dx::Default, 0, &info, nullptr,
                                          &t),
              gfx::Result::Ok);
    return t;
}

// What the load cost at most, from the texture and what the file holds, and whether the texture
// holds the picture's top-left colour; releases the texture.
Costs Inspect(gfx::Texture* t, const dx::ImageInfo& info, const Case& c)
{
    Costs costs;
    gfx::SurfaceDesc desc{};
    EXPECT_EQ(t->GetLevelDesc(0, &desc), gfx::Result::Ok);
    costs.texture = static_cast<size_t>(desc.Width) * desc.Height * 4;
    costs.picture = static_cast<size_t>(info.Width) * info.Height * 4;
    gfx::LockedRect locked{};
    EXPECT_EQ(t->LockRect(0, &locked, nullptr, gfx::Lock::ReadOnly), gfx::Result::Ok);
    if (locked.pBits)
    {
        uint32_t texel = 0;
        std::memcpy(&texel, locked.pBits, 4);
        for (int shift = 0; shift < 32; shift += 8)
        {
            const int got = (texel >> shift) & 0xFF, want = (c.topLeft >> shift) & 0xFF;
            EXPECT_LE(std::abs(got - want), 2)
                << std::hex << "top-left texel " << texel << ", expected about " << c.topLeft;
        }
        t->UnlockRect(0);
    }
    t->Release();
    return costs;
}

std::string Mib(size_t bytes)
{
    std::ostringstream s;
    s.precision(1);
    s << std::fixed << static_cast<double>(bytes) / MiB << " MiB";
    return s.str();
}

class ImagePeak : public d3dxtest::RecordingDeviceTest, public ::testing::WithParamInterface<size_t>
{
protected:
    const Case& Which() const { return Cases()[GetParam()]; }
};

// A folder of its own for the test's files, removed with everything in it.
class Folder
{
public:
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pelora_peak_XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~Folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

bool WriteFile(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

TEST_P(ImagePeak, HeldBytesStayWithinTheTextureAndOnePicture)
{
    const Case& c = Which();
    Folder folder;
    ASSERT_FALSE(folder.Path().empty());
    const Bytes file = c.make();
    ASSERT_TRUE(WriteFile(folder.Path() / c.file, file));
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());

    peaktest::ResetMostHeld();
    const size_t before = peaktest::HeldBytes();
    dx::ImageInfo info{};
    gfx::Texture* t = Load(device_, c.file, info);
    const size_t peak = peaktest::MostHeldBytes() - before;
    std::filesystem::current_path(old);
    ASSERT_NE(t, nullptr);
    const Costs costs = Inspect(t, info, c);
    EXPECT_LE(peak, costs.texture + costs.picture + kMargin)
        << c.name << ": held " << Mib(peak) << " at the peak; the texture is " << Mib(costs.texture)
        << ", the picture " << Mib(costs.picture);
    std::printf("%s (%zu bytes): held %s at the peak (texture %s, picture %s)\n", c.name, file.size(),
                Mib(peak).c_str(), Mib(costs.texture).c_str(), Mib(costs.picture).c_str());
}

// The figures of /proc/self/status, in KiB; -1 when it does not tell.
long StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::atol(line.c_str() + prefix.size());
    return -1;
}

constexpr const char* kChildFile = "PELORA_PEAK_FILE";   // set in the fresh run: the file to load
constexpr const char* kChildOut = "PELORA_PEAK_FIGURES"; // where it writes its figures

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentSizeTells = false;
#else
constexpr bool kResidentSizeTells = true;
#endif

TEST_P(ImagePeak, ResidentSizeOfAFreshRunStaysWithinTheTextureAndOnePicture)
{
    const Case& c = Which();
    if (const char* file = std::getenv(kChildFile))
    {
        // The fresh run: the peak from here on (the high-water mark reset) over what it holds now.
        std::ofstream out(std::getenv(kChildOut));
        {
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5";
        }
        const long before = StatusKiB("VmRSS");
        dx::ImageInfo info{};
        gfx::Texture* t = Load(device_, file, info);
        const long highest = StatusKiB("VmHWM");
        ASSERT_NE(t, nullptr);
        const Costs costs = Inspect(t, info, c);
        out << 1 << " " << before << " " << highest << " " << costs.texture << " " << costs.picture << "\n";
        return;
    }
    if (!kResidentSizeTells)
        GTEST_SKIP() << "the resident size under AddressSanitizer is mostly its own; the held bytes "
                        "are the check here, and this program's unsanitized build checks it";

    Folder folder;
    ASSERT_FALSE(folder.Path().empty());
    ASSERT_TRUE(WriteFile(folder.Path() / c.file, c.make()));
    const std::string figures = (folder.Path() / "figures.txt").string();
    const std::string log = (folder.Path() / "run.txt").string();

    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    char* argv[] = {self.data(), filter.data(), nullptr};
    std::vector<std::string> env = {std::string(kChildFile) + "=" + c.file,
                                    std::string(kChildOut) + "=" + figures};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "PELORA_PEAK_", 12) != 0)
            env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path()); // the fresh run starts in the folder
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    std::filesystem::current_path(old);
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    std::ifstream logIn(log);
    const std::string output((std::istreambuf_iterator<char>(logIn)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    std::ifstream in(figures);
    int loaded = 0;
    long before = -1, highest = -1;
    Costs costs;
    in >> loaded >> before >> highest >> costs.texture >> costs.picture;
    ASSERT_TRUE(in && loaded) << output;
    if (before < 0 || highest < 0)
        GTEST_SKIP() << "/proc/self/status tells no resident size here";
    const size_t peak = static_cast<size_t>(highest > before ? highest - before : 0) * 1024;
    EXPECT_LE(peak, costs.texture + costs.picture + kMargin)
        << c.name << ": the resident size rose by " << Mib(peak) << " at the peak; the texture is "
        << Mib(costs.texture) << ", the picture " << Mib(costs.picture);
    std::printf("%s: resident size rose by %s at the peak (texture %s, picture %s)\n", c.name,
                Mib(peak).c_str(), Mib(costs.texture).c_str(), Mib(costs.picture).c_str());
}

INSTANTIATE_TEST_SUITE_P(Files, ImagePeak, ::testing::Range<size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info)
                         { return Cases()[info.param].name; });

} // namespace

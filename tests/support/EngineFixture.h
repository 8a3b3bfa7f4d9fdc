#pragma once
// What the engine module tests share: a temporary working folder with the engine log in it, the
// recording device as g_pD3DDevice, and read-backs of log lines and recorded device calls. The
// steps are separate so that each fixture can do its own work in between and keep its own checks.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/CVApplication.h"
#include "engine/core/CVEngineGlobals.h"
#include "engine/core/EVEngineEvent.h"
#include "foundation/CVLog.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxTesting.h"

namespace test_support
{

inline std::string ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The texts of the log's lines, without the "HH:MM:SS: " prefix and the CR LF.
inline std::vector<std::string> LogTexts(const std::filesystem::path& path)
{
    const std::string bytes = ReadFileBytes(path);
    std::vector<std::string> texts;
    size_t start = 0;
    while (start < bytes.size())
    {
        size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string line = bytes.substr(start, end - start);
        texts.push_back(line.size() >= 10 ? line.substr(10) : line);
        start = end + 2;
    }
    return texts;
}

// The recorded device calls whose text starts with `prefix`.
inline std::vector<std::string> CallsStartingWith(const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& call : gfx::recording::Calls())
        if (call.rfind(prefix, 0) == 0)
            out.push_back(call);
    return out;
}

// Records the error events (code 3) the engine sends: their codes and texts.
class ErrorApp : public CVApplication
{
public:
    int OnEvent(int code, void* param) override
    {
        if (code == 3)
        {
            const auto* error = static_cast<const SEngineError*>(param);
            codes.push_back(error->code);
            texts.push_back(error->text);
        }
        return 0;
    }
    std::vector<int> codes;
    std::vector<std::string> texts;
};

class EngineFixture : public ::testing::Test
{
protected:
    // Makes a fresh folder "<tempdir>/<prefix>XXXXXX", changes into it and opens the engine log
    // on "log.txt" there. Call under ASSERT_NO_FATAL_FAILURE.
    void OpenFolderAndLog(const std::string& prefix)
    {
        previous_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        std::filesystem::current_path(folder_);
        ASSERT_TRUE(g_EngineLog.Open("log.txt"));
    }

    // Selects the recording backend and creates a windowed device into g_pD3DDevice. Call under
    // ASSERT_NO_FATAL_FAILURE.
    void CreateRecordingDevice()
    {
        gfx::recording::Configure();
        gfx::SelectRecordingBackend();
        static int window;
        CreateDevice(reinterpret_cast<wnd::HWND>(&window), false);
    }

    // Releases the device and the driver and goes back to the OpenGL backend.
    void ReleaseRecordingDevice()
    {
        ReleaseDevice();
        gfx::SelectBackend(gfx::Backend::OpenGl);
    }

    // Selects the OpenGL backend and creates a windowed device on the pixel test's real window
    // into g_pD3DDevice, with a 16-bit depth buffer when `depth`. Call under ASSERT_NO_FATAL_FAILURE.
    void CreateOpenGlDevice(wnd::HWND hwnd, bool depth)
    {
        gfx::SelectBackend(gfx::Backend::OpenGl);
        CreateDevice(hwnd, depth);
    }

    // Releases the OpenGL device and its driver and goes back to the recording backend.
    void ReleaseOpenGlDevice()
    {
        ReleaseDevice();
        gfx::SelectRecordingBackend();
    }

    // Closes the log, goes back to the previous working folder and removes the temporary one.
    void CloseFolderAndLog()
    {
        g_EngineLog.Close();
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // The texts of the log's lines so far, without the time stamp and the CR LF.
    std::vector<std::string> Log() const { return LogTexts(folder_ / "log.txt"); }

    int CountLog(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& line : Log())
            n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    // The recorded device calls whose text starts with `prefix`.
    static std::vector<std::string> Calls(const std::string& prefix) { return CallsStartingWith(prefix); }

    std::filesystem::path previous_;
    std::filesystem::path folder_;
    gfx::Driver* driver_ = nullptr;

private:
    // A windowed device on hwnd from the selected backend's driver into g_pD3DDevice, with a 16-bit
    // depth buffer when `depth`.
    void CreateDevice(wnd::HWND hwnd, bool depth)
    {
        driver_ = gfx::Direct3DCreate9(gfx::SdkVersion);
        ASSERT_NE(driver_, nullptr);
        gfx::PresentParameters pp{};
        pp.Windowed = 1;
        pp.SwapEffect = gfx::SwapEffect::Discard;
        if (depth)
        {
            pp.EnableAutoDepthStencil = 1;
            pp.AutoDepthStencilFormat = gfx::Format::D16;
        }
        ASSERT_EQ(driver_->CreateDevice(0, gfx::DevType::Hal, hwnd, gfx::Create::SoftwareVertexProcessing, &pp,
                                        &g_pD3DDevice),
                  gfx::Result::Ok);
    }

    void ReleaseDevice()
    {
        if (g_pD3DDevice)
            g_pD3DDevice->Release();
        g_pD3DDevice = nullptr;
        if (driver_)
            driver_->Release();
        driver_ = nullptr;
    }
};

} // namespace test_support

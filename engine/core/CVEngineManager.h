#pragma once
// CVEngineManager: runs the 3D engine from start to end. Run opens the log and the window, the
// main loop creates Direct3D and the device and runs one pass per frame until the quit flag is
// set, and Release shuts everything down in order. It also owns the device-loss handling, the
// render settings (texture filters, fog) and the reader of a level's settings block.

#include <cstdint> // Required for: uint8_t, uint32_t

#include "engine/core/CVEngineGlobals.h" // Required for: HINSTANCE
#include "engine/core/EVEngineEvent.h"   // Required for: SClearParams
#include "engine/core/SFogParams.h"      // Required for: SFogParams
#include "foundation/CVObject.h"         // Required for: CVObject
#include "platform/gfx/Gfx.h"            // Required for: gfx::HResult, gfx::DisplayMode
#include "platform/wnd/Message.h"        // Required for: wnd::HWND, wnd::Msg

class CVApplication;
class CVFileInMemory;

class CVEngineManager : public CVObject
{
public:
    // Seeds the random generator with the current time and registers `application` as the
    // client (g_pApplication).
    explicit CVEngineManager(CVApplication* application);
    ~CVEngineManager() override = default;

    // The whole run; the main loop's result, or 1 when it stops before the loop.
    int Run(HINSTANCE instance);
    int CreateEngineWindow(); // 1 when the window exists
    static wnd::LRESULT WndProc(wnd::HWND hwnd, wnd::UINT message, wnd::WPARAM wParam, wnd::LPARAM lParam);
    int InitD3D();     // 0 when Direct3D cannot be created; also builds g_Adapters
    void InitDevice(); // event 1, then the device
    // Creates the device, or resets it when one exists. Negative on failure; 1 without Direct3D.
    // The behaviour flags are not used: the device always gets software vertex processing.
    gfx::HResult Init(wnd::HWND window, int windowed, const gfx::DisplayMode* mode, uint32_t adapter,
                      uint32_t behaviourFlags);
    void Release(); // event 24 first, then the engine's own resources, then the log

    // The WPARAM of the last message taken: the quit message that ends the drain, 0 after a
    // normal end and 1 when the run could not start for want of a device.
    int MainLoop();
    void BeginRender();
    void EndRender(); // the present step, or one restore attempt while the device is lost
    void InvalidateDeviceObjects();
    void RestoreLostDevice();

    void SetTextureFilter(uint32_t stage, uint32_t filter);
    bool SetFog(uint8_t enable, gfx::Color colour, uint32_t mode, float start, float end); // always true
    // Reads a level's settings block. 0 on a wrong version: the error is reported and the stream
    // is left at its end, so nothing behind the block is read from a misaligned position.
    int LoadSetup(CVFileInMemory& stream);

    int quit = 0;       // ends the loop after the current pass
    SClearParams clear; // the current pass's clear settings; reset before every event 27
    SFogParams fog;     // the loaded level's fog

private:
    void RunPass();
    void DrainMessages();
    void ReportError(int code, const char* text);

    wnd::Msg msg{}; // the message last taken from the queue
};

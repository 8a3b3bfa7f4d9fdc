#pragma once
// For tests only: control of the recording backend (its adapters, the log of every call, injected
// results and device loss), a read-back of the back buffer of the OpenGL backend, ways to make it
// act as if an extension were missing or an upload or read-back failed, and whether a texture holds
// its texels.
//
// The log holds one string per call, the arguments in call order: integers in decimal, colours of
// Clear as 0xAARRGGBB, floats with %g, objects by the name the backend gave them ("vb1", "ib1",
// "tex1", in creation order per kind) or "null", records in braces. Examples:
//   "SetRenderState(7,1)"  "SetTexture(0,tex1)"  "SetStreamSource(0,null,0,0)"
//   "Clear(0,null,3,0xFF64C8FF,1,0)"  "DrawPrimitive(1,0,200)"  "Lock(vb1,0,0,8192)"
//   "CreateVertexBuffer(4000,584,98,0)"  "Release(tex1)=0"
// Matrices, materials and lights are written with all their floats:
//   "SetTransform(256,{1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1})"
//   "SetMaterial({d=1,1,1,1 a=1,1,1,1 s=0,0,0,0 e=0,0,0,0 p=0})"   (each colour r,g,b,a)
//   "SetLight(0,{t=3 d=0.7,0.7,0.7,0 s=0,0,0,0 a=0.4,0.4,0.4,0 p=0,0,0 dir=-0.57735,-0.57735,0.57735
//              r=1000 f=0 att=1,0,0 th=0 ph=0})"                  (one line in the log)

#include <cstdint> // Required for: uint32_t
#include <string>  // Required for: std::string
#include <vector>  // Required for: std::vector

#include "platform/gfx/Gfx.h" // Required for: the records and objects

namespace gfx
{

namespace recording
{

struct AdapterSetup
{
    AdapterIdentifier identifier;   // Description "Pelora recording adapter"
    Caps caps;                      // as the OpenGL backend reports them
    DisplayMode desktop;            // 1024x768, X8R8G8B8, 60 Hz
    std::vector<DisplayMode> modes; // every format; the driver filters by format, in this order
};

struct Setup
{
    std::vector<AdapterSetup> adapters; // default: one adapter
    uint32_t windowWidth = 800;         // the client size a windowed device takes for size 0
    uint32_t windowHeight = 600;
};

// One adapter with 640x480, 800x600 and 1024x768 in X8R8G8B8 and in R5G6B5 at 60 Hz.
Setup DefaultSetup();
AdapterSetup DefaultAdapter();

// Starts afresh: the adapters for the next Direct3DCreate9 of the recording backend, an empty log,
// no injected results, no pending loss. Objects already made stay valid.
void Configure(const Setup& setup = DefaultSetup());

const std::vector<std::string>& Calls();
void ClearCalls();

// The next `times` calls named `call` ("CreateDevice", "Reset", "CreateVertexBuffer", "Lock",
// "LockRect", "SetSamplerState", "Present", "CheckDeviceType", "GetAdapterDisplayMode", ...), after
// `skip` calls that run normally, return `result` and do nothing else. They are still logged.
// "Direct3DCreate9" with any failing result makes Direct3DCreate9 return null.
void InjectResult(const std::string& call, HResult result, int times = 1, int skip = 0);

// Device loss as a full-screen device sees it: the n-th Present from now (1: the next) and every one
// after it report DeviceLost; TestCooperativeLevel then reports DeviceLost `lostPolls` times and
// DeviceNotReset after that, until a Reset succeeds.
void LoseDeviceAtPresent(int n, int lostPolls = 0);

// The name the log uses for an object ("null" for null).
std::string NameOf(const Unknown* object);

// Buffers and textures of the recording backend not yet released.
int LiveResources();

} // namespace recording

// The OpenGL device's back buffer as 0xAARRGGBB, rows from the top. NotAvailable on the recording
// backend or a device without pixels.
HResult ReadBackBuffer(Device* device, std::vector<uint32_t>& argb, int& width, int& height);

// OpenGL devices made from now on act as if their driver lacked the named extension, also where the
// context's version has it built in (one at a time; null or "" for none), so that tests reach the
// paths such a driver takes.
void HideGlExtension(const char* name);

// Whether the texture holds its own copy of its texels. The OpenGL device lets a managed texture's
// copy go once the driver holds the level as it was written; a lock then reads it back.
bool TexelsHeld(Texture* texture);

// The next `count` texture uploads of the OpenGL device name a storage format GL does not know: the
// driver stores nothing and reports an error, as it does when it cannot take a level.
void BreakGlTextureUploads(int count);

// The next `count` read-backs of a texture's level by the OpenGL device ask for a level the driver
// does not have, and so get an error and nothing back, as from a driver that cannot give it back.
void BreakGlTextureReadBacks(int count);

} // namespace gfx

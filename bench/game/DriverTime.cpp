// The timed stand-ins for the driver's entry points (see DriverTime.h). The linker sends every call
// of the named functions to __wrap_<name>, which times the real one (__real_<name>). A GL function
// the gfx backend starts to call and that is missing here is counted as our code, not the
// driver's: keep the list in step with the backend (`nm -u libplatform_gfx.a | grep ' gl'`).

#include "bench/game/DriverTime.h"

#include <SDL.h>
// Asks glext.h to declare prototypes for the extension functions as well; without it that header
// declares only their function-pointer typedefs.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <time.h> // Required for: clock_gettime

namespace drivertime
{

namespace
{
// Running totals for the whole process. Nothing in this file resets them; they only grow.
Tally s_tally;
// Empty until SetAfterSwap is called; the swap wrapper tests it before each call.
std::function<void()> s_afterSwap;

// Scope timer for one GL call. start is read when the object is made, just before the real call,
// and the destructor runs after that call has returned, so glNs holds the driver's time plus the
// overhead of the clock reads around it.
struct GlCall
{
    int64_t start = NowNs();
    ~GlCall()
    {
        // Time and count are added in the same step, so glNs divided by glCalls is the mean time
        // of one wrapped call.
        s_tally.glNs += NowNs() - start;
        ++s_tally.glCalls;
    }
};
} // namespace

const Tally& Totals()
{
    // Returns a reference to the live tally, not a copy: the values keep changing with every later
    // wrapped call.
    return s_tally;
}

void SetAfterSwap(std::function<void()> hook)
{
    // Replaces any earlier hook; passing an empty function turns it off.
    s_afterSwap = std::move(hook);
}

int64_t NowNs()
{
    // CLOCK_MONOTONIC does not jump when the wall clock is changed, so differences between two
    // reads are always elapsed time.
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // tv_sec is widened to 64 bits before the multiplication, so it cannot overflow where time_t
    // is 32 bits. For example, 2 s and 500 ns give 2,000,000,500.
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

double ClockReadNs()
{
    // Computed once, on the first call: the average cost of one NowNs over 100,000 back-to-back
    // reads, loop included. For example, 2,000,000 ns in total gives 20 ns per read, an estimate
    // of the timing overhead inside each glNs entry.
    static const double ns = []
    {
        constexpr int kReads = 100000;
        const int64_t a = NowNs();
        for (int i = 0; i < kReads; ++i)
            NowNs(); // an outside call: not optimised away
        return double(NowNs() - a) / kReads;
    }();
    return ns;
}

} // namespace drivertime

using drivertime::GlCall;

extern "C" void __real_SDL_GL_SwapWindow(SDL_Window* window);
extern "C" void __wrap_SDL_GL_SwapWindow(SDL_Window* window)
{
    // Timed with NowNs directly rather than with GlCall, so the swap lands in swapNs and swaps and
    // never in glNs or glCalls.
    const int64_t start = drivertime::NowNs();
    __real_SDL_GL_SwapWindow(window);
    drivertime::s_tally.swapNs += drivertime::NowNs() - start;
    ++drivertime::s_tally.swaps;
    // The hook runs after the swap has been counted, so its own time is not in swapNs.
    if (drivertime::s_afterSwap)
        drivertime::s_afterSwap();
}

// WRAP(return type, name, (parameters), (arguments)): one line per function, read by CMakeLists.txt.
#define WRAP(R, name, params, args)                                                                   \
    extern "C" R __real_##name params;                                                                \
    extern "C" R __wrap_##name params                                                                 \
    {                                                                                                 \
        GlCall call;                                                                                  \
        return __real_##name args;                                                                    \
    }

// Each WRAP line expands to an extern "C" declaration of __real_<name> and a definition of
// __wrap_<name> with the same parameters. The GlCall local is destroyed only after the return
// expression has been evaluated, so value-returning calls such as glGetString are timed in full.
// glGetError is wrapped too, so every error check adds to glCalls and glNs.
WRAP(void, glActiveTexture, (GLenum texture), (texture))
WRAP(void, glAlphaFunc, (GLenum func, GLclampf ref), (func, ref))
WRAP(void, glAttachShader, (GLuint program, GLuint shader), (program, shader))
WRAP(void, glBindTexture, (GLenum target, GLuint texture), (target, texture))
WRAP(void, glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor))
WRAP(void, glClear, (GLbitfield mask), (mask))
WRAP(void, glClearColor, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha), (red, green, blue, alpha))
WRAP(void, glClearDepth, (GLclampd depth), (depth))
WRAP(void, glClearStencil, (GLint s), (s))
WRAP(void, glClientActiveTexture, (GLenum texture), (texture))
WRAP(void, glColor4f, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha))
WRAP(void, glColorMaterial, (GLenum face, GLenum mode), (face, mode))
WRAP(void, glColorPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* ptr), (size, type, stride, ptr))
WRAP(void, glCompileShader, (GLuint shader), (shader))
WRAP(void, glCompressedTexImage2D, (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border, GLsizei imageSize, const void* data), (target, level, internalformat, width, height, border, imageSize, data))
WRAP(GLuint, glCreateProgram, (), ())
WRAP(GLuint, glCreateShader, (GLenum type), (type))
WRAP(void, glCullFace, (GLenum mode), (mode))
WRAP(void, glDeleteProgram, (GLuint program), (program))
WRAP(void, glDeleteShader, (GLuint shader), (shader))
WRAP(void, glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))
WRAP(void, glDepthFunc, (GLenum func), (func))
WRAP(void, glDepthMask, (GLboolean flag), (flag))
WRAP(void, glDepthRange, (GLclampd near_val, GLclampd far_val), (near_val, far_val))
WRAP(void, glDisable, (GLenum cap), (cap))
WRAP(void, glDisableClientState, (GLenum cap), (cap))
WRAP(void, glDisableVertexAttribArray, (GLuint index), (index))
WRAP(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))
WRAP(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const GLvoid* indices), (mode, count, type, indices))
WRAP(void, glEnable, (GLenum cap), (cap))
WRAP(void, glEnableClientState, (GLenum cap), (cap))
WRAP(void, glEnableVertexAttribArray, (GLuint index), (index))
WRAP(void, glFinish, (), ())
WRAP(void, glFogf, (GLenum pname, GLfloat param), (pname, param))
WRAP(void, glFogfv, (GLenum pname, const GLfloat* params), (pname, params))
WRAP(void, glFogi, (GLenum pname, GLint param), (pname, param))
WRAP(void, glFrontFace, (GLenum mode), (mode))
WRAP(void, glGenTextures, (GLsizei n, GLuint* textures), (n, textures))
WRAP(GLint, glGetAttribLocation, (GLuint program, const GLchar* name), (program, name))
WRAP(void, glGetCompressedTexImage, (GLenum target, GLint level, void* img), (target, level, img))
WRAP(GLenum, glGetError, (), ())
WRAP(void, glGetIntegerv, (GLenum pname, GLint* params), (pname, params))
WRAP(void, glGetProgramiv, (GLuint program, GLenum pname, GLint* params), (program, pname, params))
WRAP(void, glGetShaderInfoLog, (GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* infoLog), (shader, bufSize, length, infoLog))
WRAP(void, glGetShaderiv, (GLuint shader, GLenum pname, GLint* params), (shader, pname, params))
WRAP(const GLubyte*, glGetString, (GLenum name), (name))
WRAP(void, glGetTexImage, (GLenum target, GLint level, GLenum format, GLenum type, GLvoid* pixels), (target, level, format, type, pixels))
WRAP(void, glGetTexLevelParameteriv, (GLenum target, GLint level, GLenum pname, GLint* params), (target, level, pname, params))
WRAP(GLint, glGetUniformLocation, (GLuint program, const GLchar* name), (program, name))
WRAP(void, glHint, (GLenum target, GLenum mode), (target, mode))
WRAP(void, glLightModelfv, (GLenum pname, const GLfloat* params), (pname, params))
WRAP(void, glLightModeli, (GLenum pname, GLint param), (pname, param))
WRAP(void, glLightf, (GLenum light, GLenum pname, GLfloat param), (light, pname, param))
WRAP(void, glLightfv, (GLenum light, GLenum pname, const GLfloat* params), (light, pname, params))
WRAP(void, glLinkProgram, (GLuint program), (program))
WRAP(void, glLoadMatrixf, (const GLfloat* m), (m))
WRAP(void, glMaterialf, (GLenum face, GLenum pname, GLfloat param), (face, pname, param))
WRAP(void, glMaterialfv, (GLenum face, GLenum pname, const GLfloat* params), (face, pname, params))
WRAP(void, glMatrixMode, (GLenum mode), (mode))
WRAP(void, glMultMatrixf, (const GLfloat* m), (m))
WRAP(void, glMultiTexCoord4f, (GLenum target, GLfloat s, GLfloat t, GLfloat r, GLfloat q), (target, s, t, r, q))
WRAP(void, glNormal3f, (GLfloat nx, GLfloat ny, GLfloat nz), (nx, ny, nz))
WRAP(void, glNormalPointer, (GLenum type, GLsizei stride, const GLvoid* ptr), (type, stride, ptr))
WRAP(void, glPixelStorei, (GLenum pname, GLint param), (pname, param))
WRAP(void, glPopMatrix, (), ())
WRAP(void, glPushMatrix, (), ())
WRAP(void, glReadBuffer, (GLenum mode), (mode))
WRAP(void, glReadPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels), (x, y, width, height, format, type, pixels))
WRAP(void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))
WRAP(void, glReleaseShaderCompiler, (), ())
WRAP(void, glShadeModel, (GLenum mode), (mode))
WRAP(void, glShaderSource, (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length), (shader, count, string, length))
WRAP(void, glTexCoordPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* ptr), (size, type, stride, ptr))
WRAP(void, glTexEnvf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param))
WRAP(void, glTexEnvfv, (GLenum target, GLenum pname, const GLfloat* params), (target, pname, params))
WRAP(void, glTexEnvi, (GLenum target, GLenum pname, GLint param), (target, pname, param))
WRAP(void, glTexImage2D, (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const GLvoid* pixels), (target, level, internalFormat, width, height, border, format, type, pixels))
WRAP(void, glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))
WRAP(void, glUniform1f, (GLint location, GLfloat v0), (location, v0))
WRAP(void, glUniform1fv, (GLint location, GLsizei count, const GLfloat* value), (location, count, value))
WRAP(void, glUniform1i, (GLint location, GLint v0), (location, v0))
WRAP(void, glUniform2f, (GLint location, GLfloat v0, GLfloat v1), (location, v0, v1))
WRAP(void, glUniform3f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2), (location, v0, v1, v2))
WRAP(void, glUseProgram, (GLuint program), (program))
WRAP(void, glVertexAttribPointer, (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer), (index, size, type, normalized, stride, pointer))
WRAP(void, glVertexPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* ptr), (size, type, stride, ptr))
WRAP(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))

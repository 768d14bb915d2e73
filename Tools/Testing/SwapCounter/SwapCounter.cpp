// swap-counter: a test tool preloaded into a program (LD_PRELOAD). It stands in front of the GL
// library's glXSwapBuffers, passes each call on, and after every swap writes the number of swaps so
// far (a decimal line) into the file ZANTH_SWAP_COUNT_FILE names. The file is rewritten each time,
// so the count survives a program that ends without running its destructors.
//
// When ZANTH_SWAP_PIXELS_FILE names a file, the five pixels of the back buffer about to be shown
// (centre, then the lower-left, lower-right, upper-left and upper-right corners) are read before
// each swap and appended to it as one line "swap r,g,b,a r,g,b,a ..." (bytes), for the first 4096
// swaps; the read goes through the window's own framebuffer and puts the read binding back.

#include <GL/gl.h>
#include <GL/glx.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{
typedef void (*SwapFunction)(Display*, GLXDrawable);

std::atomic<long> g_Swaps{0};

typedef void (*ReadPixelsFunction)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
typedef void (*GetIntegervFunction)(GLenum, GLint*);
typedef void (*BindFramebufferFunction)(GLenum, GLuint);
typedef void (*ReadBufferFunction)(GLenum);
typedef void (*QueryDrawableFunction)(Display*, GLXDrawable, int, unsigned int*);

enum
{
    kMaximumPixelLines = 4096,
    kReadFramebufferBinding = 0x8CAA,
    kReadFramebuffer = 0x8CA8,
    kPixelPackBufferBinding = 0x88ED,
    kPixelPackBuffer = 0x88EB,
};

template<class Function>
Function Lookup(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

void AppendPixels(Display* display, GLXDrawable drawable, long swap)
{
    const char* path = getenv("ZANTH_SWAP_PIXELS_FILE");
    if (path == nullptr || swap > kMaximumPixelLines)
        return;
    static const ReadPixelsFunction readPixels = Lookup<ReadPixelsFunction>("glReadPixels");
    static const GetIntegervFunction getIntegerv = Lookup<GetIntegervFunction>("glGetIntegerv");
    static const BindFramebufferFunction bindFramebuffer = Lookup<BindFramebufferFunction>("glBindFramebuffer");
    static const BindFramebufferFunction bindBuffer = Lookup<BindFramebufferFunction>("glBindBuffer");
    static const ReadBufferFunction readBuffer = Lookup<ReadBufferFunction>("glReadBuffer");
    static const QueryDrawableFunction queryDrawable = Lookup<QueryDrawableFunction>("glXQueryDrawable");
    if (readPixels == nullptr || getIntegerv == nullptr || queryDrawable == nullptr)
        return;
    unsigned int width = 0;
    unsigned int height = 0;
    queryDrawable(display, drawable, GLX_WIDTH, &width);
    queryDrawable(display, drawable, GLX_HEIGHT, &height);
    if (width == 0 || height == 0)
        return;
    GLint readFramebuffer = 0;
    GLint packBuffer = 0;
    GLint readBufferMode = 0;
    getIntegerv(kReadFramebufferBinding, &readFramebuffer);
    getIntegerv(kPixelPackBufferBinding, &packBuffer);
    getIntegerv(GL_READ_BUFFER, &readBufferMode);
    if (bindFramebuffer != nullptr)
        bindFramebuffer(kReadFramebuffer, 0);
    if (bindBuffer != nullptr)
        bindBuffer(kPixelPackBuffer, 0);
    if (readBuffer != nullptr)
        readBuffer(GL_BACK);
    const int x[5] = {static_cast<int>(width / 2), 0, static_cast<int>(width) - 1, 0, static_cast<int>(width) - 1};
    const int y[5] = {static_cast<int>(height / 2), 0, 0, static_cast<int>(height) - 1, static_cast<int>(height) - 1};
    char line[160];
    int length = snprintf(line, sizeof(line), "%ld", swap);
    for (int i = 0; i < 5; ++i)
    {
        unsigned char pixel[4] = {};
        readPixels(x[i], y[i], 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        length += snprintf(line + length, sizeof(line) - static_cast<size_t>(length), " %u,%u,%u,%u", pixel[0], pixel[1],
                           pixel[2], pixel[3]);
    }
    length += snprintf(line + length, sizeof(line) - static_cast<size_t>(length), "\n");
    if (readBuffer != nullptr)
        readBuffer(static_cast<GLenum>(readBufferMode));
    if (bindBuffer != nullptr)
        bindBuffer(kPixelPackBuffer, static_cast<GLuint>(packBuffer));
    if (bindFramebuffer != nullptr)
        bindFramebuffer(kReadFramebuffer, static_cast<GLuint>(readFramebuffer));
    const int file = open(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (file < 0)
        return;
    if (write(file, line, static_cast<size_t>(length)) != length)
    {
        // A short line is read as no match; nothing else to do here.
    }
    close(file);
}

SwapFunction NextSwap()
{
    static const SwapFunction next = reinterpret_cast<SwapFunction>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    return next;
}

void WriteCount(long count)
{
    const char* path = getenv("ZANTH_SWAP_COUNT_FILE");
    if (path == nullptr)
        return;
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file < 0)
        return;
    char text[32];
    const int length = snprintf(text, sizeof(text), "%ld\n", count);
    if (write(file, text, static_cast<size_t>(length)) != length)
    {
        // A short write leaves a count the test reads as too small; nothing else to do here.
    }
    close(file);
}
} // namespace

extern "C" __attribute__((visibility("default"))) void glXSwapBuffers(Display* display, GLXDrawable drawable)
{
    const long swap = g_Swaps.load() + 1;
    AppendPixels(display, drawable, swap);
    if (SwapFunction next = NextSwap())
        next(display, drawable);
    WriteCount(++g_Swaps);
}

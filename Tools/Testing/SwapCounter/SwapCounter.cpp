// swap-counter: a test tool preloaded into a program (LD_PRELOAD). It stands in front of the GL
// library's glXSwapBuffers, passes each call on, and after every swap writes the number of swaps so
// far (a decimal line) into the file ZANTH_SWAP_COUNT_FILE names. The file is rewritten each time,
// so the count survives a program that ends without running its destructors.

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
    if (SwapFunction next = NextSwap())
        next(display, drawable);
    WriteCount(++g_Swaps);
}

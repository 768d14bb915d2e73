// refused-display-opens: a test tool preloaded into a program (LD_PRELOAD). It stands in front of
// Xlib's XOpenDisplay: the first ZANTH_REFUSED_DISPLAY_OPENS calls (a decimal count, 0 when unset)
// answer null without reaching the server, as an X server started without -noreset refuses
// connections while it resets after its last client left; every later call goes on to Xlib.

#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>

namespace
{
std::atomic<long> g_Refused{0};

long RefusalsWanted()
{
    const char* count = getenv("ZANTH_REFUSED_DISPLAY_OPENS");
    return count != nullptr ? strtol(count, nullptr, 10) : 0;
}
} // namespace

extern "C" __attribute__((visibility("default"))) Display* XOpenDisplay(const char* name)
{
    if (g_Refused.fetch_add(1) < RefusalsWanted())
        return nullptr;
    using OpenFunction = Display* (*)(const char*);
    static OpenFunction next = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "XOpenDisplay"));
    return next != nullptr ? next(name) : nullptr;
}

// Kept out of the library's unity units: Xlib's macros would reach the files batched after it.
#include "Runtime/Web/Services/Session/SystemInformation.h"

#include <X11/Xlib.h>

#include <cstdio>

std::string GetScreenSizeText()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return std::string();
    XWindowAttributes attributes;
    const Status read = XGetWindowAttributes(display, DefaultRootWindow(display), &attributes);
    XCloseDisplay(display);
    if (read == 0)
        return std::string();
    char text[32];
    std::snprintf(text, sizeof(text), "%u x %u", static_cast<unsigned>(attributes.width),
                  static_cast<unsigned>(attributes.height));
    return text;
}

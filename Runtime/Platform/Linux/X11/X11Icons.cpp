#include "Runtime/Platform/Linux/X11/X11WindowServices.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Logging/Log.h"

#include <cstdio>
#include <cstring>

namespace
{
const char kUnableToLoadImageFormat[] = "Unable to load image %s";

// Decoder target formats.
const int kFormatRGBA32 = 4;
const int kFormatBGRA32 = 14;

uint32_t ReadFromFile(void* user, void* destination, uint32_t count)
{
    return static_cast<uint32_t>(fread(destination, 1, count, static_cast<FILE*>(user)));
}
} // namespace

bool LoadPngForX(const char* path, bool bgra, uint8_t*& pixels, uint8_t*& mask, int& width, int& height,
                 int& rowBytes)
{
    pixels = nullptr;
    mask = nullptr;
    if (path == nullptr || path[0] == '\0')
        return false;
    FILE* file = fopen(path, "r");
    if (file == nullptr)
        return false;

    bool decoded = false;
    {
        PNGDecoder decoder;
        decoder.SetSource(file, &ReadFromFile);
        // The header is outside input: an icon too large for any window manager is refused before
        // its pixels are allocated.
        const uint32_t decodedWidth = decoder.GetWidth();
        const uint32_t decodedHeight = decoder.GetHeight();
        if (!decoder.IsFailed() && decodedWidth > 0 && decodedHeight > 0 && decodedWidth <= kMaxIconSide &&
            decodedHeight <= kMaxIconSide)
        {
            const int w = static_cast<int>(decodedWidth);
            const int h = static_cast<int>(decodedHeight);
            const int stride = w * 4;
            uint8_t* image = static_cast<uint8_t*>(ZANTH_MALLOC(kMemTexture, static_cast<size_t>(stride) * h));
            if (image != nullptr)
            {
                decoder.Decode(image, stride, false, bgra ? kFormatBGRA32 : kFormatRGBA32);
                if (!decoder.IsFailed())
                {
                    // A colour image without alpha decodes with opaque filler, so every mask bit is set.
                    const int maskRow = (w + 7) / 8;
                    uint8_t* bits = static_cast<uint8_t*>(ZANTH_MALLOC(kMemTexture, static_cast<size_t>(maskRow) * h));
                    if (bits != nullptr)
                    {
                        memset(bits, 0, static_cast<size_t>(maskRow) * h);
                        for (int y = 0; y < h; ++y)
                            for (int x = 0; x < w; ++x)
                                if (image[static_cast<size_t>(y) * stride + x * 4 + 3] != 0)
                                    bits[static_cast<size_t>(y) * maskRow + x / 8] |= uint8_t(1u << (x & 7));
                        pixels = image;
                        mask = bits;
                        width = w;
                        height = h;
                        rowBytes = stride;
                        decoded = true;
                    }
                }
                if (!decoded)
                    ZANTH_FREE(kMemTexture, image);
            }
        }
    }
    fclose(file);
    return decoded;
}

void FreeIconPixels(uint8_t* pixels, uint8_t* mask)
{
    ZANTH_FREE(kMemTexture, pixels);
    ZANTH_FREE(kMemTexture, mask);
}

bool CreateIconPixmaps(Display* display, const uint8_t* pixels, const uint8_t* mask, int width, int height,
                       int rowBytes, Pixmap& pixmap, Pixmap& maskBitmap)
{
    const int screen = DefaultScreen(display);
    const size_t size = static_cast<size_t>(rowBytes) * height;
    char* copy = static_cast<char*>(ZANTH_MALLOC(kMemTexture, size));
    if (copy == nullptr)
        return false;
    memcpy(copy, pixels, size);
    XImage* image = XCreateImage(display, DefaultVisual(display, screen), 32, ZPixmap, 0, copy,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 8, rowBytes);
    if (image == nullptr)
    {
        ZANTH_FREE(kMemTexture, copy);
        return false;
    }
    Window root = RootWindow(display, screen);
    pixmap = XCreatePixmap(display, root, static_cast<unsigned>(width), static_cast<unsigned>(height), 32);
    maskBitmap = XCreateBitmapFromData(display, root, reinterpret_cast<const char*>(mask),
                                       static_cast<unsigned>(width), static_cast<unsigned>(height));
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFreeGC(display, gc);
    // Xlib would free the pixels with the C allocator: they are the engine's and go back to it.
    image->data = nullptr;
    XDestroyImage(image);
    ZANTH_FREE(kMemTexture, copy);
    return true;
}

bool LoadIconPixmaps(Display* display, const char* path, Pixmap& pixmap, Pixmap& mask, int& width, int& height)
{
    if (path == nullptr || path[0] == '\0')
        return false;
    uint8_t* pixels = nullptr;
    uint8_t* bits = nullptr;
    int rowBytes = 0;
    bool made = false;
    if (LoadPngForX(path, true, pixels, bits, width, height, rowBytes))
    {
        made = CreateIconPixmaps(display, pixels, bits, width, height, rowBytes, pixmap, mask);
        FreeIconPixels(pixels, bits);
    }
    if (!made)
        LogUnableToLoadImage(path);
    return made;
}

void LogUnableToLoadImage(const char* path)
{
    char message[4200];
    snprintf(message, sizeof(message), kUnableToLoadImageFormat, path);
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

// swap-counter: a test tool preloaded into a program (LD_PRELOAD). It stands in front of the GL
// library's glXSwapBuffers, passes each call on, and after every swap writes the number of swaps so
// far (a decimal line) into the file ZANTH_SWAP_COUNT_FILE names. The file is rewritten each time,
// so the count survives a program that ends without running its destructors.
//
// When ZANTH_SWAP_PIXELS_FILE names a file, the five pixels of the back buffer about to be shown
// (centre, then the lower-left, lower-right, upper-left and upper-right corners) are read before
// each swap and appended to it as one line "swap r,g,b,a r,g,b,a ..." (bytes), for the first 4096
// swaps; the read goes through the window's own framebuffer and puts the read binding back.
// ZANTH_SWAP_CENTRE_PROBE ("x,y", window pixels from the lower left) moves the first of the five from
// the centre to that pixel; further "x,y" after it, space-separated (at most eight), are read too and
// follow the five on the line in their order, so that one run answers for several places.
//
// When ZANTH_SWAP_PNG_FILE names a file, the whole back buffer about to be shown at swap
// ZANTH_SWAP_PNG_SWAP (default 10) is saved there as an RGBA PNG, top row first. With
// ZANTH_SWAP_PNG_CUE naming a file as well, the picture is of the first swap that finds that file
// made instead, so that a test takes it once the program has shown what the test waits for (a
// window manager's answer comes when it comes, not by a frame the test could name beforehand).
//
// When ZANTH_SWAP_GL_MESSAGES_FILE names a file, every context the program makes current sends its
// debug output (KHR_debug) here, synchronously, and each fault among the messages (an error,
// undefined behaviour, a medium or high note) is appended to the file as one line "id text", so
// that the test sees GL faults inside the program it only watches.
//
// When ZANTH_SWAP_TIMES_FILE names a file, each swap appends a line "swap seconds" to it with the
// monotonic clock's time as the swap is asked for, for the first 4096 swaps.
//
// When ZANTH_SWAP_DELAY_MS holds a number of milliseconds, each swap waits that long once it is
// done, so that a test sees the frames a loaded machine draws slowly without changing the program;
// with ZANTH_SWAP_DELAYED_SWAPS as well, only that many first swaps wait (a loaded machine's first
// frames are its slowest).
//
// When ZANTH_SWAP_FIRST_PICTURE_DELAY_MS holds a number of milliseconds, the first swap waits that
// long before it is passed on (and before its time is taken), so that the first picture shows as
// late as on a machine that takes that long to draw it.
//
// When ZANTH_SWAP_DRAWS_FILE names a file, the draws of each frame are appended to it before the
// swap that shows them, as one line "swap n n ..." with each draw's vertex or index count in call
// order, for the first 4096 swaps. The draw calls are caught where the program looks them up
// (glXGetProcAddress and glXGetProcAddressARB) and where it calls them by name.

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <algorithm>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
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

uint32_t Crc32(const uint8_t* bytes, size_t count, uint32_t crc = 0)
{
    static uint32_t table[256];
    static bool made = false;
    if (!made)
    {
        for (uint32_t n = 0; n < 256; ++n)
        {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        made = true;
    }
    crc = ~crc;
    for (size_t i = 0; i < count; ++i)
        crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian(out, Crc32(out.data() + start, out.size() - start));
}

// rows: bottom row first, as GL reads them. The image data is deflate's stored blocks.
void WritePng(const char* path, const std::vector<uint8_t>& rows, unsigned width, unsigned height)
{
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(height) * (width * 4 + 1));
    for (unsigned y = 0; y < height; ++y)
    {
        raw.push_back(0);
        const uint8_t* row = rows.data() + static_cast<size_t>(height - 1 - y) * width * 4;
        raw.insert(raw.end(), row, row + static_cast<size_t>(width) * 4);
    }
    std::vector<uint8_t> deflated = {0x78, 0x01};
    for (size_t at = 0; at < raw.size() || at == 0;)
    {
        const size_t length = raw.size() - at < 65535 ? raw.size() - at : 65535;
        deflated.push_back(at + length == raw.size() ? 1 : 0);
        deflated.push_back(static_cast<uint8_t>(length));
        deflated.push_back(static_cast<uint8_t>(length >> 8));
        deflated.push_back(static_cast<uint8_t>(~length));
        deflated.push_back(static_cast<uint8_t>(~length >> 8));
        deflated.insert(deflated.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                        raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
        if (length == 0)
            break;
    }
    uint32_t a = 1;
    uint32_t b = 0;
    for (uint8_t byte : raw)
    {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBigEndian(deflated, (b << 16) | a);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBigEndian(header, width);
    PutBigEndian(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", deflated);
    PutChunk(png, "IEND", {});
    const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file < 0)
        return;
    if (write(file, png.data(), png.size()) != static_cast<ssize_t>(png.size()))
    {
        // A short file fails to decode; nothing else to do here.
    }
    close(file);
}

void AppendPixels(Display* display, GLXDrawable drawable, long swap)
{
    const char* path = getenv("ZANTH_SWAP_PIXELS_FILE");
    const char* pngPath = getenv("ZANTH_SWAP_PNG_FILE");
    const char* pngSwapText = getenv("ZANTH_SWAP_PNG_SWAP");
    const long pngSwap = pngSwapText != nullptr ? atol(pngSwapText) : 10;
    const char* pngCue = getenv("ZANTH_SWAP_PNG_CUE");
    static bool cuedPngSaved = false;
    bool savePng = false;
    if (pngPath != nullptr && pngCue != nullptr)
        savePng = !cuedPngSaved && access(pngCue, F_OK) == 0;
    else
        savePng = pngPath != nullptr && swap == pngSwap;
    if (savePng && pngCue != nullptr)
        cuedPngSaved = true;
    if ((path == nullptr || swap > kMaximumPixelLines) && !savePng)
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
    constexpr int kMaximumPixels = 5 + 8;
    int x[kMaximumPixels] = {static_cast<int>(width / 2), 0, static_cast<int>(width) - 1, 0, static_cast<int>(width) - 1};
    int y[kMaximumPixels] = {static_cast<int>(height / 2), 0, 0, static_cast<int>(height) - 1, static_cast<int>(height) - 1};
    int pixelCount = 5;
    if (const char* probe = getenv("ZANTH_SWAP_CENTRE_PROBE"))
    {
        int px = 0;
        int py = 0;
        int used = 0;
        if (sscanf(probe, "%d,%d%n", &px, &py, &used) == 2 && px >= 0 && py >= 0 && px < static_cast<int>(width) &&
            py < static_cast<int>(height))
        {
            x[0] = px;
            y[0] = py;
            // A further probe outside the window reads as the window's lower left.
            for (const char* more = probe + used; pixelCount < kMaximumPixels &&
                                                  sscanf(more, " %d,%d%n", &px, &py, &used) == 2;
                 more += used, ++pixelCount)
            {
                const bool inside = px >= 0 && py >= 0 && px < static_cast<int>(width) && py < static_cast<int>(height);
                x[pixelCount] = inside ? px : 0;
                y[pixelCount] = inside ? py : 0;
            }
        }
    }
    if (savePng)
    {
        std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 4);
        readPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        WritePng(pngPath, rows, width, height);
    }
    char line[32 + kMaximumPixels * 20];
    int length = snprintf(line, sizeof(line), "%ld", swap);
    for (int i = 0; i < pixelCount; ++i)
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
    if (path == nullptr || swap > kMaximumPixelLines)
        return;
    const int file = open(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (file < 0)
        return;
    if (write(file, line, static_cast<size_t>(length)) != length)
    {
        // A short line is read as no match; nothing else to do here.
    }
    close(file);
}

// The swap's time on the monotonic clock, for a test that measures how long a picture holds.
void AppendTime(long swap)
{
    const char* path = getenv("ZANTH_SWAP_TIMES_FILE");
    if (path == nullptr || swap > kMaximumPixelLines)
        return;
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[64];
    const int length = snprintf(line, sizeof(line), "%ld %.6f\n", swap, static_cast<double>(now.tv_sec) + 1e-9 * now.tv_nsec);
    const int file = open(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (file < 0)
        return;
    if (write(file, line, static_cast<size_t>(length)) != length)
    {
        // A short line is read as no time; nothing else to do here.
    }
    close(file);
}

void GLAPIENTRY ReceiveDebugMessage(GLenum, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                    const GLchar* text, const void*)
{
    const bool fault = type == GL_DEBUG_TYPE_ERROR || type == GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR ||
                       severity == GL_DEBUG_SEVERITY_HIGH || severity == GL_DEBUG_SEVERITY_MEDIUM;
    const char* path = getenv("ZANTH_SWAP_GL_MESSAGES_FILE");
    if (!fault || path == nullptr || text == nullptr)
        return;
    const int file = open(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (file < 0)
        return;
    char line[1024];
    const int textLength = length >= 0 ? static_cast<int>(length) : static_cast<int>(strlen(text));
    int lineLength = snprintf(line, sizeof(line), "%u %.*s\n", id, textLength, text);
    lineLength = std::min(lineLength, static_cast<int>(sizeof(line)) - 1);
    if (write(file, line, static_cast<size_t>(lineLength)) != lineLength)
    {
        // A short line still fails the test that reads it.
    }
    close(file);
}

// The frame's draws so far; the GL calls of a context all come from the thread it is current on.
enum
{
    kMaximumFrameDraws = 4096,
};
std::atomic<int> g_FrameDrawCount{0};
int g_FrameDraws[kMaximumFrameDraws];

void CountDraw(int count)
{
    const int index = g_FrameDrawCount.fetch_add(1);
    if (index < kMaximumFrameDraws)
        g_FrameDraws[index] = count;
}

void AppendDraws(long swap)
{
    const int drawn = g_FrameDrawCount.exchange(0);
    const char* path = getenv("ZANTH_SWAP_DRAWS_FILE");
    if (path == nullptr || swap > kMaximumPixelLines)
        return;
    std::string line = std::to_string(swap);
    for (int i = 0; i < drawn && i < kMaximumFrameDraws; ++i)
        line += " " + std::to_string(g_FrameDraws[i]);
    line += "\n";
    const int file = open(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (file < 0)
        return;
    if (write(file, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    {
        // A short line is read as no match; nothing else to do here.
    }
    close(file);
}

// Once for each context made current: the driver's messages go to the callback above.
void InstallDebugOutput(GLXContext context)
{
    if (context == nullptr || getenv("ZANTH_SWAP_GL_MESSAGES_FILE") == nullptr)
        return;
    static std::atomic<GLXContext> installed[16];
    for (std::atomic<GLXContext>& slot : installed)
    {
        if (slot.load() == context)
            return;
    }
    typedef void (*EnableFunction)(GLenum);
    typedef __GLXextFuncPtr (*GetProcFunction)(const GLubyte*);
    static const EnableFunction enable = Lookup<EnableFunction>("glEnable");
    static const GetProcFunction getProc = Lookup<GetProcFunction>("glXGetProcAddressARB");
    if (enable == nullptr || getProc == nullptr)
        return;
    const auto callback = reinterpret_cast<PFNGLDEBUGMESSAGECALLBACKPROC>(
        getProc(reinterpret_cast<const GLubyte*>("glDebugMessageCallback")));
    if (callback == nullptr)
        return;
    enable(GL_DEBUG_OUTPUT);
    enable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    callback(&ReceiveDebugMessage, nullptr);
    for (std::atomic<GLXContext>& slot : installed)
    {
        GLXContext empty = nullptr;
        if (slot.compare_exchange_strong(empty, context))
            return;
    }
}

// As GLX declares it: the next library in front of the driver may be another preloaded tool, and a
// call through another function type is undefined.
typedef __GLXextFuncPtr (*GetProcAddressFunction)(const GLubyte*);
typedef void (*DrawArraysFunction)(GLenum, GLint, GLsizei);
typedef void (*DrawArraysInstancedFunction)(GLenum, GLint, GLsizei, GLsizei);
typedef void (*DrawElementsFunction)(GLenum, GLsizei, GLenum, const void*);
typedef void (*DrawElementsBaseVertexFunction)(GLenum, GLsizei, GLenum, const void*, GLint);
typedef void (*DrawElementsInstancedFunction)(GLenum, GLsizei, GLenum, const void*, GLsizei);
typedef void (*DrawElementsInstancedBaseVertexFunction)(GLenum, GLsizei, GLenum, const void*, GLsizei, GLint);
typedef void (*DrawRangeElementsFunction)(GLenum, GLuint, GLuint, GLsizei, GLenum, const void*);

// The GL library's own entry point of that name.
template<class Function>
Function RealEntry(const char* name)
{
    static const GetProcAddressFunction lookup =
        reinterpret_cast<GetProcAddressFunction>(dlsym(RTLD_NEXT, "glXGetProcAddressARB"));
    return lookup != nullptr ? reinterpret_cast<Function>(lookup(reinterpret_cast<const GLubyte*>(name))) : nullptr;
}

// Each counting draw call passes on to the entry point it stands for, looked up once under its
// own name (the extension suffixes name the same calls).
#define ZANTH_COUNTING_DRAW(Name, Type, Parameters, Arguments, Count)                                                 \
    void Counting_##Name Parameters                                                                                   \
    {                                                                                                                 \
        static const Type next = RealEntry<Type>(#Name);                                                              \
        CountDraw(Count);                                                                                             \
        if (next != nullptr)                                                                                          \
            next Arguments;                                                                                           \
    }

ZANTH_COUNTING_DRAW(glDrawArrays, DrawArraysFunction, (GLenum m, GLint f, GLsizei c), (m, f, c), c)
ZANTH_COUNTING_DRAW(glDrawArraysInstanced, DrawArraysInstancedFunction, (GLenum m, GLint f, GLsizei c, GLsizei n),
                    (m, f, c, n), c)
ZANTH_COUNTING_DRAW(glDrawElements, DrawElementsFunction, (GLenum m, GLsizei c, GLenum t, const void* i), (m, c, t, i),
                    c)
ZANTH_COUNTING_DRAW(glDrawElementsBaseVertex, DrawElementsBaseVertexFunction,
                    (GLenum m, GLsizei c, GLenum t, const void* i, GLint b), (m, c, t, i, b), c)
ZANTH_COUNTING_DRAW(glDrawElementsInstanced, DrawElementsInstancedFunction,
                    (GLenum m, GLsizei c, GLenum t, const void* i, GLsizei n), (m, c, t, i, n), c)
ZANTH_COUNTING_DRAW(glDrawElementsInstancedBaseVertex, DrawElementsInstancedBaseVertexFunction,
                    (GLenum m, GLsizei c, GLenum t, const void* i, GLsizei n, GLint b), (m, c, t, i, n, b), c)
ZANTH_COUNTING_DRAW(glDrawRangeElements, DrawRangeElementsFunction,
                    (GLenum m, GLuint s, GLuint e, GLsizei c, GLenum t, const void* i), (m, s, e, c, t, i), c)
#undef ZANTH_COUNTING_DRAW

// The counting stand-in for a draw call's name, with or without an extension suffix; null for
// every other name.
void* CountingEntry(const char* name)
{
    static const struct
    {
        const char* name;
        void* entry;
    } kEntries[] = {
        {"glDrawArrays", reinterpret_cast<void*>(&Counting_glDrawArrays)},
        {"glDrawArraysInstanced", reinterpret_cast<void*>(&Counting_glDrawArraysInstanced)},
        {"glDrawElements", reinterpret_cast<void*>(&Counting_glDrawElements)},
        {"glDrawElementsBaseVertex", reinterpret_cast<void*>(&Counting_glDrawElementsBaseVertex)},
        {"glDrawElementsInstanced", reinterpret_cast<void*>(&Counting_glDrawElementsInstanced)},
        {"glDrawElementsInstancedBaseVertex", reinterpret_cast<void*>(&Counting_glDrawElementsInstancedBaseVertex)},
        {"glDrawRangeElements", reinterpret_cast<void*>(&Counting_glDrawRangeElements)},
    };
    for (const auto& entry : kEntries)
    {
        const size_t length = strlen(entry.name);
        if (strncmp(name, entry.name, length) != 0)
            continue;
        const char* suffix = name + length;
        if (*suffix == '\0' || strcmp(suffix, "ARB") == 0 || strcmp(suffix, "EXT") == 0 || strcmp(suffix, "OES") == 0)
            return entry.entry;
    }
    return nullptr;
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

void WaitMilliseconds(long delay)
{
    timespec wait{delay / 1000, (delay % 1000) * 1000000L};
    // Interrupted, the rest of the wait follows.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR)
    {
    }
}

void WaitAfterSwap(long swap)
{
    static const long delay = getenv("ZANTH_SWAP_DELAY_MS") != nullptr ? atol(getenv("ZANTH_SWAP_DELAY_MS")) : 0;
    static const long delayed =
        getenv("ZANTH_SWAP_DELAYED_SWAPS") != nullptr ? atol(getenv("ZANTH_SWAP_DELAYED_SWAPS")) : 0;
    if (delay <= 0 || (delayed > 0 && swap > delayed))
        return;
    WaitMilliseconds(delay);
}

void WaitBeforeFirstPicture(long swap)
{
    const char* text = getenv("ZANTH_SWAP_FIRST_PICTURE_DELAY_MS");
    const long delay = text != nullptr ? atol(text) : 0;
    if (swap == 1 && delay > 0)
        WaitMilliseconds(delay);
}
} // namespace

extern "C" __attribute__((visibility("default"))) Bool glXMakeCurrent(Display* display, GLXDrawable drawable,
                                                                      GLXContext context)
{
    typedef Bool (*MakeCurrentFunction)(Display*, GLXDrawable, GLXContext);
    static const MakeCurrentFunction next = reinterpret_cast<MakeCurrentFunction>(dlsym(RTLD_NEXT, "glXMakeCurrent"));
    if (next == nullptr)
        return False;
    const Bool made = next(display, drawable, context);
    if (made)
        InstallDebugOutput(context);
    return made;
}

extern "C" __attribute__((visibility("default"))) void glXSwapBuffers(Display* display, GLXDrawable drawable)
{
    const long swap = g_Swaps.load() + 1;
    AppendDraws(swap);
    AppendPixels(display, drawable, swap);
    WaitBeforeFirstPicture(swap);
    AppendTime(swap);
    if (SwapFunction next = NextSwap())
        next(display, drawable);
    WriteCount(++g_Swaps);
    WaitAfterSwap(swap);
}

namespace
{
void* LookUpEntry(const GLubyte* name, const char* lookupName)
{
    if (name != nullptr && getenv("ZANTH_SWAP_DRAWS_FILE") != nullptr)
        if (void* counting = CountingEntry(reinterpret_cast<const char*>(name)))
            return counting;
    const GetProcAddressFunction next = reinterpret_cast<GetProcAddressFunction>(dlsym(RTLD_NEXT, lookupName));
    return next != nullptr ? reinterpret_cast<void*>(next(name)) : nullptr;
}
} // namespace

extern "C" __attribute__((visibility("default"))) void (*glXGetProcAddress(const GLubyte* name))()
{
    return reinterpret_cast<void (*)()>(LookUpEntry(name, "glXGetProcAddress"));
}

extern "C" __attribute__((visibility("default"))) void (*glXGetProcAddressARB(const GLubyte* name))()
{
    return reinterpret_cast<void (*)()>(LookUpEntry(name, "glXGetProcAddressARB"));
}

extern "C" __attribute__((visibility("default"))) void glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    Counting_glDrawArrays(mode, first, count);
}

extern "C" __attribute__((visibility("default"))) void glDrawElements(GLenum mode, GLsizei count, GLenum type,
                                                                      const void* indices)
{
    Counting_glDrawElements(mode, count, type, indices);
}

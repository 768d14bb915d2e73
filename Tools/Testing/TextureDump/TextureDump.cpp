// texture-dump: a test tool preloaded into a program (LD_PRELOAD). It stands in front of the GL
// library's glXGetProcAddress so that the program's debug-label calls (glObjectLabel, its KHR form
// and glLabelObjectEXT) go through it first: that way it learns which GL texture carries which
// label. After every buffer swap in which a texture
// named in ZANTH_TEXTURE_DUMP_NAMES (comma-separated labels) has got its label since the last dump,
// it rewrites the file ZANTH_TEXTURE_DUMP_FILE with one line per named texture seen so far:
//
//   LABEL WIDTH HEIGHT DEPTH HEX
//
// where HEX is level 0 read back as RGBA bytes (a cube map's six faces one after another, a volume's
// or array's slices likewise). With ZANTH_TEXTURE_DUMP_EVERY_SWAP set, it instead appends the named
// textures seen so far after every swap, each group behind a line "@ SECONDS" (the swap's time on
// the monotonic clock), so that a test follows a texture whose contents change under one label and
// can set its times against its own clock. The
// reads run in the thread and context that swap, and leave the pack state as they found it.

#include <GL/glx.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <time.h>
#include <vector>

namespace
{
typedef __GLXextFuncPtr (*ProcAddressFunction)(const GLubyte*);
typedef void (*SwapFunction)(Display*, GLXDrawable);
typedef void (*ObjectLabelFunction)(GLenum, GLuint, GLsizei, const GLchar*);

std::mutex g_Mutex;
// The driver's entries behind the three spellings, in the order of kLabelEntryNames.
const char* const kLabelEntryNames[] = {"glObjectLabel", "glObjectLabelKHR", "glLabelObjectEXT"};
ObjectLabelFunction g_NextLabelEntries[3] = {};
// GL texture name -> label, for the labels asked for.
std::map<GLuint, std::string>* g_Labels = nullptr;
bool g_Changed = false;

ProcAddressFunction NextProcAddress()
{
    static const ProcAddressFunction next =
        reinterpret_cast<ProcAddressFunction>(dlsym(RTLD_NEXT, "glXGetProcAddressARB"));
    return next;
}

SwapFunction NextSwap()
{
    static const SwapFunction next = reinterpret_cast<SwapFunction>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    return next;
}

template<class T>
T Lookup(const char* name)
{
    ProcAddressFunction next = NextProcAddress();
    return next != nullptr ? reinterpret_cast<T>(next(reinterpret_cast<const GLubyte*>(name))) : nullptr;
}

bool IsWanted(const std::string& label)
{
    const char* names = getenv("ZANTH_TEXTURE_DUMP_NAMES");
    if (names == nullptr)
        return false;
    const std::string list = std::string(",") + names + ",";
    return list.find("," + label + ",") != std::string::npos;
}

void Note(GLenum identifier, GLuint name, GLsizei length, const GLchar* label)
{
    if (identifier != GL_TEXTURE || label == nullptr)
        return;
    const std::string text = length < 0 ? std::string(label) : std::string(label, static_cast<size_t>(length));
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (g_Labels == nullptr)
        g_Labels = new std::map<GLuint, std::string>();
    if (IsWanted(text))
    {
        (*g_Labels)[name] = text;
        g_Changed = true;
    }
    else
    {
        g_Labels->erase(name);
    }
}

template<int kEntry>
void LabelObject(GLenum identifier, GLuint name, GLsizei length, const GLchar* label)
{
    Note(identifier, name, length, label);
    if (g_NextLabelEntries[kEntry] != nullptr)
        g_NextLabelEntries[kEntry](identifier, name, length, label);
}
const ObjectLabelFunction kLabelEntries[3] = {&LabelObject<0>, &LabelObject<1>, &LabelObject<2>};

// One line: the label, the sides and level 0 in hex; nothing when the driver knows no such texture.
std::string DumpTexture(GLuint name, const std::string& label)
{
    static const auto getLevelParameter =
        Lookup<void (*)(GLuint, GLint, GLenum, GLint*)>("glGetTextureLevelParameteriv");
    static const auto getParameter = Lookup<void (*)(GLuint, GLenum, GLint*)>("glGetTextureParameteriv");
    static const auto getImage = Lookup<void (*)(GLuint, GLint, GLenum, GLenum, GLsizei, void*)>("glGetTextureImage");
    if (getLevelParameter == nullptr || getParameter == nullptr || getImage == nullptr)
        return std::string();
    GLint width = 0, height = 0, depth = 0, target = 0;
    getParameter(name, GL_TEXTURE_TARGET, &target);
    if (target == GL_TEXTURE_CUBE_MAP)
    {
        // Level queries of a cube map name a face: through its binding, put back afterwards.
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
        glBindTexture(GL_TEXTURE_CUBE_MAP, name);
        glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_TEXTURE_HEIGHT, &height);
        glBindTexture(GL_TEXTURE_CUBE_MAP, static_cast<GLuint>(bound));
        depth = 6;
    }
    else
    {
        getLevelParameter(name, 0, GL_TEXTURE_WIDTH, &width);
        getLevelParameter(name, 0, GL_TEXTURE_HEIGHT, &height);
        getLevelParameter(name, 0, GL_TEXTURE_DEPTH, &depth);
    }
    if (width <= 0 || height <= 0 || depth <= 0)
        return std::string();
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * depth * 4, 0xCD);
    getImage(name, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(pixels.size()), pixels.data());
    std::string line = label + " " + std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(depth) + " ";
    static const char kHex[] = "0123456789abcdef";
    for (unsigned char byte : pixels)
    {
        line += kHex[byte >> 4];
        line += kHex[byte & 15];
    }
    return line + "\n";
}

void DumpLabelledTextures()
{
    const char* path = getenv("ZANTH_TEXTURE_DUMP_FILE");
    if (path == nullptr || glXGetCurrentContext() == nullptr)
        return;
    const bool everySwap = getenv("ZANTH_TEXTURE_DUMP_EVERY_SWAP") != nullptr;
    std::map<GLuint, std::string> labels;
    {
        std::lock_guard<std::mutex> lock(g_Mutex);
        if ((!g_Changed && !everySwap) || g_Labels == nullptr || g_Labels->empty())
            return;
        g_Changed = false;
        labels = *g_Labels;
    }
    static const auto bindBuffer = Lookup<void (*)(GLenum, GLuint)>("glBindBuffer");
    GLint packAlignment = 4;
    GLint packBuffer = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (bindBuffer != nullptr && packBuffer != 0)
        bindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    std::string text;
    for (const auto& entry : labels)
        text += DumpTexture(entry.first, entry.second);
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    if (bindBuffer != nullptr && packBuffer != 0)
        bindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));

    if (everySwap)
    {
        timespec now = {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const double seconds = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
        char stamp[64];
        snprintf(stamp, sizeof(stamp), "@ %.6f\n", seconds);
        FILE* file = fopen(path, "ab");
        if (file == nullptr)
            return;
        fputs(stamp, file);
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
        return;
    }
    // Written beside and renamed, so that a reader never sees half a dump.
    const std::string partial = std::string(path) + ".partial";
    FILE* file = fopen(partial.c_str(), "wb");
    if (file == nullptr)
        return;
    const bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
    if (fclose(file) == 0 && written)
        rename(partial.c_str(), path);
}
} // namespace

extern "C" __attribute__((visibility("default"))) __GLXextFuncPtr glXGetProcAddressARB(const GLubyte* name)
{
    ProcAddressFunction next = NextProcAddress();
    if (next == nullptr)
        return nullptr;
    const char* text = reinterpret_cast<const char*>(name);
    for (int entry = 0; entry < 3; ++entry)
    {
        if (strcmp(text, kLabelEntryNames[entry]) != 0)
            continue;
        g_NextLabelEntries[entry] = reinterpret_cast<ObjectLabelFunction>(next(name));
        return g_NextLabelEntries[entry] != nullptr ? reinterpret_cast<__GLXextFuncPtr>(kLabelEntries[entry]) : nullptr;
    }
    return next(name);
}

extern "C" __attribute__((visibility("default"))) __GLXextFuncPtr glXGetProcAddress(const GLubyte* name)
{
    return glXGetProcAddressARB(name);
}

extern "C" __attribute__((visibility("default"))) void glXSwapBuffers(Display* display, GLXDrawable drawable)
{
    DumpLabelledTextures();
    if (SwapFunction next = NextSwap())
        next(display, drawable);
}

#pragma once
// Test support: a state cache initialised on the recording driver double, made current for one
// context and invalidated, with the recorded calls cleared, as the device has it before its first
// frame. Calls come back as "name(arg,arg,...)" texts so that a test writes the expected GL traffic
// out as text.

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContext.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContextDataMap.h"
#include "Runtime/GfxDevice/opengles/Objects/GLDeviceCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLStateCache.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/RecordingGL/RecordingGL.h"

#include <memory>
#include <string>
#include <vector>

inline std::string GLCallText(const std::string& name, const std::vector<uint64_t>& args = {})
{
    std::string text = name + "(";
    for (size_t i = 0; i < args.size(); ++i)
        text += (i == 0 ? "" : ",") + std::to_string(args[i]);
    return text + ")";
}

// A desktop 4.5 driver with generous limits, named like the software rasteriser of this machine.
inline GLDriverRecord CoreTestDriver()
{
    GLDriverRecord driver;
    driver.vendor = "Mesa";
    driver.renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    driver.version = "4.5 (Core Profile) Mesa 22.3.6";
    driver.integers = {{GL_MAJOR_VERSION, 4},
                       {GL_MINOR_VERSION, 5},
                       {GL_MAX_VERTEX_ATTRIBS, 16},
                       {GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 32},
                       {GL_MAX_TEXTURE_IMAGE_UNITS, 32},
                       {GL_MAX_UNIFORM_BUFFER_BINDINGS, 36},
                       {GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, 8},
                       {GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS, 8},
                       {GL_MAX_SAMPLES, 4},
                       {GL_MAX_COLOR_ATTACHMENTS, 8},
                       {GL_MAX_TEXTURE_SIZE, 16384}};
    return driver;
}

class GLCacheOnDriver
{
public:
    explicit GLCacheOnDriver(const GLDriverRecord& driver, int level = 12, bool forceClamped = false)
    {
        SetGLXContextHandleQuery(&ContextHandle);
        m_GL = std::make_unique<RecordingGL>(driver);
        GLDetectionOptions options = {};
        options.forceClamped = forceClamped;
        options.drmDeviceFolder = "/nonexistent/drm/card";
        contextLevel = level;
        QuietConsole quiet;
        m_Cache.Init(*m_Caps, m_GLCaps, contextLevel, options);
        m_Contexts.MakeCurrent(m_Cache);
        m_GL->ClearCalls();
    }
    ~GLCacheOnDriver()
    {
        m_Contexts.Clear(m_Cache);
        m_Cache.Destroy();
        m_GL.reset();
        SetGLXContextHandleQuery(nullptr);
        SetGLDeviceCaps(nullptr);
    }
    GLCacheOnDriver(const GLCacheOnDriver&) = delete;
    GLCacheOnDriver& operator=(const GLCacheOnDriver&) = delete;

    RecordingGL& GL() { return *m_GL; }
    const RecordingGL& GL() const { return *m_GL; }
    GLStateCache& Cache() { return m_Cache; }
    GLDeviceCaps& DeviceCaps() { return m_GLCaps; }
    GraphicsCaps& Caps() { return *m_Caps; }
    GLContextDataMap& Contexts() { return m_Contexts; }

    std::vector<std::string> Calls() const
    {
        std::vector<std::string> calls;
        for (const RecordedGLCall& call : m_GL->Calls())
            calls.push_back(GLCallText(call.name, call.args));
        return calls;
    }
    // The recorded calls of one name, as texts.
    std::vector<std::string> CallsNamed(const std::string& name) const
    {
        std::vector<std::string> calls;
        for (const RecordedGLCall& call : m_GL->Calls())
            if (call.name == name)
                calls.push_back(GLCallText(call.name, call.args));
        return calls;
    }

    int contextLevel = 0;

private:
    static uintptr_t ContextHandle() { return 0x1000; }

    std::unique_ptr<GraphicsCaps> m_Caps = std::make_unique<GraphicsCaps>();
    GLDeviceCaps m_GLCaps = {};
    std::unique_ptr<RecordingGL> m_GL;
    GLStateCache m_Cache;
    GLContextDataMap m_Contexts;
};

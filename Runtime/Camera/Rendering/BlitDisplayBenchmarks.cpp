// Copying one 1024 x 1024 RGBA8 render texture into another on the OpenGL device under a private X
// server (the software rasteriser): Graphics::Blit through the copy material of the built-in
// "Hidden/BlitCopy" (target binding, matrices, the pass, the textured quad) beside
// glBlitFramebuffer between framebuffers of the same two textures, each waited for with glFinish;
// wall time, since the rasteriser's threads do the work. The source is point sampled, as the
// anchor's nearest-texel blit reads it. The blit's run reports the colour it left at the
// destination's centre (0x336699 = 3368601). Goal: the blit within 2x of the anchor. The driver
// serves the anchor by copying memory, while the blit's quad runs the copy shader once per texel
// on the rasteriser's threads; the engine's own calls are a small part of the blit's time.
//
// Compiled on its own: Xlib's macros break the other benchmark files.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Rendering/Blit.h"
#include "Runtime/Camera/Rendering/Testing/CameraRenderBench.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/opengles/GLTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/SceneManager/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tools/ShaderWriter/SampleShaders.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string>

// Xlib's headers last.
#include "Runtime/Camera/Rendering/Testing/GLBenchSurfaces.h"

namespace
{
constexpr int kSide = 1024;
constexpr uint32_t kClearColor = 1;

// The OpenGL device made current for one benchmark run, with two render textures of the side
// cleared to different colours and, for the engine's run, "Hidden/BlitCopy" loaded on it from a
// built-in resource file the shader writer writes, found by name as the copy materials find it.
class BlitSurfaces
{
public:
    explicit BlitSurfaces(bool withCopyShader) : m_Surfaces(false)
    {
        if (!m_Surfaces.HasDevice())
            return;
        m_Device = &m_Surfaces.Device();
        if (withCopyShader && !LoadCopyShader())
            return;
        m_Source = MakeTexture();
        // Sampled as the anchor's blit reads: the nearest texel.
        m_Source->SetFilterMode(0);
        m_Destination = MakeTexture();
        const float source[4] = {0.2f, 0.4f, 0.6f, 1.0f};
        const float destination[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        for (auto [texture, color] : {std::pair{m_Source, source}, {m_Destination, destination}})
        {
            RenderTexture::SetActive(texture);
            m_Device->Clear(kClearColor, color, 1.0f, 0);
        }
        RenderTexture::SetActive(nullptr);
        Finish();
        m_Ready = true;
    }
    ~BlitSurfaces()
    {
        if (m_Device == nullptr)
            return;
        RenderTexture::SetActive(nullptr);
        for (RenderTexture* texture : {m_Source, m_Destination})
            if (texture != nullptr)
                DestroyObjectNow(texture);
        if (m_Mapper != nullptr)
        {
            for (Material* copy : {GetBlitCopyMaterial(), GetBlitCopyDepthMaterial()})
                if (copy != nullptr)
                    DestroyObjectNow(copy);
            ForgetBlitMaterials(nullptr);
            SetGlobalManager(kScriptMapperSlot, nullptr);
            DestroyObjectNow(m_Mapper);
        }
    }
    bool Ready() const { return m_Ready; }
    GfxDeviceGLES& Device() const { return *m_Device; }
    RenderTexture* Source() const { return m_Source; }
    RenderTexture* Destination() const { return m_Destination; }
    GLuint TextureName(RenderTexture* texture) const
    {
        const GLTextureRecord* record = m_Device->FindTextureRecord(texture->GetTextureID());
        return record != nullptr ? record->name : 0;
    }
    void Finish() const { m_Surfaces.Finish(); }

private:
    RenderTexture* MakeTexture()
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            Object::CreateByFactory(&g_RenderTextureClassRecord, 0, kMemTexture, kCreateAndRegister));
        texture->SetWidth(kSide);
        texture->SetHeight(kSide);
        texture->EnsureCreated();
        return texture;
    }
    bool LoadCopyShader()
    {
        if (!m_Surfaces.LoadBuiltinResources("/tmp/zanth-blit-bench-XXXXXX", [](SerializedFileWriter&) {}))
            return false;
        m_Mapper = static_cast<ScriptMapper*>(
            Object::CreateByFactory(&g_ScriptMapperClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        for (const char* file : {"Internal-BlitCopy.shader", "Internal-BlitCopyDepth.shader"})
        {
            Object* shader = GetBuiltinResourceManager()->GetResource(&g_ShaderClassRecord, file);
            if (shader == nullptr)
                return false;
            m_Mapper->GetShaders().Add(*static_cast<Shader*>(shader));
        }
        SetGlobalManager(kScriptMapperSlot, m_Mapper);
        ForgetBlitMaterials(nullptr);
        return GetBlitCopyMaterial() != nullptr;
    }

    GLBenchSurfaces m_Surfaces;
    GfxDeviceGLES* m_Device = nullptr;
    RenderTexture* m_Source = nullptr;
    RenderTexture* m_Destination = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    bool m_Ready = false;
};

void BM_Graphics_Blit1024RGBA8_GL(benchmark::State& state)
{
    BlitSurfaces surfaces(true);
    if (!surfaces.Ready())
    {
        state.SkipWithError("no GL device on a private X server, or no copy shader");
        return;
    }
    ShaderPassContext context(false);
    Graphics::Blit(context, surfaces.Source(), surfaces.Destination());
    surfaces.Finish();
    for (auto _ : state)
    {
        Graphics::Blit(context, surfaces.Source(), surfaces.Destination());
        surfaces.Finish();
    }
    // What the copy left at the destination's centre: the source's colour as bytes.
    const GLEntryPoints& gl = surfaces.Device().GetStateCache().gl;
    GLuint framebuffer = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                              surfaces.TextureName(surfaces.Destination()), 0);
    uint8_t centre[4] = {};
    gl.glReadPixels(kSide / 2, kSide / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &framebuffer);
    state.counters["centreRGB"] = centre[0] * 65536 + centre[1] * 256 + centre[2];
}
BENCHMARK(BM_Graphics_Blit1024RGBA8_GL)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The anchor: the same copy straight to the driver, between framebuffers of the two textures.
void BM_RawGLBlitFramebuffer1024RGBA8(benchmark::State& state)
{
    BlitSurfaces surfaces(false);
    if (!surfaces.Ready())
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    const GLEntryPoints& gl = surfaces.Device().GetStateCache().gl;
    GLuint framebuffers[2] = {};
    gl.glGenFramebuffers(2, framebuffers);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
    gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                              surfaces.TextureName(surfaces.Source()), 0);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
    gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                              surfaces.TextureName(surfaces.Destination()), 0);
    gl.glFinish();
    for (auto _ : state)
    {
        gl.glBlitFramebuffer(0, 0, kSide, kSide, 0, 0, kSide, kSide, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl.glFinish();
    }
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(2, framebuffers);
}
BENCHMARK(BM_RawGLBlitFramebuffer1024RGBA8)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

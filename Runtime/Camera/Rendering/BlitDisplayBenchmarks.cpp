// Copying one 1024 x 1024 RGBA8 render texture into another on the OpenGL device under a private X
// server (the software rasteriser): Graphics::Blit through the copy material of the built-in
// "Hidden/BlitCopy" (target binding, matrices, the pass, the textured quad) beside
// glBlitFramebuffer between framebuffers of the same two textures, each waited for with glFinish;
// wall time, since the rasteriser's threads do the work. The source is point sampled, as the
// anchor's nearest-texel blit reads it. The blit's run reports the colour it left at the
// destination's centre (0x336699 = 3368601). The driver serves glBlitFramebuffer by copying
// memory, while a blit draws a textured quad with the copy shader, once per texel on the
// rasteriser's threads: the anchor of the goal is that quad drawn in raw GL with the copy program
// on the same textures, into a target with the depth buffer tested always as the blit's is, the
// least work that does what the blit does. Goal: the blit within 1.2x of it. The interleaved run
// times all of them copy by copy on one device, glBlitFramebuffer among them for scale.
//
// Compiled on its own: Xlib's macros break the other benchmark files.

// goal BM_Graphics_Blit1024RGBA8_GL <= 1.2 x BM_RawGLTexturedQuad1024RGBA8/1
// goal BM_Graphics_Blit1024RGBA8BesideRawGL <= 1.2 x :quadUs[us]

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Rendering/Blit.h"
#include "Runtime/Camera/Rendering/Testing/CameraRenderBench.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/opengles/Objects/GLTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/SceneManager/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tools/ShaderWriter/SampleShaders.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <stdlib.h>
#include <string>
#include <utility>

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

// The quad the blit draws, in raw GL on the same two textures: a framebuffer of the destination
// alone, or with a depth-stencil renderbuffer tested always and never written, as the copy
// material's pass leaves the engine's target; the "Hidden/BlitCopy" program; a static quad over the
// target in clip space; one indexed draw.
class RawGLTexturedQuad
{
public:
    RawGLTexturedQuad(const GLEntryPoints& gl, GLuint source, GLuint destination, bool depthTested) : m_GL(gl)
    {
        gl.glGenFramebuffers(1, &m_Framebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, destination, 0);
        if (depthTested)
        {
            gl.glGenRenderbuffers(1, &m_Depth);
            gl.glBindRenderbuffer(GL_RENDERBUFFER, m_Depth);
            gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSide, kSide);
            gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_Depth);
        }
        m_Program = gl.glCreateProgram();
        for (auto [stage, define] : {std::pair{GLenum(GL_VERTEX_SHADER), "#define VERTEX 1\n"},
                                     {GLenum(GL_FRAGMENT_SHADER), "#define FRAGMENT 1\n"}})
        {
            // The define goes after the version line, which must come first.
            const std::string text = BlitCopyProgramText();
            const size_t body = text.find('\n') + 1;
            const std::string source = text.substr(0, body) + define + text.substr(body);
            const char* sourceText = source.c_str();
            const GLuint shader = gl.glCreateShader(stage);
            gl.glShaderSource(shader, 1, &sourceText, nullptr);
            gl.glCompileShader(shader);
            gl.glAttachShader(m_Program, shader);
            gl.glDeleteShader(shader);
        }
        gl.glBindAttribLocation(m_Program, 0, "in_POSITION0");
        gl.glBindAttribLocation(m_Program, 1, "in_TEXCOORD0");
        gl.glLinkProgram(m_Program);
        GLint linked = 0;
        gl.glGetProgramiv(m_Program, GL_LINK_STATUS, &linked);
        gl.glUseProgram(m_Program);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        gl.glUniform4fv(gl.glGetUniformLocation(m_Program, "hlslcc_mtx4x4glstate_matrix_mvp"), 4, identity);
        const float scaleOffset[4] = {1, 1, 0, 0};
        gl.glUniform4fv(gl.glGetUniformLocation(m_Program, "_MainTex_ST"), 1, scaleOffset);
        gl.glUniform1i(gl.glGetUniformLocation(m_Program, "_MainTex"), 0);

        // Position (x, y, z) and texture coordinates (u, v) of the four corners.
        const float vertices[] = {-1, -1, 0, 0, 0, 1, -1, 0, 1, 0, 1, 1, 0, 1, 1, -1, 1, 0, 0, 1};
        const uint16_t indices[] = {0, 1, 2, 2, 3, 0};
        gl.glGenVertexArrays(1, &m_VertexArray);
        gl.glBindVertexArray(m_VertexArray);
        gl.glGenBuffers(2, m_Buffers);
        gl.glBindBuffer(GL_ARRAY_BUFFER, m_Buffers[0]);
        gl.glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Buffers[1]);
        gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
        constexpr GLsizei kStride = 5 * sizeof(float);
        gl.glEnableVertexAttribArray(0);
        gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, nullptr);
        gl.glEnableVertexAttribArray(1);
        gl.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(3 * sizeof(float)));
        m_Source = source;
        m_Ready = linked == GL_TRUE;
        Bind();
    }
    ~RawGLTexturedQuad()
    {
        const GLEntryPoints& gl = m_GL;
        gl.glBindVertexArray(0);
        gl.glDeleteVertexArrays(1, &m_VertexArray);
        gl.glDeleteBuffers(2, m_Buffers);
        gl.glUseProgram(0);
        gl.glDeleteProgram(m_Program);
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.glDeleteFramebuffers(1, &m_Framebuffer);
        if (m_Depth != 0)
            gl.glDeleteRenderbuffers(1, &m_Depth);
    }
    RawGLTexturedQuad(const RawGLTexturedQuad&) = delete;
    RawGLTexturedQuad& operator=(const RawGLTexturedQuad&) = delete;

    // False when the program did not link.
    bool Ready() const { return m_Ready; }
    // Makes the quad's framebuffer, program, vertices, source and state current again, after other
    // drawing on the same device (the engine's, in an interleaved run).
    void Bind() const
    {
        const GLEntryPoints& gl = m_GL;
        gl.glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
        gl.glDrawBuffer(GL_COLOR_ATTACHMENT0);
        gl.glUseProgram(m_Program);
        gl.glBindVertexArray(m_VertexArray);
        // The index buffer is the vertex array's, but the device's state reset unbinds it from
        // whichever array is bound.
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_Buffers[1]);
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(GL_TEXTURE_2D, m_Source);
        gl.glBindSampler(0, 0);
        if (m_Depth != 0)
        {
            gl.glEnable(GL_DEPTH_TEST);
            gl.glDepthFunc(GL_ALWAYS);
            gl.glDepthMask(GL_FALSE);
        }
        else
            gl.glDisable(GL_DEPTH_TEST);
        gl.glDisable(GL_BLEND);
        gl.glDisable(GL_CULL_FACE);
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glDisable(GL_STENCIL_TEST);
        gl.glDisable(GL_FRAMEBUFFER_SRGB);
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.glViewport(0, 0, kSide, kSide);
    }
    void Draw() const { m_GL.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr); }

private:
    const GLEntryPoints& m_GL;
    GLuint m_Framebuffer = 0;
    GLuint m_Depth = 0;
    GLuint m_Source = 0;
    GLuint m_Program = 0;
    GLuint m_VertexArray = 0;
    GLuint m_Buffers[2] = {};
    bool m_Ready = false;
};

// Argument 1: the framebuffer has the depth-stencil renderbuffer, tested always, as the engine's
// target is; 0: colour alone, no depth test.
void BM_RawGLTexturedQuad1024RGBA8(benchmark::State& state)
{
    BlitSurfaces surfaces(false);
    if (!surfaces.Ready())
    {
        state.SkipWithError("no GL device on a private X server");
        return;
    }
    const GLEntryPoints& gl = surfaces.Device().GetStateCache().gl;
    {
        RawGLTexturedQuad quad(gl, surfaces.TextureName(surfaces.Source()),
                               surfaces.TextureName(surfaces.Destination()), state.range(0) != 0);
        if (!quad.Ready())
        {
            state.SkipWithError("the copy program did not link");
            return;
        }
        quad.Draw();
        gl.glFinish();
        for (auto _ : state)
        {
            quad.Draw();
            gl.glFinish();
        }
    }
    // The raw calls went around the device's state cache.
    surfaces.Device().HandleInvalidState();
}
BENCHMARK(BM_RawGLTexturedQuad1024RGBA8)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The three copies on one device, copy by copy in rotating order, so that the load of a shared
// machine falls on all alike: the blit is the benchmark's time; the counters are the textured quad
// with the target's depth tested always ("quadUs", as the blit's target and pass have it), without
// depth ("quadNoDepthUs"), glBlitFramebuffer ("blitFramebufferUs"), and the blit's total over each.
void BM_Graphics_Blit1024RGBA8BesideRawGL(benchmark::State& state)
{
    BlitSurfaces surfaces(true);
    if (!surfaces.Ready())
    {
        state.SkipWithError("no GL device on a private X server, or no copy shader");
        return;
    }
    GfxDeviceGLES& device = surfaces.Device();
    const GLEntryPoints& gl = device.GetStateCache().gl;
    const GLuint source = surfaces.TextureName(surfaces.Source());
    const GLuint destination = surfaces.TextureName(surfaces.Destination());
    RawGLTexturedQuad quad(gl, source, destination, true);
    RawGLTexturedQuad quadNoDepth(gl, source, destination, false);
    GLuint framebuffers[2] = {};
    gl.glGenFramebuffers(2, framebuffers);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
    gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source, 0);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
    gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, destination, 0);
    // The raw calls went around the device's state cache.
    device.HandleInvalidState();
    if (!quad.Ready() || !quadNoDepth.Ready())
    {
        state.SkipWithError("the copy program did not link");
        return;
    }
    ShaderPassContext context(false);
    using Clock = std::chrono::steady_clock;
    constexpr int kCopies = 4;
    Clock::duration totals[kCopies] = {};
    auto copy = [&](int which) {
        const Clock::time_point start = Clock::now();
        switch (which)
        {
        case 0:
            Graphics::Blit(context, surfaces.Source(), surfaces.Destination());
            break;
        case 1:
            quad.Bind();
            quad.Draw();
            break;
        case 2:
            quadNoDepth.Bind();
            quadNoDepth.Draw();
            break;
        default:
            gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
            gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
            gl.glBlitFramebuffer(0, 0, kSide, kSide, 0, 0, kSide, kSide, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            break;
        }
        gl.glFinish();
        const Clock::duration took = Clock::now() - start;
        totals[which] += took;
        if (which != 0)
            device.HandleInvalidState();
        return took;
    };
    for (int which = 0; which < kCopies; ++which)
        copy(which);
    std::fill(std::begin(totals), std::end(totals), Clock::duration{});
    int first = 0;
    for (auto _ : state)
    {
        Clock::duration blit{};
        for (int i = 0; i < kCopies; ++i)
        {
            const int which = (first + i) % kCopies;
            const Clock::duration took = copy(which);
            if (which == 0)
                blit = took;
        }
        state.SetIterationTime(std::chrono::duration<double>(blit).count());
        first = (first + 1) % kCopies;
    }
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(2, framebuffers);
    device.HandleInvalidState();
    const double copies = static_cast<double>(state.iterations());
    const char* const names[kCopies] = {nullptr, "quad", "quadNoDepth", "blitFramebuffer"};
    for (int which = 1; which < kCopies && copies > 0; ++which)
    {
        const std::string name = names[which];
        state.counters[name + "Us"] = std::chrono::duration<double, std::micro>(totals[which]).count() / copies;
        if (totals[which].count() > 0)
            state.counters["ratioTo" + std::string(1, static_cast<char>(name[0] - 'a' + 'A')) + name.substr(1)] =
                std::chrono::duration<double>(totals[0]) / std::chrono::duration<double>(totals[which]);
    }
}
BENCHMARK(BM_Graphics_Blit1024RGBA8BesideRawGL)->Unit(benchmark::kMicrosecond)->UseManualTime()->MinTime(2.0);
} // namespace

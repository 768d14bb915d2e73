// A recorded frame of 10,000 draws (a new world matrix each, a blend change every 16th, a vertex
// buffer change every 64th) through the device's per-draw path, beside the GL calls a hand-written
// renderer makes for the same frame, both on a driver that does nothing but count.

// goal BM_DrawFrame_BeforeDrawCallAndDrawBuffers <= 1.5 x BM_DrawFrame_RawGLProjectionTimesModelView

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLBuffers.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContextDataMap.h"
#include "Runtime/GfxDevice/opengles/GLSLProgram.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/Testing/PreparedValuesWriter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace
{
uint64_t g_DrawFrameGLCalls = 0;

template <int Slot, typename F>
struct DrawFrameNoOp;

template <int Slot, typename R, typename... A>
struct DrawFrameNoOp<Slot, R (*)(A...)>
{
    static R Call(A...)
    {
        ++g_DrawFrameGLCalls;
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
};

// Shaders compile and programs link; every other query answers nothing.
void DrawFrameShaderiv(GLuint, GLenum name, GLint* value)
{
    *value = name == GL_COMPILE_STATUS ? GL_TRUE : 0;
}

void DrawFrameProgramiv(GLuint, GLenum name, GLint* value)
{
    *value = name == GL_LINK_STATUS ? GL_TRUE : 0;
}

void* DrawFrameLookup(const char* name)
{
    if (strcmp(name, "glGetShaderiv") == 0)
        return reinterpret_cast<void*>(&DrawFrameShaderiv);
    if (strcmp(name, "glGetProgramiv") == 0)
        return reinterpret_cast<void*>(&DrawFrameProgramiv);
#define ZANTH_DRAW_FRAME_LOOKUP(slot, type)                                                                            \
    if (strcmp(name, #slot) == 0)                                                                                      \
        return reinterpret_cast<void*>(&DrawFrameNoOp<kGLEntry_##slot, type>::Call);
    ZANTH_GL_ENTRY_POINTS(ZANTH_DRAW_FRAME_LOOKUP)
#undef ZANTH_DRAW_FRAME_LOOKUP
    return nullptr;
}

uintptr_t DrawFrameContext()
{
    return 0x5000;
}

constexpr int kFrameDraws = 10000;
constexpr int kBlendChangeEvery = 16;
constexpr int kBufferChangeEvery = 64;
constexpr uint32_t kStride = 12;
constexpr uint32_t kPositionOnly = 1;
constexpr int kMVPLocation = 3;

struct RecordedDraw
{
    Matrix4x4f world;
    int blend;  // -1: unchanged
    int buffer; // -1: unchanged
};

std::vector<RecordedDraw> RecordDrawFrame()
{
    std::vector<RecordedDraw> frame(kFrameDraws);
    for (int i = 0; i < kFrameDraws; ++i)
    {
        Matrix4x4f& world = frame[i].world;
        world = Matrix4x4f::kIdentity;
        world.Get(0, 3) = static_cast<float>(i % 100);
        world.Get(1, 3) = static_cast<float>(i / 100);
        frame[i].blend = i % kBlendChangeEvery == 0 ? (i / kBlendChangeEvery) % 2 : -1;
        frame[i].buffer = i % kBufferChangeEvery == 0 ? (i / kBufferChangeEvery) % 2 : -1;
    }
    return frame;
}

Matrix4x4f Projection()
{
    Matrix4x4f projection = Matrix4x4f::kIdentity;
    projection.Get(0, 0) = 0.5f;
    projection.Get(1, 1) = 0.5f;
    return projection;
}

struct VertexLayoutRecord
{
    VertexChannelLayout channels[kVertexChannelCount] = {{0, 0, 0, 3}};
};

// A device on the counting driver with a linked program that reads the model-view-projection.
struct DrawFrameDevice
{
    std::unique_ptr<GraphicsCaps> caps = std::make_unique<GraphicsCaps>();
    GLDeviceCaps glCaps = {};
    GLContextDataMap contexts;
    GfxDeviceGLES* device = nullptr;
    GLSLGpuProgram* program = nullptr;
    GpuProgramCreateOutput output;
    GpuProgramParameters parameters{kMemShader};
    GfxBuffer* vertexBuffers[2] = {};
    GfxBuffer* indexBuffer = nullptr;
    VertexDeclaration* declaration = nullptr;
    DeviceBlendState* blends[2] = {};

    DrawFrameDevice()
    {
        InitializeFastPropertyNames();
        SetGLXContextHandleQuery(&DrawFrameContext);
        SetGLProcLookup(&DrawFrameLookup);
        void* memory = NewWithLabel(sizeof(GfxDeviceGLES), kMemGfxDevice, 16, __FILE__, __LINE__);
        device = new (memory) GfxDeviceGLES();
        GLDetectionOptions options = {};
        options.drmDeviceFolder = "/nonexistent/drm/card";
        int level = kGLContextLevelGL45;
        GLStateCache& cache = device->GetStateCache();
        cache.Init(*caps, glCaps, level, options);
        // The counting driver answers no limits; give the cache a real device's.
        caps->maxTexUnits = 8;
        caps->hasInstancing = true;
        glCaps.contextLevel = kGLContextLevelGL45;
        glCaps.maxVertexAttributes = 16;
        glCaps.hasBaseVertex = true;
        glCaps.hasVertexArrayObject = true;
        glCaps.hasMapBufferRange = true;
        cache.GetTranslationTables().Build(*caps, glCaps, kGLContextLevelGL45);
        contexts.MakeCurrent(cache);
        CreateBufferPool(cache);
        device->InitDrawState(*caps);

        const char source[] = "#ifdef VERTEX\nin vec4 in_POSITION0;\nvoid main(){}\n#endif\n"
                              "#ifdef FRAGMENT\nvoid main(){}\n#endif\n";
        const GLSLProgramContext context = {&cache, &glCaps, 16, false, device, &GfxDeviceGLES::ActivateProgramHook,
                                            &GfxDeviceGLES::CreateConstantBufferHook};
        program = NewGLSLGpuProgram(6, source, sizeof(source) - 1, output, context);
        parameters.AddMatrixParam("glstate_matrix_mvp", kMVPLocation, 0, 0, 4, 4, -1, nullptr);
        parameters.MakeReady();
        PreparedValuesWriter values;
        values.EndList();
        values.Textures({}).EndBuffers();
        device->BindPassPrograms(program, &parameters, values.Data(), values.Size());

        for (GfxBuffer*& buffer : vertexBuffers)
        {
            buffer = device->CreateVertexBuffer();
            device->UpdateBuffer(buffer, 0, 0, 4 * kStride, nullptr, 0);
        }
        indexBuffer = device->CreateIndexBuffer();
        device->UpdateBuffer(indexBuffer, 0, 0, 12, nullptr, 0);
        const VertexLayoutRecord layout;
        declaration = device->GetVertexDeclaration(&layout);
        GfxBlendState opaque;
        GfxBlendState alpha;
        for (GfxRenderTargetBlendState& target : alpha.renderTarget)
            target = GfxRenderTargetBlendState{15, 5, 10, 5, 10, 0, 0, 0};
        blends[0] = device->CreateBlendState(opaque);
        blends[1] = device->CreateBlendState(alpha);
        device->SetProjectionMatrix(Projection());
        device->SetViewMatrix(Matrix4x4f::kIdentity);
    }

    ~DrawFrameDevice()
    {
        device->DestroyGpuProgram(program);
        device->ReleaseDrawState();
        device->GetConstantBufferState().Release();
        DestroyBufferPool();
        contexts.Clear(device->GetStateCache());
        ZANTH_DELETE(device, kMemGfxDevice);
        SetGLProcLookup(nullptr);
        SetGLXContextHandleQuery(nullptr);
        SetGLDeviceCaps(nullptr);
        SetCurrentGLContextLevel(kGLContextLevelMaximum);
    }
};

void PlayThroughDevice(DrawFrameDevice& setup, const std::vector<RecordedDraw>& frame)
{
    GfxDeviceGLES& device = *setup.device;
    VertexStream stream = {setup.vertexBuffers[0], kStride};
    const DrawBuffersRange range = {0, 0, 6, 0, 0, 4, 1, 0};
    for (const RecordedDraw& draw : frame)
    {
        if (draw.blend >= 0)
            device.SetBlendState(setup.blends[draw.blend]);
        if (draw.buffer >= 0)
            stream.buffer = setup.vertexBuffers[draw.buffer];
        device.SetWorldMatrix(draw.world);
        device.BeforeDrawCall();
        device.DrawBuffers(setup.indexBuffer, &stream, 1, &range, 1, setup.declaration, &kPositionOnly);
    }
}

// What a renderer written straight against GL does for the same frame: the product of the view
// projection and the world matrix, blend and buffer calls only where the frame changes them.
void PlayRaw(const GLEntryPoints& gl, const Matrix4x4f& viewProjection, const std::vector<RecordedDraw>& frame)
{
    for (const RecordedDraw& draw : frame)
    {
        if (draw.blend == 0)
            gl.glDisable(GL_BLEND);
        else if (draw.blend == 1)
        {
            gl.glEnable(GL_BLEND);
            gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        if (draw.buffer >= 0)
        {
            gl.glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(draw.buffer + 1));
            gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, nullptr);
        }
        Matrix4x4f mvp;
        MultiplyMatrices4x4(viewProjection, draw.world, mvp);
        gl.glUniformMatrix4fv(kMVPLocation, 1, GL_FALSE, mvp.GetPtr());
        gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }
}

// A GL buffer as the device keeps it: its name and the frame that last drew from it, which decides
// when its storage may be written again without waiting.
struct RawBuffer
{
    GLuint name;
    uint32_t useFrame;
};

// What the hand-written renderer keeps to do what the device must per draw besides the matrix and
// the draw: which vertex and index buffers are bound, so that a draw binds only what changed, and
// the frame its draws mark their buffers with.
struct RawBindings
{
    RawBuffer vertexBuffers[2] = {{1, 0}, {2, 0}};
    RawBuffer indexBuffer = {3, 0};
    GLuint boundVertexBuffer = 0;
    GLuint boundIndexBuffer = 0;
    uint32_t frame = 4;
};

// The same frame with the model-view-projection made as the device must make it, to the bit:
// device projection x (view x world), two products a draw where the row below makes one from a
// view-projection it multiplied once (which rounds differently). Like the device, it finds by
// comparison whether a draw's vertex and index buffers are the bound ones (the frame tells it only
// which buffer each draw reads), and marks both as read by this frame.
void PlayRawNested(const GLEntryPoints& gl, const Matrix4x4f& projection, const Matrix4x4f& view,
                   const std::vector<RecordedDraw>& frame, RawBindings& bindings)
{
    int vertexBuffer = 0;
    for (const RecordedDraw& draw : frame)
    {
        if (draw.blend == 0)
            gl.glDisable(GL_BLEND);
        else if (draw.blend == 1)
        {
            gl.glEnable(GL_BLEND);
            gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        if (draw.buffer >= 0)
            vertexBuffer = draw.buffer;
        RawBuffer& vertices = bindings.vertexBuffers[vertexBuffer];
        if (vertices.name != bindings.boundVertexBuffer)
        {
            gl.glBindBuffer(GL_ARRAY_BUFFER, vertices.name);
            gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, nullptr);
            bindings.boundVertexBuffer = vertices.name;
        }
        if (bindings.indexBuffer.name != bindings.boundIndexBuffer)
        {
            gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, bindings.indexBuffer.name);
            bindings.boundIndexBuffer = bindings.indexBuffer.name;
        }
        Matrix4x4f modelView, mvp;
        MultiplyMatrices4x4Nested(projection, view, draw.world, modelView, mvp);
        gl.glUniformMatrix4fv(kMVPLocation, 1, GL_FALSE, mvp.GetPtr());
        gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        bindings.indexBuffer.useFrame = bindings.frame;
        vertices.useFrame = bindings.frame;
    }
}

void BM_DrawFrame_RawGLProjectionTimesModelView(benchmark::State& state)
{
    DrawFrameDevice setup;
    const std::vector<RecordedDraw> frame = RecordDrawFrame();
    const Matrix4x4f projection = setup.device->GetDeviceProjectionMatrix();
    const Matrix4x4f view = Matrix4x4f::kIdentity;
    // On the heap and seen by the benchmark library, as the device's records are out of the
    // compiler's sight: each draw's marks are stored before the next GL call.
    std::unique_ptr<RawBindings> bindings = std::make_unique<RawBindings>();
    benchmark::DoNotOptimize(bindings.get());
    PlayRawNested(setup.device->GetStateCache().gl, projection, view, frame, *bindings);
    g_DrawFrameGLCalls = 0;
    for (auto _ : state)
        PlayRawNested(setup.device->GetStateCache().gl, projection, view, frame, *bindings);
    state.counters["glCallsPerFrame"] = static_cast<double>(g_DrawFrameGLCalls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DrawFrame_RawGLProjectionTimesModelView)->Unit(benchmark::kMicrosecond);

void BM_DrawFrame_RawGL(benchmark::State& state)
{
    DrawFrameDevice setup;
    const std::vector<RecordedDraw> frame = RecordDrawFrame();
    const Matrix4x4f viewProjection = Projection();
    g_DrawFrameGLCalls = 0;
    for (auto _ : state)
        PlayRaw(setup.device->GetStateCache().gl, viewProjection, frame);
    state.counters["glCallsPerFrame"] = static_cast<double>(g_DrawFrameGLCalls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DrawFrame_RawGL)->Unit(benchmark::kMicrosecond);

void BM_DrawFrame_BeforeDrawCallAndDrawBuffers(benchmark::State& state)
{
    DrawFrameDevice setup;
    const std::vector<RecordedDraw> frame = RecordDrawFrame();
    PlayThroughDevice(setup, frame);
    g_DrawFrameGLCalls = 0;
    const size_t allocatedBefore = GetMemoryManager().GetTotalAllocatedMemory();
    for (auto _ : state)
        PlayThroughDevice(setup, frame);
    const size_t allocatedAfter = GetMemoryManager().GetTotalAllocatedMemory();
    state.counters["glCallsPerFrame"] = static_cast<double>(g_DrawFrameGLCalls) / static_cast<double>(state.iterations());
    state.counters["allocatedBytes"] = static_cast<double>(allocatedAfter) - static_cast<double>(allocatedBefore);
}
BENCHMARK(BM_DrawFrame_BeforeDrawCallAndDrawBuffers)->Unit(benchmark::kMicrosecond);
} // namespace

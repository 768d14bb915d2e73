#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/DefaultChannelStreams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Objects/GLBuffers.h"
#include "Runtime/GfxDevice/opengles/Objects/GLContextDataMap.h"
#include "Runtime/GfxDevice/opengles/Objects/GLDraw.h"
#include "Runtime/GfxDevice/opengles/GLBlitProgramDevice.h"
#include "Runtime/GfxDevice/opengles/GLSLProgram.h"
#include "Runtime/GfxDevice/opengles/Objects/Testing/GLCacheOnDriver.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Mesh/DynamicGeometry.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/Testing/PreparedValuesWriter.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{
uintptr_t g_DrawContextHandle = 0x4000;
uintptr_t DrawDeviceContext()
{
    return g_DrawContextHandle;
}

// Position only: three floats of stream 0 at offset 0.
struct PositionLayout
{
    VertexChannelLayout channels[kVertexChannelCount] = {{0, 0, 0, 3}};
};

constexpr uint32_t kPositionChannel = 1;
} // namespace

// A device whose state cache, buffer pool and draw state run on the recording driver.
class DeviceDrawOnDriver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGLXContextHandleQuery(&DrawDeviceContext);
        GLDriverRecord driver = CoreTestDriver();
        driver.mappedMemory = mapped;
        driver.observer = [this](const RecordedGLCall& call)
        {
            if (observe)
                observe(call);
        };
        gl = std::make_unique<RecordingGL>(driver);
        void* memory = NewWithLabel(sizeof(GfxDeviceGLES), kMemGfxDevice, 16, __FILE__, __LINE__);
        device = new (memory) GfxDeviceGLES();
        GLDetectionOptions options = {};
        options.drmDeviceFolder = "/nonexistent/drm/card";
        int level = kGLContextLevelGL45;
        QuietConsole quiet;
        device->GetStateCache().Init(*caps, glCaps, level, options);
        contexts.MakeCurrent(device->GetStateCache());
        CreateBufferPool(device->GetStateCache());
        device->InitDrawState(*caps);
        gl->ClearCalls();
    }

    void TearDown() override
    {
        device->ReleaseDrawState();
        device->GetConstantBufferState().Release();
        DestroyBufferPool();
        contexts.Clear(device->GetStateCache());
        ZANTH_DELETE(device, kMemGfxDevice);
        gl.reset();
        SetGLXContextHandleQuery(nullptr);
        SetGLDeviceCaps(nullptr);
        SetCurrentGLContextLevel(kGLContextLevelMaximum);
    }

    std::vector<std::string> Named(const char* name) const
    {
        std::vector<std::string> calls;
        for (const RecordedGLCall& call : gl->Calls())
            if (call.name == name)
                calls.push_back(GLCallText(call.name, call.args));
        return calls;
    }
    size_t Count(const char* name) const { return Named(name).size(); }
    GeometryBufferGLES* Buffer(GfxBuffer* buffer) { return static_cast<GeometryBufferGLES*>(buffer); }
    uint64_t BufferTarget(int usage) const
    {
        return device->GetStateCache().GetTranslationTables().GetBufferTarget(
            GetDataBufferTarget(device->GetStateCache(), usage));
    }
    // A vertex buffer of size bytes with the usage (no data).
    GfxBuffer* VertexBuffer(int usage, int size)
    {
        GfxBuffer* buffer = device->CreateVertexBuffer();
        device->UpdateBuffer(buffer, usage, 0, size, nullptr, 0);
        return buffer;
    }

    // A position-only draw's declaration, vertex buffer (1024 bytes), index buffer (24 bytes), stream
    // and channels.
    struct PositionDraw
    {
        VertexDeclaration* declaration;
        GfxBuffer* vertices;
        GfxBuffer* indices;
        VertexStream stream;
        uint32_t channels;
    };
    PositionDraw MakePositionDraw()
    {
        PositionLayout layout;
        GfxBuffer* vertices = VertexBuffer(0, 1024);
        GfxBuffer* indices = device->CreateIndexBuffer();
        device->UpdateBuffer(indices, 0, 0, 24, nullptr, 0);
        return PositionDraw{device->GetVertexDeclaration(&layout), vertices, indices, VertexStream{vertices, 12},
                            kPositionChannel};
    }

    // A linked program of the text (the driver answers that it compiles and links, and that a
    // geometry stage takes the given input), bound with no values.
    GLSLGpuProgram* BindProgram(const char* source, size_t length, GLint geometryInput = GL_TRIANGLES)
    {
        InitializeFastPropertyNames();
        observe = [geometryInput](const RecordedGLCall& call)
        {
            const std::vector<uint64_t>& a = call.args;
            if (call.name == "glGetShaderiv" && a[1] == GL_COMPILE_STATUS)
                *reinterpret_cast<GLint*>(a[2]) = GL_TRUE;
            else if (call.name == "glGetProgramiv")
                *reinterpret_cast<GLint*>(a[2]) =
                    a[1] == GL_LINK_STATUS ? GL_TRUE : (a[1] == GL_GEOMETRY_INPUT_TYPE ? geometryInput : 0);
        };
        const GLSLProgramContext context = {&device->GetStateCache(), &glCaps, 16, false, device,
                                            &GfxDeviceGLES::ActivateProgramHook,
                                            &GfxDeviceGLES::CreateConstantBufferHook};
        GLSLGpuProgram* program = NewGLSLGpuProgram(6, source, length, programOutput, context);
        observe = nullptr;
        if (!program->IsSupported())
            return program;
        programParameters.MakeReady();
        PreparedValuesWriter values;
        values.EndList();
        values.Textures({}).EndBuffers();
        device->BindPassPrograms(program, &programParameters, values.Data(), values.Size());
        return program;
    }

    // An observer that writes the vertex-input calls into sent as text: each attribute with the
    // array buffer bound when it was set, the element-array binds as "indices", the arrays enabled
    // and disabled; each indexed draw call runs onDraw.
    std::function<void(const RecordedGLCall&)> VertexInputCalls(std::vector<std::string>& sent,
                                                                 std::function<void()> onDraw)
    {
        recordedArrayBuffer = 0;
        return [this, &sent, onDraw](const RecordedGLCall& call)
        {
            const std::vector<uint64_t>& a = call.args;
            if (call.name == "glBindBuffer" && a[0] == GL_ARRAY_BUFFER)
                recordedArrayBuffer = a[1];
            else if (call.name == "glBindBuffer" && a[0] == GL_ELEMENT_ARRAY_BUFFER)
                sent.push_back(GLCallText("indices", {a[1]}));
            else if (call.name == "glVertexAttribPointer")
                sent.push_back(GLCallText("attribute", {a[0], recordedArrayBuffer, a[4], a[5]}));
            else if (call.name == "glEnableVertexAttribArray")
                sent.push_back(GLCallText("enable", {a[0]}));
            else if (call.name == "glDisableVertexAttribArray")
                sent.push_back(GLCallText("disable", {a[0]}));
            else if (call.name == "glDrawElements")
                onDraw();
        };
    }

    GpuProgramCreateOutput programOutput;
    GpuProgramParameters programParameters{kMemShader};
    uint64_t recordedArrayBuffer = 0;
    uint8_t mapped[256] = {};
    std::function<void(const RecordedGLCall&)> observe;
    std::unique_ptr<GraphicsCaps> caps = std::make_unique<GraphicsCaps>();
    GLDeviceCaps glCaps = {};
    std::unique_ptr<RecordingGL> gl;
    GLContextDataMap contexts;
    GfxDeviceGLES* device = nullptr;
};

TEST(GeometryBufferUsage, UsagesGiveThePoolKindsOfTheirBufferKind)
{
    const int vertexKinds[] = {0, 1, 2, 3, 1, 1};
    const int indexKinds[] = {4, 5, 6, 5, 5, 5};
    for (int usage = 0; usage < 6; ++usage)
    {
        EXPECT_EQ(vertexKinds[usage], GetGeometryBufferDataUsage(kGfxBufferVertex, usage)) << usage;
        EXPECT_EQ(indexKinds[usage], GetGeometryBufferDataUsage(kGfxBufferIndex, usage)) << usage;
    }
    EXPECT_EQ(1, GetGeometryBufferDataUsage(kGfxBufferVertex, -3));
}

TEST_F(DeviceDrawOnDriver, UpdatesReplaceTheGLBufferOnlyWhenTooSmallInUseOrOfAnotherKind)
{
    GfxBuffer* buffer = VertexBuffer(0, 64);
    DataBufferGLES* first = Buffer(buffer)->GetDataBuffer();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(64u, buffer->m_Size);
    device->UpdateBuffer(buffer, 0, 7, 64, nullptr, 0);
    EXPECT_EQ(first, Buffer(buffer)->GetDataBuffer());
    EXPECT_EQ(7u, buffer->m_Mode);

    device->UpdateBuffer(buffer, 0, 0, 128, nullptr, 0);
    DataBufferGLES* larger = Buffer(buffer)->GetDataBuffer();
    EXPECT_GE(larger->GetSize(), 128);

    Buffer(buffer)->RecordUse();
    device->UpdateBuffer(buffer, 0, 0, 128, nullptr, 0);
    DataBufferGLES* orphaned = Buffer(buffer)->GetDataBuffer();
    EXPECT_NE(larger, orphaned);
    EXPECT_EQ(1, GetBufferPool()->GetPendingCount());

    device->UpdateBuffer(buffer, 2, 0, 128, nullptr, 0);
    EXPECT_EQ(kDataBufferStreamVertex, Buffer(buffer)->GetDataBuffer()->GetUsage());
    EXPECT_EQ(kDataBufferStreamVertex, Buffer(buffer)->GetDataUsage());
    EXPECT_EQ(1, device->CountLinkedBuffers(kGfxBufferVertex));
    device->DeleteBuffer(buffer);
    EXPECT_EQ(0, device->CountLinkedBuffers(kGfxBufferVertex));
}

TEST_F(DeviceDrawOnDriver, AnUpdateToNoBytesEmptiesTheBufferAndANegativeSizeIsRefused)
{
    GfxBuffer* buffer = VertexBuffer(1, 64);
    device->UpdateBuffer(buffer, 1, 5, 0, nullptr, 0);
    EXPECT_EQ(0u, buffer->m_Size);
    EXPECT_EQ(5u, buffer->m_Mode);
    // Nothing is left to write into.
    EXPECT_EQ(nullptr, device->BeginBufferWrite(buffer, 0, 0));

    device->UpdateBuffer(buffer, 1, 0, 32, nullptr, 0);
    device->UpdateBuffer(buffer, 1, 9, -1, nullptr, 0);
    EXPECT_EQ(32u, buffer->m_Size);
    EXPECT_EQ(0u, buffer->m_Mode);
    device->DeleteBuffer(buffer);
}

TEST_F(DeviceDrawOnDriver, MappedWritesMapTheRangeUnsynchronisedAndFlushWhatWasWritten)
{
    GfxBuffer* dynamic = VertexBuffer(1, 64);
    gl->ClearCalls();
    // Size 0: to the end of the buffer.
    void* pointer = device->BeginBufferWrite(dynamic, 16, 0);
    EXPECT_EQ(static_cast<void*>(mapped), pointer);
    const uint64_t target = BufferTarget(kDataBufferDynamicVertex);
    const uint64_t dynamicAccess =
        GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
    EXPECT_EQ(std::vector<std::string>{GLCallText("glMapBufferRange", {target, 16, 48, dynamicAccess})},
              Named("glMapBufferRange"));
    device->EndBufferWrite(dynamic, 8);
    EXPECT_EQ(std::vector<std::string>{GLCallText("glFlushMappedBufferRange", {target, 0, 8})},
              Named("glFlushMappedBufferRange"));
    EXPECT_EQ(1u, Count("glUnmapBuffer"));
    EXPECT_FALSE(Buffer(dynamic)->IsWriteMapped());
    // A buffer the GPU still reads is replaced by one that holds the range written; a later write
    // past that range replaces the smaller one in turn.
    Buffer(dynamic)->RecordUse();
    ASSERT_NE(nullptr, device->BeginBufferWrite(dynamic, 16, 32));
    device->EndBufferWrite(dynamic, 32);
    ASSERT_NE(nullptr, Buffer(dynamic)->GetDataBuffer());
    const int replacement = Buffer(dynamic)->GetDataBuffer()->GetSize();
    EXPECT_LE(48, replacement);
    ASSERT_GT(64, replacement) << "the next write would not need a larger buffer";
    ASSERT_NE(nullptr, device->BeginBufferWrite(dynamic, 0, 0));
    device->EndBufferWrite(dynamic, 64);
    EXPECT_LE(64, Buffer(dynamic)->GetDataBuffer()->GetSize());

    // Streamed: a piece after the start appends to the buffer in use, one from the start renews it.
    GfxBuffer* stream = VertexBuffer(2, 64);
    DataBufferGLES* first = Buffer(stream)->GetDataBuffer();
    Buffer(stream)->RecordUse();
    gl->ClearCalls();
    ASSERT_NE(nullptr, device->BeginBufferWrite(stream, 32, 16));
    device->EndBufferWrite(stream, 16);
    EXPECT_EQ(first, Buffer(stream)->GetDataBuffer());
    const uint64_t streamAccess = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
    EXPECT_EQ(std::vector<std::string>{GLCallText("glMapBufferRange",
                                                  {BufferTarget(kDataBufferStreamVertex), 32, 16, streamAccess})},
              Named("glMapBufferRange"));
    ASSERT_NE(nullptr, device->BeginBufferWrite(stream, 0, 16));
    device->EndBufferWrite(stream, 16);
    EXPECT_NE(first, Buffer(stream)->GetDataBuffer());

    // Static buffers are written through UpdateBuffer where ranges can be mapped.
    GfxBuffer* fixed = VertexBuffer(0, 64);
    gl->ClearCalls();
    EXPECT_EQ(nullptr, device->BeginBufferWrite(fixed, 0, 0));
    EXPECT_EQ(0u, Count("glMapBufferRange"));
}

TEST_F(DeviceDrawOnDriver, WriteRangesOutsideTheStoredSizeAreRefused)
{
    struct Case
    {
        size_t offset;
        size_t size;
        bool accepted;
    };
    const Case cases[] = {
        {0, 64, true},  {63, 1, true}, {0, 0, true},          {65, 0, false},
        {60, 8, false}, {0, 65, false}, {8, SIZE_MAX - 4, false}, {SIZE_MAX, 1, false},
    };
    for (bool mapping : {true, false})
    {
        glCaps.hasMapBufferRange = mapping;
        GfxBuffer* buffer = VertexBuffer(1, 64);
        for (const Case& c : cases)
        {
            LogCapture log;
            void* pointer = device->BeginBufferWrite(buffer, c.offset, c.size);
            EXPECT_EQ(c.accepted, pointer != nullptr) << c.offset << " " << c.size << " mapping " << mapping;
            EXPECT_EQ(c.accepted ? 0 : 1, log.Count("Illegal offset/size in BeginBufferWrite()")) << c.offset << " "
                                                                                                 << c.size;
            if (pointer != nullptr)
                device->EndBufferWrite(buffer, 0);
        }
        // A count past the write is refused: nothing flushed or uploaded, the mapping closed.
        ASSERT_NE(nullptr, device->BeginBufferWrite(buffer, 0, 16));
        gl->ClearCalls();
        LogCapture log;
        device->EndBufferWrite(buffer, 17);
        EXPECT_EQ(1, log.Count("Illegal offset/size in BeginBufferWrite()"));
        EXPECT_EQ(0u, Count("glFlushMappedBufferRange"));
        EXPECT_EQ(0u, Count("glBufferSubData"));
        EXPECT_EQ(mapping ? 1u : 0u, Count("glUnmapBuffer"));
        EXPECT_FALSE(Buffer(buffer)->IsWriteMapped());
        device->DeleteBuffer(buffer);
    }
}

TEST_F(DeviceDrawOnDriver, StagedWritesUploadExactlyTheBytesWrittenAtTheirOffset)
{
    glCaps.hasMapBufferRange = false;
    for (int usage : {0, 1})
    {
        GfxBuffer* buffer = VertexBuffer(usage, 64);
        std::vector<std::string> uploads;
        std::vector<uint8_t> bytes;
        observe = [&](const RecordedGLCall& call)
        {
            if (call.name != "glBufferSubData")
                return;
            uploads.push_back(GLCallText(call.name, {call.args[0], call.args[1], call.args[2]}));
            const uint8_t* data = reinterpret_cast<const uint8_t*>(call.args[3]);
            bytes.assign(data, data + call.args[2]);
        };
        uint8_t* pointer = static_cast<uint8_t*>(device->BeginBufferWrite(buffer, 16, 8));
        ASSERT_NE(nullptr, pointer);
        for (int i = 0; i < 8; ++i)
            pointer[i] = static_cast<uint8_t>(0xA0 + i);
        device->EndBufferWrite(buffer, 6);
        observe = nullptr;
        const uint64_t target = BufferTarget(GetGeometryBufferDataUsage(kGfxBufferVertex, usage));
        EXPECT_EQ(std::vector<std::string>{GLCallText("glBufferSubData", {target, 16, 6})}, uploads) << usage;
        EXPECT_EQ((std::vector<uint8_t>{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}), bytes) << usage;
        // Static buffers are written rarely: their staging copy goes after each write.
        EXPECT_EQ(usage == 0 ? 0u : 64u, Buffer(buffer)->GetStagingSize()) << usage;
        device->DeleteBuffer(buffer);
    }
}

TEST_F(DeviceDrawOnDriver, VertexDeclarationsAreOnePerLayout)
{
    PositionLayout position;
    PositionLayout withColor;
    withColor.channels[2] = VertexChannelLayout{0, 12, 2, 4};
    VertexDeclaration* declaration = device->GetVertexDeclaration(&position);
    ASSERT_NE(nullptr, declaration);
    EXPECT_EQ(declaration, device->GetVertexDeclaration(&position));
    EXPECT_NE(declaration, device->GetVertexDeclaration(&withColor));
    EXPECT_EQ(3, GLVertexDeclarationCache::GetLayout(declaration)[0].dimension);
    EXPECT_EQ(nullptr, device->GetVertexDeclaration(nullptr));
}

TEST_F(DeviceDrawOnDriver, BaseVerticesSetUpVertexInputOncePerDrawOrOncePerBaseVertex)
{
    PositionLayout layout;
    VertexDeclaration* declaration = device->GetVertexDeclaration(&layout);
    GfxBuffer* vertices = VertexBuffer(0, 4096);
    GfxBuffer* indices = device->CreateIndexBuffer();
    device->UpdateBuffer(indices, 0, 0, 24, nullptr, 0);
    const VertexStream stream = {vertices, 12};
    const DrawBuffersRange ranges[] = {{0, 0, 6, 0, 0, 4, 1, 0}, {0, 12, 6, 100, 100, 4, 1, 0}};
    const uint32_t channels = kPositionChannel;
    for (bool baseVertexDraws : {true, false})
    {
        glCaps.hasBaseVertex = baseVertexDraws;
        device->InvalidateState();
        device->GetStateCache().Invalidate(contexts);
        gl->ClearCalls();
        device->DrawBuffers(indices, &stream, 1, ranges, 2, declaration, &channels);
        std::vector<uint64_t> offsets;
        for (const RecordedGLCall& call : gl->Calls())
            if (call.name == "glVertexAttribPointer")
                offsets.push_back(call.args[5]);
        EXPECT_EQ(baseVertexDraws ? std::vector<uint64_t>{0} : (std::vector<uint64_t>{0, 1200}), offsets);
        EXPECT_EQ(baseVertexDraws ? 1u : 0u, Count("glDrawElementsBaseVertex"));
        EXPECT_EQ(baseVertexDraws ? 1u : 2u, Count("glDrawElements"));
    }
    // Without a declaration nothing is drawn.
    gl->ClearCalls();
    device->DrawBuffers(indices, &stream, 1, ranges, 2, nullptr, &channels);
    EXPECT_TRUE(gl->Calls().empty());
    // The draw's buffers count as used this frame.
    const uint32_t frame = GetBufferPool()->GetFrame();
    EXPECT_EQ(frame, Buffer(vertices)->GetDataBuffer()->GetUseFrame());
    EXPECT_EQ(frame, Buffer(indices)->GetDataBuffer()->GetUseFrame());
}

// A draw that repeats the previous one's declaration, channels, streams and index buffer sends no
// binding again; after each change of what that binding stands on (its inputs, a buffer written,
// re-created or deleted, the bound program, another binding, the cache reset by a context change)
// the next draw sends what changed, and the draw after it nothing again. What GL is left pointing
// at is read from the calls themselves: each attribute with the array buffer bound when it was set.
TEST_F(DeviceDrawOnDriver, ARepeatedDrawBindsNothingAgainAndTheDrawAfterAChangeBindsWhatChanged)
{
    glCaps.hasBaseVertex = true;
    glCaps.hasMapBufferRange = true;
    // Position at 0 and a colour at 12; with the colour's channel in the mask the colour becomes
    // attribute 1.
    PositionLayout layout;
    layout.channels[2] = VertexChannelLayout{0, 12, 2, 4};
    PositionLayout shifted = layout;
    shifted.channels[0].offset = 4;
    VertexDeclaration* declaration = device->GetVertexDeclaration(&layout);
    VertexDeclaration* shiftedDeclaration = device->GetVertexDeclaration(&shifted);
    const uint32_t withColor = kPositionChannel | 1u << 2;
    GfxBuffer* vertices = VertexBuffer(1, 1024);
    GfxBuffer* otherVertices = VertexBuffer(1, 1024);
    GfxBuffer* indices = device->CreateIndexBuffer();
    device->UpdateBuffer(indices, 0, 0, 24, nullptr, 0);
    GfxBuffer* otherIndices = device->CreateIndexBuffer();
    device->UpdateBuffer(otherIndices, 0, 0, 24, nullptr, 0);

    VertexStream stream = {vertices, 16};
    GfxBuffer* index = indices;
    VertexDeclaration* drawn = declaration;
    uint32_t channels = kPositionChannel;
    const uint32_t* assigns = &channels;
    const DrawBuffersRange range = {0, 0, 6, 0, 0, 4, 1, 0};
    std::vector<std::string> sent;
    int draws = 0;
    const auto record = VertexInputCalls(sent, [&] { ++draws; });
    observe = record;
    const auto draw = [&]
    {
        sent.clear();
        draws = 0;
        device->DrawBuffers(index, &stream, 1, &range, 1, drawn, assigns);
        EXPECT_EQ(1, draws);
        return sent;
    };
    const auto name = [this](GfxBuffer* buffer) { return static_cast<uint64_t>(Buffer(buffer)->GetGLName()); };
    const auto attribute = [](uint64_t index, uint64_t buffer, uint64_t stride, uint64_t offset)
    { return GLCallText("attribute", {index, buffer, stride, offset}); };
    // Re-specifying a buffer the frame's draws read hands it another GL buffer.
    const auto renew = [&](GfxBuffer* buffer)
    {
        const uint64_t before = name(buffer);
        Buffer(buffer)->RecordUse();
        device->UpdateBuffer(buffer, buffer == vertices ? 1 : 0, 0, buffer == vertices ? 1024 : 24, nullptr, 0);
        ASSERT_NE(before, name(buffer));
    };

    const char* programSource = "#ifdef VERTEX\nin vec4 in_POSITION0;\nvoid main(){}\n#endif\n"
                                "#ifdef FRAGMENT\nvoid main(){}\n#endif\n";
    const char* colorProgramSource = "#ifdef VERTEX\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\nvoid main(){}\n"
                                     "#endif\n#ifdef FRAGMENT\nvoid main(){}\n#endif\n";
    GLSLGpuProgram* programs[2] = {};
    // Binding a program answers the driver's queries through the observer.
    const auto bind = [&](int which, const char* source)
    {
        programs[which] = BindProgram(source, strlen(source));
        observe = record;
    };

    EXPECT_EQ((std::vector<std::string>{"enable(0)", attribute(0, name(vertices), 16, 0),
                                        GLCallText("indices", {name(indices)})}),
              draw());
    EXPECT_EQ(std::vector<std::string>{}, draw()) << "repeated";

    struct Case
    {
        const char* what;
        std::function<void()> change;
        std::function<std::vector<std::string>()> expected;
    };
    const Case cases[] = {
        {"another vertex buffer", [&] { stream.buffer = otherVertices; },
         [&] { return std::vector<std::string>{attribute(0, name(otherVertices), 16, 0)}; }},
        {"the first vertex buffer again", [&] { stream.buffer = vertices; },
         [&] { return std::vector<std::string>{attribute(0, name(vertices), 16, 0)}; }},
        {"another stride", [&] { stream.stride = 20; },
         [&] { return std::vector<std::string>{attribute(0, name(vertices), 20, 0)}; }},
        {"another declaration", [&] { drawn = shiftedDeclaration; },
         [&] { return std::vector<std::string>{attribute(0, name(vertices), 20, 4)}; }},
        {"the first declaration again", [&] { drawn = declaration; },
         [&] { return std::vector<std::string>{attribute(0, name(vertices), 20, 0)}; }},
        {"the colour's channel too", [&] { channels = withColor; },
         [&] { return std::vector<std::string>{"enable(1)", attribute(1, name(vertices), 20, 12)}; }},
        {"the position's channel alone", [&] { channels = kPositionChannel; },
         [&] { return std::vector<std::string>{"disable(1)"}; }},
        {"another index buffer", [&] { index = otherIndices; },
         [&] { return std::vector<std::string>{GLCallText("indices", {name(otherIndices)})}; }},
        {"the first index buffer again", [&] { index = indices; },
         [&] { return std::vector<std::string>{GLCallText("indices", {name(indices)})}; }},
        {"the vertex buffer re-specified", [&] { renew(vertices); },
         [&] { return std::vector<std::string>{attribute(0, name(vertices), 20, 0)}; }},
        {"the index buffer re-specified", [&] { renew(indices); },
         [&] { return std::vector<std::string>{GLCallText("indices", {name(indices)})}; }},
        {"the vertex buffer written", [&]
         {
             const uint64_t before = name(vertices);
             Buffer(vertices)->RecordUse();
             ASSERT_NE(nullptr, device->BeginBufferWrite(vertices, 0, 0));
             device->EndBufferWrite(vertices, 1024);
             ASSERT_NE(before, name(vertices));
         },
         [&] { return std::vector<std::string>{attribute(0, name(vertices), 20, 0)}; }},
        {"a write the driver could not map", [&]
         {
             const uint64_t before = name(vertices);
             Buffer(vertices)->RecordUse();
             gl->Driver().mappedMemory = nullptr;
             EXPECT_EQ(nullptr, device->BeginBufferWrite(vertices, 0, 0));
             gl->Driver().mappedMemory = mapped;
             ASSERT_NE(before, name(vertices));
         },
         [&] { return std::vector<std::string>{attribute(0, name(vertices), 20, 0)}; }},
        // A staged write reaches its GL buffer at its end; the frame may draw the old contents
        // while the write is open.
        {"the vertex buffer written through its staging copy, drawn while the write was open", [&]
         {
             const uint64_t before = name(vertices);
             Buffer(vertices)->RecordUse();
             glCaps.hasMapBufferRange = false;
             ASSERT_NE(nullptr, device->BeginBufferWrite(vertices, 0, 0));
             draw();
             ASSERT_EQ(before, name(vertices));
             device->EndBufferWrite(vertices, 1024);
             glCaps.hasMapBufferRange = true;
             ASSERT_NE(before, name(vertices));
         },
         [&] { return std::vector<std::string>{attribute(0, name(vertices), 20, 0)}; }},
        {"the vertex buffer deleted and another made", [&]
         {
             device->DeleteBuffer(vertices);
             vertices = VertexBuffer(1, 1024);
             stream.buffer = vertices;
         },
         [&] { return std::vector<std::string>{attribute(0, name(vertices), 20, 0)}; }},
        {"the element binding moved", [&] { device->GetStateCache().BindElementArrayBuffer(0); },
         [&] { return std::vector<std::string>{GLCallText("indices", {name(indices)})}; }},
        {"the state cache reset, as a context change does",
         [&] { contexts.MakeCurrent(device->GetStateCache()); },
         [&]
         {
             return std::vector<std::string>{"enable(0)", attribute(0, name(vertices), 20, 0),
                                             GLCallText("indices", {name(indices)})};
         }},
        {"the program's channels, position alone", [&]
         {
             bind(0, programSource);
             assigns = nullptr;
         },
         [&] { return std::vector<std::string>{}; }},
        {"a program that reads the colour too", [&] { bind(1, colorProgramSource); },
         [&] { return std::vector<std::string>{"enable(1)", attribute(1, name(vertices), 20, 12)}; }},
        {"the position's program again", [&]
         {
             PreparedValuesWriter values;
             values.EndList();
             values.Textures({}).EndBuffers();
             device->BindPassPrograms(programs[0], &programParameters, values.Data(), values.Size());
         },
         [&] { return std::vector<std::string>{"disable(1)"}; }},
        // A buffer made after a deleted one, not yet given storage, has no GL name to bind. The
        // engine's allocator hands it the block the deleted one had, so that the draw names the
        // same address (the sanitizers' allocator holds freed blocks back, and gives another).
        {"the index buffer deleted and another made", [&]
         {
             device->DeleteBuffer(indices);
             indices = device->CreateIndexBuffer();
             index = indices;
         },
         [&] { return std::vector<std::string>{GLCallText("indices", {0})}; }},
        {"the new index buffer given storage", [&] { device->UpdateBuffer(indices, 0, 0, 24, nullptr, 0); },
         [&] { return std::vector<std::string>{GLCallText("indices", {name(indices)})}; }},
    };
    for (const Case& c : cases)
    {
        c.change();
        EXPECT_EQ(c.expected(), draw()) << c.what;
        EXPECT_EQ(std::vector<std::string>{}, draw()) << c.what << ", repeated";
    }
    ASSERT_TRUE(programs[0] != nullptr && programs[1] != nullptr);
    EXPECT_EQ(kPositionChannel, programs[0]->GetChannelMask());
    EXPECT_EQ(withColor, programs[1]->GetChannelMask());

    // The draws' buffers are marked as read in the frame they are drawn in, a repeated draw's too.
    const uint32_t frame = GetBufferPool()->GetFrame();
    EXPECT_EQ(frame, Buffer(vertices)->GetDataBuffer()->GetUseFrame());
    EXPECT_EQ(frame, Buffer(indices)->GetDataBuffer()->GetUseFrame());
    AdvanceBufferPoolFrame();
    EXPECT_EQ(std::vector<std::string>{}, draw()) << "a frame later";
    EXPECT_EQ(frame + 1, Buffer(vertices)->GetDataBuffer()->GetUseFrame());
    EXPECT_EQ(frame + 1, Buffer(indices)->GetDataBuffer()->GetUseFrame());
    EXPECT_EQ(frame, Buffer(otherVertices)->GetDataBuffer()->GetUseFrame()) << "not drawn since";
    observe = nullptr;
    device->DestroyGpuProgram(programs[0]);
    device->DestroyGpuProgram(programs[1]);
}

// A draw after BeforeDrawCall sends its model-view-projection once, before its draw calls: a
// repeated draw of one range and of two alike, and a draw without BeforeDrawCall, which prepares
// itself. A world set between BeforeDrawCall and the draw is the one drawn: its matrix goes after
// the first. Each matrix is read by its x translation, which row 0 of the device projection of an
// identity projection keeps as it is.
TEST_F(DeviceDrawOnDriver, ADrawAfterBeforeDrawCallSendsItsMatrixOnceAndTheWorldSetLastIsDrawn)
{
    programParameters.AddMatrixParam("glstate_matrix_mvp", 5, 0, 0, 4, 4, -1, nullptr);
    const char source[] = "#ifdef VERTEX\nin vec4 in_POSITION0;\nvoid main(){}\n#endif\n"
                          "#ifdef FRAGMENT\nvoid main(){}\n#endif\n";
    GLSLGpuProgram* program = BindProgram(source, sizeof(source) - 1);
    ASSERT_TRUE(program->IsSupported());
    const PositionDraw draw = MakePositionDraw();
    const DrawBuffersRange ranges[] = {{0, 0, 6, 0, 0, 4, 1, 0}, {0, 12, 6, 0, 0, 4, 1, 0}};
    device->SetViewMatrix(Matrix4x4f::kIdentity);
    device->SetProjectionMatrix(Matrix4x4f::kIdentity);
    const auto world = [](float x)
    {
        Matrix4x4f m = Matrix4x4f::kIdentity;
        m.Get(0, 3) = x;
        return m;
    };
    std::vector<std::string> sent;
    observe = [&](const RecordedGLCall& call)
    {
        if (call.name == "glUniformMatrix4fv")
            sent.push_back("mvp x " + std::to_string(reinterpret_cast<const float*>(call.args[3])[12]));
        else if (call.name == "glDrawElements")
            sent.push_back("draw");
    };
    struct Case
    {
        const char* what;
        float x;
        bool beforeDrawCall;
        float xAfterBeforeDrawCall; // 0: none set
        int rangeCount;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"the first draw", 1, true, 0, 1, {"mvp x 1.000000", "draw"}},
        {"a repeated draw", 2, true, 0, 1, {"mvp x 2.000000", "draw"}},
        {"another", 3, true, 0, 1, {"mvp x 3.000000", "draw"}},
        {"a world set after BeforeDrawCall", 4, true, 5, 1, {"mvp x 4.000000", "mvp x 5.000000", "draw"}},
        {"two ranges", 6, true, 0, 2, {"mvp x 6.000000", "draw", "draw"}},
        {"no BeforeDrawCall", 7, false, 0, 1, {"mvp x 7.000000", "draw"}},
        {"BeforeDrawCall again", 8, true, 0, 1, {"mvp x 8.000000", "draw"}},
    };
    for (const Case& c : cases)
    {
        sent.clear();
        device->SetWorldMatrix(world(c.x));
        if (c.beforeDrawCall)
            device->BeforeDrawCall();
        if (c.xAfterBeforeDrawCall != 0)
            device->SetWorldMatrix(world(c.xAfterBeforeDrawCall));
        device->DrawBuffers(draw.indices, &draw.stream, 1, ranges, c.rangeCount, draw.declaration, nullptr);
        EXPECT_EQ(c.expected, sent) << c.what;
    }
    observe = nullptr;
    device->DestroyGpuProgram(program);
}

// A repeated draw makes the call its range names, drawn as the first draw of its buffers was:
// indexed or not, with a base vertex or not, instanced (more than one instance, and the device
// draws instances) or not.
TEST_F(DeviceDrawOnDriver, RepeatedDrawsMakeTheCallTheirRangeNames)
{
    const PositionDraw draw = MakePositionDraw();
    struct Case
    {
        bool indexed;
        DrawBuffersRange range;
        bool instancing;
        std::string expected;
    };
    const uint64_t triangles = GL_TRIANGLES;
    const uint64_t shorts = GL_UNSIGNED_SHORT;
    const Case cases[] = {
        {true, {0, 12, 6, 0, 0, 4, 1, 0}, true, GLCallText("glDrawElements", {triangles, 6, shorts, 12})},
        {true, {0, 12, 6, 0, 0, 4, 0, 0}, true, GLCallText("glDrawElements", {triangles, 6, shorts, 12})},
        {true, {0, 12, 6, 4, 0, 4, 1, 0}, true, GLCallText("glDrawElementsBaseVertex", {triangles, 6, shorts, 12, 4})},
        {true, {0, 12, 6, 0, 0, 4, 3, 0}, true, GLCallText("glDrawElementsInstanced", {triangles, 6, shorts, 12, 3})},
        {true, {0, 12, 6, 4, 0, 4, 3, 0}, true,
         GLCallText("glDrawElementsInstancedBaseVertex", {triangles, 6, shorts, 12, 3, 4})},
        {true, {0, 12, 6, 0, 0, 4, 3, 0}, false, GLCallText("glDrawElements", {triangles, 6, shorts, 12})},
        {true, {3, 0, 4, 0, 0, 4, 1, 0}, true, GLCallText("glDrawElements", {GL_LINES, 4, shorts, 0})},
        {false, {0, 0, 0, 0, 2, 3, 1, 0}, true, GLCallText("glDrawArrays", {triangles, 2, 3})},
        {false, {0, 0, 0, 0, 2, 3, 5, 0}, true, GLCallText("glDrawArraysInstanced", {triangles, 2, 3, 5})},
        {false, {0, 0, 0, 0, 2, 3, 5, 0}, false, GLCallText("glDrawArrays", {triangles, 2, 3})},
    };
    std::string drawn;
    int draws = 0;
    observe = [&](const RecordedGLCall& call)
    {
        if (call.name.rfind("glDraw", 0) == 0)
        {
            drawn = GLCallText(call.name, call.args);
            ++draws;
        }
    };
    for (const Case& c : cases)
    {
        caps->hasInstancing = c.instancing;
        for (const char* which : {"first", "repeated", "repeated after BeforeDrawCall"})
        {
            if (strcmp(which, "repeated after BeforeDrawCall") == 0)
                device->BeforeDrawCall();
            draws = 0;
            device->DrawBuffers(c.indexed ? draw.indices : nullptr, &draw.stream, 1, &c.range, 1, draw.declaration,
                                &draw.channels);
            EXPECT_EQ(1, draws) << c.expected << ", " << which;
            EXPECT_EQ(c.expected, drawn) << which;
        }
    }
    caps->hasInstancing = true;
    // With no index buffer bound, a draw without one is not taken for an indexed draw of the name 0.
    device->GetStateCache().BindElementArrayBuffer(0);
    const DrawBuffersRange arrays = {0, 0, 0, 0, 2, 3, 1, 0};
    for (const char* which : {"first", "repeated", "repeated after BeforeDrawCall"})
    {
        if (strcmp(which, "repeated after BeforeDrawCall") == 0)
            device->BeforeDrawCall();
        draws = 0;
        device->DrawBuffers(nullptr, &draw.stream, 1, &arrays, 1, draw.declaration, &draw.channels);
        EXPECT_EQ(1, draws) << which;
        EXPECT_EQ(GLCallText("glDrawArrays", {triangles, 2, 3}), drawn) << "no index buffer bound, " << which;
    }
    observe = nullptr;
}

// Every draw counts what it drew, repeated ones too, and the draw that brings the count since the
// last submit to 65536 indices or more (times its instances) submits after its draw call, which
// starts the count again: 32768 twice reach it, 32767 twice do not; 16384 times 2 instances twice
// reach it, as do 16384 times 4 instances at once.
TEST_F(DeviceDrawOnDriver, ARepeatedDrawThatReachesTheSubmitCountSubmitsAfterItsDrawCall)
{
    ASSERT_EQ(65536u, GLStateCache::kSubmitAfterDrawnElements);
    const PositionDraw draw = MakePositionDraw();
    std::string calls;
    observe = [&](const RecordedGLCall& call)
    {
        if (call.name.rfind("glDraw", 0) == 0)
            calls += "d";
        else if (call.name == "glFlush")
            calls += "f";
    };
    struct Case
    {
        uint32_t indexCount;
        uint32_t instances;
        const char* expected;
    };
    const Case cases[] = {
        {32768, 1, "ddfddfd"},
        {32767, 1, "dddfdddf"},
        {16384, 2, "ddfddfd"},
        {16384, 4, "dfdfdf"},
    };
    for (const Case& c : cases)
    {
        // Each case starts on a count of zero.
        device->Flush();
        calls.clear();
        const DrawBuffersRange range = {0, 0, c.indexCount, 0, 0, 4, c.instances, 0};
        const size_t draws = strlen(c.expected) - std::count(c.expected, c.expected + strlen(c.expected), 'f');
        for (size_t i = 0; i < draws; ++i)
        {
            device->BeforeDrawCall();
            device->DrawBuffers(draw.indices, &draw.stream, 1, &range, 1, draw.declaration, &draw.channels);
        }
        EXPECT_EQ(c.expected, calls) << c.indexCount << " x" << c.instances;
    }
    observe = nullptr;
}

// The constant buffers bound for the draws are read by every draw: a repeated draw in a later
// frame records their GL buffers' use in that frame, as it does its own buffers', and so does one
// after new values replaced a GL buffer the frame had read (which a later write must not reuse);
// indexed or not.
TEST_F(DeviceDrawOnDriver, RepeatedDrawsRecordTheBoundConstantBuffersUseInTheirFrame)
{
    const PositionDraw draw = MakePositionDraw();
    device->CreateConstantBuffer(41, 16, nullptr);
    ConstantBufferState& buffers = device->GetConstantBufferState();
    ASSERT_EQ(0, buffers.Find(41, 2, 16));
    for (const bool indexed : {false, true})
    {
        SCOPED_TRACE(indexed ? "indexed" : "not indexed");
        const DrawBuffersRange range = {0, 0, indexed ? 6u : 0u, 0, 0, 3, 1, 0};
        GfxBuffer* const indices = indexed ? draw.indices : nullptr;
        for (int frame = 0; frame < 3; ++frame)
        {
            for (int repeat = 0; repeat < 2; ++repeat)
            {
                device->BeforeDrawCall();
                device->DrawBuffers(indices, &draw.stream, 1, &range, 1, draw.declaration, &draw.channels);
            }
            EXPECT_EQ(GetBufferPool()->GetFrame(), buffers.GetEntry(0).buffer->GetUseFrame()) << frame;
            EXPECT_EQ(GetBufferPool()->GetFrame(), Buffer(draw.vertices)->GetDataBuffer()->GetUseFrame()) << frame;
            const DataBufferGLES* read = buffers.GetEntry(0).buffer;
            const float values[4] = {1, 2, 3, static_cast<float>(frame)};
            device->CreateConstantBuffer(41, 16, values);
            device->BeforeDrawCall();
            device->DrawBuffers(indices, &draw.stream, 1, &range, 1, draw.declaration, &draw.channels);
            ASSERT_NE(read, buffers.GetEntry(0).buffer) << frame;
            EXPECT_EQ(GetBufferPool()->GetFrame(), buffers.GetEntry(0).buffer->GetUseFrame()) << frame;
            AdvanceBufferPoolFrame();
            EXPECT_NE(GetBufferPool()->GetFrame(), buffers.GetEntry(0).buffer->GetUseFrame()) << frame;
        }
    }
}

// A draw without a declaration draws nothing, as the first draw of its buffers would refuse it:
// on a device that has drawn nothing, and after a draw whose memo a buffer's rewrite forgot, with
// every other argument that draw's, prepared or not.
TEST_F(DeviceDrawOnDriver, ADrawWithoutADeclarationDrawsNothingWhateverTheMemoHeld)
{
    const DrawBuffersRange range = {0, 0, 6, 0, 0, 4, 1, 0};
    const uint32_t noChannels = 0;
    const auto drawCalls = [this]
    {
        size_t draws = 0;
        for (const RecordedGLCall& call : gl->Calls())
            draws += call.name.rfind("glDraw", 0) == 0 ? 1 : 0;
        return draws;
    };
    for (const bool prepared : {false, true})
    {
        if (prepared)
            device->BeforeDrawCall();
        gl->ClearCalls();
        device->DrawBuffers(nullptr, nullptr, 0, &range, 1, nullptr, &noChannels);
        EXPECT_EQ(0u, drawCalls()) << "nothing drawn before, prepared " << prepared;
    }
    const PositionDraw draw = MakePositionDraw();
    device->DrawBuffers(draw.indices, &draw.stream, 1, &range, 1, draw.declaration, &draw.channels);
    const uint16_t indices[12] = {};
    device->UpdateBuffer(draw.indices, 0, 0, sizeof(indices), indices, 0);
    for (const bool prepared : {false, true})
    {
        if (prepared)
            device->BeforeDrawCall();
        gl->ClearCalls();
        device->DrawBuffers(draw.indices, &draw.stream, 1, &range, 1, nullptr, &draw.channels);
        EXPECT_EQ(0u, drawCalls()) << "after a forgotten draw, prepared " << prepared;
    }
    // The draw with its declaration draws again.
    gl->ClearCalls();
    device->DrawBuffers(draw.indices, &draw.stream, 1, &range, 1, draw.declaration, &draw.channels);
    EXPECT_EQ(1u, drawCalls());
}

// A repeated draw that would be its draw call alone still serves what turned pending after its
// preparation: in each new frame it records its buffers' use in that frame (a whole prepare
// between the frame step and the draw too, and from a pool that tells the device nothing of its
// frames, whose memos take the whole path); after the state cache
// was reset (as a context change does) it binds its vertex input and index buffer again; while a random-write
// target is set each draw binds it; a texture the draws wrote as an image, bound for sampling
// after BeforeDrawCall, makes the draw wait for the fetch barrier before its draw call, and the
// repeat after that is its draw call alone again.
TEST_F(DeviceDrawOnDriver, ARepeatedDrawServesWhatTurnedPendingAfterItsPreparation)
{
    CreateTextureIdMap();
    GLComputeState& compute = device->GetComputeState();
    compute.Init(device->GetStateCache(), const_cast<GLRenderStateBlock&>(device->GetRenderStateBlock()), true);
    device->RegisterNativeTexture(7, 91, 2);
    const PositionDraw draw = MakePositionDraw();
    const DrawBuffersRange range = {0, 0, 6, 0, 0, 4, 1, 0};
    const auto drawAgain = [&]
    { device->DrawBuffers(draw.indices, &draw.stream, 1, &range, 1, draw.declaration, &draw.channels); };
    const auto repeat = [&]
    {
        device->BeforeDrawCall();
        drawAgain();
    };
    const auto barrierAndDrawCalls = [this]
    {
        std::vector<std::string> calls;
        for (const RecordedGLCall& call : gl->Calls())
            if (call.name == "glMemoryBarrier" || call.name.rfind("glDraw", 0) == 0)
                calls.push_back(GLCallText(call.name, call.args));
        return calls;
    };
    const std::string drawCall = GLCallText("glDrawElements", {GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, 0});

    repeat();
    repeat();
    uint32_t* word = const_cast<uint32_t*>(&device->GetRenderStateBlock().matrixDirtyFlags);
    ASSERT_EQ(word, GetBufferPool()->GetFrameFlags());
    for (int frame = 0; frame < 4; ++frame)
    {
        if (frame == 2)
        {
            // Its memo is made again with the pool telling no device.
            GetBufferPool()->SetFrameFlags(nullptr);
            contexts.MakeCurrent(device->GetStateCache());
            repeat();
            repeat();
        }
        AdvanceBufferPoolFrame();
        // Nothing bound, again: the whole prepare.
        if (frame == 1)
            device->BindPassPrograms(nullptr, nullptr, nullptr, 0);
        const uint32_t now = GetBufferPool()->GetFrame();
        ASSERT_NE(now, Buffer(draw.indices)->GetDataBuffer()->GetUseFrame());
        repeat();
        EXPECT_EQ(now, Buffer(draw.indices)->GetDataBuffer()->GetUseFrame()) << frame;
        EXPECT_EQ(now, Buffer(draw.vertices)->GetDataBuffer()->GetUseFrame()) << frame;
    }
    GetBufferPool()->SetFrameFlags(word);
    for (int reset = 0; reset < 2; ++reset)
    {
        device->BeforeDrawCall();
        contexts.MakeCurrent(device->GetStateCache());
        gl->ClearCalls();
        drawAgain();
        EXPECT_EQ((std::vector<std::string>{
                      GLCallText("glBindBuffer", {GL_ARRAY_BUFFER, Buffer(draw.vertices)->GetGLName()}),
                      GLCallText("glBindBuffer", {GL_ELEMENT_ARRAY_BUFFER, Buffer(draw.indices)->GetGLName()})}),
                  Named("glBindBuffer"))
            << "after a reset, " << reset;
        EXPECT_EQ(1u, Count("glVertexAttribPointer")) << reset;
        gl->ClearCalls();
        repeat();
        EXPECT_EQ(std::vector<std::string>{drawCall}, barrierAndDrawCalls()) << "the repeat after it, " << reset;
        EXPECT_EQ(0u, Count("glBindBuffer")) << reset;
    }

    // The texture written as an image by the draws, each of which binds it, then the draws without
    // random-write targets.
    device->SetRandomWriteTargetTexture(0, 7);
    repeat();
    for (int i = 0; i < 2; ++i)
    {
        device->BeforeDrawCall();
        gl->ClearCalls();
        drawAgain();
        EXPECT_EQ(1u, Count("glBindImageTexture")) << "a draw with the target set, " << i;
    }
    device->ClearRandomWriteTargets();
    repeat();
    gl->ClearCalls();
    repeat();
    EXPECT_EQ(std::vector<std::string>{drawCall}, barrierAndDrawCalls()) << "before the bind";
    const GfxTextureBinding binding = {3, 0, 7};
    gl->ClearCalls();
    device->BeforeDrawCall();
    device->SetTextures(0, 1, &binding);
    drawAgain();
    EXPECT_EQ((std::vector<std::string>{GLCallText("glMemoryBarrier", {GL_TEXTURE_FETCH_BARRIER_BIT}), drawCall}),
              barrierAndDrawCalls())
        << "the draw after the bind";
    gl->ClearCalls();
    repeat();
    EXPECT_EQ(std::vector<std::string>{drawCall}, barrierAndDrawCalls()) << "the repeat after it";

    device->UnregisterNativeTexture(7);
    compute.Release();
    DestroyNativeTextureMap();
}

// A prepared repeated indexed draw binds again what other code changed of GL's vertex input
// through the state cache, before its BeforeDrawCall (one that sends the matrices alone, and one
// that prepares in full) or between it and the draw: an attribute
// re-pointed, disabled or enabled, the element binding moved; the repeat after it is its draw call
// alone again. What GL is left pointing at is read from the calls: each attribute with the array
// buffer bound when it was set.
TEST_F(DeviceDrawOnDriver, APreparedRepeatedDrawBindsAgainTheVertexInputOthersChanged)
{
    const PositionDraw draw = MakePositionDraw();
    const DrawBuffersRange range = {0, 0, 6, 0, 0, 4, 1, 0};
    GLStateCache& cache = device->GetStateCache();
    const uint64_t vertices = Buffer(draw.vertices)->GetGLName();
    const uint64_t indices = Buffer(draw.indices)->GetGLName();
    std::vector<std::string> sent;
    observe = VertexInputCalls(sent, [&] { sent.push_back("draw"); });
    const auto drawAgain = [&]
    { device->DrawBuffers(draw.indices, &draw.stream, 1, &range, 1, draw.declaration, &draw.channels); };
    const std::string ownAttribute = GLCallText("attribute", {0, vertices, 12, 0});
    struct Case
    {
        const char* what;
        void (*change)(GLStateCache&);
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"attribute 0 re-pointed", [](GLStateCache& c) { c.SetVertexAttribute(0, 77, 0, 2, 0, 16, 4); },
         {ownAttribute, "draw"}},
        {"attribute 0 disabled", [](GLStateCache& c) { c.DisableVertexAttribute(0); },
         {GLCallText("enable", {0}), "draw"}},
        {"attribute 1 enabled", [](GLStateCache& c) { c.SetVertexAttribute(1, 77, 0, 2, 0, 16, 4); },
         {GLCallText("disable", {1}), "draw"}},
        {"the element binding moved", [](GLStateCache& c) { c.BindElementArrayBuffer(0); },
         {GLCallText("indices", {indices}), "draw"}},
    };
    enum When
    {
        kBeforeBeforeDrawCall,
        kBeforeAWholePrepare,
        kAfterBeforeDrawCall,
    };
    const char* const whenNames[] = {", before BeforeDrawCall", ", before a whole prepare", ", after BeforeDrawCall"};
    for (const When when : {kBeforeBeforeDrawCall, kBeforeAWholePrepare, kAfterBeforeDrawCall})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + whenNames[when]);
            device->BeforeDrawCall();
            drawAgain();
            device->BeforeDrawCall();
            sent.clear();
            drawAgain();
            ASSERT_EQ(std::vector<std::string>{"draw"}, sent) << "the repeat before the change";
            if (when != kAfterBeforeDrawCall)
                c.change(cache);
            if (when == kBeforeAWholePrepare)
                device->ForgetDrawPrepare();
            device->BeforeDrawCall();
            if (when == kAfterBeforeDrawCall)
                c.change(cache);
            sent.clear();
            drawAgain();
            EXPECT_EQ(c.expected, sent);
            device->BeforeDrawCall();
            sent.clear();
            drawAgain();
            EXPECT_EQ(std::vector<std::string>{"draw"}, sent) << "the repeat after it";
        }
    }
    observe = nullptr;
}

// A prepared draw of one stream after prepared repeats of two with the same declaration, index
// buffer and first stream is no repeat of theirs: it binds the colour its second stream gave
// anew, and its own repeat after it is its draw call alone; the draw of two streams after it binds
// the second stream's colour again.
TEST_F(DeviceDrawOnDriver, APreparedDrawOfOneStreamAfterDrawsOfTwoBindsWhatTheSecondGave)
{
    PositionLayout layout;
    layout.channels[2] = VertexChannelLayout{1, 0, 2, 4};
    VertexDeclaration* declaration = device->GetVertexDeclaration(&layout);
    GfxBuffer* vertices = VertexBuffer(0, 1024);
    GfxBuffer* colors = VertexBuffer(0, 1024);
    GfxBuffer* indices = device->CreateIndexBuffer();
    device->UpdateBuffer(indices, 0, 0, 24, nullptr, 0);
    const VertexStream streams[2] = {{vertices, 12}, {colors, 4}};
    const uint32_t channels = kPositionChannel | 1u << 2;
    const DrawBuffersRange range = {0, 0, 6, 0, 0, 4, 1, 0};
    std::vector<std::string> sent;
    observe = VertexInputCalls(sent, [&] { sent.push_back("draw"); });
    const auto drawStreams = [&](int count)
    {
        device->BeforeDrawCall();
        sent.clear();
        device->DrawBuffers(indices, streams, count, &range, 1, declaration, &channels);
        return sent;
    };
    const std::vector<std::string> drawAlone = {"draw"};
    drawStreams(2);
    ASSERT_EQ(drawAlone, drawStreams(2)) << "a repeat of two streams";
    const std::vector<std::string> oneStream = drawStreams(1);
    // Without its stream the colour reads the device's default values.
    const VertexStream defaults = device->GetDefaultVertexBuffer(0, 4);
    ASSERT_NE(nullptr, defaults.buffer);
    const uint64_t defaultsName = Buffer(defaults.buffer)->GetGLName();
    EXPECT_EQ((std::vector<std::string>{GLCallText("attribute", {1, defaultsName, defaults.stride, 0}), "draw"}),
              oneStream)
        << "the colour bound anew";
    EXPECT_EQ(drawAlone, drawStreams(1)) << "a repeat of one stream";
    const uint64_t colorName = Buffer(colors)->GetGLName();
    EXPECT_EQ((std::vector<std::string>{GLCallText("attribute", {1, colorName, 4, 0}), "draw"}), drawStreams(2))
        << "two streams again";
    EXPECT_EQ(drawAlone, drawStreams(2)) << "a repeat of two streams again";
    observe = nullptr;
}

TEST_F(DeviceDrawOnDriver, StatisticsCountPrimitivesByTopologyAndInstances)
{
    struct Case
    {
        int topology;
        uint32_t instances;
        int32_t primitives;
    };
    const Case cases[] = {{0, 0, 4}, {0, 3, 12}, {1, 1, 10}, {2, 1, 6}, {3, 1, 6}, {4, 1, 11}, {5, 2, 24}};
    PositionLayout layout;
    VertexDeclaration* declaration = device->GetVertexDeclaration(&layout);
    GfxBuffer* vertices = VertexBuffer(0, 1024);
    GfxBuffer* indices = device->CreateIndexBuffer();
    device->UpdateBuffer(indices, 0, 0, 24, nullptr, 0);
    const VertexStream stream = {vertices, 12};
    const uint32_t channels = kPositionChannel;
    for (const Case& c : cases)
    {
        device->GetFrameStats().ResetFrameCounters();
        device->GetFrameStats().timingActive = 1;
        const DrawBuffersRange ranges[] = {{c.topology, 0, 12, 0, 0, 9, c.instances, 0},
                                           {c.topology, 0, 12, 0, 0, 9, c.instances, 0}};
        device->DrawBuffers(indices, &stream, 1, ranges, 2, declaration, &channels);
        const GfxDeviceStats& stats = device->GetFrameStats();
        const int32_t instances = c.instances == 0 ? 1 : static_cast<int32_t>(c.instances);
        EXPECT_EQ(2, stats.counters[kGfxStatsDrawCalls]) << c.topology;
        EXPECT_EQ(1, stats.counters[kGfxStatsBatches]) << c.topology;
        EXPECT_EQ(2 * c.primitives, stats.counters[kGfxStatsPrimitives]) << c.topology << " x" << c.instances;
        EXPECT_EQ(2 * 9 * instances, stats.counters[kGfxStatsVertices]) << c.topology;
    }
    // Repeated draws of one range after BeforeDrawCall are counted too, each a batch; only while the
    // statistics run.
    const DrawBuffersRange range = {0, 0, 12, 0, 0, 9, 1, 0};
    for (uint8_t active : {1, 0})
    {
        device->GetFrameStats().ResetFrameCounters();
        device->GetFrameStats().timingActive = active;
        for (int draw = 0; draw < 3; ++draw)
        {
            device->BeforeDrawCall();
            device->DrawBuffers(indices, &stream, 1, &range, 1, declaration, &channels);
        }
        EXPECT_EQ(active * 3, device->GetFrameStats().counters[kGfxStatsDrawCalls]);
        EXPECT_EQ(active * 3, device->GetFrameStats().counters[kGfxStatsBatches]);
        EXPECT_EQ(active * 12, device->GetFrameStats().counters[kGfxStatsPrimitives]);
    }
}

TEST_F(DeviceDrawOnDriver, ProceduralDrawsNeedTheirBuffers)
{
    device->DrawProceduralIndexed(0, nullptr, 6, 1);
    device->DrawProceduralIndirect(0, 0, 0);
    device->DrawProceduralIndirect(0, 77, 0);
    device->DrawProceduralIndexedIndirect(0, nullptr, 77, 0);
    EXPECT_EQ(0u, Count("glDrawElements") + Count("glDrawArraysIndirect") + Count("glDrawElementsIndirect"));

    GfxBuffer* indices = device->CreateIndexBuffer();
    device->UpdateBuffer(indices, 0, 0, 12, nullptr, 0);
    device->DrawProceduralIndexed(0, indices, 6, 1);
    EXPECT_EQ(std::vector<std::string>{GLCallText("glDrawElements", {GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, 0})},
              Named("glDrawElements"));
    device->DrawProcedural(3, 8, 1);
    EXPECT_EQ(std::vector<std::string>{GLCallText("glDrawArrays", {GL_LINES, 0, 8})}, Named("glDrawArrays"));
}

TEST_F(DeviceDrawOnDriver, AnIndirectDrawWaitsForTheDispatchThatWroteItsArguments)
{
    GLComputeState& compute = device->GetComputeState();
    compute.Init(device->GetStateCache(), const_cast<GLRenderStateBlock&>(device->GetRenderStateBlock()), true);
    compute.CreateComputeBuffer(5, 4, 4, kComputeBufferIndirectArguments);
    ASSERT_NE(nullptr, compute.FindComputeBuffer(5));
    // The buffer is written by a kernel (bound for writing), then read as draw arguments.
    compute.BindStorageBuffer(5, 0, -1, -1, true, true);
    // What the dispatch does after binding its writable buffers.
    compute.FlushBarriers();
    gl->ClearCalls();
    device->DrawProceduralIndirect(0, 5, 16);
    std::vector<uint64_t> barriers;
    for (const RecordedGLCall& call : gl->Calls())
        if (call.name == "glMemoryBarrier")
            barriers.push_back(call.args[0]);
    ASSERT_EQ(1u, barriers.size());
    EXPECT_NE(0u, barriers[0] & GL_COMMAND_BARRIER_BIT);
    EXPECT_EQ(1u, Count("glDrawArraysIndirect"));
    // Read again without a new write: no barrier.
    gl->ClearCalls();
    device->DrawProceduralIndirect(0, 5, 16);
    EXPECT_EQ(0u, Count("glMemoryBarrier"));
    compute.Release();
}

// A texture a draw wrote as a random-write image: binding it for sampling makes the next draw
// wait for the fetch barrier, once; an upload into it waits for the update barrier before the
// upload reaches GL (a pending bit would never be flushed: draws flush only what they read).
TEST_F(DeviceDrawOnDriver, TexturesWrittenAsImagesWaitBeforeSamplingAndUploads)
{
    CreateTextureIdMap();
    GLComputeState& compute = device->GetComputeState();
    compute.Init(device->GetStateCache(), const_cast<GLRenderStateBlock&>(device->GetRenderStateBlock()), true);
    device->RegisterNativeTexture(7, 91, 2);
    const auto writeAsImage = [this] {
        device->SetRandomWriteTargetTexture(0, 7);
        device->PrepareDraw();
        device->ClearRandomWriteTargets();
        gl->ClearCalls();
    };
    const auto barrierAndUploadCalls = [this] {
        std::vector<std::string> calls;
        for (const RecordedGLCall& call : gl->Calls())
            if (call.name == "glMemoryBarrier" || call.name == "glTexSubImage2D")
                calls.push_back(call.name == "glMemoryBarrier" ? GLCallText(call.name, call.args) : call.name);
        return calls;
    };

    writeAsImage();
    const GfxTextureBinding binding = {3, 0, 7};
    device->SetTextures(0, 1, &binding);
    EXPECT_EQ(0u, Count("glMemoryBarrier"));
    device->PrepareDraw();
    EXPECT_EQ(std::vector<std::string>{GLCallText("glMemoryBarrier", {GL_TEXTURE_FETCH_BARRIER_BIT})},
              Named("glMemoryBarrier"));
    gl->ClearCalls();
    device->SetTextures(0, 1, &binding);
    device->PrepareDraw();
    EXPECT_EQ(0u, Count("glMemoryBarrier"));

    writeAsImage();
    const uint8_t pixels[16] = {};
    device->UploadTextureSubData2D(7, pixels, sizeof(pixels), 0, 0, 0, 2, 2, kTexFormatRGBA32, 0);
    EXPECT_EQ((std::vector<std::string>{GLCallText("glMemoryBarrier", {GL_TEXTURE_UPDATE_BARRIER_BIT}),
                                        "glTexSubImage2D"}),
              barrierAndUploadCalls());
    gl->ClearCalls();
    device->UploadTextureSubData2D(7, pixels, sizeof(pixels), 0, 0, 0, 2, 2, kTexFormatRGBA32, 0);
    EXPECT_EQ(std::vector<std::string>{"glTexSubImage2D"}, barrierAndUploadCalls());

    device->UnregisterNativeTexture(7);
    compute.Release();
    DestroyNativeTextureMap();
}

TEST_F(DeviceDrawOnDriver, DynamicGeometryChunksAreUploadedAndDrawn)
{
    DynamicGeometry* geometry = device->GetDynamicGeometry();
    ASSERT_NE(nullptr, geometry);
    DynamicGeometryChunk chunk;
    ASSERT_TRUE(geometry->BeginWrite(12, 3, 3, 0, chunk));
    memset(chunk.vertices, 0, 36);
    const uint16_t triangle[3] = {0, 1, 2};
    memcpy(chunk.indices, triangle, sizeof(triangle));
    geometry->EndWrite(chunk, 3, 3);
    PositionLayout layout;
    const uint32_t channels = kPositionChannel;
    gl->ClearCalls();
    geometry->DrawChunk(chunk, &channels, 0, device->GetVertexDeclaration(&layout), nullptr, 0);
    EXPECT_EQ(std::vector<std::string>{GLCallText("glDrawElements", {GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0})},
              Named("glDrawElements"));
    EXPECT_EQ(1u, Count("glVertexAttribPointer"));
}

TEST_F(DeviceDrawOnDriver, TheStateSlotsReachTheStateObjects)
{
    GfxRasterState raster;
    raster.cullMode = 2;
    raster.depthBias = 1;
    device->SetGlobalDepthBias(0.5f, 0.0f);
    device->SetRasterState(device->CreateRasterState(raster));
    EXPECT_EQ(1, device->GetStateObjects().GetCurrentRasterState()->depthBias);
    device->SetForceCullMode(0);
    EXPECT_EQ(0, device->GetStateObjects().GetCurrentRasterState()->cullMode);
    EXPECT_EQ(0, device->GetForceCullMode());
    gl->ClearCalls();
    device->SetUserBackfaceMode(true);
    device->SetBackfaceMode(true);
    EXPECT_EQ((std::vector<std::string>{GLCallText("glFrontFace", {GL_CCW}), GLCallText("glFrontFace", {GL_CW})}),
              Named("glFrontFace"));
    device->SetViewport(GfxRectInt{1, 2, 30, 40});
    EXPECT_EQ(30, device->GetViewport().width);
    EXPECT_FALSE(device->IsShaderActive(0));
}

TEST_F(DeviceDrawOnDriver, TheBoundProgramsChannelsAreTheVertexInputsUsedAndDrawn)
{
    const char source[] = "#ifdef VERTEX\nin vec4 in_POSITION0;\nin vec2 in_TEXCOORD0;\nvoid main(){}\n#endif\n"
                          "#ifdef FRAGMENT\nvoid main(){}\n#endif\n";
    EXPECT_FALSE(device->IsShaderActive(0));
    GLSLGpuProgram* program = BindProgram(source, sizeof(source) - 1);
    ASSERT_TRUE(program->IsSupported());
    const bool expected[kVertexChannelCount] = {true, false, false, true, false, false, false, false};
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
    {
        EXPECT_EQ(expected[channel], device->IsShaderActive(channel)) << channel;
        EXPECT_EQ(expected[channel] ? 1 : 0, device->IsVertexInputUsed(channel)) << channel;
    }
    EXPECT_EQ(0, device->IsVertexInputUsed(40));
    EXPECT_FALSE(device->IsShaderActive(-1));
    EXPECT_FALSE(device->IsShaderActive(40));

    // Without a pass word the draw binds the program's channels: position and texture coordinate 0
    // become attributes 0 and 1.
    PositionLayout layout;
    layout.channels[3] = VertexChannelLayout{0, 12, 0, 2};
    layout.channels[2] = VertexChannelLayout{0, 20, 2, 4};
    GfxBuffer* vertices = VertexBuffer(0, 1024);
    const VertexStream stream = {vertices, 24};
    const DrawBuffersRange range = {0, 0, 0, 0, 0, 3, 1, 0};
    gl->ClearCalls();
    device->DrawBuffers(nullptr, &stream, 1, &range, 1, device->GetVertexDeclaration(&layout), nullptr);
    std::vector<std::string> attributes;
    for (const RecordedGLCall& call : gl->Calls())
        if (call.name == "glVertexAttribPointer")
            attributes.push_back(GLCallText("attribute", {call.args[0], call.args[1], call.args[5]}));
    EXPECT_EQ((std::vector<std::string>{GLCallText("attribute", {0, 3, 0}), GLCallText("attribute", {1, 2, 12})}),
              attributes);

    device->DestroyGpuProgram(program);
    EXPECT_FALSE(device->IsShaderActive(0));
    EXPECT_EQ(0, device->IsVertexInputUsed(0));
}

// A topology the bound program's geometry stage does not take is reported once, and drawn; a program
// without a geometry stage reports nothing, whatever its draws' topologies, and so does a geometry
// program bound after the report. Each case draws one range (a repeated draw) and two (the whole
// path).
TEST_F(DeviceDrawOnDriver, ATopologyTheGeometryStageDoesNotTakeIsReportedOnceAndDrawn)
{
    const char plainSource[] = "#ifdef VERTEX\nin vec4 in_POSITION0;\nvoid main(){}\n#endif\n"
                               "#ifdef FRAGMENT\nvoid main(){}\n#endif\n";
    const char geometrySource[] = "#ifdef VERTEX\nin vec4 in_POSITION0;\nvoid main(){}\n#endif\n"
                                  "#ifdef FRAGMENT\nvoid main(){}\n#endif\n#ifdef GEOMETRY\nvoid main(){}\n#endif\n";
    PositionLayout layout;
    VertexDeclaration* declaration = device->GetVertexDeclaration(&layout);
    GfxBuffer* vertices = VertexBuffer(0, 1024);
    const VertexStream stream = {vertices, 12};
    const char message[] = "The given primitive topology does not match with the topology expected by the geometry shader";
    struct Case
    {
        const char* bind; // null: the program bound before
        int topology;
        int reports;
    };
    // Without a geometry stage lines and points report nothing; with one that takes triangles,
    // triangles match, lines do not (reported by the case's first draw, once), points neither
    // (reported already), nor lines again; nor lines for the program bound after.
    const Case cases[] = {{plainSource, 3, 0}, {nullptr, 5, 0}, {geometrySource, 0, 0}, {nullptr, 3, 1},
                          {nullptr, 5, 0},     {nullptr, 3, 0}, {geometrySource, 3, 0}};
    std::vector<GLSLGpuProgram*> programs;
    for (const Case& c : cases)
    {
        if (c.bind != nullptr)
        {
            programs.push_back(BindProgram(c.bind, strlen(c.bind), GL_TRIANGLES));
            ASSERT_TRUE(programs.back()->IsSupported());
            ASSERT_EQ(c.bind == geometrySource, programs.back()->HasGeometry());
        }
        for (int rangeCount : {1, 2})
        {
            LogCapture log;
            gl->ClearCalls();
            const DrawBuffersRange ranges[] = {{c.topology, 0, 0, 0, 0, 6, 1, 0}, {c.topology, 0, 0, 0, 0, 6, 1, 0}};
            device->DrawBuffers(nullptr, &stream, 1, ranges, rangeCount, declaration, nullptr);
            EXPECT_EQ(rangeCount == 1 ? c.reports : 0, log.Count(message)) << c.topology << " x" << rangeCount;
            EXPECT_EQ(static_cast<size_t>(rangeCount), Count("glDrawArrays")) << c.topology;
        }
    }
    for (GLSLGpuProgram* program : programs)
        device->DestroyGpuProgram(program);
}

// Prepared repeats of one indexed draw check the topology too: under a geometry program that
// takes triangles, triangles report nothing, and the first repeat of lines reports the mismatch,
// once, each draw drawn.
TEST_F(DeviceDrawOnDriver, PreparedRepeatsOfAnIndexedDrawCheckTheGeometryTopology)
{
    const char geometrySource[] = "#ifdef VERTEX\nin vec4 in_POSITION0;\nvoid main(){}\n#endif\n"
                                  "#ifdef FRAGMENT\nvoid main(){}\n#endif\n#ifdef GEOMETRY\nvoid main(){}\n#endif\n";
    const char message[] = "The given primitive topology does not match with the topology expected by the geometry shader";
    const PositionDraw draw = MakePositionDraw();
    GLSLGpuProgram* program = BindProgram(geometrySource, strlen(geometrySource), GL_TRIANGLES);
    ASSERT_TRUE(program->HasGeometry());
    const struct
    {
        int topology;
        int reports;
    } cases[] = {{0, 0}, {3, 1}, {3, 0}};
    for (const auto& c : cases)
    {
        LogCapture log;
        gl->ClearCalls();
        const DrawBuffersRange range = {c.topology, 0, 6, 0, 0, 6, 1, 0};
        for (int repeat = 0; repeat < 2; ++repeat)
        {
            device->BeforeDrawCall();
            device->DrawBuffers(draw.indices, &draw.stream, 1, &range, 1, draw.declaration, &draw.channels);
        }
        EXPECT_EQ(c.reports, log.Count(message)) << c.topology;
        EXPECT_EQ(2u, Count("glDrawElements")) << c.topology;
    }
    device->DestroyGpuProgram(program);
}

// Either tessellation stage makes the draws patches; a program of neither draws its topology.
TEST_F(DeviceDrawOnDriver, ProgramsWithEitherTessellationStageDrawPatches)
{
    const char vertexAndFragment[] = "#ifdef VERTEX\nin vec4 in_POSITION0;\nvoid main(){}\n#endif\n"
                                     "#ifdef FRAGMENT\nvoid main(){}\n#endif\n";
    const std::string hull = "#ifdef HULL\nvoid main(){}\n#endif\n";
    const std::string domain = "#ifdef DOMAIN\nvoid main(){}\n#endif\n";
    struct Case
    {
        const char* name;
        std::string stages;
        uint64_t mode;
    };
    const Case cases[] = {
        {"hull and domain", hull + domain, GL_PATCHES},
        {"domain only", domain, GL_PATCHES},
        {"hull only", hull, GL_PATCHES},
        {"neither", "", GL_TRIANGLES},
    };
    ASSERT_TRUE(glCaps.hasTessellation);
    PositionLayout layout;
    VertexDeclaration* declaration = device->GetVertexDeclaration(&layout);
    GfxBuffer* vertices = VertexBuffer(0, 1024);
    const VertexStream stream = {vertices, 12};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string source = vertexAndFragment + c.stages;
        GLSLGpuProgram* program = BindProgram(source.c_str(), source.size());
        ASSERT_TRUE(program->IsSupported());
        gl->ClearCalls();
        // The second draw repeats the first, prepared.
        const DrawBuffersRange range = {0, 0, 0, 0, 0, 3, 1, 0};
        device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, nullptr);
        device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, nullptr);
        EXPECT_EQ(std::vector<std::string>(2, GLCallText("glDrawArrays", {c.mode, 0, 3})), Named("glDrawArrays"));
        device->DestroyGpuProgram(program);
    }
    device->DeleteBuffer(vertices);
}

// A prepared repeated indexed draw draws patches once a tessellated program is current, made so
// after the preparation by the state cache alone (as a program without the device's hook is), in
// the repeats prepared with it too; triangles again after a program without tessellation.
TEST_F(DeviceDrawOnDriver, PreparedRepeatedDrawsDrawPatchesWhileATessellatedProgramIsCurrent)
{
    const PositionDraw draw = MakePositionDraw();
    const DrawBuffersRange range = {0, 0, 6, 0, 0, 4, 1, 0};
    const std::string triangles = GLCallText("glDrawElements", {GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, 0});
    const std::string patches = GLCallText("glDrawElements", {GL_PATCHES, 6, GL_UNSIGNED_SHORT, 0});
    GLStateCache& cache = device->GetStateCache();
    struct Case
    {
        const char* what;
        std::function<void()> afterPrepare;
        std::string expected;
    };
    const Case cases[] = {
        {"the first draw", [] {}, triangles},
        {"its repeat", [] {}, triangles},
        {"a tessellated program made current", [&] { cache.UseProgram(77, true); }, patches},
        {"a repeat prepared with it", [] {}, patches},
        {"another repeat", [] {}, patches},
        {"a program without tessellation made current", [&] { cache.UseProgram(78, false); }, triangles},
        {"a repeat prepared with it", [] {}, triangles},
    };
    for (const Case& c : cases)
    {
        device->BeforeDrawCall();
        c.afterPrepare();
        gl->ClearCalls();
        device->DrawBuffers(draw.indices, &draw.stream, 1, &range, 1, draw.declaration, &draw.channels);
        EXPECT_EQ(std::vector<std::string>{c.expected}, Named("glDrawElements")) << c.what;
    }
}

TEST_F(DeviceDrawOnDriver, FlushFinishAndBufferLabelsReachGL)
{
    device->Flush();
    device->FinishRendering();
    EXPECT_EQ(std::vector<std::string>{GLCallText("glFlush")}, Named("glFlush"));
    EXPECT_EQ(std::vector<std::string>{GLCallText("glFinish")}, Named("glFinish"));
    GfxBuffer* buffer = VertexBuffer(0, 16);
    const uint64_t name = static_cast<uint64_t>(device->GetNativeVertexBufferPointer(buffer));
    EXPECT_NE(0u, name);
    EXPECT_EQ(0, device->GetNativeIndexBufferPointer(nullptr));
    glCaps.hasDebugLabel = true;
    glCaps.hasDebugOutput = true;
    gl->ClearCalls();
    device->SetBufferName(buffer, "mesh");
    ASSERT_EQ(1u, gl->Calls().size());
    EXPECT_EQ("glObjectLabel", gl->Calls()[0].name);
    EXPECT_EQ(name, gl->Calls()[0].args[1]);
}

TEST_F(DeviceDrawOnDriver, TheDefaultTargetFormatsComeFromTheCapabilities)
{
    struct Case
    {
        int defaultFormat;
        bool halfSupported;
        int hdrFormat;
    };
    const Case cases[] = {{7, true, 2}, {7, false, 7}, {0, false, 0}};
    for (const Case& c : cases)
    {
        glCaps.defaultRenderTextureFormat = c.defaultFormat;
        caps->supportsRenderTextureFormat[2] = c.halfSupported ? 1 : 0;
        EXPECT_EQ(c.defaultFormat, device->GetDefaultRTFormat());
        EXPECT_EQ(c.hdrFormat, device->GetDefaultHDRRTFormat()) << c.defaultFormat << c.halfSupported;
    }
}

// The cube's vertices (position, normal, uv0: 32 bytes) through the shared layout registry: the
// layout's declaration is the device's own declaration of its channels, and a draw that also
// reads colours gets the white default stream the declaration numbers after the cube's stream.
TEST_F(DeviceDrawOnDriver, TheCubesSharedLayoutDrawsThroughItsDeclarationWithDefaultColours)
{
    GraphicsCaps& globalCaps = *GetGraphicsCaps();
    const int savedMask = globalCaps.defaultVertexChannelMask;
    EXPECT_EQ(134, caps->defaultVertexChannelMask) << "the OpenGL device supplies normals, colours and tangents";
    globalCaps.defaultVertexChannelMask = caps->defaultVertexChannelMask;
    InstallVertexLayoutDeviceHooks();
    SetThreadGfxDevice(device);
    MeshVertexFormatManager* registry = CreateMeshVertexFormatManager();

    VertexLayout* cube = FindOrCreateVertexLayoutForMask(registry, 0x0B);
    VertexDeclaration* plain = cube->GetDeviceDeclaration(0x0B, nullptr);
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(plain, device->GetVertexDeclaration(cube->GetChannels()));
    const VertexChannelLayout* channels = GLVertexDeclarationCache::GetLayout(plain);
    EXPECT_EQ(24, channels[kVertexChannelTexCoord0].offset);

    const uint32_t requested = 0x0F;
    VertexDeclaration* withColours = cube->GetDeviceDeclaration(requested, nullptr);
    GfxBuffer* vertices = VertexBuffer(0, 24 * 32);
    VertexStream streams[4] = {{vertices, 32}};
    uint32_t streamCount = 1;
    const DrawBuffersRange range = {0, 0, 0, 0, 0, 24, 1, 0};
    AddDefaultChannelStreams(*device, streams, streamCount, 4, range, requested, cube->GetChannelMask());
    ASSERT_EQ(2u, streamCount);
    gl->ClearCalls();
    device->DrawBuffers(nullptr, streams, static_cast<int>(streamCount), &range, 1, withColours, &requested);
    std::vector<std::string> attributes;
    for (const RecordedGLCall& call : gl->Calls())
        if (call.name == "glVertexAttribPointer")
            attributes.push_back(GLCallText("attribute", {call.args[0], call.args[1], call.args[4], call.args[5]}));
    EXPECT_EQ((std::vector<std::string>{GLCallText("attribute", {0, 3, 32, 0}), GLCallText("attribute", {1, 3, 32, 12}),
                                        GLCallText("attribute", {2, 4, 8, 0}), GLCallText("attribute", {3, 2, 32, 24})}),
              attributes);

    DestroyMeshVertexFormatManager(registry);
    SetThreadGfxDevice(nullptr);
    SetVertexLayoutDeviceHooks(nullptr);
    globalCaps.defaultVertexChannelMask = savedMask;
}

TEST_F(DeviceDrawOnDriver, TheContextCheckRecordsItsSiteAndReportsAMissingContext)
{
    struct Case
    {
        uintptr_t context;
        const char* message;
        const char* logged; // null: nothing logged
    };
    const Case cases[] = {
        {kGLNoContext, nullptr, "no current context"},
        {kGLNoContext, "BeginFrame", "BeginFrame: no current context"},
        {0x4000, "BeginFrame", nullptr},
    };
    const char file[] = "Runtime/GfxDevice/opengles/GfxDeviceGLES.cpp";
    int line = 40;
    for (const Case& c : cases)
    {
        g_DrawContextHandle = c.context;
        LogCapture log;
        EXPECT_EQ(c.logged == nullptr, device->CheckCurrentContext(c.message, file, ++line));
        g_DrawContextHandle = 0x4000;
        EXPECT_EQ(line, device->GetStateCache().GetCallSite().line);
        EXPECT_EQ(c.message, device->GetStateCache().GetCallSite().label);
        if (c.logged == nullptr)
        {
            EXPECT_TRUE(log.Entries().empty());
            continue;
        }
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ(c.logged, log.Entries()[0].message);
        EXPECT_EQ(static_cast<uint32_t>(kLogModeAssert), log.Entries()[0].mode);
        EXPECT_EQ(line, log.Entries()[0].line);
    }
}

// A program is linked only from two compiled stages: a stage that fails leaves no program, which
// the callers read as "copy another way".
TEST_F(DeviceDrawOnDriver, TheBlitProgramIsLinkedOnlyWhenBothStagesCompile)
{
    struct Case
    {
        bool vertexCompiles;
        bool fragmentCompiles;
    };
    const Case cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const Case& c : cases)
    {
        int compileChecks = 0;
        observe = [&](const RecordedGLCall& call)
        {
            const std::vector<uint64_t>& a = call.args;
            if (call.name == "glGetShaderiv" && a[1] == GL_COMPILE_STATUS)
            {
                // The vertex stage is checked first.
                const bool compiles = compileChecks++ == 0 ? c.vertexCompiles : c.fragmentCompiles;
                *reinterpret_cast<GLint*>(a[2]) = compiles ? GL_TRUE : GL_FALSE;
            }
            else if (call.name == "glGetProgramiv" && a[1] == GL_LINK_STATUS)
                *reinterpret_cast<GLint*>(a[2]) = GL_TRUE;
        };
        const bool built = c.vertexCompiles && c.fragmentCompiles;
        GLBlitProgram blit;
        gl->ClearCalls();
        LogCapture log;
        EXPECT_EQ(built, blit.Create(*device, 1, false)) << c.vertexCompiles << c.fragmentCompiles;
        EXPECT_EQ(built, blit.IsBuilt()) << c.vertexCompiles << c.fragmentCompiles;
        EXPECT_EQ(built ? 1u : 0u, Count("glLinkProgram")) << c.vertexCompiles << c.fragmentCompiles;
        EXPECT_EQ(2, compileChecks) << c.vertexCompiles << c.fragmentCompiles;
        EXPECT_EQ((c.vertexCompiles ? 0 : 1) + (c.fragmentCompiles ? 0 : 1),
                  log.Count("GLSL compilation failed, no infolog provided"));
        observe = nullptr;
        const uint32_t program = blit.GetProgram();
        gl->ClearCalls();
        blit.Destroy(device->GetStateCache());
        // A built program gives back its program and both of its buffers; a failed one had none.
        EXPECT_EQ(built ? std::vector<std::string>{GLCallText("glDeleteProgram", {program})}
                        : std::vector<std::string>{},
                  Named("glDeleteProgram"));
        EXPECT_EQ(built ? 2u : 0u, Count("glDeleteBuffers"));
        EXPECT_FALSE(blit.IsBuilt());
    }
}

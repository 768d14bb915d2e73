#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Threaded/ClientVertexDeclarationCache.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/Testing/ThreadedClientTestSupport.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/GraphicsHelper/GraphicsHelper.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Threads/GfxCommandStream.h"
#include "Runtime/VR/VRDeviceInterface.h"
#include "Tools/Testing/AnswerWait.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace ThreadedClientTestSupport;

namespace
{
class GfxDeviceClientTest : public ::testing::Test
{
protected:
    void SetUp() override { InstallRecordingDevice(); }
    void TearDown() override { RemoveRecordingDevice(); }
};

Matrix4x4f NumberedMatrix(float start)
{
    float elements[16];
    for (int i = 0; i < 16; ++i)
        elements[i] = start + static_cast<float>(i) * 0.5f;
    return Matrix4x4f(elements);
}

std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 8));
    return bytes;
}

void CountingCallback(int) {}

// Data the script passes by pointer: it must outlive the render thread's replay.
struct ScriptData
{
    std::vector<uint8_t> pixels = Pattern(1024, 1);
    std::vector<uint8_t> keptPixels = Pattern(4096, 2);
    std::vector<uint8_t> indices = Pattern(64, 3);
    std::vector<uint8_t> vertices = Pattern(256, 4);
};

// A few hundred calls over every family; only results that come back through the device are
// fed into later calls, so each path must deliver them the same way.
void RunScript(GfxDevice& d, ScriptData& data)
{
    d.SetMaxBufferedFrames(2);
    d.InvalidateState();
    d.BeginFrame();
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    d.Clear(7, color, 1.0f, 3);

    GfxBlendState blend;
    blend.renderTarget[0].srcBlend = 5;
    DeviceBlendState* blendState = d.CreateBlendState(blend);
    d.SetBlendState(d.CreateBlendState(blend));
    GfxDepthState depth;
    depth.depthFunc = 4;
    d.SetDepthState(d.CreateDepthState(depth));
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    d.SetStencilState(d.CreateStencilState(stencil), 3);
    GfxRasterState raster;
    raster.cullMode = 1;
    d.SetRasterState(d.CreateRasterState(raster));
    d.SetBlendState(blendState);
    d.SetSRGBWrite(true);
    d.SetUserBackfaceMode(true);
    d.SetForceCullMode(2);
    d.SetWireframe(true);
    d.SetInvertProjectionMatrix(true);
    d.RenderTargetBarrier();

    d.SetWorldMatrix(NumberedMatrix(1.0f));
    d.SetViewMatrix(NumberedMatrix(2.0f));
    d.SetProjectionMatrix(NumberedMatrix(3.0f));
    d.UpdateViewProjectionMatrix();
    d.SetBackfaceMode(true);
    d.SetWorldMatrixAndType(NumberedMatrix(4.0f), 4);
    d.SetViewport(GfxRectInt{0, 0, 640, 480});
    d.SetScissorRect(GfxRectInt{1, 2, 3, 4});
    d.DisableScissor();

    const GfxTextureBinding bindings[3] = {{0, 1, 11}, {1, 0, 12}, {2, 5, 13}};
    d.SetTextures(0, 3, bindings);
    d.SetTextureParams(12, 2, 1, 0, 4, 0.5f, true, 1, 2);
    const float constants[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    d.UpdateConstantBuffer(5, 16, constants);
    d.UpdateConstantBuffer(6, 8, nullptr);

    // A program made by the device, bound with values of a sheet through the pass's layout.
    ShaderPropertySheet sheet(kMemShader);
    sheet.SetFloat(41, 0.75f);
    sheet.SetVector(42, constants);
    d.SetShaderPropertiesCopied(sheet);
    GpuProgramCreateOutput output;
    const std::vector<uint8_t> code = Pattern(96, 5);
    ShaderSubProgram subProgram(3, code.data(), code.size());
    subProgram.SetGpuProgram(d.CreateGpuProgram(3, code.data(), code.size(), output));
    GpuProgramParameters parameters(kMemShader);
    parameters.AddVectorParam(41, 0, 0, 0, 1, -1, nullptr);
    parameters.AddVectorParam(42, 1, 0, 0, 4, -1, nullptr);
    parameters.AddMatrixParam(43, 2, 0, 0, 4, 4, -1, nullptr);
    // A built-in the caller writes into the device it holds, as the GI meta pass writes its
    // lightmap scale and offset: a client without thread must bind it as the real device would.
    parameters.AddVectorParam(static_cast<int32_t>(kBuiltinPropertyVector | 61u), 3, 0, 0, 4, -1, nullptr);
    parameters.MakeReady();
    d.GetBuiltinVector(61) = Vector4f(0.5f, 0.25f, 0.125f, 2.0f);
    GfxPassPrograms pass = {};
    pass.subPrograms[1] = &subProgram;
    pass.parameters[1] = &parameters;
    SetPassShaders(d, pass, &sheet, nullptr);
    sheet.SetFloat(41, 1.25f);
    SetPassShaders(d, pass, &sheet, nullptr);

    GfxBuffer* vertexBuffer = d.CreateVertexBuffer();
    GfxBuffer* indexBuffer = d.CreateIndexBuffer();
    d.UpdateBuffer(vertexBuffer, 0, 1, 256, data.vertices.data(), 0);
    d.UpdateBuffer(indexBuffer, 0, 1, 64, data.indices.data(), 1);
    uint8_t* write = static_cast<uint8_t*>(d.BeginBufferWrite(vertexBuffer, 16, 64));
    if (write != nullptr)
    {
        for (int i = 0; i < 64; ++i)
            write[i] = static_cast<uint8_t>(200 - i);
    }
    d.EndBufferWrite(vertexBuffer, 64);
    uint8_t layout[32];
    for (int i = 0; i < 32; ++i)
        layout[i] = static_cast<uint8_t>(i * 3);
    VertexDeclaration* declaration = d.GetVertexDeclaration(layout);
    const VertexStream streams[1] = {{vertexBuffer, 32}};
    const DrawBuffersRange ranges[2] = {{0, 0, 6, 0, 0, 4, 1, 0}, {1, 12, 3, 1, 0, 3, 2, 0}};
    const uint32_t channels = 0x55;
    d.DrawBuffers(indexBuffer, streams, 1, ranges, 2, declaration, &channels);
    d.DrawBuffers(nullptr, streams, 1, ranges, 1, declaration, nullptr);
    d.AddSetPassCall();

    GPUSkinningInfo* skin = d.CreateGPUSkinningInfo();
    const Matrix4x4f bones[3] = {NumberedMatrix(5.0f), NumberedMatrix(6.0f), NumberedMatrix(7.0f)};
    d.UpdateSkinBonePoses(skin, bones, 3);
    d.SkinOnGPU(streams[0], vertexBuffer, skin, indexBuffer, 4, 3, 2, true);
    d.DeleteGPUSkinningInfo(skin);

    const TextureID texture = 4242;
    RenderSurfaceHandle colorSurface = d.CreateRenderColorSurface(texture, 64, 32, 1, 1, 2, 7, 0);
    RenderSurfaceHandle depthSurface = d.CreateRenderDepthSurface(texture, 64, 32, 1, 2, 1, 0);
    RenderSurfaceHandle second = d.CreateRenderColorSurface(texture + 1, 64, 32, 1, 1, 2, 7, 0);
    RenderSurfaceHandle colors[1] = {colorSurface};
    d.SetRenderTargetSetup(BuildRenderTargetSetup(1, colors, depthSurface, 0, -1, 0, false));
    d.ResolveColorSurface(colorSurface, second);
    d.ResolveDepthIntoTexture(colorSurface, depthSurface);
    d.SetSurfaceFlags(colorSurface, 1, 2);
    d.GenerateMips(colorSurface);
    d.GrabIntoRenderTexture(colorSurface, depthSurface, 1, 2, 3, 4);
    d.DiscardContents(second);
    RenderSurfaceHandle clone = d.CloneRenderSurface(colorSurface);
    RenderSurfaceHandle alias = d.AliasRenderSurface(99, colorSurface);
    d.SetRenderSurfaceName(colorSurface, "color target");
    d.SetBufferName(vertexBuffer, "vertices");
    d.SetTextureName(texture, "");
    d.SetGpuProgramName(nullptr, "program");

    d.UploadTexture2D(texture, 2, data.pixels.data(), 1024, 16, 16, 4, 1, 0, 7, 1);
    d.UploadTexture2D(texture, 2, data.keptPixels.data(), 4096, 32, 32, 4, 1, 1, 7, 1);
    d.UploadTextureSubData2D(texture, data.pixels.data(), 512, 0, 2, 3, 8, 16, 4, 0);
    d.UploadTextureCube(texture, data.keptPixels.data(), 600, 100, 4, 4, 1, 0, 0);
    d.UploadTexture3D(texture, data.pixels.data(), 800, 4, 4, 4, 4, 1, 0);
    d.UploadTexture2DArray(texture, data.pixels.data(), 100, 4, 4, 3, 4, 1, 0, 0);
    d.UploadTextureCubeArray(texture, data.keptPixels.data(), 50, 2, 2, 4, 1, 0, 0);
    d.CopyTexture(texture, texture + 1);
    d.CopyTextureElement(texture, 1, 2, texture + 1, 3, 4);
    d.CopyTextureRegion(texture, 1, 2, 3, 4, 5, 6, texture + 1, 7, 8, 9, 10);
    int tileWidth = 0;
    int tileHeight = 0;
    d.CreateSparseTexture(texture + 2, 256, 256, 4, 3, 0, &tileWidth, &tileHeight);
    d.SetViewport(GfxRectInt{0, 0, tileWidth, tileHeight});
    d.UploadSparseTextureTile(texture + 2, 1, 2, 0, data.pixels.data(), 256, 64);
    d.UploadSparseTextureTile(texture + 2, 1, 2, 0, nullptr, 256, 64);

    const uint32_t immediateChannels = 9;
    d.ImmediateBegin(kPrimitiveTriangles, nullptr);
    d.ImmediateColor(1.0f, 0.5f, 0.25f, 1.0f);
    d.ImmediateNormal(0.0f, 1.0f, 0.0f);
    d.ImmediateTexCoordAll(0.5f, 0.5f, 0.0f);
    d.ImmediateTexCoord(1, 0.25f, 0.75f, 0.0f);
    for (int i = 0; i < 3; ++i)
        d.ImmediateVertex(static_cast<float>(i), 1.0f, 2.0f);
    d.ImmediateEnd();
    d.ImmediateBegin(kPrimitiveLines, &immediateChannels);
    d.ImmediateVertex(0.0f, 0.0f, 0.0f);
    d.ImmediateVertex(1.0f, 1.0f, 1.0f);
    d.ImmediateEnd();
    d.ImmediateShape(0.0f, 0.0f, 0.0f, 1.0f, 0);

    const ComputeBufferID computeBuffer = 77;
    d.CreateComputeBuffer(computeBuffer, 16, 4, 1);
    const std::vector<uint8_t> computeData = Pattern(16, 9);
    d.SetComputeBufferData(computeBuffer, computeData.data(), computeData.size());
    uint8_t readBack[8] = {};
    d.GetComputeBufferData(computeBuffer, readBack, sizeof(readBack));
    d.IssuePluginEvent(readBack[0] + readBack[7]);
    d.SetComputeBufferCounterValue(computeBuffer, 5);
    d.CopyComputeBufferCount(computeBuffer, computeBuffer + 1, 8);
    d.SetRandomWriteTargetTexture(1, texture);
    d.SetRandomWriteTargetBuffer(2, computeBuffer);
    d.ClearRandomWriteTargets();
    d.DrawProcedural(0, 3, 1);
    d.DrawProceduralIndirect(1, computeBuffer, 4);
    d.DrawProceduralIndexed(0, indexBuffer, 6, 2);
    d.DrawProceduralIndexedIndirect(0, indexBuffer, computeBuffer, 8);
    d.DestroyComputeBuffer(computeBuffer);

    d.IssuePluginEvent(3);
    d.IssuePluginEventCallback(&CountingCallback, 4);
    d.SetStereoTarget(true);
    d.SetStereoMode(1);
    d.SetActiveDisplay(0);
    d.SetGlobalDepthBias(1.5f, 2.5f);
    d.BeginFrameStats();
    d.SaveStats();
    d.RestoreStats();
    uint8_t screenshot[16] = {};
    const bool captured = d.CaptureScreenshot(0, 0, 2, 2, screenshot);
    d.IssuePluginEvent(captured ? screenshot[5] : -1);
    d.EndDynamicGeometryFrame(3);

    d.DestroyRenderSurface(alias);
    d.DestroyRenderSurface(clone);
    d.DestroyRenderSurface(second);
    d.Flush();
    d.EndFrame();
    d.PresentFrame();

    // Frames of plain state changes, as a scene would issue them.
    for (int frame = 0; frame < 20; ++frame)
    {
        d.BeginFrame();
        d.SetViewport(GfxRectInt{frame, frame + 1, 320 + frame, 240});
        d.SetWorldMatrix(NumberedMatrix(static_cast<float>(frame)));
        d.Clear(1, color, 0.5f, frame);
        d.DrawBuffers(indexBuffer, streams, 1, ranges, 1, declaration, &channels);
        d.EndFrame();
        const GfxRectInt region = {0, 0, frame, frame};
        if (frame % 2 == 0)
            d.PresentFrameRegion(&region);
        else
            d.PresentFrame();
    }
    d.DestroyRenderSurface(colorSurface);
    d.DestroyRenderSurface(depthSurface);
    d.DeleteBuffer(vertexBuffer);
    d.DeleteBuffer(indexBuffer);
    d.DeleteTexture(texture);
    d.DestroyGpuProgram(subProgram.TakeGpuProgram());
    d.FinishRendering();
}

std::vector<std::string> ScriptLogOnDeviceDirectly()
{
    RecordingGfxDevice device;
    ScriptData data;
    RunScript(device, data);
    return device.Lines();
}

std::vector<std::string> ScriptLogThroughClient(bool threaded)
{
    GfxDeviceClient* client = CreateClient(threaded);
    EXPECT_NE(nullptr, client);
    if (client == nullptr)
        return {};
    ScriptData data;
    RunScript(*client, data);
    // FinishRendering waited for the render thread: every command has been replayed.
    std::vector<std::string> lines = LastRecordingDevice()->Lines();
    DestroyClient(client);
    return lines;
}

TEST_F(GfxDeviceClientTest, OneScriptLeavesTheSameDeviceLogDirectlyWithoutThreadAndThroughTheRenderThread)
{
    const std::vector<std::string> direct = ScriptLogOnDeviceDirectly();
    ASSERT_GT(direct.size(), 250u);
    // Spot checks that the log carries what the calls gave and what came back.
    EXPECT_NE(direct.end(), std::find(direct.begin(), direct.end(), "SetViewport 0 0 128 64"));
    EXPECT_NE(direct.end(), std::find(direct.begin(), direct.end(), "IssuePluginEvent 161"));
    EXPECT_NE(direct.end(), std::find(direct.begin(), direct.end(), "IssuePluginEvent 38"));
    EXPECT_NE(direct.end(), std::find(direct.begin(), direct.end(), "SetTextureName 4242 ''"));
    std::vector<std::string> binds;
    for (const std::string& line : direct)
    {
        if (line.rfind("SetShaders", 0) == 0)
            binds.push_back(line);
    }
    ASSERT_EQ(2u, binds.size());
    EXPECT_NE(binds[0], binds[1]);

    const std::vector<std::string> withoutThread = ScriptLogThroughClient(false);
    const std::vector<std::string> threaded = ScriptLogThroughClient(true);
    for (size_t i = 0; i < direct.size() && i < withoutThread.size() && i < threaded.size(); ++i)
    {
        EXPECT_EQ(direct[i], withoutThread[i]) << "line " << i;
        EXPECT_EQ(direct[i], threaded[i]) << "line " << i;
    }
    EXPECT_EQ(direct.size(), withoutThread.size());
    EXPECT_EQ(direct.size(), threaded.size());
}

TEST_F(GfxDeviceClientTest, CreationPrintsTheThreadingAndSetsTheMode)
{
    const struct
    {
        uint32_t flags;
        const char* line;
        int mode;
    } cases[] = {
        {0, "GfxDevice: creating device client; threaded=0\n", 2},
        {kGfxCreateThreaded, "GfxDevice: creating device client; threaded=1\n", 1},
    };
    for (const auto& c : cases)
    {
        ConsoleCapture console;
        GfxDevice* device = CreateGfxDeviceClient(kGfxRendererOpenGLCore, c.flags);
        ASSERT_NE(nullptr, device);
        EXPECT_EQ(c.line, console.Output());
        EXPECT_EQ(c.mode, GetGfxThreadingMode());
        EXPECT_EQ(c.flags != 0 ? 1 : 0, device->IsThreadedDevice());
        EXPECT_EQ(kGfxRendererOpenGLCore, device->GetRenderer());
        DestroyClient(static_cast<GfxDeviceClient*>(device));
    }
    // Flag 4 gives the real device itself and leaves the mode alone.
    ConsoleCapture console;
    SetGfxThreadingMode(1);
    GfxDevice* real = CreateGfxDeviceClient(kGfxRendererOpenGLCore, kGfxCreateNoClient);
    EXPECT_EQ(LastRecordingDevice(), real);
    EXPECT_EQ("", console.Output());
    EXPECT_EQ(1, GetGfxThreadingMode());
    ZANTH_DELETE(real, kMemGfxDevice);
    SetGfxThreadingMode(0);
}

TEST_F(GfxDeviceClientTest, AFailedRealDeviceFailsTheClientWithModeZero)
{
    SetOpenGLDeviceFactory(nullptr);
    QuietConsole quiet;
    EXPECT_EQ(nullptr, CreateGfxDeviceClient(kGfxRendererOpenGLCore, kGfxCreateThreaded));
    EXPECT_EQ(0, GetGfxThreadingMode());
}

TEST_F(GfxDeviceClientTest, ShutdownQuitsJoinsAndDestroysTheRealDeviceOnTheCallingThread)
{
    GfxDeviceClient* client = CreateClient(true);
    ASSERT_NE(nullptr, client);
    RecordingGfxDevice* device = LastRecordingDevice();
    // The context went to the render thread, to the creating thread once and back.
    EXPECT_EQ(2, device->contextActivations.load());
    std::atomic<bool> destroyed{false};
    device->destroyedFlag = &destroyed;
    client->SetViewport(GfxRectInt{1, 2, 3, 4});
    DestroyClient(client);
    EXPECT_TRUE(destroyed.load());
    EXPECT_EQ(nullptr, GetRealGfxDeviceOrMain());
}

// The render thread reads the quit from the ring and signals it once more on its way out: the ring
// must outlive the thread. The worker destroys the device once it has joined the thread, and then
// the ring must still be whole; the rounds give the sanitizer flavours many shutdowns to watch.
TEST_F(GfxDeviceClientTest, ShutdownKeepsTheRingUntilTheRenderThreadHasEnded)
{
    for (int round = 0; round < 200; ++round)
    {
        GfxDeviceClient* client = CreateClient(true);
        ASSERT_NE(nullptr, client) << round;
        ASSERT_NE(nullptr, client->GetWorker()) << round;
        const GfxCommandStream* ring = client->GetWorker()->GetMainStream();
        bool ringWholeAfterTheJoin = false;
        LastRecordingDevice()->onDestroyed = [&] { ringWholeAfterTheJoin = ring->GetBuffer() != nullptr; };
        client->SetViewport(GfxRectInt{round, 2, 3, 4});
        DestroyClient(client);
        ASSERT_TRUE(ringWholeAfterTheJoin) << round;
        ASSERT_EQ(nullptr, GetRealGfxDeviceOrMain()) << round;
    }
}

// Holds the render thread inside a plug-in callback until the test lets it go.
std::atomic<bool> g_HeldRenderThreadReleased{false};

void HoldTheRenderThreadUntilTheTestGoesOn(int)
{
    while (!g_HeldRenderThreadReleased.load())
        std::this_thread::yield();
}

TEST_F(GfxDeviceClientTest, NestedOwnershipHandsTheDeviceOverOnceAndStaysDirectWhileHeld)
{
    g_HeldRenderThreadReleased.store(false);
    GfxDeviceClient* client = CreateClient(true);
    ASSERT_NE(nullptr, client);
    RecordingGfxDevice* device = LastRecordingDevice();
    const int acquiresBefore = device->acquires.load();
    const int releasesBefore = device->releases.load();
    client->AcquireThreadOwnership();
    client->AcquireThreadOwnership();
    // Render thread released once, the calling thread acquired once.
    EXPECT_EQ(acquiresBefore + 1, device->acquires.load());
    EXPECT_EQ(releasesBefore + 1, device->releases.load());
    EXPECT_FALSE(client->IsSerializing());
    const size_t linesBefore = device->LineCount();
    client->SetViewport(GfxRectInt{5, 6, 7, 8});
    // Forwarded on the calling thread: in the log at once.
    EXPECT_EQ(linesBefore + 1, device->LineCount());
    GpuProgram program{kMemGfxDevice};
    program.m_DeviceWord = 41;
    client->DestroyGpuProgram(&program);
    EXPECT_EQ(linesBefore + 2, device->LineCount());
    client->ReleaseThreadOwnership();
    EXPECT_FALSE(client->IsSerializing());
    client->ReleaseThreadOwnership();
    EXPECT_TRUE(client->IsSerializing());
    // Handed back, the program goes with the render thread's next commands.
    program.m_DeviceWord = 42;
    client->IssuePluginEventCallback(&HoldTheRenderThreadUntilTheTestGoesOn, 0);
    client->DestroyGpuProgram(&program);
    EXPECT_EQ(0, device->CountLines("DestroyGpuProgram word 42"));
    g_HeldRenderThreadReleased.store(true);
    client->FinishRendering();
    EXPECT_EQ(1, device->CountLines("DestroyGpuProgram word 41"));
    EXPECT_EQ(1, device->CountLines("DestroyGpuProgram word 42"));
    EXPECT_EQ(acquiresBefore + 2, device->acquires.load());
    EXPECT_EQ(releasesBefore + 2, device->releases.load());
    DestroyClient(client);

    // A client without thread hands nothing over.
    GfxDeviceClient* direct = CreateClient(false);
    RecordingGfxDevice* directDevice = LastRecordingDevice();
    const int directAcquires = directDevice->acquires.load();
    direct->AcquireThreadOwnership();
    direct->ReleaseThreadOwnership();
    EXPECT_EQ(directAcquires, directDevice->acquires.load());
    DestroyClient(direct);
}

TEST_F(GfxDeviceClientTest, NativePointerQueriesRunOnTheCallingThreadAfterEveryEarlierCommand)
{
    GfxDeviceClient* client = CreateClient(true);
    ASSERT_NE(nullptr, client);
    RecordingGfxDevice* device = LastRecordingDevice();
    for (int i = 0; i < 100; ++i)
        client->SetViewport(GfxRectInt{i, 0, 1, 1});
    EXPECT_EQ(5 * 16, client->GetNativeTexturePointer(5));
    EXPECT_EQ(std::this_thread::get_id(), device->lastCallThread);
    EXPECT_EQ(100, device->CountLines("SetViewport"));
    DestroyClient(client);
}

TEST_F(GfxDeviceClientTest, FencesCountFromOneAndRejectFencesNeverIssued)
{
    GfxDeviceClient* client = CreateClient(true);
    ASSERT_NE(nullptr, client);
    EXPECT_EQ(1u, client->GetNextCPUFence());
    const CPUFence first = client->InsertCPUFence();
    EXPECT_EQ(1u, first);
    EXPECT_EQ(2u, client->GetNextCPUFence());
    EXPECT_EQ(2u, client->InsertCPUFence());
    client->WaitOnCPUFence(2);
    EXPECT_LE(2, client->GetWorker()->GetCompletedFenceCount());
    {
        LogCapture log;
        client->WaitOnCPUFence(3);
        EXPECT_EQ(1, log.Count("CPU fence is invalid or very old!"));
    }
    DestroyClient(client);

    GfxDeviceClient* direct = CreateClient(false);
    LogCapture log;
    EXPECT_EQ(0u, direct->InsertCPUFence());
    direct->WaitOnCPUFence(7);
    EXPECT_EQ(0, log.Count("CPU fence is invalid or very old!"));
    DestroyClient(direct);
}

// The procedural-material thread waits on fences that the main thread goes on inserting: its check
// of the fence against the last one issued reads what the inserting thread writes meanwhile.
TEST_F(GfxDeviceClientTest, FencesWaitedOnAnotherThreadWhileMoreAreInsertedAllPass)
{
    GfxDeviceClient* client = CreateClient(true);
    ASSERT_NE(nullptr, client);
    LogCapture log;
    std::atomic<CPUFence> issued{0};
    std::atomic<bool> stop{false};
    std::atomic<int> passed{0};
    std::thread waiter([&] {
        while (!stop.load())
        {
            const CPUFence fence = issued.load();
            if (fence == 0)
            {
                std::this_thread::yield();
                continue;
            }
            client->WaitOnCPUFence(fence);
            EXPECT_GE(client->GetWorker()->GetCompletedFenceCount(), static_cast<int32_t>(fence));
            passed.fetch_add(1);
        }
    });
    for (int i = 0; i < 300; ++i)
        issued.store(client->InsertCPUFence());
    while (passed.load() == 0)
        std::this_thread::yield();
    stop.store(true);
    waiter.join();
    EXPECT_EQ(0, log.Count("CPU fence is invalid or very old!"));
    DestroyClient(client);
}

// Render-thread gates for the fence test: the render thread spins in the callback until the
// gate with the event's number opens, so the fences queued behind it wait unhandled.
std::atomic<bool> g_FenceGates[2];
// Whether the render thread has come to each gate: it passed every fence queued before it.
std::atomic<bool> g_FenceGatesReached[2];

void HoldRenderThreadAtGate(int gate)
{
    g_FenceGatesReached[gate] = true;
    while (!g_FenceGates[gate].load())
        std::this_thread::yield();
}

// The main thread waits on the particle geometry's fence while the procedural-material thread
// waits on an older one: the older fence's waiter must return once its fence has passed, not when
// the later one does, whichever of the two is woken first.
TEST_F(GfxDeviceClientTest, TwoThreadsWaitingOnDifferentFencesBothWakeWhenTheirFencesPass)
{
    GfxDeviceClient* client = CreateClient(true);
    ASSERT_NE(nullptr, client);
    for (int round = 0; round < 3; ++round)
    {
        for (int gate = 0; gate < 2; ++gate)
        {
            g_FenceGates[gate] = false;
            g_FenceGatesReached[gate] = false;
        }
        client->IssuePluginEventCallback(&HoldRenderThreadAtGate, 0);
        const CPUFence older = client->InsertCPUFence();
        client->IssuePluginEventCallback(&HoldRenderThreadAtGate, 1);
        const CPUFence later = client->InsertCPUFence();

        // The later fence's waiter sleeps first, so it is the one woken by the older fence.
        std::atomic<int> finished{0};
        std::atomic<bool> olderFinished{false};
        std::atomic<bool> laterFinished{false};
        std::atomic<pid_t> laterThread{0};
        std::atomic<pid_t> olderThread{0};
        std::thread laterWaiter([&] {
            laterThread = testwait::KernelThreadID();
            client->WaitOnCPUFence(later);
            laterFinished = true;
            ++finished;
        });
        ASSERT_TRUE(testwait::Until([&] { return laterThread.load() != 0; }));
        ASSERT_TRUE(testwait::UntilBlocked(laterThread.load()));
        std::thread olderWaiter([&] {
            olderThread = testwait::KernelThreadID();
            client->WaitOnCPUFence(older);
            olderFinished = true;
            ++finished;
        });
        ASSERT_TRUE(testwait::Until([&] { return olderThread.load() != 0; }));
        ASSERT_TRUE(testwait::UntilBlocked(olderThread.load()));
        // The older fence has passed, and its wake-up gone out, before the later one passes.
        g_FenceGates[0] = true;
        ASSERT_TRUE(testwait::Until([&] { return g_FenceGatesReached[1].load(); }));
        // Only the older fence has passed: its waiter returns without a later fence, and the
        // later fence's waiter sleeps on. A waiter still asleep after the answer time never wakes.
        const bool olderWoke = testwait::Until([&] { return olderFinished.load(); });
        EXPECT_TRUE(olderWoke) << "round " << round << ": the older fence's waiter slept past its fence";
        EXPECT_TRUE(testwait::Until(
            [&] { return laterFinished.load() || testwait::ThreadIsBlocked(laterThread.load()); }));
        EXPECT_FALSE(laterFinished.load()) << "round " << round << ": a waiter returned before its fence passed";
        g_FenceGates[1] = true;
        const bool bothWoke = testwait::Until([&] { return finished.load() == 2; });
        EXPECT_TRUE(bothWoke) << "round " << round << ": the later fence's waiter slept past its fence";
        // A stuck waiter is freed by further fences, so the threads can be joined either way.
        testwait::Until([&] {
            if (finished.load() == 2)
                return true;
            client->InsertCPUFence();
            return false;
        });
        laterWaiter.join();
        olderWaiter.join();
        if (!olderWoke || !bothWoke)
            break;
    }
    DestroyClient(client);
}

// The fence seam's hold: the thread that marks itself stops at its first announced sleep until the
// test lets it go, so that a fence passes while it waits but is not yet asleep. Every other
// waiter's announced sleeps are counted.
thread_local bool t_HoldAtFirstFenceSleep = false;
std::atomic<bool> g_HeldFenceWaiterArrived{false};
std::atomic<bool> g_HeldFenceWaiterReleased{false};
std::atomic<int> g_FreeFenceWaiterSleeps{0};

void HoldMarkedFenceWaiter(int32_t)
{
    if (!t_HoldAtFirstFenceSleep)
    {
        ++g_FreeFenceWaiterSleeps;
        return;
    }
    t_HoldAtFirstFenceSleep = false;
    g_HeldFenceWaiterArrived = true;
    while (!g_HeldFenceWaiterReleased.load())
        std::this_thread::yield();
}

// What the render thread does at a CPU fence, on the test's thread: the worker has no render thread.
void PassCPUFence(GfxDeviceWorker& worker)
{
    const uint32_t command[] = {kGfxCmd_InsertCPUFence};
    GfxCommandStream list;
    list.CreateFromBuffer(command, sizeof(command));
    worker.RunCommand(list);
}

struct FenceWaiterThread
{
    int32_t fence = 0;
    std::atomic<pid_t> kernelThread{0};
    std::atomic<bool> returned{false};
    std::thread thread;
};

// Two threads wait on fences 1 and 2 of a worker: one asleep, the other held between its look at
// the count and its sleep while fence 1 passes (the moment a wake-up meant for it can be taken by
// the other). Each must return once its own fence has passed, with no later fence, and not before.
TEST_F(GfxDeviceClientTest, EachFenceWaiterReturnsOnceItsOwnFenceHasPassed)
{
    const struct
    {
        const char* what;
        int32_t sleeperFence;
        int32_t heldFence;
    } cases[] = {
        {"the later fence's waiter asleep, the older one's on its way to sleep", 2, 1},
        {"the older fence's waiter asleep, the later one's on its way to sleep", 1, 2},
        {"both on the first fence", 1, 1},
        {"both on the second fence", 2, 2},
    };
    GfxDeviceWorker::SetFenceSleepObserver(&HoldMarkedFenceWaiter);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        GfxCommandStream ring;
        GfxDeviceWorker worker(GfxDeviceWorker::kDefaultNestedStreams, &ring);
        ASSERT_NE(nullptr, worker.Startup(kGfxRendererOpenGLCore, false));
        g_HeldFenceWaiterArrived = false;
        g_HeldFenceWaiterReleased = false;
        g_FreeFenceWaiterSleeps = 0;
        FenceWaiterThread waiters[2];
        const auto start = [&worker](FenceWaiterThread& waiter, int32_t fence, bool hold) {
            waiter.fence = fence;
            waiter.thread = std::thread([&waiter, &worker, fence, hold] {
                waiter.kernelThread = testwait::KernelThreadID();
                t_HoldAtFirstFenceSleep = hold;
                worker.WaitForCPUFence(fence);
                waiter.returned = true;
            });
        };
        FenceWaiterThread& sleeper = waiters[0];
        FenceWaiterThread& held = waiters[1];
        start(sleeper, c.sleeperFence, false);
        ASSERT_TRUE(testwait::Until([&] { return g_FreeFenceWaiterSleeps.load() == 1; }));
        ASSERT_TRUE(testwait::UntilBlocked(sleeper.kernelThread.load()));
        start(held, c.heldFence, true);
        ASSERT_TRUE(testwait::Until([&] { return g_HeldFenceWaiterArrived.load(); }));

        PassCPUFence(worker);
        // The sleeper has taken what the fence gave it before the held waiter goes on: it has
        // returned, or is asleep again.
        EXPECT_TRUE(testwait::Until(
            [&] { return sleeper.returned.load() || testwait::ThreadIsBlocked(sleeper.kernelThread.load()); }));
        g_HeldFenceWaiterReleased = true;
        for (FenceWaiterThread& waiter : waiters)
        {
            if (waiter.fence == 1)
                EXPECT_TRUE(testwait::Until([&] { return waiter.returned.load(); }))
                    << "the waiter on fence 1 slept past it";
            else
            {
                EXPECT_TRUE(testwait::Until(
                    [&] { return waiter.returned.load() || testwait::ThreadIsBlocked(waiter.kernelThread.load()); }));
                EXPECT_FALSE(waiter.returned.load()) << "the waiter on fence 2 returned when fence 1 passed";
            }
        }

        PassCPUFence(worker);
        for (FenceWaiterThread& waiter : waiters)
            EXPECT_TRUE(testwait::Until([&] { return waiter.returned.load(); }))
                << "the waiter on fence " << waiter.fence << " slept past fence 2";
        for (FenceWaiterThread& waiter : waiters)
            waiter.thread.join();
        EXPECT_EQ(2, worker.GetCompletedFenceCount());
    }
    GfxDeviceWorker::SetFenceSleepObserver(nullptr);
}

// A fence at the count, behind it, or issued before the count wrapped past it has passed: the wait
// returns without sleeping.
TEST_F(GfxDeviceClientTest, AFenceTheCountHasReachedReturnsWithoutSleeping)
{
    const struct
    {
        int passedFences;
        uint32_t fence;
    } cases[] = {{1, 1u}, {3, 3u}, {3, 1u}, {2, 0xFFFFFFF0u}, {1, 0x80000002u}};
    GfxDeviceWorker::SetFenceSleepObserver(&HoldMarkedFenceWaiter);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "fence " << c.fence << " after " << c.passedFences << " passed");
        GfxCommandStream ring;
        GfxDeviceWorker worker(GfxDeviceWorker::kDefaultNestedStreams, &ring);
        ASSERT_NE(nullptr, worker.Startup(kGfxRendererOpenGLCore, false));
        for (int i = 0; i < c.passedFences; ++i)
            PassCPUFence(worker);
        g_FreeFenceWaiterSleeps = 0;
        std::atomic<bool> returned{false};
        std::thread waiter([&] {
            worker.WaitForCPUFence(static_cast<int32_t>(c.fence));
            returned = true;
        });
        EXPECT_TRUE(testwait::Until([&] { return returned.load() || g_FreeFenceWaiterSleeps.load() > 0; }));
        EXPECT_EQ(0, g_FreeFenceWaiterSleeps.load()) << "the waiter went to sleep on a passed fence";
        // A waiter asleep for good cannot be joined, and the worker cannot go from under it.
        if (!testwait::Until([&] {
                if (returned.load())
                    return true;
                PassCPUFence(worker);
                return false;
            }))
            std::abort();
        waiter.join();
    }
    GfxDeviceWorker::SetFenceSleepObserver(nullptr);
}

// Both sides number fences through one rule: no fence is 0, a wrap goes on at 1, and the count
// passes the largest signed value in unsigned arithmetic.
TEST(CPUFenceNumbering, FencesSkipZeroWhenTheCountWraps)
{
    const struct
    {
        CPUFence last;
        CPUFence next;
    } cases[] = {{0u, 1u}, {1u, 2u}, {0x7FFFFFFFu, 0x80000000u}, {0xFFFFFFFEu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 1u}};
    for (const auto& c : cases)
        EXPECT_EQ(c.next, NextCPUFence(c.last)) << c.last;
}

TEST_F(GfxDeviceClientTest, TheMainThreadStaysAtMostOnePresentAheadOfASlowDevice)
{
    GfxDeviceClient* client = CreateClient(true);
    ASSERT_NE(nullptr, client);
    RecordingGfxDevice* device = LastRecordingDevice();
    device->presentWork = 2000;
    int worstLead = 0;
    for (int frame = 0; frame < 10000; ++frame)
    {
        client->BeginFrame();
        const int lead = client->GetPresentedFrameCount() - device->presents.load();
        worstLead = lead > worstLead ? lead : worstLead;
        client->SetViewport(GfxRectInt{frame, 0, 1, 1});
        client->EndFrame();
        client->PresentFrame();
    }
    EXPECT_LE(worstLead, 1);
    client->FinishRendering();
    EXPECT_EQ(10000, device->presents.load());
    DestroyClient(client);
}

// A VR device whose compositor paces the presents (or one that does not).
class PresentPacingVR : public VRDeviceInterface
{
public:
    explicit PresentPacingVR(bool paces) : m_Paces(paces) {}
    void InvalidateEyeTextures() override {}
    bool PacesPresents() const override { return m_Paces; }

private:
    bool m_Paces;
};

std::atomic<bool>* g_RenderThreadGate = nullptr;
void WaitAtRenderThreadGate(int)
{
    while (!g_RenderThreadGate->load())
        std::this_thread::yield();
}

// The render thread is held before a present: a frame starts at once when the VR device paces the
// presents, and only after that present otherwise (a watchdog opens the gate once the main thread
// sleeps in the frame start). Paced, the test opens the gate once the frame has started; the
// watchdog's answer time only ends a frame start that waits after all. Unpaced, a watchdog that
// opens early (the main thread asleep on something else) only lets the present come sooner, which
// the frame start waits for anyway.
TEST_F(GfxDeviceClientTest, AFrameStartsWithoutWaitingForThePresentOnlyWhenTheVRDevicePacesThem)
{
    for (const bool paces : {true, false})
    {
        SCOPED_TRACE(paces ? "paced by the VR device" : "VR device that does not pace");
        PresentPacingVR vr(paces);
        SetVRInterface(&vr);
        GfxDeviceClient* client = CreateClient(true);
        ASSERT_NE(nullptr, client);
        RecordingGfxDevice* device = LastRecordingDevice();
        std::atomic<bool> gate{false};
        g_RenderThreadGate = &gate;
        client->BeginFrame();
        client->IssuePluginEventCallback(&WaitAtRenderThreadGate, 0);
        client->EndFrame();
        client->PresentFrame();
        const pid_t mainThread = testwait::KernelThreadID();
        std::thread watchdog([&gate, paces, mainThread]() {
            if (paces)
                testwait::Until([&] { return gate.load(); });
            else
                testwait::Until([&] { return gate.load() || testwait::ThreadIsBlocked(mainThread); });
            gate.store(true);
        });
        client->BeginFrame();
        const int presentsAtBegin = device->presents.load();
        gate.store(true);
        watchdog.join();
        EXPECT_EQ(paces ? 0 : 1, presentsAtBegin);
        client->EndFrame();
        client->FinishRendering();
        EXPECT_EQ(1, device->presents.load());
        SetVRInterface(nullptr);
        DestroyClient(client);
    }
}

TEST_F(GfxDeviceClientTest, StateObjectsAreCreatedOncePerDescriptionAndGettersAnswerAtOnce)
{
    GfxDeviceClient* client = CreateClient(true);
    ASSERT_NE(nullptr, client);
    RecordingGfxDevice* device = LastRecordingDevice();
    GfxBlendState blend;
    DeviceBlendState* first = client->CreateBlendState(blend);
    EXPECT_EQ(first, client->CreateBlendState(blend));
    blend.renderTarget[3].spare = 1;
    EXPECT_NE(first, client->CreateBlendState(blend));
    GfxDepthState depth;
    EXPECT_EQ(client->CreateDepthState(depth), client->CreateDepthState(depth));

    EXPECT_FALSE(client->IsScissorEnabled());
    client->SetScissorRect(GfxRectInt{1, 2, 3, 4});
    EXPECT_TRUE(client->IsScissorEnabled());
    client->DisableScissor();
    EXPECT_FALSE(client->IsScissorEnabled());
    EXPECT_EQ(3, client->GetScissorRect().width);
    client->SetViewport(GfxRectInt{9, 8, 7, 6});
    EXPECT_EQ(7, client->GetViewport().width);
    client->FinishRendering();
    EXPECT_EQ(2, device->CountLines("CreateBlendState"));
    EXPECT_EQ(1, device->CountLines("CreateDepthState"));
    DestroyClient(client);
}

// A map's records stay ordered by description, so that each lookup halves it: three descriptions,
// the middle one made last, take the search past its first halving on every later lookup.
TEST_F(GfxDeviceClientTest, AskingAgainForEachOfThreeStatesGivesTheRecordMadeForIt)
{
    for (const bool threaded : {false, true})
    {
        GfxDeviceClient* client = CreateClient(threaded);
        ASSERT_NE(nullptr, client);
        RecordingGfxDevice* device = LastRecordingDevice();
        GfxBlendState blends[3];
        GfxDepthState depths[3];
        GfxRasterState rasters[3];
        for (int index = 0; index < 3; ++index)
        {
            blends[index].renderTarget[0].srcBlend = static_cast<uint8_t>(index + 1);
            depths[index].depthFunc = static_cast<uint8_t>(index + 1);
            rasters[index].cullMode = index;
        }
        const int madeOrder[3] = {0, 2, 1};
        DeviceBlendState* blendRecords[3] = {};
        DeviceDepthState* depthRecords[3] = {};
        DeviceRasterState* rasterRecords[3] = {};
        for (const int index : madeOrder)
        {
            blendRecords[index] = client->CreateBlendState(blends[index]);
            depthRecords[index] = client->CreateDepthState(depths[index]);
            rasterRecords[index] = client->CreateRasterState(rasters[index]);
        }
        for (int index = 0; index < 3; ++index)
        {
            SCOPED_TRACE(std::string(threaded ? "threaded" : "without thread") + ", state " + std::to_string(index));
            EXPECT_NE(blendRecords[index], blendRecords[(index + 1) % 3]);
            EXPECT_EQ(blendRecords[index], client->CreateBlendState(blends[index]));
            EXPECT_EQ(depthRecords[index], client->CreateDepthState(depths[index]));
            EXPECT_EQ(rasterRecords[index], client->CreateRasterState(rasters[index]));
        }
        client->FinishRendering();
        EXPECT_EQ(3, device->CountLines("CreateBlendState"));
        EXPECT_EQ(3, device->CountLines("CreateDepthState"));
        EXPECT_EQ(3, device->CountLines("CreateRasterState"));
        DestroyClient(client);
    }
}

TEST_F(GfxDeviceClientTest, BufferWritesOutsideTheRealBufferAreRejectedAndConsumed)
{
    GfxDeviceClient* client = CreateClient(true);
    ASSERT_NE(nullptr, client);
    RecordingGfxDevice* device = LastRecordingDevice();
    GfxBuffer* buffer = client->CreateVertexBuffer();
    const std::vector<uint8_t> initial = Pattern(64, 1);
    client->UpdateBuffer(buffer, 0, 1, 64, initial.data(), 0);
    const struct
    {
        size_t offset;
        size_t size;
        bool accepted;
    } cases[] = {
        {0, 64, true},
        {48, 16, true},
        {48, 32, false},
        {65, 8, false},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        const int beginsBefore = device->CountLines("BeginBufferWrite");
        uint8_t* staging = static_cast<uint8_t*>(client->BeginBufferWrite(buffer, c.offset, c.size));
        ASSERT_NE(nullptr, staging);
        memset(staging, 0xAB, c.size);
        client->EndBufferWrite(buffer, c.size);
        client->SetViewport(GfxRectInt{0, 0, 1, 1});
        client->FinishRendering();
        EXPECT_EQ(c.accepted ? beginsBefore + 1 : beginsBefore, device->CountLines("BeginBufferWrite"))
            << c.offset << " " << c.size;
        EXPECT_EQ(c.accepted ? 0 : 1, log.Count("Illegal offset/size in BeginBufferWrite()"));
    }
    client->DeleteBuffer(buffer);
    DestroyClient(client);
}

// A client with a ring and no reader: what its calls write stays in the ring for inspection.
class EncodedBytesTest : public ::testing::Test
{
protected:
    EncodedBytesTest() : client(kGfxCreateThreaded, true) {}

    uint32_t WordAt(size_t offset) const
    {
        uint32_t word;
        memcpy(&word, client.GetCurrentStream()->GetBuffer() + offset, 4);
        return word;
    }
    template<class T>
    T ValueAt(size_t offset) const
    {
        T value;
        memcpy(&value, client.GetCurrentStream()->GetBuffer() + offset, sizeof(T));
        return value;
    }
    size_t Written() const { return client.GetCurrentStream()->GetWriteOffset(); }

    GfxDeviceClient client;
};

TEST_F(EncodedBytesTest, ViewportIsItsIdAndOneSixteenByteGroup)
{
    client.SetViewport(GfxRectInt{0, 0, 640, 480});
    ASSERT_EQ(20u, Written());
    EXPECT_EQ(10027u, WordAt(0));
    EXPECT_EQ(0u, WordAt(4));
    EXPECT_EQ(0u, WordAt(8));
    EXPECT_EQ(640u, WordAt(12));
    EXPECT_EQ(480u, WordAt(16));
}

TEST_F(EncodedBytesTest, StencilStateIsItsIdAPointerGroupAndAWord)
{
    GfxStencilState stencil;
    DeviceStencilState* state = client.CreateStencilState(stencil);
    const size_t start = Written();
    ASSERT_EQ(4u + sizeof(void*), start);
    EXPECT_EQ(10011u, WordAt(0));
    EXPECT_EQ(static_cast<void*>(state), ValueAt<void*>(4));
    client.SetStencilState(state, 3);
    ASSERT_EQ(start + 4 + sizeof(void*) + 4, Written());
    EXPECT_EQ(10015u, WordAt(start));
    EXPECT_EQ(static_cast<void*>(state), ValueAt<void*>(start + 4));
    EXPECT_EQ(3u, WordAt(start + 4 + sizeof(void*)));
}

TEST_F(EncodedBytesTest, DrawBuffersIsAHeaderThenTheStreamsThenTheRanges)
{
    ClientGfxBuffer vertexRecord(kGfxBufferVertex);
    ClientGfxBuffer* vertices = &vertexRecord;
    const size_t start = Written();
    const VertexStream streams[2] = {{vertices, 24}, {vertices, 8}};
    const DrawBuffersRange ranges[1] = {{1, 2, 3, 4, 5, 6, 7, 8}};
    const uint32_t channels = 0x1234;
    client.DrawBuffers(nullptr, streams, 2, ranges, 1, nullptr, &channels);
    const size_t header = sizeof(GfxDrawBuffersRecord);
    const size_t stream = sizeof(GfxClientStream);
    ASSERT_EQ(start + 4 + header + 2 * stream + 32, Written());
    EXPECT_EQ(10115u, WordAt(start));
    const GfxDrawBuffersRecord record = ValueAt<GfxDrawBuffersRecord>(start + 4);
    EXPECT_EQ(nullptr, record.indexBuffer);
    EXPECT_EQ(2u, record.streamCount);
    EXPECT_EQ(1u, record.rangeCount);
    EXPECT_EQ(0x1234u, record.channels);
    const GfxClientStream secondStream = ValueAt<GfxClientStream>(start + 4 + header + stream);
    EXPECT_EQ(vertices, secondStream.buffer);
    EXPECT_EQ(8u, secondStream.stride);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(i + 1, WordAt(start + 4 + header + 2 * stream + 4 * i));
}

TEST_F(EncodedBytesTest, ADebugNameCarriesItsLengthAndTheTextWithItsZero)
{
    client.SetTextureName(31, "");
    ASSERT_EQ(16u, Written());
    EXPECT_EQ(10174u, WordAt(0));
    EXPECT_EQ(31u, WordAt(4));
    EXPECT_EQ(1u, WordAt(8));
    EXPECT_EQ(0u, WordAt(12));
    client.SetTextureName(32, "abcd");
    ASSERT_EQ(16u + 12u + 8u, Written());
    EXPECT_EQ(5u, WordAt(24));
    EXPECT_EQ(0, memcmp(client.GetCurrentStream()->GetBuffer() + 28, "abcd", 5));
}

TEST_F(EncodedBytesTest, ABlobOfHalfTheRingIsCopiedWholeAndOneByteMoreIsStreamed)
{
    const uint32_t half = kGfxClientRingSize / 2;
    std::vector<uint8_t> pixels = Pattern(half + 1, 7);
    const size_t record = sizeof(GfxUploadTexture2DRecord);
    client.UploadTexture2D(11, 2, pixels.data(), static_cast<int>(half), 1, 1, 4, 1, 0, 0, 0);
    // Copied: the data follows the record directly.
    ASSERT_EQ(4 + record + half, Written());
    EXPECT_EQ(0, memcmp(client.GetCurrentStream()->GetBuffer() + 4 + record, pixels.data(), half));
    client.GetCurrentStream()->ResetPositions();
    client.UploadTexture2D(11, 2, pixels.data(), static_cast<int>(half + 1), 1, 1, 4, 1, 0, 0, 0);
    // Streamed: a length word, then 4096-byte chunks each followed by the separator 1234.
    const size_t data = 4 + record;
    EXPECT_EQ(half + 1, WordAt(data));
    EXPECT_EQ(0, memcmp(client.GetCurrentStream()->GetBuffer() + data + 4, pixels.data(), 4096));
    EXPECT_EQ(1234u, WordAt(data + 4 + 4096));
    const uint32_t chunks = (half + 1 + 4095) / 4096;
    EXPECT_EQ(data + 4 + static_cast<size_t>(chunks - 1) * 4100 + 4 + 4, Written());
}

TEST_F(EncodedBytesTest, TwoPresentsWithoutABeginFrameAskForOneSignal)
{
    client.PresentFrame();
    client.PresentFrame();
    ASSERT_EQ(24u, Written());
    EXPECT_EQ(10083u, WordAt(0));
    EXPECT_EQ(1u, WordAt(4) & 0xFFu);
    EXPECT_EQ(1u, WordAt(8));
    EXPECT_EQ(10083u, WordAt(12));
    EXPECT_EQ(0u, WordAt(16) & 0xFFu);
    EXPECT_EQ(2u, WordAt(20));
}

TEST_F(GfxDeviceClientTest, UnknownIdsAreLoggedOncePerWordAndReadOn)
{
    GfxDeviceWorker worker(GfxDeviceWorker::kDefaultNestedStreams, nullptr);
    ASSERT_NE(nullptr, worker.Startup(kGfxRendererOpenGLCore, false));
    RecordingGfxDevice* device = LastRecordingDevice();
    const uint32_t words[] = {10002, 9999, 10027, 1, 2, 3, 4, 10181};
    GfxCommandStream stream;
    stream.CreateFromBuffer(words, sizeof(words));
    LogCapture log;
    for (int i = 0; i < 3; ++i)
        worker.RunCommand(stream);
    EXPECT_EQ(1, log.Count("Gfx command not handled: 10002 (Last command: 0)"));
    EXPECT_EQ(1, log.Count("Gfx command not handled: 9999 (Last command: 10002)"));
    EXPECT_EQ(1, device->CountLines("SetViewport 1 2 3 4"));
    worker.RunCommand(stream);
    EXPECT_EQ(1, log.Count("Gfx command not handled: 10181 (Last command: 10027)"));
    EXPECT_EQ(10181u, worker.GetLastCommandId());
}

TEST_F(GfxDeviceClientTest, GroupsWrapAtTheRingsEndInStepOnBothSides)
{
    GfxDeviceClient* client = CreateClient(true);
    ASSERT_NE(nullptr, client);
    RecordingGfxDevice* device = LastRecordingDevice();
    // 68 bytes per command: about 2.5 laps of the ring, wrapping at a different group each lap.
    LogCapture log;
    const int count = 300000;
    for (int i = 0; i < count; ++i)
        client->SetWorldMatrix(NumberedMatrix(static_cast<float>(i)));
    client->FinishRendering();
    // The reader never took a tail the writer had skipped for a command.
    int notHandled = 0;
    for (const CapturedLogEntry& entry : log.Entries())
        notHandled += entry.message.rfind("Gfx command not handled", 0) == 0 ? 1 : 0;
    EXPECT_EQ(0, notHandled);
    const std::vector<std::string> lines = device->Lines();
    ASSERT_EQ(static_cast<size_t>(count) + 1, lines.size());
    for (int i : {0, 123456, count - 1})
    {
        const Matrix4x4f expected = NumberedMatrix(static_cast<float>(i));
        char line[64];
        snprintf(line, sizeof(line), "SetWorldMatrix %08x", RecordingGfxDevice::Checksum(&expected, sizeof(expected)));
        EXPECT_EQ(line, lines[static_cast<size_t>(i)]);
    }
    DestroyClient(client);
}

TEST(ClientVertexDeclarationCacheTest, OneRecordPerLayoutSharedByEveryClientAndReleasedWithTheLast)
{
    // Every label has the system allocator's blocks in the sanitizer build, which keeps no counts.
    [[maybe_unused]] BaseAllocator* recordHeap = GetMemoryManager().GetAllocatorForLabel(kMemGfxThread);
    [[maybe_unused]] const size_t recordBytesBefore = recordHeap->GetAllocatedMemorySize();
    AcquireClientVertexDeclarationCache();
    AcquireClientVertexDeclarationCache();
    uint8_t layout[32] = {};
    ClientVertexDeclaration* first = GetClientVertexDeclaration(layout);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, GetClientVertexDeclaration(layout));
    EXPECT_EQ(nullptr, GetClientVertexDeclaration(nullptr));
    layout[31] = 1; // one channel's dimension byte
    ClientVertexDeclaration* second = GetClientVertexDeclaration(layout);
    EXPECT_NE(first, second);
    EXPECT_EQ(0, memcmp(second->m_Layout.bytes, layout, 32));
    EXPECT_EQ(2u, GetClientVertexDeclarationCache()->GetPendingCount());
    CommitClientVertexDeclarations();
    EXPECT_EQ(0u, GetClientVertexDeclarationCache()->GetPendingCount());
    EXPECT_EQ(2u, GetClientVertexDeclarationCache()->GetCommittedCount());
    EXPECT_EQ(second, GetClientVertexDeclaration(layout));
    ReleaseClientVertexDeclarationCache();
    EXPECT_NE(nullptr, GetClientVertexDeclarationCache());
    ReleaseClientVertexDeclarationCache();
    EXPECT_EQ(nullptr, GetClientVertexDeclarationCache());
    // Without a cache no layout has a record.
    EXPECT_EQ(nullptr, GetClientVertexDeclaration(layout));
#if !ZANTH_SYSTEM_ALLOCATOR
    EXPECT_EQ(recordBytesBefore, recordHeap->GetAllocatedMemorySize()); // both records freed
#endif
}
} // namespace

namespace
{
TEST_F(GfxDeviceClientTest, ALongImmediatePrimitiveStreamsVertexByVertexAndDrawsOnceInOrder)
{
    GfxDeviceClient* client = CreateClient(true);
    ASSERT_NE(nullptr, client);
    RecordingGfxDevice* device = LastRecordingDevice();
    client->ImmediateBegin(kPrimitiveLineStrip, nullptr);
    for (int i = 0; i < 10000; ++i)
    {
        client->ImmediateColor(static_cast<float>(i), 0.0f, 0.0f, 1.0f);
        client->ImmediateVertex(static_cast<float>(i), 1.0f, 2.0f);
    }
    client->ImmediateEnd();
    client->FinishRendering();
    const std::vector<std::string> lines = device->Lines();
    ASSERT_EQ(1u + 2u * 10000u + 2u, lines.size());
    EXPECT_EQ("ImmediateBegin 4 0 0", lines[0]);
    // Each colour precedes the vertex it applies to.
    for (int i : {0, 4999, 9999})
    {
        EXPECT_EQ("ImmediateColor " + std::to_string(i) + " 0 0 1", lines[1 + 2 * static_cast<size_t>(i)]);
        EXPECT_EQ("ImmediateVertex " + std::to_string(i) + " 1 2", lines[2 + 2 * static_cast<size_t>(i)]);
    }
    EXPECT_EQ("ImmediateEnd", lines[lines.size() - 2]);
    EXPECT_EQ(1, device->CountLines("ImmediateEnd"));
    DestroyClient(client);
}

// The real device reads the channel word when the primitive ends, commands after the one that
// carried it; each primitive's own word, with the words of others between.
TEST_F(GfxDeviceClientTest, AnImmediatePrimitiveKeepsItsChannelWordUntilItEnds)
{
    GfxDeviceClient* client = CreateClient(true);
    ASSERT_NE(nullptr, client);
    RecordingGfxDevice* device = LastRecordingDevice();
    const uint32_t words[] = {0x15, 0x7F, 0x1};
    for (const uint32_t& word : words)
    {
        client->ImmediateBegin(kPrimitiveQuads, &word);
        client->ImmediateColor(0.0f, 1.0f, 0.0f, 1.0f);
        for (int i = 0; i < 4; ++i)
            client->ImmediateVertex(static_cast<float>(i), -1.0f, -100.0f);
        client->ImmediateEnd();
    }
    client->ImmediateBegin(kPrimitiveQuads, nullptr);
    client->ImmediateVertex(0.0f, 0.0f, 0.0f);
    client->ImmediateEnd();
    client->FinishRendering();
    EXPECT_EQ((std::vector<uint32_t>{0x15, 0x7F, 0x1, 0}), device->immediateEndChannels)
        << "the last primitive was begun without channels";
    DestroyClient(client);
}
} // namespace

namespace
{
TEST_F(GfxDeviceClientTest, OnlyACommandReadFromTheRingPostsTheReplyItsWriterWaitsFor)
{
    GfxCommandStream ring;
    GfxDeviceWorker worker(GfxDeviceWorker::kDefaultNestedStreams, &ring);
    ASSERT_NE(nullptr, worker.Startup(kGfxRendererOpenGLCore, false));
    const uint32_t finish[] = {kGfxCmd_FinishRendering};
    // Replayed from a list nobody waits: no reply may be left for a later wait.
    GfxCommandStream list;
    list.CreateFromBuffer(finish, sizeof(finish));
    worker.RunCommand(list);
    EXPECT_EQ(1, LastRecordingDevice()->CountLines("FinishRendering"));
    EXPECT_FALSE(worker.TryTakeReply());
    ring.CreateFromBuffer(finish, sizeof(finish));
    worker.RunCommand(ring);
    EXPECT_TRUE(worker.TryTakeReply());
    EXPECT_FALSE(worker.TryTakeReply());
}
} // namespace

namespace
{
TEST_F(GfxDeviceClientTest, TheScratchOfAStreamedTextureIsKeptUntilTheNextPresentAndOnlyThatPresentFreesIt)
{
    GfxDeviceClient* client = CreateClient(true);
    ASSERT_NE(nullptr, client);
    const uint32_t size = kGfxClientRingSize / 2 + 4096;
    std::vector<uint8_t> pixels = Pattern(size, 5);
    client->UploadTexture2D(11, 2, pixels.data(), static_cast<int>(size), 1, 1, 4, 1, 0, 0, 0);
    client->FinishRendering();
    const uint32_t checksum = RecordingGfxDevice::Checksum(pixels.data(), size);
    char line[64];
    snprintf(line, sizeof(line), "UploadTexture2D 11 2 %u %08x", size, checksum);
    EXPECT_EQ(1, LastRecordingDevice()->CountLines(line));
    EXPECT_GE(client->GetWorker()->GetScratchCapacity(), size);
    client->PresentFrame();
    client->FinishRendering();
    EXPECT_EQ(0u, client->GetWorker()->GetScratchCapacity());

    // After the trim, a present with no texture upload since keeps what other streamed data grew.
    client->SetComputeBufferData(3, pixels.data(), size);
    client->FinishRendering();
    EXPECT_GE(client->GetWorker()->GetScratchCapacity(), size);
    client->PresentFrame();
    client->FinishRendering();
    EXPECT_GE(client->GetWorker()->GetScratchCapacity(), size);
    DestroyClient(client);
}
} // namespace

namespace
{
// Writes commands with the generated writer into a plain recording buffer, in the copied data form.
struct RecordingBufferWriter
{
    GfxCommandStream& stream;
    uint8_t* Reserve(uint32_t size) { return static_cast<uint8_t*>(stream.GetWriteDataPointer(size)); }
    void WriteData(const void* data, uint32_t size)
    {
        uint8_t* destination = Reserve(GfxCommandItems::RoundUpTo4(size));
        if (destination != nullptr && size != 0)
            memcpy(destination, data, size);
    }
    void WriteStreamed(const void* data, uint32_t size) { stream.WriteStreamingData(data, size, 4, 4096); }
};

TEST_F(GfxDeviceClientTest, BufferWriteRangesAreCheckedInSixtyFourBitsAgainstTheRealBuffer)
{
    GfxDeviceWorker worker(GfxDeviceWorker::kDefaultNestedStreams, nullptr);
    ASSERT_NE(nullptr, worker.Startup(kGfxRendererOpenGLCore, false));
    RecordingGfxDevice* device = LastRecordingDevice();
    GfxBuffer* real = device->CreateVertexBuffer();
    const std::vector<uint8_t> initial = Pattern(64, 2);
    device->UpdateBuffer(real, 0, 1, 64, initial.data(), 0);
    ClientGfxBuffer record(kGfxBufferVertex);
    record.m_RealBuffer = real;
    const std::vector<uint8_t> bytes = Pattern(64, 9);
    const struct
    {
        uint32_t offset;
        uint32_t size;
        bool accepted;
    } cases[] = {
        {64, 0, true},           // at the end, nothing: mapped with size 0
        {0, 64, true},           // the whole buffer
        {40, 30, false},         // each within the buffer, the sum beyond it
        {0xFFFFFFF0u, 32, false}, // a sum that wraps in 32 bits
        {65, 0, false},
    };
    for (const auto& c : cases)
    {
        GfxCommandStream recorded;
        recorded.Create(GfxCommandStream::kModeGrowable, 0);
        RecordingBufferWriter writer{recorded};
        const uint32_t id = kGfxCmd_EndBufferWrite;
        recorded.WriteValueType(id);
        GfxCmd::EndBufferWrite::WriteItems(writer, GfxEndBufferWriteRecord{&record, c.offset, c.size},
                                           GfxCommandItems::Bytes{bytes.data(), c.size});
        recorded.WriteValueType(static_cast<uint32_t>(kGfxCmd_DisableScissor));
        // Read through a view of the whole buffer, so that the data take the copied form on both
        // sides (the form follows the stream's capacity).
        ASSERT_GE(recorded.GetBufferCapacity(), 1024u);
        GfxCommandStream view;
        view.CreateFromBuffer(recorded.GetBuffer(), 1024);
        LogCapture log;
        const int beginsBefore = device->CountLines("BeginBufferWrite");
        worker.RunCommand(view);
        worker.RunCommand(view);
        // The reader stayed in step: the next command was read where the writer put it.
        EXPECT_EQ(kGfxCmd_DisableScissor, worker.GetLastCommandId());
        EXPECT_EQ(c.accepted ? beginsBefore + 1 : beginsBefore, device->CountLines("BeginBufferWrite"))
            << c.offset << " " << c.size;
        EXPECT_EQ(c.accepted ? 0 : 1, log.Count("Illegal offset/size in BeginBufferWrite()")) << c.offset;
    }
    EXPECT_EQ(1, device->CountLines("BeginBufferWrite buffer1 64 0"));
    EXPECT_EQ(1, device->CountLines("EndBufferWrite buffer1 0 "));
    device->DeleteBuffer(real);
}
} // namespace

namespace
{
TEST_F(EncodedBytesTest, CallsThatChangeNothingOnTheDeviceWriteNothing)
{
    RenderSurfaceHandle noSurface = nullptr;
    const struct
    {
        const char* what;
        void (*call)(GfxDeviceClient&, RenderSurfaceHandle&);
    } cases[] = {
        {"SetInvertProjectionMatrix with the current value",
         [](GfxDeviceClient& c, RenderSurfaceHandle&) { c.SetInvertProjectionMatrix(false); }},
        {"SetStencilRefWhenDisabled", [](GfxDeviceClient& c, RenderSurfaceHandle&) { c.SetStencilRefWhenDisabled(5); }},
        {"SetStereoMode with the current mode", [](GfxDeviceClient& c, RenderSurfaceHandle&) { c.SetStereoMode(0); }},
        {"EndFrame without BeginFrame", [](GfxDeviceClient& c, RenderSurfaceHandle&) { c.EndFrame(); }},
        {"DiscardContents of no surface", [](GfxDeviceClient& c, RenderSurfaceHandle& s) { c.DiscardContents(s); }},
        {"DestroyComputeBuffer of id 0", [](GfxDeviceClient& c, RenderSurfaceHandle&) { c.DestroyComputeBuffer(0); }},
        {"a second identical blend state",
         [](GfxDeviceClient& c, RenderSurfaceHandle&) { c.CreateBlendState(GfxBlendState()); }},
        {"SetShaderPropertiesCopied of an empty sheet",
         [](GfxDeviceClient& c, RenderSurfaceHandle&) {
             ShaderPropertySheet sheet(kMemShader);
             c.SetShaderPropertiesCopied(sheet);
         }},
        {"SetShaderPropertiesShared of an empty sheet",
         [](GfxDeviceClient& c, RenderSurfaceHandle&) {
             ShaderPropertySheet sheet(kMemShader);
             c.SetShaderPropertiesShared(sheet);
             EXPECT_EQ(1, sheet.GetRefCount());
         }},
    };
    client.CreateBlendState(GfxBlendState());
    for (const auto& c : cases)
    {
        const size_t before = Written();
        c.call(client, noSurface);
        EXPECT_EQ(before, Written()) << c.what;
    }
    EXPECT_EQ(5, client.GetStencilRefWhenDisabled());
    // Without a real device the state is valid and nothing is asked.
    EXPECT_TRUE(client.IsValidState());
}

// While tracking, a clear marks what its flags name among the bound surfaces, a new setup marks
// the surfaces it unbinds as replaced, and a discard or the device's reset of the flags clears the
// mark. Tracking off, nothing is marked. A setup naming more colours than a device binds keeps to
// the eight it holds.
TEST_F(EncodedBytesTest, TrackedSurfacesTakeTheLoadStateOfWhatWasDoneToThemWhileBound)
{
    ClientRenderSurface colors[8] = {};
    ClientRenderSurface depth = {};
    RenderSurfaceHandle handles[8];
    for (int i = 0; i < 8; ++i)
        handles[i] = &colors[i];
    RenderTargetSetup setup = BuildRenderTargetSetup(8, handles, &depth, 0, -1, 0, false);
    setup.colorCount = 9;
    const float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    client.SetRenderTargetsPlatform(setup);
    client.Clear(7, color, 1.0f, 0);
    EXPECT_EQ(uint32_t{kClientSurfaceLoadNothing}, colors[0].loadState) << "not tracking";
    EXPECT_EQ(uint32_t{kClientSurfaceLoadNothing}, depth.loadState) << "not tracking";

    client.SetSurfaceTracking(true);
    client.Clear(1, color, 1.0f, 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(uint32_t{kClientSurfaceLoadCleared}, colors[i].loadState) << "colour " << i;
    EXPECT_EQ(uint32_t{kClientSurfaceLoadNothing}, depth.loadState) << "a colour clear";
    client.Clear(4, color, 1.0f, 0);
    EXPECT_EQ(uint32_t{kClientSurfaceLoadCleared}, depth.loadState) << "a stencil clear";

    // Colour 0 stays bound; the others and the depth surface are replaced.
    client.SetRenderTargetsPlatform(BuildRenderTargetSetup(1, handles, nullptr, 0, -1, 0, false));
    EXPECT_EQ(uint32_t{kClientSurfaceLoadCleared}, colors[0].loadState);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(uint32_t{kClientSurfaceLoadReplaced}, colors[i].loadState) << "colour " << i;
    EXPECT_EQ(uint32_t{kClientSurfaceLoadReplaced}, depth.loadState);
    client.ClearActiveTargetsClearedFlag();
    EXPECT_EQ(uint32_t{kClientSurfaceLoadNothing}, colors[0].loadState);
    EXPECT_EQ(uint32_t{kClientSurfaceLoadReplaced}, colors[1].loadState) << "not bound";
    client.Clear(2, color, 1.0f, 0);
    EXPECT_EQ(uint32_t{kClientSurfaceLoadNothing}, colors[0].loadState) << "a depth clear without depth";
    RenderSurfaceHandle discarded = &colors[1];
    client.DiscardContents(discarded);
    EXPECT_EQ(uint32_t{kClientSurfaceLoadNothing}, colors[1].loadState);
    // A surface marked nothing stays so when it is unbound.
    client.SetRenderTargetsPlatform(BuildRenderTargetSetup(1, &handles[2], nullptr, 0, -1, 0, false));
    EXPECT_EQ(uint32_t{kClientSurfaceLoadNothing}, colors[0].loadState);
}

TEST_F(EncodedBytesTest, ColourAndDepthOfDifferentSizesAreReportedOnceAndStillBound)
{
    ClientRenderSurface color = {};
    color.width = 640;
    color.height = 480;
    ClientRenderSurface depth = {};
    depth.width = 640;
    depth.height = 400;
    RenderSurfaceHandle colors[4] = {&color, &color, &color, &color};
    LogCapture log;
    client.SetRenderTargetsPlatform(BuildRenderTargetSetup(4, colors, &depth, 0, -1, 0, false));
    EXPECT_EQ(1, log.Count("Dimensions of color surface does not match dimensions of depth surface"));
    EXPECT_EQ(4, client.GetActiveRenderTargetCount());
    client.SetRenderTargetsPlatform(BuildRenderTargetSetup(1, colors, &depth, 0, -1, 0, false));
    EXPECT_EQ(1, client.GetActiveRenderTargetCount());
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(nullptr, client.GetActiveRenderColorSurface(i));
    EXPECT_EQ(&depth, client.GetActiveRenderDepthSurface());
    // A back-buffer colour surface is not compared.
    color.backBuffer = 1;
    client.SetRenderTargetsPlatform(BuildRenderTargetSetup(1, colors, &depth, 0, -1, 0, false));
    EXPECT_EQ(2, log.Count("Dimensions of color surface does not match dimensions of depth surface"));
    // The width of a record without one comes from its real surface.
    RenderSurfaceBase real = {};
    real.width = 320;
    ClientRenderSurface fresh = {};
    fresh.realSurface = &real;
    RenderSurfaceHandle freshColors[1] = {&fresh};
    client.SetRenderTargetsPlatform(BuildRenderTargetSetup(1, freshColors, nullptr, 0, -1, 0, false));
    EXPECT_EQ(320, client.GetCurrentTargetWidth());
}
} // namespace

namespace
{
TEST_F(GfxDeviceClientTest, SynchronizedStatisticsAreThoseOfThePreviousSynchronization)
{
    for (bool threaded : {false, true})
    {
        GfxDeviceClient* client = CreateClient(threaded);
        ASSERT_NE(nullptr, client);
        RecordingGfxDevice* device = LastRecordingDevice();
        client->FinishRendering();
        device->GetFrameStats().counters[kGfxStatsDrawCalls] = 17;
        client->SynchronizeStats();
        // Threaded, the first synchronisation brings the snapshot taken before (none yet).
        EXPECT_EQ(threaded ? 0 : 17, client->GetFrameStats().counters[kGfxStatsDrawCalls]) << threaded;
        client->FinishRendering();
        device->GetFrameStats().counters[kGfxStatsDrawCalls] = 23;
        client->SynchronizeStats();
        EXPECT_EQ(threaded ? 17 : 23, client->GetFrameStats().counters[kGfxStatsDrawCalls]) << threaded;
        DestroyClient(client);
    }
}

// What the client counts on the calling thread is saved and restored by the client itself, each
// counter and the frame time; a second save replaces the first.
TEST_F(GfxDeviceClientTest, RestoredStatisticsAreTheClientCountersOfTheLastSave)
{
    for (const bool threaded : {false, true})
    {
        GfxDeviceClient* client = CreateClient(threaded);
        ASSERT_NE(nullptr, client);
        GfxDeviceStats& stats = client->GetFrameStats();
        for (const int first : {10, 20})
        {
            SCOPED_TRACE(std::string(threaded ? "threaded" : "without thread") + ", saved from " + std::to_string(first));
            for (int index = 0; index < kGfxStatsClientCounterCount; ++index)
                stats.clientCounters[index] = first + index;
            stats.clientFrameTime = static_cast<float>(first) / 4.0f;
            client->SaveStats();
            client->BeginFrameStats();
            ASSERT_EQ(0, stats.clientCounters[kGfxStatsClientCounterCount - 1]);
            client->RestoreStats();
            for (int index = 0; index < kGfxStatsClientCounterCount; ++index)
                EXPECT_EQ(first + index, stats.clientCounters[index]) << "counter " << index;
            EXPECT_EQ(static_cast<float>(first) / 4.0f, stats.clientFrameTime);
        }
        client->FinishRendering();
        DestroyClient(client);
    }
}

// Until the caller sets them, the client's built-in matrices are identities on every path.
TEST_F(GfxDeviceClientTest, AFreshClientsBuiltinMatricesAreAllIdentities)
{
    for (const bool threaded : {false, true})
    {
        GfxDeviceClient* client = CreateClient(threaded);
        ASSERT_NE(nullptr, client);
        for (int index = 0; index < kBuiltinMatrixCount; ++index)
        {
            for (int element = 0; element < 16; ++element)
                EXPECT_EQ(element % 5 == 0 ? 1.0f : 0.0f, client->GetBuiltinMatrix(index).m_Data[element])
                    << (threaded ? "threaded" : "without thread") << " matrix " << index << " element " << element;
        }
        DestroyClient(client);
    }
}

// The render code asks the client whether clipping is on between its own calls: the answer is
// the client's copy, the same at once on every path, from a fresh client through each change.
TEST_F(GfxDeviceClientTest, TheScissorIsOffUntilARectIsSetAndOffAgainOnlyWhenDisabled)
{
    for (const bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "without thread");
        GfxDeviceClient* client = CreateClient(threaded);
        ASSERT_NE(nullptr, client);
        EXPECT_FALSE(client->IsScissorEnabled());
        client->DisableScissor();
        EXPECT_FALSE(client->IsScissorEnabled());
        client->SetScissorRect(GfxRectInt{1, 2, 30, 40});
        EXPECT_TRUE(client->IsScissorEnabled());
        EXPECT_EQ(30, client->GetScissorRect().width);
        client->SetScissorRect(GfxRectInt{5, 6, 7, 8});
        EXPECT_TRUE(client->IsScissorEnabled());
        EXPECT_EQ(5, client->GetScissorRect().x);
        client->DisableScissor();
        EXPECT_FALSE(client->IsScissorEnabled());
        // The last rectangle is kept for the next enable.
        EXPECT_EQ(8, client->GetScissorRect().height);
        client->FinishRendering();
        EXPECT_EQ(2, LastRecordingDevice()->CountLines("SetScissorRect"));
        EXPECT_EQ(2, LastRecordingDevice()->CountLines("DisableScissor"));
        DestroyClient(client);
    }
}

// A job client made while a client is current draws for that client's real device; one made
// without a client in front answers as a stand-in: no device type and one buffered frame.
TEST_F(GfxDeviceClientTest, AJobClientAnswersForTheCurrentClientsRealDeviceOrStandsInWithoutOne)
{
    {
        QuietConsole quiet;
        GfxDevice* alone = CreateGfxDeviceClient(kGfxRendererOpenGLCore, kGfxCreateThreaded | kGfxCreateJobClient);
        ASSERT_NE(nullptr, alone);
        GfxDeviceClient* job = static_cast<GfxDeviceClient*>(alone);
        EXPECT_TRUE(job->IsJobClient());
        EXPECT_EQ(nullptr, job->GetRealDevice());
        EXPECT_EQ(kGfxRendererNull, job->GetRenderer());
        EXPECT_EQ(1, job->GetMaxBufferedFrames());
        DestroyClient(job);
    }
    GfxDeviceClient* owner = CreateClient(true);
    ASSERT_NE(nullptr, owner);
    owner->SetCurrentGfxDevice();
    {
        QuietConsole quiet;
        GfxDevice* made = CreateGfxDeviceClient(kGfxRendererOpenGLCore, kGfxCreateThreaded | kGfxCreateJobClient);
        ASSERT_NE(nullptr, made);
        GfxDeviceClient* job = static_cast<GfxDeviceClient*>(made);
        EXPECT_TRUE(job->IsJobClient());
        EXPECT_EQ(owner->GetWorker(), job->GetWorker());
        EXPECT_EQ(LastRecordingDevice(), job->GetRealDevice());
        EXPECT_EQ(kGfxRendererOpenGLCore, job->GetRenderer());
        // The real device's frames, which differ from the stand-in's one.
        ASSERT_NE(1, LastRecordingDevice()->GetMaxBufferedFrames());
        EXPECT_EQ(LastRecordingDevice()->GetMaxBufferedFrames(), job->GetMaxBufferedFrames());
        DestroyClient(job);
    }
    SetGfxDevice(nullptr);
    DestroyClient(owner);
}

// A buffer update flagged to go at once hands its caller's data over by address: the render thread
// is given the whole update as soon as it is written. Flagged without data, it has nothing that
// cannot wait for the next hand-over. (A fresh client's ring is on its first lap: the positions
// handed over count from the same start as the write offset.)
TEST_F(GfxDeviceClientTest, AnUpdateWithDataFlaggedToGoAtOnceIsHandedToTheRenderThreadWhole)
{
    GfxDeviceClient* client = CreateClient(true);
    ASSERT_NE(nullptr, client);
    GfxBuffer* buffer = client->CreateVertexBuffer();
    client->FinishRendering();
    GfxCommandStream* stream = client->GetCurrentStream();
    ASSERT_EQ(stream->GetWriteOffset(), stream->GetPublishedWritePosition());
    const std::vector<uint8_t> bytes(64, 7);
    const struct
    {
        const char* what;
        bool withData;
        bool whole;
    } cases[] = {
        {"without data", false, false},
        {"with data", true, true},
        {"without data again", false, false},
    };
    for (const auto& c : cases)
    {
        client->UpdateBuffer(buffer, 0, 1, 64, c.withData ? bytes.data() : nullptr, 1);
        EXPECT_EQ(c.whole, stream->GetWriteOffset() == stream->GetPublishedWritePosition()) << c.what;
    }
    client->FinishRendering();
    // Each arrived, the one with data with the bytes it was given.
    char withData[32];
    snprintf(withData, sizeof(withData), " 64 %08x 1", RecordingGfxDevice::Checksum(bytes.data(), bytes.size()));
    std::vector<std::string> updates;
    for (const std::string& line : LastRecordingDevice()->Lines())
    {
        if (line.rfind("UpdateBuffer ", 0) == 0)
            updates.push_back(line.substr(line.rfind(" 64 ")));
    }
    EXPECT_EQ((std::vector<std::string>{" 64 00000000 1", withData, " 64 00000000 1"}), updates);
    client->DeleteBuffer(buffer);
    DestroyClient(client);
}

// A client answers itself whether random-write targets are bound: from a texture's or a buffer's
// binding to the clear after it, and never on a device without compute shaders; each call still
// reaches the real device.
TEST_F(GfxDeviceClientTest, RandomWriteTargetsAreActiveFromABindingToTheClearOnlyWithComputeShaders)
{
    GraphicsCaps* caps = GetGraphicsCaps();
    ASSERT_NE(nullptr, caps);
    const bool before = caps->hasComputeShaders;
    for (const bool threaded : {false, true})
    {
        for (const bool compute : {true, false})
        {
            SCOPED_TRACE(std::string(threaded ? "threaded" : "without thread") + (compute ? "" : ", no compute"));
            caps->hasComputeShaders = compute;
            GfxDeviceClient* client = CreateClient(threaded);
            ASSERT_NE(nullptr, client);
            EXPECT_FALSE(client->HasActiveRandomWriteTargets());
            client->SetRandomWriteTargetTexture(1, 7u);
            EXPECT_EQ(compute, client->HasActiveRandomWriteTargets()) << "a texture bound";
            client->ClearRandomWriteTargets();
            EXPECT_FALSE(client->HasActiveRandomWriteTargets()) << "cleared";
            client->SetRandomWriteTargetBuffer(2, 9u);
            EXPECT_EQ(compute, client->HasActiveRandomWriteTargets()) << "a buffer bound";
            client->ClearRandomWriteTargets();
            EXPECT_FALSE(client->HasActiveRandomWriteTargets()) << "cleared again";
            client->FinishRendering();
            const std::vector<std::string> expected = {"SetRandomWriteTargetTexture 1 7", "ClearRandomWriteTargets",
                                                       "SetRandomWriteTargetBuffer 2 9", "ClearRandomWriteTargets"};
            std::vector<std::string> calls;
            for (const std::string& line : LastRecordingDevice()->Lines())
            {
                if (line.find("RandomWriteTarget") != std::string::npos)
                    calls.push_back(line);
            }
            EXPECT_EQ(expected, calls);
            DestroyClient(client);
        }
    }
    caps->hasComputeShaders = before;
}
} // namespace

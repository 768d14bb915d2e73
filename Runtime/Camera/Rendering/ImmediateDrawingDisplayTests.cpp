// Viewport clears and mesh render nodes on the OpenGL device under the private X server, made as
// the player makes it, directly and through the render thread ("-force-gfx-mt"): on a 64 x 64
// target cleared red, a green clear of the right half goes through the built-in clear shader's
// quad and leaves the left half red; a clear of the whole target (also mip 2 of a 256 x 256 target
// with a 64 x 64 viewport) is the device's own; the test cube drawn from its render node shows its
// front face's colour at the centre; both modes give the same bytes. With ZANTH_PIXEL_DUMP_FOLDER
// set, each run's pixels are written there as raw RGBA.
//
// Compiled on its own: Xlib's macros break the other test files.

// GoogleTest (through the Xvfb environment) comes before Xlib.
#include "Runtime/Platform/Linux/X11/Testing/XvfbTestEnvironment.h"
#include "Runtime/GfxDevice/Threaded/Testing/PlayerDeviceCreation.h"

#include "Runtime/Camera/Rendering/ImmediateDrawing.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/GfxDevice/DefaultChannelStreams.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientCreation.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/MeshRenderData.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"
#include "Runtime/Mesh/Asset/Testing/TestCube.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"

// Xlib's headers last.
#include "Runtime/GfxDevice/opengles/Testing/CoreDeviceDisplayTest.h"
#include "Runtime/GfxDevice/opengles/Testing/DeviceReadBack.h"
#include "Runtime/Shaders/GraphicsHelper/Testing/SingleProgramPass.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr TextureID kTargetTexture = 0x7A41;
constexpr TextureID kMipTargetTexture = 0x7A42;
constexpr int kRenderTextureRGBA32 = 0;
constexpr int kDepth24 = 2;
constexpr uint32_t kSurfaceWithMipMaps = 0x02;

const std::array<uint8_t, 4> kRed = {255, 0, 0, 255};
const std::array<uint8_t, 4> kGreen = {0, 255, 0, 255};
const std::array<uint8_t, 4> kBlue = {0, 0, 255, 255};

// What one run saw: the pixels after each step and the set-pass calls each clear made on the real
// device (the quad applies the clear shader's pass, the device's own clear applies none).
struct ClearRun
{
    std::vector<uint8_t> fullRed;
    std::vector<uint8_t> rightHalfGreen;
    std::vector<uint8_t> cube;
    std::vector<uint8_t> mipTwo;
    int fullClearPasses = -1;
    int halfClearPasses = -1;
    int mipClearPasses = -1;
};

int SetPassCalls(GfxDevice& device)
{
    device.FinishRendering();
    return DeviceReadBack::MadeDevice()->GetFrameStats().counters[kGfxStatsSetPassCalls];
}

// A clear with the pass context, counting the set-pass calls it made.
int CountedClear(GfxDevice& device, uint32_t flags, const ColorRGBA& color, ShaderPassContext& context)
{
    const int before = SetPassCalls(device);
    ClearActiveViewport(flags, color, 1.0f, 0, context);
    return SetPassCalls(device) - before;
}

void DrawCubeNode(GfxDevice& device)
{
    SingleProgramPass program(device, TestCube::kGLSLProgramType, TestCube::kAbsNormalSource);
    NewMesh cube;
    TestCube::MakeCube(*cube, true);
    cube->UpdateGPUBuffers();
    MeshRenderData renderData;
    MeshRenderData::Init(renderData, *cube, nullptr, 0, nullptr, nullptr);
    RenderNodeQueue queue(kMemTest);
    const int index = queue.AddNode();
    RenderNode& node = queue.GetNode(index);
    node.kindWords[kRenderNodeDataKindWord] = reinterpret_cast<uintptr_t>(&renderData);
    node.kindWords[kRenderNodeCleanupKindWord] = reinterpret_cast<uintptr_t>(&ReleaseMeshRenderNode);
    const uint32_t channels = (1u << kVertexChannelVertex) | (1u << kVertexChannelNormal);
    DrawMeshRenderNode(queue, index, &channels, 0);
    device.FinishRendering();
    queue.Cleanup();
    cube.Destroy();
    program.Destroy(device);
}

void Dump(const std::vector<uint8_t>& pixels, const std::string& name, int size)
{
    const char* folder = getenv("ZANTH_PIXEL_DUMP_FOLDER");
    if (folder == nullptr)
        return;
    const std::string path = std::string(folder) + "/" + name + "-" + std::to_string(size) + ".rgba";
    if (FILE* file = fopen(path.c_str(), "wb"))
    {
        fwrite(pixels.data(), 1, pixels.size(), file);
        fclose(file);
    }
}

void RunClears(GfxDevice& device, ClearRun& run)
{
    ShaderPassContext context(false);
    DeviceReadBack::Size() = 64;
    DeviceReadBack::SquareTarget target = DeviceReadBack::BeginTarget(device, kTargetTexture);
    run.fullClearPasses = CountedClear(device, kClearAll, ColorRGBA(1, 0, 0, 1), context);
    DeviceReadBack::Read(device, run.fullRed);

    device.SetViewport(GfxRectInt{32, 0, 32, 64});
    run.halfClearPasses = CountedClear(device, kClearColor, ColorRGBA(0, 1, 0, 1), context);
    DeviceReadBack::Read(device, run.rightHalfGreen);

    DeviceReadBack::EndTarget(device, target);

    target = DeviceReadBack::BeginTarget(device, kTargetTexture);
    ClearActiveViewport(kClearAll, ColorRGBA(1, 0, 0, 1), 1.0f, 0, context);
    DrawCubeNode(device);
    DeviceReadBack::Read(device, run.cube);
    DeviceReadBack::EndTarget(device, target);

    // Mip 2 of a 256 x 256 target is 64 x 64.
    RenderSurfaceHandle mipped = device.CreateRenderColorSurface(kMipTargetTexture, 256, 256, 1, 1, kTexDim2D,
                                                                 kRenderTextureRGBA32, kSurfaceWithMipMaps);
    RenderSurfaceHandle mipDepth = device.CreateRenderDepthSurface(0, 256, 256, 1, kTexDim2D, kDepth24, 0);
    device.SetRenderTargetSetup(BuildRenderTargetSetup(1, &mipped, mipDepth, 2, -1, 0, false));
    device.SetViewport(GfxRectInt{0, 0, 64, 64});
    run.mipClearPasses = CountedClear(device, kClearAll, ColorRGBA(0, 0, 1, 1), context);
    DeviceReadBack::Read(device, run.mipTwo);
    RenderSurfaceHandle backColor = device.GetBackBufferColorSurface();
    device.SetRenderTargetSetup(BuildRenderTargetSetup(1, &backColor, device.GetBackBufferDepthSurface(), 0, -1, 0, false));
    device.DestroyRenderSurface(mipped);
    device.DestroyRenderSurface(mipDepth);
    device.FinishRendering();

    // The clear shader's programs belong to this device: the next device loads it afresh.
    if (Shader* clear = GetClearShader())
        DestroyObjectNow(clear);
}
} // namespace

class ViewportClearDisplayTest : public CoreDeviceDisplayTest
{
protected:
    ViewportClearDisplayTest() : CoreDeviceDisplayTest(true, false) {}

    static void SetUpTestSuite() { s_Loader = new ScriptedProgramDevice(kGfxRendererOpenGLCore); }
    static void TearDownTestSuite()
    {
        delete s_Loader;
        s_Loader = nullptr;
    }

    // The built-in resources with the shader writer's clear shader, loaded for each device.
    static void LoadBuiltinResources()
    {
        GraphicsCaps saved = *GetGraphicsCaps();
        GetGraphicsCaps()->supportedProgramTypes[0] = 6;
        GetGraphicsCaps()->supportedProgramTypeCount = 1;
        ParsedShaderTesting::BuiltinErrorShader::Load(*s_Loader);
        *GetGraphicsCaps() = saved;
    }
    // The OpenGL device writes its capabilities, and the textures copy theirs from them, for the
    // process: the tests on recording devices after these expect the ones they found.
    void SetUp() override
    {
        m_SavedCaps = *GetGraphicsCaps();
        m_SavedTextureCaps = GetTextureDeviceCaps();
        CoreDeviceDisplayTest::SetUp();
    }
    void TearDown() override
    {
        DestroyGfxDevice();
        SetOpenGLDeviceFactory(nullptr);
        SetGfxDeviceClientFactory(nullptr);
        ResetGfxDeviceSelection();
        ParseCommandLine(0, nullptr);
        DeviceReadBack::MadeDevice() = nullptr;
        CoreDeviceDisplayTest::TearDown();
        *GetGraphicsCaps() = m_SavedCaps;
        GetTextureDeviceCaps() = m_SavedTextureCaps;
    }

    void RunWithSwitch(const char* threadingSwitch, bool expectThreaded, ClearRun& run)
    {
        if (!HasMasterGraphicsContext())
        {
            ASSERT_NE(nullptr, m_Surface.MakeCoreMaster(4, 5, true));
        }
        InstallVertexLayoutDeviceHooks();
        ClearDeclarationCaches(GetVertexLayoutRegistry());
        LoadBuiltinResources();
        GfxDevice* created = CreateDeviceWithThreadingSwitch(threadingSwitch, &DeviceReadBack::MakeOpenGLDevice);
        ASSERT_NE(nullptr, created);
        GfxDeviceClient* client = dynamic_cast<GfxDeviceClient*>(created);
        ASSERT_EQ(expectThreaded, client != nullptr && client->IsThreaded());
        ASSERT_FALSE(GetGraphicsCaps()->clearHonoursViewport) << "the OpenGL clear ignores the viewport";
        ASSERT_FALSE(GetGraphicsCaps()->clearNeedsQuad);
        RunClears(*created, run);
        DestroyGfxDevice();
        DeviceReadBack::MadeDevice() = nullptr;
        ParsedShaderTesting::BuiltinErrorShader::Release(*s_Loader);
    }

    static inline ScriptedProgramDevice* s_Loader = nullptr;
    GraphicsCaps m_SavedCaps;
    TextureDeviceCaps m_SavedTextureCaps;
};

TEST_F(ViewportClearDisplayTest, APartialViewportIsClearedWithTheQuadAndTheWholeTargetByTheDevice)
{
    if (m_Display == nullptr)
        GTEST_SKIP() << "no display";
    ClearRun direct, threaded;
    ASSERT_NO_FATAL_FAILURE(RunWithSwitch("-force-gfx-direct", false, direct));
    ASSERT_NO_FATAL_FAILURE(RunWithSwitch("-force-gfx-mt", true, threaded));
    Dump(direct.rightHalfGreen, "half-direct", 64);
    Dump(threaded.rightHalfGreen, "half-threaded", 64);
    Dump(direct.cube, "cube-direct", 64);
    Dump(direct.mipTwo, "mip-direct", 64);

    for (const ClearRun* run : {&direct, &threaded})
    {
        const char* mode = run == &direct ? "direct" : "threaded";
        ASSERT_EQ(64u * 64u * 4u, run->fullRed.size()) << mode;
        EXPECT_EQ(0, run->fullClearPasses) << mode << ": the whole target takes the device's clear";
        for (const auto& at : {std::array<int, 2>{0, 0}, {63, 63}, {32, 32}})
            EXPECT_EQ(kRed, DeviceReadBack::PixelAt(run->fullRed, at[0], at[1])) << mode;

        EXPECT_EQ(1, run->halfClearPasses) << mode << ": the right half takes the quad";
        for (const auto& at : {std::array<int, 2>{0, 0}, {16, 32}, {31, 63}})
            EXPECT_EQ(kRed, DeviceReadBack::PixelAt(run->rightHalfGreen, at[0], at[1])) << mode << " left stays red";
        for (const auto& at : {std::array<int, 2>{32, 0}, {48, 32}, {63, 63}})
            EXPECT_EQ(kGreen, DeviceReadBack::PixelAt(run->rightHalfGreen, at[0], at[1])) << mode << " right is green";

        EXPECT_EQ(kBlue, DeviceReadBack::PixelAt(run->cube, 32, 32)) << mode << ": the cube's front face";
        EXPECT_EQ(kRed, DeviceReadBack::PixelAt(run->cube, 0, 0)) << mode;
        EXPECT_EQ(kRed, DeviceReadBack::PixelAt(run->cube, 63, 63)) << mode;

        EXPECT_EQ(0, run->mipClearPasses) << mode << ": 64 x 64 is the whole of mip 2";
        EXPECT_EQ(kBlue, DeviceReadBack::PixelAt(run->mipTwo, 0, 0)) << mode;
        EXPECT_EQ(kBlue, DeviceReadBack::PixelAt(run->mipTwo, 63, 63)) << mode;
    }
    EXPECT_TRUE(direct.fullRed == threaded.fullRed);
    EXPECT_TRUE(direct.rightHalfGreen == threaded.rightHalfGreen) << "the same bytes through the render thread";
    EXPECT_TRUE(direct.cube == threaded.cube);
    EXPECT_TRUE(direct.mipTwo == threaded.mipTwo);
}

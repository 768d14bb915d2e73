#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace
{
// A null device on the heap of the test, destroyed with the test.
class GfxDeviceBaseTest : public ::testing::Test
{
protected:
    void TearDown() override { SetGfxDevice(nullptr); }

    NullGfxDevice device;
};

// A null device whose surface creation fails, for the failure flag.
class FailingSurfaceDevice : public NullGfxDevice
{
public:
    bool CreateColorSurfacePlatform(RenderSurfaceBase*, int) override { return false; }
    bool CreateDepthSurfacePlatform(RenderSurfaceBase*, int) override { return false; }
};

Matrix4x4f MatrixFromElements(float start)
{
    float elements[16];
    for (int i = 0; i < 16; ++i)
        elements[i] = start + 0.37f * static_cast<float>(i) * static_cast<float>(i % 3 + 1);
    return Matrix4x4f(elements);
}

// Exposes the protected base state a device shares with its copies.
class StateDevice : public NullGfxDevice
{
public:
    void SetStateForCopy(int seed)
    {
        m_ActiveCubeFace = seed + 1;
        m_ActiveMipLevel = seed + 2;
        m_ActiveDepthSlice = seed + 3;
        m_StereoActiveEye = seed + 4;
        m_StereoMode = seed + 5;
        m_InvertProjectionMatrix = true;
        m_UserBackfaceMode = true;
        m_ForceCullMode = seed + 6;
        m_GlobalDepthBias = static_cast<float>(seed) + 0.5f;
        m_GlobalSlopeDepthBias = static_cast<float>(seed) + 0.25f;
        m_InsideFrame = true;
        m_Renderer = seed + 7;
        m_BuiltinVectors[70] = Vector4f(1.0f * seed, 2.0f, 3.0f, 4.0f);
        m_BuiltinMatrices[5] = MatrixFromElements(static_cast<float>(seed));
        m_BuiltinTextures[3].textureID = static_cast<TextureID>(seed + 8);
        m_WorldMatrix = MatrixFromElements(static_cast<float>(seed) + 1.0f);
        m_Stats.counters[0] = seed + 9;
    }
    int StereoEye() const { return m_StereoActiveEye; }
    int StereoMode() const { return m_StereoMode; }
    bool InsideFrameFlag() const { return m_InsideFrame; }
};

TEST(GfxDeviceRecords, PointerFreeRecordsKeepTheirSizesAndDefaults)
{
    EXPECT_EQ(68u, sizeof(GfxBlendState));
    EXPECT_EQ(32u, sizeof(RenderSurfaceBase));
    EXPECT_EQ(12u, sizeof(GfxTextureBinding));
    // Pointers take the host's size.
    // 76 bytes on 32-bit hosts: the flags word follows the depth slice.
    EXPECT_EQ(9 * sizeof(void*) + 5 * 4 + 18, offsetof(RenderTargetSetup, depthStoreHint) + 1);
    EXPECT_EQ(9 * sizeof(void*) + 4 * 4, offsetof(RenderTargetSetup, flags));

    const GfxBlendState blend;
    for (const GfxRenderTargetBlendState& target : blend.renderTarget)
    {
        EXPECT_EQ(15, target.writeMask);
        EXPECT_EQ(1, target.srcBlend);
        EXPECT_EQ(0, target.dstBlend);
        EXPECT_EQ(1, target.srcBlendAlpha);
        EXPECT_EQ(0, target.spare);
    }
    const GfxStencilState stencil;
    EXPECT_EQ(255, stencil.readMask);
    EXPECT_EQ(8, stencil.front.func);
    EXPECT_EQ(8, stencil.back.func);
    EXPECT_EQ(2, GfxRasterState().cullMode);
    EXPECT_EQ(1, GfxDepthState().depthWrite);
}

TEST_F(GfxDeviceBaseTest, AllocatedSurfaceHasOneSampleAndOnlyItsColourFlag)
{
    for (bool color : {true, false})
    {
        RenderSurfaceBase* surface = device.AllocRenderSurface(color);
        RenderSurfaceBase expected = {};
        expected.samples = 1;
        expected.colorSurface = color ? 1 : 0;
        EXPECT_EQ(0, memcmp(&expected, surface, sizeof(expected))) << color;
        device.DeallocRenderSurface(surface);
    }
}

TEST(GfxDeviceRecords, SetupTakesLoadActionsAndResetsThemInTheSurfaces)
{
    RenderSurfaceBase colors[3] = {};
    RenderSurfaceBase depth = {};
    colors[0].loadAction = kLoadActionDontCare;
    colors[0].storeHint = 1;
    colors[1].loadAction = kLoadActionKeep;
    colors[1].storeHint = 1;
    depth.loadAction = kLoadActionDontCare;
    depth.storeHint = 1;
    RenderSurfaceHandle handles[3] = {&colors[0], &colors[1], &colors[2]};

    RenderTargetSetup setup = BuildRenderTargetSetup(2, handles, &depth, 3, 4, 5, false);
    EXPECT_EQ(2, setup.colorCount);
    EXPECT_EQ(&colors[1], setup.color[1]);
    EXPECT_EQ(nullptr, setup.color[2]);
    EXPECT_EQ(3, setup.mipLevel);
    EXPECT_EQ(4, setup.cubemapFace);
    EXPECT_EQ(5, setup.depthSlice);
    EXPECT_EQ(kLoadActionDontCare, setup.colorLoadAction[0]);
    EXPECT_EQ(1, setup.colorStoreHint[0]);
    EXPECT_EQ(kLoadActionKeep, setup.colorLoadAction[1]);
    EXPECT_EQ(kLoadActionDontCare, setup.depthLoadAction);
    EXPECT_EQ(1, setup.depthStoreHint);
    for (const RenderSurfaceBase* surface : {&colors[0], &colors[1], &depth})
    {
        EXPECT_EQ(0, surface->loadAction);
        EXPECT_EQ(0, surface->storeHint);
    }

    // Asked to discard: every colour surface is "don't care" whatever it held.
    colors[1].loadAction = kLoadActionKeep;
    setup = BuildRenderTargetSetup(2, handles, nullptr, 0, -1, 0, true);
    EXPECT_EQ(kLoadActionDontCare, setup.colorLoadAction[0]);
    EXPECT_EQ(kLoadActionDontCare, setup.colorLoadAction[1]);
    EXPECT_EQ(nullptr, setup.depth);
}

TEST(GfxDeviceSelection, TypeNamesAndThreadedRendering)
{
    const struct
    {
        int type;
        const char* name;
        bool threaded;
    } cases[] = {
        {0, "OpenGL", false},       {1, "Direct3D 9", true},   {2, "Direct3D 11", true}, {3, "", false},
        {4, "Null", false},         {5, "", false},            {7, "", false},           {8, "OpenGL ES 2", true},
        {9, "", false},             {10, "", false},           {11, "OpenGL ES 3", true}, {12, "PS Vita", true},
        {13, "PS4", true},          {14, "Xbox One", true},    {15, "PSM", false},       {16, "Metal", true},
        {17, "OpenGL Core", true},  {18, "Direct3D 12", false}, {19, "Nintendo 3DS", false}, {20, "Wii U", true},
        {21, "Vulkan", true},       {22, "Unknown device type", false}, {-1, "Unknown device type", false},
        {1000, "Unknown device type", false},
    };
    for (const auto& c : cases)
    {
        EXPECT_STREQ(c.name, GetDeviceTypeName(c.type)) << c.type;
        EXPECT_EQ(c.threaded, IsThreadedRenderingAllowed(c.type)) << c.type;
    }
}

TEST(GfxCurrentDevice, WorkerWithoutDeviceReachesTheMainDeviceOnlyThroughTheFallback)
{
    EXPECT_FALSE(IsGfxDeviceCreated());
    EXPECT_EQ(nullptr, GetGfxDevice());
    EXPECT_EQ(nullptr, GetGfxDeviceForThreadOrMain());
    EXPECT_EQ(nullptr, GetRealGfxDeviceOrMain());

    NullGfxDevice mainDevice;
    NullGfxDevice workerDevice;
    SetGfxDevice(&mainDevice);
    EXPECT_TRUE(IsGfxDeviceCreated());
    EXPECT_EQ(&mainDevice, GetGfxDevice());

    GfxDevice* seenCurrent = &workerDevice;
    GfxDevice* seenFallback = nullptr;
    GfxDevice* seenReal = nullptr;
    bool seenRealThread = false;
    GfxDevice* seenAfterSet = nullptr;
    GfxDevice* seenFallbackAfterSet = nullptr;
    std::thread worker([&] {
        seenCurrent = GetGfxDevice();
        seenFallback = GetGfxDeviceForThreadOrMain();
        seenReal = GetRealGfxDeviceOrMain();
        seenRealThread = IsRealGfxDeviceThread();
        workerDevice.SetCurrentGfxDevice();
        seenAfterSet = GetGfxDevice();
        seenFallbackAfterSet = GetGfxDeviceForThreadOrMain();
    });
    worker.join();
    EXPECT_EQ(nullptr, seenCurrent);
    EXPECT_EQ(&mainDevice, seenFallback);
    EXPECT_EQ(&mainDevice, seenReal);
    EXPECT_TRUE(seenRealThread);
    EXPECT_EQ(&workerDevice, seenAfterSet);
    EXPECT_EQ(&workerDevice, seenFallbackAfterSet);
    // A device made current on another thread leaves the main thread's.
    EXPECT_EQ(&mainDevice, GetGfxDevice());
    EXPECT_TRUE(IsRealGfxDeviceThread());

    // Nothing to destroy without a render-thread device.
    DestroyRealGfxDevice();
    EXPECT_EQ(&mainDevice, GetRealGfxDeviceOrMain());
    SetGfxDevice(nullptr);
    EXPECT_FALSE(IsGfxDeviceCreated());
}

TEST(GfxCurrentDevice, RealDeviceBelongsToTheThreadThatTookIt)
{
    NullGfxDevice mainDevice;
    SetGfxDevice(&mainDevice);
    void* storage = AllocateOrEndProcess(sizeof(NullGfxDevice), 32, kMemGfxDevice, __FILE__, __LINE__);
    NullGfxDevice* real = new (storage) NullGfxDevice();

    bool renderThreadOwns = false;
    std::thread renderThread([&] {
        SetRealGfxDevice(real);
        renderThreadOwns = IsRealGfxDeviceThread();
    });
    renderThread.join();
    EXPECT_TRUE(renderThreadOwns);
    EXPECT_FALSE(IsRealGfxDeviceThread());
    EXPECT_EQ(real, GetRealGfxDeviceOrMain());
    EXPECT_EQ(&mainDevice, GetGfxDevice());

    SetRealGfxDeviceThread();
    EXPECT_TRUE(IsRealGfxDeviceThread());

    DestroyRealGfxDevice();
    EXPECT_EQ(&mainDevice, GetRealGfxDeviceOrMain());
    SetGfxDevice(nullptr);

    SetGfxThreadingMode(2);
    EXPECT_EQ(2, GetGfxThreadingMode());
    SetGfxThreadingMode(0);
}

TEST(GfxCurrentDevice, DestroyingTheMainDeviceEmptiesTheCapsStrings)
{
    const GraphicsCaps savedCaps = *GetGraphicsCaps();
    NullGfxDevice* device = nullptr;
    {
        QuietConsole quiet;
        device = CreateNullGfxDevice();
    }
    SetGfxDevice(device);
    EXPECT_EQ("Null Device", std::string(GetGraphicsCaps()->rendererString.c_str()));
    DestroyGfxDevice();
    EXPECT_FALSE(IsGfxDeviceCreated());
    EXPECT_EQ(nullptr, GetGfxDevice());
    EXPECT_TRUE(GetGraphicsCaps()->rendererString.empty());
    EXPECT_TRUE(GetGraphicsCaps()->driverLibraryString.empty());
    DestroyGfxDevice(); // nothing left to destroy
    *GetGraphicsCaps() = savedCaps;
}

// A device whose transform state the base class keeps (the null device's setters do nothing).
class RecordingDevice : public NullGfxDevice
{
public:
    void SetInvertProjectionMatrix(bool invert) override { GfxDevice::SetInvertProjectionMatrix(invert); }
    void SetWorldMatrix(const Matrix4x4f& m) override { GfxDevice::SetWorldMatrix(m); }
    void SetViewMatrix(const Matrix4x4f& m) override { GfxDevice::SetViewMatrix(m); }
    void SetProjectionMatrix(const Matrix4x4f& m) override { GfxDevice::SetProjectionMatrix(m); }
    const Matrix4x4f& GetWorldViewMatrix() const override { return GfxDevice::GetWorldViewMatrix(); }
    const Matrix4x4f& GetWorldMatrix() const override { return GfxDevice::GetWorldMatrix(); }
    const Matrix4x4f& GetViewMatrix() const override { return GfxDevice::GetViewMatrix(); }
    const Matrix4x4f& GetProjectionMatrix() const override { return GfxDevice::GetProjectionMatrix(); }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return GfxDevice::GetDeviceProjectionMatrix(); }
};

TEST(GfxDeviceTransforms, InvertingTheProjectionTwiceRestoresItToTheBit)
{
    RecordingDevice device;
    SetGfxDevice(&device);
    const Matrix4x4f projection = MatrixFromElements(0.1f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(MatrixFromElements(2.0f));
    Matrix4x4f before = device.GetDeviceProjectionMatrix();
    const Matrix4x4f viewProjectionBefore = device.GetBuiltinMatrix(kBuiltinMatrixViewProjection);

    device.SetInvertProjectionMatrix(true);
    EXPECT_EQ(-1.0f, device.GetBuiltinVector(kBuiltinVectorProjectionParams).x);
    EXPECT_EQ(-before[5], device.GetDeviceProjectionMatrix()[5]);
    EXPECT_EQ(-before[13], device.GetDeviceProjectionMatrix()[13]);
    EXPECT_EQ(before[1], device.GetDeviceProjectionMatrix()[1]);
    EXPECT_NE(0, memcmp(&viewProjectionBefore, &device.GetBuiltinMatrix(kBuiltinMatrixViewProjection), 64));

    device.SetInvertProjectionMatrix(true); // no change
    EXPECT_EQ(-before[5], device.GetDeviceProjectionMatrix()[5]);

    device.SetInvertProjectionMatrix(false);
    EXPECT_EQ(1.0f, device.GetBuiltinVector(kBuiltinVectorProjectionParams).x);
    EXPECT_EQ(0, memcmp(&before, &device.GetDeviceProjectionMatrix(), sizeof(before)));
    EXPECT_EQ(0, memcmp(&viewProjectionBefore, &device.GetBuiltinMatrix(kBuiltinMatrixViewProjection), 64));
    // The caller's projection is kept as given.
    EXPECT_EQ(0, memcmp(&projection, &device.GetProjectionMatrix(), sizeof(projection)));
    SetGfxDevice(nullptr);
}

TEST(GfxDeviceTransforms, DeviceProjectionMapsClipDepthToZeroOne)
{
    NullGfxDevice device;
    GraphicsCaps& caps = *GetGraphicsCaps();
    const bool savedReversed = caps.usesReversedZBuffer;
    const struct
    {
        bool openGLCoords;
        bool invert;
        bool reversedZ;
        float row1y;  // element 5
        float row2z;  // element 10
        float row2w;  // element 14
    } cases[] = {
        {true, true, false, 1.0f, 1.0f, 0.0f},   // OpenGL conventions: untouched
        {false, false, false, 1.0f, 0.5f, 0.5f},
        {false, true, false, -1.0f, 0.5f, 0.5f},
        {false, false, true, 1.0f, -0.5f, 0.5f},
    };
    for (const auto& c : cases)
    {
        caps.usesReversedZBuffer = c.reversedZ;
        Matrix4x4f m = Matrix4x4f::kIdentity;
        device.CalculateDeviceProjectionMatrix(m, c.openGLCoords, c.invert);
        EXPECT_EQ(c.row1y, m[5]);
        EXPECT_EQ(c.row2z, m[10]);
        EXPECT_EQ(c.row2w, m[14]);
        EXPECT_EQ(0.0f, m[2]);
        EXPECT_EQ(0.0f, m[6]);
        EXPECT_EQ(1.0f, m[15]);
    }
    caps.usesReversedZBuffer = savedReversed;
}

TEST(GfxDeviceTransforms, WorldViewIsRecomputedOnlyAfterAChange)
{
    RecordingDevice device;
    Matrix4x4f view = Matrix4x4f::kIdentity;
    view[12] = 3.0f;
    device.SetViewMatrix(view);
    Matrix4x4f world = Matrix4x4f::kIdentity;
    world[13] = 5.0f;
    device.SetWorldMatrix(world);
    const Matrix4x4f& worldView = device.GetWorldViewMatrix();
    EXPECT_EQ(3.0f, worldView[12]);
    EXPECT_EQ(5.0f, worldView[13]);
    EXPECT_EQ(-3.0f, device.GetBuiltinMatrix(kBuiltinMatrixInverseView)[12]);
    // The view resets the world matrix.
    device.SetViewMatrix(view);
    EXPECT_EQ(0.0f, device.GetWorldMatrix()[13]);
    EXPECT_EQ(0.0f, device.GetWorldViewMatrix()[13]);
}

TEST(GfxDeviceStatsTest, ScreenParamsKeepFieldsGivenNegative)
{
    GfxDeviceStats stats;
    EXPECT_EQ(49152, stats.screenMemoryBytes);
    stats.SetScreenParams(1920, 1080, 4, 4, 4, 4);
    EXPECT_EQ(74649600, stats.screenMemoryBytes);
    stats.SetScreenParams(100, 10, -1, -1, -1, -1);
    EXPECT_EQ(4, stats.backBufferColorBytes);
    EXPECT_EQ(4, stats.frontBufferBytes);
    EXPECT_EQ(4, stats.depthBufferBytes);
    EXPECT_EQ(4, stats.antiAliasingSamples);
    EXPECT_EQ(100 * 10 * (4 * 8 + 4), stats.screenMemoryBytes);
    stats.SetScreenParams(10, 10, 2, 1, -5, 0);
    EXPECT_EQ(10 * 10 * (1 * (2 + 4) + 1), stats.screenMemoryBytes);
    // Zero is not negative: each field takes it.
    stats.SetScreenParams(10, 10, 3, 3, 3, 3);
    stats.SetScreenParams(10, 10, 0, 0, 0, 0);
    EXPECT_EQ(0, stats.backBufferColorBytes);
    EXPECT_EQ(0, stats.frontBufferBytes);
    EXPECT_EQ(0, stats.depthBufferBytes);
    EXPECT_EQ(0, stats.antiAliasingSamples);
    EXPECT_EQ(0, stats.screenMemoryBytes);
}

TEST_F(GfxDeviceBaseTest, StatsSaveAndRestoreTheCountersOnly)
{
    GfxDeviceStats& stats = device.GetFrameStats();
    device.AddSetPassCall();
    device.AddSetPassCall();
    EXPECT_EQ(2, stats.counters[kGfxStatsSetPassCalls]);
    stats.extraCounters[3] = 7;
    device.SaveStats();
    device.BeginFrameStats();
    EXPECT_EQ(0, stats.counters[kGfxStatsSetPassCalls]);
    EXPECT_EQ(0, stats.extraCounters[3]);
    stats.SetScreenParams(10, 10, 1, 1, 1, 1);
    device.RestoreStats();
    EXPECT_EQ(2, stats.counters[kGfxStatsSetPassCalls]);
    EXPECT_EQ(7, stats.extraCounters[3]);
    EXPECT_EQ(10, stats.screenWidth); // screen fields are not part of the copy

    device.EndClientFrameStats();
    EXPECT_EQ(1, stats.timingActive);
    device.EndRenderFrameStats();
    EXPECT_EQ(0, stats.timingActive);
    EXPECT_GE(stats.renderTime, 0.0f);
}

TEST(GfxDeviceState, CopyStateFromLeavesMipLevelStatisticsAndType)
{
    StateDevice source;
    source.SetStateForCopy(10);
    StateDevice destination;
    destination.SetStateForCopy(100);
    destination.CopyStateFrom(source);

    EXPECT_EQ(11, destination.GetActiveCubeFace());
    EXPECT_EQ(102, destination.GetActiveMipLevel()); // not copied
    EXPECT_EQ(13, destination.GetActiveDepthSlice());
    EXPECT_EQ(14, destination.StereoEye());
    EXPECT_EQ(15, destination.StereoMode());
    EXPECT_EQ(16, destination.GetForceCullMode());
    EXPECT_EQ(10.5f, destination.GetGlobalDepthBias());
    EXPECT_EQ(10.25f, destination.GetGlobalSlopeDepthBias());
    EXPECT_TRUE(destination.InsideFrameFlag());
    EXPECT_EQ(107, destination.GetRenderer());                    // not copied
    EXPECT_EQ(109, destination.GetFrameStats().counters[0]);      // not copied
    EXPECT_EQ(10.0f, destination.GetBuiltinVector(70).x);
    EXPECT_EQ(0, memcmp(&source.GetBuiltinMatrix(5), &destination.GetBuiltinMatrix(5), sizeof(Matrix4x4f)));
    EXPECT_EQ(18u, destination.GetBuiltinTexture(3).textureID);
    EXPECT_EQ(0, memcmp(&source.GfxDevice::GetWorldMatrix(), &destination.GfxDevice::GetWorldMatrix(),
                        sizeof(Matrix4x4f)));
}

TEST_F(GfxDeviceBaseTest, FreshBaseStateHoldsItsStartValues)
{
    for (int light = 8; light < 16; ++light)
        EXPECT_EQ(1.0f, device.GetBuiltinVector(light).x) << light;
    EXPECT_EQ(0.0f, device.GetBuiltinVector(0).x);
    EXPECT_EQ(1.0f, device.GetBuiltinVector(kBuiltinVectorProjectionParams).x);
    for (int texture = 0; texture < 22; ++texture)
    {
        const BuiltinTextureValue& value = device.GetBuiltinTexture(texture);
        EXPECT_EQ(0u, value.textureID);
        EXPECT_EQ(1, value.word2);
        EXPECT_EQ(-1, value.fallbackBuiltinIndex);
    }
    EXPECT_EQ(-1, device.GetActiveCubeFace());
    EXPECT_EQ(-1, device.GetForceCullMode());
    EXPECT_EQ(kGfxRendererNull, device.GetRenderer());
    EXPECT_EQ(-1, device.GetMaxBufferedFrames());
    EXPECT_EQ(64000, GfxDevice::GetMaxDynamicBatchVertices());

    device.SetStereoActiveEye(1);
    EXPECT_EQ(1.0f, device.GetBuiltinVector(kBuiltinVectorStereoEyeIndex).x);
    device.SetStereoActiveEye(0);
    EXPECT_EQ(0.0f, device.GetBuiltinVector(kBuiltinVectorStereoEyeIndex).x);

    device.SetUserBackfaceMode(true);
    device.InvalidateState();
    EXPECT_FALSE(device.GetUserBackfaceMode());
    device.SetUserBackfaceMode(true);
    device.AfterPluginRender();
    EXPECT_FALSE(device.GetUserBackfaceMode());
}

TEST_F(GfxDeviceBaseTest, SurfacesAreMadeDestroyedAndCheckedAgainstTheCaps)
{
    RenderSurfaceHandle arrayDepth = device.CreateRenderDepthSurface(21, 64, 32, 1, kTexDim2DArray, 1, 0);
    EXPECT_EQ(2, arrayDepth->depth);
    EXPECT_EQ(21u, arrayDepth->textureID);
    EXPECT_EQ(0u, arrayDepth->flags & kSurfaceCreateFailed);
    RenderSurfaceHandle cubeDepth = device.CreateRenderDepthSurface(22, 64, 64, 1, kTexDimCube, 1, 0);
    EXPECT_EQ(1, cubeDepth->depth);
    RenderSurfaceHandle color = device.CreateRenderColorSurface(23, 8, 4, 2, 3, kTexDim3D, 0, kSurfaceCreateSRGB);
    EXPECT_EQ(8, color->width);
    EXPECT_EQ(4, color->height);
    EXPECT_EQ(2, color->samples);
    EXPECT_EQ(3, color->depth);
    EXPECT_EQ(kSurfaceCreateSRGB, color->flags);
    EXPECT_EQ(1, color->colorSurface);

    RenderSurfaceBase* clone = device.AliasRenderSurface(99, color);
    EXPECT_EQ(99u, clone->textureID);
    EXPECT_EQ(8, clone->width);
    for (RenderSurfaceHandle* surface : {&arrayDepth, &cubeDepth, &color, &clone})
    {
        device.DestroyRenderSurface(*surface);
        EXPECT_EQ(nullptr, *surface);
    }

    // Null handles and back-buffer surfaces are left as they are.
    RenderSurfaceHandle none = nullptr;
    device.DestroyRenderSurface(none);
    RenderSurfaceHandle backBuffer = device.GetBackBufferColorSurface();
    device.DestroyRenderSurface(backBuffer);
    EXPECT_EQ(device.GetBackBufferColorSurface(), backBuffer);
    EXPECT_EQ(backBuffer, device.GetNativeRenderBufferPointer(backBuffer));

    FailingSurfaceDevice failing;
    RenderSurfaceHandle failed = failing.CreateRenderColorSurface(30, 4, 4, 1, 1, kTexDim2D, 0, kSurfaceCreateSRGB);
    EXPECT_EQ(kSurfaceCreateSRGB | kSurfaceCreateFailed, failed->flags);
    failing.DestroyRenderSurface(failed);
    RenderSurfaceHandle failedDepth = failing.CreateRenderDepthSurface(31, 4, 4, 1, kTexDim2D, 0, 0);
    EXPECT_EQ(static_cast<uint32_t>(kSurfaceCreateFailed), failedDepth->flags);
    failing.DestroyRenderSurface(failedDepth);

    GraphicsCaps& caps = *GetGraphicsCaps();
    const int savedMax = caps.maxRenderTextureSize;
    caps.maxRenderTextureSize = 1024;
    EXPECT_FALSE(device.IsRenderTargetSizeSupported(1025, 16));
    EXPECT_TRUE(device.IsRenderTargetSizeSupported(1024, 1024));
    EXPECT_FALSE(device.IsRenderTargetSizeSupported(16, 1025));
    caps.maxRenderTextureSize = savedMax;
}

TEST_F(GfxDeviceBaseTest, RenderTargetSetupRemembersItsPlaceAndBinds)
{
    RenderSurfaceBase colors[2] = {};
    RenderSurfaceHandle handles[2] = {&colors[0], &colors[1]};
    device.SetRenderTargetSetup(BuildRenderTargetSetup(2, handles, nullptr, 3, 2, 1, false));
    EXPECT_EQ(3, device.GetActiveMipLevel());
    EXPECT_EQ(2, device.GetActiveCubeFace());
    EXPECT_EQ(1, device.GetActiveDepthSlice());
    EXPECT_EQ(&colors[1], device.GetActiveRenderColorSurface(1));
    EXPECT_EQ(2, device.GetActiveRenderTargetCount());
}

TEST_F(GfxDeviceBaseTest, BufferListsLinkByKind)
{
    GfxBuffer vertex(kGfxBufferVertex);
    GfxBuffer index(kGfxBufferIndex);
    GfxBuffer index2(kGfxBufferIndex);
    device.LinkBuffer(&vertex);
    device.LinkBuffer(&index);
    device.LinkBuffer(&index2);
    EXPECT_EQ(1, device.CountLinkedBuffers(kGfxBufferVertex));
    EXPECT_EQ(2, device.CountLinkedBuffers(kGfxBufferIndex));
    device.UnlinkBuffer(&index);
    device.UnlinkBuffer(&index); // twice is harmless
    EXPECT_EQ(1, device.CountLinkedBuffers(kGfxBufferIndex));
    EXPECT_EQ(nullptr, index.m_ListNext);
    device.UnlinkBuffer(&index2);
    device.UnlinkBuffer(&vertex);
    EXPECT_EQ(0, device.CountLinkedBuffers(kGfxBufferIndex));
    EXPECT_EQ(0, device.CountLinkedBuffers(kGfxBufferVertex));
}

TEST(GfxDeviceIds, TextureIdsCountFromElevenAndComputeBufferIdsFromOne)
{
    // The counters are process-wide, so the first ids are asked for in a fresh child.
    ChildProcessResult result = RunInChildProcess([] {
        NullGfxDevice device;
        const TextureID first = device.AllocTextureID();
        const TextureID second = device.AllocTextureID();
        const ComputeBufferID firstBuffer = device.AllocComputeBufferID();
        printf("%u %u %u", first, second, firstBuffer);
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ("11 12 1", result.standardOutput);
}

TEST_F(GfxDeviceBaseTest, SetActiveTierWritesTheCaps)
{
    GraphicsCaps& caps = *GetGraphicsCaps();
    const int saved = caps.activeTier;
    device.SetActiveTier(0);
    EXPECT_EQ(0, caps.activeTier);
    caps.activeTier = saved;
}

int g_PluginEvents[4];
int g_PluginEventCount = 0;
void RecordPluginEvent(int eventId)
{
    if (g_PluginEventCount < 4)
        g_PluginEvents[g_PluginEventCount] = eventId;
    ++g_PluginEventCount;
}

TEST_F(GfxDeviceBaseTest, PluginCallbackRunsBetweenTheStateBrackets)
{
    g_PluginEventCount = 0;
    device.SetUserBackfaceMode(true);
    device.IssuePluginEventCallback(&RecordPluginEvent, 42);
    EXPECT_EQ(1, g_PluginEventCount);
    EXPECT_EQ(42, g_PluginEvents[0]);
    EXPECT_FALSE(device.GetUserBackfaceMode());
    device.IssuePluginEventCallback(nullptr, 1);
    EXPECT_EQ(1, g_PluginEventCount);
    int tileWidth = 0;
    int tileHeight = 0;
    device.CreateSparseTexture(1, 64, 64, 4, 1, 0, &tileWidth, &tileHeight);
    EXPECT_EQ(1, tileWidth);
    EXPECT_EQ(1, tileHeight);
}

TEST_F(GfxDeviceBaseTest, PluginEventsGoToTheInstalledDispatcherWithTheirId)
{
    const PluginRenderEventDispatcher saved = GetPluginRenderEventDispatcher();
    g_PluginEventCount = 0;
    SetPluginRenderEventDispatcher(&RecordPluginEvent);
    EXPECT_EQ(&RecordPluginEvent, GetPluginRenderEventDispatcher());
    device.IssuePluginEvent(42);
    device.IssuePluginEvent(-3);
    SetPluginRenderEventDispatcher(nullptr);
    device.IssuePluginEvent(9);
    SetPluginRenderEventDispatcher(saved);
    ASSERT_EQ(2, g_PluginEventCount);
    EXPECT_EQ(42, g_PluginEvents[0]);
    EXPECT_EQ(-3, g_PluginEvents[1]);
}
} // namespace

namespace
{
// Makes real buffers and keeps what is uploaded into them.
class UploadRecordingDevice : public NullGfxDevice
{
public:
    ~UploadRecordingDevice() override { ReleaseImmediateAndDefaultBuffers(); }

    GfxBuffer* CreateVertexBuffer() override
    {
        ++created;
        return new (AllocateOrEndProcess(sizeof(GfxBuffer), alignof(GfxBuffer), kMemGfxDevice, __FILE__, __LINE__))
            GfxBuffer(kGfxBufferVertex);
    }
    void UpdateBuffer(GfxBuffer* buffer, int usage, int mode, int size, const void* data, uint32_t) override
    {
        buffer->m_Usage = static_cast<uint32_t>(usage);
        buffer->m_Mode = static_cast<uint32_t>(mode);
        buffer->m_Size = static_cast<uint32_t>(size);
        const auto* words = static_cast<const uint32_t*>(data);
        uploaded.assign(words, words + size / 4);
        ++uploads;
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        ++deleted;
        NullGfxDevice::DeleteBuffer(buffer);
    }

    int created = 0;
    int uploads = 0;
    int deleted = 0;
    std::vector<uint32_t> uploaded;
};

TEST(GfxDeviceDefaultBuffers, GrowByPowersOfTwoAndNeverShrink)
{
    UploadRecordingDevice device;
    VertexStream white = device.GetDefaultVertexBuffer(0, 0);
    ASSERT_NE(nullptr, white.buffer);
    EXPECT_EQ(8u, white.stride);
    EXPECT_EQ(8u, white.buffer->m_Size);
    EXPECT_EQ(0u, white.buffer->m_Usage);
    EXPECT_EQ(1u, white.buffer->m_Mode);
    EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFFu, 0}), device.uploaded);

    EXPECT_EQ(white.buffer, device.GetDefaultVertexBuffer(0, 5).buffer);
    EXPECT_EQ(64u, white.buffer->m_Size);
    EXPECT_EQ(16u, device.uploaded.size());
    device.GetDefaultVertexBuffer(0, 3);
    EXPECT_EQ(64u, white.buffer->m_Size);
    EXPECT_EQ(2, device.uploads);
    EXPECT_EQ(1, device.created);

    GraphicsCaps& caps = *GetGraphicsCaps();
    const bool saved = caps.hasBGRAVertexColors;
    for (bool bgra : {false, true})
    {
        caps.hasBGRAVertexColors = bgra;
        UploadRecordingDevice colours;
        VertexStream pair = colours.GetDefaultVertexBuffer(1, 2);
        ASSERT_NE(nullptr, pair.buffer);
        const std::vector<uint32_t> expected = bgra
                                                   ? std::vector<uint32_t>{0x000000FFu, 0x00FF0000u, 0x000000FFu, 0x00FF0000u}
                                                   : std::vector<uint32_t>{0x00FF0000u, 0x000000FFu, 0x00FF0000u, 0x000000FFu};
        EXPECT_EQ(expected, colours.uploaded) << bgra;
    }
    caps.hasBGRAVertexColors = saved;

    EXPECT_EQ(nullptr, device.GetDefaultVertexBuffer(2, 1).buffer);
    device.ReleaseImmediateAndDefaultBuffers();
    EXPECT_EQ(1, device.deleted);
    // Immediate mode after the release does nothing rather than fail.
    device.InvalidateState();
    device.GfxDevice::ImmediateBegin(kPrimitivePoints, nullptr);
    device.GfxDevice::ImmediateVertex(1.0f, 2.0f, 3.0f);
    device.GfxDevice::ImmediateEnd();
}
} // namespace

namespace gfx_device_upload_slot_tests
{
struct ManagerCalls
{
    std::vector<std::vector<int>> slices;
    int waits = 0;
    int doneQueries = 0;
    // isDone answers true from this query on (1-based).
    int doneAtQuery = 3;
    const void* lastRecord = nullptr;
    uint32_t lastRecordWord = 0;
    GfxDevice* lastDevice = nullptr;
};
ManagerCalls* g_Calls = nullptr;

void RecordSlice(GfxDevice& device, int timeSliceMs, int bufferSizeMB, int resourceID)
{
    g_Calls->lastDevice = &device;
    g_Calls->slices.push_back({timeSliceMs, bufferSizeMB, resourceID});
}
bool RecordDone(const void* record, uint32_t recordWord)
{
    g_Calls->lastRecord = record;
    g_Calls->lastRecordWord = recordWord;
    return ++g_Calls->doneQueries >= g_Calls->doneAtQuery;
}
void RecordWait()
{
    ++g_Calls->waits;
}
const AsyncUploadManagerFunctions kRecordingManager = {&RecordSlice, &RecordDone, &RecordWait};

TEST(GfxDeviceUploadSlots, TheBaseSlotsReachTheInstalledManagerOnly)
{
    NullGfxDevice device;
    ManagerCalls calls;
    g_Calls = &calls;
    // Without a manager both slots do nothing.
    device.AsyncUploadTimeSlice(2, 4, 0);
    int record = 0;
    device.AsyncUploadWait(77, &record, 5, 8);
    EXPECT_TRUE(calls.slices.empty());
    EXPECT_EQ(0, calls.doneQueries);

    SetAsyncUploadManager(&kRecordingManager);
    EXPECT_EQ(&kRecordingManager, GetAsyncUploadManager());
    device.AsyncUploadTimeSlice(3, 6, 0);
    ASSERT_EQ(1u, calls.slices.size());
    EXPECT_EQ((std::vector<int>{3, 6, 0}), calls.slices[0]);
    EXPECT_EQ(&device, calls.lastDevice);

    // The wait runs 2 ms slices for the texture, each followed by a wait, until the record is done.
    calls.slices.clear();
    device.AsyncUploadWait(77, &record, 5, 8);
    EXPECT_EQ(3, calls.doneQueries);
    EXPECT_EQ((std::vector<std::vector<int>>{{2, 8, 77}, {2, 8, 77}}), calls.slices);
    EXPECT_EQ(2, calls.waits);
    EXPECT_EQ(&record, calls.lastRecord);
    EXPECT_EQ(5u, calls.lastRecordWord);

    // A record that is done already costs one query; a null record none.
    calls = ManagerCalls();
    calls.doneAtQuery = 1;
    device.AsyncUploadWait(77, &record, 5, 8);
    device.AsyncUploadWait(77, nullptr, 5, 8);
    EXPECT_EQ(1, calls.doneQueries);
    EXPECT_TRUE(calls.slices.empty());

    SetAsyncUploadManager(nullptr);
    g_Calls = nullptr;
}
} // namespace gfx_device_upload_slot_tests

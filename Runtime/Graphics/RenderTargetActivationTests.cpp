// Making render textures and the back buffer the current render target: which surfaces the device
// binds, the mip level it gets, the pending actions each binding takes, the resolves of the
// anti-aliased textures switched away from, the viewport, the projection flip and the active
// render texture.
#include "Runtime/Graphics/RenderTexture.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/RenderTargets.h"
#include "Runtime/Graphics/Testing/CurrentCameraForTests.h"
#include "Runtime/Graphics/Testing/TargetRecordingDevice.h"
#include "Runtime/Graphics/Testing/TextureTestFixtures.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace
{
class RenderTargetActivationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(IsTextureDeviceInstalled());
        SetGfxDevice(&m_Device);
        InitRenderSurfaceOwnerMap();
        m_SavedCaps = GetTextureDeviceCaps();
    }
    void TearDown() override
    {
        for (RenderTexture* texture : m_Textures)
            DestroyObjectNow(texture);
        GetTextureDeviceCaps() = m_SavedCaps;
        CleanupRenderSurfaceOwnerMap();
        SetGfxDevice(nullptr);
    }
    RenderTexture* Make(int width, int height, bool mips)
    {
        Object* object = Object::CreateByFactory(&g_RenderTextureClassRecord, 0, kMemTexture, kCreateAndRegister);
        EXPECT_NE(nullptr, object);
        RenderTexture* texture = static_cast<RenderTexture*>(object);
        if (texture == nullptr)
            return nullptr;
        m_Textures.push_back(texture);
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetMipMap(mips);
        return texture;
    }

    TargetRecordingDevice m_Device;
    TextureDeviceCaps m_SavedCaps;
    std::vector<RenderTexture*> m_Textures;
};

TEST_F(RenderTargetActivationTest, ATextureIsCreatedAndBoundAtItsClampedMipLevel)
{
    GetTextureDeviceCaps().hasRenderToMipmaps = true;
    RenderTexture* texture = Make(64, 32, true);
    ASSERT_NE(nullptr, texture);
    ASSERT_FALSE(texture->IsCreated());
    struct Case
    {
        int requested;
        int bound;
        GfxRectInt viewport;
    };
    // A 64 x 32 chain has seven levels, 0 to 6.
    const Case cases[] = {{-1, 0, {0, 0, 64, 32}}, {2, 2, {0, 0, 16, 8}}, {6, 6, {0, 0, 1, 1}}, {20, 6, {0, 0, 1, 1}}};
    for (const Case& c : cases)
    {
        m_Device.setups.clear();
        m_Device.viewports.clear();
        RenderTexture::ActivateTarget(texture, c.requested, 3, 1, 0);
        ASSERT_TRUE(texture->IsCreated());
        ASSERT_EQ(1u, m_Device.setups.size()) << c.requested;
        const RenderTargetSetup& setup = m_Device.setups[0];
        EXPECT_EQ(1, setup.colorCount);
        EXPECT_EQ(texture->GetColorSurfaceHandle(), setup.color[0]);
        EXPECT_EQ(texture->GetDepthSurfaceHandle(), setup.depth);
        EXPECT_EQ(c.bound, setup.mipLevel) << c.requested;
        EXPECT_EQ(3, setup.cubemapFace);
        EXPECT_EQ(1, setup.depthSlice);
        ASSERT_EQ(1u, m_Device.viewports.size());
        EXPECT_EQ(c.viewport.width, m_Device.viewports[0].width) << c.requested;
        EXPECT_EQ(c.viewport.height, m_Device.viewports[0].height) << c.requested;
    }
    // Without a mip chain the level is not counted at all.
    RenderTexture* plain = Make(64, 32, false);
    RenderTexture::ActivateTarget(plain, 4, -1, 0, 0);
    EXPECT_EQ(0, m_Device.setups.back().mipLevel);
    EXPECT_EQ(64, m_Device.viewports.back().width);
}

TEST_F(RenderTargetActivationTest, NoneOrATextureThatCannotBeMadeBindsTheBackBuffer)
{
    RenderTexture* tooWide = Make(GetTextureDeviceCaps().maxRenderTextureSize * 2 + 3, 16, false);
    RenderTexture* none = nullptr;
    for (RenderTexture* texture : {none, tooWide})
    {
        m_Device.setups.clear();
        m_Device.inverts.clear();
        RenderTexture::ActivateTarget(texture, 5, -1, 0, 0);
        ASSERT_EQ(1u, m_Device.setups.size());
        EXPECT_EQ(m_Device.GetBackBufferColorSurface(), m_Device.setups[0].color[0]);
        EXPECT_EQ(m_Device.GetBackBufferDepthSurface(), m_Device.setups[0].depth);
        EXPECT_EQ(0, m_Device.setups[0].mipLevel);
        ASSERT_EQ(1u, m_Device.inverts.size());
        EXPECT_FALSE(m_Device.inverts[0]);
    }
    EXPECT_FALSE(tooWide->IsCreated());
}

TEST_F(RenderTargetActivationTest, PendingActionsApplyToTheNextBindingOnlyAndTheViewportCanBeKept)
{
    RenderTexture* texture = Make(32, 32, false);
    ASSERT_TRUE(texture->EnsureCreated());
    texture->GetColorSurfaceHandle()->loadAction = 2;
    texture->GetColorSurfaceHandle()->storeHint = 1;
    texture->GetDepthSurfaceHandle()->loadAction = 1;
    RenderTexture::ActivateTarget(texture, 0, -1, 0, kRenderTargetKeepViewport);
    ASSERT_EQ(1u, m_Device.setups.size());
    EXPECT_EQ(2, m_Device.setups[0].colorLoadAction[0]);
    EXPECT_EQ(1, m_Device.setups[0].colorStoreHint[0]);
    EXPECT_EQ(1, m_Device.setups[0].depthLoadAction);
    EXPECT_TRUE(m_Device.viewports.empty());
    RenderTexture::ActivateTarget(texture, 0, -1, 0, 0);
    ASSERT_EQ(2u, m_Device.setups.size());
    EXPECT_EQ(0, m_Device.setups[1].colorLoadAction[0]);
    EXPECT_EQ(0, m_Device.setups[1].colorStoreHint[0]);
    EXPECT_EQ(0, m_Device.setups[1].depthLoadAction);
    EXPECT_EQ(1u, m_Device.viewports.size());
}

TEST_F(RenderTargetActivationTest, ATextureFlipsTheProjectionAsItAsksAndTheBackBufferNever)
{
    RenderTexture* texture = Make(32, 32, false);
    ASSERT_NE(nullptr, texture);
    struct Case
    {
        bool flipProjection;
        bool openGLCoordinates;
        bool inverted;
    };
    const Case cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const Case& c : cases)
    {
        texture->SetFlipProjection(c.flipProjection);
        GetTextureDeviceCaps().usesOpenGLTextureCoords = c.openGLCoordinates;
        RenderTexture::ActivateTarget(texture, 0, -1, 0, 0);
        EXPECT_EQ(c.inverted, m_Device.inverts.back()) << c.flipProjection << c.openGLCoordinates;
    }
    // A setup whose first surface is the back buffer never flips, whatever texture is named.
    texture->SetFlipProjection(true);
    GetTextureDeviceCaps().usesOpenGLTextureCoords = false;
    RenderSurfaceHandle color = m_Device.GetBackBufferColorSurface();
    const RenderTargetSetup setup = BuildRenderTargetSetup(1, &color, m_Device.GetBackBufferDepthSurface(), 0, -1, 0, false);
    ApplyRenderTargetSetup(setup, texture, 0);
    EXPECT_FALSE(m_Device.inverts.back());
}

TEST_F(RenderTargetActivationTest, TheMipLevelIsClampedIntoTheFirstSurfacesChain)
{
    GetTextureDeviceCaps().hasRenderToMipmaps = true;
    RenderTexture* texture = Make(256, 256, true);
    ASSERT_TRUE(texture->EnsureCreated());
    RenderSurfaceBase* color = texture->GetColorSurfaceHandle();
    struct Case
    {
        RenderSurfaceBase* surface;
        int requested;
        int bound;
    };
    // A null surface is the back buffer's, which has level 0 only.
    const Case cases[] = {{color, -1, 0}, {color, 20, 8}, {color, 3, 3}, {nullptr, 4, 0}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(SetRenderTargets(1, &c.surface, nullptr, c.surface != nullptr ? texture : nullptr, c.requested, -1, 0, 0));
        EXPECT_EQ(c.bound, m_Device.setups.back().mipLevel) << c.requested;
    }
}

TEST_F(RenderTargetActivationTest, CallerFlagsForceDontCareLoadsAndPassIntoTheSetup)
{
    RenderTexture* texture = Make(32, 32, false);
    ASSERT_TRUE(texture->EnsureCreated());
    RenderSurfaceBase* color = texture->GetColorSurfaceHandle();
    struct Case
    {
        uint32_t flags;
        uint8_t colorLoad;
        uint8_t depthLoad;
        uint32_t setupFlags;
    };
    const Case cases[] = {{kRenderTargetColorDontCare, 2, 1, 1},
                          {kRenderTargetDepthDontCare, 1, 2, 2},
                          {kRenderTargetResolveStaying | kRenderTargetApplyNow, 1, 1, 8 | 0x10},
                          {kRenderTargetNoResolve | kRenderTargetKeepViewport, 1, 1, 0x20}};
    for (const Case& c : cases)
    {
        color->loadAction = 1;
        texture->GetDepthSurfaceHandle()->loadAction = 1;
        ASSERT_TRUE(SetRenderTargets(1, &color, texture->GetDepthSurfaceHandle(), texture, 0, -1, 0, c.flags));
        const RenderTargetSetup& setup = m_Device.setups.back();
        EXPECT_EQ(c.colorLoad, setup.colorLoadAction[0]) << c.flags;
        EXPECT_EQ(c.depthLoad, setup.depthLoadAction) << c.flags;
        EXPECT_EQ(c.setupFlags, setup.flags) << c.flags;
    }
}

TEST_F(RenderTargetActivationTest, ColourCountsOutsideOneToEightBindNothing)
{
    RenderSurfaceBase* colors[9] = {};
    for (int count : {0, -1, 9})
    {
        LogCapture log;
        EXPECT_FALSE(SetRenderTargets(count, colors, nullptr, nullptr, 0, -1, 0, 0)) << count;
        ASSERT_EQ(1u, log.Entries().size()) << count;
        EXPECT_NE(0u, log.Entries()[0].mode & kLogModeError);
    }
    EXPECT_TRUE(m_Device.setups.empty());
    // Eight back-buffer entries are a valid request.
    EXPECT_TRUE(SetRenderTargets(8, colors, nullptr, nullptr, 0, -1, 0, 0));
    EXPECT_EQ(8, m_Device.setups.back().colorCount);
}

TEST_F(RenderTargetActivationTest, TheActiveTextureIsTheOwnerOfWhatIsBound)
{
    RenderTexture* texture = Make(32, 32, false);
    RenderTexture::SetActive(texture);
    EXPECT_EQ(texture, RenderTexture::GetActive());
    RenderTexture::ActivateTarget(nullptr, 0, -1, 0, 0);
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    // Another texture's colour surface with this one's depth: the colour's owner is active.
    RenderTexture* other = Make(32, 32, false);
    ASSERT_TRUE(other->EnsureCreated());
    RenderSurfaceBase* color = other->GetColorSurfaceHandle();
    SetRenderTargets(1, &color, texture->GetDepthSurfaceHandle(), other, 0, -1, 0, 0);
    EXPECT_EQ(other, RenderTexture::GetActive());
    // A texture whose creation fails binds the back buffer.
    RenderTexture* tooLarge = Make(GetTextureDeviceCaps().maxRenderTextureSize * 2 + 1, 32, false);
    RenderTexture::SetActive(tooLarge);
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
}

// A device that does not resolve by itself: anti-aliased textures keep a resolve surface.
class RenderTargetResolveTest : public RenderTargetActivationTest
{
protected:
    void SetUp() override
    {
        RenderTargetActivationTest::SetUp();
        GetTextureDeviceCaps().hasMultiSample = true;
        GetTextureDeviceCaps().hasMultiSampleAutoResolve = false;
    }
    RenderTexture* MakeAntiAliased()
    {
        RenderTexture* texture = Make(64, 64, false);
        texture->SetAntiAliasing(4);
        EXPECT_TRUE(texture->EnsureCreated());
        return texture;
    }
};

TEST_F(RenderTargetResolveTest, AResolveSurfaceCarriesTheTextureID)
{
    RenderTexture* texture = MakeAntiAliased();
    ASSERT_NE(nullptr, texture->GetResolveSurfaceHandle());
    const RecordedSurface* color = m_Device.Find(texture->GetColorSurfaceHandle());
    const RecordedSurface* resolve = m_Device.Find(texture->GetResolveSurfaceHandle());
    ASSERT_NE(nullptr, color);
    ASSERT_NE(nullptr, resolve);
    EXPECT_EQ(0u, color->textureID);
    EXPECT_EQ(4, color->samples);
    EXPECT_EQ(texture->GetTextureID(), resolve->textureID);
    EXPECT_EQ(1, resolve->samples);
    // The resolve surface is nobody's target.
    EXPECT_EQ(nullptr, FindRenderTextureBySurface(texture->GetResolveSurfaceHandle()));
    EXPECT_EQ(texture, FindRenderTextureBySurface(texture->GetColorSurfaceHandle()));
}

TEST_F(RenderTargetResolveTest, SwitchingAwayResolvesOnceAndStayingResolvesOnlyWhenAsked)
{
    RenderTexture* texture = MakeAntiAliased();
    const TargetRecordingDevice::Resolve expected = {texture->GetColorSurfaceHandle(), texture->GetResolveSurfaceHandle()};
    RenderTexture::SetActive(texture);
    EXPECT_TRUE(m_Device.resolves.empty());
    // Bound again: it stays, nothing resolves unless asked.
    RenderTexture::SetActive(texture);
    EXPECT_TRUE(m_Device.resolves.empty());
    RenderTexture::ActivateTarget(texture, 0, -1, 0, kRenderTargetResolveStaying);
    ASSERT_EQ(1u, m_Device.resolves.size());
    EXPECT_EQ(expected.source, m_Device.resolves[0].source);
    EXPECT_EQ(expected.destination, m_Device.resolves[0].destination);
    // Switching to the back buffer resolves it once; the back buffer then resolves nothing.
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(2u, m_Device.resolves.size());
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(2u, m_Device.resolves.size());
    // The setup can forbid it.
    RenderTexture::SetActive(texture);
    RenderTexture::ActivateTarget(nullptr, 0, -1, 0, kRenderTargetNoResolve);
    EXPECT_EQ(2u, m_Device.resolves.size());
    // The request of its own resolves it too.
    texture->ResolveAntiAliasedSurface();
    EXPECT_EQ(3u, m_Device.resolves.size());
}

TEST_F(RenderTargetResolveTest, AutomaticResolveMakesNoResolveSurfaceAndNothingIsResolved)
{
    GetTextureDeviceCaps().hasMultiSampleAutoResolve = true;
    RenderTexture* texture = MakeAntiAliased();
    EXPECT_EQ(nullptr, texture->GetResolveSurfaceHandle());
    EXPECT_EQ(texture->GetTextureID(), m_Device.Find(texture->GetColorSurfaceHandle())->textureID);
    RenderTexture::SetActive(texture);
    RenderTexture::SetActive(nullptr);
    texture->ResolveAntiAliasedSurface();
    EXPECT_TRUE(m_Device.resolves.empty());
}

class RenderTargetViewportTest : public RenderTargetActivationTest
{
protected:
    void SetUp() override
    {
        RenderTargetActivationTest::SetUp();
        m_Camera = std::make_unique<CurrentCameraForTests>();
        m_Camera->SetPixelRect(Rectf(10.4f, 20.0f, 300.0f, 199.6f));
    }
    void TearDown() override
    {
        m_Camera.reset();
        RenderTargetActivationTest::TearDown();
    }
    std::unique_ptr<CurrentCameraForTests> m_Camera;
};

TEST_F(RenderTargetViewportTest, TheBackBufferTakesTheRenderingCamerasRoundedPixelRect)
{
    m_Camera->SetIsRendering(true);
    RenderTexture::SetActive(nullptr);
    ASSERT_EQ(1u, m_Device.viewports.size());
    const GfxRectInt& viewport = m_Device.viewports[0];
    EXPECT_EQ(10, viewport.x);
    EXPECT_EQ(20, viewport.y);
    EXPECT_EQ(300, viewport.width);
    EXPECT_EQ(200, viewport.height);
    EXPECT_FALSE(m_Device.inverts.back());
    // A texture takes its own size, whatever the camera.
    RenderTexture* texture = Make(64, 32, false);
    RenderTexture::SetActive(texture);
    EXPECT_EQ(64, m_Device.viewports.back().width);
    EXPECT_EQ(32, m_Device.viewports.back().height);
}

TEST_F(RenderTargetViewportTest, OutsideCameraRenderingAnEyeTextureTakesItsSizeAndTheBackBufferTheScreens)
{
    RenderTexture* eye = Make(128, 64, false);
    eye->SetEyeTexture(true);
    RenderTexture::SetActive(eye);
    ASSERT_EQ(eye, RenderTexture::GetActive());
    EXPECT_EQ(128, m_Device.viewports.back().width);
    EXPECT_EQ(64, m_Device.viewports.back().height);
    m_Camera->SetIsRendering(true);
    RenderTexture::SetActive(eye);
    EXPECT_EQ(300, m_Device.viewports.back().width);
    // Without a screen the back buffer's own record gives the size.
    m_Camera->SetIsRendering(false);
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(m_Device.GetBackBufferColorSurface()->width, m_Device.viewports.back().width);
}
// Creation: refusals in the order they are checked, and what the device is asked to make.
TEST_F(RenderTargetActivationTest, CreationRefusesWhatTheDeviceLacksInOrder)
{
    struct Case
    {
        const char* message;
        std::function<void(RenderTexture&, TextureDeviceCaps&)> prepare;
    };
    const Case cases[] = {
        // An unsupported format is found before the unsupported non-power-of-two size.
        {"RenderTexture.Create failed: format unsupported - 2.",
         [](RenderTexture& t, TextureDeviceCaps&) { t.SetWidth(100); t.SetColorFormat(2); }},
        {"RenderTexture.Create failed: format unsupported for random writes - 0.",
         [](RenderTexture& t, TextureDeviceCaps& caps) { t.SetRandomWrite(true); caps.supportsRandomWriteRenderTextureFormat[0] = 0; }},
        {"RenderTexture.Create failed: non-power-of-two sizes not supported.",
         [](RenderTexture& t, TextureDeviceCaps& caps) { t.SetWidth(100); caps.npotRenderTextureSupport = 0; }},
        {"RenderTexture.Create failed: cubemap not supported.",
         [](RenderTexture& t, TextureDeviceCaps& caps) { t.SetDimension(kTexDimCube); caps.hasRenderToCubemap = false; }},
        {"RenderTexture.Create failed: volume texture not supported.",
         [](RenderTexture& t, TextureDeviceCaps& caps) { t.SetDimension(kTexDim3D); caps.has3DTextures = true; caps.hasRenderTo3DTexture = false; }},
        {"RenderTexture.Create failed: 2DArray textures are not supported.",
         [](RenderTexture& t, TextureDeviceCaps& caps) { t.SetDimension(kTexDim2DArray); caps.has2DArrayTextures = false; }},
        {"RenderTexture.Create failed: CubeArray textures are not supported.",
         [](RenderTexture& t, TextureDeviceCaps& caps) { t.SetDimension(kTexDimCubeArray); caps.hasCubeArrayTextures = false; }},
    };
    for (const Case& c : cases)
    {
        TextureDeviceCaps& caps = GetTextureDeviceCaps();
        caps = m_SavedCaps;
        caps.maxRenderTextureSize = 4096;
        caps.npotRenderTextureSupport = 1;
        RenderTexture* texture = Make(64, 64, false);
        ASSERT_NE(nullptr, texture);
        c.prepare(*texture, caps);
        const size_t before = m_Device.surfaces.size();
        LogCapture log;
        EXPECT_FALSE(texture->Create()) << c.message;
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size()) << c.message;
        EXPECT_EQ(c.message, entries[0].message);
        EXPECT_EQ(before, m_Device.surfaces.size()) << c.message;
        EXPECT_FALSE(texture->IsCreated());
    }
}

TEST_F(RenderTargetActivationTest, SamplesFollowTheDevicesMasksAndTheDimension)
{
    TextureDeviceCaps& caps = GetTextureDeviceCaps();
    caps.maxRenderTextureSize = 4096;
    caps.hasMultiSample = true;
    caps.hasMultiSampleAutoResolve = true;
    caps.hasRenderToMipmaps = true;
    // Format 0 takes one or two samples.
    caps.sampleCountMasks[0] = (1u << 1) | (1u << 2);
    RenderTexture* texture = Make(64, 64, true);
    texture->SetAntiAliasing(4);
    ASSERT_TRUE(texture->Create());
    const RecordedSurface* color = m_Device.Find(texture->GetColorSurfaceHandle());
    const RecordedSurface* depth = m_Device.Find(texture->GetDepthSurfaceHandle());
    ASSERT_NE(nullptr, color);
    ASSERT_NE(nullptr, depth);
    EXPECT_EQ(2, color->samples);
    EXPECT_EQ(2, depth->samples);
    EXPECT_EQ(4, texture->GetAntiAliasing());
    // Anti-aliased 2D surfaces get no mips.
    EXPECT_EQ(0u, color->flags & kRenderSurfaceMipMaps);

    // Cubes are never anti-aliased.
    RenderTexture* cube = Make(64, 64, false);
    cube->SetDimension(kTexDimCube);
    cube->SetAntiAliasing(2);
    ASSERT_TRUE(cube->Create());
    EXPECT_EQ(1, m_Device.Find(cube->GetColorSurfaceHandle())->samples);
}

TEST_F(RenderTargetActivationTest, AShadowMapWithoutDepthWarnsAndTakesSixteenBitsAndCompareMode)
{
    GetTextureDeviceCaps().supportsRenderTextureFormat[kRTFormatShadowMap] = 1;
    RenderTexture* texture = Make(64, 64, false);
    texture->SetColorFormat(kRTFormatShadowMap);
    texture->SetDepthFormat(0);
    texture->SetShadowSamplingMode(1);
    LogCapture log;
    ASSERT_TRUE(texture->Create());
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 "
              "bit depth buffer.",
              entries[0].message);
    EXPECT_NE(0u, entries[0].mode & kLogModeWarning);
    EXPECT_EQ(1, texture->GetDepthFormat());
    EXPECT_EQ(0, texture->GetSamplerCompareMode());
}

TEST_F(RenderTargetActivationTest, ReleasingTheActiveTextureComplainsAndBindsTheBackBuffer)
{
    RenderTexture* texture = Make(32, 32, false);
    RenderTexture::SetActive(texture);
    ASSERT_EQ(texture, RenderTexture::GetActive());
    m_Device.ClearRecords();
    {
        LogCapture log;
        texture->Release();
        EXPECT_EQ(1, log.Count("Releasing render texture that is set to be RenderTexture.active!"));
    }
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    ASSERT_FALSE(m_Device.setups.empty());
    EXPECT_EQ(m_Device.GetBackBufferColorSurface(), m_Device.setups.back().color[0]);
    // A texture that is not bound goes quietly.
    RenderTexture* other = Make(32, 32, false);
    ASSERT_TRUE(other->Create());
    LogCapture log;
    other->Release();
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(RenderTargetActivationTest, ReleaseAllReleasesTheOldestFirst)
{
    RenderTexture* older = Make(32, 32, false);
    RenderTexture* newer = Make(32, 32, false);
    older->AfterLoad(kAfterLoadCreatedByCode);
    newer->AfterLoad(kAfterLoadCreatedByCode);
    ASSERT_TRUE(newer->Create());
    ASSERT_TRUE(older->Create());
    RenderSurfaceHandle olderColor = older->GetColorSurfaceHandle();
    RenderSurfaceHandle newerColor = newer->GetColorSurfaceHandle();
    RenderTexture::ReleaseAll();
    const auto olderAt = std::find(m_Device.destroyed.begin(), m_Device.destroyed.end(), olderColor);
    const auto newerAt = std::find(m_Device.destroyed.begin(), m_Device.destroyed.end(), newerColor);
    ASSERT_NE(m_Device.destroyed.end(), olderAt);
    ASSERT_NE(m_Device.destroyed.end(), newerAt);
    EXPECT_LT(olderAt, newerAt);
}

TEST_F(RenderTargetActivationTest, GrabsAreClippedToTheTextureAndNeedASingleSampleSurface)
{
    RenderTexture* texture = Make(128, 64, false);
    texture->GrabPixels(-10, 0, 100, 64);
    ASSERT_EQ(1u, m_Device.grabs.size());
    EXPECT_EQ(texture->GetColorSurfaceHandle(), m_Device.grabs[0].color);
    EXPECT_EQ(0, m_Device.grabs[0].x);
    EXPECT_EQ(90, m_Device.grabs[0].width);
    EXPECT_EQ(64, m_Device.grabs[0].height);
    texture->GrabPixels(100, 10, 500, 500);
    ASSERT_EQ(2u, m_Device.grabs.size());
    EXPECT_EQ(128, m_Device.grabs[1].width);
    EXPECT_EQ(64, m_Device.grabs[1].height);
    // Anti-aliased on a device that resolves by itself: no single-sample surface to grab into.
    GetTextureDeviceCaps().hasMultiSample = true;
    GetTextureDeviceCaps().hasMultiSampleAutoResolve = true;
    RenderTexture* antiAliased = Make(64, 64, false);
    antiAliased->SetAntiAliasing(2);
    antiAliased->GrabPixels(0, 0, 64, 64);
    EXPECT_TRUE(antiAliased->IsCreated());
    EXPECT_EQ(2u, m_Device.grabs.size());
}
TEST_F(RenderTargetResolveTest, DiscardsRestoresAndMipBuildsReachEverySurfaceThatExists)
{
    RenderTexture* texture = MakeAntiAliased();
    texture->DiscardContents(true, false);
    ASSERT_EQ(2u, m_Device.discards.size());
    EXPECT_EQ(texture->GetColorSurfaceHandle(), m_Device.discards[0]);
    EXPECT_EQ(texture->GetResolveSurfaceHandle(), m_Device.discards[1]);
    texture->DiscardAllContents();
    ASSERT_EQ(5u, m_Device.discards.size());
    EXPECT_EQ(texture->GetDepthSurfaceHandle(), m_Device.discards[4]);
    texture->MarkRestoreExpected();
    EXPECT_EQ(3u, m_Device.restores.size());
    // Released, nothing is discarded.
    texture->Release();
    texture->DiscardAllContents();
    EXPECT_EQ(5u, m_Device.discards.size());

    // Mip builds: refused without a colour surface, without mips, or while automatic.
    GetTextureDeviceCaps().hasRenderToMipmaps = true;
    RenderTexture* mipped = Make(64, 64, true);
    LogCapture log;
    mipped->GenerateMips();
    ASSERT_TRUE(mipped->Create());
    mipped->GenerateMips();
    EXPECT_TRUE(m_Device.mipBuilds.empty());
    mipped->Release();
    mipped->SetAutoGenerateMips(false);
    ASSERT_TRUE(mipped->Create());
    mipped->GenerateMips();
    ASSERT_EQ(1u, m_Device.mipBuilds.size());
    EXPECT_EQ(mipped->GetColorSurfaceHandle(), m_Device.mipBuilds[0]);
    RenderTexture* flat = Make(64, 64, false);
    ASSERT_TRUE(flat->Create());
    flat->GenerateMips();
    EXPECT_EQ(3u, log.Entries().size());
    EXPECT_EQ(1u, m_Device.mipBuilds.size());
}

TEST_F(RenderTargetActivationTest, StencilComesWithTheTwentyFourBitDepthBuffer)
{
    RenderTexture* texture = Make(32, 32, false);
    texture->SetDepthFormat(2);
    EXPECT_TRUE(RenderTexture::SupportsStencil(texture));
    texture->SetDepthFormat(1);
    EXPECT_FALSE(RenderTexture::SupportsStencil(texture));
    EXPECT_TRUE(RenderTexture::SupportsStencil(nullptr));
    m_Device.SetBackBufferDepthFormat(1);
    EXPECT_FALSE(RenderTexture::SupportsStencil(nullptr));
}
} // namespace

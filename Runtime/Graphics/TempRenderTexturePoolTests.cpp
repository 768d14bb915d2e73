#include "Runtime/Graphics/TempRenderTexturePool.h"

#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Testing/CurrentCameraForTests.h"
#include "Runtime/Graphics/Testing/TargetRecordingDevice.h"
#include "Runtime/Graphics/Testing/TextureTestFixtures.h"
#include "Runtime/Utilities/ActiveColorSpace.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
int LinearColorSpaceForPoolTests()
{
    return 1;
}

class TempRenderTexturePoolTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&surfaces);
        CreateTempRenderTexturePool();
        pool = GetTempRenderTexturePool();
    }
    void TearDown() override
    {
        pool->DestroyAll();
        DestroyTempRenderTexturePool();
        camera.reset();
        SetGfxDevice(nullptr);
    }
    RenderTexture* Get256(uint32_t flags = 0) { return pool->Get(256, 256, 2, 0, flags, 0, 0, 1); }

    RecordingTextureDevice device;
    TargetRecordingDevice surfaces;
    TempRenderTexturePool* pool = nullptr;
    std::unique_ptr<CurrentCameraForTests> camera;
};

TEST_F(TempRenderTexturePoolTest, NewTexturesAreNumberedAndTheOldestFreeOneIsReused)
{
    RenderTexture* first = Get256();
    RenderTexture* second = Get256();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(first, second);
    EXPECT_STREQ("TempBuffer 1 256x256", first->GetName());
    EXPECT_STREQ("TempBuffer 2 256x256", second->GetName());
    EXPECT_EQ(61u, first->GetHideFlags());
    EXPECT_TRUE(first->IsCreated());
    EXPECT_EQ(4u, surfaces.surfaces.size());
    pool->Release(first);
    pool->Release(second);
    EXPECT_EQ(2, pool->GetFreeCount());
    first->SetWrapMode(0);
    RenderTexture* reused = Get256();
    EXPECT_EQ(first, reused);
    EXPECT_EQ(1, reused->GetWrapMode());
    EXPECT_EQ(0, reused->GetAnisoLevel());
    EXPECT_EQ(2, pool->GetCreatedCount());
    EXPECT_EQ(1, pool->GetFreeCount());
}

TEST_F(TempRenderTexturePoolTest, AFreeTextureIsHandedOutOnlyForItsWholeDescription)
{
    // Linear rendering, so that the colour-space mode of a request decides sRGB.
    SetActiveColorSpaceQuery(&LinearColorSpaceForPoolTests);
    struct Request
    {
        int width, height, depth, format;
        uint32_t flags;
        int readWrite, vrUsage, antiAliasing;
    };
    const Request base = {128, 128, 2, 0, 0, 0, 0, 1};
    // The size is far beyond what a device makes: such requests do not create surfaces.
    const uint32_t defer = kTempTextureDeferCreation;
    struct Case
    {
        const char* what;
        Request made, asked;
        bool reused;
    };
    const Case cases[] = {
        {"same description", base, base, true},
        {"every field away from its default", {64, 32, 1, 4, kTempTextureCreationOption, 0, 3, 8},
         {64, 32, 1, 4, kTempTextureCreationOption, 0, 3, 8}, true},
        {"deferral is no part of the description", base, {128, 128, 2, 0, defer, 0, 0, 1}, true},
        {"width", base, {64, 128, 2, 0, 0, 0, 0, 1}, false},
        {"height", base, {128, 64, 2, 0, 0, 0, 0, 1}, false},
        {"sides swapped", {128, 64, 2, 0, 0, 0, 0, 1}, {64, 128, 2, 0, 0, 0, 0, 1}, false},
        {"width above 16 bits", {128, 128, 2, 0, defer, 0, 0, 1}, {65536 + 128, 128, 2, 0, defer, 0, 0, 1}, false},
        {"height above 16 bits", {128, 128, 2, 0, defer, 0, 0, 1}, {128, 65536 + 128, 2, 0, defer, 0, 0, 1}, false},
        {"depth format", base, {128, 128, 1, 0, 0, 0, 0, 1}, false},
        {"colour format", base, {128, 128, 2, 4, 0, 0, 0, 1}, false},
        {"depth and colour formats swapped", {128, 128, 1, 2, 0, 1, 0, 1}, {128, 128, 2, 1, 0, 1, 0, 1}, false},
        {"cube", base, {128, 128, 2, 0, kTempTextureCube, 0, 0, 1}, false},
        {"sRGB", base, {128, 128, 2, 0, 0, 1, 0, 1}, false},
        {"VR usage", base, {128, 128, 2, 0, 0, 0, 1, 1}, false},
        {"VR usage above 16 bits", base, {128, 128, 2, 0, 0, 0, 0x10000, 1}, false},
        {"sample count", base, {128, 128, 2, 0, 0, 0, 0, 2}, false},
        {"eight samples against a cube", {128, 128, 2, 0, 0, 0, 0, 8}, {128, 128, 2, 0, kTempTextureCube, 0, 0, 1}, false},
        {"creation option", base, {128, 128, 2, 0, kTempTextureCreationOption, 0, 0, 1}, false},
        {"creation option against sRGB", {128, 128, 2, 0, kTempTextureCreationOption, 1, 0, 1}, base, false},
    };
    for (const Case& c : cases)
    {
        const Request& m = c.made;
        RenderTexture* made = pool->Get(m.width, m.height, m.depth, m.format, m.flags, m.readWrite, m.vrUsage, m.antiAliasing);
        ASSERT_NE(nullptr, made) << c.what;
        pool->Release(made);
        const Request& a = c.asked;
        RenderTexture* asked = pool->Get(a.width, a.height, a.depth, a.format, a.flags, a.readWrite, a.vrUsage, a.antiAliasing);
        ASSERT_NE(nullptr, asked) << c.what;
        EXPECT_EQ(c.reused, asked == made) << c.what;
        // Whichever texture came, it is what was asked for.
        EXPECT_EQ(a.width, asked->GetDataWidth()) << c.what;
        EXPECT_EQ(a.height, asked->GetDataHeight()) << c.what;
        EXPECT_EQ(a.depth, asked->GetDepthFormat()) << c.what;
        EXPECT_EQ(a.format, asked->GetColorFormat()) << c.what;
        EXPECT_EQ((a.flags & kTempTextureCube) != 0 ? kTexDimCube : kTexDim2D, asked->GetDimension()) << c.what;
        EXPECT_EQ(a.readWrite != 1, asked->GetSRGB()) << c.what;
        EXPECT_EQ(a.vrUsage, asked->GetVRUsage()) << c.what;
        EXPECT_EQ(a.antiAliasing, asked->GetAntiAliasing()) << c.what;
        pool->Release(asked);
        pool->Update(0);
        EXPECT_EQ(0, pool->GetFreeCount()) << c.what;
    }
    SetActiveColorSpaceQuery(nullptr);
}

TEST_F(TempRenderTexturePoolTest, ReuseSendsSamplerStateOnlyWhenTheSettingsChanged)
{
    GetTextureDeviceCaps().hasFloatTextureFiltering = false;
    for (const int format : {0, 11})
    {
        // A new texture is made with the pool's settings (clamp, no anisotropy, point filtering
        // for float formats this device cannot filter), so its first reuse sends nothing.
        device.params.clear();
        RenderTexture* texture = pool->Get(64, 64, 2, format, 0, 0, 0, 1);
        ASSERT_NE(nullptr, texture);
        ASSERT_FALSE(device.params.empty()) << format;
        EXPECT_EQ(1, device.params.back().wrapMode) << format;
        EXPECT_EQ(format == 11 ? 0 : 1, device.params.back().filterMode) << format;
        pool->Release(texture);
        // Handed back unchanged: the device already holds them.
        device.params.clear();
        ASSERT_EQ(texture, pool->Get(64, 64, 2, format, 0, 0, 0, 1));
        EXPECT_TRUE(device.params.empty()) << format;
        EXPECT_EQ(1, texture->GetWrapMode()) << format;
        EXPECT_EQ(0, texture->GetAnisoLevel()) << format;
        // Changed while in use: set back and sent again.
        texture->SetMipMapBias(-1.0f);
        pool->Release(texture);
        device.params.clear();
        ASSERT_EQ(texture, pool->Get(64, 64, 2, format, 0, 0, 0, 1));
        ASSERT_EQ(1u, device.params.size()) << format;
        EXPECT_EQ(0.0f, device.params[0].mipBias) << format;
        EXPECT_EQ(1, device.params[0].wrapMode) << format;
        EXPECT_EQ(format == 11 ? 0 : 1, device.params[0].filterMode) << format;
        EXPECT_EQ(0.0f, texture->GetMipMapBias()) << format;
        pool->Release(texture);
    }
}

// Under forced anisotropic filtering (limits 9 and 16) a texture at the reset anisotropy of 1 would
// reach the device at 9; a temporary is copied at its own size, where such filtering softens every
// edge on a driver that filters anisotropically regardless of the footprint. New and reused alike,
// it goes to the device without anisotropy, clamped, with no bias: a first use draws what every
// later one draws. Both a device-made texture and a script's, made on its first binding.
TEST_F(TempRenderTexturePoolTest, NewTexturesAreSampledAsReusedOnesUnderForcedAnisotropy)
{
    int32_t minimum = 0;
    int32_t maximum = 0;
    GetGlobalAnisoLimits(minimum, maximum);
    SetGlobalAnisoLimits(9, 16);
    struct Request
    {
        uint32_t flags;
        int side;
    };
    for (const Request request : {Request{0, 256}, Request{kTempTextureDeferCreation, 128}})
    {
        for (int use = 0; use < 2; ++use)
        {
            SCOPED_TRACE(testing::Message() << "flags " << request.flags << ", use " << use);
            const int created = pool->GetCreatedCount();
            device.params.clear();
            RenderTexture* texture = pool->Get(request.side, request.side, 2, 0, request.flags, 0, 0, 1);
            ASSERT_NE(nullptr, texture);
            EXPECT_EQ(use == 0 ? created + 1 : created, pool->GetCreatedCount());
            ASSERT_TRUE(texture->EnsureCreated());
            EXPECT_EQ(0, texture->GetAnisoLevel());
            EXPECT_EQ(1, texture->GetWrapMode());
            EXPECT_EQ(1, texture->GetFilterMode());
            EXPECT_EQ(0.0f, texture->GetMipMapBias());
            EXPECT_EQ(1, texture->GetSettings().GetEffectiveAniso());
            if (use == 0)
            {
                EXPECT_FALSE(device.params.empty()) << "a new texture's settings reach the device";
            }
            for (const RecordedTextureParams& sent : device.params)
            {
                EXPECT_EQ(1, sent.anisoLevel);
                EXPECT_EQ(1, sent.wrapMode);
                EXPECT_EQ(1, sent.filterMode);
            }
            pool->Release(texture);
        }
    }
    SetGlobalAnisoLimits(minimum, maximum);
}

TEST_F(TempRenderTexturePoolTest, FreeTexturesAgeOutAfterTheirFrames)
{
    RenderTexture* texture = Get256();
    const int32_t instanceID = texture->GetInstanceID();
    pool->Release(texture);
    for (int frame = 0; frame < 15; ++frame)
        pool->Update(15);
    EXPECT_NE(nullptr, Object::FindByInstanceID(instanceID));
    pool->Update(15);
    EXPECT_EQ(nullptr, Object::FindByInstanceID(instanceID));
    EXPECT_EQ(0, pool->GetFreeCount());

    RenderTexture* other = Get256();
    const int32_t otherID = other->GetInstanceID();
    pool->Release(other);
    pool->Update(0);
    EXPECT_EQ(nullptr, Object::FindByInstanceID(otherID));
}

TEST_F(TempRenderTexturePoolTest, CameraRelativeSizesComeFromTheCurrentCamera)
{
    EXPECT_EQ(nullptr, pool->Get(0, 0, 0, 0, 0, 0, 0, 1));
    camera = std::make_unique<CurrentCameraForTests>();
    camera->SetPixelRect(Rectf(0.0f, 0.0f, 1919.6f, 1080.2f));
    // A size of 0 or less on either side replaces both: the positive height 100 too.
    struct Case
    {
        int width, height, expectedWidth, expectedHeight;
    };
    const Case cases[] = {{-2, -2, 960, 540}, {0, 0, 1920, 1080}, {512, 0, 1920, 1080}, {-3, 100, 640, 1080}};
    for (const Case& c : cases)
    {
        RenderTexture* texture = pool->Get(c.width, c.height, 0, 0, kTempTextureDeferCreation, 0, 0, 1);
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(c.expectedWidth, texture->GetDataWidth()) << c.width << "x" << c.height;
        EXPECT_EQ(c.expectedHeight, texture->GetDataHeight()) << c.width << "x" << c.height;
        EXPECT_FALSE(texture->IsCreated());
    }
    EXPECT_EQ(nullptr, pool->Get(0, 0, 0, 0, kTempTextureCube, 0, 0, 1));
}

TEST_F(TempRenderTexturePoolTest, InvalidRequestsGiveNothing)
{
    struct Case
    {
        int width, height;
        uint32_t flags;
        int antiAliasing;
    };
    const Case cases[] = {{256, 128, kTempTextureCube, 1}, {96, 96, kTempTextureCube, 1}, {64, 64, 0, 3}, {64, 64, 0, 16}};
    for (const Case& c : cases)
        EXPECT_EQ(nullptr, pool->Get(c.width, c.height, 0, 0, c.flags, 0, 0, c.antiAliasing)) << c.width << " aa " << c.antiAliasing;
    EXPECT_NE(nullptr, pool->Get(64, 64, 0, 0, kTempTextureCube, 0, 0, 8));
    EXPECT_EQ(0, pool->GetFreeCount());
}

TEST_F(TempRenderTexturePoolTest, TheDefaultFormatIsStoredAsTheFormatItStandsFor)
{
    device.defaultRTFormat = 0;
    RenderTexture* made = pool->Get(64, 64, 0, 0, 0, 0, 0, 1);
    pool->Release(made);
    EXPECT_EQ(made, pool->Get(64, 64, 0, 7, 0, 0, 0, 1));
    EXPECT_EQ(0, made->GetColorFormat());
}

TEST_F(TempRenderTexturePoolTest, ReleasingTwiceIsReportedAndKeepsOneFreeEntry)
{
    RenderTexture* texture = Get256();
    pool->Release(texture);
    LogCapture log;
    pool->Release(texture);
    pool->Release(nullptr);
    EXPECT_EQ(1, log.Count("Attempting to release RenderTexture that were not gotten as a temp buffer"));
    EXPECT_EQ(1, pool->GetFreeCount());
}

TEST_F(TempRenderTexturePoolTest, TexturesDestroyedElsewhereAreSkippedAndForgotten)
{
    RenderTexture* texture = Get256();
    pool->Release(texture);
    DestroyObjectNow(texture);
    RenderTexture* fresh = Get256();
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(2, pool->GetCreatedCount());
    EXPECT_EQ(1, pool->GetFreeCount());
    LogCapture log;
    pool->Update(0);
    EXPECT_EQ(0, pool->GetFreeCount());
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(TempRenderTexturePoolTest, TexturesInUseDestroyedElsewhereLeaveThePoolAndTheOthersStayReleasable)
{
    RenderTexture* first = Get256();
    RenderTexture* second = Get256();
    RenderTexture* third = Get256();
    ASSERT_EQ(3, pool->GetInUseCount());
    DestroyObjectNow(first);
    EXPECT_EQ(2, pool->GetInUseCount());
    LogCapture log;
    pool->Release(third);
    pool->Release(second);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(0, pool->GetInUseCount());
    EXPECT_EQ(2, pool->GetFreeCount());
    // Handed back in that order, reused in that order.
    EXPECT_EQ(third, Get256());
    EXPECT_EQ(second, Get256());
    EXPECT_EQ(3, pool->GetCreatedCount());

    // A temporary that outlives its pool is no concern of the next one.
    DestroyTempRenderTexturePool();
    CreateTempRenderTexturePool();
    pool = GetTempRenderTexturePool();
    RenderTexture* fresh = Get256();
    ASSERT_NE(nullptr, fresh);
    DestroyObjectNow(second);
    DestroyObjectNow(third);
    EXPECT_EQ(1, pool->GetInUseCount());
    pool->Release(fresh);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(1, pool->GetFreeCount());
}

TEST_F(TempRenderTexturePoolTest, DeferredRequestsDiscardOnReuse)
{
    RenderTexture* texture = Get256();
    pool->Release(texture);
    texture->SetFlipState(false);
    RenderTexture* reused = Get256(kTempTextureDeferCreation);
    ASSERT_EQ(texture, reused);
    EXPECT_TRUE(reused->GetScriptOwned());
    EXPECT_EQ((std::vector<RenderSurfaceHandle>{texture->GetColorSurfaceHandle(), texture->GetDepthSurfaceHandle()}),
              surfaces.discards);
    EXPECT_TRUE(reused->GetFlipState());
}

TEST_F(TempRenderTexturePoolTest, DestroyAllTakesTexturesInUseAndFree)
{
    RenderTexture* inUse = Get256();
    RenderTexture* free = pool->Get(32, 32, 0, 0, 0, 0, 0, 1);
    const int32_t inUseID = inUse->GetInstanceID();
    const int32_t freeID = free->GetInstanceID();
    pool->Release(free);
    pool->DestroyAll();
    EXPECT_EQ(nullptr, Object::FindByInstanceID(inUseID));
    EXPECT_EQ(nullptr, Object::FindByInstanceID(freeID));
    EXPECT_EQ(0, pool->GetFreeCount());
    EXPECT_EQ(0, pool->GetInUseCount());
    EXPECT_EQ(4u, surfaces.destroyed.size());
}
}

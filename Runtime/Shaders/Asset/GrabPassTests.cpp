#include "Runtime/Shaders/Asset/GrabPass.h"

#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/Testing/CurrentCameraForTests.h"
#include "Runtime/Graphics/Testing/RecordingTextureDevice.h"
#include "Runtime/Graphics/Testing/TargetRecordingDevice.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
// The graphics classes are not set up here: sheets name textures by their place in this list.
std::vector<const Texture*>& DescribedTextures()
{
    static std::vector<const Texture*> textures;
    return textures;
}

void DescribeByPlace(const Texture& texture, bool, ShaderTextureBinding& binding)
{
    std::vector<const Texture*>& textures = DescribedTextures();
    auto it = std::find(textures.begin(), textures.end(), &texture);
    if (it == textures.end())
        it = textures.insert(textures.end(), &texture);
    binding = ShaderTextureBinding{static_cast<int32_t>(it - textures.begin()) + 1, 2, 0, {1, 1, 1, 1}, {1, 1, 0, 0}};
}

class GrabPassTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&surfaces);
        SetShaderTextureBindingFunction(&DescribeByPlace);
        InitRenderSurfaceOwnerMap();
        CreateTempRenderTexturePool();
        pool = GetTempRenderTexturePool();
        camera.SetPixelRect(Rectf(0.0f, 0.0f, 320.0f, 200.0f));
        camera.SetIsRendering(true);
        named.Init("_GrabbedScene");
        other.Init("_GrabbedOther");
    }
    void TearDown() override
    {
        ReleaseGrabTextures();
        RenderTexture::SetActive(nullptr);
        pool->DestroyAll();
        ResetGrabTextures();
        DestroyTempRenderTexturePool();
        CleanupRenderSurfaceOwnerMap();
        SetShaderTextureBindingFunction(nullptr);
        DescribedTextures().clear();
        SetGfxDevice(nullptr);
    }
    // The texture the sheet holds under the name, null when it has none.
    static Texture* TextureIn(const ShaderPropertySheet& sheet, int32_t name)
    {
        const int index = sheet.Find(kShaderPropertyTexture, name);
        if (index < 0)
            return nullptr;
        const auto* value = reinterpret_cast<const ShaderPropertyTextureValue*>(sheet.GetValueAddress(index));
        if (value->textureID == 0 || value->textureID > DescribedTextures().size())
            return nullptr;
        return const_cast<Texture*>(DescribedTextures()[value->textureID - 1]);
    }
    Pass* GrabPassNamed(int32_t name)
    {
        Pass* pass = Pass::Create(kPassKindGrab);
        pass->grabTextureName = name;
        return pass;
    }

    RecordingTextureDevice device;
    TargetRecordingDevice surfaces;
    CurrentCameraForTests camera;
    TempRenderTexturePool* pool = nullptr;
    ShaderPassContext context{false};
    FastPropertyName named;
    FastPropertyName other;
};

TEST_F(GrabPassTest, UnnamedGrabsGrabAtEveryPassAndNamedOnesOncePerCamera)
{
    GrabPassTexture(-1, context);
    Texture* first = TextureIn(context.globalProperties, GetDefaultGrabName());
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("GrabPass Temp", first->GetName());
    GrabPassTexture(-1, context);
    EXPECT_EQ(2u, surfaces.grabs.size());
    // The second unnamed grab handed the first texture back before borrowing.
    EXPECT_EQ(1, pool->GetInUseCount());

    GrabPassTexture(named.index, context);
    GrabPassTexture(named.index, context);
    EXPECT_EQ(3u, surfaces.grabs.size());
    GrabPassTexture(other.index, context);
    EXPECT_EQ(4u, surfaces.grabs.size());
    EXPECT_EQ(3, pool->GetInUseCount());
    Texture* scene = TextureIn(context.globalProperties, named.index);
    ASSERT_NE(nullptr, scene);
    EXPECT_NE(scene, TextureIn(context.globalProperties, other.index));

    // The camera is done: everything goes back, and the next camera grabs the name anew.
    ReleaseGrabTextures();
    EXPECT_EQ(0, pool->GetInUseCount());
    GrabPassTexture(named.index, context);
    EXPECT_EQ(5u, surfaces.grabs.size());
}

TEST_F(GrabPassTest, AGrabPassAppliedWithoutPreparedGrabsGrabsIntoItsProperty)
{
    Pass* pass = GrabPassNamed(named.index);
    ShaderSubProgram* selected[6] = {};
    EXPECT_EQ(nullptr, Pass::ApplyPass(*pass, 0, nullptr, context, nullptr, 0, nullptr, selected));
    ASSERT_EQ(1u, surfaces.grabs.size());
    Texture* texture = TextureIn(context.globalProperties, named.index);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(static_cast<RenderTexture*>(texture)->GetColorSurfaceHandle(), surfaces.grabs[0].color);
    // Scale (1, 1) and offset (0, 0).
    const int st = context.globalProperties.Find(kShaderPropertyVector,
                                                 [] { FastPropertyName st; st.Init("_GrabbedScene_ST"); return st.index; }());
    ASSERT_GE(st, 0);
    float value[4];
    context.globalProperties.GetVectorAt(st, value);
    EXPECT_EQ(1.0f, value[0]);
    EXPECT_EQ(1.0f, value[1]);
    EXPECT_EQ(0.0f, value[2]);
    EXPECT_EQ(0.0f, value[3]);
    pass->Release();
}

TEST_F(GrabPassTest, TheTextureTakesTheTargetsSizeElseTheRoundedViewport)
{
    struct Case
    {
        int targetWidth, targetHeight; // 0: the back buffer
        Rectf viewport;
        RecordedGrab expected;
    };
    const Case cases[] = {
        {512, 256, Rectf(0.0f, 0.0f, 100.0f, 100.0f), {nullptr, nullptr, 0, 0, 512, 256}},
        {512, 256, Rectf(-10.0f, 30.0f, 2000.0f, 50.0f), {nullptr, nullptr, 0, 0, 512, 256}},
        {0, 0, Rectf(10.4f, 20.5f, 300.5f, 199.4f), {nullptr, nullptr, 10, 21, 301, 199}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.targetWidth);
        RenderTexture* target = nullptr;
        if (c.targetWidth > 0)
        {
            target = pool->Get(c.targetWidth, c.targetHeight, 0, 7, 0, 0, 0, 1);
            ASSERT_NE(nullptr, target);
        }
        RenderTexture::SetActive(target);
        camera.SetPixelRect(c.viewport);
        surfaces.grabs.clear();
        GrabPassTexture(-1, context);
        auto* grabbed = static_cast<RenderTexture*>(TextureIn(context.globalProperties, GetDefaultGrabName()));
        ASSERT_NE(nullptr, grabbed);
        EXPECT_EQ(c.expected.width, grabbed->GetDataWidth());
        EXPECT_EQ(c.expected.height, grabbed->GetDataHeight());
        ASSERT_EQ(1u, surfaces.grabs.size());
        EXPECT_EQ(c.expected.x, surfaces.grabs[0].x);
        EXPECT_EQ(c.expected.y, surfaces.grabs[0].y);
        EXPECT_EQ(c.expected.width, surfaces.grabs[0].width);
        EXPECT_EQ(c.expected.height, surfaces.grabs[0].height);
        RenderTexture::SetActive(nullptr);
        ReleaseGrabTextures();
        if (target != nullptr)
            pool->Release(target);
    }
}

TEST_F(GrabPassTest, AnHDRCameraGrabsIntoTheHDRFormat)
{
    device.defaultRTFormat = 0;
    ASSERT_NE(device.defaultRTFormat, device.GetDefaultHDRRTFormat());
    for (bool hdr : {true, false})
    {
        camera.SetHDR(hdr);
        GrabPassTexture(-1, context);
        auto* grabbed = static_cast<RenderTexture*>(TextureIn(context.globalProperties, GetDefaultGrabName()));
        ASSERT_NE(nullptr, grabbed);
        EXPECT_EQ(hdr ? device.GetDefaultHDRRTFormat() : device.defaultRTFormat, grabbed->GetColorFormat()) << hdr;
    }
}

TEST_F(GrabPassTest, AResetForgetsTheTexturesWithoutHandingThemBack)
{
    GrabPassTexture(-1, context);
    GrabPassTexture(named.index, context);
    ASSERT_EQ(2, pool->GetInUseCount());
    ResetGrabTextures();
    // Nothing is left to hand back, and the name is grabbed anew.
    ReleaseGrabTextures();
    EXPECT_EQ(2, pool->GetInUseCount());
    GrabPassTexture(named.index, context);
    EXPECT_EQ(3u, surfaces.grabs.size());
    EXPECT_EQ(3, pool->GetInUseCount());
}

TEST_F(GrabPassTest, PreparedGrabsClipTheirRectangleToTheTexture)
{
    struct Case
    {
        Rectf viewport;
        int x, y, width, height;
    };
    // The viewport sizes the texture too, so clipping shows on the negative origins alone.
    const Case cases[] = {
        {Rectf(-10.0f, 0.0f, 100.0f, 50.0f), 0, 0, 90, 50},
        {Rectf(5.0f, -20.0f, 64.0f, 64.0f), 5, 0, 64, 44},
        {Rectf(0.4f, 0.6f, 80.0f, 40.0f), 0, 1, 80, 40},
    };
    Pass* pass = GrabPassNamed(-1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.viewport.x);
        camera.SetPixelRect(c.viewport);
        PreparedGrabs grabs(kMemTempJobAlloc);
        ASSERT_TRUE(PrepareGrabPass(grabs, *pass, GetCurrentCameraView()));
        PreparedGrab* grab = grabs.Find(GetDefaultGrabName());
        ASSERT_NE(nullptr, grab);
        EXPECT_EQ(c.x, grab->x);
        EXPECT_EQ(c.y, grab->y);
        EXPECT_EQ(c.width, grab->width);
        EXPECT_EQ(c.height, grab->height);
        EXPECT_EQ(kPreparedGrabDefault, grab->flags);
        EXPECT_TRUE(surfaces.grabs.empty());
        ReleaseGrabTextures();
    }
    pass->Release();
}

TEST_F(GrabPassTest, PreparedGrabsGrabWhenDrawnAndNamedOnesOnlyOnce)
{
    ShaderPassContext* global = CreateShaderPassContext(false);
    Pass* unnamed = GrabPassNamed(-1);
    Pass* scene = GrabPassNamed(named.index);
    PreparedGrabs grabs(kMemTempJobAlloc);
    ASSERT_TRUE(PrepareGrabPass(grabs, *unnamed, GetCurrentCameraView()));
    ASSERT_TRUE(PrepareGrabPass(grabs, *scene, GetCurrentCameraView()));
    // A second preparation of a name finds the first.
    ASSERT_TRUE(PrepareGrabPass(grabs, *scene, GetCurrentCameraView()));
    EXPECT_EQ(2u, grabs.size());
    EXPECT_EQ(2, pool->GetInUseCount());
    EXPECT_TRUE(surfaces.grabs.empty());
    // The draw list's global context names the textures from the preparation on.
    EXPECT_NE(nullptr, TextureIn(global->globalProperties, named.index));
    EXPECT_NE(nullptr, TextureIn(global->globalProperties, GetDefaultGrabName()));

    ShaderPassContext drawing(false);
    for (int draw = 0; draw < 2; ++draw)
    {
        Pass::ApplyPass(*unnamed, 0, nullptr, drawing, nullptr, 0, &grabs, nullptr);
        Pass::ApplyPass(*scene, 0, nullptr, drawing, nullptr, 0, &grabs, nullptr);
    }
    // Two unnamed grabs, one named.
    ASSERT_EQ(3u, surfaces.grabs.size());
    EXPECT_EQ(grabs.Find(GetDefaultGrabName())->colorSurface, surfaces.grabs[0].color);
    EXPECT_EQ(grabs.Find(named.index)->colorSurface, surfaces.grabs[1].color);
    EXPECT_EQ(surfaces.grabs[0].color, surfaces.grabs[2].color);
    EXPECT_EQ(TextureIn(global->globalProperties, named.index), TextureIn(drawing.globalProperties, named.index));
    EXPECT_NE(nullptr, TextureIn(drawing.globalProperties, GetDefaultGrabName()));

    ClearPreparedGrabs(grabs);
    EXPECT_EQ(0u, grabs.size());
    EXPECT_EQ(nullptr, grabs.Find(named.index));
    DestroyShaderPassContext();
    unnamed->Release();
    scene->Release();
}

TEST_F(GrabPassTest, APreparedGrabGrabsNothingItNeedNotOrCannot)
{
    Pass* scene = GrabPassNamed(named.index);
    Pass* unnamed = GrabPassNamed(-1);
    // Grabbed at once earlier for this camera: the prepared grab holds its picture already.
    GrabPassTexture(named.index, context);
    ASSERT_EQ(1u, surfaces.grabs.size());
    PreparedGrabs grabs(kMemTempJobAlloc);
    ASSERT_TRUE(PrepareGrabPass(grabs, *scene, GetCurrentCameraView()));
    EXPECT_EQ(kPreparedGrabTaken, grabs.Find(named.index)->flags);
    ApplyPreparedGrab(named.index, context, grabs);
    EXPECT_EQ(1u, surfaces.grabs.size());

    // A viewport wholly left of the target clips to nothing.
    camera.SetPixelRect(Rectf(-200.0f, 0.0f, 100.0f, 100.0f));
    ASSERT_TRUE(PrepareGrabPass(grabs, *unnamed, GetCurrentCameraView()));
    EXPECT_GE(0, grabs.Find(GetDefaultGrabName())->width);
    ApplyPreparedGrab(-1, context, grabs);
    EXPECT_EQ(1u, surfaces.grabs.size());

    // A name never prepared binds nothing.
    ShaderPassContext drawing(false);
    ApplyPreparedGrab(other.index, drawing, grabs);
    EXPECT_EQ(nullptr, TextureIn(drawing.globalProperties, other.index));
    EXPECT_EQ(1u, surfaces.grabs.size());
    scene->Release();
    unnamed->Release();
}
} // namespace

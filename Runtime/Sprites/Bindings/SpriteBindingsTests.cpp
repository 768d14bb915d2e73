// The sprite bindings under the managed runtime, driven by Testing/SpriteBindingScripts.cs: the
// area's table, sprite creation with its refusals, the packing checks, script geometry on a quad
// sprite and the data utility.
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Sprites/Bindings/Testing/SpriteBindingsTestSupport.h"
#include "Runtime/Mono/ObjectBindings/Testing/TransformBindingTestSupport.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Graphics/Testing/TargetRecordingDevice.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Sprites/Sprite.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;
using namespace TransformBindingTestSupport;

namespace
{
const bool g_SpriteClassesForBindingTests = (AddCoreClassHookInstallerForTests(&InstallSpritesClassHooks), true);
// The scripts make the sprites' textures.
const bool g_TextureClassesForSpriteBindingTests = AddCoreClassHookInstallerForTests(&InstallTextureClassHooks);

class SpriteBindingsTest : public ObjectBindingTest
{
protected:
    void SetUp() override
    {
        (void)g_SpriteClassesForBindingTests;
        ObjectBindingTest::SetUp();
        m_SavedDevice = GetGfxDevice();
        SetGfxDevice(&m_GfxDevice);
    }
    void TearDown() override
    {
        SetGfxDevice(m_SavedDevice);
        ObjectBindingTest::TearDown();
    }
    template<class AddArguments>
    static std::string Call(const char* method, int count, const AddArguments& add)
    {
        return CallTestString("SpriteBindingCalls", method, count, add);
    }
    static std::string Call(const char* method)
    {
        return Call(method, 0, [](ManagedArgumentList&) {});
    }

    TargetRecordingDevice m_GfxDevice;
    GfxDevice* m_SavedDevice = nullptr;
};

TEST_F(SpriteBindingsTest, TheAreaRegistersItsThirtyNamesInTableOrder)
{
    const std::vector<std::string> expected = {
        "ZanthEngine.Sprite::INTERNAL_CALL_Create",
        "ZanthEngine.Sprite::INTERNAL_get_bounds",
        "ZanthEngine.Sprite::INTERNAL_get_rect",
        "ZanthEngine.Sprite::get_pixelsPerUnit",
        "ZanthEngine.Sprite::get_texture",
        "ZanthEngine.Sprite::get_associatedAlphaSplitTexture",
        "ZanthEngine.Sprite::INTERNAL_get_textureRect",
        "ZanthEngine.Sprite::get_packed",
        "ZanthEngine.Sprite::get_packingMode",
        "ZanthEngine.Sprite::get_packingRotation",
        "ZanthEngine.Sprite::Internal_GetTextureRectOffset",
        "ZanthEngine.Sprite::Internal_GetPivot",
        "ZanthEngine.Sprite::INTERNAL_get_border",
        "ZanthEngine.Sprite::get_vertices",
        "ZanthEngine.Sprite::get_triangles",
        "ZanthEngine.Sprite::get_uv",
        "ZanthEngine.Sprite::OverrideGeometry",
        "ZanthEngine.SpriteRenderer::GetSprite_INTERNAL",
        "ZanthEngine.SpriteRenderer::SetSprite_INTERNAL",
        "ZanthEngine.SpriteRenderer::INTERNAL_get_color",
        "ZanthEngine.SpriteRenderer::INTERNAL_set_color",
        "ZanthEngine.SpriteRenderer::get_flipX",
        "ZanthEngine.SpriteRenderer::set_flipX",
        "ZanthEngine.SpriteRenderer::get_flipY",
        "ZanthEngine.SpriteRenderer::set_flipY",
        "ZanthEngine.SpriteRenderer::INTERNAL_CALL_GetSpriteBounds",
        "ZanthEngine.Sprites.DataUtility::INTERNAL_CALL_GetInnerUV",
        "ZanthEngine.Sprites.DataUtility::INTERNAL_CALL_GetOuterUV",
        "ZanthEngine.Sprites.DataUtility::INTERNAL_CALL_GetPadding",
        "ZanthEngine.Sprites.DataUtility::Internal_GetMinSize",
    };
    std::vector<std::string> names;
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(42);
    ASSERT_NE(nullptr, area);
    for (int i = 0; area->names[i] != nullptr; ++i)
    {
        EXPECT_NE(nullptr, area->functions[i]) << area->names[i];
        names.push_back(area->names[i]);
    }
    EXPECT_EQ(expected, names);
}

TEST_F(SpriteBindingsTest, AQuadSpriteMadeByAScriptReadsItsPivotBoundsAndMeshAndIsNotPacked)
{
    EXPECT_EQ("pivot 32,32 extent 0.32,0.32,0.1 rect 64x64 ppu 100 vertices 4 triangles 2 uvs 4 packed False "
              "texture True alpha False mode ZanthException:Sprite is not packed. rotation ZanthException:Sprite is "
              "not packed. textureRect ok",
              Call("DescribeQuad"));
    EXPECT_EQ("0,0 outer 0,0,1,1 padding 0,0", Call("MinSizeAndUVs"));
}

// The packing bits of loaded sprite data: the mode and rotation are read only from packed sprites,
// and the texture rectangle only where the sprite is not packed tightly.
TEST_F(SpriteBindingsTest, PackedSpritesAnswerTheirModeAndOnlyTightlyPackedOnesRefuseTheirTextureRectangle)
{
    const std::string notPacked = "ZanthException:Sprite is not packed.";
    const std::string rectangle = "textureRect 3,5,20,30 offset 1,2";
    const std::string tight = "textureRect ZanthException:Sprite is not rectangle-packed. TextureRect is invalid. offset "
                              "ZanthException:Sprite is not rectangle-packed. TextureRectOffset is invalid.";
    const struct
    {
        uint32_t settings;
        std::string expected;
    } cases[] = {
        {0, "packed False mode " + notPacked + " rotation " + notPacked + " " + rectangle},
        {kSpritePackingModeBit, "packed False mode " + notPacked + " rotation " + notPacked + " " + rectangle},
        {kSpritePackedBit, "packed True mode Tight rotation 0 " + tight},
        {kSpritePackedBit | kSpritePackingModeBit, "packed True mode Rectangle rotation 0 " + rectangle},
        {kSpritePackedBit | kSpritePackingModeBit | 15u << kSpritePackingRotationShift | kSpriteTightMeshBit,
         "packed True mode Rectangle rotation 15 " + rectangle},
    };
    Sprite* sprite =
        static_cast<Sprite*>(Object::CreateByFactory(&g_SpriteClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, sprite);
    SpriteRenderData& data = sprite->GetRenderData();
    data.textureRect = Rectf(3, 5, 20, 30);
    data.textureRectOffset = Vector2f(1, 2);
    for (const auto& c : cases)
    {
        data.settingsRaw = c.settings;
        EXPECT_EQ(c.expected, StringOf(CallScript("SpriteBindingCalls", "Packing", static_cast<Object*>(sprite))))
            << c.settings;
    }
    DestroyObjectNow(sprite);
}

TEST_F(SpriteBindingsTest, CreationRefusesARectanglePastTheTextureAndNonPositivePixelsPerUnit)
{
    auto create = [](float x, float pixelsPerUnit) {
        return Call("Create", 2, [&](ManagedArgumentList& a) {
            a.AddFloat(x);
            a.AddFloat(pixelsPerUnit);
        });
    };
    EXPECT_EQ("ok", create(0, 100));
    EXPECT_EQ("ArgumentException:Could not create sprite (1.000000, 0.000000, 64.000000, 64.000000) from a 64x64 texture.",
              create(1, 100));
    EXPECT_EQ("ArgumentException:PixelToUnits must be set to a positive non-zero value.", create(0, 0));
    EXPECT_EQ("ArgumentException:PixelToUnits must be set to a positive non-zero value.", create(0, -2));
    EXPECT_EQ("ok null", Call("CreateFromNull"));
}

TEST_F(SpriteBindingsTest, ScriptGeometryOnAQuadSpriteIsLoggedAndChangesNothing)
{
    LogCapture log;
    EXPECT_EQ("4 6", Call("OverrideQuad", 1, [](ManagedArgumentList& a) { a.AddString("Hero"); }));
    EXPECT_EQ(1, log.Count("Not allowed to override geometry on sprite 'Hero'"));
}

TEST_F(SpriteBindingsTest, ScriptGeometryReplacesTheMeshOfATightSprite)
{
    LogCapture log;
    // The far corner (64, 64) around the centre at 100 pixels per unit.
    EXPECT_EQ("3 3 corner 0.32,0.32", Call("OverrideTight"));
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(SpriteBindingsTest, ADestroyedSpriteRaisesNullReferenceForItsOwnAndTheUtilitysBindings)
{
    EXPECT_EQ("NullReferenceException: NullReferenceException:", Call("NullSelf"));
}

class SpriteRendererBindingsTest : public TransformBindingTest
{
protected:
    void SetUp() override
    {
        TransformBindingTest::SetUp();
        m_SavedDevice = GetGfxDevice();
        SetGfxDevice(&m_GfxDevice);
        if (GetRendererRegistry() == nullptr)
        {
            Renderer::InitializeClass();
            m_OwnsRendererClass = true;
        }
        Transform* transform = MakeTransform("Hero", nullptr, true);
        ASSERT_NE(nullptr, transform);
        std::string error;
        m_Renderer = static_cast<SpriteRenderer*>(
            AddComponent(*transform->GetGameObject(), g_SpriteRendererClassRecord.classID, nullptr, &error));
        ASSERT_NE(nullptr, m_Renderer) << error;
    }
    void TearDown() override
    {
        TransformBindingTest::TearDown();
        if (m_OwnsRendererClass)
            Renderer::CleanupClass();
        SetGfxDevice(m_SavedDevice);
    }

    TargetRecordingDevice m_GfxDevice;
    GfxDevice* m_SavedDevice = nullptr;
    SpriteRenderer* m_Renderer = nullptr;
    bool m_OwnsRendererClass = false;
};

TEST_F(SpriteRendererBindingsTest, TheSpriteColourAndFlipsGoStraightToTheRendererAndNullClearsTheSprite)
{
    EXPECT_EQ("set True cleared True", StringOf(CallScript("SpriteBindingCalls", "ShowAndClear", static_cast<Object*>(m_Renderer))));
    EXPECT_EQ(0, m_Renderer->GetSprite());
    EXPECT_EQ(ColorRGBA(1, 0.5f, 0.25f, 1), m_Renderer->GetColor());
    EXPECT_TRUE(m_Renderer->GetFlipX());
    EXPECT_FALSE(m_Renderer->GetFlipY());
}
} // namespace

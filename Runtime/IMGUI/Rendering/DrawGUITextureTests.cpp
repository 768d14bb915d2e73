// Screen texture drawing on a device whose transient geometry is plain memory: one block per call
// drawn once per selected pass, the pass errors, the shared material made on first need, the
// texture and its scale left on the material, padded textures, borders and BGRA colours, and no
// draw without a shader pass context.
#include "Runtime/IMGUI/Rendering/DrawGUITexture.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/TextureDevice.h"
#include "Runtime/IMGUI/Rendering/GUITexture.h"
#include "Runtime/IMGUI/Rendering/Testing/GUIDrawingTestSupport.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
int32_t PropertyName(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name.index;
}

class DrawGUITextureTest : public testing::Test
{
protected:
    Texture2D* NewTexture(int width, int height) { return m_Environment.NewTexture(width, height); }
    Material* NewMaterial(int passes)
    {
        Shader* shader = NewTwoStageShader("Test/Passes", passes);
        m_Environment.objects.push_back(shader);
        Material* material = Material::CreateMaterial(shader, 0);
        material->SetName("Passes");
        m_Environment.objects.push_back(material);
        return material;
    }
    ScratchGeometry& Geometry() { return m_Environment.Geometry(); }

    GUIDrawingEnvironment m_Environment;
};

const ColorRGBA32 kGrey(128, 128, 128, 128);

TEST_F(DrawGUITextureTest, OneBlockIsDrawnOncePerSelectedPassAndPassesPastTheCountAreLogged)
{
    Material* three = NewMaterial(3);
    Material* none = NewMaterial(0);
    struct Case
    {
        Material* material;
        int pass;
        size_t draws;
        const char* logged;
    };
    const Case cases[] = {
        {three, -1, 3, nullptr},
        {three, -7, 3, nullptr},
        {three, 1, 1, nullptr},
        {three, 3, 0, "Invalid pass number (3) for Graphics.DrawTexture. Material=Passes, npasses=3"},
        {none, 0, 0, "Invalid pass number (0) for Graphics.DrawTexture. Material=Passes, npasses=0"},
    };
    Texture2D* texture = NewTexture(64, 64);
    for (const Case& c : cases)
    {
        const std::string what = std::to_string(c.pass) + " of " + std::to_string(c.material->GetPassCount());
        Geometry().draws.clear();
        const int begins = Geometry().begins;
        LogCapture log;
        DrawGUITexture(Rectf(0, 0, 32, 16), texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, kGrey, c.material, c.pass);
        EXPECT_EQ(begins + 1, Geometry().begins) << what << ": one block a call";
        ASSERT_EQ(c.draws, Geometry().draws.size()) << what;
        for (const ScratchGeometry::Draw& draw : Geometry().draws)
        {
            EXPECT_EQ(Geometry().vertices.data(), draw.vertices) << what << ": the same block each pass";
            EXPECT_EQ(0x0Du, draw.channelMask) << what;
            EXPECT_TRUE(draw.withChannels) << what;
        }
        EXPECT_EQ(c.logged != nullptr ? 1u : 0u, log.Entries().size()) << what;
        if (c.logged != nullptr)
        {
            EXPECT_EQ(1, log.Count(c.logged)) << what;
        }
    }
}

// A chosen pass draws alone, the first and the last of the material alike; a negative one draws
// them all.
TEST_F(DrawGUITextureTest, TheFirstOrTheLastPassChosenDrawsAlone)
{
    Material* three = NewMaterial(3);
    Texture2D* texture = NewTexture(64, 64);
    struct Case
    {
        int pass;
        size_t draws;
    };
    for (const Case& c : {Case{0, 1}, Case{2, 1}, Case{-1, 3}})
    {
        Geometry().draws.clear();
        DrawGUITexture(Rectf(0, 0, 32, 16), texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, kGrey, three, c.pass);
        EXPECT_EQ(c.draws, Geometry().draws.size()) << c.pass;
    }
}

TEST_F(DrawGUITextureTest, WithoutAMaterialTheSharedOneIsMadeOnTheFirstCallEvenWhenTheTextureIsNull)
{
    ASSERT_EQ(nullptr, GetSharedGUITextureMaterial());
    {
        LogCapture log;
        DrawGUITextureSimple(Rectf(0, 0, 8, 8), nullptr, kGrey, nullptr, -1);
        EXPECT_EQ(1, log.Count("DrawGUITexture: texture is null"));
        EXPECT_EQ(1u, log.Entries().size());
    }
    EXPECT_EQ(0, Geometry().begins) << "nothing written";
    Material* shared = GetSharedGUITextureMaterial();
    ASSERT_NE(nullptr, shared);
    EXPECT_EQ("Hidden/Internal-GUITexture", std::string(GetSharedGUITextureShader()->GetName()));

    Texture2D* texture = NewTexture(64, 64);
    DrawGUITextureSimple(Rectf(0, 0, 8, 8), texture, kGrey, nullptr, -1);
    EXPECT_EQ(shared, GetSharedGUITextureMaterial()) << "made once";
    EXPECT_EQ(1u, Geometry().draws.size());
    ASSERT_NE(0u, texture->GetTextureID());
    EXPECT_EQ(texture->GetTextureID(), MainTextureID(*shared));
}

// A GUI texture element's sheet holds its texture, also when the shared shader is missing and
// there are no default properties to start from.
TEST_F(DrawGUITextureTest, AnElementsSheetHoldsItsTextureWithOrWithoutTheSharedShader)
{
    Texture2D* texture = NewTexture(64, 32);
    GUITexture* element = static_cast<GUITexture*>(
        Object::CreateByFactory(&g_GUITextureClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, element);
    m_Environment.objects.push_back(element);
    element->SetTextureInstanceID(texture->GetInstanceID());
    element->BuildPropertySheet();
    ASSERT_NE(nullptr, element->GetPropertySheet());
    ASSERT_NE(0u, texture->GetTextureID());
    EXPECT_EQ(texture->GetTextureID(), MainTextureID(*element->GetPropertySheet())) << "with the shader";

    Shader* shader = GetSharedGUITextureShader();
    ASSERT_NE(nullptr, shader);
    GetSharedGUITextureShader() = nullptr;
    element->BuildPropertySheet();
    GetSharedGUITextureShader() = shader;
    ASSERT_NE(nullptr, element->GetPropertySheet());
    EXPECT_EQ(texture->GetTextureID(), MainTextureID(*element->GetPropertySheet())) << "without it";
}

TEST_F(DrawGUITextureTest, TheTextureAndItsScaleStayOnTheCallersMaterial)
{
    struct Case
    {
        int width;
        int height;
        int npotSupport;
        float scaleX;
        float scaleY;
    };
    const Case cases[] = {
        {64, 32, 0, 1.0f, 1.0f},
        // 100 x 50 kept in a 128 x 64 device texture: the data covers that part of it.
        {100, 50, 0, 100.0f / 128.0f, 50.0f / 64.0f},
        // Just under and just over a power of two, each way.
        {63, 31, 0, 63.0f / 64.0f, 31.0f / 32.0f},
        {65, 33, 0, 65.0f / 128.0f, 33.0f / 64.0f},
        // One side off a power of two is enough.
        {64, 50, 0, 1.0f, 50.0f / 64.0f},
        {100, 64, 0, 100.0f / 128.0f, 1.0f},
        {100, 50, 2, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        GetTextureDeviceCaps().npotSupport = c.npotSupport;
        Texture2D* texture = NewTexture(c.width, c.height);
        Material* material = NewMaterial(1);
        DrawGUITexture(Rectf(0, 0, 10, 10), texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, kGrey, material, 0);
        const std::string what = std::to_string(c.width) + " npot " + std::to_string(c.npotSupport);
        EXPECT_EQ(texture->GetTextureID(), MainTextureID(*material)) << what;
        float st[4] = {};
        material->GetTextureScaleAndOffset(PropertyName("_MainTex"), st);
        EXPECT_FLOAT_EQ(c.scaleX, st[0]) << what;
        EXPECT_FLOAT_EQ(c.scaleY, st[1]) << what;
        EXPECT_FLOAT_EQ(0.0f, st[2]) << what;
        EXPECT_FLOAT_EQ(0.0f, st[3]) << what;
    }
}

TEST_F(DrawGUITextureTest, BordersAndTheirScaleReachTheGridAndColoursAreSwappedForBGRADevices)
{
    Texture2D* texture = NewTexture(64, 64);
    DrawGUITexture(Rectf(0, 0, 32, 16), texture, 8, 0, 0, 0, 2.0f, ColorRGBA32(10, 20, 30, 40), nullptr, -1);
    ASSERT_EQ(16u, Geometry().endVertices);
    EXPECT_EQ(54u, Geometry().endIndices);
    EXPECT_FLOAT_EQ(8.0f, Geometry().vertices[1].x);
    EXPECT_FLOAT_EQ(0.25f, Geometry().vertices[1].u);
    uint8_t bytes[4];
    memcpy(bytes, &Geometry().vertices[0].color, 4);
    EXPECT_EQ((std::vector<uint8_t>{10, 20, 30, 40}), std::vector<uint8_t>(bytes, bytes + 4));

    GetGraphicsCaps()->hasBGRAVertexColors = true;
    DrawGUITexture(Rectf(0, 0, 32, 16), texture, 0, 0, 0, 0, ColorRGBA32(10, 20, 30, 40), nullptr, -1);
    EXPECT_EQ(4u, Geometry().endVertices);
    memcpy(bytes, &Geometry().vertices[0].color, 4);
    EXPECT_EQ((std::vector<uint8_t>{30, 20, 10, 40}), std::vector<uint8_t>(bytes, bytes + 4));
}

TEST_F(DrawGUITextureTest, NoBlockMeansNothingDrawnAndTheMaterialUntouched)
{
    Texture2D* texture = NewTexture(64, 64);
    Material* material = NewMaterial(2);
    Geometry().refuse = true;
    LogCapture log;
    DrawGUITexture(Rectf(0, 0, 32, 16), texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, kGrey, material, 5);
    EXPECT_TRUE(Geometry().draws.empty());
    EXPECT_EQ(0u, MainTextureID(*material));
    EXPECT_TRUE(log.Entries().empty()) << "not even the pass error";
}

// Without a shader pass context nothing is drawn and nothing breaks; with one again, the pass draws.
TEST_F(DrawGUITextureTest, WithoutAShaderPassContextNothingIsDrawn)
{
    Texture2D* texture = NewTexture(64, 64);
    Material* material = NewMaterial(1);
    DrawGUITexture(Rectf(0, 0, 32, 16), texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, kGrey, material, -1);
    ASSERT_EQ(1u, Geometry().draws.size());
    DestroyShaderPassContext();
    DrawGUITexture(Rectf(0, 0, 32, 16), texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, kGrey, material, -1);
    EXPECT_EQ(1u, Geometry().draws.size());
    CreateShaderPassContext(false);
    DrawGUITexture(Rectf(0, 0, 32, 16), texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, kGrey, material, -1);
    EXPECT_EQ(2u, Geometry().draws.size());
}
} // namespace

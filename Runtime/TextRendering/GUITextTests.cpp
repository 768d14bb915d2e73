// GUIText on the static test font: reset values, the screen rectangle in pixel and normalised
// placement with the anchor offsets and their rounding, where the drawn quads land under a pixel
// offset, an empty text, the font and material paths with their messages, and the stored form
// (plain, swapped with the colour's bytes kept, and a text longer than the bytes left).
#include "Runtime/TextRendering/GUIText.h"

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Testing/TwoStageShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/TextRendering/Testing/StaticTestFont.h"
#include "Runtime/TextRendering/TextMeshCache.h"
#include "Runtime/TextRendering/Testing/StoredFormTestSupport.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Runtime/Utilities/UTF16Buffer.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace gui_text_tests
{
using namespace StoredFormTestSupport;

const bool g_GUITextClassForTests = ObjectTestFixtures::AddTestClassRegistration(&RegisterGUITextClass);

class ScreenOf : public ScreenManager
{
public:
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    int width = 800;
    int height = 600;
};

// Keeps the view and projection it is given and, at each draw, the view the draw was made under:
// the quads land where that view puts the cached mesh's vertices.
class DrawPlacementDevice : public FontTestSupport::TextureMirrorDevice
{
public:
    void SetViewMatrix(const Matrix4x4f& matrix) override { view = matrix; }
    const Matrix4x4f& GetViewMatrix() const override { return view; }
    void SetProjectionMatrix(const Matrix4x4f& matrix) override { projection = matrix; }
    const Matrix4x4f& GetProjectionMatrix() const override { return projection; }
    void DrawBuffers(GfxBuffer*, const VertexStream*, int, const DrawBuffersRange*, int, VertexDeclaration*,
                     const void*) override
    {
        drawViews.push_back(view);
    }

    Matrix4x4f view = Matrix4x4f::kIdentity;
    Matrix4x4f projection = Matrix4x4f::kIdentity;
    std::vector<Matrix4x4f> drawViews;
};

class GUITextTest : public FontTestSupport::StaticTestFontTest
{
protected:
    void SetUp() override
    {
        StaticTestFontTest::SetUp();
        // Without a material of its own the font would send every lookup to the missing default font.
        m_FontMaterial = Material::CreateMaterial(nullptr, 0);
        m_Font->m_DefaultMaterial = m_FontMaterial->GetInstanceID();
        ForgetGUITextDefaultFont();
        SetScreenManager(&m_Screen);
        if (GetActiveGameObjectLists() == nullptr)
        {
            GameObject::InitializeClass();
            m_OwnsGameObjectClass = true;
        }
    }
    void TearDown() override
    {
        TextMeshCache::ReleaseAll();
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectWithRules(gameObject, false);
        for (GUIText* text : m_Loose)
            DestroyObjectNow(text);
        if (m_OwnsGameObjectClass)
            GameObject::CleanupClass();
        SetScreenManager(nullptr);
        ForgetGUITextDefaultFont();
        DestroyObjectNow(m_FontMaterial);
        StaticTestFontTest::TearDown();
    }
    GUIText* NewLoose()
    {
        GUIText* text = static_cast<GUIText*>(Object::CreateByFactory(&g_GUITextClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Loose.push_back(text);
        return text;
    }
    // A reset screen text of "ab" in the test font on a game object whose transform is at the
    // position with the scale.
    GUIText* NewText(const Vector3f& position, const Vector3f& scale = Vector3f(1, 1, 1))
    {
        Transform* transform = TransformTestFixtures::NewTransform(position, Quaternionf(0, 0, 0, 1), scale);
        GameObject* gameObject = TransformTestFixtures::Attach(*transform, "Text", true);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        m_GameObjects.push_back(gameObject);
        GUIText* text = static_cast<GUIText*>(Object::CreateByFactory(&g_GUITextClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        text->ResetToDefaults();
        gameObject->AppendComponentPair(*text);
        text->m_Text = "ab";
        text->SetFont(m_Font->GetInstanceID());
        return text;
    }
    // The layout the cache makes for the text's settings: its width and height.
    Vector2f LayoutSize(const GUIText& text)
    {
        CachedTextMesh* record = Layout(text);
        return record != nullptr ? Vector2f(record->textRect.width, record->textRect.height) : Vector2f(-1, -1);
    }
    CachedTextMesh* Layout(const GUIText& text)
    {
        UTF16Buffer utf16;
        UTF8ToUTF16Buffer(utf16, text.m_Text.c_str(), kMemUTF16String);
        CachedTextMesh* record = TextMeshCache::Get(utf16.GetData(), static_cast<int32_t>(utf16.GetLength()),
                                                    m_Font->GetImpl(), text.m_Anchor, text.m_Alignment, 0.0f,
                                                    text.m_TabSize, text.m_LineSpacing, text.m_RichText,
                                                    text.m_PixelCorrect, text.m_Color, 1.0f, text.m_FontSize,
                                                    text.m_FontStyle);
        FreeIfOwned(utf16);
        return record;
    }
    static void ExpectRect(const Rectf& expected, const Rectf& actual, const std::string& what)
    {
        EXPECT_FLOAT_EQ(expected.x, actual.x) << what;
        EXPECT_FLOAT_EQ(expected.y, actual.y) << what;
        EXPECT_FLOAT_EQ(expected.width, actual.width) << what;
        EXPECT_FLOAT_EQ(expected.height, actual.height) << what;
    }

    ScreenOf m_Screen;
    // Outlives the teardown's release of the cached meshes, whose buffers it may have made.
    DrawPlacementDevice m_DrawDevice;
    Material* m_FontMaterial = nullptr;
    std::vector<GameObject*> m_GameObjects;
    std::vector<GUIText*> m_Loose;
    bool m_OwnsGameObjectClass = false;
};

TEST_F(GUITextTest, ResetSetsThePlacementAndKeepsTheRest)
{
    GUIText* text = NewLoose();
    EXPECT_TRUE(text->IsDerivedFrom(g_GUIElementClassRecord));
    EXPECT_TRUE(text->m_Text.empty());
    EXPECT_EQ(0, text->m_Font);
    EXPECT_EQ(0, text->m_Material);
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), text->m_Color);
    EXPECT_TRUE(text->m_RichText);
    text->m_Text = "kept";
    text->m_Color = ColorRGBA32(1, 2, 3, 4);
    text->m_PixelCorrect = false;
    text->m_Anchor = 5;
    text->m_Alignment = 2;
    text->m_LineSpacing = 3.0f;
    text->m_TabSize = 9.0f;
    text->m_PixelOffset = Vector2f(7, 8);
    text->ResetToDefaults();
    EXPECT_STREQ("kept", text->m_Text.c_str());
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), text->m_Color);
    EXPECT_TRUE(text->m_PixelCorrect);
    EXPECT_EQ(0, text->m_Anchor);
    EXPECT_EQ(0, text->m_Alignment);
    EXPECT_EQ(1.0f, text->m_LineSpacing);
    EXPECT_EQ(4.0f, text->m_TabSize);
    EXPECT_EQ(0.0f, text->m_PixelOffset.x);
    EXPECT_EQ(0.0f, text->m_PixelOffset.y);
}

TEST_F(GUITextTest, PixelPlacementRoundsThePositionAndTheAnchorOffsets)
{
    GUIText* text = NewText(Vector3f(0.5f, 0.5f, 0.0f));
    const Vector2f size = LayoutSize(*text);
    ASSERT_GT(size.x, 0.0f);
    ASSERT_GT(size.y, 0.0f);
    // Anchor 0: the block hangs down and right of (400, 300).
    ExpectRect(Rectf(400, 300 - size.y, size.x, size.y), text->GetScreenRect(Rectf(0, 0, 1, 1)), "anchor 0");
    text->m_PixelOffset = Vector2f(3.4f, -2.6f);
    ExpectRect(Rectf(403, 297 - size.y, size.x, size.y), text->GetScreenRect(Rectf(0, 0, 1, 1)), "pixel offset");
    text->m_PixelOffset = Vector2f(0, 0);
    struct Case
    {
        int16_t anchor;
        float offsetX;
        float offsetY;
    };
    const Case cases[] = {
        {4, std::floor(-size.x * 0.5f + 0.5f), std::floor(size.y * 0.5f + 0.5f)},
        {8, -size.x, size.y},
        // Outside 0..8: no offset.
        {-1, 0.0f, 0.0f},
        {10, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        text->m_Anchor = c.anchor;
        ExpectRect(Rectf(400 + c.offsetX, 300 + c.offsetY - size.y, size.x, size.y), text->GetScreenRect(Rectf(0, 0, 1, 1)),
                   "anchor " + std::to_string(c.anchor));
    }
}

TEST_F(GUITextTest, ThePixelOffsetMovesTheDrawnQuadsByWholePixelsEitherWay)
{
    // Devices of this program's kind take the two-stage shader's text programs.
    GetGraphicsCaps()->supportedProgramTypes[0] = 6;
    GetGraphicsCaps()->supportedProgramTypeCount = 1;
    const bool ownsContext = GetDefaultShaderPassContext() == nullptr;
    if (ownsContext)
        CreateShaderPassContext(false);
    Shader* shader = NewTwoStageShader("GUIText placement", 1);
    Material* material = Material::CreateMaterial(shader, 0);
    SetGfxDevice(&m_DrawDevice);
    GUIText* text = NewText(Vector3f(0.5f, 0.5f, 0.0f));
    text->SetMaterial(material);
    CachedTextMesh* layout = Layout(*text);
    ASSERT_NE(nullptr, layout);
    ASSERT_NE(nullptr, layout->mesh);
    std::vector<Vector3f> vertices(layout->mesh->GetVertexCount());
    ASSERT_FALSE(vertices.empty());
    layout->mesh->GetVertices(vertices.data());
    struct Case
    {
        Vector2f pixelOffset;
        // Where the text's origin lands: the viewport point's pixel (400, 300) plus the offset,
        // rounded half up.
        float x, y;
    };
    const Case cases[] = {
        {{0, 0}, 400, 300},       {{30, 20}, 430, 320},       {{-30, -20}, 370, 280},
        {{3.4f, -2.6f}, 403, 297}, {{-3.6f, 2.5f}, 396, 303},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "pixel offset (" << c.pixelOffset.x << ", " << c.pixelOffset.y << ")");
        text->m_PixelOffset = c.pixelOffset;
        m_DrawDevice.drawViews.clear();
        text->DrawElement(Rectf(0, 0, 800, 600), *GetDefaultShaderPassContext());
        ASSERT_EQ(1u, m_DrawDevice.drawViews.size());
        // One layout unit a pixel, the layout's downward y turned up.
        for (const Vector3f& vertex : vertices)
        {
            const Vector3f drawn = m_DrawDevice.drawViews[0].MultiplyPoint3(vertex);
            EXPECT_FLOAT_EQ(c.x + vertex.x, drawn.x);
            EXPECT_FLOAT_EQ(c.y - vertex.y, drawn.y);
        }
    }
    text->SetMaterial(nullptr);
    DestroyObjectNow(material);
    DestroyObjectNow(shader);
    if (ownsContext)
        DestroyShaderPassContext();
}

TEST_F(GUITextTest, NormalisedPlacementScalesByThePixelScaleAndIgnoresThePixelOffset)
{
    m_Font->GetImpl()->m_PixelScale = 0.5f;
    GUIText* text = NewText(Vector3f(0.25f, 0.5f, 0.0f), Vector3f(2, 1, 1));
    text->m_PixelCorrect = false;
    const Vector2f size = LayoutSize(*text);
    ASSERT_GT(size.x, 0.0f);
    const float sx = 0.05f * 0.5f * 2.0f;
    const float sy = 0.05f * 0.5f;
    // The height comes out negative and is turned: y moves down by it.
    const Rectf expected(0.25f * 800.0f, 0.5f * 600.0f - size.y * sy * 600.0f, size.x * sx * 800.0f, size.y * sy * 600.0f);
    ExpectRect(expected, text->GetScreenRect(Rectf(0, 0, 1, 1)), "normalised");
    text->m_PixelOffset = Vector2f(50, 50);
    ExpectRect(expected, text->GetScreenRect(Rectf(0, 0, 1, 1)), "pixel offset unused");
    // A mirrored x keeps its negative width, which no point hits.
    GUIText* mirrored = NewText(Vector3f(0.25f, 0.5f, 0.0f), Vector3f(-2, 1, 1));
    mirrored->m_PixelCorrect = false;
    EXPECT_LT(mirrored->GetScreenRect(Rectf(0, 0, 1, 1)).width, 0.0f);
    EXPECT_FALSE(mirrored->HitTest(Vector2f(190.0f, 295.0f), Rectf(0, 0, 800, 600)));
}

TEST_F(GUITextTest, AnEmptyTextHasNoRectangleAndLooksUpNoFont)
{
    GUIText* text = NewText(Vector3f(0.5f, 0.5f, 0.0f));
    text->m_Text = "";
    text->SetFont(0);
    LogCapture log;
    ExpectRect(Rectf(0, 0, 0, 0), text->GetScreenRect(Rectf(0, 0, 1, 1)), "empty");
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(GUITextTest, WithoutAnyFontEachLookupSaysSoAndAFontWithoutMaterialGetsTheTextsOwn)
{
    GUIText* text = NewText(Vector3f(0.5f, 0.5f, 0.0f));
    text->SetFont(0);
    {
        // No built-in resources here: the default font is missing at every try.
        LogCapture log;
        EXPECT_EQ(nullptr, text->GetMaterial());
        EXPECT_EQ(nullptr, text->GetMaterial());
        EXPECT_EQ(2, log.Count("Couldn't load default font!"));
        ExpectRect(Rectf(0, 0, 0, 0), text->GetScreenRect(Rectf(0, 0, 1, 1)), "no font");
    }
    // A font of its own and a material of its own need no default font.
    Material* material = Material::CreateMaterial(nullptr, 0);
    text->SetFont(m_Font->GetInstanceID());
    text->SetMaterial(material);
    m_Font->m_DefaultMaterial = 0;
    {
        LogCapture log;
        Font* font = nullptr;
        Material* found = nullptr;
        text->GetFontAndMaterial(font, found);
        EXPECT_EQ(m_Font, font);
        EXPECT_EQ(material, found);
        EXPECT_TRUE(log.Entries().empty());
    }
    text->SetMaterial(nullptr);
    EXPECT_EQ(0, text->m_Material);
    DestroyObjectNow(material);
}

TEST_F(GUITextTest, TheStoredFormKeepsItsOrderAndTheColoursBytesInEitherByteOrder)
{
    GUIText* text = NewLoose();
    text->ResetToDefaults();
    text->m_Text = "ab";
    text->m_Anchor = 7;
    text->m_Alignment = 2;
    text->m_PixelOffset = Vector2f(1.5f, 2.5f);
    text->m_LineSpacing = 3.5f;
    text->m_TabSize = 6.0f;
    text->SetFont(m_Font->GetInstanceID());
    text->m_FontSize = 14;
    text->m_FontStyle = 3;
    text->m_Color = ColorRGBA32(1, 2, 3, 4);
    text->m_PixelCorrect = false;
    text->m_RichText = false;
    const std::vector<uint8_t> bytes = WriteStored(*text, false);
    // The behaviour's game object and flag (16 bytes), the text padded to 4, then the rest packed.
    ASSERT_EQ(82u, bytes.size());
    EXPECT_EQ(2, StoredAt<int32_t>(bytes, 16));
    EXPECT_EQ(7, StoredAt<int16_t>(bytes, 24));
    EXPECT_EQ(2, StoredAt<int16_t>(bytes, 26));
    EXPECT_EQ(1.5f, StoredAt<float>(bytes, 28));
    EXPECT_EQ(3.5f, StoredAt<float>(bytes, 36));
    EXPECT_EQ(6.0f, StoredAt<float>(bytes, 40));
    EXPECT_EQ(m_Font->GetInstanceID(), StoredAt<int32_t>(bytes, 44));
    EXPECT_EQ(14, StoredAt<int32_t>(bytes, 68));
    EXPECT_EQ(3, StoredAt<int32_t>(bytes, 72));
    EXPECT_EQ(0x04030201u, StoredAt<uint32_t>(bytes, 76));
    EXPECT_EQ(0, bytes[80]);
    EXPECT_EQ(0, bytes[81]);
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        const std::vector<uint8_t> stored = WriteStored(*text, swapped);
        if (swapped)
        {
            EXPECT_EQ(0, memcmp(stored.data() + 76, "\x01\x02\x03\x04", 4)) << "the colour keeps r, g, b, a";
        }
        GUIText* read = NewLoose();
        ASSERT_TRUE(ReadStored(*read, stored, swapped));
        EXPECT_STREQ("ab", read->m_Text.c_str());
        EXPECT_EQ(7, read->m_Anchor);
        EXPECT_EQ(2, read->m_Alignment);
        EXPECT_EQ(2.5f, read->m_PixelOffset.y);
        EXPECT_EQ(6.0f, read->m_TabSize);
        EXPECT_EQ(m_Font->GetInstanceID(), read->m_Font);
        EXPECT_EQ(14, read->m_FontSize);
        EXPECT_EQ(3, read->m_FontStyle);
        EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), read->m_Color);
        EXPECT_FALSE(read->m_PixelCorrect);
        EXPECT_FALSE(read->m_RichText);
    }
    std::vector<uint8_t> corrupt = WriteStored(*text, false);
    const int32_t huge = 0x3FFFFFFD;
    memcpy(corrupt.data() + 16, &huge, sizeof(huge));
    GUIText* read = NewLoose();
    EXPECT_FALSE(ReadStored(*read, corrupt, false));
    EXPECT_TRUE(read->m_Text.empty());
}
} // namespace gui_text_tests

// Bringing fonts into working order: the after-load step (grid fonts, the lookup table, a dynamic
// font's names, faces and texture, and who is told), new names of a dynamic font, dynamic fonts made
// from names, and the built-in font of the sample data folder as every font's last resort.
#include "Runtime/TextRendering/Testing/FontTestSupport.h"

#include "Runtime/Shaders/Asset/Material.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

using namespace FontTestSupport;

namespace font_setup_tests
{
int g_Rebuilds = 0;
void CountRebuild()
{
    ++g_Rebuilds;
}

class FontSetupTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        g_Rebuilds = 0;
        SetTextMeshRebuildFunction(&CountRebuild);
    }
    // A grid font as the checked read leaves one of 16 columns: two cells, minus the columns as the
    // pixel scale.
    Font* MakeGridFont(int32_t texture)
    {
        Font* font = MakeFont();
        font->m_LineSpacing = 1.0f;
        font->m_Texture = texture;
        FontImpl& impl = *font->GetImpl();
        impl.m_PixelScale = -16.0f;
        for (uint32_t i = 0; i < 2; ++i)
        {
            CharacterInfo cell;
            cell.index = i;
            cell.vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
            cell.advance = i == 0 ? 1.0f : 0.5f;
            impl.m_CharacterRects.push_back(cell);
        }
        return font;
    }
};

TEST_F(FontSetupTest, AGridFontsCellsBecomeSquaresOfItsTexturesCellWidth)
{
    Texture2D* texture = Make<Texture2D>(g_Texture2DClassRecord);
    ASSERT_TRUE(texture->InitTexture(256, 64, kTexFormatAlpha8, 0, 1, -1, 0));
    Font* font = MakeGridFont(texture->GetInstanceID());
    font->AfterLoad(1);
    const FontImpl& impl = *font->GetImpl();
    EXPECT_EQ(0.0625f, impl.m_PixelScale);
    for (const CharacterInfo& cell : impl.m_CharacterRects)
        EXPECT_TRUE(cell.vert == Rectf(0.0f, 0.0f, 16.0f, -16.0f));
    EXPECT_EQ(16.0f, impl.m_CharacterRects[0].advance);
    EXPECT_EQ(8.0f, impl.m_CharacterRects[1].advance);
    EXPECT_EQ(16.0f, font->m_LineSpacing);
    // The lookup table was built from the cells.
    EXPECT_EQ(2u, impl.m_CharacterLookup.size());

    Font* untextured = MakeGridFont(-999992);
    untextured->AfterLoad(1);
    EXPECT_EQ(1.0f, untextured->GetImpl()->m_PixelScale);
    EXPECT_TRUE(untextured->GetImpl()->m_CharacterRects[0].vert == Rectf(0.0f, 0.0f, 1.0f, -1.0f));
}

// A static font made by code rebuilds the text meshes; one read from a file does not.
TEST_F(FontSetupTest, AfterLoadOfAStaticFontRebuildsTextMeshesUnlessReadFromAFile)
{
    Font* font = MakeFont();
    font->AfterLoad(1);
    font->AfterLoad(3);
    EXPECT_EQ(0, g_Rebuilds);
    font->AfterLoad(0);
    font->AfterLoad(2);
    EXPECT_EQ(2, g_Rebuilds);
}

// A dynamic font read from a file tells scripts only; made by code, scripts and text meshes; other
// modes text meshes only.
TEST_F(FontSetupTest, AfterLoadOfADynamicFontRebuildsTextMeshesByMode)
{
    const struct
    {
        int32_t mode;
        int rebuilds;
    } cases[] = {{0, 1}, {1, 0}, {3, 0}, {2, 1}, {4, 1}};
    for (const auto& row : cases)
    {
        g_Rebuilds = 0;
        Font* font = MakeDynamicFont(kDejaVuSans, 16, row.mode);
        ASSERT_NE(nullptr, font);
        EXPECT_EQ(row.rebuilds, g_Rebuilds) << row.mode;
        // Faces, metrics and a cleared texture, whatever the mode.
        EXPECT_FALSE(font->GetImpl()->m_FaceCache->IsEmpty());
        EXPECT_GT(font->GetAscent(), 0.0f);
        EXPECT_NE(nullptr, LevelOf(*font));
    }
}

TEST_F(FontSetupTest, ADynamicFontWithoutNamesIsCalledArial)
{
    Font* font = MakeFont();
    font->GetImpl()->m_ConvertCase = kFontConvertCaseDynamic;
    QuietConsole quiet;
    LogCapture log;
    font->AfterLoad(1);
    EXPECT_EQ(1, log.Count("Font does not contain font names!"));
    ASSERT_EQ(1u, font->GetImpl()->m_FontNames.size());
    EXPECT_STREQ("Arial", font->GetImpl()->m_FontNames[0].c_str());
}

TEST_F(FontSetupTest, NewNamesClearADynamicFontsTextureOnlyWhenTheyDiffer)
{
    Font* font = MakeDynamicFont(kDejaVuSans, 16);
    FontImpl& impl = *font->GetImpl();
    const uint16_t text[] = {'a', 'b'};
    ASSERT_TRUE(impl.RequestCharacters(text, 2, 16, 1.0f, 0, nullptr));
    ASSERT_EQ(2u, impl.m_CharacterRects.size());
    dynamic_array<InlineString> same(kMemTest);
    for (const InlineString& name : impl.m_FontNames)
        same.push_back(InlineString(name, kMemTest));
    impl.SetFontNames(same);
    EXPECT_EQ(2u, impl.m_CharacterRects.size());
    dynamic_array<InlineString> other(kMemTest);
    other.push_back(InlineString("Other", kMemTest));
    impl.SetFontNames(other);
    EXPECT_TRUE(impl.m_CharacterRects.empty());
    ASSERT_EQ(1u, impl.m_FontNames.size());
    EXPECT_STREQ("Other", impl.m_FontNames[0].c_str());
    EXPECT_EQ(0, g_Rebuilds);

    Font* fixed = MakeFont();
    QuietConsole quiet;
    LogCapture log;
    fixed->GetImpl()->SetFontNames(other);
    EXPECT_EQ(1, log.Count("Font.names can only be set for dynamic fonts."));
    EXPECT_TRUE(fixed->GetImpl()->m_FontNames.empty());
}

class BuiltinFontSetupTest : public BuiltinFontTest
{
};

// The sample's built-in font: dynamic, size 16, "DejaVu Sans" found in its own bytes before the
// stored "Arial", with its texture reset to 256 x 256.
TEST_F(BuiltinFontSetupTest, TheSampleFoldersBuiltinFontIsDejaVuSansUnderArial)
{
    Font* font = BuiltinFont();
    ASSERT_NE(nullptr, font);
    const FontImpl& impl = *font->GetImpl();
    EXPECT_TRUE(font->IsDynamic());
    EXPECT_EQ(16, font->m_FontSize);
    ASSERT_EQ(2u, impl.m_FontNames.size());
    EXPECT_STREQ(kDejaVuFamily, impl.m_FontNames[0].c_str());
    EXPECT_STREQ("Arial", impl.m_FontNames[1].c_str());
    EXPECT_EQ(ReadFontFile(kDejaVuSans).size(), impl.m_FontData.size());
    EXPECT_GT(impl.m_Ascent, 10.0f);
    Texture2D* texture = TextureOf(*font);
    ASSERT_NE(nullptr, texture);
    EXPECT_STREQ("Arial.ttf", texture->GetName());
    EXPECT_EQ(256, texture->GetDataWidth());
    EXPECT_EQ(kTexFormatAlpha8, texture->GetTextureFormat());
    Object* material = Object::FindByInstanceID(font->GetMaterial());
    ASSERT_NE(nullptr, material);
    EXPECT_TRUE(material->IsDerivedFrom(g_MaterialClassRecord));
    Shader* shader = static_cast<Material*>(material)->GetShader();
    ASSERT_NE(nullptr, shader);
    EXPECT_EQ(shader, GetBuiltinResourceManager()->GetResource(&g_ShaderClassRecord, "Font.shader"));
}

// A font with no face of its own anywhere takes its metrics and its glyphs from the built-in font.
TEST_F(BuiltinFontSetupTest, FontsWithoutFacesFallBackToTheBuiltinFont)
{
    Font* builtin = BuiltinFont();
    ASSERT_NE(nullptr, builtin);
    Font* font = MakeFont();
    FontImpl& impl = *font->GetImpl();
    impl.m_ConvertCase = kFontConvertCaseDynamic;
    impl.m_FontNames.push_back(InlineString("No Such Family", kMemFont));
    font->m_FontSize = 30;
    impl.LoadFaces();
    EXPECT_EQ(builtin->GetAscent(), impl.m_Ascent);
    EXPECT_EQ(builtin->m_LineSpacing, font->m_LineSpacing);
    uint32_t width = 0, height = 0, pitch = 0;
    Rectf placement;
    float advance = 0.0f;
    EXPECT_NE(nullptr, impl.RenderGlyph(width, height, pitch, placement, advance, 'A', 30, 1.0f, 0));
    EXPECT_GT(height, 15u);
}

// Three objects under the first name, the size at most 500, the names in order, a 256 x 256 texture
// and a material over "Font.shader" (the display test sees it sample the texture on the OpenGL
// device, which takes the shader).
TEST_F(BuiltinFontSetupTest, ADynamicFontMadeFromNamesHasItsOwnTextureAndMaterial)
{
    dynamic_array<InlineString> names(kMemTest);
    names.push_back(InlineString("Arial Unicode MS", kMemTest));
    names.push_back(InlineString("Arial", kMemTest));
    g_Rebuilds = 0;
    SetTextMeshRebuildFunction(&CountRebuild);
    Font* font = CreateDynamicFont(names, 700);
    ASSERT_NE(nullptr, font);
    m_Objects.push_back(font->GetInstanceID());
    Texture2D* texture = TextureOf(*font);
    ASSERT_NE(nullptr, texture);
    m_Objects.push_back(texture->GetInstanceID());
    Object* material = Object::FindByInstanceID(font->GetMaterial());
    ASSERT_NE(nullptr, material);
    m_Objects.push_back(material->GetInstanceID());
    EXPECT_TRUE(font->IsDynamic());
    EXPECT_EQ(500, font->m_FontSize);
    EXPECT_STREQ("Arial Unicode MS", font->GetName());
    EXPECT_STREQ("Arial Unicode MS", texture->GetName());
    EXPECT_STREQ("Arial Unicode MS", material->GetName());
    const FontImpl& impl = *font->GetImpl();
    ASSERT_EQ(2u, impl.m_FontNames.size());
    EXPECT_STREQ("Arial Unicode MS", impl.m_FontNames[0].c_str());
    EXPECT_STREQ("Arial", impl.m_FontNames[1].c_str());
    EXPECT_EQ(256, texture->GetDataWidth());
    EXPECT_EQ(256, texture->GetDataHeight());
    Material& fontMaterial = *static_cast<Material*>(material);
    EXPECT_EQ(GetBuiltinResourceManager()->GetResource(&g_ShaderClassRecord, "Font.shader"), fontMaterial.GetShader());
    // Only the after-load step of the still static font told the text meshes.
    EXPECT_EQ(1, g_Rebuilds);

    // Without names the objects stay unnamed and nothing is said about missing names.
    LogCapture log;
    Font* unnamed = CreateDynamicFont(dynamic_array<InlineString>(kMemTest), 20);
    ASSERT_NE(nullptr, unnamed);
    m_Objects.push_back(unnamed->GetInstanceID());
    m_Objects.push_back(unnamed->GetTexture());
    m_Objects.push_back(unnamed->GetMaterial());
    EXPECT_STREQ("", unnamed->GetName());
    EXPECT_TRUE(unnamed->GetImpl()->m_FontNames.empty());
    EXPECT_EQ(0, log.Count("Font does not contain font names!"));
}
} // namespace font_setup_tests

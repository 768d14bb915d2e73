// The Font asset: its class, its defaults and reset, the dynamic indicator, the default element of
// its character records, and the texture it draws with.
#include "Runtime/TextRendering/Testing/FontTestSupport.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <cstdio>
#include <string>

using namespace FontTestSupport;

namespace
{
class FontAssetTest : public FontTest
{
};

TEST_F(FontAssetTest, TheClassIsFont128OfTextRenderingUnderNamedObject)
{
    const ClassRecord* record = FindClassByID(kFontClassID);
    ASSERT_EQ(&g_FontClassRecord, record);
    EXPECT_STREQ("Font", record->className);
    EXPECT_STREQ("TextRendering", record->classNamespace);
    EXPECT_EQ(&g_NamedObjectClassRecord, record->base);
    // A registry that holds the class keeps its record when the module registers again. The module
    // registers once a process, so this happens in a child: the module's own tests in this program
    // register it as a program that never did.
    ChildProcessResult child = RunInChildProcess([record] {
        RegisterTextRenderingModule();
        RegisterFontClass(*GetTypeRegistry());
        printf("kept %d %d\n", FindClassByID(kFontClassID) == &g_FontClassRecord ? 1 : 0,
               FindClassByName("Font", false) == record ? 1 : 0);
    });
    const std::string& out = child.standardOutput;
    const size_t kept = out.rfind("kept ");
    ASSERT_NE(std::string::npos, kept) << out;
    EXPECT_EQ("kept 1 1\n", out.substr(kept));
}

TEST_F(FontAssetTest, ANewResetFontHasTheDefaults)
{
    Font* font = MakeFont();
    ASSERT_NE(nullptr, font);
    const FontImpl& impl = *font->GetImpl();
    EXPECT_EQ(0.1f, font->m_LineSpacing);
    EXPECT_EQ(0, font->m_FontSize);
    EXPECT_EQ(0, font->m_DefaultMaterial);
    EXPECT_EQ(0, font->m_Texture);
    EXPECT_EQ(1.0f, impl.m_Tracking);
    EXPECT_EQ(0, impl.m_CharacterSpacing);
    EXPECT_EQ(1, impl.m_CharacterPadding);
    EXPECT_EQ(0, impl.m_AsciiStartOffset);
    EXPECT_EQ(0, impl.m_ConvertCase);
    EXPECT_EQ(0.1f, impl.m_PixelScale);
    EXPECT_EQ(0.0f, impl.m_Ascent);
    EXPECT_EQ(0.0f, impl.m_Descent);
    EXPECT_EQ(0u, impl.m_DefaultStyle);
    EXPECT_EQ(0, impl.m_FontRenderingMode);
    EXPECT_TRUE(impl.m_CharacterRects.empty());
    EXPECT_TRUE(impl.m_KerningValues.empty());
    EXPECT_TRUE(impl.m_FontData.empty());
    EXPECT_TRUE(impl.m_FontNames.empty());
    EXPECT_TRUE(impl.m_FallbackFonts.empty());
    // The packing starts at the cell's origin of a 256 x 256 plan.
    ASSERT_EQ(1u, impl.m_FreeCorners.size());
    EXPECT_EQ(0u, impl.m_NextCorner);
    EXPECT_EQ(0, impl.m_FreeCorners[0].x);
    EXPECT_EQ(0, impl.m_FreeCorners[0].y);
    EXPECT_EQ(256, impl.m_TexWidth);
    EXPECT_EQ(256, impl.m_TexHeight);
    EXPECT_EQ(1, impl.m_CellSize);
    ASSERT_NE(nullptr, impl.m_FaceCache);
    EXPECT_TRUE(impl.m_FaceCache->IsEmpty());
    EXPECT_EQ(0, font->GetTexture());
}

TEST_F(FontAssetTest, ResetSetsOnlyTrackingStartOffsetCaseAndLineSpacing)
{
    Font* font = MakeFont();
    ASSERT_NE(nullptr, font);
    FontImpl& impl = *font->GetImpl();
    font->m_LineSpacing = 20.0f;
    font->m_FontSize = 13;
    font->m_Texture = 77;
    impl.m_Tracking = 2.0f;
    impl.m_AsciiStartOffset = 32;
    impl.m_ConvertCase = kFontConvertCaseDynamic;
    impl.m_PixelScale = 3.0f;
    impl.m_CharacterPadding = 4;
    impl.m_CharacterSpacing = 5;
    impl.m_Ascent = 6.0f;
    impl.m_FontNames.push_back(InlineString("A", kMemFont));
    font->ResetToDefaults();
    EXPECT_EQ(0.1f, font->m_LineSpacing);
    EXPECT_EQ(1.0f, impl.m_Tracking);
    EXPECT_EQ(0, impl.m_AsciiStartOffset);
    EXPECT_EQ(0, impl.m_ConvertCase);
    EXPECT_EQ(13, font->m_FontSize);
    EXPECT_EQ(77, font->m_Texture);
    EXPECT_EQ(3.0f, impl.m_PixelScale);
    EXPECT_EQ(4, impl.m_CharacterPadding);
    EXPECT_EQ(5, impl.m_CharacterSpacing);
    EXPECT_EQ(6.0f, impl.m_Ascent);
    EXPECT_EQ(1u, impl.m_FontNames.size());
}

TEST_F(FontAssetTest, OnlyCaseConversionMinusTwoMakesAFontDynamic)
{
    Font* font = MakeFont();
    ASSERT_NE(nullptr, font);
    const struct
    {
        int32_t convertCase;
        bool dynamic;
    } cases[] = {{-2, true}, {-1, false}, {0, false}, {1, false}, {2, false}, {-3, false}};
    for (const auto& row : cases)
    {
        font->GetImpl()->m_ConvertCase = row.convertCase;
        EXPECT_EQ(row.dynamic, font->IsDynamic()) << row.convertCase;
    }
}

TEST_F(FontAssetTest, CharacterRecordsMadeInBulkTakeTheDefaultElement)
{
    Font* font = MakeFont();
    ASSERT_NE(nullptr, font);
    dynamic_array<CharacterInfo>& rects = font->GetImpl()->m_CharacterRects;
    rects.resize(3);
    for (const CharacterInfo& info : rects)
    {
        EXPECT_EQ(0xFFFFFFFFu, info.index);
        EXPECT_EQ(1.0f, info.scale);
        EXPECT_EQ(0.0f, info.uv.x + info.uv.y + info.uv.width + info.uv.height);
        EXPECT_EQ(0.0f, info.vert.x + info.vert.y + info.vert.width + info.vert.height);
        EXPECT_EQ(0.0f, info.advance);
        EXPECT_EQ(0, info.size);
        EXPECT_EQ(0u, info.style);
        EXPECT_EQ(0, info.lastUsedFrame);
        EXPECT_FALSE(info.flipped);
    }
}

// The texture is the font's own while it resolves, else the material's "_MainTex", else none.
TEST_F(FontAssetTest, TheTextureFallsBackToTheMaterialsMainTexture)
{
    Font* font = MakeFont();
    Texture2D* own = Make<Texture2D>(g_Texture2DClassRecord);
    Texture2D* materials = Make<Texture2D>(g_Texture2DClassRecord);
    Material* material = Make<Material>(g_MaterialClassRecord);
    ASSERT_TRUE(font != nullptr && own != nullptr && materials != nullptr && material != nullptr);
    ZanthTexEnv mainTexture;
    mainTexture.m_Texture.instanceID = materials->GetInstanceID();
    material->GetSavedProperties().m_TexEnvs.Insert(PropertyNameToIndex("_MainTex"), mainTexture);

    font->m_Texture = own->GetInstanceID();
    font->m_DefaultMaterial = material->GetInstanceID();
    EXPECT_EQ(own->GetInstanceID(), font->GetTexture());
    // An id that names nothing falls through to the material.
    font->m_Texture = -999998;
    EXPECT_EQ(materials->GetInstanceID(), font->GetTexture());
    font->m_Texture = 0;
    EXPECT_EQ(materials->GetInstanceID(), font->GetTexture());
    EXPECT_EQ(material->GetInstanceID(), font->GetMaterial());
    // A material reference to an object that is no material gives no texture.
    font->m_DefaultMaterial = own->GetInstanceID();
    EXPECT_EQ(0, font->GetTexture());
    font->m_DefaultMaterial = 0;
    EXPECT_EQ(0, font->GetTexture());
}
} // namespace

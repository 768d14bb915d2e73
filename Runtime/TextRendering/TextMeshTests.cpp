// TextMesh on the static test font: rebuilds only on change, placement by anchor, alignment and
// character size, the renderer hook-up, loading on an inactive game object, no font at all, no game
// object, and the stored form.
#include "Runtime/TextRendering/Testing/StaticTestFont.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Mesh/Renderers/Testing/MeshRendererTestFixtures.h"
#include "Runtime/TextRendering/TextMesh.h"
#include "Runtime/TextRendering/TextMeshCache.h"
#include "Runtime/TextRendering/Testing/StoredFormTestSupport.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace text_mesh_tests
{
using namespace StoredFormTestSupport;

const bool g_TextMeshClassForTests = ObjectTestFixtures::AddTestClassRegistration(&RegisterTextMeshClass);

class TextMeshTest : public MeshRendererTest
{
protected:
    void SetUp() override
    {
        MeshRendererTest::SetUp();
        TextMesh::InitializeClass();
        GetMessageTable().ResolveHandlers();
        m_Font = static_cast<Font*>(Object::CreateByFactory(&g_FontClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Font);
        m_Font->ResetToDefaults();
        FontTestSupport::FillStaticTestFont(*m_Font);
        m_Font->m_DefaultMaterial = 4242;
        // One layout unit is one mesh unit at character size 10.
        m_Font->GetImpl()->m_PixelScale = 0.1f;
    }
    void TearDown() override
    {
        TextMeshCache::ReleaseAll();
        for (TextMesh* textMesh : m_Loose)
            DestroyObjectNow(textMesh);
        MeshRendererTest::TearDown();
        DestroyObjectNow(m_Font);
    }

    // A text mesh on a new active game object (which gets the MeshRenderer a text mesh requires),
    // showing "ab" at character size 10 in the test font.
    TextMesh* NewTextMesh()
    {
        GameObject* gameObject = NewMeshObject("Text", {kTextMeshClassID});
        TextMesh* textMesh = static_cast<TextMesh*>(gameObject->FindComponentOfType(g_TextMeshClassRecord));
        EXPECT_NE(nullptr, textMesh);
        if (textMesh == nullptr)
            return nullptr;
        textMesh->SetFont(m_Font->GetInstanceID());
        textMesh->SetCharacterSize(10.0f);
        textMesh->SetText("ab", 2);
        return textMesh;
    }

    static std::vector<Vector3f> Positions(Mesh& mesh)
    {
        std::vector<Vector3f> positions(mesh.GetVertexCount());
        mesh.GetVertices(positions.data());
        return positions;
    }

    Font* m_Font = nullptr;
    std::vector<TextMesh*> m_Loose;
};

TEST_F(TextMeshTest, EqualValuesDoNotRebuildAndNaNAlwaysDoes)
{
    TextMesh* textMesh = NewTextMesh();
    ASSERT_NE(nullptr, textMesh);
    const std::pair<const char*, std::function<void()>> equal[] = {
        {"text", [&] { textMesh->SetText("ab", 2); }},
        {"font", [&] { textMesh->SetFont(m_Font->GetInstanceID()); }},
        {"font size", [&] { textMesh->SetFontSize(0); }},
        {"font style", [&] { textMesh->SetFontStyle(0); }},
        {"offset z", [&] { textMesh->SetOffsetZ(0.0f); }},
        {"alignment", [&] { textMesh->SetAlignment(0); }},
        {"anchor", [&] { textMesh->SetAnchor(0); }},
        {"character size", [&] { textMesh->SetCharacterSize(10.0f); }},
        {"line spacing", [&] { textMesh->SetLineSpacing(1.0f); }},
        {"tab size", [&] { textMesh->SetTabSize(4.0f); }},
        {"rich text", [&] { textMesh->SetRichText(true); }},
        {"colour", [&] { textMesh->SetColor(ColorRGBA32(255, 255, 255, 255)); }},
    };
    for (const auto& row : equal)
    {
        SCOPED_TRACE(row.first);
        TextMeshCache::ReleaseAll();
        row.second();
        EXPECT_EQ(0u, TextMeshCache::GetRecordCount());
    }
    // Bytes after a zero byte do not count; the first change rebuilds.
    TextMeshCache::ReleaseAll();
    textMesh->SetText("ab\0y", 4);
    EXPECT_EQ(1u, TextMeshCache::GetRecordCount());
    TextMeshCache::ReleaseAll();
    textMesh->SetText("ab\0x", 4);
    EXPECT_EQ(0u, TextMeshCache::GetRecordCount());
    // Each NaN rebuilds, and a NaN key never finds the layout before it.
    TextMeshCache::ReleaseAll();
    textMesh->SetLineSpacing(std::nanf(""));
    textMesh->SetLineSpacing(std::nanf(""));
    EXPECT_EQ(2u, TextMeshCache::GetRecordCount());
}

TEST_F(TextMeshTest, AnchorAlignmentAndCharacterSizePlaceTheMesh)
{
    TextMesh* textMesh = NewTextMesh();
    ASSERT_NE(nullptr, textMesh);
    Mesh* mesh = textMesh->GetMesh();
    ASSERT_NE(nullptr, mesh);
    // "ab" is 11 wide and 10 high; "a"'s quad spans x 0 to 4 and y 2 to 8 in layout units, which
    // the mesh turns y up.
    const struct
    {
        int16_t anchor;
        int16_t alignment;
        Vector3f topLeftOfA;
        Vector3f bottomRightOfA;
    } cases[] = {
        {0, 0, {0, -2, 0}, {4, -8, 0}},
        {4, 0, {-5.5f, 3, 0}, {-1.5f, -3, 0}},
        {8, 0, {-11, 8, 0}, {-7, 2, 0}},
        // The block's left edge stays at x = 0 whatever the lines' alignment.
        {0, 1, {0, -2, 0}, {4, -8, 0}},
        {0, 2, {0, -2, 0}, {4, -8, 0}},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(testing::Message() << row.anchor << " " << row.alignment);
        textMesh->SetAnchor(row.anchor);
        textMesh->SetAlignment(row.alignment);
        const std::vector<Vector3f> positions = Positions(*mesh);
        ASSERT_EQ(12u, positions.size());
        EXPECT_EQ(row.topLeftOfA, positions[0]);
        EXPECT_EQ(row.bottomRightOfA, positions[2]);
    }

    // A shorter second line moves within the block only.
    textMesh->SetAnchor(0);
    textMesh->SetAlignment(1);
    textMesh->SetText("ab\na", 4);
    std::vector<Vector3f> positions = Positions(*mesh);
    EXPECT_EQ(0.0f, positions[0].x);
    EXPECT_EQ(3.0f, positions[4 * 3].x);
    textMesh->SetAlignment(2);
    positions = Positions(*mesh);
    EXPECT_EQ(6.0f, positions[4 * 3].x);
    // The bounds follow: 11 wide, 22 high, below the origin.
    EXPECT_EQ(Vector3f(5.5f, -11.0f, 0.0f), mesh->GetLocalAABB().m_Center);
    EXPECT_EQ(Vector3f(5.5f, 11.0f, 0.0f), mesh->GetLocalAABB().m_Extent);
}

TEST_F(TextMeshTest, PixelScaleAndCharacterSizeScaleTheGlyphsAndOffsetZMovesThePlane)
{
    TextMesh* textMesh = NewTextMesh();
    ASSERT_NE(nullptr, textMesh);
    textMesh->SetCharacterSize(1.0f);
    textMesh->SetOffsetZ(2.5f);
    textMesh->SetText("V", 1);
    const std::vector<Vector3f> positions = Positions(*textMesh->GetMesh());
    ASSERT_EQ(8u, positions.size());
    // "V" is 7 layout units wide: 0.7 at pixel scale 0.1.
    EXPECT_FLOAT_EQ(0.7f, positions[1].x - positions[0].x);
    EXPECT_FLOAT_EQ(0.8f, positions[0].y - positions[3].y);
    EXPECT_EQ(2.5f, positions[0].z);
}

TEST_F(TextMeshTest, TheRendererGetsTheMeshAndAnEmptyFirstSlotTheFontsMaterial)
{
    TextMesh* textMesh = NewTextMesh();
    ASSERT_NE(nullptr, textMesh);
    MeshRenderer* renderer = RendererOf(*textMesh->GetGameObject());
    ASSERT_NE(nullptr, renderer);
    // A renderer with no material slots gets the mesh only.
    renderer->SetMaterialCount(0);
    renderer->SetCachedMesh(0);
    textMesh->OnDidAddComponent();
    EXPECT_EQ(textMesh->GetMesh()->GetInstanceID(), renderer->GetCachedMeshReference());
    EXPECT_EQ(0, renderer->GetMaterialCount());

    renderer->SetMaterialCount(1);
    renderer->SetCachedMesh(0);
    textMesh->OnDidAddComponent();
    EXPECT_EQ(textMesh->GetMesh()->GetInstanceID(), renderer->GetCachedMeshReference());
    EXPECT_EQ(4242, renderer->GetMaterial(0));

    // A material that resolves stays.
    Mesh* standIn = NewMesh();
    renderer->SetMaterialAt(standIn->GetInstanceID(), 0);
    textMesh->OnDidAddComponent();
    EXPECT_EQ(standIn->GetInstanceID(), renderer->GetMaterial(0));
}

TEST_F(TextMeshTest, LoadedOnAnInactiveGameObjectItBuildsNothingUntilASetterChanges)
{
    GameObject* gameObject = NewMeshObject("Inactive", {kTextMeshClassID});
    TextMesh* textMesh = static_cast<TextMesh*>(gameObject->FindComponentOfType(g_TextMeshClassRecord));
    ASSERT_NE(nullptr, textMesh);
    gameObject->SetActive(false);
    TextMeshCache::ReleaseAll();
    RendererOf(*gameObject)->SetCachedMesh(0);
    textMesh->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(0u, TextMeshCache::GetRecordCount());
    EXPECT_EQ(0, RendererOf(*gameObject)->GetCachedMeshReference());

    textMesh->SetFont(m_Font->GetInstanceID());
    EXPECT_EQ(1u, TextMeshCache::GetRecordCount());
    // A rebuild of every text mesh reaches inactive ones too.
    TextMeshCache::ReleaseAll();
    RebuildAllTextMeshesNow();
    EXPECT_EQ(1u, TextMeshCache::GetRecordCount());
}

TEST_F(TextMeshTest, WithoutAGameObjectTheMeshIsStillBuilt)
{
    TextMesh* textMesh = static_cast<TextMesh*>(Object::CreateByFactory(&g_TextMeshClassRecord, 0, kMemBaseObject,
                                                                         kCreateAndRegister));
    ASSERT_NE(nullptr, textMesh);
    m_Loose.push_back(textMesh);
    textMesh->ResetToDefaults();
    textMesh->AfterLoad(kAfterLoadCreatedByCode);
    textMesh->SetFont(m_Font->GetInstanceID());
    textMesh->SetText("ab", 2);
    EXPECT_EQ(12u, textMesh->GetMesh()->GetVertexCount());
    RebuildAllTextMeshesNow();
    EXPECT_EQ(12u, textMesh->GetMesh()->GetVertexCount());
}

TEST_F(TextMeshTest, WithoutAnyFontTheMeshIsEmptiedAndNothingConnects)
{
    TextMesh* textMesh = NewTextMesh();
    ASSERT_NE(nullptr, textMesh);
    MeshRenderer* renderer = RendererOf(*textMesh->GetGameObject());
    EXPECT_EQ(12u, textMesh->GetMesh()->GetVertexCount());
    renderer->SetCachedMesh(0);
    renderer->SetMaterialCount(1);
    // No built-in resources here: an unresolvable font leaves no font at all.
    textMesh->SetFont(0x7FFFFFF0);
    EXPECT_EQ(nullptr, textMesh->GetFont());
    EXPECT_EQ(0u, textMesh->GetMesh()->GetVertexCount());
    textMesh->ApplyToRenderer();
    EXPECT_EQ(0, renderer->GetCachedMeshReference());
    EXPECT_EQ(0, renderer->GetMaterial(0));
}

// --- Stored form ----------------------------------------------------------------------------------


class TextMeshStoredFormTest : public TextMeshTest
{
protected:
    TextMesh* NewLoose()
    {
        TextMesh* textMesh = static_cast<TextMesh*>(Object::CreateByFactory(&g_TextMeshClassRecord, 0, kMemBaseObject,
                                                                             kCreateAndRegister));
        m_Loose.push_back(textMesh);
        return textMesh;
    }
    // Every stored field off its default.
    TextMesh* NewFilled()
    {
        TextMesh* textMesh = NewLoose();
        textMesh->ResetToDefaults();
        textMesh->SetText("ab", 2);
        textMesh->SetOffsetZ(1.5f);
        textMesh->SetCharacterSize(2.5f);
        textMesh->SetLineSpacing(3.5f);
        textMesh->SetAnchor(7);
        textMesh->SetAlignment(2);
        textMesh->SetTabSize(6.0f);
        textMesh->SetFontSize(14);
        textMesh->SetFontStyle(3);
        textMesh->SetRichText(false);
        textMesh->SetFont(m_Font->GetInstanceID());
        textMesh->SetColor(ColorRGBA32(1, 2, 3, 4));
        return textMesh;
    }
};

TEST_F(TextMeshStoredFormTest, FieldsStandInTheStoredOrder)
{
    const std::vector<uint8_t> bytes = WriteStored(*NewFilled(), false);
    // After the game object reference (12 bytes): the text, padded to 4.
    ASSERT_EQ(68u, bytes.size());
    EXPECT_EQ(2, StoredAt<int32_t>(bytes, 12));
    EXPECT_EQ(0, memcmp(bytes.data() + 16, "ab\0\0", 4));
    EXPECT_EQ(1.5f, StoredAt<float>(bytes, 20));
    EXPECT_EQ(2.5f, StoredAt<float>(bytes, 24));
    EXPECT_EQ(3.5f, StoredAt<float>(bytes, 28));
    // The anchor before the alignment.
    EXPECT_EQ(7, StoredAt<int16_t>(bytes, 32));
    EXPECT_EQ(2, StoredAt<int16_t>(bytes, 34));
    EXPECT_EQ(6.0f, StoredAt<float>(bytes, 36));
    EXPECT_EQ(14, StoredAt<int32_t>(bytes, 40));
    EXPECT_EQ(3, StoredAt<int32_t>(bytes, 44));
    EXPECT_EQ(0, bytes[48]);
    // The font near the end (its instance id outside a file), then the colour as one word.
    EXPECT_EQ(m_Font->GetInstanceID(), StoredAt<int32_t>(bytes, 52));
    EXPECT_EQ(0x04030201u, StoredAt<uint32_t>(bytes, 64));
}

TEST_F(TextMeshStoredFormTest, RoundTripsPlainAndSwapped)
{
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        const std::vector<uint8_t> bytes = WriteStored(*NewFilled(), swapped);
        TextMesh* read = NewLoose();
        ASSERT_TRUE(ReadStored(*read, bytes, swapped));
        EXPECT_STREQ("ab", read->GetText().c_str());
        EXPECT_EQ(1.5f, read->GetOffsetZ());
        EXPECT_EQ(2.5f, read->GetCharacterSize());
        EXPECT_EQ(3.5f, read->GetLineSpacing());
        EXPECT_EQ(7, read->GetAnchor());
        EXPECT_EQ(2, read->GetAlignment());
        EXPECT_EQ(6.0f, read->GetTabSize());
        EXPECT_EQ(14, read->GetFontSize());
        EXPECT_EQ(3, read->GetFontStyle());
        EXPECT_FALSE(read->GetRichText());
        EXPECT_EQ(m_Font->GetInstanceID(), read->GetFontReference());
        EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), read->GetColor());
    }
}

TEST_F(TextMeshStoredFormTest, ATextLongerThanTheBytesLeftFailsTheRead)
{
    std::vector<uint8_t> bytes = WriteStored(*NewFilled(), false);
    const int32_t huge = 0x7FFFFFF0;
    memcpy(bytes.data() + 12, &huge, sizeof(huge));
    TextMesh* read = NewLoose();
    EXPECT_FALSE(ReadStored(*read, bytes, false));
    EXPECT_TRUE(read->GetText().empty());
}
} // namespace text_mesh_tests

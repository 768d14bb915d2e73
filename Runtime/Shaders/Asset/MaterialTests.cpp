// Materials: copy-on-write of the shared data, building the sheet from the shader's declarations
// over the saved values, the stored form in every reading kind, values, keywords, tags, queues,
// passes, instances and the built-in materials.
#include "Runtime/Shaders/Asset/Material.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Graphics/Testing/TextureTestFixtures.h"
#include "Runtime/GfxDevice/Threaded/Testing/ThreadedClientTestSupport.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/StdSerializeTraits.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
const bool g_MaterialFactoriesForTests = AddCoreClassHookInstallerForTests(&InstallShaderAssetClassHooks);
const bool g_TextureFactoriesForMaterialTests = AddCoreClassHookInstallerForTests(&InstallTextureClassHooks);

int32_t Name(const char* text)
{
    return PropertyNameToIndex(text);
}

std::vector<float> ArrayOf(const ShaderPropertySheet& sheet, ShaderPropertyKind kind, int32_t name, size_t floatsPerElement)
{
    const int index = sheet.Find(kind, name);
    if (index < 0)
        return {};
    int count = 0;
    const uint8_t* data = sheet.GetArrayAt(index, &count);
    std::vector<float> values(static_cast<size_t>(count) * floatsPerElement);
    if (data != nullptr)
        memcpy(values.data(), data, values.size() * sizeof(float));
    return values;
}

std::vector<uint8_t> FlatBytes(const ShaderPropertySheet& sheet)
{
    std::vector<uint8_t> bytes(sheet.GetMemorySize());
    sheet.WriteFlat(bytes.data());
    return bytes;
}

std::vector<std::string> NamesOf(const SavedPropertyMap<float>& map)
{
    std::vector<std::string> names;
    for (const auto& entry : map)
        names.push_back(entry.first.GetName());
    return names;
}

template<class T>
std::vector<std::string> NamesOf(const SortedSavedEntries<T>& sorted)
{
    std::vector<std::string> names;
    for (const auto& entry : sorted.entries)
        names.push_back(entry.first.GetName());
    return names;
}

// A material's stored fields written field by field, so that a test can store what the engine's
// own writer never would: a name twice, no tags.
struct RawSavedProperties
{
    SortedSavedEntries<ZanthTexEnv> texEnvs;
    SortedSavedEntries<float> floats;
    SortedSavedEntries<ColorRGBA> colors;

    static const char* GetTypeName() { return "ZanthPropertySheet"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(texEnvs, "m_TexEnvs");
        transfer.Transfer(floats, "m_Floats");
        transfer.Transfer(colors, "m_Colors");
    }
};

struct RawMaterial
{
    InlineString name{"Raw", kMemTest};
    ShaderReference shader;
    InlineString keywords{kMemTest};
    uint32_t lightmapFlags = 5;
    int32_t queue = -1;
    std::map<std::string, std::string> tags;
    bool withTags = true;
    RawSavedProperties saved;

    void AddFloat(const char* text, float value) { saved.floats.entries.push_back({FastName(text), value}); }
    static FastPropertyName FastName(const char* text)
    {
        FastPropertyName name;
        name.index = PropertyNameToIndex(text);
        return name;
    }

    static const char* GetTypeName() { return "Material"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(6);
        transfer.Transfer(name, "m_Name", kMetaFlagHidden);
        transfer.Transfer(shader, "m_Shader");
        transfer.Transfer(keywords, "m_ShaderKeywords");
        transfer.Transfer(lightmapFlags, "m_LightmapFlags");
        transfer.Transfer(queue, "m_CustomRenderQueue");
        if (withTags)
            transfer.Transfer(tags, "stringTagMap");
        transfer.Transfer(saved, "m_SavedProperties");
    }
};

// Shaders parsed on a recording device of the OpenGL Core type.
class MaterialTest : public ParsedShaderTesting::ParsedShaderFixture
{
protected:
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectNow(*it);
        ClearBuiltinMaterialCaches();
        ParsedShaderFixture::TearDown();
    }

    template<class T>
    T* Keep(T* object)
    {
        m_Objects.push_back(object);
        return object;
    }
    Material* NewMaterial(const char* name = "M")
    {
        Material* material = Keep(static_cast<Material*>(
            Object::CreateByFactory(&g_MaterialClassRecord, 0, kMemBaseObject, kCreateAndRegister)));
        material->ResetToDefaults();
        material->AfterLoad(kAfterLoadCreatedByCode);
        material->SetName(name);
        return material;
    }
    // A shader declaring "_Color" (colour), "_Glossiness" (float) and "_MainTex" (texture), plus the
    // declarations given.
    Shader* NewLitShader(const char* name, void (*declare)(SerializedProperties&) = nullptr)
    {
        Shader* shader = NewShader();
        PrepareStored(*shader, name, {ParsedShaderTesting::StoredSubShader({ParsedShaderTesting::StoredPass("FORWARD", "ForwardBase")})}, "");
        SerializedProperties& properties = shader->GetStoredForm()->m_PropInfo;
        const dynamic_array<InlineString> none(kMemTest);
        properties.AddColorProperty("_Color", "Color", none, 1.0f, 1.0f, 1.0f, 1.0f);
        properties.AddFloatProperty("_Glossiness", "Smoothness", none, 0.5f);
        properties.AddTextureProperty("_MainTex", "Albedo", none, "white", 2);
        if (declare != nullptr)
            declare(properties);
        shader->AfterLoadThreaded();
        shader->AfterLoad(0);
        EXPECT_NE(nullptr, shader->GetParsedShader());
        return shader;
    }
    Material* NewMaterialWithShader(Shader* shader, const char* name = "M")
    {
        Material* material = NewMaterial(name);
        material->SetShader(shader);
        return material;
    }

    std::vector<Object*> m_Objects;
};

struct StoredMaterial
{
    TypeTree tree{kMemTypeTree};
    dynamic_array<uint8_t> bytes{kMemTest};
};

StoredMaterial Store(Material& material, bool swapped = false)
{
    StoredMaterial stored;
    TypeTreeGenerator generator(stored.tree, 0, &material, sizeof(Material));
    material.SerializeTypeTree(generator);
    EXPECT_TRUE(WriteInByteOrder(material, swapped, stored.bytes));
    return stored;
}

bool CheckedRead(Material& material, const StoredMaterial& stored)
{
    MemoryCacheReader cache(stored.bytes);
    return SafeReadObject(material, stored.tree.Root(), cache, 0, static_cast<uint32_t>(stored.bytes.size()), 0);
}

void ExpectSameSavedState(Material& expected, Material& actual, const char* label)
{
    EXPECT_STREQ(expected.GetName(), actual.GetName()) << label;
    EXPECT_EQ(expected.GetShaderReference().instanceID, actual.GetShaderReference().instanceID) << label;
    EXPECT_STREQ(expected.GetShaderKeywordString().c_str(), actual.GetShaderKeywordString().c_str()) << label;
    EXPECT_EQ(expected.GetCustomRenderQueue(), actual.GetCustomRenderQueue()) << label;
    EXPECT_EQ(expected.GetLightmapFlags(), actual.GetLightmapFlags()) << label;
    const SavedMaterialProperties& a = expected.GetSavedProperties();
    const SavedMaterialProperties& b = actual.GetSavedProperties();
    ASSERT_EQ(a.m_Floats.size(), b.m_Floats.size()) << label;
    for (const auto& entry : a.m_Floats)
    {
        ASSERT_NE(nullptr, b.m_Floats.Find(entry.first.index)) << label << " " << entry.first.GetName();
        EXPECT_EQ(entry.second, *b.m_Floats.Find(entry.first.index)) << label;
    }
    ASSERT_EQ(a.m_Colors.size(), b.m_Colors.size()) << label;
    for (const auto& entry : a.m_Colors)
    {
        const ColorRGBA* other = b.m_Colors.Find(entry.first.index);
        ASSERT_NE(nullptr, other) << label;
        EXPECT_EQ(0, memcmp(&entry.second, other, sizeof(ColorRGBA))) << label;
    }
    ASSERT_EQ(a.m_TexEnvs.size(), b.m_TexEnvs.size()) << label;
    for (const auto& entry : a.m_TexEnvs)
    {
        const ZanthTexEnv* other = b.m_TexEnvs.Find(entry.first.index);
        ASSERT_NE(nullptr, other) << label;
        EXPECT_EQ(entry.second.m_Scale, other->m_Scale) << label;
        EXPECT_EQ(entry.second.m_Offset, other->m_Offset) << label;
        EXPECT_EQ(entry.second.m_Texture.instanceID, other->m_Texture.instanceID) << label;
    }
    const auto tagsOf = [](Material& material) {
        std::vector<std::pair<int32_t, int32_t>> tags;
        for (const MaterialTag& tag : material.GetSharedMaterialData()->GetTagMap())
            tags.push_back({tag.tag, tag.value});
        return tags;
    };
    EXPECT_EQ(tagsOf(expected), tagsOf(actual)) << label;
}

// ---- Copy-on-write ----

TEST_F(MaterialTest, AHeldRecordStaysAsItWasWhileTheMaterialChanges)
{
    Material* material = NewMaterialWithShader(NewLitShader("Tested/Lit"));
    material->SetOverrideTag("RenderType", "Opaque");
    struct Change
    {
        const char* label;
        void (*apply)(Material&);
    };
    const Change changes[] = {
        {"SetFloat", [](Material& m) { m.SetFloat(Name("_Glossiness"), 0.9f); }},
        {"EnableKeyword", [](Material& m) { m.EnableKeyword("_NORMALMAP"); }},
        {"SetOverrideTag", [](Material& m) { m.SetOverrideTag("RenderType", "Transparent"); }},
    };
    for (const Change& change : changes)
    {
        SharedMaterialData* held = material->AcquireSharedMaterialData();
        const std::vector<uint8_t> sheet = FlatBytes(held->GetProperties());
        const ShaderKeywordSet keywords = held->keywords;
        const int32_t tagValue = held->FindOverrideTag(ShaderTagNameToID("RenderType"));
        ASSERT_EQ(2, held->GetRefCount()) << change.label;

        change.apply(*material);

        EXPECT_EQ(sheet, FlatBytes(held->GetProperties())) << change.label;
        EXPECT_TRUE(keywords == held->keywords) << change.label;
        EXPECT_EQ(tagValue, held->FindOverrideTag(ShaderTagNameToID("RenderType"))) << change.label;
        EXPECT_EQ(1, held->GetRefCount()) << change.label;
        EXPECT_NE(held, material->GetSharedMaterialData()) << change.label;
        EXPECT_EQ(1, material->GetSharedMaterialData()->GetRefCount()) << change.label;
        held->Release();
    }
    EXPECT_FLOAT_EQ(0.9f, material->GetFloat(Name("_Glossiness")));
    EXPECT_TRUE(material->IsKeywordEnabled("_NORMALMAP"));
    EXPECT_EQ("Transparent", std::string(material->GetTag("RenderType", false, "").c_str()));
}

TEST_F(MaterialTest, ArraysGoToTheMaterialsOwnRecordAndKeepTheirFirstLength)
{
    Material* material = NewMaterial();
    const float before[2] = {1, 2};
    material->SetFloatArray(Name("_Weights"), before, 2);
    SharedMaterialData* held = material->AcquireSharedMaterialData();
    const float longer[3] = {5, 6, 7};
    material->SetFloatArray(Name("_Weights"), longer, 3);
    const float vectors[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    material->SetVectorArray(Name("_Points"), vectors, 2);
    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(i);
    material->SetMatrixArray(Name("_Bones"), matrix, 1);
    material->SetFloatArray(Name("_Empty"), longer, 0);

    EXPECT_EQ((std::vector<float>{1, 2}), ArrayOf(held->GetProperties(), kShaderPropertyFloat, Name("_Weights"), 1));
    const ShaderPropertySheet& own = material->GetProperties();
    EXPECT_EQ((std::vector<float>{5, 6}), ArrayOf(own, kShaderPropertyFloat, Name("_Weights"), 1));
    EXPECT_EQ(std::vector<float>(vectors, vectors + 8), ArrayOf(own, kShaderPropertyVector, Name("_Points"), 4));
    EXPECT_EQ(std::vector<float>(matrix, matrix + 16), ArrayOf(own, kShaderPropertyMatrix, Name("_Bones"), 16));
    EXPECT_FALSE(own.HasProperty(Name("_Empty")));
    held->Release();
}

// ---- Building ----

TEST_F(MaterialTest, BuildingLayersSavedValuesOverTheShadersDefaults)
{
    Shader* lit = NewLitShader("Tested/Lit");
    Shader* withDetail = NewLitShader("Tested/Detail", [](SerializedProperties& properties) {
        properties.AddFloatProperty("_DetailScale", "", dynamic_array<InlineString>(kMemTest), 1.0f);
    });
    Material* material = NewMaterial();
    material->GetSavedProperties().m_Floats.Insert(Name("_DetailScale"), 3.0f);
    // Named like a declared texture: not a float of the sheet.
    material->GetSavedProperties().m_Floats.Insert(Name("_MainTex"), 7.0f);
    material->GetSavedProperties().m_Colors.Insert(Name("_Color"), ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f));
    material->SetShader(lit);

    const ShaderPropertySheet& sheet = material->GetProperties();
    EXPECT_FALSE(sheet.HasProperty(Name("_DetailScale")));
    EXPECT_LT(sheet.Find(kShaderPropertyFloat, Name("_MainTex")), 0);
    EXPECT_GE(sheet.Find(kShaderPropertyTexture, Name("_MainTex")), 0);
    EXPECT_FLOAT_EQ(0.5f, material->GetFloat(Name("_Glossiness")));
    const ColorRGBA color = material->GetColor(Name("_Color"));
    EXPECT_FLOAT_EQ(0.75f, color.b);
    // Declarations the saved properties lacked joined them with the defaults.
    ASSERT_NE(nullptr, material->GetSavedProperties().m_Floats.Find(Name("_Glossiness")));
    EXPECT_FLOAT_EQ(0.5f, *material->GetSavedProperties().m_Floats.Find(Name("_Glossiness")));
    const ZanthTexEnv* mainTex = material->GetSavedProperties().m_TexEnvs.Find(Name("_MainTex"));
    ASSERT_NE(nullptr, mainTex);
    EXPECT_EQ(Vector2f(1, 1), mainTex->m_Scale);
    EXPECT_EQ(Vector2f(0, 0), mainTex->m_Offset);
    EXPECT_EQ(0, mainTex->m_Texture.instanceID);

    // The undeclared float survives storing and reaches the sheet of a shader that declares it.
    StoredMaterial stored = Store(*material);
    Material* read = NewMaterial("Read");
    ASSERT_EQ(stored.bytes.size(), ReadInByteOrder(*read, false, stored.bytes, kMemTest));
    read->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_FLOAT_EQ(7.0f, *read->GetSavedProperties().m_Floats.Find(Name("_MainTex")));
    read->SetShader(withDetail);
    EXPECT_FLOAT_EQ(3.0f, read->GetFloat(Name("_DetailScale")));
}

TEST_F(MaterialTest, ChangingTheShaderDropsTheQueueOverrideAndTheRenderTypeTag)
{
    Material* material = NewMaterialWithShader(NewLitShader("Tested/Lit"));
    material->SetCustomRenderQueue(3000);
    material->SetOverrideTag("RenderType", "Transparent");
    material->SetOverrideTag("Other", "Kept");
    material->SetShader(NewLitShader("Tested/Other"));
    EXPECT_EQ(-1, material->GetCustomRenderQueue());
    EXPECT_EQ(-1, material->FindOverrideTag(ShaderTagNameToID("RenderType")));
    EXPECT_EQ("Kept", std::string(material->GetTag("Other", false, "").c_str()));
}

TEST_F(MaterialTest, ADepartingShaderLeavesItsMaterialsToRebuild)
{
    Shader* lit = NewLitShader("Tested/Lit");
    Material* material = NewMaterialWithShader(lit);
    Material* other = NewMaterialWithShader(NewLitShader("Tested/Other"));
    SharedMaterialData* held = material->AcquireSharedMaterialData();
    ASSERT_EQ(lit, held->shader);

    ReleaseShaderFromMaterials(lit);
    // No error shader is loaded: the record forgets the shader, the holder's copy is untouched.
    EXPECT_EQ(nullptr, material->GetSharedMaterialData()->shader);
    EXPECT_EQ(lit, held->shader);
    EXPECT_NE(nullptr, other->GetSharedMaterialData()->shader);
    held->Release();
    // The next use builds again from the shader the material names.
    EXPECT_FLOAT_EQ(0.5f, material->GetFloat(Name("_Glossiness")));
    EXPECT_EQ(lit, material->GetSharedMaterialData()->shader);
}

// ---- Stored form ----

TEST_F(MaterialTest, EveryReadingKindGivesBackWhatWasWritten)
{
    Material* source = NewMaterialWithShader(NewLitShader("Tested/Lit"), "Written");
    source->SetFloat(Name("_Glossiness"), 0.25f);
    source->SetColor(Name("_Color"), ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f));
    const float scale[2] = {2, 3};
    const float offset[2] = {0.5f, 0.25f};
    source->SetTextureScaleOffset(Name("_MainTex"), scale, offset);
    source->SetShaderKeywordString("_B _A");
    source->SetOverrideTag("RenderType", "Opaque");
    source->SetOverrideTag("Queue", "Geometry");
    source->SetCustomRenderQueue(2450);
    source->SetLightmapFlags(2);

    for (int kind = 0; kind < 3; ++kind)
    {
        const char* label = kind == 0 ? "plain" : kind == 1 ? "swapped" : "checked";
        Material* read = NewMaterial("Other");
        if (kind < 2)
        {
            StoredMaterial stored = Store(*source, kind == 1);
            ASSERT_EQ(stored.bytes.size(), ReadInByteOrder(*read, kind == 1, stored.bytes, kMemTest)) << label;
        }
        else
            ASSERT_TRUE(CheckedRead(*read, Store(*source))) << label;
        read->AfterLoad(kAfterLoadFromSerializedFile);
        ExpectSameSavedState(*source, *read, label);
        EXPECT_STREQ("_A _B", read->GetShaderKeywordString().c_str()) << label;
    }
}

TEST_F(MaterialTest, MapsAreWrittenInTheOrderOfTheirNamesText)
{
    // Registered in the order opposite to their text.
    const int32_t smoothness = Name("_SortSmoothness");
    const int32_t shininess = Name("_SortShininess");
    const int32_t dstBlend = Name("_SortDstBlend");
    const int32_t mainTex = Name("_SortMainTex");
    const int32_t bumpMap = Name("_SortBumpMap");
    ASSERT_LT(smoothness, dstBlend);
    ASSERT_LT(mainTex, bumpMap);
    SavedMaterialProperties saved;
    saved.m_Floats.Insert(smoothness, 1);
    saved.m_Floats.Insert(shininess, 2);
    saved.m_Floats.Insert(dstBlend, 3);
    saved.m_TexEnvs.Insert(mainTex, ZanthTexEnv());
    saved.m_TexEnvs.Insert(bumpMap, ZanthTexEnv());
    EXPECT_EQ((std::vector<std::string>{"_SortDstBlend", "_SortShininess", "_SortSmoothness"}),
              NamesOf(SortSavedFloats(saved)));
    EXPECT_EQ((std::vector<std::string>{"_SortBumpMap", "_SortMainTex"}), NamesOf(SortSavedTexEnvs(saved)));
    // The map itself stays in name-index order.
    EXPECT_EQ((std::vector<std::string>{"_SortSmoothness", "_SortShininess", "_SortDstBlend"}), NamesOf(saved.m_Floats));

    // And the bytes of a written material carry that order.
    Material* material = NewMaterial();
    material->GetSavedProperties() = saved;
    StoredMaterial stored = Store(*material);
    const std::string bytes(stored.bytes.begin(), stored.bytes.end());
    EXPECT_LT(bytes.find("_SortBumpMap"), bytes.find("_SortMainTex"));
    EXPECT_LT(bytes.find("_SortDstBlend"), bytes.find("_SortSmoothness"));
}

TEST_F(MaterialTest, ANameStoredTwiceKeepsItsFirstValueAndMissingTagsClearTheOverrides)
{
    RawMaterial raw;
    raw.AddFloat("_Twice", 1.0f);
    raw.AddFloat("_Twice", 2.0f);
    raw.tags["RenderType"] = "Opaque";
    raw.tags["Empty"] = "";
    for (int kind = 0; kind < 2; ++kind)
    {
        const StoredObject file = StoreLikeAFile(raw);
        Material* read = NewMaterial();
        read->SetOverrideTag("Stale", "Yes");
        dynamic_array<uint8_t> bytes(file.stream.begin() + file.start, file.stream.begin() + file.start + file.size,
                                     kMemTest);
        if (kind == 0)
            ASSERT_EQ(bytes.size(), ReadInByteOrder(*read, false, bytes, kMemTest));
        else
        {
            MemoryCacheReader cache(bytes);
            ASSERT_TRUE(SafeReadObject(*read, file.tree.Root(), cache, 0, file.size, 0));
        }
        EXPECT_FLOAT_EQ(1.0f, *read->GetSavedProperties().m_Floats.Find(Name("_Twice"))) << kind;
        EXPECT_EQ(-1, read->FindOverrideTag(ShaderTagNameToID("Stale"))) << kind;
        EXPECT_EQ(ShaderTagNameToID("Opaque"), read->FindOverrideTag(ShaderTagNameToID("RenderType"))) << kind;
        // An empty value is registered like any other.
        EXPECT_EQ(ShaderTagNameToID(""), read->FindOverrideTag(ShaderTagNameToID("Empty"))) << kind;
    }

    // A checked read of data without the tag map clears the overrides.
    raw.withTags = false;
    const StoredObject file = StoreLikeAFile(raw);
    Material* read = NewMaterial();
    read->SetOverrideTag("RenderType", "Opaque");
    dynamic_array<uint8_t> bytes(file.stream.begin(), file.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    ASSERT_TRUE(SafeReadObject(*read, file.tree.Root(), cache, file.start, file.size, 0));
    EXPECT_EQ(-1, read->FindOverrideTag(ShaderTagNameToID("RenderType")));
}

TEST_F(MaterialTest, ANeverBuiltMaterialIsStoredWithItsShadersFullSet)
{
    Shader* lit = NewLitShader("Tested/Lit");
    Material* material = NewMaterial();
    material->ClearBuiltProperties();
    // The reference alone, as a reader leaves it before the after-load step.
    RawMaterial raw;
    raw.shader.instanceID = lit->GetInstanceID();
    const StoredObject file = StoreLikeAFile(raw);
    dynamic_array<uint8_t> bytes(file.stream.begin() + file.start, file.stream.begin() + file.start + file.size,
                                 kMemTest);
    ASSERT_EQ(bytes.size(), ReadInByteOrder(*material, false, bytes, kMemTest));
    ASSERT_TRUE(material->GetSavedProperties().m_TexEnvs.empty());

    Material* read = NewMaterial("Read");
    StoredMaterial stored = Store(*material);
    ASSERT_EQ(stored.bytes.size(), ReadInByteOrder(*read, false, stored.bytes, kMemTest));
    const ZanthTexEnv* mainTex = read->GetSavedProperties().m_TexEnvs.Find(Name("_MainTex"));
    ASSERT_NE(nullptr, mainTex);
    EXPECT_EQ(Vector2f(1, 1), mainTex->m_Scale);
    EXPECT_EQ(Vector2f(0, 0), mainTex->m_Offset);
    EXPECT_NE(nullptr, read->GetSavedProperties().m_Floats.Find(Name("_Glossiness")));
    EXPECT_NE(nullptr, read->GetSavedProperties().m_Colors.Find(Name("_Color")));
}

// A saved reference reaches the sheet only when it names a live texture; any other object leaves
// the slot empty.
TEST_F(MaterialTest, ASavedTextureReachesTheSheetAndAnotherObjectClassLeavesItEmpty)
{
    // The sheet learns a texture's id from the graphics layer's describer; this one passes it through.
    struct DescriberInstalled
    {
        DescriberInstalled()
        {
            SetShaderTextureBindingFunction([](const Texture& texture, bool, ShaderTextureBinding& binding) {
                binding = ShaderTextureBinding{};
                binding.textureID = texture.GetTextureID();
            });
        }
        ~DescriberInstalled() { SetShaderTextureBindingFunction(nullptr); }
    } describer;
    Shader* lit = NewLitShader("Tested/Lit");
    Texture2D* texture = Keep(TextureTestFixtures::NewTexture2D());
    ASSERT_NE(0u, texture->GetTextureID());
    Material* notATexture = NewMaterial("NotATexture");
    const struct
    {
        const char* label;
        int32_t instanceID;
        uint32_t expectedTextureID;
    } cases[] = {
        {"a texture", texture->GetInstanceID(), texture->GetTextureID()},
        {"a material", notATexture->GetInstanceID(), 0u},
    };
    for (const auto& c : cases)
    {
        Material* material = NewMaterial(c.label);
        ZanthTexEnv texEnv;
        texEnv.m_Texture.instanceID = c.instanceID;
        texEnv.m_Scale = Vector2f(2, 3);
        material->GetSavedProperties().m_TexEnvs.Insert(Name("_MainTex"), texEnv);
        material->SetShader(lit);
        const ShaderPropertySheet& sheet = material->GetProperties();
        const int index = sheet.Find(kShaderPropertyTexture, Name("_MainTex"));
        ASSERT_GE(index, 0) << c.label;
        ShaderPropertyTextureValue value;
        memcpy(&value, sheet.GetValueAddress(index), sizeof(value));
        EXPECT_EQ(c.expectedTextureID, value.textureID) << c.label;
    }
}

TEST_F(MaterialTest, TheRemapVisitsTheShaderAndEverySavedTexture)
{
    class Recorder : public RemapFunctor
    {
    public:
        int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
        {
            seen.push_back(instanceID);
            return instanceID == 0 ? 0 : instanceID + 2;
        }
        std::vector<int32_t> seen;
    };
    Material* material = NewMaterial();
    RawMaterial raw;
    raw.shader.instanceID = 40;
    ZanthTexEnv texEnv;
    texEnv.m_Texture.instanceID = 80;
    raw.saved.texEnvs.entries.push_back({RawMaterial::FastName("_A"), texEnv});
    texEnv.m_Texture.instanceID = 0;
    raw.saved.texEnvs.entries.push_back({RawMaterial::FastName("_B"), texEnv});
    const StoredObject file = StoreLikeAFile(raw);
    dynamic_array<uint8_t> bytes(file.stream.begin() + file.start, file.stream.begin() + file.start + file.size,
                                 kMemTest);
    ASSERT_EQ(bytes.size(), ReadInByteOrder(*material, false, bytes, kMemTest));

    Recorder recorder;
    PPtrRemapper remapper(0, true);
    remapper.SetGenerateIDFunctor(&recorder);
    material->SerializeRemap(remapper);
    EXPECT_EQ((std::vector<int32_t>{40, 80, 0}), recorder.seen);
    EXPECT_EQ(42, material->GetShaderReference().instanceID);
    EXPECT_EQ(82, material->GetSavedProperties().m_TexEnvs.Find(Name("_A"))->m_Texture.instanceID);
}

// ---- Values, keywords, tags, queue, passes ----

TEST_F(MaterialTest, AValueTheShaderDoesNotDeclareLivesOnlyUntilTheNextBuild)
{
    Material* material = NewMaterialWithShader(NewLitShader("Tested/Lit"));
    material->SetFloat(Name("_Undeclared"), 4.0f);
    EXPECT_FLOAT_EQ(4.0f, material->GetFloat(Name("_Undeclared")));
    EXPECT_EQ(nullptr, material->GetSavedProperties().m_Floats.Find(Name("_Undeclared")));
    material->SetShader(NewLitShader("Tested/Other"));
    EXPECT_FLOAT_EQ(0.0f, material->GetFloat(Name("_Undeclared")));
    // A declared one is saved and survives.
    material->SetFloat(Name("_Glossiness"), 0.75f);
    material->SetShader(NewLitShader("Tested/Third"));
    EXPECT_FLOAT_EQ(0.75f, material->GetFloat(Name("_Glossiness")));
}

TEST_F(MaterialTest, ReadsOfMissingPropertiesGiveTheirDefaults)
{
    Material* material = NewMaterialWithShader(NewLitShader("Tested/Lit"));
    const int32_t missing = Name("_Missing");
    EXPECT_EQ(0.0f, material->GetFloat(missing));
    const ColorRGBA color = material->GetColor(missing);
    EXPECT_EQ(0.0f, color.r + color.g + color.b + color.a);
    EXPECT_FALSE(material->PropertySheetLookup(missing));
    EXPECT_EQ(nullptr, material->GetTexture(missing));
    const float* matrix = material->GetMatrix(missing);
    EXPECT_EQ(1.0f, matrix[0]);
    EXPECT_EQ(0.0f, matrix[1]);
    EXPECT_EQ(1.0f, matrix[15]);
    float scaleOffset[4];
    material->GetTextureScaleAndOffset(missing, scaleOffset);
    EXPECT_EQ((std::vector<float>{1, 1, 0, 0}), std::vector<float>(scaleOffset, scaleOffset + 4));
    const float scale[2] = {2, 2};
    const float offset[2] = {0.5f, 0};
    material->SetTextureScaleOffset(Name("_MainTex"), scale, offset);
    material->GetTextureScaleAndOffset(Name("_MainTex"), scaleOffset);
    EXPECT_EQ((std::vector<float>{2, 2, 0.5f, 0}), std::vector<float>(scaleOffset, scaleOffset + 4));
}

TEST_F(MaterialTest, KeywordsAreStoredOnceInByteOrderAndARepeatChangesNothing)
{
    Material* material = NewMaterialWithShader(NewLitShader("Tested/Lit"));
    dynamic_array<InlineString> names(kMemTest);
    names.push_back(InlineString("B"));
    names.push_back(InlineString("A"));
    names.push_back(InlineString("B"));
    material->SetShaderKeywords(names);
    EXPECT_STREQ("A B", material->GetShaderKeywordString().c_str());
    EXPECT_TRUE(material->GetSharedMaterialData()->AreStateHashesDirty());

    SharedMaterialData* fresh = material->AcquireSharedMaterialData();
    ASSERT_FALSE(fresh->AreStateHashesDirty());
    fresh->Release();
    material->EnableKeyword("A");
    EXPECT_FALSE(material->GetSharedMaterialData()->AreStateHashesDirty());
    material->DisableKeyword("A");
    EXPECT_TRUE(material->GetSharedMaterialData()->AreStateHashesDirty());
    EXPECT_STREQ("B", material->GetShaderKeywordString().c_str());
    EXPECT_FALSE(material->IsKeywordEnabled("A"));
}

// The render fill takes a material's record only as it stands: built with fresh hashes. It builds
// nothing, so a material whose keywords changed since it was last built gives none until the next
// build.
TEST_F(MaterialTest, OnlyABuiltRecordWithFreshHashesIsTakenWithoutBuilding)
{
    Material* material = NewMaterialWithShader(NewLitShader("Tested/Lit"));
    SharedMaterialData* built = material->AcquireSharedMaterialData();
    ASSERT_EQ(2, built->GetRefCount());
    built->Release();
    for (int round = 0; round < 2; ++round)
    {
        SharedMaterialData* taken = material->TryAcquireBuiltSharedData();
        ASSERT_EQ(material->GetSharedMaterialData(), taken) << round;
        EXPECT_EQ(2, taken->GetRefCount()) << round;
        taken->Release();

        material->EnableKeyword(round == 0 ? "_NORMALMAP" : "_EMISSION");
        ASSERT_TRUE(material->GetSharedMaterialData()->AreStateHashesDirty()) << round;
        EXPECT_EQ(nullptr, material->TryAcquireBuiltSharedData()) << round;
        EXPECT_TRUE(material->GetSharedMaterialData()->AreStateHashesDirty()) << round;
        EXPECT_EQ(1, material->GetSharedMaterialData()->GetRefCount()) << round;
        material->AcquireSharedMaterialData()->Release();
    }
}

TEST_F(MaterialTest, OverrideTagsStaySortedAndAnEmptyValueRemovesOne)
{
    Material* material = NewMaterialWithShader(NewLitShader("Tested/Lit"));
    const char* tags[] = {"TagZ", "TagA", "TagM"};
    for (const char* tag : tags)
        material->SetOverrideTag(tag, "On");
    const dynamic_array<MaterialTag>& map = material->GetSharedMaterialData()->GetTagMap();
    ASSERT_EQ(3u, map.size());
    EXPECT_LT(map[0].tag, map[1].tag);
    EXPECT_LT(map[1].tag, map[2].tag);
    material->SetOverrideTag("TagA", "");
    EXPECT_EQ(2u, material->GetSharedMaterialData()->GetTagMap().size());
    EXPECT_EQ("fallback", std::string(material->GetTag("TagA", false, "fallback").c_str()));
    // Without an override the shader's own tag answers.
    material->GetShader()->GetParsedShader()->GetActiveSubShader()->tags.Set(ShaderTagNameToID("TagA"),
                                                                             ShaderTagNameToID("FromShader"));
    EXPECT_EQ("FromShader", std::string(material->GetTag("TagA", false, "fallback").c_str()));
    material->SetOverrideTag("TagA", "Override");
    EXPECT_EQ("Override", std::string(material->GetTag("TagA", false, "fallback").c_str()));
    EXPECT_EQ("On", std::string(material->GetTag("TagM", false, "fallback").c_str()));
}

TEST_F(MaterialTest, PassesAreFoundByExactNameAndABadIndexIsReported)
{
    Material* material = NewMaterialWithShader(NewLitShader("Tested/Lit"));
    EXPECT_EQ(1, material->GetPassCount());
    EXPECT_EQ(0, material->FindPass("FORWARD"));
    EXPECT_EQ(-1, material->FindPass("forward"));
    EXPECT_STREQ("FORWARD", material->GetPassName(0).c_str());
    for (int32_t index : {-1, 1})
    {
        LogCapture log;
        EXPECT_STREQ("", material->GetPassName(index).c_str());
        const std::string expected =
            "Trying to access pass " + std::to_string(index) + ", but material 'M' has only 1 passes.";
        EXPECT_EQ(1, log.Count(expected)) << index;
    }
}

TEST_F(MaterialTest, AQueueOverrideOfZeroIsKept)
{
    Material* material = NewMaterialWithShader(NewLitShader("Tested/Lit"));
    material->SetCustomRenderQueue(0);
    EXPECT_EQ(0, material->GetActualRenderQueue());
    material->SetCustomRenderQueue(3100);
    EXPECT_EQ(3100, material->GetActualRenderQueue());
}

// ---- Creation, copies and instances ----

TEST_F(MaterialTest, InstancesAreNamedForTheirSourceAndKeepTheirOwnValues)
{
    Material* source = NewMaterialWithShader(NewLitShader("Tested/Lit"));
    source->SetFloat(Name("_Glossiness"), 0.2f);
    source->EnableKeyword("_EMISSION");
    source->SetOverrideTag("RenderType", "Opaque");
    source->SetCustomRenderQueue(2500);
    ObjectTestFixtures::TestObject* owner = Keep(static_cast<ObjectTestFixtures::TestObject*>(
        Object::CreateByFactory(&ObjectTestFixtures::g_TestObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister)));
    ObjectTestFixtures::TestObject* second = Keep(static_cast<ObjectTestFixtures::TestObject*>(
        Object::CreateByFactory(&ObjectTestFixtures::g_TestObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister)));

    Material* instance = Keep(Material::GetInstantiatedMaterial(source, owner, true));
    ASSERT_NE(source, instance);
    EXPECT_STREQ("M (Instance)", instance->GetName());
    EXPECT_EQ(owner->GetInstanceID(), instance->GetInstanceOwnerID());
    EXPECT_EQ(instance, Material::GetInstantiatedMaterial(instance, owner, true));
    EXPECT_FLOAT_EQ(0.2f, instance->GetFloat(Name("_Glossiness")));
    EXPECT_TRUE(instance->IsKeywordEnabled("_EMISSION"));
    EXPECT_EQ(2500, instance->GetCustomRenderQueue());
    EXPECT_EQ(ShaderTagNameToID("Opaque"), instance->FindOverrideTag(ShaderTagNameToID("RenderType")));
    EXPECT_EQ(instance->GetInstanceID(), instance->GetSharedMaterialData()->builderInstanceID);

    instance->SetFloat(Name("_Glossiness"), 0.9f);
    EXPECT_FLOAT_EQ(0.2f, source->GetFloat(Name("_Glossiness")));
    EXPECT_FLOAT_EQ(0.2f, *source->GetSavedProperties().m_Floats.Find(Name("_Glossiness")));

    Material* again = Keep(Material::GetInstantiatedMaterial(instance, second, true));
    EXPECT_STREQ("M (Instance) (Instance)", again->GetName());
    // Without an owner, a material that is no instance is its own.
    EXPECT_EQ(source, Material::GetInstantiatedMaterial(source, nullptr, true));
}

TEST_F(MaterialTest, CopiesTakeTheSourcesValuesSettingsAndName)
{
    Material* source = NewMaterialWithShader(NewLitShader("Tested/Lit"), "Source");
    source->SetFloat(Name("_Glossiness"), 0.3f);
    source->SetShaderKeywordString("_ALPHATEST_ON");
    source->SetLightmapFlags(1);
    Material* copy = Keep(Material::CreateMaterialCopy(*source, 0));
    EXPECT_STREQ("Source", copy->GetName());
    EXPECT_FLOAT_EQ(0.3f, copy->GetFloat(Name("_Glossiness")));
    EXPECT_TRUE(copy->IsKeywordEnabled("_ALPHATEST_ON"));
    EXPECT_EQ(1u, copy->GetLightmapFlags());
    EXPECT_TRUE(copy->GetSharedMaterialData()->AreStateHashesDirty());

    Material* made = Keep(Material::CreateMaterial(source->GetShader(), 0));
    EXPECT_STREQ("Tested/Lit", made->GetName());
    EXPECT_FLOAT_EQ(0.5f, made->GetFloat(Name("_Glossiness")));
}

TEST_F(MaterialTest, TheDefaultMaterialComesAfterGraphicsStartWithoutAShader)
{
    ASSERT_EQ(nullptr, GetDefaultMaterial());
    RegisterDefaultMaterialCallback();
    GetEngineCallbackLists().initializedEngineGraphics.Invoke();
    GetEngineCallbackLists().initializedEngineGraphics.Unregister(&CreateDefaultMaterial);
    Material* material = Keep(GetDefaultMaterial());
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(61u, material->GetHideFlags());
    EXPECT_EQ(0, material->GetShaderReference().instanceID);
    ClearBuiltinMaterialCaches();
    EXPECT_EQ(nullptr, GetDefaultMaterial());
}

// ---- Pass cache ----

// The valid slots of the pass's record, most recently used first, by their recordings.
std::vector<const GfxDisplayList*> Recordings(PassCacheRecord& record)
{
    std::vector<const GfxDisplayList*> recordings;
    for (uint8_t named : record.order)
    {
        if ((named & PassCacheRecord::kValidSlot) != 0)
            recordings.push_back(record.slots[named & 0x7F].captured);
    }
    return recordings;
}

TEST_F(MaterialTest, OnADeviceClientARepeatedPassReplaysAndAnyChangeRecordsAgain)
{
    // The shader's programs and state objects are the client's device's own.
    ThreadedClientTestSupport::InstallRecordingDevice();
    GfxDeviceClient* client = ThreadedClientTestSupport::CreateClient(false);
    ASSERT_NE(nullptr, client);
    client->SetCurrentGfxDevice();
    Material* material = NewMaterialWithShader(NewLitShader("Tested/Lit"));
    material->EnableKeyword("_MATERIAL_ONLY");
    Pass& pass = *material->GetShader()->GetParsedShader()->GetSubShader(0).GetPass(0);
    ShaderPassContext context(false);
    context.globalKeywords.Enable(3);
    const ShaderKeywordSet contextKeywords = context.globalKeywords;
    const auto record = [&]() -> PassCacheRecord& {
        return material->GetSharedMaterialData()->GetPassCache().FindOrAddRecord(&pass);
    };

    material->SetPassWithShader(0, context, 0, true);
    EXPECT_TRUE(contextKeywords == context.globalKeywords);
    const std::vector<const GfxDisplayList*> first = Recordings(record());
    ASSERT_EQ(1u, first.size());
    ASSERT_NE(nullptr, first[0]);
    // The same keywords again: the recording is replayed, none is made.
    material->SetPassWithShader(0, context, 0, true);
    EXPECT_EQ(first, Recordings(record()));
    // Other context keywords: a second recording, the newest first.
    context.globalKeywords.Enable(4);
    material->SetPassWithShader(0, context, 0, true);
    EXPECT_EQ(2u, Recordings(record()).size());
    EXPECT_EQ(first[0], Recordings(record())[1]);

    // A value change empties the cache; the next application records again.
    material->SetFloat(Name("_Glossiness"), 0.8f);
    EXPECT_EQ(0u, material->GetSharedMaterialData()->GetPassCache().GetPassCount());
    material->SetPassWithShader(0, context, 0, true);
    EXPECT_EQ(1u, Recordings(record()).size());

    // Without recorded state, with graphics jobs or out of range, the cache is not consulted.
    material->GetSharedMaterialData()->InvalidatePassCache();
    material->SetPassWithShader(0, context, 0, false);
    context.graphicsJobs = 1;
    material->SetPassWithShader(0, context, 0, true);
    EXPECT_EQ(nullptr, material->SetPassWithShader(1, context, 0, true));
    EXPECT_EQ(nullptr, material->SetPassWithShader(0, context, 5, true));
    EXPECT_EQ(0u, material->GetSharedMaterialData()->GetPassCache().GetPassCount());

    // The shader and the material go while the client they were made on still exists; the
    // variants are destroyed through the fixture's device, which frees them (the client's
    // recording device only logs the call).
    SetGfxDevice(&device);
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        DestroyObjectNow(*it);
    m_Objects.clear();
    for (Shader* shader : m_Shaders)
        DestroyObjectNow(shader);
    m_Shaders.clear();
    ThreadedClientTestSupport::DestroyClient(client);
    ThreadedClientTestSupport::RemoveRecordingDevice();
}

TEST(PassCacheRecord, TheLeastRecentlyUsedOfFourSlotsGoes)
{
    ShaderKeywordSet masks[5];
    for (int i = 0; i < 5; ++i)
        masks[i].Enable(i);
    ShaderSubProgram* const output[6] = {};
    const auto cached = [&](PassCacheRecord& record) {
        std::string held;
        for (int i = 0; i < 5; ++i)
        {
            PassCacheRecord probe = record;
            if (probe.FindAndTouch(masks[i]) != nullptr)
                held += char('A' + i);
        }
        return held;
    };

    PassCacheRecord straight;
    EXPECT_EQ(nullptr, straight.FindAndTouch(masks[0]));
    for (const ShaderKeywordSet& mask : masks)
        straight.Store(mask, output, nullptr);
    EXPECT_EQ("BCDE", cached(straight));

    // A hit makes A the most recent: E then takes B's slot.
    PassCacheRecord touched;
    for (int i = 0; i < 4; ++i)
        touched.Store(masks[i], output, nullptr);
    ASSERT_NE(nullptr, touched.FindAndTouch(masks[0]));
    touched.Store(masks[4], output, nullptr);
    EXPECT_EQ("ACDE", cached(touched));
    // The slots fill in the order 0, 1, 2, 3.
    EXPECT_EQ(&touched.slots[0], touched.FindAndTouch(masks[0]));
    EXPECT_EQ(&touched.slots[1], touched.FindAndTouch(masks[4]));
}

TEST(PassCache, OneRecordPerPassInTheOrderOfFirstUseUntilCleared)
{
    PassCache cache;
    const Pass* first = reinterpret_cast<const Pass*>(uintptr_t(0x1000));
    const Pass* second = reinterpret_cast<const Pass*>(uintptr_t(0x2000));
    PassCacheRecord& record = cache.FindOrAddRecord(first);
    ShaderKeywordSet key;
    ShaderSubProgram* const output[6] = {};
    record.Store(key, output, nullptr);
    cache.FindOrAddRecord(second);
    EXPECT_EQ(2u, cache.GetPassCount());
    EXPECT_NE(nullptr, cache.FindOrAddRecord(first).FindAndTouch(key));
    EXPECT_EQ(2u, cache.GetPassCount());
    cache.Clear();
    EXPECT_EQ(0u, cache.GetPassCount());
    EXPECT_EQ(nullptr, cache.FindOrAddRecord(first).FindAndTouch(key));
}

// ---- Saved properties ----

TEST(SavedProperties, SheetValuesJoinWithoutOverwritingAndTexturesGetTheirCompanionsScaleAndOffset)
{
    ShaderPropertySheet sheet(kMemTest);
    sheet.SetFloat(Name("_SavedA"), 1.0f);
    const float vector[4] = {1, 2, 3, 4};
    sheet.SetVector(Name("_SavedV"), vector);
    sheet.AddTextureProperty(Name("_SavedTex"));
    sheet.AddTextureWithDefault(Name("_SavedBare"), nullptr);
    const float scale[2] = {4, 5};
    const float offset[2] = {0.5f, 0.25f};
    sheet.SetTextureScaleOffset(Name("_SavedTex"), scale, offset);

    SavedMaterialProperties saved;
    saved.m_Floats.Insert(Name("_SavedA"), 9.0f);
    EXPECT_TRUE(AddMissingSavedPropertiesFromSheet(saved, sheet));
    EXPECT_FLOAT_EQ(9.0f, *saved.m_Floats.Find(Name("_SavedA")));
    EXPECT_FLOAT_EQ(3.0f, saved.m_Colors.Find(Name("_SavedV"))->b);
    // The companions of the textures are not vectors of their own.
    EXPECT_EQ(nullptr, saved.m_Colors.Find(Name("_SavedTex_ST")));
    EXPECT_EQ(Vector2f(4, 5), saved.m_TexEnvs.Find(Name("_SavedTex"))->m_Scale);
    EXPECT_EQ(Vector2f(0.5f, 0.25f), saved.m_TexEnvs.Find(Name("_SavedTex"))->m_Offset);
    EXPECT_EQ(Vector2f(1, 1), saved.m_TexEnvs.Find(Name("_SavedBare"))->m_Scale);
    EXPECT_FALSE(AddMissingSavedPropertiesFromSheet(saved, sheet));

    SavedMaterialProperties merged;
    merged.m_Floats.Insert(Name("_SavedA"), 2.0f);
    MergeMissingSavedProperties(merged, saved);
    EXPECT_FLOAT_EQ(2.0f, *merged.m_Floats.Find(Name("_SavedA")));
    EXPECT_EQ(saved.m_TexEnvs.size(), merged.m_TexEnvs.size());
    EXPECT_EQ(saved.m_Colors.size(), merged.m_Colors.size());
}
} // namespace

namespace
{
TEST_F(MaterialTest, CopyingPropertiesTakesTheValuesAndSettingsButKeepsTheShaderAndName)
{
    Material* source = NewMaterialWithShader(NewLitShader("Tested/CopySource"), "Source");
    source->SetFloat(Name("_Glossiness"), 0.75f);
    source->SetColor(Name("_Color"), ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f));
    source->SetShaderKeywordString("_COPY_B _COPY_A");
    source->SetCustomRenderQueue(2450);
    source->SetLightmapFlags(2);
    source->SetOverrideTag("RenderType", "Cutout");
    Shader* targetShader = NewLitShader("Tested/CopyTarget");
    Material* target = NewMaterialWithShader(targetShader, "Target");
    target->SetHideFlags(4);
    target->SetFloat(Name("_Glossiness"), 0.1f);

    Material::CopyPropertiesFromMaterial(*target, *source);
    EXPECT_EQ(targetShader, target->GetShader());
    EXPECT_STREQ("Target", target->GetName());
    EXPECT_EQ(4u, target->GetHideFlags());
    EXPECT_FLOAT_EQ(0.75f, target->GetFloat(Name("_Glossiness")));
    EXPECT_FLOAT_EQ(0.75f, *target->GetSavedProperties().m_Floats.Find(Name("_Glossiness")));
    const ColorRGBA color = target->GetColor(Name("_Color"));
    EXPECT_FLOAT_EQ(0.3f, color.b);
    EXPECT_STREQ("_COPY_A _COPY_B", target->GetShaderKeywordString().c_str());
    EXPECT_TRUE(target->IsKeywordEnabled("_COPY_A"));
    EXPECT_EQ(2450, target->GetCustomRenderQueue());
    EXPECT_EQ(2u, target->GetLightmapFlags());
    EXPECT_EQ(ShaderTagNameToID("Cutout"), target->FindOverrideTag(ShaderTagNameToID("RenderType")));
    // The copy is the target's own: a later change reaches neither the source's record nor its values.
    target->SetFloat(Name("_Glossiness"), 0.2f);
    EXPECT_FLOAT_EQ(0.75f, source->GetFloat(Name("_Glossiness")));
    EXPECT_NE(source->GetSharedMaterialData(), target->GetSharedMaterialData());
}

TEST_F(MaterialTest, TheContentChecksumFollowsTheShaderKeywordsAndSavedValuesOnly)
{
    Shader* shader = NewLitShader("Tested/Checksum");
    Material* first = NewMaterialWithShader(shader, "First");
    Material* second = NewMaterialWithShader(shader, "Second");
    first->SetFloat(Name("_Glossiness"), 0.25f);
    second->SetFloat(Name("_Glossiness"), 0.25f);
    const uint32_t base = first->ComputeContentCRC();
    // The name is no content.
    EXPECT_EQ(base, second->ComputeContentCRC());

    struct Case
    {
        const char* label;
        void (*change)(Material&, Shader*);
        void (*undo)(Material&, Shader*);
    };
    const Case cases[] = {
        {"a saved float", [](Material& m, Shader*) { m.SetFloat(Name("_Glossiness"), 0.5f); },
         [](Material& m, Shader*) { m.SetFloat(Name("_Glossiness"), 0.25f); }},
        {"a saved colour", [](Material& m, Shader*) { m.SetColor(Name("_Color"), ColorRGBA(0, 0, 0, 1)); },
         [](Material& m, Shader*) { m.SetColor(Name("_Color"), ColorRGBA(1, 1, 1, 1)); }},
        {"a keyword", [](Material& m, Shader*) { m.EnableKeyword("_CHECKSUM_ON"); },
         [](Material& m, Shader*) { m.DisableKeyword("_CHECKSUM_ON"); }},
        {"a texture's scale", [](Material& m, Shader*) { const float s[2] = {2, 2}, o[2] = {0, 0}; m.SetTextureScaleOffset(Name("_MainTex"), s, o); },
         [](Material& m, Shader*) { const float s[2] = {1, 1}, o[2] = {0, 0}; m.SetTextureScaleOffset(Name("_MainTex"), s, o); }},
    };
    for (const Case& c : cases)
    {
        c.change(*second, shader);
        EXPECT_NE(base, second->ComputeContentCRC()) << c.label;
        c.undo(*second, shader);
        EXPECT_EQ(base, second->ComputeContentCRC()) << c.label;
    }
    // Another shader with the same values is other content.
    Material* other = NewMaterialWithShader(NewLitShader("Tested/ChecksumOther"), "First");
    other->SetFloat(Name("_Glossiness"), 0.25f);
    EXPECT_NE(base, other->ComputeContentCRC());
}

// With the built-in error shader loaded, as after graphics start-up.
class MaterialErrorShaderTest : public MaterialTest
{
protected:
    static void SetUpTestSuite()
    {
        s_LoadingDevice = new ScriptedProgramDevice(kGfxRendererOpenGLCore);
        GraphicsCaps saved = *GetGraphicsCaps();
        GetGraphicsCaps()->supportedProgramTypes[0] = 6;
        GetGraphicsCaps()->supportedProgramTypeCount = 1;
        ParsedShaderTesting::BuiltinErrorShader::Load(*s_LoadingDevice);
        *GetGraphicsCaps() = saved;
    }
    static void TearDownTestSuite()
    {
        ParsedShaderTesting::BuiltinErrorShader::Release(*s_LoadingDevice);
        delete s_LoadingDevice;
        s_LoadingDevice = nullptr;
    }
    static inline ScriptedProgramDevice* s_LoadingDevice = nullptr;
};

TEST_F(MaterialErrorShaderTest, AMaterialWithoutAShaderBuildsFromTheErrorShadersDefaults)
{
    ASSERT_NE(nullptr, GetLoadedErrorShader());
    const ParsedShader* errorForm = GetLoadedErrorShader()->GetParsedShader();
    ASSERT_NE(nullptr, errorForm);
    ASSERT_NE(nullptr, errorForm->defaultProperties);
    // A saved value of a lit material's, kept through the change of shader.
    Material* material = NewMaterialWithShader(NewLitShader("Tested/BeforeError"), "Shaderless");
    material->SetFloat(Name("_Glossiness"), 0.75f);
    material->SetShader(nullptr);
    EXPECT_EQ(nullptr, material->GetShader());
    EXPECT_EQ(GetLoadedErrorShader(), material->GetShaderOrErrorShader());
    material->BuildProperties();
    const SharedMaterialData* data = material->GetSharedMaterialData();
    ASSERT_TRUE(data->ArePropertiesBuilt());
    EXPECT_EQ(GetLoadedErrorShader(), data->shader);
    // The sheet is the error shader's defaults: the lit shader's declarations are gone, the saved
    // value stays saved.
    EXPECT_EQ(errorForm->defaultProperties->GetPropertyCount(), data->properties.GetPropertyCount());
    EXPECT_FALSE(material->PropertySheetLookup(Name("_Glossiness")));
    EXPECT_FALSE(material->PropertySheetLookup(Name("_Color")));
    EXPECT_FLOAT_EQ(0.75f, *material->GetSavedProperties().m_Floats.Find(Name("_Glossiness")));
    // A shader that declares it brings the saved value back.
    material->SetShader(NewLitShader("Tested/AfterError"));
    EXPECT_FLOAT_EQ(0.75f, material->GetFloat(Name("_Glossiness")));
}

// With the error shader loaded, a departing shader's materials fall back to it; when the error
// shader itself departs, its materials keep no shader rather than the one going away.
TEST_F(MaterialErrorShaderTest, ADepartingShadersMaterialsTakeTheErrorShaderUnlessItIsTheOneDeparting)
{
    Shader* errorShader = GetLoadedErrorShader();
    ASSERT_NE(nullptr, errorShader);
    Shader* lit = NewLitShader("Tested/Departing");
    Material* litMaterial = NewMaterialWithShader(lit, "Lit");
    litMaterial->BuildProperties();
    Material* shaderless = NewMaterial("Shaderless");
    shaderless->BuildProperties();
    ASSERT_EQ(errorShader, shaderless->GetSharedMaterialData()->shader);

    ReleaseShaderFromMaterials(lit);
    EXPECT_EQ(errorShader, litMaterial->GetSharedMaterialData()->shader);
    EXPECT_EQ(errorShader, shaderless->GetSharedMaterialData()->shader);

    ReleaseShaderFromMaterials(errorShader);
    EXPECT_EQ(nullptr, litMaterial->GetSharedMaterialData()->shader);
    EXPECT_EQ(nullptr, shaderless->GetSharedMaterialData()->shader);
}
} // namespace

// The replacement sub-shader choice and the soft-vegetation pass check, over shaders loaded from
// stored forms built in memory.
#include "Runtime/Camera/RenderQueue/ObjectDrawSetup.h"

#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Testing/ParsedShaderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace ParsedShaderTesting;

SerializedSubShader TaggedSubShader(const char* key, const char* value)
{
    SerializedSubShader subShader = StoredSubShader({StoredPass("P", nullptr)});
    if (key != nullptr)
        subShader.m_Tags.tags[ShaderTagNameToID(key)] = ShaderTagNameToID(value);
    return subShader;
}

class DrawUtilitiesTest : public ParsedShaderFixture
{
protected:
    void TearDown() override
    {
        for (Material* material : m_Materials)
            DestroyObjectNow(material);
        ParsedShaderFixture::TearDown();
    }
    Material* NewMaterial(Shader* shader)
    {
        m_Materials.push_back(Material::CreateMaterial(shader, 0));
        return m_Materials.back();
    }
    std::vector<Material*> m_Materials;
};

TEST_F(DrawUtilitiesTest, TheReplacementSubShaderFollowsTheObjectsTagValue)
{
    Shader* object = LoadShader("Object", {TaggedSubShader("RenderType", "Opaque")});
    Shader* untagged = LoadShader("Untagged", {TaggedSubShader(nullptr, nullptr)});
    Shader* replacement = LoadShader("Replacement", {TaggedSubShader("RenderType", "Transparent"),
                                                     TaggedSubShader("RenderType", "Opaque"),
                                                     TaggedSubShader("RenderType", "Cutout")});
    ASSERT_EQ(3, replacement->GetParsedShader()->GetSubShaderCount());
    const int32_t renderType = ShaderTagNameToID("RenderType");
    dynamic_array<MaterialTag> noTags(kMemTempAlloc);
    dynamic_array<MaterialTag> cutout(kMemTempAlloc);
    // Sorted by key: one key below and one above the looked-for key.
    cutout.push_back(MaterialTag{renderType - 1, ShaderTagNameToID("Transparent")});
    cutout.push_back(MaterialTag{renderType, ShaderTagNameToID("Cutout")});
    cutout.push_back(MaterialTag{renderType + 1, ShaderTagNameToID("Transparent")});
    dynamic_array<MaterialTag> unknownValue(kMemTempAlloc);
    unknownValue.push_back(MaterialTag{renderType, ShaderTagNameToID("Sky")});

    struct Case
    {
        const char* what;
        Shader* object;
        Shader* replacement;
        int32_t key;
        const dynamic_array<MaterialTag>* tags;
        int expected;
    };
    const Case cases[] = {
        {"no replacement: the object's active sub-shader", object, nullptr, renderType, &noTags,
         object->GetActiveSubShaderIndex()},
        {"no replacement tag: the first sub-shader", untagged, replacement, -1, &noTags, 0},
        {"the shader's tag picks the matching sub-shader", object, replacement, renderType, &noTags, 1},
        {"the material's tag overrides the shader's", object, replacement, renderType, &cutout, 2},
        {"an object without the tag is not drawn", untagged, replacement, renderType, &noTags, -1},
        {"a value no sub-shader has is not drawn", object, replacement, renderType, &unknownValue, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, GetReplacementSubShaderIndex(c.object, c.replacement, c.key, *c.tags)) << c.what;
}

TEST_F(DrawUtilitiesTest, APassThatRequiresSoftVegetationIsOffWhileTheQualityLevelHasItOff)
{
    SerializedPass soft = StoredPass("Soft", nullptr);
    soft.m_State.m_Tags.tags[kTagRequireOptions] = ShaderTagNameToID("SoftVegetation");
    Shader* shader = LoadShader("Vegetation", {StoredSubShader({StoredPass("Plain", nullptr), soft})});
    ASSERT_EQ(2u, shader->GetParsedShader()->GetActiveSubShader()->passes.size());
    Material* material = NewMaterial(shader);

    ASSERT_FALSE(GetSoftVegetation()) << "no quality settings in this program";
    EXPECT_TRUE(IsPassEnabledByQuality(0, *material));
    EXPECT_FALSE(IsPassEnabledByQuality(1, *material));
    EXPECT_TRUE(IsPassEnabledByQuality(2, *material)) << "past the passes nothing is asked";
}
} // namespace

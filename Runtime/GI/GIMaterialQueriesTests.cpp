// The GI's material and scene queries on real materials, renderers and probe groups: the emission
// flags, texture properties with their flipped vertical offset, a renderer's resolvable materials,
// the terrain module's material and the active light probe groups.
#include "Runtime/GI/GIMaterialQueries.h"

#include "Runtime/Camera/Lighting/LightProbeGroup.h"
#include "Runtime/Camera/Lighting/Testing/LightingTestFixtures.h"
#include "Runtime/Camera/SceneCulling/Testing/RendererTestFixtures.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/TerrainInterface.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <gtest/gtest.h>

namespace
{
const bool g_GIQueryGroupClassForTests = AddCoreClassHookInstallerForTests(&LightProbeGroup::InstallClassHooks);

class GIMaterialQueriesTest : public LightingTestFixtures::LightingTest
{
protected:
    void TearDown() override
    {
        SetTerrainInterface(nullptr);
        LightingTest::TearDown();
    }
    Material* NewMaterial(uint32_t flags = 0)
    {
        Material* material = static_cast<Material*>(NewObjectOf(g_MaterialClassRecord));
        material->ResetToDefaults();
        material->AfterLoad(kAfterLoadCreatedByCode);
        material->SetLightmapFlags(flags);
        return material;
    }
};

TEST_F(GIMaterialQueriesTest, EmissionFlagsWithBlackOverridingBoth)
{
    const struct
    {
        uint32_t flags;
        bool realtime, baked, giWithRealtime, giWithoutRealtime;
    } cases[] = {
        {0, false, false, false, false},
        {kGIRealtimeEmissive, true, false, true, false},
        {kGIBakedEmissive, false, true, true, true},
        {kGIRealtimeEmissive | kGIBakedEmissive, true, true, true, true},
        {kGIRealtimeEmissive | kGIEmissiveIsBlack, false, false, false, false},
        {kGIBakedEmissive | kGIEmissiveIsBlack, false, false, false, false},
        // Flags the GI does not read change nothing.
        {kGIRealtimeEmissive | 8u, true, false, true, false},
    };
    for (const auto& c : cases)
    {
        const Material* material = NewMaterial(c.flags);
        EXPECT_EQ(c.realtime, HasRealtimeEmission(*material)) << c.flags;
        EXPECT_EQ(c.baked, HasBakedEmission(*material)) << c.flags;
        EXPECT_EQ(c.giWithRealtime, EmitsForGI(*material, true)) << c.flags;
        EXPECT_EQ(c.giWithoutRealtime, EmitsForGI(*material, false)) << c.flags;
    }
}

TEST_F(GIMaterialQueriesTest, TexturePropertiesNegateTheVerticalOffsetAndMissingOnesAreDefault)
{
    Material* material = NewMaterial();
    const int32_t name = PropertyNameToIndex("_GIQueryTex");
    const float scale[2] = {2.0f, 3.0f};
    const float offset[2] = {0.25f, 0.5f};
    material->SetTexture(name, nullptr);
    material->SetTextureScaleOffset(name, scale, offset);

    GITextureProperty byIndex;
    ReadGITextureProperty(byIndex, *material, name);
    EXPECT_EQ(nullptr, byIndex.texture);
    EXPECT_EQ(2.0f, byIndex.scale.x);
    EXPECT_EQ(3.0f, byIndex.scale.y);
    EXPECT_EQ(0.25f, byIndex.offset.x);
    EXPECT_EQ(-0.5f, byIndex.offset.y);
    GITextureProperty byText;
    ReadGITextureProperty(byText, *material, "_GIQueryTex");
    EXPECT_EQ(-0.5f, byText.offset.y);

    // A record that held values is reset for a property the material lacks.
    ReadGITextureProperty(byText, *material, "_GIQueryMissing");
    EXPECT_EQ(nullptr, byText.texture);
    EXPECT_EQ(1.0f, byText.scale.x);
    EXPECT_EQ(1.0f, byText.scale.y);
    EXPECT_EQ(0.0f, byText.offset.x);
    EXPECT_EQ(0.0f, byText.offset.y);
}

TEST_F(GIMaterialQueriesTest, ARendererYieldsOnlyItsResolvableMaterials)
{
    Material* first = NewMaterial();
    Material* last = NewMaterial();
    TestRenderer* renderer = TransformTestFixtures::NewObject<TestRenderer>();
    m_Objects.push_back(renderer);
    renderer->SetMaterialCount(5);
    renderer->SetMaterialAt(first->GetInstanceID(), 0);
    renderer->SetMaterialAt(0, 1);
    // An id of no object, then one of an object that is no material.
    renderer->SetMaterialAt(0x7FFFFF00, 2);
    renderer->SetMaterialAt(renderer->GetInstanceID(), 3);
    renderer->SetMaterialAt(last->GetInstanceID(), 4);

    dynamic_array<Material*> materials;
    materials.push_back(nullptr);
    EXPECT_EQ(2, CollectRendererMaterials(renderer, materials));
    ASSERT_EQ(3u, materials.size());
    EXPECT_EQ(first, materials[1]);
    EXPECT_EQ(last, materials[2]);
    EXPECT_EQ(0, CollectRendererMaterials(nullptr, materials));
    EXPECT_EQ(3u, materials.size());
}

class MaterialTerrains : public TerrainInterface
{
public:
    Vector3f GetHeightmapSize(const Heightmap&) override { return Vector3f(0, 0, 0); }
    bool SampleHeightAt(Object*, const Vector3f&, const Vector3f&, float*) override { return false; }
    AABB GetTerrainBounds(Object&) override { return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)); }
    AABB GetTerrainProbeAnchorBounds(Object&) override { return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)); }
    Vector3f GetTerrainPosition(Object&) override { return Vector3f(0, 0, 0); }
    Material* GetTerrainBaseMapMaterial(Object& terrain) override { return &terrain == withMaterial ? material : nullptr; }
    Object* withMaterial = nullptr;
    Material* material = nullptr;
};

TEST_F(GIMaterialQueriesTest, ATerrainYieldsTheModulesMaterialWhenThereIsOne)
{
    Material* material = NewMaterial();
    // The module names terrains as plain objects; any object serves the double.
    Object* terrain = NewMaterial();
    Object* bare = NewMaterial();
    dynamic_array<Material*> materials;
    // No terrain module: nothing.
    EXPECT_EQ(0, CollectTerrainMaterial(terrain, materials));
    MaterialTerrains terrains;
    terrains.withMaterial = terrain;
    terrains.material = material;
    SetTerrainInterface(&terrains);
    EXPECT_EQ(0, CollectTerrainMaterial(nullptr, materials));
    EXPECT_EQ(0, CollectTerrainMaterial(bare, materials));
    EXPECT_EQ(1, CollectTerrainMaterial(terrain, materials));
    ASSERT_EQ(1u, materials.size());
    EXPECT_EQ(material, materials[0]);
}

TEST_F(GIMaterialQueriesTest, ActiveProbeGroupsAreListedInEnableOrderAndTheArrayIsEmptiedFirst)
{
    LightProbeGroup* groups[3];
    for (LightProbeGroup*& group : groups)
    {
        GameObject* host = NewGameObject();
        group = static_cast<LightProbeGroup*>(AddComponentTo(*host, g_LightProbeGroupClassRecord));
        group->AfterLoad(0);
    }
    groups[0]->SetEnabled(false);
    groups[0]->SetEnabled(true);
    groups[1]->SetEnabled(false);

    dynamic_array<LightProbeGroup*> active;
    active.push_back(groups[1]);
    CollectActiveLightProbeGroups(active);
    ASSERT_EQ(2u, active.size());
    EXPECT_EQ(groups[2], active[0]);
    EXPECT_EQ(groups[0], active[1]);
    for (LightProbeGroup* group : groups)
        group->SetEnabled(false);
    CollectActiveLightProbeGroups(active);
    EXPECT_TRUE(active.empty());
}
} // namespace

// The renderer shapes: births on the mesh a MeshRenderer or a SkinnedMeshRenderer draws, tinted by
// the renderer's materials and, for the skinned one, moved with its bones.
#include "Runtime/ParticleSystem/Modules/ShapeModule.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/Mesh/BoneInfluence.h"
#include "Runtime/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Mesh/Renderers/Testing/MeshRendererTestFixtures.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"
#include "Runtime/ParticleSystem/Core/Testing/StartedParticles.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <gtest/gtest.h>

inline const bool g_ShapeRendererSkinnedClasses =
    (AddCoreClassHookInstallerForTests(&InstallSkinnedMeshRendererClassHooks), true);

namespace ShapeRendererSourcesTesting
{
constexpr uint32_t kCount = 256;

// kCount particles at the origin moving along +z at speed 1.
struct Started : StartedParticles
{
    explicit Started(uint32_t startColor = 0xFFFFFFFFu) : StartedParticles(kCount, startColor) {}
};

// One emission as the core brackets it: preparation, the births, release.
void EmitOnce(ShapeModule& module, Started& particles, const Matrix4x4f& worldToLocal = Matrix4x4f::kIdentity)
{
    module.PrepareMeshSource(worldToLocal);
    ParticleSystemMainState mainState;
    ParticleSystemState state;
    module.Emit(mainState, state, *particles.streams, Matrix4x4f::kIdentity, 0, false);
    module.ReleaseMeshSource();
}


class ShapeRendererSourcesTest : public MeshRendererTest
{
protected:
    void SetUp() override
    {
        MeshRendererTest::SetUp();
        SkinnedMeshRenderer::InitializeClass();
        GetMessageTable().ResolveHandlers();
    }
    void TearDown() override
    {
        for (Material* material : m_Materials)
            DestroyObjectNow(material);
        m_Materials.clear();
        MeshRendererTest::TearDown();
    }

    MeshRenderer& NewRenderer(Mesh* mesh)
    {
        GameObject* object = NewMeshObject("source", {g_MeshRendererClassRecord.classID});
        MeshRenderer& renderer = *RendererOf(*object);
        renderer.SetCachedMesh(mesh != nullptr ? mesh->GetInstanceID() : 0);
        return renderer;
    }

    SkinnedMeshRenderer& NewSkinned(const char* name)
    {
        GameObject* object = NewMeshObject(name, {g_SkinnedMeshRendererClassRecord.classID});
        return *static_cast<SkinnedMeshRenderer*>(object->FindComponentOfType(g_SkinnedMeshRendererClassRecord));
    }

    // A material with the named colours set (null names are skipped).
    Material* NewMaterial(const char* name, const ColorRGBA& color, const char* otherName = nullptr,
                          const ColorRGBA& otherColor = ColorRGBA(0, 0, 0, 0))
    {
        Material* material =
            static_cast<Material*>(Object::CreateByFactory(&g_MaterialClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        material->ResetToDefaults();
        if (name != nullptr)
            material->SetColor(PropertyNameToIndex(name), color);
        if (otherName != nullptr)
            material->SetColor(PropertyNameToIndex(otherName), otherColor);
        m_Materials.push_back(material);
        return material;
    }

    std::vector<Material*> m_Materials;
};

TEST_F(ShapeRendererSourcesTest, AMeshRendererSourceSamplesItsMeshTintedByItsMaterial)
{
    // The fixture's quad spans x and y in 0..1 at z = 0 and has no vertex colours, so the
    // sub-mesh's material colour is what tints.
    struct Case
    {
        const char* name;
        const char* property;
        const char* otherProperty;
        bool withMaterial;
        bool useMeshColors;
        uint32_t expected;
    };
    const uint32_t startColor = PackColorBytes(200, 100, 50, 255);
    const Case cases[] = {
        {"_TintColor alone", "_TintColor", nullptr, true, true, PackColorBytes(100, 50, 0, 255)},
        {"_Color before _TintColor", "_Color", "_TintColor", true, true, PackColorBytes(200, 0, 0, 255)},
        {"neither colour", "_Other", nullptr, true, true, startColor},
        {"no material", nullptr, nullptr, false, true, startColor},
        {"mesh colours off", "_TintColor", nullptr, true, false, startColor},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh* mesh = NewMesh();
        MeshRenderer& renderer = NewRenderer(mesh);
        if (c.withMaterial)
        {
            Material* material = NewMaterial(c.property, ColorRGBA(0.5f, 0.5f, 0.0f, 1.0f), c.otherProperty,
                                             ColorRGBA(0.25f, 0.25f, 0.25f, 1.0f));
            if (c.otherProperty != nullptr)
                material->SetColor(PropertyNameToIndex(c.property), ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f));
            renderer.SetMaterialCount(1);
            renderer.SetMaterialAt(material->GetInstanceID(), 0);
        }
        ShapeModule module;
        module.type = ShapeModule::kMeshRendererShape;
        module.placementMode = 2;
        module.m_UseMeshColors = c.useMeshColors;
        module.m_MeshRenderer.instanceID = renderer.GetInstanceID();
        module.ResolveMeshSource();
        ASSERT_EQ(mesh, module.cachedMesh) << "the renderer's mesh is the source";
        EXPECT_EQ(renderer.GetLocalAABB().m_Extent.x, module.sourceExtent.x) << "bounds are the renderer's";
        Started particles(startColor);
        EmitOnce(module, particles);
        for (uint32_t i = 0; i < kCount; ++i)
        {
            const float x = particles.streams->position.x[i];
            const float y = particles.streams->position.y[i];
            ASSERT_TRUE(x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f) << "birth " << i << " off the quad";
            ASSERT_EQ(c.expected, particles.streams->color[i]) << "birth " << i;
        }
    }
}

TEST_F(ShapeRendererSourcesTest, ARendererThatDrawsAnotherMeshIsResolvedAgainAtPreparation)
{
    Mesh* first = NewMesh(1);
    Mesh* second = NewMesh(2);
    MeshRenderer& renderer = NewRenderer(first);
    ShapeModule module;
    module.type = ShapeModule::kMeshRendererShape;
    module.m_MeshRenderer.instanceID = renderer.GetInstanceID();
    module.ResolveMeshSource();
    ASSERT_EQ(first, module.cachedMesh);
    EXPECT_EQ(2u, module.triangles.size());

    renderer.SetCachedMesh(second->GetInstanceID());
    Started particles;
    EmitOnce(module, particles);
    EXPECT_EQ(second, module.cachedMesh);
    EXPECT_EQ(4u, module.triangles.size()) << "the table follows the new mesh";
    bool onSecondQuad = false;
    for (uint32_t i = 0; i < kCount; ++i)
        onSecondQuad = onSecondQuad || particles.streams->position.x[i] > 2.5f;
    EXPECT_TRUE(onSecondQuad) << "births reach the quad only the new mesh has";

    // A renderer without a mesh leaves the births where the start values put them.
    renderer.SetCachedMesh(0);
    Started untouched;
    EmitOnce(module, untouched);
    EXPECT_EQ(nullptr, module.cachedMesh);
    for (uint32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(0.0f, untouched.streams->position.x[i] + untouched.streams->position.y[i]);

    // A renderer shape reads no "m_Mesh".
    ShapeModule meshShape;
    meshShape.type = ShapeModule::kMeshRendererShape;
    meshShape.m_Mesh.instanceID = first->GetInstanceID();
    meshShape.ResolveMeshSource();
    EXPECT_EQ(nullptr, meshShape.cachedMesh) << "a renderer shape without a renderer has no mesh";
}

TEST_F(ShapeRendererSourcesTest, ChangingASourceReferenceFromAScriptResolvesTheNewSourceNext)
{
    Mesh* one = NewMesh(1);
    Mesh* two = NewMesh(2);
    MeshRenderer& first = NewRenderer(one);
    MeshRenderer& second = NewRenderer(two);
    struct Case
    {
        const char* name;
        int32_t type;
        int32_t before;
        int32_t after;
        void (ShapeModule::*set)(int32_t);
    };
    const Case cases[] = {
        {"mesh", ShapeModule::kMeshShape, one->GetInstanceID(), two->GetInstanceID(), &ShapeModule::SetMesh},
        {"mesh renderer", ShapeModule::kMeshRendererShape, first.GetInstanceID(), second.GetInstanceID(),
         &ShapeModule::SetMeshRenderer},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShapeModule module;
        module.type = c.type;
        (module.*c.set)(c.before);
        module.ResolveMeshSource();
        ASSERT_EQ(one, module.cachedMesh);
        (module.*c.set)(c.before);
        EXPECT_EQ(one, module.cachedMesh) << "the same reference keeps the resolved mesh";
        (module.*c.set)(c.after);
        EXPECT_EQ(nullptr, module.cachedMesh) << "a new reference forgets it";
        Started particles;
        EmitOnce(module, particles);
        EXPECT_EQ(two, module.cachedMesh) << "the preparation resolves the new source";
        bool onSecondQuad = false;
        for (uint32_t i = 0; i < kCount; ++i)
            onSecondQuad = onSecondQuad || particles.streams->position.x[i] > 2.5f;
        EXPECT_TRUE(onSecondQuad);
    }
}

TEST_F(ShapeRendererSourcesTest, ASkinnedSourceFollowsItsBoneAndKeepsVerticesOfMissingBones)
{
    SkinnedMeshRenderer& renderer = NewSkinned("skinned");
    Mesh* mesh = NewMesh();
    const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh->SetNormals(normals, 4);
    Matrix4x4f bind;
    bind.MakeIdentity();
    mesh->SetBindposes(&bind, 1);
    // Vertices 0 and 1 hang on the one bone; 2 and 3 name a bone that does not exist.
    const BoneInfluence skin[4] = {{{1, 0, 0, 0}, {0, 0, 0, 0}},
                                   {{1, 0, 0, 0}, {0, 0, 0, 0}},
                                   {{1, 0, 0, 0}, {7, 0, 0, 0}},
                                   {{1, 0, 0, 0}, {7, 0, 0, 0}}};
    ASSERT_TRUE(mesh->SetBoneWeights(skin, 4));
    Transform* bone = NewSkinned("bone").GetRenderTransform();
    bone->SetPosition(Vector3f(0, 10, 0));
    const float half = std::sqrt(0.5f);
    bone->SetRotation(Quaternionf(0, 0, half, half));
    const int32_t bones[1] = {bone->GetInstanceID()};
    renderer.SetBones(bones, 1);
    renderer.SetQuality(1);
    renderer.SetMesh(mesh);

    ShapeModule module;
    module.type = ShapeModule::kSkinnedMeshRendererShape;
    module.placementMode = 0;
    module.m_SkinnedMeshRenderer.instanceID = renderer.GetInstanceID();
    module.ResolveMeshSource();
    ASSERT_EQ(mesh, module.cachedMesh);
    Started particles;
    Matrix4x4f worldToLocal;
    worldToLocal.MakeIdentity();
    worldToLocal.m_Data[14] = 2.0f;
    EmitOnce(module, particles, worldToLocal);
    EXPECT_EQ(nullptr, module.heldSkinning) << "the pose is given back at release";
    // The bone turns a quarter about z and stands at (0, 10, 0); the emitter's matrix adds z = 2.
    const Vector3f skinned[2] = {Vector3f(0, 10, 2), Vector3f(0, 11, 2)};
    const Vector3f kept[2] = {Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    int seen[4] = {0, 0, 0, 0};
    for (uint32_t i = 0; i < kCount; ++i)
    {
        const Vector3f p(particles.streams->position.x[i], particles.streams->position.y[i],
                         particles.streams->position.z[i]);
        bool matched = false;
        for (int v = 0; v < 2; ++v)
        {
            if (std::fabs(p.x - skinned[v].x) < 1e-5f && std::fabs(p.y - skinned[v].y) < 1e-5f &&
                std::fabs(p.z - skinned[v].z) < 1e-5f)
                matched = true, ++seen[v];
            if (p.x == kept[v].x && p.y == kept[v].y && p.z == kept[v].z)
                matched = true, ++seen[2 + v];
        }
        ASSERT_TRUE(matched) << "birth " << i << " at " << p.x << ", " << p.y << ", " << p.z;
        // The normal (0, 0, 1) has no part in the quarter turn about z.
        ASSERT_NEAR(1.0f, particles.streams->velocity.z[i], 1e-5f);
    }
    for (int v = 0; v < 4; ++v)
        EXPECT_GT(seen[v], 0) << "corner " << v << " never sampled";
}
} // namespace ShapeRendererSourcesTesting

// Projectors: reset values, the consistency repair in both projections, the manager list's keys and
// membership, the node producer's custom node and its clean-up, and the stored form.
#include "Runtime/Effects/Projector.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Effects/EffectsClasses.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
const bool g_EffectsClassesForTests = AddCoreClassHookInstallerForTests(&InstallEffectsClassHooks);
const bool g_ShaderClassesForProjectorTests = AddCoreClassHookInstallerForTests(&InstallShaderAssetClassHooks);

class ProjectorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (GetActiveGameObjectLists() == nullptr)
        {
            GameObject::InitializeClass();
            m_OwnsGameObjectClass = true;
        }
        CreateRenderManager();
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectWithRules(gameObject, false);
        for (Object* object : m_Objects)
            DestroyObjectNow(object);
        DestroyRenderManager();
        if (m_OwnsGameObjectClass)
            GameObject::CleanupClass();
    }
    Projector* NewLooseProjector()
    {
        Projector* projector = static_cast<Projector*>(
            Object::CreateByFactory(&g_ProjectorClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        EXPECT_NE(nullptr, projector);
        projector->ResetToDefaults();
        m_Objects.push_back(projector);
        return projector;
    }
    // On a new active game object, added the way a fresh component is.
    Projector* NewProjector(const Material* material)
    {
        Transform* transform = TransformTestFixtures::NewTransform();
        GameObject* gameObject = TransformTestFixtures::Attach(*transform, "Projector");
        Projector* projector = static_cast<Projector*>(
            Object::CreateByFactory(&g_ProjectorClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        projector->ResetToDefaults();
        projector->SetMaterial(material);
        gameObject->AppendComponentPair(*projector);
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        projector->AfterLoad(0);
        m_GameObjects.push_back(gameObject);
        return projector;
    }
    Material* NewMaterial(int renderQueue)
    {
        Material* material = Material::CreateMaterial(nullptr, 0);
        EXPECT_NE(nullptr, material);
        material->SetCustomRenderQueue(renderQueue);
        m_Objects.push_back(material);
        return material;
    }
    static std::vector<std::pair<int32_t, Projector*>> Listed()
    {
        std::vector<std::pair<int32_t, Projector*>> listed;
        for (const ProjectorEntry& entry : GetCameraManager()->GetProjectors())
            listed.emplace_back(entry.key, entry.projector);
        return listed;
    }

    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Objects;
    bool m_OwnsGameObjectClass = false;
};

TEST_F(ProjectorTest, ResetGivesThePerspectiveDefaultsAndKeepsTheMaterial)
{
    Projector* projector = NewLooseProjector();
    projector->m_Material = 1234;
    projector->m_NearClipPlane = projector->m_FarClipPlane = -3.0f;
    projector->m_Orthographic = true;
    projector->m_IgnoreLayers = 0xFF;
    projector->ResetToDefaults();
    EXPECT_EQ(0.1f, projector->m_NearClipPlane);
    EXPECT_EQ(100.0f, projector->m_FarClipPlane);
    EXPECT_EQ(60.0f, projector->m_FieldOfView);
    EXPECT_EQ(1.0f, projector->m_AspectRatio);
    EXPECT_FALSE(projector->m_Orthographic);
    EXPECT_EQ(10.0f, projector->m_OrthographicSize);
    EXPECT_EQ(0u, projector->m_IgnoreLayers);
    EXPECT_EQ(1234, projector->m_Material);
}

TEST_F(ProjectorTest, ConsistencyMovesTheFarPlaneAndKeepsExtentsOffZero)
{
    struct Case
    {
        bool orthographic;
        float near, far, fov;
        float expectedNear, expectedFar, expectedFov;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {false, 0.0f, 100.0f, 60.0f, 0.01f, 100.0f, 60.0f},
        {false, 5.0f, 5.005f, 60.0f, 5.0f, 5.01f, 60.0f},
        {false, 10.0f, 3.0f, 60.0f, 10.0f, 10.01f, 60.0f},
        {false, 0.01f, 0.005f, 0.0f, 0.01f, 0.02f, 1e-8f},
        {false, -5.0f, 100.0f, -1e-9f, 0.01f, 100.0f, -1e-8f},
        {true, 0.0f, 0.005f, 60.0f, 0.0f, 0.01f, 60.0f},
        {true, 0.0f, -0.005f, 60.0f, 0.0f, -0.01f, 60.0f},
        {true, 0.0f, 0.0f, 60.0f, 0.0f, 0.01f, 60.0f},
        {true, -5.0f, -5.0f, 1e-8f, -5.0f, -4.99f, 1e-8f},
        {true, 5.0f, 5.0f, nan, 5.0f, 5.01f, nan},
    };
    Projector* projector = NewLooseProjector();
    for (const Case& c : cases)
    {
        projector->m_Orthographic = c.orthographic;
        projector->m_NearClipPlane = c.near;
        projector->m_FarClipPlane = c.far;
        projector->m_FieldOfView = c.fov;
        projector->m_AspectRatio = 0.0f;
        projector->CheckConsistency();
        EXPECT_EQ(c.expectedNear, projector->m_NearClipPlane) << c.orthographic << " " << c.near << " " << c.far;
        EXPECT_EQ(c.expectedFar, projector->m_FarClipPlane) << c.orthographic << " " << c.near << " " << c.far;
        if (std::isnan(c.expectedFov))
            EXPECT_TRUE(std::isnan(projector->m_FieldOfView));
        else
            EXPECT_EQ(c.expectedFov, projector->m_FieldOfView) << c.fov;
        EXPECT_EQ(1e-8f, projector->m_AspectRatio);
    }
}

TEST_F(ProjectorTest, EnabledProjectorsAreListedByTheirMaterialsQueueKey)
{
    Projector* geometry = NewProjector(NewMaterial(2000));
    Projector* transparent = NewProjector(NewMaterial(3000));
    Projector* bare = NewProjector(nullptr);
    EXPECT_EQ((std::vector<std::pair<int32_t, Projector*>>{{2501, geometry}, {2501, bare}, {3000, transparent}}),
              Listed());
    geometry->SetEnabled(false);
    EXPECT_EQ((std::vector<std::pair<int32_t, Projector*>>{{2501, bare}, {3000, transparent}}), Listed());
    geometry->SetEnabled(true);
    EXPECT_EQ((std::vector<std::pair<int32_t, Projector*>>{{2501, bare}, {2501, geometry}, {3000, transparent}}),
              Listed());
}

TEST_F(ProjectorTest, AReleasedNodeDropsItsMaterialsSharedDataCountByOne)
{
    Material* material = NewMaterial(2000);
    Projector* projector = NewProjector(material);
    SharedMaterialData* shared = material->AcquireSharedMaterialData();
    ASSERT_NE(nullptr, shared);
    const int before = shared->GetRefCount();

    RenderNodeQueue queue(kMemTempJobAlloc);
    queue.ReserveNodes(1);
    ASSERT_TRUE(ProjectorAddRenderNode(2501, 0, projector, queue, queue.GetScratch()));
    const RenderNode& node = queue.GetNode(0);
    EXPECT_EQ(kRenderNodeKindCustom, node.nodeKind);
    EXPECT_EQ(2501, node.layer);
    EXPECT_EQ(before + 1, shared->GetRefCount());
    const ProjectorNodeData* data = reinterpret_cast<const ProjectorNodeData*>(node.kindWords[kRenderNodeDataKindWord]);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(shared, data->materialData);
    EXPECT_EQ(material, data->material);

    queue.SetNodeCounts(0, 1);
    queue.ReleaseNodes();
    EXPECT_EQ(before, shared->GetRefCount());
    EXPECT_EQ(0, queue.GetNodeCount());
    shared->Release();

    // Without a material there is no node.
    projector->SetMaterial(nullptr);
    queue.ReserveNodes(1);
    EXPECT_FALSE(ProjectorAddRenderNode(2501, 0, projector, queue, queue.GetScratch()));
}

TEST_F(ProjectorTest, TheStoredFormCarriesTheProjection)
{
    Projector* projector = NewLooseProjector();
    projector->m_NearClipPlane = 2.0f;
    projector->m_FarClipPlane = 30.0f;
    projector->m_FieldOfView = 45.0f;
    projector->m_AspectRatio = 2.0f;
    projector->m_Orthographic = true;
    projector->m_OrthographicSize = 4.0f;
    projector->m_IgnoreLayers = 0x10;
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToVector(*projector, bytes));
    Projector* copy = NewLooseProjector();
    ASSERT_TRUE(ReadObjectFromVector(*copy, bytes));
    EXPECT_EQ(2.0f, copy->m_NearClipPlane);
    EXPECT_EQ(30.0f, copy->m_FarClipPlane);
    EXPECT_EQ(45.0f, copy->m_FieldOfView);
    EXPECT_EQ(2.0f, copy->m_AspectRatio);
    EXPECT_TRUE(copy->m_Orthographic);
    EXPECT_EQ(4.0f, copy->m_OrthographicSize);
    EXPECT_EQ(0x10u, copy->m_IgnoreLayers);
}
} // namespace

// Projectors: reset values, the consistency repair in both projections, the manager list's keys and
// membership, the node producer's custom node and its clean-up, and the stored form.
#include "Runtime/Effects/Projector.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Testing/SafeReadObject.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Effects/EffectsClasses.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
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
const bool g_CameraClassForProjectorTests = AddCoreClassHookInstallerForTests(&Camera::InstallClassHooks);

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

// The frustum's matrices: a point on the axis halfway between the planes lands at the projector
// square's centre, its distance is z over far and its depth (z - near) over (far - near), whatever
// the transform's scale.
TEST_F(ProjectorTest, TheMatricesTakeTheAxisToTheSquaresCentreDistanceAndDepth)
{
    for (bool orthographic : {false, true})
    {
        SCOPED_TRACE(orthographic ? "orthographic" : "perspective");
        Projector* projector = NewLooseProjector();
        projector->m_Orthographic = orthographic;
        projector->m_NearClipPlane = 1.0f;
        projector->m_FarClipPlane = 9.0f;
        projector->m_OrthographicSize = 2.0f;
        Matrix4x4f localToWorld;
        localToWorld.MakeTranslation(Vector3f(3, -1, 2));
        Matrix4x4f worldToLocal;
        ASSERT_TRUE(Matrix4x4f::InvertAffine(localToWorld, worldToLocal));
        const ProjectorMatrices m = projector->ComputeMatrices(worldToLocal);
        const auto apply = [](const Matrix4x4f& matrix, const Vector3f& p) {
            float out[4];
            for (int row = 0; row < 4; ++row)
                out[row] = matrix.Get(row, 0) * p.x + matrix.Get(row, 1) * p.y + matrix.Get(row, 2) * p.z + matrix.Get(row, 3);
            return std::vector<float>(out, out + 4);
        };
        const Vector3f onAxis(3, -1, 2 + 5.0f);
        const std::vector<float> texture = apply(m.projector, onAxis);
        EXPECT_NEAR(0.5f, texture[0] / texture[3], 1e-5f);
        EXPECT_NEAR(0.5f, texture[1] / texture[3], 1e-5f);
        EXPECT_NEAR(5.0f / 9.0f, apply(m.distance, onAxis)[0], 1e-5f);
        EXPECT_NEAR(0.5f, apply(m.clip, onAxis)[0], 1e-5f);
        // The frustum's edge: half the orthographic height up, or along the 60-degree edge.
        const float edge = orthographic ? 2.0f : 5.0f * std::tan(30.0f * 3.14159265f / 180.0f);
        const std::vector<float> top = apply(m.projector, Vector3f(3, -1 + edge, 7));
        EXPECT_NEAR(1.0f, top[1] / top[3], 1e-4f);
        const std::vector<float> clip = apply(m.culling, onAxis);
        EXPECT_NEAR(0.0f, clip[0] / clip[3], 1e-5f) << "on the axis of the clip space";
    }
}

// A camera's node lists the renderer nodes inside the frustum and off the ignored layers; without a
// material, for a camera that does not render the projector's layer or that replaces shaders, or
// with nothing inside, there is none. The node holds one shared-data reference until released.
TEST_F(ProjectorTest, TheNodeListsTheReceiversInsideTheFrustumOffTheIgnoredLayers)
{
    Material* material = NewMaterial(2000);
    Projector* projector = NewProjector(material);
    projector->m_Orthographic = true;
    projector->m_OrthographicSize = 1.0f;
    projector->m_NearClipPlane = 0.1f;
    projector->m_FarClipPlane = 10.0f;
    projector->m_IgnoreLayers = 1u << 4;
    Camera* camera = static_cast<Camera*>(Object::CreateByFactory(&g_CameraClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, camera);
    camera->ResetToDefaults();
    camera->SetCullingMask(~0u);
    m_Objects.push_back(camera);
    GetCameraManager()->SetCurrentCamera(camera);

    RenderNodeQueue queue(kMemTempJobAlloc);
    struct Node
    {
        Vector3f center;
        int layer;
        int kind;
    };
    const Node nodes[] = {{Vector3f(0, 0, 5), 0, kRenderNodeKindRenderer},   {Vector3f(0, 0, 5), 4, kRenderNodeKindRenderer},
                          {Vector3f(5, 0, 5), 0, kRenderNodeKindRenderer},   {Vector3f(0, 0, -3), 0, kRenderNodeKindRenderer},
                          {Vector3f(0.5f, 0.5f, 9), 1, kRenderNodeKindRenderer}, {Vector3f(0, 0, 5), 0, kRenderNodeKindCustom}};
    for (const Node& n : nodes)
    {
        RenderNode& node = queue.GetNode(queue.AddNode());
        memset(static_cast<void*>(&node), 0, sizeof(node));
        node.nodeKind = n.kind;
        node.layer = n.layer;
        node.block.worldAABB = AABB(n.center, Vector3f(0.2f, 0.2f, 0.2f));
    }
    const int index = queue.AddNode();
    SharedMaterialData* shared = material->AcquireSharedMaterialData();
    ASSERT_NE(nullptr, shared);
    const int before = shared->GetRefCount();
    // Scratch pages come back from earlier frames holding their data: the node must not take its
    // fields from what lay there.
    PageBlockWriter& scratch = queue.GetScratch();
    void* earlier = AllocateFromPageBlock(scratch, 1024);
    ASSERT_NE(nullptr, earlier);
    memset(earlier, 0xFF, 1024);
    scratch.m_Used = 0;
    ASSERT_TRUE(Projector::AddRenderNode(2501, index, projector, queue, scratch));
    const RenderNode& node = queue.GetNode(index);
    EXPECT_EQ(kRenderNodeKindCustom, node.nodeKind);
    EXPECT_EQ(2501, node.layer);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&Projector::DrawNode), node.kindWords[kRenderNodeDrawKindWord]);
    const ProjectorNodeData* data = reinterpret_cast<const ProjectorNodeData*>(node.kindWords[kRenderNodeDataKindWord]);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(shared, data->materialData);
    EXPECT_EQ(before + 1, shared->GetRefCount());
    ASSERT_EQ(2, data->receiverCount);
    EXPECT_EQ(0, data->receivers[0]);
    EXPECT_EQ(4, data->receivers[1]);
    EXPECT_EQ(0, data->subShaderIndex);
    Projector::ReleaseNode(queue, index);
    EXPECT_EQ(before, shared->GetRefCount());
    Projector::ReleaseNode(queue, index);
    EXPECT_EQ(before, shared->GetRefCount()) << "released once";

    // The projector's layer outside the camera's mask, a replacement shader, nothing inside, no
    // material: no node.
    projector->GetGameObject()->SetLayer(8);
    camera->SetCullingMask(~(1u << 8));
    EXPECT_FALSE(Projector::AddRenderNode(2501, index, projector, queue, queue.GetScratch()));
    camera->SetCullingMask(~0u);
    EXPECT_TRUE(Projector::AddRenderNode(2501, index, projector, queue, queue.GetScratch()));
    Projector::ReleaseNode(queue, index);
    camera->GetState().m_ReplacementShader = material->GetInstanceID();
    EXPECT_FALSE(Projector::AddRenderNode(2501, index, projector, queue, queue.GetScratch()));
    camera->ResetReplacementShader();
    projector->m_IgnoreLayers = ~0u;
    EXPECT_FALSE(Projector::AddRenderNode(2501, index, projector, queue, queue.GetScratch()));
    projector->m_IgnoreLayers = 0;
    projector->SetMaterial(nullptr);
    EXPECT_FALSE(Projector::AddRenderNode(2501, index, projector, queue, queue.GetScratch()));
    shared->Release();
    GetCameraManager()->SetCurrentCamera(nullptr);
}

// Older data: the renamed projection fields and a version-1 ignore mask, whose bit 5 stood for the
// upper layers.
struct OldStoredProjector
{
    static const char* GetTypeName() { return "Projector"; }
    bool orthographic = true;
    float size = 3.0f;
    BitField ignore{0x21u};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(orthographic, "m_IsOrthoGraphic");
        transfer.Align();
        transfer.Transfer(size, "m_OrthoGraphicSize");
        transfer.Transfer(ignore, "m_IgnoreLayers");
    }
};

TEST_F(ProjectorTest, OlderDataLoadsIntoTheRenamedFieldsAndWidensItsMask)
{
    OldStoredProjector old;
    StoredObject stored = StoreLikeAFile(old);
    const int mask = stored.tree.Root().FindChildByPath("m_IgnoreLayers").GetPosition();
    stored.tree.GetNode(mask).m_Version = 1;
    dynamic_array<uint8_t> bytes(stored.stream.begin(), stored.stream.end(), kMemTest);
    MemoryCacheReader cache(bytes);
    Projector* projector = NewLooseProjector();
    ASSERT_TRUE(SafeReadObject(*projector, stored.tree.Root(), cache, stored.start, stored.size, 0));
    EXPECT_TRUE(projector->m_Orthographic);
    EXPECT_EQ(3.0f, projector->m_OrthographicSize);
    EXPECT_EQ(0xFFFF0021u, projector->m_IgnoreLayers);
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

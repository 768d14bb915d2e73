// Transforms loaded from a serialized file by the persistent object manager.

#include "Runtime/Serialize/Persistent/Testing/PersistentManagerTestFixtures.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

#include <gtest/gtest.h>

using namespace PersistentManagerTestFixtures;

namespace
{
class TransformLoadingTest : public PersistentManagerTest
{
protected:
    static void SetUpTestSuite()
    {
        PersistentManagerTest::SetUpTestSuite();
        // Loaded transforms need their class's own start-up (the change dispatch), which an
        // environment that registered the classes may not have run.
        if (GetTransformChangeDispatch() == nullptr)
            Transform::InitializeClass();
    }
};

TEST_F(TransformLoadingTest, ASceneWithTransformsLoadsIntoALiveHierarchyWithItsWorldPoses)
{
    // Root (game object 1, transform 3, rotated 90 degrees about y, scale 2) with Child (game object
    // 2, transform 4, one unit along local x) and a component (5) on the root.
    const std::string scene = File("level2");
    const float half = 0.70710677f;
    {
        SerializedFileWriter writer;
        writer.SetTypeTreesEnabled(false);
        AddPersistStoredGameObject(writer, 1, "Root", {3, 5}, 0, true);
        AddPersistStoredGameObject(writer, 2, "Child", {4}, 0, true);
        StoredTransform root;
        root.gameObject.pathID = 1;
        root.rotation[1] = half;
        root.rotation[3] = half;
        root.position[0] = 1.0f;
        root.position[1] = 2.0f;
        root.position[2] = 3.0f;
        root.scale[0] = root.scale[1] = root.scale[2] = 2.0f;
        root.children.push_back(StoredObjectReference{0, 4});
        writer.AddObject(3, g_TransformClassRecord.classID, root);
        StoredTransform child;
        child.gameObject.pathID = 2;
        child.position[0] = 1.0f;
        child.father.pathID = 3;
        writer.AddObject(4, g_TransformClassRecord.classID, child);
        PersistStoredSceneComponent component;
        component.gameObject.pathID = 1;
        component.value = 9;
        writer.AddObject(5, kSceneComponentClassID, component);
        ASSERT_TRUE(writer.WriteToPath(scene.c_str()));
    }

    const int64_t localIDs[] = {1, 2, 3, 4, 5};
    int32_t ids[5] = {};
    LoadProgress progress;
    ASSERT_EQ(kLoadFileSucceeded, m_Manager->LoadFileObjects(scene, localIDs, ids, 5, true, progress));
    LoadedObjectQueue queue(kMemSerialization);
    m_Manager->TakePendingIntoQueue(ids, 5, queue);
    EXPECT_EQ(2u, queue.GetQueue(LoadedObjectQueue::kTransformQueue).size());
    queue.RegisterAll();
    queue.SortAndAwakeAll();

    GameObject* rootObject = Live<GameObject>(ids[0]);
    Transform* rootTransform = Live<Transform>(ids[2]);
    Transform* childTransform = Live<Transform>(ids[3]);
    ASSERT_NE(nullptr, rootObject);
    ASSERT_NE(nullptr, rootTransform);
    ASSERT_NE(nullptr, childTransform);
    EXPECT_EQ(rootTransform, rootObject->GetTransformComponent());
    EXPECT_EQ(rootTransform, childTransform->GetParent());
    ASSERT_EQ(1u, rootTransform->GetChildrenCount());
    EXPECT_EQ(childTransform, rootTransform->GetChild(0));
    EXPECT_EQ(Live<GameObject>(ids[1]), childTransform->GetGameObject());
    EXPECT_NE(nullptr, childTransform->GetHierarchy());
    EXPECT_EQ(rootTransform->GetHierarchy(), childTransform->GetHierarchy());

    // The child sits at root + rotation * (scale * (1, 0, 0)): 90 degrees about y turn +x into -z.
    const Vector3f rootPosition = rootTransform->GetPosition();
    const Vector3f childPosition = childTransform->GetPosition();
    EXPECT_NEAR(1.0f, rootPosition.x, 1e-5f);
    EXPECT_NEAR(2.0f, rootPosition.y, 1e-5f);
    EXPECT_NEAR(3.0f, rootPosition.z, 1e-5f);
    EXPECT_NEAR(1.0f, childPosition.x, 1e-5f);
    EXPECT_NEAR(2.0f, childPosition.y, 1e-5f);
    EXPECT_NEAR(1.0f, childPosition.z, 1e-5f);
    EXPECT_EQ(9, static_cast<PersistSceneComponent*>(Live<Object>(ids[4]))->m_Value);

    for (int i : {4, 3, 2})
    {
        Component* component = Live<Component>(ids[i]);
        component->RemoveFromGameObject();
        DestroyObjectNow(component);
    }
    DestroyObjectNow(Live<GameObject>(ids[0]));
    DestroyObjectNow(Live<GameObject>(ids[1]));
}
} // namespace

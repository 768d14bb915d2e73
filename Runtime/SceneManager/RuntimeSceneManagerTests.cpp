#include "Runtime/SceneManager/RuntimeSceneManager.h"

#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/SceneManager/Testing/SceneManagerTestFixtures.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TransformTestFixtures;

namespace
{
// A root named after `name` with named, attached children: "<name>0", "<name>1", ...
struct NamedTree
{
    Transform* root;
    std::vector<Transform*> children;
};

NamedTree BuildNamedTree(const char* name, int childCount)
{
    NamedTree tree{NewTransform(), {}};
    Attach(*tree.root, name, true);
    for (int i = 0; i < childCount; ++i)
    {
        Transform* child = NewTransform(Vector3f(static_cast<float>(i), 0, 0));
        Attach(*child, (std::string(name) + std::to_string(i)).c_str(), true);
        Link(*tree.root, *child);
        tree.children.push_back(child);
    }
    tree.root->BuildHierarchy();
    return tree;
}
} // namespace

TEST(TransformLoadRepair, ParentlessTransformsJoinTheLatestLoadedSceneUnlessPersistent)
{
    RuntimeSceneManager manager;
    RuntimeScene first, latest;
    manager.GetLoadedScenes().push_back(&first);
    manager.GetLoadedScenes().push_back(&latest);
    SetRuntimeSceneManager(&manager);

    Transform* root = NewTransform();
    Transform* child = NewTransform();
    Link(*root, *child);
    Transform* asset = NewTransform();
    asset->SetIsPersistent(true);
    child->AfterLoad(kAfterLoadFromSerializedFile);
    root->AfterLoad(kAfterLoadFromSerializedFile);
    asset->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(root->GetRootScene(), &latest);
    EXPECT_EQ(child->GetRootScene(), &latest);
    EXPECT_EQ(latest.GetRootCount(), 1u);
    EXPECT_EQ(latest.GetRoot(0), root);
    EXPECT_EQ(first.GetRootCount(), 0u);
    EXPECT_EQ(asset->GetRootScene(), nullptr);

    DestroyObjectNow(asset);
    DestroyTree(root);
    EXPECT_EQ(latest.GetRootCount(), 0u);
    SetRuntimeSceneManager(nullptr);
}

TEST(TransformReparenting, DetachingMakesANewRootInTheOldRootsSceneAndTellsTheOldParent)
{
    TransformMessageScope messages;
    RuntimeSceneManager manager;
    RuntimeScene scene, active;
    // Only a loaded scene can be made active.
    active.loadState = kSceneLoaded;
    ASSERT_TRUE(manager.SetActiveScene(&active));
    SetRuntimeSceneManager(&manager);
    NamedTree tree = BuildNamedTree("P", 2);
    Transform* grandchild = NewTransform();
    Attach(*grandchild, "G");
    Link(*tree.children[0], *grandchild);
    tree.root->BuildHierarchy();
    RuntimeScene::AddRootTransform(scene, *tree.root);
    TransformMessageScope::Messages().clear();

    Transform* detached = tree.children[0];
    EXPECT_TRUE(detached->SetParent(nullptr, KeepWorldPose));
    EXPECT_EQ(detached->GetParent(), nullptr);
    EXPECT_EQ(detached->GetNodeIndex(), 0);
    EXPECT_EQ(detached->GetHierarchyCapacity(), 2u);
    EXPECT_EQ(grandchild->GetHierarchy(), detached->GetHierarchy());
    EXPECT_EQ(detached->GetRootScene(), &scene);
    EXPECT_EQ(scene.GetRootCount(), 2u);
    ExpectHierarchyConsistent(*detached->GetHierarchy());
    ExpectHierarchyConsistent(*tree.root->GetHierarchy());

    const std::vector<TransformMessage> expected = {
        {detached, "OnBeforeTransformParentChanged", 0},
        {grandchild, "OnBeforeTransformParentChanged", 0},
        {detached, "OnTransformChanged", 0x4B},
        {grandchild, "OnTransformChanged", 0x5B},
        {detached, "OnTransformParentChanged", 0},
        {grandchild, "OnTransformParentChanged", 0},
        {tree.root, "OnTransformChildrenChanged", 0},
    };
    EXPECT_EQ(TransformMessageScope::Messages(), expected);

    // Giving the new root a parent takes it out of the scene's root list.
    EXPECT_TRUE(detached->SetParent(tree.children[1], KeepWorldPose));
    EXPECT_EQ(scene.GetRootCount(), 1u);
    EXPECT_EQ(detached->GetRootScene(), &scene);

    // Without a scene on the old root, the active scene takes the new root.
    RuntimeScene::RemoveRootTransform(*tree.root);
    EXPECT_TRUE(detached->SetParent(nullptr, KeepLocalPose));
    EXPECT_EQ(detached->GetRootScene(), &active);
    DestroyTree(detached);
    DestroyTree(tree.root);
    SetRuntimeSceneManager(nullptr);
}

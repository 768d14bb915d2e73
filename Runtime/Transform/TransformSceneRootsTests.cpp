#include "Runtime/Transform/TransformSceneRoots.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace TransformTestFixtures;

namespace
{
// The scene manager's part, as small as a transform can tell: one scene with a root list. Only the
// scene's address is ever read, so a byte of storage stands for it.
unsigned char g_SceneStorage;
RuntimeScene* const kScene = reinterpret_cast<RuntimeScene*>(&g_SceneStorage);
TransformRootListNode g_Roots;

void AddRoot(RuntimeScene& scene, Transform& transform)
{
    TransformRootListNode& node = TransformTestAccess::SceneRootLink(transform);
    if (node.IsLinked())
        return;
    node.previous = g_Roots.previous;
    node.next = &g_Roots;
    g_Roots.previous->next = &node;
    g_Roots.previous = &node;
    TransformTestAccess::OwningScene(transform) = &scene;
}

void RemoveRoot(Transform& transform, int)
{
    TransformTestAccess::SceneRootLink(transform).Unlink();
    TransformTestAccess::OwningScene(transform) = nullptr;
}

RuntimeScene* TheScene()
{
    return kScene;
}

// A second scene, under completion while g_Completing says so.
unsigned char g_CompletedSceneStorage;
RuntimeScene* const kCompletedScene = reinterpret_cast<RuntimeScene*>(&g_CompletedSceneStorage);
bool g_Completing = false;

RuntimeScene* TheCompletedScene()
{
    return g_Completing ? kCompletedScene : nullptr;
}

class TransformSceneRootsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Roots.previous = &g_Roots;
        g_Roots.next = &g_Roots;
        g_Completing = false;
        SetTransformSceneFunctions({&AddRoot, &RemoveRoot, &TheScene, &TheScene, &TheCompletedScene});
    }
    void TearDown() override
    {
        g_Completing = false;
        SetTransformSceneFunctions({});
    }
};

TEST_F(TransformSceneRootsTest, AChildReportsTheSceneOfItsRootAndARootItsOwn)
{
    Transform* root = NewTransform();
    Transform* child = NewTransform();
    Link(*root, *child);
    root->AfterLoad(0);

    EXPECT_TRUE(TransformTestAccess::SceneRootLink(*root).IsLinked());
    EXPECT_FALSE(TransformTestAccess::SceneRootLink(*child).IsLinked());
    EXPECT_EQ(kScene, root->GetRootScene());
    EXPECT_EQ(kScene, child->GetRootScene());
    DestroyTree(root);
    EXPECT_EQ(&g_Roots, g_Roots.next);
}

// The roots in the list's order, walked forward, and walked backward then turned round: a list
// whose links agree gives the same order both ways.
std::vector<Transform*> RootsForward()
{
    std::vector<Transform*> roots;
    for (TransformRootListNode* node = g_Roots.next; node != &g_Roots && roots.size() < 16; node = node->next)
        roots.push_back(node->owner);
    return roots;
}
std::vector<Transform*> RootsBackward()
{
    std::vector<Transform*> roots;
    for (TransformRootListNode* node = g_Roots.previous; node != &g_Roots && roots.size() < 16; node = node->previous)
        roots.insert(roots.begin(), node->owner);
    return roots;
}

// A root that leaves the list, first, in the middle or last, leaves its neighbours linked to each
// other both ways, so that the next root joins at the end.
TEST_F(TransformSceneRootsTest, ARootLeavingAnyPlaceOfTheListLeavesItLinkedBothWays)
{
    for (size_t leaving = 0; leaving < 3; ++leaving)
    {
        std::vector<Transform*> roots;
        for (int i = 0; i < 3; ++i)
        {
            roots.push_back(NewTransform());
            roots.back()->AfterLoad(0);
        }
        ASSERT_EQ(roots, RootsForward());
        DestroyTree(roots[leaving]);
        roots.erase(roots.begin() + static_cast<std::ptrdiff_t>(leaving));
        EXPECT_EQ(roots, RootsForward()) << leaving;
        EXPECT_EQ(roots, RootsBackward()) << leaving;
        roots.push_back(NewTransform());
        roots.back()->AfterLoad(0);
        EXPECT_EQ(roots, RootsForward()) << leaving;
        EXPECT_EQ(roots, RootsBackward()) << leaving;
        for (Transform* root : roots)
            DestroyTree(root);
        EXPECT_EQ(&g_Roots, g_Roots.next);
        EXPECT_EQ(&g_Roots, g_Roots.previous);
    }
}

// A transform that takes another's place joins the replaced one's scene, leaving its own; when the
// replaced one belongs to no scene, the new one keeps the scene it has.
TEST_F(TransformSceneRootsTest, AReplacingRootJoinsTheSceneOfTheReplacedOneOnlyWhereThatOneHasAScene)
{
    struct Case
    {
        const char* what;
        bool replacedInScene;
        bool replacingInScene;
    };
    const Case cases[] = {
        {"the replaced one in the scene, the new one in none", true, false},
        {"both in the scene", true, true},
        {"the replaced one in none, the new one in the scene", false, true},
        {"neither in a scene", false, false},
    };
    for (const Case& c : cases)
    {
        Transform* replaced = NewTransform();
        Transform* replacing = NewTransform();
        if (c.replacedInScene)
            replaced->AfterLoad(0);
        if (c.replacingInScene)
            replacing->AfterLoad(0);
        ReplaceTransformInHierarchy(*replaced, *replacing, true);
        const bool inScene = c.replacedInScene || c.replacingInScene;
        EXPECT_EQ(inScene ? kScene : nullptr, replacing->GetRootScene()) << c.what;
        EXPECT_EQ(inScene, TransformTestAccess::SceneRootLink(*replacing).IsLinked()) << c.what;
        DestroyTree(replaced);
        EXPECT_EQ(inScene ? std::vector<Transform*>{replacing} : std::vector<Transform*>{}, RootsForward()) << c.what;
        EXPECT_EQ(RootsForward(), RootsBackward()) << c.what;
        DestroyTree(replacing);
        EXPECT_EQ(&g_Roots, g_Roots.next);
    }
}

// While a scene's load completes, a root read from its file is its own; a root that code makes
// meanwhile, or that is read with no completion under way, goes where roots always went.
TEST_F(TransformSceneRootsTest, ARootReadDuringACompletionJoinsTheSceneBeingCompleted)
{
    struct Case
    {
        bool completing;
        int32_t mode;
        RuntimeScene* expected;
    };
    const Case cases[] = {
        {true, kAfterLoadFromSerializedFile, kCompletedScene},
        {true, kAfterLoadCreatedByCode, kScene},
        {true, kAfterLoadChangedInPlace, kScene},
        {false, kAfterLoadFromSerializedFile, kScene},
    };
    for (const Case& c : cases)
    {
        g_Completing = c.completing;
        Transform* root = NewTransform();
        Transform* child = NewTransform();
        Link(*root, *child);
        root->AfterLoad(c.mode);
        child->AfterLoad(c.mode);
        EXPECT_EQ(c.expected, root->GetRootScene()) << "completing " << c.completing << ", mode " << c.mode;
        EXPECT_FALSE(TransformTestAccess::SceneRootLink(*child).IsLinked());
        DestroyTree(root);
    }
    EXPECT_EQ(&g_Roots, g_Roots.next);
}

// Once the scene manager is gone, a root that leaves its scene keeps no trace of it: made a root
// again later, it belongs to no scene.
TEST_F(TransformSceneRootsTest, ARootLeavingItsSceneWithoutTheSceneManagerForgetsTheScene)
{
    Transform* moved = NewTransform();
    moved->AfterLoad(0);
    Transform* other = NewTransform();
    other->AfterLoad(0);
    ASSERT_EQ(kScene, moved->GetRootScene());
    RemoveRoot(*other, 0);

    SetTransformSceneFunctions({});
    ASSERT_TRUE(moved->SetParent(other, KeepLocalPose));
    EXPECT_FALSE(TransformTestAccess::SceneRootLink(*moved).IsLinked());
    ASSERT_TRUE(moved->SetParent(nullptr, KeepLocalPose));

    EXPECT_EQ(nullptr, moved->GetRootScene());
    EXPECT_EQ(nullptr, other->GetRootScene());
    DestroyTree(moved);
    DestroyTree(other);
}
}

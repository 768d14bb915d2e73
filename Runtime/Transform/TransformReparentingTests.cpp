#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace TransformTestFixtures;

namespace
{
Quaternionf AxisAngleQ(const Vector3f& axis, float radians)
{
    const Vector3f n = Normalize(axis);
    const float s = std::sin(radians * 0.5f);
    return Quaternionf(n.x * s, n.y * s, n.z * s, std::cos(radians * 0.5f));
}

// A root named after `name` with named, attached children: "<name>0", "<name>1", ...
struct NamedTree
{
    Transform* root;
    std::vector<Transform*> children;
};

NamedTree BuildNamedTree(const char* name, int childCount, bool active = true)
{
    NamedTree tree{NewTransform(), {}};
    Attach(*tree.root, name, active);
    for (int i = 0; i < childCount; ++i)
    {
        Transform* child = NewTransform(Vector3f(static_cast<float>(i), 0, 0));
        Attach(*child, (std::string(name) + std::to_string(i)).c_str(), active);
        Link(*tree.root, *child);
        tree.children.push_back(child);
    }
    tree.root->BuildHierarchy();
    return tree;
}

TEST(TransformChildOrder, SetSiblingIndexMovesTheChildAndItsSubtreeInTheChain)
{
    NamedTree tree = BuildNamedTree("P", 3);
    Transform* grandchild = NewTransform();
    Attach(*grandchild, "G");
    Link(*tree.children[0], *grandchild);
    tree.root->BuildHierarchy();
    Transform* a = tree.children[0];
    Transform* b = tree.children[1];
    Transform* c = tree.children[2];

    struct Case
    {
        Transform* moved;
        uint32_t index;
        std::vector<Transform*> children;
    };
    const Case cases[] = {
        {a, 100, {b, c, a}},
        {a, 0, {a, b, c}},
        {c, 1, {a, c, b}},
        {b, 0xFFFFFFFFu, {a, c, b}},
        {b, 2147483647u, {a, c, b}},
        {b, 0, {b, a, c}},
    };
    for (const Case& k : cases)
    {
        k.moved->SetSiblingIndex(k.index, false);
        const dynamic_array<Transform*>& children = tree.root->GetChildren();
        ASSERT_EQ(children.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(children[i], k.children[i]) << "index " << k.index;
        ExpectHierarchyConsistent(*tree.root->GetHierarchy());
    }
    EXPECT_EQ(a->GetSiblingIndex(), 1);
    EXPECT_EQ(b->GetPreviousSibling(), nullptr);
    EXPECT_EQ(a->GetPreviousSibling(), b);
    EXPECT_EQ(tree.root->GetSiblingIndex(), 0);
    EXPECT_EQ(*tree.root->FindChildEntry(c), c);
    EXPECT_EQ(tree.root->FindChildEntry(grandchild), tree.root->GetChildren().end());
    DestroyTree(tree.root);
}

TEST(TransformChildOrder, NotifyingReorderReportsSiblingOrderAndTellsTheParent)
{
    TransformMessageScope messages;
    NamedTree tree = BuildNamedTree("P", 3);
    TransformMessageScope::Messages().clear();
    tree.children[0]->SetSiblingIndex(0, true);
    EXPECT_TRUE(TransformMessageScope::Messages().empty());

    tree.children[0]->SetSiblingIndex(2, true);
    const std::vector<TransformMessage> expected = {{tree.children[0], "OnTransformChanged", 0x100},
                                                    {tree.root, "OnTransformChildrenChanged", 0}};
    EXPECT_EQ(TransformMessageScope::Messages(), expected);
    DestroyTree(tree.root);
}

TEST(TransformChildOrder, MoveAfterSiblingPlacesTheTransformRightAfterIt)
{
    NamedTree tree = BuildNamedTree("P", 4);
    NamedTree other = BuildNamedTree("Q", 1);
    Transform* a = tree.children[0];
    Transform* b = tree.children[1];
    Transform* c = tree.children[2];
    Transform* d = tree.children[3];
    a->MoveAfterSibling(c, false);
    EXPECT_EQ(std::vector<Transform*>(tree.root->GetChildren().begin(), tree.root->GetChildren().end()),
              (std::vector<Transform*>{b, c, a, d}));
    d->MoveAfterSibling(b, false);
    EXPECT_EQ(std::vector<Transform*>(tree.root->GetChildren().begin(), tree.root->GetChildren().end()),
              (std::vector<Transform*>{b, d, c, a}));
    a->MoveAfterSibling(nullptr, false);
    EXPECT_EQ(tree.root->GetChildren()[0], a);
    // A sibling of another parent, or the transform itself, changes nothing.
    a->MoveAfterSibling(other.children[0], false);
    a->MoveAfterSibling(a, false);
    EXPECT_EQ(tree.root->GetChildren()[0], a);
    ExpectHierarchyConsistent(*tree.root->GetHierarchy());
    DestroyTree(tree.root);
    DestroyTree(other.root);
}

TEST(TransformChildOrder, RemoveFromParentFreesTheSubtreeNodesForReuse)
{
    TransformMessageScope messages;
    NamedTree tree = BuildNamedTree("P", 3);
    Transform* removed = tree.children[1];
    TransformMessageScope::Messages().clear();
    removed->RemoveFromParent(1);
    EXPECT_EQ(tree.root->GetChildrenCount(), 2u);
    EXPECT_EQ(removed->GetParent(), tree.root);
    TransformHierarchy& h = *tree.root->GetHierarchy();
    EXPECT_EQ(h.subtreeSize[0], 3u);
    EXPECT_EQ(h.freeListHead, removed->GetNodeIndex());
    const std::vector<TransformMessage> expected = {{tree.root, "OnTransformChildrenChanged", 0}};
    EXPECT_EQ(TransformMessageScope::Messages(), expected);
    ExpectHierarchyConsistent(h);
    GameObject* gameObject = removed->GetGameObject();
    DestroyObjectNow(removed);
    DestroyObjectNow(gameObject);
    DestroyTree(tree.root);
}

TEST(TransformLookup, RootDepthAncestryAndPaths)
{
    NamedTree tree = BuildNamedTree("Alpha", 1);
    Transform* beta = tree.children[0];
    Transform* gamma = NewTransform();
    Attach(*gamma, "Gamma");
    TransformTestAccess::Father(*gamma) = beta;
    TransformTestAccess::Children(*beta).push_back(gamma);
    tree.root->BuildHierarchy();

    EXPECT_EQ(gamma->GetRoot(), tree.root);
    EXPECT_EQ(tree.root->GetRoot(), tree.root);
    EXPECT_EQ(gamma->GetDepth(), 2);
    EXPECT_TRUE(gamma->IsChildOf(gamma));
    EXPECT_TRUE(gamma->IsChildOf(tree.root));
    EXPECT_FALSE(tree.root->IsChildOf(gamma));
    EXPECT_FALSE(gamma->IsChildOf(nullptr));
    EXPECT_STREQ(BuildTransformPathFromRoot(gamma, tree.root).c_str(), "Alpha0/Gamma");
    EXPECT_STREQ(BuildTransformPathFromRoot(gamma, nullptr).c_str(), "Alpha/Alpha0/Gamma");
    EXPECT_STREQ(BuildTransformPathFromRoot(gamma, gamma).c_str(), "");

    InlineString path;
    AppendPathComponent(path, "One");
    EXPECT_STREQ(path.c_str(), "One");
    AppendPathComponent(path, "Two");
    EXPECT_STREQ(path.c_str(), "One/Two");

    EXPECT_EQ(tree.root->FindDescendantByName("Alpha"), tree.root);
    EXPECT_EQ(tree.root->FindDescendantByName("Gamma"), gamma);
    EXPECT_EQ(tree.root->FindDescendantByName("Nope"), nullptr);
    DestroyTree(tree.root);
}

TEST(TransformLookup, FindDescendantByNameSearchesEachChildSubtreeBeforeTheNext)
{
    NamedTree tree = BuildNamedTree("R", 2);
    Transform* deep = NewTransform();
    Attach(*deep, "R1");
    Link(*tree.children[0], *deep);
    tree.root->BuildHierarchy();
    // "R1" names both the second child and a grandchild under the first: the grandchild comes first.
    EXPECT_EQ(tree.root->FindDescendantByName("R1"), deep);
    DestroyTree(tree.root);
}

TEST(TransformLookup, FindWalksNamesParentsAndTheFirstMatchingBranch)
{
    NamedTree tree = BuildNamedTree("Top", 0);
    Transform* a1 = NewTransform();
    Transform* a2 = NewTransform();
    Transform* b = NewTransform();
    Transform* x = NewTransform();
    Transform* dots = NewTransform();
    Attach(*a1, "a");
    Attach(*a2, "a");
    Attach(*b, "b");
    Attach(*x, "x");
    Attach(*dots, "..z");
    Link(*tree.root, *a1);
    Link(*tree.root, *a2);
    Link(*a2, *b);
    Link(*tree.root, *x);
    Link(*tree.root, *dots);
    tree.root->BuildHierarchy();

    struct Case
    {
        Transform* from;
        const char* path;
        Transform* expected;
    };
    const Case cases[] = {
        {tree.root, "a/b", b},   {tree.root, "", tree.root}, {a1, "../x", x},       {tree.root, "..", nullptr},
        {a1, "..", tree.root},   {b, "../../x", x},          {tree.root, "a", a1},  {tree.root, "ab", nullptr},
        {tree.root, "..z", dots}, {tree.root, "a/c", nullptr}, {tree.root, "/Top/x", x}, {tree.root, "b", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.from->Find(c.path, false), c.expected) << c.path;
    DestroyTree(tree.root);
}

TEST(TransformLookup, FindGivesUpBeyondTwoThousandLevelsAndRecovers)
{
    Transform* root = NewTransform();
    Attach(*root, "root");
    std::vector<Transform*> chain{root};
    for (int i = 0; i < 2001; ++i)
    {
        Transform* t = NewTransform();
        Attach(*t, "a", false);
        Link(*chain.back(), *t);
        chain.push_back(t);
    }
    std::string path2000 = "a";
    for (int i = 1; i < 2000; ++i)
        path2000 += "/a";
    const std::string path2001 = path2000 + "/a";
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        EXPECT_EQ(root->Find(path2001.c_str(), false), nullptr);
        EXPECT_EQ(root->Find(path2000.c_str(), false), chain[2000]);
        EXPECT_EQ(root->Find("a", false), chain[1]);
    }
    // No hierarchy was built: these transforms own nothing but their links.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        GameObject* gameObject = (*it)->GetGameObject();
        TransformTestAccess::Children(**it).clear();
        TransformTestAccess::Father(**it) = nullptr;
        DestroyObjectNow(*it);
        DestroyObjectNow(gameObject);
    }
}

TEST(TransformLookup, FindFromRootsMatchesWholeNamesAndActiveFirstLevels)
{
    TransformMessageScope messages;  // owns the active game-object lists
    NamedTree alpha = BuildNamedTree("Alpha", 0);
    Transform* beta = NewTransform();
    Transform* gamma = NewTransform();
    Attach(*beta, "Beta");
    Attach(*gamma, "Gamma", false);
    Link(*alpha.root, *beta);
    Link(*beta, *gamma);
    alpha.root->BuildHierarchy();
    // A second game object named Alpha below another root.
    NamedTree holder = BuildNamedTree("Holder", 0);
    Transform* innerAlpha = NewTransform();
    Attach(*innerAlpha, "Alpha");
    Transform* innerBeta = NewTransform();
    Attach(*innerBeta, "Beta");
    Link(*holder.root, *innerAlpha);
    Link(*innerAlpha, *innerBeta);
    holder.root->BuildHierarchy();

    EXPECT_EQ(FindTransformFromRoots("/Alpha/Beta"), beta);
    EXPECT_EQ(FindTransformFromRoots("/Alpha/Beta/Gamma"), gamma);
    EXPECT_EQ(FindTransformFromRoots("/Holder/Alpha/Beta"), innerBeta);
    EXPECT_EQ(FindTransformFromRoots("AlphaBeta/x"), nullptr);
    EXPECT_EQ(FindTransformFromRoots("/"), nullptr);
    EXPECT_EQ(FindTransformFromRoots(""), nullptr);
    EXPECT_EQ(MatchRootAndFind("Alpha/Beta", innerAlpha->GetGameObject(), true), nullptr);
    EXPECT_EQ(MatchRootAndFind("Alpha/Beta", innerAlpha->GetGameObject(), false), innerBeta);
    EXPECT_EQ(MatchRootAndFind("Alpha", alpha.root->GetGameObject(), true), alpha.root);
    // Without the leading slash any active game object of that name matches; the first in list
    // order wins, and both are Alpha/Beta.
    Transform* found = FindTransformFromRoots("Alpha/Beta");
    EXPECT_TRUE(found == beta || found == innerBeta);
    // The first level below the match must be active.
    static_cast<TransformTestGameObject*>(beta->GetGameObject())->SetSelfActiveFlag(false);
    static_cast<TransformTestGameObject*>(beta->GetGameObject())->ComputeActiveInHierarchy();
    EXPECT_EQ(alpha.root->Find("Beta", true), nullptr);
    EXPECT_EQ(alpha.root->Find("Beta", false), beta);
    DestroyTree(alpha.root);
    DestroyTree(holder.root);
}

TEST(TransformReparenting, SameParentSendsNothingAndCyclesAreRefusedSilently)
{
    TransformMessageScope messages;
    ObjectTestFixtures::SilencedConsole quiet;
    GameObjectTestFixtures::EntryLog log;
    NamedTree tree = BuildNamedTree("P", 2);
    Transform* grandchild = NewTransform();
    Attach(*grandchild, "G");
    Link(*tree.children[0], *grandchild);
    tree.root->BuildHierarchy();
    TransformMessageScope::Messages().clear();

    EXPECT_TRUE(tree.children[0]->SetParent(tree.root, KeepWorldPose));
    EXPECT_TRUE(tree.root->SetParent(nullptr, KeepWorldPose));
    EXPECT_FALSE(tree.root->SetParent(tree.root, KeepWorldPose));
    EXPECT_FALSE(tree.root->SetParent(grandchild, KeepLocalPose));
    EXPECT_FALSE(tree.children[0]->SetParent(grandchild, KeepLocalPose));
    EXPECT_TRUE(TransformMessageScope::Messages().empty());
    EXPECT_TRUE(GameObjectTestFixtures::EntryLog::Entries().empty());
    ExpectHierarchyConsistent(*tree.root->GetHierarchy());
    DestroyTree(tree.root);
}

TEST(TransformReparenting, ActivationOfEitherParentRefusesWithOneError)
{
    ObjectTestFixtures::SilencedConsole quiet;
    NamedTree from = BuildNamedTree("From", 1);
    NamedTree to = BuildNamedTree("To", 0);
    Transform* moved = from.children[0];
    for (Transform* busy : {from.root, to.root})
    {
        GameObjectTestFixtures::EntryLog log;
        auto* gameObject = static_cast<TransformTestGameObject*>(busy->GetGameObject());
        gameObject->SetActivationState(kDeactivatingChildren);
        EXPECT_FALSE(moved->SetParent(to.root, KeepWorldPose));
        gameObject->SetActivationState(0);
        const std::vector<GameObjectTestFixtures::LoggedEntry> expected = {
            {"Cannot change GameObject hierarchy while activating or deactivating the parent.", kLogModeError,
             moved->GetInstanceID()}};
        EXPECT_EQ(GameObjectTestFixtures::EntryLog::Entries(), expected);
        EXPECT_EQ(moved->GetParent(), from.root);
    }
    static_cast<TransformTestGameObject*>(to.root->GetGameObject())->FlagBeingDestroyed();
    EXPECT_FALSE(moved->SetParent(to.root, KeepWorldPose));
    EXPECT_EQ(moved->GetParent(), from.root);
    DestroyTree(from.root);
    DestroyTree(to.root);
}

TEST(TransformReparenting, RootMovesUnderAnotherHierarchyGrowingItFirst)
{
    // A root with 3 nodes under a transform whose hierarchy has 5 used nodes and capacity 6.
    NamedTree target = BuildNamedTree("T", 4);
    target.root->SetHierarchyCapacity(6);
    NamedTree moved = BuildNamedTree("M", 2);
    ASSERT_EQ(target.root->GetHierarchyCount(), 5u);
    ASSERT_EQ(target.root->GetHierarchyCapacity(), 6u);
    Transform* newParent = target.children[1];
    EXPECT_TRUE(moved.root->SetParent(newParent, KeepLocalPose));
    TransformHierarchy& h = *target.root->GetHierarchy();
    EXPECT_EQ(h.nodeCapacity, 16u);
    EXPECT_EQ(h.subtreeSize[0], 8u);
    EXPECT_EQ(newParent->GetChildren().back(), moved.root);
    EXPECT_EQ(moved.root->GetHierarchy(), &h);
    EXPECT_EQ(moved.children[1]->GetHierarchy(), &h);
    // Spliced right after the new parent's last descendant (the parent itself, a leaf).
    EXPECT_EQ(h.nextInOrder[newParent->GetNodeIndex()], moved.root->GetNodeIndex());
    EXPECT_EQ(h.parentOf[moved.children[0]->GetNodeIndex()], moved.root->GetNodeIndex());
    // Keep local pose: the local values are those it had as a root.
    EXPECT_EQ(moved.children[1]->GetLocalPosition(), Vector3f(1, 0, 0));
    ExpectHierarchyConsistent(h);
    DestroyTree(target.root);
}

TEST(TransformReparenting, MovesWithinAndAcrossHierarchiesKeepEveryInvariant)
{
    NamedTree left = BuildNamedTree("L", 3);
    NamedTree right = BuildNamedTree("R", 2);
    Transform* leaf = NewTransform();
    Attach(*leaf, "Leaf");
    Link(*left.children[0], *leaf);
    left.root->BuildHierarchy();

    // Inside one hierarchy: the first child's subtree moves under the last child.
    EXPECT_TRUE(left.children[0]->SetParent(left.children[2], KeepLocalPose));
    ExpectHierarchyConsistent(*left.root->GetHierarchy());
    EXPECT_EQ(left.children[0]->GetDepth(), 2);

    // Across hierarchies: the freed nodes return to the source's free list.
    const uint32_t before = left.root->GetHierarchyCount();
    EXPECT_TRUE(left.children[0]->SetParent(right.children[0], KeepLocalPose));
    EXPECT_EQ(left.root->GetHierarchyCount(), before - 2);
    EXPECT_EQ(leaf->GetHierarchy(), right.root->GetHierarchy());
    ExpectHierarchyConsistent(*left.root->GetHierarchy());
    ExpectHierarchyConsistent(*right.root->GetHierarchy());

    // And back, reusing the freed nodes without growing.
    const uint32_t capacity = left.root->GetHierarchyCapacity();
    EXPECT_TRUE(left.children[0]->SetParent(left.root, KeepLocalPose));
    EXPECT_EQ(left.root->GetHierarchyCapacity(), capacity);
    ExpectHierarchyConsistent(*left.root->GetHierarchy());
    ExpectHierarchyConsistent(*right.root->GetHierarchy());
    DestroyTree(left.root);
    DestroyTree(right.root);
}

TEST(TransformReparenting, KeepWorldPoseSurvivesARotatedScaledParent)
{
    Transform* from = NewTransform(Vector3f(1, 2, 3), AxisAngleQ(Vector3f(0, 1, 0), 0.8f), Vector3f(2, 2, 2));
    Transform* child = NewTransform(Vector3f(1, 0, 0), AxisAngleQ(Vector3f(1, 0, 0), 0.3f), Vector3f(1, 1.5f, 1));
    Link(*from, *child);
    from->BuildHierarchy();
    Transform* to = NewTransform(Vector3f(-5, 0, 0));
    to->BuildHierarchy();

    const Vector3f position = child->GetPosition();
    const Quaternionf rotation = child->GetRotation();
    const Vector3f lossy = child->GetLossyScale();
    const Matrix4x4f matrix = child->GetLocalToWorldMatrix();
    EXPECT_TRUE(child->SetParent(to, KeepWorldPose));
    EXPECT_TRUE(CompareApproximately(child->GetPosition(), position, 1e-5f));
    EXPECT_TRUE(CompareApproximately(child->GetRotation(), rotation, 1e-5f));
    EXPECT_TRUE(CompareApproximately(child->GetLossyScale(), lossy, 1e-5f));
    const Matrix4x4f after = child->GetLocalToWorldMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(after.m_Data[i], matrix.m_Data[i], 1e-5f);
    EXPECT_TRUE(CompareApproximately(child->GetLocalScale(), Vector3f(2, 3, 2), 1e-5f));

    // Keep local pose leaves the local values alone.
    const Vector3f local = child->GetLocalPosition();
    EXPECT_TRUE(child->SetParent(from, KeepLocalPose));
    EXPECT_EQ(child->GetLocalPosition(), local);
    DestroyTree(from);
    DestroyTree(to);
}

TEST(TransformReparenting, HandlerThatReparentsTheNewParentUnderTheMovedTransformIsRefusedAfterwards)
{
    TransformMessageScope messages;
    NamedTree moved = BuildNamedTree("M", 1);
    NamedTree target = BuildNamedTree("T", 0);
    bool reparented = false;
    TransformMessageScope::Hook() = [&](const TransformMessage& m) {
        if (m.name == "OnBeforeTransformParentChanged" && m.receiver == moved.root && !reparented)
        {
            reparented = true;
            EXPECT_TRUE(target.root->SetParent(moved.children[0], KeepLocalPose));
        }
    };
    EXPECT_FALSE(moved.root->SetParent(target.root, KeepLocalPose));
    TransformMessageScope::Hook() = nullptr;
    EXPECT_TRUE(reparented);
    EXPECT_EQ(target.root->GetParent(), moved.children[0]);
    EXPECT_EQ(moved.root->GetParent(), nullptr);
    ExpectHierarchyConsistent(*moved.root->GetHierarchy());
    DestroyTree(moved.root);
}

TEST(TransformReparenting, HandlerThatDestroysTheNewParentMakesTheMoveRefuse)
{
    TransformMessageScope messages;
    NamedTree moved = BuildNamedTree("M", 1);
    NamedTree target = BuildNamedTree("T", 0);
    Transform* doomed = target.root;
    TransformMessageScope::Hook() = [&](const TransformMessage& m) {
        if (m.name == "OnBeforeTransformParentChanged" && m.receiver == moved.root && doomed != nullptr)
        {
            Transform* victim = doomed;
            doomed = nullptr;
            DestroyTree(victim);
        }
    };
    EXPECT_FALSE(moved.root->SetParent(target.root, KeepLocalPose));
    TransformMessageScope::Hook() = nullptr;
    EXPECT_EQ(doomed, nullptr);
    EXPECT_EQ(moved.root->GetParent(), nullptr);
    EXPECT_EQ(moved.root->GetNodeIndex(), 0);
    ExpectHierarchyConsistent(*moved.root->GetHierarchy());
    DestroyTree(moved.root);
}
}

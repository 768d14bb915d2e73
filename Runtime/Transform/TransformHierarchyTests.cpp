#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace TransformTestFixtures;

namespace
{

TEST(TransformHierarchyStorage, CreateChainsEverySlotIntoTheFreeList)
{
    TransformHierarchy* one = TransformHierarchy::Create(1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->nodeCapacity, 1u);
    EXPECT_EQ(one->freeListHead, 0);
    EXPECT_EQ(one->nextInOrder[0], -1);
    EXPECT_EQ(one->prevInOrder[0], -1);
    EXPECT_EQ(one->dispatchQueueIndex, -1);
    EXPECT_EQ(one->combinedSystemChanges, 0u);
    one->CutChainAfter(0);
    EXPECT_EQ(one->freeListHead, -1);
    TransformHierarchy::Destroy(one);

    TransformHierarchy* four = TransformHierarchy::Create(4);
    ASSERT_NE(four, nullptr);
    const int32_t expectedNext[] = {1, 2, 3, -1};
    const int32_t expectedPrev[] = {-1, 0, 1, 2};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(four->nextInOrder[i], expectedNext[i]);
        EXPECT_EQ(four->prevInOrder[i], expectedPrev[i]);
    }
    four->CutChainAfter(1);
    EXPECT_EQ(four->freeListHead, 2);
    EXPECT_EQ(four->prevInOrder[2], -1);
    EXPECT_EQ(four->nextInOrder[1], -1);
    TransformHierarchy::Destroy(four);
    TransformHierarchy::Destroy(nullptr);
}

TEST(TransformHierarchyStorage, PoseArrayIsSixteenByteAlignedInsideOneBlock)
{
    TransformHierarchy* h = TransformHierarchy::Create(5);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h->localPoses) % 16, 0u);
    // Every array lies after the header in the same block, in the stated order.
    const char* base = reinterpret_cast<const char*>(h);
    const char* arrays[] = {reinterpret_cast<const char*>(h->localPoses), reinterpret_cast<const char*>(h->parentOf),
                            reinterpret_cast<const char*>(h->subtreeSize),
                            reinterpret_cast<const char*>(h->messageInterestBits),
                            reinterpret_cast<const char*>(h->transformOf),
                            reinterpret_cast<const char*>(h->pendingMessageKinds),
                            reinterpret_cast<const char*>(h->scaleFlags), reinterpret_cast<const char*>(h->systemChanged),
                            reinterpret_cast<const char*>(h->systemInterest),
                            reinterpret_cast<const char*>(h->nextInOrder), reinterpret_cast<const char*>(h->prevInOrder)};
    const char* previous = base + sizeof(TransformHierarchy) - 1;
    for (const char* array : arrays)
    {
        EXPECT_GT(array, previous);
        previous = array;
    }
    EXPECT_EQ(offsetof(LocalPose, rotation), 16u);
    EXPECT_EQ(offsetof(LocalPose, scale), 32u);
    TransformHierarchy::Destroy(h);
}

TEST(TransformHierarchyStorage, ScaleFlagsClassifyUniformNonUniformAndMirroredScales)
{
    struct Case
    {
        Vector3f scale;
        int32_t flags;
    };
    const float negativeZero = -0.0f;
    const Case cases[] = {
        {{1, 1, 1}, 0},       {{2, 2, 2}, 1},    {{1, 2, 1}, 2},     {{-1, 1, 1}, 6},
        {{-1, -1, 1}, 2},     {{-2, -2, -2}, 6}, {{negativeZero, 1, 1}, 6},
        {{1.00005f, 1, 1}, 0}, {{2, 1, 2}, 2},    {{0.5f, 0.50005f, 0.5f}, 1},
    };
    TransformHierarchy* h = TransformHierarchy::Create(1);
    ASSERT_NE(h, nullptr);
    for (const Case& c : cases)
    {
        h->SetLocalPose(0, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), c.scale);
        EXPECT_EQ(h->scaleFlags[0], c.flags) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
        EXPECT_EQ(h->ComputeScaleFlags(0), c.flags);
    }
    TransformHierarchy::Destroy(h);
}

TEST(TransformHierarchyStorage, CombinedScaleFlagsAccumulateAndTrackMirrorParity)
{
    struct Case
    {
        Vector3f parent;
        Vector3f child;
        int32_t combined;
    };
    const Case cases[] = {
        {{1, 2, 1}, {2, 2, 2}, 2},    // uniform child under non-uniform parent
        {{-1, 1, 1}, {1, -1, 1}, 2},  // two mirrors cancel
        {{-1, 1, 1}, {1, 1, 1}, 6},   // one mirror on the chain
        {{3, 3, 3}, {2, 2, 2}, 1},
        {{1, 1, 1}, {1, 1, 1}, 0},
    };
    for (const Case& c : cases)
    {
        Transform* root = NewTransform(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), c.parent);
        Transform* child = NewTransform(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), c.child);
        Link(*root, *child);
        root->BuildHierarchy();
        EXPECT_EQ(child->GetCombinedScaleFlags(), c.combined);
        DestroyTree(root);
    }
}

TEST(TransformHierarchyStorage, MarkChangedFiltersByInterestAndReachesTheWholeSubtree)
{
    Transform* root = NewTransform();
    Transform* a = NewTransform();
    Transform* b = NewTransform();
    Transform* c = NewTransform();
    Link(*root, *a);
    Link(*a, *b);
    Link(*root, *c);
    root->BuildHierarchy();
    TransformHierarchy& h = *root->GetHierarchy();
    for (uint32_t i = 0; i < 4; ++i)
    {
        h.systemChanged[i] = 0;
        h.systemInterest[i] = 0x4;
    }
    h.combinedSystemChanges = 0;
    h.systemInterest[b->GetNodeIndex()] = 0x4 | 0x8;

    h.MarkChanged(a->GetNodeIndex(), 0x8 | 0x10);
    EXPECT_EQ(h.systemChanged[b->GetNodeIndex()], 0x8u);
    EXPECT_EQ(h.systemChanged[a->GetNodeIndex()], 0u);
    EXPECT_EQ(h.combinedSystemChanges, 0x8u);

    h.combinedSystemChanges = 0;
    h.systemChanged[b->GetNodeIndex()] = 0;
    h.MarkChanged(0, 0x10);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(h.systemChanged[i], 0u);
    EXPECT_EQ(h.combinedSystemChanges, 0u);

    h.MarkChanged(a->GetNodeIndex(), 0x4);
    EXPECT_EQ(h.systemChanged[a->GetNodeIndex()], 0x4u);
    EXPECT_EQ(h.systemChanged[b->GetNodeIndex()], 0x4u);
    EXPECT_EQ(h.systemChanged[c->GetNodeIndex()], 0u);
    EXPECT_EQ(h.systemChanged[0], 0u);

    h.MarkChangedUpwards(b->GetNodeIndex(), 0x8 | 0x4);
    EXPECT_EQ(h.systemChanged[0], 0x4u);
    EXPECT_EQ(h.systemChanged[c->GetNodeIndex()], 0u);
    EXPECT_EQ(h.systemChanged[b->GetNodeIndex()], 0xCu);

    h.SetSystemChanged(c->GetNodeIndex(), 0x80, true);
    EXPECT_EQ(h.systemChanged[c->GetNodeIndex()], 0x80u);
    EXPECT_NE(h.combinedSystemChanges & 0x80u, 0u);
    h.SetSystemChanged(c->GetNodeIndex(), 0x80, false);
    EXPECT_EQ(h.systemChanged[c->GetNodeIndex()], 0u);
    EXPECT_NE(h.combinedSystemChanges & 0x80u, 0u);
    DestroyTree(root);
}

TEST(TransformHierarchyStorage, CopyIntoExactlyEnoughFreeNodesEmptiesTheFreeList)
{
    Transform* source = NewTransform(Vector3f(1, 2, 3));
    Transform* child = NewTransform(Vector3f(4, 5, 6), Quaternionf(0, 0, 0, 1), Vector3f(-1, 1, 1));
    Link(*source, *child);
    source->BuildHierarchy();
    TransformHierarchy& from = *source->GetHierarchy();
    from.systemInterest[1] = 0x3;
    from.systemChanged[1] = 0x1;
    from.SetMessageInterest(1, true);
    from.pendingMessageKinds[1] = 0x2;

    TransformHierarchy* to = TransformHierarchy::Create(3);
    ASSERT_NE(to, nullptr);
    to->CutChainAfter(0);
    to->combinedSystemChanges = 0;
    int32_t first = -1, last = -1;
    from.CopySubtreeInto(0, *to, first, last, 0x2, false);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 2);
    EXPECT_EQ(to->freeListHead, -1);
    EXPECT_EQ(to->nextInOrder[2], -1);
    EXPECT_EQ(to->localPoses[2].position, Vector3f(4, 5, 6));
    EXPECT_EQ(to->scaleFlags[2], 6);
    EXPECT_EQ(to->subtreeSize[1], 2u);
    EXPECT_EQ(to->transformOf[2], child);
    EXPECT_TRUE(to->GetMessageInterest(2));
    EXPECT_EQ(to->pendingMessageKinds[2], 0);
    // Keep mode: interest kept, the mask's interested bits added to the changes.
    EXPECT_EQ(to->systemInterest[2], 0x3u);
    EXPECT_EQ(to->systemChanged[2], 0x3u);
    EXPECT_NE(to->combinedSystemChanges & 0x3u, 0u);

    int32_t resetFirst = -1;
    TransformHierarchy* fresh = TransformHierarchy::Create(4);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(from.CopySubtreeToNew(0, *fresh, 0x20, true), -1);
    resetFirst = fresh->freeListHead;
    EXPECT_EQ(resetFirst, 2);
    EXPECT_EQ(fresh->nextInOrder[1], -1);
    EXPECT_EQ(fresh->systemInterest[1], 0x20u);
    EXPECT_EQ(fresh->systemChanged[1], 0x20u);
    TransformHierarchy::Destroy(fresh);
    TransformHierarchy::Destroy(to);
    DestroyTree(source);
}

TEST(TransformHierarchyStorage, HierarchyCapacityReallocatesExactlyAndGrowsToTwiceTheNeed)
{
    Transform* root = NewTransform();
    Transform* kids[4];
    for (Transform*& kid : kids)
    {
        kid = NewTransform();
        Link(*root, *kid);
    }
    root->BuildHierarchy();
    EXPECT_EQ(root->GetHierarchyCapacity(), 5u);
    EXPECT_EQ(root->GetHierarchyCount(), 5u);
    const TransformHierarchy* before = root->GetHierarchy();
    root->SetHierarchyCapacity(5);
    EXPECT_EQ(root->GetHierarchy(), before);
    root->ReserveHierarchyNodes(0);
    EXPECT_EQ(root->GetHierarchy(), before);

    TransformHierarchy& old = *root->GetHierarchy();
    old.SetSystemChanged(kids[2]->GetNodeIndex(), 0x40, true);
    root->ReserveHierarchyNodes(1);
    EXPECT_EQ(root->GetHierarchyCapacity(), 12u);
    EXPECT_EQ(root->GetHierarchyCount(), 5u);
    ExpectHierarchyConsistent(*root->GetHierarchy());
    EXPECT_EQ(root->GetHierarchy()->systemChanged[kids[2]->GetNodeIndex()] & 0x40u, 0x40u);
    for (Transform* kid : kids)
        EXPECT_EQ(kid->GetHierarchy(), root->GetHierarchy());

    root->SetHierarchyCapacity(7);
    EXPECT_EQ(root->GetHierarchyCapacity(), 7u);
    ExpectHierarchyConsistent(*root->GetHierarchy());
    DestroyTree(root);
}

TEST(TransformHierarchyBuilding, BuildingFromALeafNumbersTheWholeTreeDepthFirst)
{
    Transform* root = NewTransform(Vector3f(1, 0, 0));
    Transform* a = NewTransform(Vector3f(2, 0, 0));
    Transform* a1 = NewTransform(Vector3f(3, 0, 0));
    Transform* b = NewTransform(Vector3f(4, 0, 0));
    Link(*root, *a);
    Link(*a, *a1);
    Link(*root, *b);
    EXPECT_EQ(root->CountSubtreeTransforms(), 4u);
    a1->BuildHierarchy();
    TransformHierarchy* h = root->GetHierarchy();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->nodeCapacity, 4u);
    EXPECT_EQ(h->freeListHead, -1);
    EXPECT_EQ(h->subtreeSize[0], 4u);
    EXPECT_EQ(root->GetNodeIndex(), 0);
    EXPECT_EQ(a->GetNodeIndex(), 1);
    EXPECT_EQ(a1->GetNodeIndex(), 2);
    EXPECT_EQ(b->GetNodeIndex(), 3);
    EXPECT_EQ(b->GetLocalPosition(), Vector3f(4, 0, 0));
    // New nodes start with the hasChanged bit as their interest and their change.
    EXPECT_EQ(h->systemChanged[2], Transform::GetHasChangedMask());
    EXPECT_EQ(h->systemInterest[2], Transform::GetHasChangedMask());
    EXPECT_NE(Transform::GetHasChangedMask(), 0u);
    ExpectHierarchyConsistent(*h);

    // Rebuilding keeps what the nodes held, including poses set since.
    a->SetLocalPosition(Vector3f(9, 9, 9));
    b->BuildHierarchy();
    EXPECT_NE(root->GetHierarchy(), nullptr);
    EXPECT_EQ(a->GetLocalPosition(), Vector3f(9, 9, 9));
    ExpectHierarchyConsistent(*root->GetHierarchy());
    DestroyTree(root);
}

TEST(TransformHierarchyBuilding, ReleaseThenBuildReproducesTheLocalPoses)
{
    Transform* root = NewTransform(Vector3f(1, 2, 3), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(2, 1, 1));
    Transform* child = NewTransform(Vector3f(-1, 0, 5), Quaternionf(0.28f, 0, 0, 0.96f), Vector3f(1, -3, 1));
    Link(*root, *child);
    root->BuildHierarchy();
    child->SetLocalPosition(Vector3f(7, 8, 9));
    root->ReleaseHierarchy();
    EXPECT_EQ(root->GetHierarchy(), nullptr);
    EXPECT_EQ(child->GetHierarchy(), nullptr);
    EXPECT_EQ(TransformTestAccess::FieldPosition(*child), Vector3f(7, 8, 9));
    root->BuildHierarchy();
    EXPECT_EQ(child->GetLocalPosition(), Vector3f(7, 8, 9));
    EXPECT_EQ(child->GetLocalRotation(), Quaternionf(0.28f, 0, 0, 0.96f));
    EXPECT_EQ(child->GetLocalScale(), Vector3f(1, -3, 1));
    EXPECT_EQ(root->GetLocalScale(), Vector3f(2, 1, 1));
    DestroyTree(root);
}

TEST(TransformLoadRepair, NonFinitePoseValuesAreZeroedAndRotationsNormalised)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        Quaternionf storedRotation;
        Vector3f storedPosition;
        Quaternionf rotation;
        Vector3f position;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {1, 2, 3}, {0, 0, 0, 1}, {1, 2, 3}},
        {{0, 0, 0, 2}, {inf, 1, 2}, {0, 0, 0, 1}, {0, 1, 2}},
        {{nan, 0, 0, 1}, {1, -inf, nan}, {0, 0, 0, 1}, {1, 0, 0}},
        {{0, 3, 0, 4}, {0, 0, 0}, {0, 0.6f, 0, 0.8f}, {0, 0, 0}},
        {{0, 0, 0, 0.000001f}, {0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0}},
        // Short rotations away from the identity, so that the reset and the division differ: one of
        // length exactly at the limit is divided, one a step below it is reset.
        {{0, 1e-5f, 0, 0}, {0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0}},
        {{0, std::nextafter(1e-5f, 0.0f), 0, 0}, {0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0}},
        {{0, 0, 0.000001f, 0}, {0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        Transform* t = NewTransform(c.storedPosition, c.storedRotation, Vector3f(inf, 1, 1));
        t->CheckConsistency();
        EXPECT_TRUE(CompareApproximately(TransformTestAccess::FieldRotation(*t), c.rotation, 1e-6f));
        EXPECT_EQ(TransformTestAccess::FieldPosition(*t), c.position);
        EXPECT_EQ(TransformTestAccess::FieldScale(*t), Vector3f(0, 1, 1));
        DestroyObjectNow(t);
    }
}

TEST(TransformLoadRepair, BrokenChildListIsRepairedWithOneMessagePerFault)
{
    Transform* parent = NewTransform();
    Transform* a = NewTransform();
    Transform* b = NewTransform();
    Transform* other = NewTransform();
    TransformTestAccess::Father(*a) = parent;
    TransformTestAccess::Father(*b) = other;
    dynamic_array<Transform*>& children = TransformTestAccess::Children(*parent);
    children.push_back(a);
    children.push_back(nullptr);
    children.push_back(a);
    children.push_back(b);
    {
        ObjectTestFixtures::SilencedConsole quiet;
        GameObjectTestFixtures::EntryLog log;
        parent->CheckConsistency();
        ASSERT_EQ(children.size(), 1u);
        EXPECT_EQ(children[0], a);
        const std::vector<GameObjectTestFixtures::LoggedEntry> expected = {
            {"CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent",
             kLogModeError, a->GetInstanceID()},
            {"CheckConsistency: Transform child can't be loaded", kLogModeError, parent->GetInstanceID()},
            {"CheckConsistency: Transform child has another parent", kLogModeError, b->GetInstanceID()},
        };
        std::vector<GameObjectTestFixtures::LoggedEntry> transformEntries;
        for (const auto& entry : GameObjectTestFixtures::EntryLog::Entries())
            if (entry.message.rfind("CheckConsistency: Transform", 0) == 0)
                transformEntries.push_back(entry);
        EXPECT_EQ(transformEntries, expected);
    }
    // A child whose parent does not list it is appended there.
    Transform* orphan = NewTransform();
    TransformTestAccess::Father(*orphan) = parent;
    orphan->CheckConsistency();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[1], orphan);
    TransformTestAccess::Father(*b) = nullptr;
    DestroyObjectNow(orphan);
    DestroyObjectNow(a);
    DestroyObjectNow(b);
    DestroyObjectNow(other);
    TransformTestAccess::Children(*parent).clear();
    DestroyObjectNow(parent);
}

TEST(TransformLoadRepair, ParentLinksThatLoopAreCutSoThatBuildingTerminates)
{
    // a -> b -> c -> a, each listed by its parent: every check passes except the loop.
    Transform* a = NewTransform();
    Transform* b = NewTransform();
    Transform* c = NewTransform();
    Link(*a, *b);
    Link(*b, *c);
    Link(*c, *a);
    {
        ObjectTestFixtures::SilencedConsole quiet;
        GameObjectTestFixtures::EntryLog log;
        b->CheckConsistency();
        a->CheckConsistency();
        c->CheckConsistency();
        const std::vector<GameObjectTestFixtures::LoggedEntry> expected = {
            {"CheckConsistency: Transform parent chain loops back to the transform; detached it from its parent",
             kLogModeError, b->GetInstanceID()}};
        EXPECT_EQ(GameObjectTestFixtures::EntryLog::Entries(), expected);
    }
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(a->GetChildrenCount(), 0u);
    c->BuildHierarchy();
    ASSERT_NE(b->GetHierarchy(), nullptr);
    EXPECT_EQ(b->GetHierarchyCount(), 3u);
    ExpectHierarchyConsistent(*b->GetHierarchy());
    DestroyTree(b);
}

TEST(TransformLoadRepair, AfterLoadInPlacePushesThePoseFieldsAndReportsThem)
{
    TransformMessageScope messages;
    Transform* root = NewTransform(Vector3f(1, 0, 0));
    Transform* child = NewTransform();
    Link(*root, *child);
    GameObject* rootObject = Attach(*root, "Root");
    GameObject* childObject = Attach(*child, "Child");
    root->BuildHierarchy();
    TransformMessageScope::Messages().clear();

    TransformTestAccess::FieldPosition(*root) = Vector3f(5, 6, 7);
    root->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(root->GetLocalPosition(), Vector3f(1, 0, 0));
    EXPECT_TRUE(TransformMessageScope::Messages().empty());

    root->AfterLoad(kAfterLoadChangedInPlace);
    EXPECT_EQ(root->GetLocalPosition(), Vector3f(5, 6, 7));
    const std::vector<TransformMessage> expected = {{root, "OnTransformChanged", 0x8B},
                                                    {child, "OnTransformChanged", 0x9B}};
    EXPECT_EQ(TransformMessageScope::Named("OnTransformChanged"), expected);
    (void)rootObject;
    (void)childObject;
    DestroyTree(root);
}

TEST(TransformClass, RegistrationCarriesTheFactoryAndTheHasChangedSystem)
{
    const ClassRecord* record = FindClassByID(4);
    ASSERT_EQ(record, &g_TransformClassRecord);
    EXPECT_STREQ(record->className, "Transform");
    EXPECT_EQ(record->size, 112);
    EXPECT_EQ(record->base, &g_ComponentClassRecord);
    ASSERT_NE(record->factory, nullptr);
    Object* made = Object::CreateByFactory(record, 0, kMemBaseObject, kCreateAndRegister);
    ASSERT_NE(made, nullptr);
    Transform* t = static_cast<Transform*>(made);
    EXPECT_EQ(t->GetHierarchy(), nullptr);
    EXPECT_EQ(t->GetNodeIndex(), -1);
    EXPECT_EQ(t->GetParent(), nullptr);
    EXPECT_TRUE(t->IsDerivedFrom(g_ComponentClassRecord));
    DestroyObjectNow(made);

    ASSERT_NE(GetTransformChangeDispatch(), nullptr);
    const int32_t hasChanged = GetHasChangedSystemIndex();
    ASSERT_GE(hasChanged, 0);
    EXPECT_EQ(Transform::GetHasChangedMask(), 1u << hasChanged);
    EXPECT_EQ(GetTransformChangeDispatch()->GetExcludedSystems(), 1u << hasChanged);
}

TEST(TransformClass, MessageInterestFollowsTheGameObjectsCombinedMask)
{
    Transform* t = NewTransform();
    EXPECT_EQ(t->GetMessageInterest(), 0u);
    t->MessageInterestChanged(8);  // no hierarchy yet: nothing to update
    t->BuildHierarchy();
    TransformHierarchy& h = *t->GetHierarchy();
    EXPECT_FALSE(h.GetMessageInterest(0));
    t->MessageInterestChanged(8 | 1);
    EXPECT_TRUE(h.GetMessageInterest(0));
    t->MessageInterestChanged(1);
    EXPECT_FALSE(h.GetMessageInterest(0));
    DestroyTree(t);

    TransformMessageScope messages;
    Transform* listened = NewTransform();
    Attach(*listened, "L");
    EXPECT_EQ(listened->GetMessageInterest(), 8u);
    DestroyTree(listened);
}

TEST(TransformClass, NoScaleMatricesAreRigidAndInverse)
{
    Transform* parent = NewTransform(Vector3f(1, 2, 3), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(3, 1, 2));
    Transform* child = NewTransform(Vector3f(0, 1, 0), Quaternionf(0.28f, 0, 0, 0.96f), Vector3f(5, 5, 5));
    Link(*parent, *child);
    parent->BuildHierarchy();
    const Matrix4x4f toWorld = child->GetLocalToWorldMatrixNoScale();
    const Matrix4x4f toLocal = child->GetWorldToLocalMatrixNoScale();
    const Vector3f position = child->GetPosition();
    EXPECT_EQ(toWorld.GetPosition(), position);
    const Vector3f p(0.3f, -2, 4);
    const Vector3f back = toLocal.MultiplyPoint3(toWorld.MultiplyPoint3(p));
    EXPECT_TRUE(CompareApproximately(back, p, 1e-5f));
    // Columns of the rotation part have unit length.
    EXPECT_NEAR(Magnitude(toWorld.GetAxisX()), 1.0f, 1e-6f);
    EXPECT_NEAR(Magnitude(toWorld.GetAxisY()), 1.0f, 1e-6f);
    EXPECT_EQ(toLocal.Get(3, 3), 1.0f);
    DestroyTree(parent);
}

TEST(TransformHierarchyCloning, RebuildClonedLinksMapsChildrenThroughTheNodeMap)
{
    // Source tree: s0 -> (s1 -> s3), s2, numbered 0, 1, 2(s3), 3(s2) depth-first.
    Transform* s0 = NewTransform();
    Transform* s1 = NewTransform();
    Transform* s2 = NewTransform();
    Transform* s3 = NewTransform();
    Link(*s0, *s1);
    Link(*s1, *s3);
    Link(*s0, *s2);
    s0->BuildHierarchy();
    const TransformHierarchy& source = *s0->GetHierarchy();

    // Copies as cloning makes them: transforms without links, placed into a copy of the nodes.
    Transform* copies[4] = {NewTransform(), NewTransform(), NewTransform(), NewTransform()};
    TransformHierarchy* clone = TransformHierarchy::Create(4);
    ASSERT_NE(clone, nullptr);
    source.CopySubtreeToNew(0, *clone, Transform::GetHasChangedMask(), true);
    Transform* sources[4];
    int32_t oldToNew[4];
    for (int32_t node = 0; node < 4; ++node)
    {
        sources[node] = source.transformOf[node];
        clone->transformOf[node] = copies[node];
        clone->parentOf[node] = source.parentOf[node];
        oldToNew[node] = node;
    }
    clone->RebuildClonedTransformLinks(sources, oldToNew, 0);
    EXPECT_EQ(copies[0]->GetParent(), nullptr);
    EXPECT_EQ(copies[1]->GetParent(), copies[0]);
    EXPECT_EQ(copies[2]->GetParent(), copies[1]);
    EXPECT_EQ(copies[3]->GetParent(), copies[0]);
    ASSERT_EQ(copies[0]->GetChildrenCount(), 2u);
    EXPECT_EQ(copies[0]->GetChild(0), copies[1]);
    EXPECT_EQ(copies[0]->GetChild(1), copies[3]);
    ASSERT_EQ(copies[1]->GetChildrenCount(), 1u);
    EXPECT_EQ(copies[1]->GetChild(0), copies[2]);
    EXPECT_EQ(copies[2]->GetChildrenCount(), 0u);
    for (int32_t node = 0; node < 4; ++node)
    {
        EXPECT_EQ(copies[node]->GetHierarchy(), clone);
        EXPECT_EQ(copies[node]->GetNodeIndex(), node);
    }
    ExpectHierarchyConsistent(*clone);
    DestroyTree(copies[0]);
    DestroyTree(s0);
}
}

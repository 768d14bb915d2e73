// The change dispatch (registration, queue, parallel gather and its compaction) and the change
// messages. Dispatch tests run on hand-made hierarchy blocks, so that every bit a test sets is one
// the test wrote itself; the message tests put real transforms and game objects behind the nodes.

#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{

// A hierarchy block built from plain vectors: nodes 0 .. parents.size() - 1 in depth-first order
// (every parent index below its child's), chained in index order, plus `freeNodes` unused slots on
// the free list. No change bits, no interest, not queued.
class HandMadeHierarchy
{
public:
    explicit HandMadeHierarchy(const std::vector<int32_t>& parents, uint32_t freeNodes = 0)
    {
        const uint32_t used = static_cast<uint32_t>(parents.size());
        const uint32_t capacity = used + freeNodes;
        poses.resize(capacity);
        parentOf.assign(capacity, -1);
        subtreeSize.assign(capacity, 0);
        interestWords.assign((capacity + 31) / 32, 0);
        owners.assign(capacity, nullptr);
        pending.assign(capacity, 0);
        changed.assign(capacity, 0);
        interest.assign(capacity, 0);
        scaleFlags.assign(capacity, 0);
        next.assign(capacity, -1);
        previous.assign(capacity, -1);
        for (uint32_t node = 0; node < used; ++node)
        {
            parentOf[node] = parents[node];
            next[node] = node + 1 < used ? static_cast<int32_t>(node + 1) : -1;
            previous[node] = static_cast<int32_t>(node) - 1;
        }
        for (int32_t node = static_cast<int32_t>(used) - 1; node >= 0; --node)
        {
            subtreeSize[node] += 1;
            if (parentOf[node] >= 0)
                subtreeSize[parentOf[node]] += subtreeSize[node];
        }
        for (uint32_t node = used; node < capacity; ++node)
        {
            next[node] = node + 1 < capacity ? static_cast<int32_t>(node + 1) : -1;
            previous[node] = node > used ? static_cast<int32_t>(node - 1) : -1;
        }

        block.nodeCapacity = capacity;
        block.freeListHead = freeNodes > 0 ? static_cast<int32_t>(used) : -1;
        block.localPoses = poses.data();
        block.parentOf = parentOf.data();
        block.subtreeSize = subtreeSize.data();
        block.messageInterestBits = interestWords.data();
        block.transformOf = owners.data();
        block.pendingMessageKinds = pending.data();
        block.dispatchQueueIndex = -1;
        block.combinedSystemChanges = 0;
        block.positionSystems = block.rotationSystems = block.scaleSystems = block.extraSystems = 0;
        block.systemChanged = changed.data();
        block.systemInterest = interest.data();
        block.scaleFlags = scaleFlags.data();
        block.nextInOrder = next.data();
        block.prevInOrder = previous.data();
    }

    // A change for the systems as a change operation leaves it: the node's bits and the union.
    void MarkNode(int32_t node, uint32_t systems)
    {
        changed[node] |= systems;
        block.combinedSystemChanges |= systems;
    }

    TransformHierarchy block;
    std::vector<LocalPose> poses;
    std::vector<int32_t> parentOf;
    std::vector<uint32_t> subtreeSize;
    std::vector<uint32_t> interestWords;
    std::vector<Transform*> owners;
    std::vector<uint8_t> pending;
    std::vector<uint32_t> changed;
    std::vector<uint32_t> interest;
    std::vector<int32_t> scaleFlags;
    std::vector<int32_t> next;
    std::vector<int32_t> previous;
};

// A root with `children` leaf children.
std::vector<int32_t> FlatDispatchTree(uint32_t children)
{
    std::vector<int32_t> parents(children + 1, 0);
    parents[0] = -1;
    return parents;
}

// What batch callbacks received, from whichever threads they ran on.
struct GatherRecord
{
    std::mutex mutex;
    std::vector<TreeSlot> slots;
    std::vector<uint32_t> batchSizes;
    int completions = 0;
    size_t slotsAtCompletion = 0;

    static void Batch(void* userData, const TreeSlot* slots, uint32_t count)
    {
        GatherRecord* record = static_cast<GatherRecord*>(userData);
        std::lock_guard<std::mutex> lock(record->mutex);
        record->slots.insert(record->slots.end(), slots, slots + count);
        record->batchSizes.push_back(count);
    }
    static void Complete(void* userData)
    {
        GatherRecord* record = static_cast<GatherRecord*>(userData);
        ++record->completions;
        record->slotsAtCompletion = record->slots.size();
    }
};

typedef std::set<std::pair<const TransformHierarchy*, int32_t>> DispatchSlotSet;

DispatchSlotSet ToDispatchSlotSet(const TreeSlot* slots, size_t count)
{
    DispatchSlotSet set;
    for (size_t i = 0; i < count; ++i)
        set.insert({slots[i].hierarchy, slots[i].index});
    return set;
}

// A dispatch of its own for each test, with no system registered; the Transform class's dispatch
// is put aside meanwhile and restored afterwards.
class TransformChangeDispatchTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_ClassDispatch = TransformChangeDispatchDetail::g_TransformChangeDispatch;
        m_ClassHasChangedIndex = GetHasChangedSystemIndex();
        TransformChangeDispatchDetail::g_TransformChangeDispatch = nullptr;
        TransformChangeDispatch::Create();
        dispatch = GetTransformChangeDispatch();
        ASSERT_NE(dispatch, nullptr);
    }
    void TearDown() override
    {
        TransformChangeDispatch::Destroy();
        TransformChangeDispatchDetail::g_TransformChangeDispatch = m_ClassDispatch;
        SetHasChangedSystemIndex(m_ClassHasChangedIndex);
    }

    TransformChangeDispatch* dispatch = nullptr;

private:
    TransformChangeDispatch* m_ClassDispatch = nullptr;
    int32_t m_ClassHasChangedIndex = -1;
};

class TransformChangeGatherTest : public TransformChangeDispatchTest, public testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        TransformChangeDispatchTest::SetUp();
        if (GetParam() > 0)
            CreateMainJobWorkerPool("Zanth Job System", "Worker Thread", GetParam());
        systemA = dispatch->RegisterSystem(kTransformChangePosition);
        systemB = dispatch->RegisterSystem(kTransformChangeRotation);
        bitA = 1u << systemA;
        bitB = 1u << systemB;
    }
    void TearDown() override
    {
        if (GetParam() > 0)
            DestroyMainJobWorkerPool();
        TransformChangeDispatchTest::TearDown();
    }

    void ExpectQueueIndicesMatchPositions()
    {
        for (size_t position = 0; position < dispatch->GetQueueSize(); ++position)
            EXPECT_EQ(dispatch->GetQueuedHierarchy(position)->dispatchQueueIndex, static_cast<int32_t>(position));
    }

    int32_t systemA = -1;
    int32_t systemB = -1;
    uint32_t bitA = 0;
    uint32_t bitB = 0;
};

// ---------------------------------------------------------------------------------------------
// Registration

TEST_F(TransformChangeDispatchTest, RegistersThirtyTwoSystemsInOrderAndRefusesTheThirtyThird)
{
    for (int32_t expected = 0; expected < 32; ++expected)
        ASSERT_EQ(dispatch->RegisterSystem(kTransformChangePosition), expected);
    EXPECT_EQ(dispatch->GetRegisteredSystems(), 0xFFFFFFFFu);

    LogCapture log;
    ObjectTestFixtures::SilencedConsole quiet;
    EXPECT_EQ(dispatch->RegisterSystem(kTransformChangeScale), -1);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Only up to 32 subystems are supported in TransformChangeDispatch");
    EXPECT_EQ(log.Entries()[0].mode & kLogModeError, kLogModeError);
    // The refused registration left no trace in the kind masks.
    EXPECT_EQ(dispatch->GetSystemsForKinds(kTransformChangeScale), 0u);

    int32_t five = 5;
    dispatch->UnregisterSystem(five);
    EXPECT_EQ(five, -1);
    EXPECT_EQ(dispatch->RegisterSystem(kTransformChangeScale), 5);
    EXPECT_EQ(dispatch->GetSystemsForKinds(kTransformChangeScale), 1u << 5);
}

TEST_F(TransformChangeDispatchTest, KindMasksFollowRegistrationAndUnregistration)
{
    int32_t positionAndSlot = dispatch->RegisterSystem(kTransformChangePosition | kTransformChangeSlot);
    int32_t rotationAndScale = dispatch->RegisterSystem(kTransformChangeRotation | kTransformChangeScale);
    int32_t childrenAndExtra = dispatch->RegisterSystem(kTransformChangeChildren | kTransformChangeExtra);
    ASSERT_EQ(positionAndSlot, 0);
    ASSERT_EQ(rotationAndScale, 1);
    ASSERT_EQ(childrenAndExtra, 2);

    const struct
    {
        uint32_t kinds;
        uint32_t systems;
    } cases[] = {
        {kTransformChangePosition, 0x1},
        {kTransformChangeRotation, 0x2},
        {kTransformChangeScale, 0x2},
        {kTransformChangeSlot, 0x1},
        {kTransformChangeChildren, 0x4},
        {kTransformChangeExtra, 0x4},
        {kTransformChangePosition | kTransformChangeExtra, 0x5},
        {kTransformChangeAllKinds, 0x7},
        {0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dispatch->GetSystemsForKinds(c.kinds), c.systems) << "kinds " << c.kinds;

    // Copied into a hierarchy: position, rotation, scale and 0x20, never the slot or children kinds.
    HandMadeHierarchy hierarchy(FlatDispatchTree(0));
    dispatch->RefreshHierarchyMasks(hierarchy.block);
    EXPECT_EQ(hierarchy.block.positionSystems, 0x1u);
    EXPECT_EQ(hierarchy.block.rotationSystems, 0x2u);
    EXPECT_EQ(hierarchy.block.scaleSystems, 0x2u);
    EXPECT_EQ(hierarchy.block.extraSystems, 0x4u);

    dispatch->UnregisterSystem(rotationAndScale);
    EXPECT_EQ(rotationAndScale, -1);
    EXPECT_EQ(dispatch->GetSystemsForKinds(kTransformChangeAllKinds), 0x5u);
    EXPECT_EQ(dispatch->GetRegisteredSystems(), 0x5u);
    // The hierarchy keeps its old copies until refreshed.
    EXPECT_EQ(hierarchy.block.rotationSystems, 0x2u);

    int32_t none = -1;
    dispatch->UnregisterSystem(none);
    EXPECT_EQ(none, -1);
    EXPECT_EQ(dispatch->GetRegisteredSystems(), 0x5u);
}

// ---------------------------------------------------------------------------------------------
// Queue

TEST_F(TransformChangeDispatchTest, QueuesOnlyHierarchiesWithChangesOutsideTheExcludedSystems)
{
    const int32_t hasChanged = dispatch->RegisterSystem(kTransformChangePosition);
    const int32_t renderer = dispatch->RegisterSystem(kTransformChangePosition);
    dispatch->SetExcludedSystems(1u << hasChanged);

    HandMadeHierarchy onlyHasChanged(FlatDispatchTree(2));
    onlyHasChanged.MarkNode(1, 1u << hasChanged);
    dispatch->QueueHierarchy(onlyHasChanged.block);
    EXPECT_EQ(dispatch->GetQueueSize(), 0u);
    EXPECT_EQ(onlyHasChanged.block.dispatchQueueIndex, -1);

    HandMadeHierarchy first(FlatDispatchTree(1));
    HandMadeHierarchy second(FlatDispatchTree(1));
    first.MarkNode(0, (1u << renderer) | (1u << hasChanged));
    second.MarkNode(1, 1u << renderer);
    dispatch->QueueHierarchy(first.block);
    dispatch->QueueHierarchy(second.block);
    dispatch->QueueHierarchy(first.block);
    ASSERT_EQ(dispatch->GetQueueSize(), 2u);
    EXPECT_EQ(dispatch->GetQueuedHierarchy(0), &first.block);
    EXPECT_EQ(dispatch->GetQueuedHierarchy(1), &second.block);
    EXPECT_EQ(first.block.dispatchQueueIndex, 0);
    EXPECT_EQ(second.block.dispatchQueueIndex, 1);
}

TEST_F(TransformChangeDispatchTest, RemovingAQueuedHierarchyMovesTheLastIntoItsPlace)
{
    const int32_t system = dispatch->RegisterSystem(kTransformChangePosition);
    std::vector<std::unique_ptr<HandMadeHierarchy>> hierarchies;
    for (int i = 0; i < 4; ++i)
    {
        hierarchies.push_back(std::make_unique<HandMadeHierarchy>(FlatDispatchTree(0)));
        hierarchies.back()->MarkNode(0, 1u << system);
        dispatch->QueueHierarchy(hierarchies.back()->block);
    }
    HandMadeHierarchy notQueued(FlatDispatchTree(0));

    dispatch->RemoveHierarchy(hierarchies[1]->block);
    ASSERT_EQ(dispatch->GetQueueSize(), 3u);
    EXPECT_EQ(dispatch->GetQueuedHierarchy(1), &hierarchies[3]->block);
    EXPECT_EQ(hierarchies[3]->block.dispatchQueueIndex, 1);
    EXPECT_EQ(hierarchies[1]->block.dispatchQueueIndex, -1);

    // The last entry itself, and one that is not queued at all.
    dispatch->RemoveHierarchy(hierarchies[2]->block);
    dispatch->RemoveHierarchy(notQueued.block);
    ASSERT_EQ(dispatch->GetQueueSize(), 2u);
    EXPECT_EQ(dispatch->GetQueuedHierarchy(0), &hierarchies[0]->block);
    EXPECT_EQ(dispatch->GetQueuedHierarchy(1), &hierarchies[3]->block);
    EXPECT_EQ(hierarchies[2]->block.dispatchQueueIndex, -1);
    EXPECT_EQ(notQueued.block.dispatchQueueIndex, -1);
}

// The queue never keeps a block that is gone: the root's destruction frees the block and takes it out
// of the queue, while a child's leaves the shared block queued.
TEST_F(TransformChangeDispatchTest, DestroyingTheRootTakesItsQueuedBlockOutButAChildLeavesItQueued)
{
    dispatch->RegisterSystem(kTransformChangePosition);
    Transform* root = TransformTestFixtures::NewTransform();
    Transform* child = TransformTestFixtures::NewTransform();
    TransformTestFixtures::Link(*root, *child);
    root->BuildHierarchy();
    child->SetLocalPosition(Vector3f(1, 2, 3));
    ASSERT_EQ(dispatch->GetQueueSize(), 1u);
    TransformHierarchy* block = root->GetHierarchy();
    ASSERT_EQ(dispatch->GetQueuedHierarchy(0), block);

    TransformTestAccess::Children(*root).clear();
    DestroyObjectNow(child);
    ASSERT_EQ(dispatch->GetQueueSize(), 1u);
    EXPECT_EQ(dispatch->GetQueuedHierarchy(0), block);

    DestroyObjectNow(root);
    EXPECT_EQ(dispatch->GetQueueSize(), 0u);
}

TEST_F(TransformChangeDispatchTest, NodeInterestRefreshesMasksAndClearingDropsThePendingChange)
{
    const int32_t system = dispatch->RegisterSystem(kTransformChangeRotation);
    HandMadeHierarchy hierarchy(FlatDispatchTree(2));
    const TreeSlot slot{&hierarchy.block, 2};

    EXPECT_FALSE(TransformChangeDispatch::IsNodeInterested(slot, system));
    dispatch->SetNodeInterest(slot, system, true);
    EXPECT_TRUE(TransformChangeDispatch::IsNodeInterested(slot, system));
    EXPECT_EQ(hierarchy.interest[2], 1u << system);
    EXPECT_EQ(hierarchy.block.rotationSystems, 1u << system);
    // The other nodes are not touched.
    EXPECT_EQ(hierarchy.interest[1], 0u);

    hierarchy.MarkNode(2, 1u << system);
    dispatch->SetNodeInterest(slot, system, false);
    EXPECT_FALSE(TransformChangeDispatch::IsNodeInterested(slot, system));
    EXPECT_EQ(hierarchy.changed[2], 0u);

    // A failed registration is no bit.
    EXPECT_FALSE(TransformChangeDispatch::IsNodeInterested(slot, -1));
    dispatch->SetNodeInterest(slot, -1, true);
    EXPECT_EQ(hierarchy.interest[2], 0u);
}

// ---------------------------------------------------------------------------------------------
// Gathering, with and without job workers

TEST_P(TransformChangeGatherTest, GatherForOneSystemKeepsTheHierarchyQueuedForTheOther)
{
    HandMadeHierarchy hierarchy(FlatDispatchTree(3));
    hierarchy.MarkNode(1, bitA);
    hierarchy.MarkNode(3, bitA | bitB);
    hierarchy.MarkNode(2, bitB);
    dispatch->QueueHierarchy(hierarchy.block);

    GatherRecord forA;
    dispatch->GatherChanges(systemA, &GatherRecord::Batch, &forA);
    EXPECT_EQ(ToDispatchSlotSet(forA.slots.data(), forA.slots.size()), (DispatchSlotSet{{&hierarchy.block, 1}, {&hierarchy.block, 3}}));
    ASSERT_EQ(dispatch->GetQueueSize(), 1u);
    EXPECT_EQ(dispatch->GetQueuedHierarchy(0), &hierarchy.block);
    EXPECT_EQ(hierarchy.block.dispatchQueueIndex, 0);
    EXPECT_EQ(hierarchy.block.combinedSystemChanges, bitB);
    EXPECT_EQ(hierarchy.changed[1], 0u);
    EXPECT_EQ(hierarchy.changed[3], bitB);

    GatherRecord forB;
    dispatch->GatherChanges(systemB, &GatherRecord::Batch, &forB);
    EXPECT_EQ(ToDispatchSlotSet(forB.slots.data(), forB.slots.size()), (DispatchSlotSet{{&hierarchy.block, 2}, {&hierarchy.block, 3}}));
    EXPECT_EQ(dispatch->GetQueueSize(), 0u);
    EXPECT_EQ(hierarchy.block.dispatchQueueIndex, -1);
    EXPECT_EQ(hierarchy.block.combinedSystemChanges, 0u);
    EXPECT_EQ(std::count(hierarchy.changed.begin(), hierarchy.changed.end(), 0u),
              static_cast<long>(hierarchy.changed.size()));
}

TEST_P(TransformChangeGatherTest, ThreeHundredChangedNodesArriveInBatchesOf128)
{
    HandMadeHierarchy hierarchy(FlatDispatchTree(299));
    for (int32_t node = 0; node < 300; ++node)
        hierarchy.MarkNode(node, bitA);
    dispatch->QueueHierarchy(hierarchy.block);

    GatherRecord record;
    dispatch->GatherChanges(systemA, &GatherRecord::Batch, &record);
    EXPECT_EQ(record.batchSizes, (std::vector<uint32_t>{128, 128, 44}));
    ASSERT_EQ(record.slots.size(), 300u);
    // One job walks the chain in order, so the slots come in node order.
    for (int32_t node = 0; node < 300; ++node)
    {
        EXPECT_EQ(record.slots[node].hierarchy, &hierarchy.block);
        EXPECT_EQ(record.slots[node].index, node);
    }
}

TEST_P(TransformChangeGatherTest, GatherWalksOnlyTheUsedChain)
{
    // Nodes 3 .. 5 are free slots whose stale bits a walk over the whole capacity would report.
    HandMadeHierarchy hierarchy({-1, 0, 1}, 3);
    for (int32_t node = 0; node < 6; ++node)
        hierarchy.MarkNode(node, bitA);
    // The used chain in another order than the indices: 0, 2, 1.
    hierarchy.next[0] = 2;
    hierarchy.next[2] = 1;
    hierarchy.next[1] = -1;
    dispatch->QueueHierarchy(hierarchy.block);

    GatherRecord record;
    dispatch->GatherChanges(systemA, &GatherRecord::Batch, &record);
    ASSERT_EQ(record.slots.size(), 3u);
    EXPECT_EQ(record.slots[0].index, 0);
    EXPECT_EQ(record.slots[1].index, 2);
    EXPECT_EQ(record.slots[2].index, 1);
    EXPECT_EQ(hierarchy.changed[4], bitA);
}

TEST_P(TransformChangeGatherTest, WalkedHierarchiesDropExcludedBitsButNodesKeepThem)
{
    const int32_t hasChanged = dispatch->RegisterSystem(kTransformChangePosition);
    const uint32_t hasChangedBit = 1u << hasChanged;
    dispatch->SetExcludedSystems(hasChangedBit);

    HandMadeHierarchy walked(FlatDispatchTree(1));
    walked.MarkNode(1, bitA | hasChangedBit);
    HandMadeHierarchy notWalked(FlatDispatchTree(1));
    notWalked.MarkNode(0, bitB | hasChangedBit);
    dispatch->QueueHierarchy(walked.block);
    dispatch->QueueHierarchy(notWalked.block);

    GatherRecord record;
    dispatch->GatherChanges(systemA, &GatherRecord::Batch, &record);
    EXPECT_EQ(record.slots.size(), 1u);
    EXPECT_EQ(walked.block.combinedSystemChanges, 0u);
    EXPECT_EQ(walked.block.dispatchQueueIndex, -1);
    EXPECT_EQ(walked.changed[1], hasChangedBit);
    // A hierarchy without the gathered bit is only tested, not rewritten.
    EXPECT_EQ(notWalked.block.combinedSystemChanges, bitB | hasChangedBit);
    ASSERT_EQ(dispatch->GetQueueSize(), 1u);
    EXPECT_EQ(dispatch->GetQueuedHierarchy(0), &notWalked.block);
    EXPECT_EQ(notWalked.block.dispatchQueueIndex, 0);

    // The excluded system itself gathers nothing.
    GatherRecord excluded;
    dispatch->GatherChanges(hasChanged, &GatherRecord::Batch, &excluded);
    EXPECT_TRUE(excluded.slots.empty());
    EXPECT_EQ(notWalked.changed[0], bitB | hasChangedBit);
}

TEST_P(TransformChangeGatherTest, KeptHierarchiesAreCompactedToTheFrontOfTheQueue)
{
    const uint32_t kHierarchies = 37;
    const struct
    {
        const char* name;
        std::function<bool(uint32_t)> keeps;
    } patterns[] = {
        {"none", [](uint32_t) { return false; }},
        {"all", [](uint32_t) { return true; }},
        {"every other", [](uint32_t i) { return i % 2 == 1; }},
        {"only the first", [](uint32_t i) { return i == 0; }},
        {"only the last", [](uint32_t i) { return i == 36; }},
        {"the last third", [](uint32_t i) { return i >= 25; }},
        {"every fifth", [](uint32_t i) { return i % 5 == 4; }},
    };
    for (const auto& pattern : patterns)
    {
        SCOPED_TRACE(pattern.name);
        std::vector<std::unique_ptr<HandMadeHierarchy>> hierarchies;
        std::set<const TransformHierarchy*> expectedKept;
        for (uint32_t i = 0; i < kHierarchies; ++i)
        {
            hierarchies.push_back(std::make_unique<HandMadeHierarchy>(FlatDispatchTree(i % 3)));
            HandMadeHierarchy& h = *hierarchies.back();
            h.MarkNode(static_cast<int32_t>(i % 3), bitA);
            if (pattern.keeps(i))
            {
                h.MarkNode(0, bitB);
                expectedKept.insert(&h.block);
            }
            dispatch->QueueHierarchy(h.block);
        }
        ASSERT_EQ(dispatch->GetQueueSize(), kHierarchies);

        GatherRecord record;
        dispatch->GatherChanges(systemA, &GatherRecord::Batch, &record);
        EXPECT_EQ(record.slots.size(), kHierarchies);

        ASSERT_EQ(dispatch->GetQueueSize(), expectedKept.size());
        std::set<const TransformHierarchy*> kept;
        for (size_t position = 0; position < dispatch->GetQueueSize(); ++position)
            kept.insert(dispatch->GetQueuedHierarchy(position));
        EXPECT_EQ(kept, expectedKept);
        ExpectQueueIndicesMatchPositions();
        for (const auto& h : hierarchies)
        {
            if (expectedKept.count(&h->block) == 0)
                EXPECT_EQ(h->block.dispatchQueueIndex, -1);
            else
                EXPECT_EQ(h->block.combinedSystemChanges, bitB);
        }

        // Queueing after a gather appends behind the kept ones, at the right position.
        HandMadeHierarchy late(FlatDispatchTree(0));
        late.MarkNode(0, bitA);
        dispatch->QueueHierarchy(late.block);
        EXPECT_EQ(late.block.dispatchQueueIndex, static_cast<int32_t>(expectedKept.size()));
        GatherRecord drain;
        dispatch->GatherChanges(systemB, &GatherRecord::Batch, &drain);
        dispatch->GatherChanges(systemA, &GatherRecord::Batch, &drain);
        EXPECT_EQ(dispatch->GetQueueSize(), 0u);
    }
}

TEST_P(TransformChangeGatherTest, ChangedTransformsListsEveryChangedSlotOnce)
{
    HandMadeHierarchy small(FlatDispatchTree(2));
    HandMadeHierarchy large(FlatDispatchTree(200));
    HandMadeHierarchy otherSystem(FlatDispatchTree(4));
    DispatchSlotSet expected;
    small.MarkNode(2, bitA);
    expected.insert({&small.block, 2});
    for (int32_t node = 0; node <= 200; node += 3)
    {
        large.MarkNode(node, bitA);
        expected.insert({&large.block, node});
    }
    otherSystem.MarkNode(3, bitB);
    for (HandMadeHierarchy* h : {&small, &otherSystem, &large})
        dispatch->QueueHierarchy(h->block);

    dynamic_array<TreeSlot> changed(kMemTempAlloc);
    const size_t count = dispatch->GetChangedTransforms(systemA, changed);
    EXPECT_EQ(count, expected.size());
    EXPECT_EQ(changed.size(), expected.size());
    EXPECT_EQ(ToDispatchSlotSet(changed.data(), changed.size()), expected);

    EXPECT_EQ(dispatch->GetChangedTransforms(systemA, changed), 0u);
    EXPECT_EQ(changed.size(), 0u);
    EXPECT_EQ(dispatch->GetChangedTransforms(systemB, changed), 1u);
    EXPECT_EQ(changed[0].hierarchy, &otherSystem.block);
    EXPECT_EQ(changed[0].index, 3);
}

TEST_P(TransformChangeGatherTest, ConsumeChangesAnswersWhetherAnythingChanged)
{
    HandMadeHierarchy hierarchy(FlatDispatchTree(5));
    hierarchy.MarkNode(4, bitA);
    hierarchy.MarkNode(5, bitB);
    dispatch->QueueHierarchy(hierarchy.block);

    EXPECT_TRUE(dispatch->ConsumeChanges(systemA));
    EXPECT_FALSE(dispatch->ConsumeChanges(systemA));
    EXPECT_EQ(hierarchy.changed[4], 0u);
    EXPECT_TRUE(dispatch->ConsumeChanges(systemB));
    EXPECT_FALSE(dispatch->ConsumeChanges(systemB));
}

TEST_P(TransformChangeGatherTest, CompletionRunsOnceAfterEveryBatchAndAlsoForAnEmptyQueue)
{
    GatherRecord empty;
    dispatch->GatherChangesWithCompletion(systemA, &GatherRecord::Batch, &empty, &GatherRecord::Complete);
    EXPECT_EQ(empty.completions, 1);
    EXPECT_TRUE(empty.batchSizes.empty());

    std::vector<std::unique_ptr<HandMadeHierarchy>> hierarchies;
    for (int i = 0; i < 20; ++i)
    {
        hierarchies.push_back(std::make_unique<HandMadeHierarchy>(FlatDispatchTree(130)));
        for (int32_t node = 0; node <= 130; ++node)
            hierarchies.back()->MarkNode(node, bitA);
        dispatch->QueueHierarchy(hierarchies.back()->block);
    }
    GatherRecord record;
    dispatch->GatherChangesWithCompletion(systemA, &GatherRecord::Batch, &record, &GatherRecord::Complete);
    EXPECT_EQ(record.completions, 1);
    EXPECT_EQ(record.slotsAtCompletion, 20u * 131u);
    EXPECT_EQ(record.slots.size(), 20u * 131u);
}

// Long job ranges in which kept hierarchies are written back behind the reads while dropped ones
// leave gaps between them: none may be delivered twice, missed, or kept wrongly. Hierarchies
// without the system's bit are passed over but stay queued.
TEST_P(TransformChangeGatherTest, LongQueueOfMixedHierarchiesIsGatheredExactlyOnce)
{
    const uint32_t kHierarchies = 1000;
    std::vector<std::unique_ptr<HandMadeHierarchy>> hierarchies;
    DispatchSlotSet expected;
    std::set<const TransformHierarchy*> expectedKept;
    for (uint32_t i = 0; i < kHierarchies; ++i)
    {
        hierarchies.push_back(std::make_unique<HandMadeHierarchy>(FlatDispatchTree(4)));
        HandMadeHierarchy& h = *hierarchies.back();
        // i % 4: 0 only A (leaves), 1 A and B (stays), 2 only B (passed over, stays), 3 A on two nodes.
        switch (i % 4)
        {
        case 0:
            h.MarkNode(static_cast<int32_t>(i % 5), bitA);
            expected.insert({&h.block, static_cast<int32_t>(i % 5)});
            break;
        case 1:
            h.MarkNode(2, bitA);
            h.MarkNode(3, bitB);
            expected.insert({&h.block, 2});
            expectedKept.insert(&h.block);
            break;
        case 2:
            h.MarkNode(1, bitB);
            expectedKept.insert(&h.block);
            break;
        default:
            h.MarkNode(0, bitA);
            h.MarkNode(4, bitA);
            expected.insert({&h.block, 0});
            expected.insert({&h.block, 4});
            break;
        }
        dispatch->QueueHierarchy(h.block);
    }
    ASSERT_EQ(dispatch->GetQueueSize(), kHierarchies);

    GatherRecord record;
    dispatch->GatherChanges(systemA, &GatherRecord::Batch, &record);
    // 250 + 250 + 2 * 250 slots; a duplicate would make the vector longer than the set.
    EXPECT_EQ(record.slots.size(), 1000u);
    EXPECT_EQ(ToDispatchSlotSet(record.slots.data(), record.slots.size()), expected);

    ASSERT_EQ(dispatch->GetQueueSize(), 500u);
    std::set<const TransformHierarchy*> kept;
    for (size_t position = 0; position < dispatch->GetQueueSize(); ++position)
        kept.insert(dispatch->GetQueuedHierarchy(position));
    EXPECT_EQ(kept, expectedKept);
    ExpectQueueIndicesMatchPositions();
    for (uint32_t i = 0; i < kHierarchies; ++i)
    {
        const TransformHierarchy& block = hierarchies[i]->block;
        if (i % 4 == 0 || i % 4 == 3)
            EXPECT_EQ(block.dispatchQueueIndex, -1) << i;
        else
            EXPECT_EQ(block.combinedSystemChanges, bitB) << i;
    }
}

TEST_P(TransformChangeGatherTest, GatherForAFailedRegistrationChangesNothing)
{
    HandMadeHierarchy hierarchy(FlatDispatchTree(1));
    hierarchy.MarkNode(1, bitA);
    dispatch->QueueHierarchy(hierarchy.block);

    GatherRecord record;
    dispatch->GatherChangesWithCompletion(-1, &GatherRecord::Batch, &record, &GatherRecord::Complete);
    EXPECT_TRUE(record.slots.empty());
    EXPECT_EQ(record.completions, 1);
    dynamic_array<TreeSlot> changed(kMemTempAlloc);
    EXPECT_EQ(dispatch->GetChangedTransforms(-1, changed), 0u);
    EXPECT_FALSE(dispatch->ConsumeChanges(-1));
    EXPECT_EQ(dispatch->GetQueueSize(), 1u);
    EXPECT_EQ(hierarchy.changed[1], bitA);
}

INSTANTIATE_TEST_SUITE_P(WorkerCounts, TransformChangeGatherTest, testing::Values(0, 1, 3),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("NoJobSystem")
                                                    : std::to_string(info.param) + "Workers";
                         });

// ---------------------------------------------------------------------------------------------
// Change messages and the hasChanged bits, through real transforms

using TransformTestFixtures::TransformMessage;
using TransformTestFixtures::TransformMessageScope;

const char* const kDispatchTestChanged = "OnTransformChanged";
const char* const kDispatchTestParentChanged = "OnTransformParentChanged";
const char* const kDispatchTestChildrenChanged = "OnTransformChildrenChanged";

// root
//  +- a
//  |  +- a1
//  +- b
// every game object handling the transform messages, so every node starts interested.
class TransformChangeMessagesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        root = TransformTestFixtures::NewTransform();
        a = TransformTestFixtures::NewTransform();
        a1 = TransformTestFixtures::NewTransform();
        b = TransformTestFixtures::NewTransform();
        TransformTestFixtures::Link(*root, *a);
        TransformTestFixtures::Link(*a, *a1);
        TransformTestFixtures::Link(*root, *b);
        TransformTestFixtures::Attach(*root, "root", false);
        TransformTestFixtures::Attach(*a, "a", false);
        TransformTestFixtures::Attach(*a1, "a1", false);
        TransformTestFixtures::Attach(*b, "b", false);
        root->BuildHierarchy();
        ASSERT_NE(root->GetHierarchy(), nullptr);
        ASSERT_EQ(TransformTestFixtures::ChainOrder(*root->GetHierarchy()), (std::vector<Transform*>{root, a, a1, b}));
        TransformMessageScope::Messages().clear();
    }
    void TearDown() override
    {
        TransformMessageScope::Hook() = nullptr;
        TransformTestFixtures::DestroyTree(root);
    }

    static std::vector<TransformMessage> Sent() { return TransformMessageScope::Messages(); }
    static std::vector<TransformMessage> Changed() { return TransformMessageScope::Named(kDispatchTestChanged); }
    uint8_t PendingOf(const Transform* transform) const
    {
        return transform->GetHierarchy()->pendingMessageKinds[transform->GetNodeIndex()];
    }

    TransformMessageScope scope;
    Transform* root = nullptr;
    Transform* a = nullptr;
    Transform* a1 = nullptr;
    Transform* b = nullptr;
};

const Quaternionf kDispatchTestQuarterTurn(0.0f, 0.70710678f, 0.0f, 0.70710678f);

TEST_F(TransformChangeMessagesTest, LeafPositionChangeTellsOnlyTheLeafOnce)
{
    a1->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(Sent(), (std::vector<TransformMessage>{{a1, kDispatchTestChanged, 1}}));
}

TEST_F(TransformChangeMessagesTest, RootScaleReachesDescendantsAsInheritedUnlessTheyHaveOwnChanges)
{
    a->SetLocalRotationWithoutNotification(kDispatchTestQuarterTurn);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(PendingOf(a), 0x02);

    root->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    // a had its own rotation pending: 0x0B without the inherited bit; its child and b only moved
    // with an ancestor: 0x1B.
    EXPECT_EQ(Changed(), (std::vector<TransformMessage>{{root, kDispatchTestChanged, 0x0B}, {a, kDispatchTestChanged, 0x0B}, {a1, kDispatchTestChanged, 0x1B},
                                                        {b, kDispatchTestChanged, 0x1B}}));
    for (const Transform* t : {root, a, a1, b})
        EXPECT_EQ(PendingOf(t), 0);
}

TEST_F(TransformChangeMessagesTest, QueuedNotificationPropagatesTheCallersKinds)
{
    a->QueueChangeNotification(kTransformMessageScale);
    EXPECT_EQ(Sent(), (std::vector<TransformMessage>{{a, kDispatchTestChanged, 0x08}, {a1, kDispatchTestChanged, 0x19}}));
    // Nothing but the hasChanged system is registered, which never queues.
    EXPECT_EQ(GetTransformChangeDispatch()->GetQueueSize(), 0u);
}

TEST_F(TransformChangeMessagesTest, PendingMessagesReportEachTopmostChangedSubtreeOnce)
{
    a1->SetLocalPositionWithoutNotification(Vector3f(1.0f, 0.0f, 0.0f));
    a->SetLocalRotationWithoutNotification(kDispatchTestQuarterTurn);
    b->SetLocalScaleWithoutNotification(Vector3f(3.0f, 3.0f, 3.0f));
    EXPECT_TRUE(Sent().empty());

    root->SendPendingChangeMessages();
    // a1: its own 1 with a's 2 and the inherited 1, the inherited bit cleared.
    EXPECT_EQ(Sent(), (std::vector<TransformMessage>{{a, kDispatchTestChanged, 2}, {a1, kDispatchTestChanged, 3}, {b, kDispatchTestChanged, 8}}));

    TransformMessageScope::Messages().clear();
    root->SendPendingChangeMessages();
    EXPECT_TRUE(Sent().empty());
}

TEST_F(TransformChangeMessagesTest, PendingWalkGoesOnPastSubtreesNobodyHears)
{
    // a1 moved, a turned, b scaled, silently; the nodes that hear nothing have their kinds consumed,
    // and the others are told theirs as before (a1: its own 1 with a's 2).
    struct Case
    {
        const char* name;
        std::vector<Transform*> deaf;
        std::vector<TransformMessage> told;
    };
    const Case cases[] = {
        {"a's subtree deaf", {a, a1}, {{b, kDispatchTestChanged, 8}}},
        {"the leaf b deaf", {b}, {{a, kDispatchTestChanged, 2}, {a1, kDispatchTestChanged, 3}}},
        {"the leaf a1 deaf", {a1}, {{a, kDispatchTestChanged, 2}, {b, kDispatchTestChanged, 8}}},
        // a's turn still reaches a1 through a deaf a.
        {"a deaf above a hearing a1", {a}, {{a1, kDispatchTestChanged, 3}, {b, kDispatchTestChanged, 8}}},
        {"every node deaf", {root, a, a1, b}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (Transform* t : {root, a, a1, b})
            t->MessageInterestChanged(kTransformChangedMessageInterest);
        for (Transform* t : c.deaf)
            t->MessageInterestChanged(0);
        a1->SetLocalPositionWithoutNotification(a1->GetLocalPosition() + Vector3f(1.0f, 0.0f, 0.0f));
        a->SetLocalRotationWithoutNotification(a->GetLocalRotation() * kDispatchTestQuarterTurn);
        b->SetLocalScaleWithoutNotification(b->GetLocalScale() * 3.0f);
        TransformMessageScope::Messages().clear();

        root->SendPendingChangeMessages();
        EXPECT_EQ(Sent(), c.told);
        for (const Transform* t : {root, a, a1, b})
            EXPECT_EQ(PendingOf(t), 0);
    }
}

TEST_F(TransformChangeMessagesTest, NewParentKindIsFollowedByParentChangedToTheWholeSubtree)
{
    a->SendTransformChanged(0x4B);
    EXPECT_EQ(Sent(), (std::vector<TransformMessage>{{a, kDispatchTestChanged, 0x4B},
                                                     {a1, kDispatchTestChanged, 0x5B},
                                                     {a, kDispatchTestParentChanged, 0},
                                                     {a1, kDispatchTestParentChanged, 0}}));
}

TEST_F(TransformChangeMessagesTest, NewParentKindRefreshesTheActivationOfTheMovedGameObject)
{
    // root's game object is inactive; mover starts as an active root of its own.
    Transform* mover = TransformTestFixtures::NewTransform();
    TransformTestFixtures::Attach(*mover, "mover", true);
    mover->BuildHierarchy();
    ASSERT_TRUE(mover->GetGameObject()->IsActive());
    TransformMessageScope::Messages().clear();

    ASSERT_TRUE(mover->SetParent(root, KeepLocalPose));
    EXPECT_FALSE(mover->GetGameObject()->IsActive());
    const std::vector<TransformMessage> parentChanged = TransformMessageScope::Named(kDispatchTestParentChanged);
    EXPECT_EQ(parentChanged, (std::vector<TransformMessage>{{mover, kDispatchTestParentChanged, 0}}));
}

TEST_F(TransformChangeMessagesTest, SiblingOrderKindTellsInterestedNodesAndTheParent)
{
    a1->MessageInterestChanged(0);
    a->SendTransformChanged(kTransformMessageSiblingOrder);
    EXPECT_EQ(Sent(), (std::vector<TransformMessage>{{a, kDispatchTestChanged, 0x100}, {root, kDispatchTestChildrenChanged, 0}}));
    // The skipped node's kinds were consumed all the same.
    EXPECT_EQ(PendingOf(a1), 0);
}

TEST_F(TransformChangeMessagesTest, NodeWithoutInterestIsSkippedWhileItsDescendantsHear)
{
    a->MessageInterestChanged(0);
    root->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(Sent(), (std::vector<TransformMessage>{{root, kDispatchTestChanged, 1}, {a1, kDispatchTestChanged, 0x11}, {b, kDispatchTestChanged, 0x11}}));
}

TEST_F(TransformChangeMessagesTest, HandlerThatDestroysALaterReceiverMeansItIsSkipped)
{
    Transform* doomed = b;
    TransformMessageScope::Hook() = [&](const TransformMessage& message) {
        if (message.receiver != root || message.name != kDispatchTestChanged || doomed == nullptr)
            return;
        GameObject* gameObject = doomed->GetGameObject();
        doomed->RemoveFromParent(1);
        DestroyObjectNow(doomed);
        DestroyObjectNow(gameObject);
        doomed = nullptr;
    };
    root->SetLocalPosition(Vector3f(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(doomed, nullptr);
    b = nullptr;
    EXPECT_EQ(Changed(), (std::vector<TransformMessage>{{root, kDispatchTestChanged, 1}, {a, kDispatchTestChanged, 0x11}, {a1, kDispatchTestChanged, 0x11}}));
    TransformTestFixtures::ExpectHierarchyConsistent(*root->GetHierarchy());
}

TEST_F(TransformChangeMessagesTest, PendingWalkEndsWhenAHandlerMovesTheWalkedTransform)
{
    Transform* other = TransformTestFixtures::NewTransform();
    TransformTestFixtures::Attach(*other, "other", false);
    other->BuildHierarchy();
    TransformHierarchy* walked = root->GetHierarchy();

    a->SetLocalRotationWithoutNotification(kDispatchTestQuarterTurn);
    b->SetLocalScaleWithoutNotification(Vector3f(3.0f, 3.0f, 3.0f));
    bool moved = false;
    TransformMessageScope::Hook() = [&](const TransformMessage& message) {
        if (moved || message.receiver != a || message.name != kDispatchTestChanged)
            return;
        moved = true;
        root->SetParent(other, KeepLocalPose);
    };
    root->SendPendingChangeMessages();

    ASSERT_TRUE(moved);
    ASSERT_EQ(root->GetParent(), other);
    EXPECT_NE(root->GetHierarchy(), walked);
    EXPECT_EQ(Changed().front(), (TransformMessage{a, kDispatchTestChanged, 2}));
    TransformTestFixtures::ExpectHierarchyConsistent(*other->GetHierarchy());
    root = other;
}

TEST_F(TransformChangeMessagesTest, BroadcastReachesTheSubtreeInDepthFirstOrderStartingAtItsTransform)
{
    MessageData empty;
    a->BroadcastMessageToHierarchy(kOnTransformParentChanged, empty);
    EXPECT_EQ(Sent(), (std::vector<TransformMessage>{{a, kDispatchTestParentChanged, 0}, {a1, kDispatchTestParentChanged, 0}}));

    TransformMessageScope::Messages().clear();
    root->BroadcastMessageToSubtree(kOnTransformChildrenChanged, empty);
    EXPECT_EQ(Sent(), (std::vector<TransformMessage>{{root, kDispatchTestChildrenChanged, 0},
                                                     {a, kDispatchTestChildrenChanged, 0},
                                                     {a1, kDispatchTestChildrenChanged, 0},
                                                     {b, kDispatchTestChildrenChanged, 0}}));
}

TEST(TransformChangeMessagesLarge, EveryNodeOfALargeSubtreeHearsInChainOrder)
{
    // 249 nodes fit the scratch list on the stack, 250 take a heap block.
    for (uint32_t nodeCount : {249u, 250u, 1000u})
    {
        SCOPED_TRACE(nodeCount);
        TransformMessageScope scope;
        Transform* root = TransformTestFixtures::NewTransform();
        TransformTestFixtures::Attach(*root, "root", false);
        std::vector<Transform*> expectedOrder{root};
        for (uint32_t i = 1; i < nodeCount; ++i)
        {
            Transform* child = TransformTestFixtures::NewTransform();
            TransformTestFixtures::Link(*root, *child);
            TransformTestFixtures::Attach(*child, "child", false);
            expectedOrder.push_back(child);
        }
        root->BuildHierarchy();
        TransformMessageScope::Messages().clear();

        root->SetLocalPosition(Vector3f(0.0f, 0.0f, 1.0f));
        const std::vector<TransformMessage> sent = TransformMessageScope::Messages();
        ASSERT_EQ(sent.size(), nodeCount);
        for (uint32_t i = 0; i < nodeCount; ++i)
        {
            EXPECT_EQ(sent[i].receiver, expectedOrder[i]);
            EXPECT_EQ(sent[i].argument, i == 0 ? 0x01 : 0x11);
        }
        TransformTestFixtures::DestroyTree(root);
    }
}

TEST_F(TransformChangeMessagesTest, NewTransformsHaveChangedAndClearingOneLeavesItsChildren)
{
    ASSERT_GE(GetHasChangedSystemIndex(), 0);
    EXPECT_EQ(Transform::GetHasChangedMask(), 1u << GetHasChangedSystemIndex());
    for (const Transform* t : {root, a, a1, b})
        EXPECT_TRUE(t->GetHasChanged());

    a->SetHasChanged(false);
    EXPECT_FALSE(a->GetHasChanged());
    EXPECT_TRUE(a1->GetHasChanged());
    EXPECT_TRUE(root->GetHasChanged());

    a->SetHasChanged(true);
    EXPECT_TRUE(a->GetHasChanged());
}

TEST_F(TransformChangeMessagesTest, PositionChangeSetsHasChangedOnTheSubtreeWithoutQueueing)
{
    for (Transform* t : {root, a, a1, b})
        t->SetHasChanged(false);
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    ASSERT_NE(dispatch, nullptr);
    ASSERT_EQ(dispatch->GetRegisteredSystems(), Transform::GetHasChangedMask());

    a->SetLocalPosition(Vector3f(0.0f, 0.0f, 4.0f));
    EXPECT_FALSE(root->GetHasChanged());
    EXPECT_TRUE(a->GetHasChanged());
    EXPECT_TRUE(a1->GetHasChanged());
    EXPECT_FALSE(b->GetHasChanged());
    EXPECT_EQ(dispatch->GetQueueSize(), 0u);
    EXPECT_EQ(root->GetHierarchy()->dispatchQueueIndex, -1);
}

TEST_F(TransformChangeMessagesTest, RegisteredSystemGathersOnlyTheNodesThatWantIt)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    ASSERT_NE(dispatch, nullptr);
    int32_t renderer = dispatch->RegisterSystem(kTransformChangePosition);
    ASSERT_GE(renderer, 0);
    const int32_t rendererIndex = renderer;
    // Later tests expect only the hasChanged system, however this one ends.
    struct UnregisterOnExit
    {
        TransformChangeDispatch* dispatch;
        int32_t& system;
        ~UnregisterOnExit() { dispatch->UnregisterSystem(system); }
    } unregisterOnExit{dispatch, renderer};
    dispatch->SetNodeInterest(a->GetTreeSlot(), renderer, true);
    dispatch->SetNodeInterest(a1->GetTreeSlot(), renderer, true);
    dispatch->SetNodeInterest(b->GetTreeSlot(), renderer, true);

    a->SetLocalPosition(Vector3f(1.0f, 1.0f, 1.0f));
    ASSERT_EQ(dispatch->GetQueueSize(), 1u);
    dynamic_array<TreeSlot> changed(kMemTempAlloc);
    EXPECT_EQ(dispatch->GetChangedTransforms(renderer, changed), 2u);
    EXPECT_EQ(ToDispatchSlotSet(changed.data(), changed.size()),
              (DispatchSlotSet{{a->GetHierarchy(), a->GetNodeIndex()}, {a1->GetHierarchy(), a1->GetNodeIndex()}}));
    EXPECT_EQ(dispatch->GetQueueSize(), 0u);
    // Gathering for the renderer leaves the polled bits alone.
    EXPECT_TRUE(a->GetHasChanged());

    // Unregistering leaves the node bits until they are cleared explicitly.
    b->SetLocalPosition(Vector3f(2.0f, 0.0f, 0.0f));
    dispatch->UnregisterSystem(renderer);
    EXPECT_TRUE(TransformChangeDispatch::IsNodeInterested(b->GetTreeSlot(), rendererIndex));
    dispatch->ClearUnregisteredSystemBits();
    EXPECT_FALSE(TransformChangeDispatch::IsNodeInterested(b->GetTreeSlot(), rendererIndex));
    EXPECT_EQ(b->GetHierarchy()->systemChanged[b->GetNodeIndex()] & (1u << rendererIndex), 0u);
    EXPECT_EQ(b->GetHierarchy()->combinedSystemChanges & (1u << rendererIndex), 0u);
    EXPECT_EQ(b->GetHierarchy()->positionSystems, Transform::GetHasChangedMask());
    EXPECT_TRUE(b->GetHasChanged());
    // The hierarchy left in the queue carries nothing any system gathers; the next gather drops it.
    dispatch->ConsumeChanges(GetHasChangedSystemIndex());
    EXPECT_EQ(dispatch->GetQueueSize(), 0u);
}

// While it lives, only MeshFilter handles the three transform messages (recorded through the
// probes' handler); Transform and every other class handle none of them.
class ProbeTransformMessageScope
{
public:
    ProbeTransformMessageScope()
    {
        GameObjectTestFixtures::ReceivedMessages().clear();
        if (GetActiveGameObjectLists() == nullptr)
        {
            GameObject::InitializeClass();
            m_OwnsGameObjectClass = true;
        }
        MessageTable& table = GetMessageTable();
        table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        table.RegisterCallback(g_MeshFilterClassRecord, kOnTransformChanged, &GameObjectTestFixtures::RecordMessage,
                               &g_IntClassRecord);
        table.RegisterCallback(g_MeshFilterClassRecord, kOnTransformParentChanged,
                               &GameObjectTestFixtures::RecordMessage, nullptr);
        table.RegisterCallback(g_MeshFilterClassRecord, kOnTransformChildrenChanged,
                               &GameObjectTestFixtures::RecordMessage, nullptr);
        table.ResolveHandlers();
    }
    ~ProbeTransformMessageScope()
    {
        GetMessageTable().Cleanup();
        if (m_OwnsGameObjectClass)
            GameObject::CleanupClass();
        GameObjectTestFixtures::ReceivedMessages().clear();
    }
    ProbeTransformMessageScope(const ProbeTransformMessageScope&) = delete;
    ProbeTransformMessageScope& operator=(const ProbeTransformMessageScope&) = delete;

private:
    bool m_OwnsGameObjectClass = false;
};

// (receiver, argument) of every recorded "OnTransformChanged".
std::vector<std::pair<const void*, int32_t>> RecordedProbeTransformChanges()
{
    std::vector<std::pair<const void*, int32_t>> out;
    for (const GameObjectTestFixtures::ReceivedMessage& m : GameObjectTestFixtures::ReceivedMessages())
    {
        if (m.messageID == kOnTransformChanged.messageIndex)
            out.push_back({m.receiver, static_cast<int32_t>(m.data)});
    }
    return out;
}

TEST(TransformChangeMessageReceivers, OnlyComponentsThatHandleTheMessageReceiveIt)
{
    ProbeTransformMessageScope scope;
    Transform* root = TransformTestFixtures::NewTransform();
    Transform* middle = TransformTestFixtures::NewTransform();
    Transform* leaf = TransformTestFixtures::NewTransform();
    TransformTestFixtures::Link(*root, *middle);
    TransformTestFixtures::Link(*middle, *leaf);
    GameObject* rootObject = TransformTestFixtures::Attach(*root, "root", false);
    GameObject* middleObject = TransformTestFixtures::Attach(*middle, "middle", false);
    GameObject* leafObject = TransformTestFixtures::Attach(*leaf, "leaf", false);
    auto* rootFilter = GameObjectTestFixtures::NewRegisteredObject<GameObjectTestFixtures::MeshFilterProbe>();
    auto* middleRenderer = GameObjectTestFixtures::NewRegisteredObject<GameObjectTestFixtures::MeshRendererProbe>();
    auto* leafFilter = GameObjectTestFixtures::NewRegisteredObject<GameObjectTestFixtures::MeshFilterProbe>();
    rootObject->AppendComponentPair(*rootFilter);
    middleObject->AppendComponentPair(*middleRenderer);
    leafObject->AppendComponentPair(*leafFilter);
    root->BuildHierarchy();
    const TransformHierarchy& hierarchy = *root->GetHierarchy();
    EXPECT_TRUE(hierarchy.GetMessageInterest(root->GetNodeIndex()));
    EXPECT_FALSE(hierarchy.GetMessageInterest(middle->GetNodeIndex()));
    EXPECT_TRUE(hierarchy.GetMessageInterest(leaf->GetNodeIndex()));

    root->SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    typedef std::vector<std::pair<const void*, int32_t>> Received;
    EXPECT_EQ(RecordedProbeTransformChanges(), (Received{{rootFilter, 0x01}, {leafFilter, 0x11}}));

    // A handling component added later makes its game object's node interested.
    auto* lateFilter = GameObjectTestFixtures::NewRegisteredObject<GameObjectTestFixtures::MeshFilterProbe>();
    middleObject->AddComponentInternal(*lateFilter);
    EXPECT_TRUE(root->GetHierarchy()->GetMessageInterest(middle->GetNodeIndex()));
    GameObjectTestFixtures::ReceivedMessages().clear();
    root->SetLocalPosition(Vector3f(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(RecordedProbeTransformChanges(), (Received{{rootFilter, 0x01}, {lateFilter, 0x11}, {leafFilter, 0x11}}));

    for (Object* probe : std::initializer_list<Object*>{rootFilter, middleRenderer, leafFilter, lateFilter})
        DestroyObjectNow(probe);
    TransformTestFixtures::DestroyTree(root);
}
}

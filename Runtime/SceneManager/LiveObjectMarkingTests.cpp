#include "Runtime/SceneManager/LiveObjectMarking.h"

#include "Runtime/SceneManager/Testing/SceneManagerTestFixtures.h"
#include "Runtime/SceneManager/Testing/UnusedAssetsTestSupport.h"
#include "Runtime/SceneManager/UnusedAssets.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace UnusedAssetsTestSupport;

namespace
{
// A hand-made table over the given objects, in order, every entry a candidate in the mapping.
class MarkingTable
{
public:
    explicit MarkingTable(std::initializer_list<Object*> objects) : MarkingTable(std::vector<Object*>(objects)) {}
    explicit MarkingTable(const std::vector<Object*>& objects) : table(false)
    {
        for (Object* object : objects)
            table.AddEntry(*object);
        CreateObjectMapping(table);
        marker = new LiveObjectMarker(table, nullptr);
    }
    ~MarkingTable() { delete marker; }
    MarkingTable(const MarkingTable&) = delete;
    MarkingTable& operator=(const MarkingTable&) = delete;

    bool Marked(int index) const { return table.entries[index].marked != 0; }

    LiveObjectTable table;
    LiveObjectMarker* marker;
};
} // namespace

// Assets destroyed at the end of each test.
class LiveObjectMarkingTest : public testing::Test
{
protected:
    LinkedAsset* Asset(std::initializer_list<int32_t> links = {})
    {
        LinkedAsset* asset = NewLinkedAsset(links);
        m_IDs.push_back(asset->GetInstanceID());
        return asset;
    }
    void TearDown() override
    {
        for (int32_t instanceID : m_IDs)
            DestroyRemaining({instanceID});
    }

    std::vector<int32_t> m_IDs;
};

TEST_F(LiveObjectMarkingTest, AnIDMarkedTwiceIsPushedOnceAndFollowedOnce)
{
    LinkedAsset* target = Asset();
    LinkedAsset* marked = Asset({target->GetInstanceID()});
    MarkingTable made({marked, target});

    MarkLiveInstanceID(marked->GetInstanceID(), *made.marker);
    MarkLiveInstanceID(marked->GetInstanceID(), *made.marker);
    EXPECT_EQ(1u, made.marker->markStack.size());
    EXPECT_TRUE(made.Marked(0));
    EXPECT_FALSE(made.Marked(1));

    RunMarkingLoop(*made.marker);
    EXPECT_EQ(1, marked->followCount);
    EXPECT_EQ(1, target->followCount);
    EXPECT_TRUE(made.Marked(1));
    EXPECT_TRUE(made.marker->markStack.empty());
}

TEST_F(LiveObjectMarkingTest, LeafClassesAreMarkedButTheirReferencesAreNotFollowed)
{
    struct Row
    {
        uint32_t classID;
        bool leaf;
    };
    // Every leaf class, and neighbours that are not leaves (Texture's other kinds are only leaves
    // where listed: 29 and 86 are not).
    const Row rows[] = {{27, true},  {28, true},  {43, true},  {78, true},  {84, true},  {89, true},  {115, true},
                        {117, true}, {142, true}, {147, true}, {149, true}, {150, true}, {158, true}, {171, true},
                        {187, true}, {188, true}, {29, false}, {86, false}, {21, false}, {148, false},
                        {kLinkedAssetClassID, false}};
    for (const Row& row : rows)
    {
        EXPECT_EQ(row.leaf, IsLiveObjectLeafClass(row.classID)) << row.classID;
        LinkedAsset* target = Asset();
        LinkedAsset* marked = Asset({target->GetInstanceID()});
        MarkingTable made({marked, target});
        made.table.entries[0].classID = row.classID;

        MarkLiveObject(*marked, *made.marker);
        EXPECT_TRUE(made.Marked(0)) << row.classID;
        EXPECT_EQ(row.leaf ? 0u : 1u, made.marker->markStack.size()) << row.classID;
        RunMarkingLoop(*made.marker);
        EXPECT_EQ(!row.leaf, made.Marked(1)) << row.classID;
        EXPECT_EQ(row.leaf ? 0 : 1, marked->followCount) << row.classID;
    }
}

TEST_F(LiveObjectMarkingTest, IDZeroNullUnknownIDsAndRootsGoNowhere)
{
    LinkedAsset* candidate = Asset();
    LinkedAsset* outside = Asset();
    MarkingTable made({candidate});

    MarkLiveInstanceID(0, *made.marker);
    MarkLiveObjectOrNull(nullptr, *made.marker);
    MarkLiveObject(*outside, *made.marker);
    MarkRootInstanceID(0, made.table);
    MarkRootInstanceID(outside->GetInstanceID(), made.table);
    EXPECT_TRUE(made.marker->markStack.empty());
    EXPECT_TRUE(made.table.roots.empty());
    EXPECT_FALSE(made.Marked(0));

    // A root goes to the root list, not the mark stack, and only once.
    MarkRootInstanceID(candidate->GetInstanceID(), made.table);
    MarkRootInstanceID(candidate->GetInstanceID(), made.table);
    EXPECT_EQ(std::vector<int32_t>{0}, std::vector<int32_t>(made.table.roots.begin(), made.table.roots.end()));
    EXPECT_TRUE(made.marker->markStack.empty());
    EXPECT_TRUE(made.Marked(0));
}

TEST_F(LiveObjectMarkingTest, EntriesPushedWithAnEmptyRootListAreStillFollowed)
{
    LinkedAsset* far = Asset();
    LinkedAsset* near = Asset({far->GetInstanceID()});
    LinkedAsset* pushed = Asset({near->GetInstanceID()});
    MarkingTable made({pushed, near, far});
    made.table.rootCursor = 0;

    MarkLiveObject(*pushed, *made.marker);
    RunMarkingLoop(*made.marker);
    EXPECT_TRUE(made.Marked(1));
    EXPECT_TRUE(made.Marked(2));
    EXPECT_EQ(1, far->followCount);
}

TEST_F(LiveObjectMarkingTest, RootsAreTakenFromTheEndAndEachIsDrainedDepthFirstBeforeTheNext)
{
    // first -> (a1 -> a2, a3); last -> b1; the asset found last is followed first.
    LinkedAsset* a2 = Asset();
    LinkedAsset* a3 = Asset();
    LinkedAsset* a1 = Asset({a2->GetInstanceID()});
    LinkedAsset* first = Asset({a1->GetInstanceID(), a3->GetInstanceID()});
    LinkedAsset* b1 = Asset();
    LinkedAsset* last = Asset({b1->GetInstanceID()});
    MarkingTable made({first, last, a1, a2, a3, b1});
    MarkRootInstanceID(first->GetInstanceID(), made.table);
    MarkRootInstanceID(last->GetInstanceID(), made.table);
    made.table.rootCursor = static_cast<int32_t>(made.table.roots.size());

    std::vector<int32_t> order;
    g_FollowOrder = &order;
    RunMarkingLoop(*made.marker);
    g_FollowOrder = nullptr;
    const std::vector<int32_t> expected = {last->GetInstanceID(), b1->GetInstanceID(), first->GetInstanceID(),
                                           a3->GetInstanceID(),   a1->GetInstanceID(), a2->GetInstanceID()};
    EXPECT_EQ(expected, order);
    EXPECT_EQ(-1, made.table.rootCursor);
}

namespace
{
// What the direct marks of a walk name: at each position of the walked asset's links, the ids to
// mark with MarkLiveInstanceID before that link is offered.
struct DirectMarks
{
    LiveObjectMarker* marker = nullptr;
    std::vector<std::vector<int32_t>> beforePosition;
};
DirectMarks* g_DirectMarks = nullptr;

void MarkDirectlyBeforeLink(LinkedAsset&, size_t position)
{
    if (g_DirectMarks != nullptr && position < g_DirectMarks->beforePosition.size())
    {
        for (int32_t instanceID : g_DirectMarks->beforePosition[position])
            MarkLiveInstanceID(instanceID, *g_DirectMarks->marker);
    }
}

std::vector<int32_t> StackIDs(const MarkingTable& made)
{
    std::vector<int32_t> ids;
    for (int32_t index : made.marker->markStack)
        ids.push_back(made.table.entries[index].instanceID);
    return ids;
}
} // namespace

TEST_F(LiveObjectMarkingTest, AWalkPushesWhatItFindsInTheOrderItFindsItAlsoAmongDirectMarks)
{
    // The walked asset offers its links through the visitor; its walk also marks other assets
    // directly in between, as a class with a walker of its own would. The stack must hold them in
    // the order they were found, which decides the order they are followed in.
    const size_t kLinkCount = 70;
    std::vector<LinkedAsset*> targets;
    for (size_t i = 0; i < kLinkCount + 3; ++i)
        targets.push_back(Asset());
    LinkedAsset* walked = Asset();
    std::vector<Object*> tableObjects = {walked};
    for (LinkedAsset* target : targets)
        tableObjects.push_back(target);

    struct Row
    {
        const char* name;
        std::vector<size_t> links;                      // targets offered by the walk, in order
        std::vector<std::vector<size_t>> directBefore;  // targets marked directly before each link
    };
    const Row rows[] = {
        {"direct between offered", {0, 2}, {{}, {1}, {}}},
        {"direct first and last", {1}, {{0}, {2}}},
        {"offered twice and marked directly too", {0, 0, 1}, {{}, {}, {0}, {2}}},
        // More links than wait together: the early ones are marked before the walk ends.
        {"many links", {}, {}},
    };
    for (const Row& row : rows)
    {
        std::vector<size_t> links = row.links;
        std::vector<std::vector<size_t>> directBefore = row.directBefore;
        if (links.empty())
        {
            for (size_t i = 0; i < kLinkCount; ++i)
                links.push_back(kLinkCount - 1 - i);
            directBefore.assign(kLinkCount + 1, {});
            directBefore[40] = {kLinkCount};
            directBefore[kLinkCount] = {kLinkCount + 1};
        }
        walked->links.clear();
        for (size_t link : links)
            walked->links.push_back(targets[link]->GetInstanceID());

        MarkingTable made(tableObjects);

        DirectMarks marks;
        marks.marker = made.marker;
        std::vector<int32_t> expected;
        for (size_t position = 0; position <= links.size(); ++position)
        {
            std::vector<int32_t> ids;
            if (position < directBefore.size())
            {
                for (size_t target : directBefore[position])
                {
                    ids.push_back(targets[target]->GetInstanceID());
                    if (std::find(expected.begin(), expected.end(), ids.back()) == expected.end())
                        expected.push_back(ids.back());
                }
            }
            marks.beforePosition.push_back(ids);
            if (position < links.size())
            {
                const int32_t offered = targets[links[position]]->GetInstanceID();
                if (std::find(expected.begin(), expected.end(), offered) == expected.end())
                    expected.push_back(offered);
            }
        }

        g_DirectMarks = &marks;
        g_BeforeLink = &MarkDirectlyBeforeLink;
        made.table.entries[0].marked = 1;
        MarkObjectReferences(*made.marker, 0);
        g_BeforeLink = nullptr;
        g_DirectMarks = nullptr;
        EXPECT_EQ(expected, StackIDs(made)) << row.name;
    }
}

TEST(LiveObjectMappingLookup, FindsWhatTheMappingHoldsAndNothingElse)
{
    struct Row
    {
        const char* name;
        int32_t count;
        // Every n-th key is erased again, leaving deleted buckets inside probe chains.
        int32_t eraseEvery;
    };
    const Row rows[] = {{"empty", 0, 0}, {"one", 1, 0}, {"small", 20, 0}, {"grown", 5000, 0}, {"with erasures", 5000, 3}};
    for (const Row& row : rows)
    {
        LiveObjectTable table(false);
        // Run-time ids count down from -12; stored ids are positive.
        std::vector<int32_t> keys;
        for (int32_t i = 0; i < row.count; ++i)
            keys.push_back(i % 2 == 0 ? -12 - 2 * i : 2 + 2 * i);
        for (int32_t i = 0; i < row.count; ++i)
            table.mapping.insert(std::make_pair(keys[i], i));
        if (row.eraseEvery > 0)
        {
            for (int32_t i = 0; i < row.count; i += row.eraseEvery)
                table.mapping.erase(keys[i]);
        }
        std::vector<int32_t> probes = keys;
        for (int32_t absent : {0, 1, 3, -3, -14 - 2 * row.count, 4 + 2 * row.count, 0x7FFFFFFF,
                                static_cast<int32_t>(0x80000000)})
            probes.push_back(absent);
        for (int32_t key : probes)
        {
            const LiveObjectMapping::const_iterator found = table.mapping.find(key);
            const int32_t expected = found != table.mapping.end() ? found->second : -1;
            EXPECT_EQ(expected, FindMappedEntryIndex(table.mapping, key)) << row.name << " key " << key;
        }
        // The reserved keys are never found, whatever the buckets hold.
        EXPECT_EQ(-1, FindMappedEntryIndex(table.mapping, LiveObjectTable::kMappingEmptyKey)) << row.name;
        EXPECT_EQ(-1, FindMappedEntryIndex(table.mapping, LiveObjectTable::kMappingDeletedKey)) << row.name;
    }
}

TEST_F(LiveObjectMarkingTest, ATransformMarksChildrenAndParentAndItsGameObjectOnlyWhenPersistent)
{
    for (bool persistent : {false, true})
    {
        Transform* parent = TransformTestFixtures::NewTransform();
        Transform* middle = TransformTestFixtures::NewTransform();
        Transform* child = TransformTestFixtures::NewTransform();
        TransformTestFixtures::Link(*parent, *middle);
        TransformTestFixtures::Link(*middle, *child);
        GameObject* gameObject = TransformTestFixtures::Attach(*middle, "Middle", false);
        middle->SetIsPersistent(persistent);
        {
            MarkingTable made({middle, parent, child, gameObject});
            MarkLiveObject(*middle, *made.marker);
            // Only the middle transform is followed: the others are popped but this checks
            // what the middle one marked, so stop the walk after it.
            made.marker->markStack.clear();
            MarkObjectReferences(*made.marker, 0);
            EXPECT_TRUE(made.Marked(1)) << persistent;
            EXPECT_TRUE(made.Marked(2)) << persistent;
            EXPECT_EQ(persistent, made.Marked(3)) << persistent;
        }
        middle->SetIsPersistent(false);
        TransformTestFixtures::DestroyTree(parent);
    }
}

TEST_F(LiveObjectMarkingTest, AGameObjectMarksItsComponentsOnlyWhenPersistent)
{
    for (bool persistent : {false, true})
    {
        Transform* transform = TransformTestFixtures::NewTransform();
        GameObject* gameObject = TransformTestFixtures::Attach(*transform, "Holder", false);
        LinkedComponent* component = static_cast<LinkedComponent*>(
            Object::CreateByFactory(&g_LinkedComponentClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        gameObject->AppendComponentPair(*component);
        gameObject->SetIsPersistent(persistent);
        {
            MarkingTable made({gameObject, transform, component});
            MarkObjectReferences(*made.marker, 0);
            EXPECT_EQ(persistent, made.Marked(1)) << persistent;
            EXPECT_EQ(persistent, made.Marked(2)) << persistent;
        }
        gameObject->SetIsPersistent(false);
        DestroyRemaining({component->GetInstanceID(), transform->GetInstanceID(), gameObject->GetInstanceID()});
    }
}

TEST(LiveObjectMarkingReport, TheObjectReferenceReportIsNotAvailableAndSaysSo)
{
    LogCapture log;
    CalculateAllObjectReferences();
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Internal: CalculateAllObjectReferences is not implemented when memory profiler is disabled. Enable "
              "memory profiler for the build",
              log.Entries()[0].message);
    EXPECT_NE(0u, log.Entries()[0].mode & kLogModeError);
}

TEST_F(LiveObjectMarkingTest, AnEntryHoldsWhatItsObjectSaysWhetherAddedOrDescribedLater)
{
    LinkedAsset* plain = Asset();
    LinkedAsset* kept = Asset();
    kept->SetHideFlags(32 | 1);
    LinkedAsset* flagged = Asset();
    flagged->SetHideFlags(16);
    Transform* transform = TransformTestFixtures::NewTransform();
    m_IDs.push_back(transform->GetInstanceID());

    struct Row
    {
        Object* object;
        uint32_t classID;
        uint32_t keep;
    };
    const Row rows[] = {{plain, kLinkedAssetClassID, 0}, {kept, kLinkedAssetClassID, 1},
                        {flagged, kLinkedAssetClassID, 0}, {transform, 4, 0}};
    LiveObjectTable table(false);
    for (const Row& row : rows)
    {
        table.AddEntry(*row.object);
        LiveObjectEntry described = {};
        described.object = row.object;
        described.marked = 1;
        LiveObjectTable::DescribeEntry(described);
        for (const LiveObjectEntry* entry : {static_cast<const LiveObjectEntry*>(&table.entries.back()), static_cast<const LiveObjectEntry*>(&described)})
        {
            EXPECT_EQ(row.object, entry->object);
            EXPECT_EQ(row.classID, entry->classID);
            EXPECT_EQ(0u, entry->marked);
            EXPECT_EQ(0u, entry->persistent);
            EXPECT_EQ(row.keep, entry->keep);
            EXPECT_EQ(row.object->GetInstanceID(), entry->instanceID);
        }
    }
}

TEST(LiveObjectMappingMemory, TheLastLargeTableIsKeptAndServesTheNextRequestThatFitsIt)
{
    ReleaseKeptLiveObjectMappingMemory();
    ASSERT_EQ(0u, KeptLiveObjectMappingBytes());
    const size_t kMiB = 1024 * 1024;

    // Larger than the thread's temporary stack, so the block comes from the heap.
    void* first = AllocateLiveObjectMappingMemory(4 * kMiB, 16);
    ASSERT_NE(nullptr, first);
    FreeLiveObjectMappingMemory(first, 4 * kMiB, 16);
    EXPECT_EQ(4 * kMiB, KeptLiveObjectMappingBytes());

    // A request it holds takes it.
    void* again = AllocateLiveObjectMappingMemory(3 * kMiB, 16);
    EXPECT_EQ(first, again);
    EXPECT_EQ(0u, KeptLiveObjectMappingBytes());
    FreeLiveObjectMappingMemory(again, 3 * kMiB, 16);
    EXPECT_EQ(3 * kMiB, KeptLiveObjectMappingBytes());

    struct Row
    {
        size_t bytes;
        size_t alignment;
        // Expected after the request, and after its block is freed again.
        size_t keptWhileHeld;
        size_t keptAfterFree;
        bool takesKeptBlock;
    };
    const Row rows[] = {
        // Less than a quarter of the kept block: a block of its own; below the minimum it is not kept.
        {kLiveObjectMappingKeptMinimumBytes / 2, 16, 3 * kMiB, 3 * kMiB, false},
        // More than the kept block: a new one, which then replaces the kept one.
        {6 * kMiB, 16, 3 * kMiB, 6 * kMiB, false},
        // A stricter alignment than the kept block has: not served by it.
        {5 * kMiB, 64, 6 * kMiB, 5 * kMiB, false},
        // Exactly the kept size, same alignment: served by it.
        {5 * kMiB, 64, 0, 5 * kMiB, true},
        // A quarter of it still fits.
        {5 * kMiB / 4, 16, 0, 5 * kMiB / 4, true},
    };
    void* keptBlock = again;
    for (const Row& row : rows)
    {
        void* memory = AllocateLiveObjectMappingMemory(row.bytes, row.alignment);
        ASSERT_NE(nullptr, memory);
        EXPECT_EQ(row.takesKeptBlock, memory == keptBlock) << row.bytes;
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(memory) % row.alignment) << row.bytes;
        EXPECT_EQ(row.keptWhileHeld, KeptLiveObjectMappingBytes()) << row.bytes;
        // The block is whole: every byte can be written.
        memset(memory, 0x5A, row.bytes);
        FreeLiveObjectMappingMemory(memory, row.bytes, row.alignment);
        EXPECT_EQ(row.keptAfterFree, KeptLiveObjectMappingBytes()) << row.bytes;
        if (row.keptAfterFree == row.bytes)
            keptBlock = memory;
    }

    ReleaseKeptLiveObjectMappingMemory();
    EXPECT_EQ(0u, KeptLiveObjectMappingBytes());
}

TEST(LiveObjectMappingMemory, AKeptBlockIsNoFrameScopedMemory)
{
    // The main thread's temporary memory spills into job memory, which frame maintenance reports
    // when it is more than four frames old; a kept table waits for the next pass, however long.
    const char* const fourFramesOld =
        "Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak";
    ReleaseKeptLiveObjectMappingMemory();
    {
        // Older allocations are reported once by these rounds.
        LogCapture earlier;
        for (int frame = 0; frame < 8; ++frame)
            GetMemoryManager().FrameMaintenance(false);
    }
    const size_t sizes[] = {700 * 1024, 4 * 1024 * 1024};
    for (size_t bytes : sizes)
    {
        // Fills the thread's temporary stack, so that temporary memory would come from the spill.
        void* filler = MallocWithLabel(900 * 1024, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
        void* memory = AllocateLiveObjectMappingMemory(bytes, 16);
        ASSERT_NE(nullptr, memory);
        FreeLiveObjectMappingMemory(memory, bytes, 16);
        FreeWithLabel(filler, kMemTempAlloc);
        ASSERT_EQ(bytes, KeptLiveObjectMappingBytes());

        LogCapture log;
        for (int frame = 0; frame < 8; ++frame)
            GetMemoryManager().FrameMaintenance(false);
        EXPECT_EQ(0, log.Count(fourFramesOld)) << bytes;
        ReleaseKeptLiveObjectMappingMemory();
    }
}

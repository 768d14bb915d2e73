#include "Runtime/SceneManager/Resources/ResourceManager.h"

#include "Runtime/SceneManager/Resources/Testing/ResourcesTestFixtures.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/Testing/ByteOrderRoundTrip.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/Testing/ChildProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace ResourcesTestFixtures;

namespace
{
std::vector<std::pair<std::string, int32_t>> EntriesOf(ResourceManager::range found)
{
    std::vector<std::pair<std::string, int32_t>> entries;
    for (ResourceManager::const_iterator it = found.first; it != found.second; ++it)
        entries.emplace_back(it->path.c_str(), it->object.instanceID);
    return entries;
}

std::vector<int32_t> IDsOf(ResourceManager::range found)
{
    std::vector<int32_t> ids;
    for (ResourceManager::const_iterator it = found.first; it != found.second; ++it)
        ids.push_back(it->object.instanceID);
    return ids;
}

std::vector<int32_t> AsVector(const dynamic_array<int32_t>& list)
{
    return std::vector<int32_t>(list.begin(), list.end());
}

class ResourceManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = NewManager<ResourceManager>(g_ResourceManagerClassRecord);
        ASSERT_NE(nullptr, m_Manager);
        ReadLog().clear();
    }
    void TearDown() override
    {
        DestroyObjectNow(m_Manager);
        for (int32_t instanceID : m_Loaded)
        {
            if (Object* object = GetInstanceIDMap()->Find(instanceID))
                DestroyObjectNow(object);
        }
        PersistentObjectManager* persistence = GetPersistentObjectManager();
        persistence->CloseAllFiles();
        for (const std::string& path : m_Paths)
            persistence->RemoveInstanceIDsOfPath(path);
    }

    std::vector<int32_t> CollectFrom(int32_t instanceID, std::initializer_list<int32_t> start = {})
    {
        dynamic_array<int32_t> list(kMemTest);
        for (int32_t listed : start)
            list.push_back(listed);
        m_Manager->CollectPreloadList(instanceID, list);
        return AsVector(list);
    }

    // A file of assets whose instance ids the test uses as dependencies.
    std::vector<int32_t> WriteAssets(const std::vector<StoredAssetEntry>& objects)
    {
        const std::string path = m_Folder.File("assets" + std::to_string(m_Paths.size()));
        m_Paths.push_back(path);
        EXPECT_TRUE(WriteAssetFile(path, objects));
        std::vector<int32_t> ids;
        for (const StoredAssetEntry& entry : objects)
        {
            ids.push_back(InstanceIDOf(path, entry.localID));
            m_Loaded.push_back(ids.back());
        }
        return ids;
    }

    ResourceManager* m_Manager = nullptr;
    SerializeFileFixtures::ScratchFolder m_Folder;
    std::vector<std::string> m_Paths;
    std::vector<int32_t> m_Loaded;
};

TEST_F(ResourceManagerTest, TheGeneratedTypeTreeIsTheStoredForm)
{
    struct Row
    {
        int depth;
        const char* name;
        const char* type;
        int32_t size;
        uint32_t flags;
        bool isArray;
    };
    const Row expected[] = {
        {0, "Base", "ResourceManager", -1, 0x8000, false},
        {1, "m_Container", "map", -1, 0x8000, false},
        {2, "Array", "Array", -1, 0x8000, true},
        {3, "size", "int", 4, 0, false},
        {3, "data", "pair", -1, 0x8000, false},
        {4, "first", "string", -1, 0x8000, false},
        {5, "Array", "Array", -1, 0x4001, true},
        {6, "size", "int", 4, 0x1, false},
        {6, "data", "char", 1, 0x1, false},
        {4, "second", "PPtr<Object>", 12, 0, false},
        {5, "m_FileID", "int", 4, 0x1, false},
        {5, "m_PathID", "SInt64", 8, 0x1, false},
        {1, "m_DependentAssets", "vector", -1, 0, false},
        {2, "Array", "Array", -1, 0, true},
        {3, "size", "int", 4, 0, false},
        {3, "data", "ResourceManager_Dependency", -1, 0, false},
        {4, "m_Object", "PPtr<Object>", 12, 0, false},
        {5, "m_FileID", "int", 4, 0x1, false},
        {5, "m_PathID", "SInt64", 8, 0x1, false},
        {4, "m_Dependencies", "vector", -1, 0, false},
        {5, "Array", "Array", -1, 0, true},
        {6, "size", "int", 4, 0, false},
        {6, "data", "PPtr<Object>", 12, 0, false},
        {7, "m_FileID", "int", 4, 0x1, false},
        {7, "m_PathID", "SInt64", 8, 0x1, false},
    };
    TypeTree tree(kMemTypeTree);
    TypeTreeGenerator generator(tree, 0);
    m_Manager->SerializeTypeTree(generator);
    ASSERT_EQ(static_cast<int>(sizeof(expected) / sizeof(expected[0])), tree.GetNodeCount());
    for (int i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        const TypeTreeNode& record = tree.GetNode(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].depth, record.m_Depth);
        EXPECT_STREQ(expected[i].name, node.Name());
        EXPECT_STREQ(expected[i].type, node.Type());
        EXPECT_EQ(expected[i].size, record.m_ByteSize);
        EXPECT_EQ(expected[i].flags, record.m_MetaFlag);
        EXPECT_EQ(expected[i].isArray, record.m_IsArray != 0);
        EXPECT_EQ(1, record.m_Version);
    }
}

TEST_F(ResourceManagerTest, EntriesAreKeptInKeyOrderAndOnePathsEntriesInStoredOrder)
{
    StoredResourceManager stored;
    stored.Entry("textures/b", 10)
        .Entry("textures/a", 12)
        .Entry("Textures/Upper", 16)
        .Entry("textures/a", 14)
        .Entry("textures/\xC3\xA4", 18)
        .Entry("textures/ab", 20);
    ASSERT_TRUE(ReadResourceManager(stored, *m_Manager));
    const std::vector<std::pair<std::string, int32_t>> all = {
        {"Textures/Upper", 16}, {"textures/a", 12},        {"textures/a", 14},
        {"textures/ab", 20},    {"textures/b", 10},        {"textures/\xC3\xA4", 18}};
    EXPECT_EQ(all, EntriesOf(m_Manager->GetAll()));
}

TEST_F(ResourceManagerTest, PathLookupsLowerASCIICapitalsOnly)
{
    StoredResourceManager stored;
    stored.Entry("textures/a", 12)
        .Entry("textures/a", 14)
        .Entry("Textures/Upper", 16)
        .Entry("textures/\xC3\xA4", 18)
        .Entry("textures/ab", 20);
    ASSERT_TRUE(ReadResourceManager(stored, *m_Manager));
    struct Case
    {
        const char* query;
        std::vector<int32_t> found;
    };
    const Case cases[] = {
        {"textures/a", {12, 14}},
        {"TEXTURES/A", {12, 14}},
        {"Textures/A", {12, 14}},
        {"textures/AB", {20}},
        // A stored path with capitals is never found by path.
        {"Textures/Upper", {}},
        {"textures/upper", {}},
        // The capital of a non-ASCII letter stays as it is.
        {"textures/\xC3\xA4", {18}},
        {"TEXTURES/\xC3\xA4", {18}},
        {"textures/\xC3\x84", {}},
        {"textures/", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.found, IDsOf(m_Manager->GetPathRange(c.query))) << c.query;
    // Paths longer than the stack copy are lowered all the same.
    std::string longPath(400, 'x');
    StoredResourceManager longStored;
    longStored.Entry(longPath.c_str(), 22);
    ASSERT_TRUE(ReadResourceManager(longStored, *m_Manager));
    EXPECT_EQ(std::vector<int32_t>{22}, IDsOf(m_Manager->GetPathRange(std::string(400, 'X'))));
    EXPECT_EQ(std::vector<int32_t>{}, IDsOf(m_Manager->GetPathRange("textures/a")));
}

// A path that begins longer stored paths sorts before them by its length alone: nothing past its
// end takes part, not even what a longer query left in the lowered copy just before.
TEST_F(ResourceManagerTest, AShortPathLookedUpAfterALongerOneIsFoundAmongTheLongerPathsItBegins)
{
    StoredResourceManager stored;
    stored.Entry("textures/a", 12).Entry("textures/ab", 20).Entry("textures/ac", 24).Entry("textures/ad", 26);
    ASSERT_TRUE(ReadResourceManager(stored, *m_Manager));
    // The lookups follow each other directly, as a caller's loop over paths would.
    const ResourceManager::range longer = m_Manager->GetPathRange("textures/az");
    const ResourceManager::range shorter = m_Manager->GetPathRange("textures/a");
    EXPECT_EQ(std::vector<int32_t>{}, IDsOf(longer));
    EXPECT_EQ(std::vector<int32_t>{12}, IDsOf(shorter));
    EXPECT_EQ(std::vector<int32_t>{20}, IDsOf(m_Manager->GetPathRange("TEXTURES/AB")));
    EXPECT_EQ(std::vector<int32_t>{26}, IDsOf(m_Manager->GetPathRange("textures/ad")));
}

TEST_F(ResourceManagerTest, TheContentRoundTripsThroughBothByteOrders)
{
    StoredResourceManager stored;
    stored.Entry("b", 10).Entry("a", 12).Entry("a", 14).Row(30, {12, 14}).Row(10, {}).Row(20, {10, 10, 30});
    ASSERT_TRUE(ReadResourceManager(stored, *m_Manager));
    for (bool swapped : {false, true})
    {
        dynamic_array<uint8_t> bytes(kMemTest);
        ASSERT_TRUE(WriteInByteOrder(*m_Manager, swapped, bytes));
        ResourceManager* read = NewManager<ResourceManager>(g_ResourceManagerClassRecord);
        EXPECT_EQ(bytes.size(), ReadInByteOrder(*read, swapped, bytes, kMemTest));
        EXPECT_EQ(EntriesOf(m_Manager->GetAll()), EntriesOf(read->GetAll()));
        ASSERT_EQ(3u, read->GetDependentAssets().size());
        EXPECT_EQ(10, read->GetDependentAssets()[0].m_Object.instanceID);
        EXPECT_EQ(20, read->GetDependentAssets()[1].m_Object.instanceID);
        EXPECT_EQ(3u, read->GetDependentAssets()[1].m_Dependencies.size());
        DestroyObjectNow(read);
    }
}

TEST_F(ResourceManagerTest, RowsStoredInAnyOrderAreAllFoundAfterTheRead)
{
    StoredResourceManager stored;
    stored.Row(50, {52}).Row(10, {12}).Row(-8, {-6}).Row(30, {32}).Row(20, {22});
    ASSERT_TRUE(ReadResourceManager(stored, *m_Manager));
    struct Case
    {
        int32_t object;
        int32_t dependency;
    };
    for (Case c : {Case{50, 52}, Case{10, 12}, Case{-8, -6}, Case{30, 32}, Case{20, 22}})
        EXPECT_EQ((std::vector<int32_t>{c.object, c.dependency}), CollectFrom(c.object)) << c.object;
    m_Manager->ClearDependencyInfo();
    EXPECT_EQ(std::vector<int32_t>{50}, CollectFrom(50));
}

TEST_F(ResourceManagerTest, ThePreloadListIsDepthFirstPreOrderWithoutDuplicatesAndCyclesEnd)
{
    // 2 needs 4 and 6, 4 needs 8 and 2 (a cycle), 6 needs 4 again; 0 stands for a missing object.
    StoredResourceManager stored;
    stored.Row(2, {4, 6}).Row(4, {8, 2, 0}).Row(6, {4, 10}).Row(100, {102}).Row(102, {100});
    ASSERT_TRUE(ReadResourceManager(stored, *m_Manager));
    EXPECT_EQ((std::vector<int32_t>{2, 4, 8, 0, 6, 10}), CollectFrom(2));
    EXPECT_EQ((std::vector<int32_t>{100, 102}), CollectFrom(100));
    EXPECT_EQ((std::vector<int32_t>{102, 100}), CollectFrom(102));
    // An object without a row gives just itself.
    EXPECT_EQ(std::vector<int32_t>{77}, CollectFrom(77));
    // What the list holds already is neither added again nor walked.
    EXPECT_EQ((std::vector<int32_t>{4, 6, 2}), CollectFrom(2, {4, 6}));
    EXPECT_EQ((std::vector<int32_t>{6, 2, 4, 8, 0}), CollectFrom(2, {6}));
    EXPECT_EQ((std::vector<int32_t>{2}), CollectFrom(2, {2}));
    // -1 and 0 are kept apart from the other ids, and each is still listed once.
    stored.Row(20, {-1, 22, 0, -1}).Row(22, {-1, 0, -2});
    ASSERT_TRUE(ReadResourceManager(stored, *m_Manager));
    EXPECT_EQ((std::vector<int32_t>{20, -1, 22, 0, -2}), CollectFrom(20));
}

TEST_F(ResourceManagerTest, DependenciesLoadScriptsFirstAtEveryDepthThenTheRest)
{
    // A needs a script S1, an asset X and a class derived from MonoScript D; X needs a script S2.
    const std::vector<int32_t> ids = WriteAssets({
        {1, g_MonoScriptClassRecord.classID, 1},
        {2, g_MonoScriptClassRecord.classID, 2},
        {3, kResourceAssetClassID, 3},
        {4, kDerivedScriptClassID, 4},
        {5, kResourceAssetClassID, 5},
    });
    const int32_t s1 = ids[0], s2 = ids[1], x = ids[2], d = ids[3], a = ids[4];
    StoredResourceManager stored;
    stored.Row(a, {s1, x, d}).Row(x, {s2});
    ASSERT_TRUE(ReadResourceManager(stored, *m_Manager));

    m_Manager->PreloadDependencies(a);
    EXPECT_EQ((std::vector<int32_t>{s1, s2, x, d}), ReadLog());
    // The object itself is not loaded; everything it needs is in memory.
    EXPECT_EQ(nullptr, GetInstanceIDMap()->Find(a));
    for (int32_t id : {s1, s2, x, d})
        EXPECT_NE(nullptr, GetInstanceIDMap()->Find(id)) << id;

    // Loaded objects are not read again.
    ReadLog().clear();
    m_Manager->PreloadDependencies(a);
    EXPECT_TRUE(ReadLog().empty());
}

TEST_F(ResourceManagerTest, DependencyCyclesEndAndObjectsWithoutARowLoadNothing)
{
    const std::vector<int32_t> ids = WriteAssets({
        {1, kResourceAssetClassID, 1},
        {2, kResourceAssetClassID, 2},
        {3, kResourceAssetClassID, 3},
    });
    StoredResourceManager stored;
    // A needs B and an id no file holds; B needs A.
    stored.Row(ids[0], {ids[1], 123456}).Row(ids[1], {ids[0]});
    ASSERT_TRUE(ReadResourceManager(stored, *m_Manager));
    m_Manager->PreloadDependencies(ids[2]);
    EXPECT_TRUE(ReadLog().empty());
    m_Manager->PreloadDependencies(ids[0]);
    // B, then A as B's own dependency; the cycle ends there.
    EXPECT_EQ((std::vector<int32_t>{ids[1], ids[0]}), ReadLog());
}

TEST_F(ResourceManagerTest, AChainAMillionDeepIsWalkedInOrderWithoutRunningOutOfStack)
{
    enum { kDepth = 1000000 };
    // A recursive walk would overflow the stack: the child's death would show it.
    ChildProcessResult child = RunInChildProcess([this] {
        StoredResourceManager stored;
        stored.rows.reserve(kDepth);
        for (int32_t i = 0; i < kDepth; ++i)
            stored.Row(2 * (i + 1), {2 * (i + 2)});
        if (!ReadResourceManager(stored, *m_Manager))
            _exit(3);
        dynamic_array<int32_t> list(kMemTest);
        m_Manager->CollectPreloadList(2, list);
        bool inOrder = list.size() == size_t(kDepth) + 1;
        for (size_t i = 0; inOrder && i < list.size(); ++i)
            inOrder = list[i] == static_cast<int32_t>(2 * (i + 1));
        m_Manager->PreloadDependencies(2);
        printf("%zu %d", list.size(), inOrder ? 1 : 0);
        fflush(stdout);
        _exit(0);
    });
    ASSERT_TRUE(child.exited) << "the walk did not end normally";
    EXPECT_EQ(0, child.exitStatus);
    EXPECT_EQ("1000001 1", child.standardOutput);
}

// Records the references a walk offers, in order.
class RecordingRemap : public RemapFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
    {
        seen.push_back(instanceID);
        return instanceID + 1000;
    }
    std::vector<int32_t> seen;
};

TEST_F(ResourceManagerTest, TheReferenceWalkVisitsTheContainerInKeyOrderThenEveryRow)
{
    StoredResourceManager stored;
    stored.Entry("b", 2).Entry("a", 4).Row(20, {6, 8}).Row(10, {12});
    ASSERT_TRUE(ReadResourceManager(stored, *m_Manager));
    RecordingRemap functor;
    PPtrRemapper walk(0, true);
    walk.SetGenerateIDFunctor(&functor);
    m_Manager->SerializeRemap(walk);
    EXPECT_EQ((std::vector<int32_t>{4, 2, 10, 12, 20, 6, 8}), functor.seen);
    EXPECT_EQ((std::vector<int32_t>{1004}), IDsOf(m_Manager->GetPathRange("a")));
    EXPECT_EQ(1010, m_Manager->GetDependentAssets()[0].m_Object.instanceID);
}

TEST_F(ResourceManagerTest, StoredCountsBeyondTheDataReadAsEmptyContainers)
{
    StoredResourceManager stored;
    stored.Entry("a", 4).Row(10, {12});
    dynamic_array<uint8_t> bytes(kMemTest);
    ASSERT_TRUE(WriteValueToVector(stored, bytes, 0));
    const int32_t hugeCount = 0x7FFFFFF0;
    memcpy(bytes.data(), &hugeCount, sizeof(hugeCount));
    ObjectTestFixtures::SilencedConsole quiet;
    ReadSerializedDataFromVector(
        m_Manager, [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); },
        bytes, 0, kMemTest);
    EXPECT_EQ(0, m_Manager->GetAll().second - m_Manager->GetAll().first);
}

// A dependency row takes at least its object reference (12 bytes) and its list's count (4): the
// largest row count the bytes after it could hold is taken, one more is refused.
TEST_F(ResourceManagerTest, AStoredRowCountIsHeldAgainstSixteenBytesARow)
{
    const int32_t kRows = 3;
    StoredResourceManager stored;
    for (int32_t i = 0; i < kRows; ++i)
        stored.Row(10 + 2 * i, {});
    dynamic_array<uint8_t> written(kMemTest);
    ASSERT_TRUE(WriteValueToVector(stored, written, 0));
    // No entries, then the row count and the rows, which end the data.
    ASSERT_EQ(4u + 4u + 16u * kRows, written.size());
    for (const bool fits : {true, false})
    {
        SCOPED_TRACE(fits);
        dynamic_array<uint8_t> bytes(written);
        const int32_t count = kRows + (fits ? 0 : 1);
        memcpy(bytes.data() + 4, &count, sizeof(count));
        ResourceManager* read = NewManager<ResourceManager>(g_ResourceManagerClassRecord);
        ObjectTestFixtures::SilencedConsole quiet;
        ReadSerializedDataFromVector(
            read, [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); },
            bytes, 0, kMemTest);
        EXPECT_EQ(fits ? size_t(kRows) : 0u, read->GetDependentAssets().size());
        DestroyObjectNow(read);
    }
}

TEST_F(ResourceManagerTest, TheManagerIsFoundInSlotTwelve)
{
    EXPECT_EQ(nullptr, GetResourceManagerPtr());
    SetGlobalManager(kResourceManagerSlot, m_Manager);
    EXPECT_EQ(m_Manager, GetResourceManagerPtr());
    EXPECT_EQ(m_Manager, &GetResourceManager());
    SetGlobalManager(kResourceManagerSlot, nullptr);
}
}

#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include "Runtime/Serialize/Persistent/Testing/PersistentManagerTestFixtures.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <unistd.h>
#include <vector>

using namespace PersistentManagerTestFixtures;

namespace
{
TEST_F(PersistentManagerTest, PathsFoldOnlyASCIILettersAndKeepTheFirstSpelling)
{
    m_Manager->Lock();
    const int32_t first = m_Manager->PathToIndex(std::string("Assets/Level.asset"), true);
    EXPECT_EQ(first, m_Manager->PathToIndex(std::string("assets/level.asset"), true));
    EXPECT_EQ(first, m_Manager->PathToIndex(std::string("ASSETS/LEVEL.ASSET"), false));
    EXPECT_EQ("Assets/Level.asset", m_Manager->IndexToPath(first));
    EXPECT_EQ("Assets/Level.asset", std::string(m_Manager->IndexToPathLabelled(first).c_str()));

    // Only 'A' to 'Z' fold: the two spellings of a non-ASCII letter stay apart.
    const int32_t upper = m_Manager->PathToIndex(std::string("Data/\xC3\x84pfel"), true);
    EXPECT_EQ(upper, m_Manager->PathToIndex(std::string("data/\xC3\x84PFEL"), false));
    EXPECT_EQ(-1, m_Manager->PathToIndex(std::string("data/\xC3\xA4pfel"), false));

    // A new path without create is not added; with create it gets the next index and an empty entry.
    EXPECT_EQ(-1, m_Manager->PathToIndex(std::string("Never/Registered.asset"), false));
    EXPECT_EQ(-1, m_Manager->PathToIndex(std::string("Never/Registered.asset"), false));
    const int32_t next = m_Manager->PathToIndex(std::string("Fresh/One.asset"), true);
    EXPECT_EQ(upper + 1, next);
    SerializedFileEntry* entry = m_Manager->GetFileEntry(next);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(nullptr, entry->file);
    EXPECT_EQ(nullptr, entry->destroyedLocalIDs);
    EXPECT_EQ(0, entry->openResult);
    m_Manager->Unlock();
}

TEST_F(PersistentManagerTest, ExternalTablesResolveReferencesAndWritingAddsOneExternalPerFile)
{
    const std::string b = File("b.assets");
    const std::string c = File("c.assets");
    const std::string a = File("a.assets");
    ASSERT_TRUE(WritePersistFile(b, {{5, kNodeClassID, 50, 0, 0}}));
    ASSERT_TRUE(WritePersistFile(c, {{6, kNodeClassID, 60, 0, 0}, {7, kNodeClassID, 70, 0, 0}}));
    // Externals: b twice, then a itself.
    ASSERT_TRUE(WritePersistFile(a, {{1, kNodeClassID, 10, 0, 0}}, {b, b, a}));

    m_Manager->Lock();
    const int32_t ia = m_Manager->PathToIndex(a, true);
    ASSERT_NE(nullptr, m_Manager->GetSerializedFile(ia));
    const int32_t ib = m_Manager->PathToIndex(b, false);
    ASSERT_GE(ib, 0);
    const int32_t ofA5 = m_Manager->SerializedObjectKeyToInstanceID(ia, 5);
    const int32_t ofB5 = m_Manager->SerializedObjectKeyToInstanceID(ib, 5);
    struct Case
    {
        FileReference reference;
        int32_t expected;
    } cases[] = {
        {{0, 5}, ofA5}, {{1, 5}, ofB5}, {{2, 5}, ofB5}, {{3, 5}, ofA5}, {{9, 5}, 0}, {{1, 0}, 0}, {{0, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, m_Manager->FileReferenceToInstanceID(ia, c.reference))
            << c.reference.fileID << "," << c.reference.localID;
    // A local reference of the first file index resolves as any other; one of no file resolves to 0.
    const int32_t ofFirst5 = m_Manager->SerializedObjectKeyToInstanceID(0, 5);
    EXPECT_NE(0, ofFirst5);
    EXPECT_EQ(ofFirst5, m_Manager->FileReferenceToInstanceID(0, FileReference{0, 5}));
    EXPECT_EQ(0, m_Manager->FileReferenceToInstanceID(-1, FileReference{0, 5}));

    // Writing a: b is listed (the later file id wins), a itself is file id 0, c is added once.
    m_Manager->SetActiveFile(PersistentObjectManager::kWritingFileSlot, ia);
    const FileReference toB = m_Manager->InstanceIDToFileReference(ofB5);
    EXPECT_EQ(2, toB.fileID);
    EXPECT_EQ(5, toB.localID);
    EXPECT_EQ(0, m_Manager->InstanceIDToFileReference(ofA5).fileID);
    const int32_t ic = m_Manager->PathToIndex(c, true);
    const FileReference toC6 = m_Manager->InstanceIDToFileReference(m_Manager->SerializedObjectKeyToInstanceID(ic, 6));
    const FileReference toC7 = m_Manager->InstanceIDToFileReference(m_Manager->SerializedObjectKeyToInstanceID(ic, 7));
    EXPECT_EQ(4, toC6.fileID);
    EXPECT_EQ(4, toC7.fileID);
    EXPECT_EQ(7, toC7.localID);
    EXPECT_EQ(4u, m_Manager->GetSerializedFile(ia)->m_Externals.size());
    EXPECT_STREQ(c.c_str(), m_Manager->GetSerializedFile(ia)->m_Externals[3].m_PathName.c_str());
    // Unknown ids and id 0 are the null reference.
    EXPECT_EQ(0, m_Manager->InstanceIDToFileReference(0).localID);
    EXPECT_EQ(0, m_Manager->InstanceIDToFileReference(123456789).fileID);
    m_Manager->ClearActiveFile(PersistentObjectManager::kWritingFileSlot);
    EXPECT_EQ(0, m_Manager->InstanceIDToFileReference(ofB5).localID);
    m_Manager->Unlock();
}

TEST_F(PersistentManagerTest, AReferenceToAnotherFileLoadsItsObjectThroughTheExternalTable)
{
    const std::string target = File("target.assets");
    const std::string source = File("source.assets");
    ASSERT_TRUE(WritePersistFile(target, {{3, kNodeClassID, 33, 0, 0}}));
    ASSERT_TRUE(WritePersistFile(source, {{1, kNodeClassID, 11, 1, 3}}, {target}));

    PersistNode* node = static_cast<PersistNode*>(ReadObjectByInstanceID(IDOf(source, 1)));
    ASSERT_NE(nullptr, node);
    const int32_t targetID = IDOf(target, 3);
    EXPECT_EQ(targetID, node->m_OtherID);
    PersistNode* other = Live<PersistNode>(targetID);
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(other, node->m_Other);
    EXPECT_EQ(33, other->m_Value);
    EXPECT_EQ(1, other->reads);
}

TEST_F(PersistentManagerTest, PathRemapKeepsTheFirstTargetAndAnEmptyTargetRemovesIt)
{
    const std::string first = File("first.assets");
    const std::string second = File("second.assets");
    ASSERT_TRUE(WritePersistFile(first, {{1, kNodeClassID, 1, 0, 0}}));
    ASSERT_TRUE(WritePersistFile(second, {{2, kNodeClassID, 2, 0, 0}}));
    const std::string name = "Remapped/Name " + first;
    const std::string removed = "Removed/Name " + first;
    m_Paths.push_back(name);
    m_Paths.push_back(removed);

    m_Manager->Lock();
    m_Manager->SetPathRemap(name, first);
    m_Manager->SetPathRemap(name, second);
    m_Manager->SetPathRemap(removed, second);
    m_Manager->SetPathRemap(removed, "");
    SerializedFile* file = m_Manager->GetSerializedFile(name);
    ASSERT_NE(nullptr, file);
    EXPECT_TRUE(file->HasObject(1));
    EXPECT_FALSE(file->HasObject(2));
    EXPECT_EQ(nullptr, m_Manager->GetSerializedFile(removed));
    m_Manager->SetPathRemap(name, "");
    m_Manager->Unlock();
}

TEST_F(PersistentManagerTest, LoadingAStreamTwiceLogsAndKeepsTheFirstFile)
{
    const std::string bundle = File("bundle");
    const std::string other = File("other");
    ASSERT_TRUE(WritePersistFile(bundle, {{1, kNodeClassID, 1, 0, 0}}));
    ASSERT_TRUE(WritePersistFile(other, {{2, kNodeClassID, 2, 0, 0}}));

    QuietConsole quiet;
    LogCapture log;
    EXPECT_TRUE(m_Manager->LoadStream(bundle, bundle, 256, 0, -1));
    EXPECT_TRUE(m_Manager->IsStreamLoaded(bundle));
    EXPECT_FALSE(m_Manager->LoadStream(bundle, other, 256, 0, -1));
    EXPECT_EQ(1, log.Count("Tryng to load a stream which is already loaded."));
    m_Manager->Lock();
    SerializedFile* file = m_Manager->GetSerializedFile(bundle);
    ASSERT_NE(nullptr, file);
    EXPECT_TRUE(file->IsStream());
    EXPECT_TRUE(file->HasObject(1));
    m_Manager->Unlock();

    // A missing file is no error; unloading a name never loaded changes nothing.
    EXPECT_FALSE(m_Manager->LoadStream(File("absent"), m_Folder.File("absent"), 256, 0, -1));
    m_Manager->UnloadStream("never/loaded", true);
    EXPECT_TRUE(m_Manager->IsFileLoaded(bundle));

    m_Manager->UnloadStream(bundle, true);
    EXPECT_FALSE(m_Manager->IsStreamLoaded(bundle));
    EXPECT_FALSE(m_Manager->IsFileLoaded(bundle));
    m_Manager->UnloadStream(bundle, true);
    EXPECT_EQ(1u, log.Entries().size());
}

TEST_F(PersistentManagerTest, UnusedFilesCloseButStreamsAndFilesWithDestroyedObjectsStay)
{
    const std::string plain = File("plain.assets");
    const std::string stream = File("stream");
    const std::string destroyed = File("destroyed.assets");
    for (const std::string& path : {plain, stream, destroyed})
        ASSERT_TRUE(WritePersistFile(path, {{1, kNodeClassID, 1, 0, 0}, {2, kNodeClassID, 2, 0, 0}}));

    ConsolePrintfOverride previous = GetConsolePrintfOverride();
    SetConsolePrintfOverride(&CollectPersistConsole);
    g_PersistConsole.clear();
    m_Manager->CloseAllFiles();
    m_Manager->UnloadUnusedSerializedFiles();
    EXPECT_EQ("Unloading 0 Unused Serialized files (Serialized files now loaded: 0)\n", g_PersistConsole);

    const int32_t plainID = IDOf(plain, 1);
    Object* plainObject = ReadObjectByInstanceID(plainID);
    ASSERT_NE(nullptr, plainObject);
    ASSERT_TRUE(m_Manager->LoadStream(stream, stream, 256, 0, -1));
    Object* doomed = ReadObjectByInstanceID(IDOf(destroyed, 2));
    ASSERT_NE(nullptr, doomed);
    EXPECT_TRUE(doomed->IsPersistent());
    DestroyObjectNow(doomed);

    g_PersistConsole.clear();
    m_Manager->UnloadUnusedSerializedFiles();
    SetConsolePrintfOverride(previous);
    EXPECT_EQ("Unloading 1 Unused Serialized files (Serialized files now loaded: 2)\n", g_PersistConsole);
    EXPECT_FALSE(m_Manager->IsFileLoaded(plain));
    EXPECT_TRUE(m_Manager->IsFileLoaded(stream));
    EXPECT_TRUE(m_Manager->IsFileLoaded(destroyed));

    // The destroyed object is gone for good; the closed file opens again with the same ids.
    m_Manager->Lock();
    EXPECT_EQ(nullptr, m_Manager->FindFileContainingObject(IndexOf(destroyed), 2));
    EXPECT_NE(nullptr, m_Manager->FindFileContainingObject(IndexOf(destroyed), 1));
    m_Manager->Unlock();
    EXPECT_EQ(plainID, IDOf(plain, 1));
    EXPECT_TRUE(m_Manager->IsObjectAvailable(IDOf(plain, 2)));
    EXPECT_TRUE(m_Manager->IsFileLoaded(plain));
    m_Manager->UnloadStream(stream, true);
}

TEST_F(PersistentManagerTest, DestroyedStoredObjectsAreNoLongerAvailableOrListed)
{
    const std::string path = File("listed.assets");
    ASSERT_TRUE(WritePersistFile(path, {{4, kNodeClassID, 4, 0, 0}, {9, kNodeClassID, 9, 0, 0},
                                        {12, kTestItemClassID, 0, 0, 0}, {15, 424242, 0, 0, 0}}));
    const int32_t fourID = IDOf(path, 4);
    EXPECT_TRUE(m_Manager->IsObjectAvailable(fourID));
    // A class that is not registered is not available and not listed.
    EXPECT_FALSE(m_Manager->IsObjectAvailable(IDOf(path, 15)));
    EXPECT_EQ(&g_PersistNodeClassRecord, m_Manager->GetClassOfInstanceID(fourID));
    EXPECT_EQ(kNodeClassID, m_Manager->GetClassIDOfInstanceID(fourID));
    EXPECT_EQ(-1, m_Manager->GetClassIDOfInstanceID(987654320));
    EXPECT_EQ(nullptr, m_Manager->GetClassOfInstanceID(987654320));

    Object* four = ReadObjectByInstanceID(fourID);
    ASSERT_NE(nullptr, four);
    DestroyObjectNow(four);
    // The id is forgotten with the object; the stored object is recorded as destroyed.
    EXPECT_FALSE(m_Manager->IsObjectAvailable(fourID));
    const int32_t againID = IDOf(path, 4);
    EXPECT_FALSE(m_Manager->IsObjectAvailable(againID));
    EXPECT_EQ(nullptr, ReadObjectByInstanceID(againID));

    dynamic_array<int64_t> localIDs(kMemTest);
    dynamic_array<const ClassRecord*> classes(kMemTest);
    m_Manager->GetObjectsOfFile(path, localIDs, classes);
    ASSERT_EQ(2u, localIDs.size());
    EXPECT_EQ(9, localIDs[0]);
    EXPECT_EQ(12, localIDs[1]);
    EXPECT_EQ(&g_PersistNodeClassRecord, classes[0]);
    EXPECT_EQ(&g_TestItemClassRecord, classes[1]);
}

TEST_F(PersistentManagerTest, MutuallyReferencingObjectsAreEachReadOnce)
{
    const std::string path = File("cycle.assets");
    // 1 and 2 refer to each other, 3 to itself.
    ASSERT_TRUE(WritePersistFile(path, {{1, kNodeClassID, 10, 0, 2}, {2, kNodeClassID, 20, 0, 1},
                                        {3, kNodeClassID, 30, 0, 3}}));
    const int32_t one = IDOf(path, 1);
    const int32_t two = IDOf(path, 2);
    const int32_t three = IDOf(path, 3);

    PersistNode* first = static_cast<PersistNode*>(ReadObjectByInstanceID(one));
    ASSERT_NE(nullptr, first);
    PersistNode* second = Live<PersistNode>(two);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(second, first->m_Other);
    EXPECT_EQ(first, second->m_Other);
    for (PersistNode* node : {first, second})
    {
        EXPECT_EQ(1, node->reads);
        EXPECT_EQ(1, node->threadedAfterLoads);
        EXPECT_EQ(1, node->afterLoads);
        EXPECT_EQ(kAfterLoadFromSerializedFile, node->lastMode);
        EXPECT_TRUE(node->IsPersistent());
    }
    EXPECT_EQ(20, second->m_Value);
    EXPECT_FALSE(m_Manager->HasPendingObjects());

    PersistNode* self = static_cast<PersistNode*>(ReadObjectByInstanceID(three));
    ASSERT_NE(nullptr, self);
    EXPECT_EQ(self, self->m_Other);
    EXPECT_EQ(1, self->reads);
}

TEST_F(PersistentManagerTest, DereferencingWhileAFileIsReadLogsTheRecursion)
{
    const std::string path = File("recursive.assets");
    ASSERT_TRUE(WritePersistFile(path, {{1, kNodeClassID, 1, 0, 0}, {2, kNodeClassID, 2, 0, 0}}));
    const int32_t other = IDOf(path, 2);
    g_PersistDereferenceWhileReading = other;
    QuietConsole quiet;
    LogCapture log;
    PersistNode* node = static_cast<PersistNode*>(ReadObjectByInstanceID(IDOf(path, 1)));
    g_PersistDereferenceWhileReading = 0;
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(1, node->m_Value);
    EXPECT_EQ(nullptr, g_PersistDereferenced);
    EXPECT_EQ(1, log.Count("Recursive Serialization is not supported. You can't dereference a PPtr while loading. "
                           "(Constructors of C# classes may not load objects either. See stacktrace.)"));
    // Once the read is over the same id loads.
    EXPECT_NE(nullptr, ReadObjectByInstanceID(other));
}

TEST_F(PersistentManagerTest, ProducedAndReadObjectsStayInvisibleUntilIntegrated)
{
    const std::string path = File("pending.assets");
    ASSERT_TRUE(WritePersistFile(path, {{1, kNodeClassID, 1, 0, 3}, {2, kNodeClassID, 2, 0, 0},
                                        {3, kNodeClassID, 3, 0, 0}}));
    const int32_t one = IDOf(path, 1);
    const int32_t two = IDOf(path, 2);
    const int32_t three = IDOf(path, 3);

    // Produced by a reference but not read: only the producing lookups see it.
    m_Manager->Lock();
    Object* produced = m_Manager->GetOrProduceObject(two);
    m_Manager->Unlock();
    ASSERT_NE(nullptr, produced);
    EXPECT_EQ(produced, m_Manager->FindPendingObject(two));
    EXPECT_EQ(nullptr, m_Manager->FindReadPendingObject(two));
    EXPECT_EQ(nullptr, GetInstanceIDMap()->Find(two));
    EXPECT_TRUE(m_Manager->HasUnrequestedPending());

    const int64_t localIDs[] = {1, 3};
    int32_t instanceIDs[2] = {};
    LoadProgress progress;
    EXPECT_EQ(kLoadFileSucceeded, m_Manager->LoadFileObjects(path, localIDs, instanceIDs, 2, false, progress));
    EXPECT_EQ(one, instanceIDs[0]);
    EXPECT_EQ(three, instanceIDs[1]);
    // Everything is read now (the unrequested one too), and still nothing is in the map.
    EXPECT_FALSE(m_Manager->HasUnrequestedPending());
    for (int32_t id : {one, two, three})
    {
        EXPECT_EQ(nullptr, GetInstanceIDMap()->Find(id)) << id;
        EXPECT_NE(nullptr, m_Manager->FindReadPendingObject(id)) << id;
        EXPECT_NE(nullptr, Object::FindByInstanceIDLocked(id, true)) << id;
    }
    EXPECT_EQ(0, static_cast<PersistNode*>(produced)->afterLoads);
    // Pending counts as loaded for a list of ids to load; an id nothing has read stays.
    const int32_t notRead = IDOf(path, 9);
    int32_t toLoad[] = {one, notRead, three};
    m_Manager->RemoveAlreadyLoaded(toLoad, 3);
    EXPECT_EQ((std::vector<int32_t>{0, notRead, 0}), std::vector<int32_t>(toLoad, toLoad + 3));

    // Integration one at a time: a second request for the same id gives nothing.
    m_Manager->GetPendingLock().Lock();
    EXPECT_EQ(produced, m_Manager->IntegratePendingObject(two));
    m_Manager->GetPendingLock().Lock();
    EXPECT_EQ(nullptr, m_Manager->IntegratePendingObject(two));
    EXPECT_EQ(produced, GetInstanceIDMap()->Find(two));
    EXPECT_EQ(1, static_cast<PersistNode*>(produced)->afterLoads);

    m_Manager->IntegrateAllPending();
    EXPECT_FALSE(m_Manager->HasPendingObjects());
    PersistNode* first = Live<PersistNode>(one);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(Live<PersistNode>(three), first->m_Other);
    EXPECT_EQ(1, first->afterLoads);
}

TEST_F(PersistentManagerTest, AnUnrequestedObjectThatCannotBeReadIsNotCollectedAgain)
{
    const std::string path = File("unreadable.assets");
    ASSERT_TRUE(WritePersistFile(path, {{1, kNodeClassID, 1, 0, 0}, {2, kNodeClassID, 2, 0, 0}}));
    const int32_t two = IDOf(path, 2);
    // Produced by a reference, then destroyed in its file before anything read it.
    m_Manager->Lock();
    ASSERT_NE(nullptr, m_Manager->GetOrProduceObject(two));
    m_Manager->RecordDestroyedObject(two);
    m_Manager->Unlock();
    ASSERT_TRUE(m_Manager->HasUnrequestedPending());

    // Runs in a child process: a record collected again after every failed read keeps the reading
    // loop going for ever, and the alarm (with room for a crowded machine) ends it.
    EXPECT_EXIT(
        {
            alarm(120);
            m_Manager->ReadUnrequestedPending();
            const bool unreadAndLeftAlone = !m_Manager->HasUnrequestedPending() &&
                                            m_Manager->FindPendingObject(two) != nullptr &&
                                            m_Manager->FindReadPendingObject(two) == nullptr;
            _exit(unreadAndLeftAlone ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    m_Manager->IntegrateAllPending();
    EXPECT_FALSE(m_Manager->HasPendingObjects());
}

TEST_F(PersistentManagerTest, AReadObjectWhoseIDIsTakenMeanwhileIsDroppedUnwoken)
{
    const std::string path = File("taken.assets");
    ASSERT_TRUE(WritePersistFile(path, {{1, kNodeClassID, 7, 0, 0}}));
    const int32_t one = IDOf(path, 1);
    m_Manager->Lock();
    Object* read = m_Manager->LoadObjectThreaded(one);
    m_Manager->Unlock();
    ASSERT_NE(nullptr, read);
    ASSERT_EQ(read, m_Manager->FindReadPendingObject(one));
    // Another object enters the table under the same id before the read one is integrated.
    Object* holder = Object::CreateByFactory(&g_PersistNodeClassRecord, one, kMemBaseObject, kCreateAndRegister);
    ASSERT_NE(nullptr, holder);
    ASSERT_EQ(holder, GetInstanceIDMap()->Find(one));

    m_Manager->GetPendingLock().Lock();
    EXPECT_EQ(nullptr, m_Manager->IntegratePendingObject(one));
    EXPECT_EQ(holder, GetInstanceIDMap()->Find(one));
    EXPECT_FALSE(m_Manager->HasPendingObjects());
    // The read object (value 7) was never woken; the holder was never loaded.
    EXPECT_EQ(std::vector<std::string>{}, g_PersistEvents);
}

TEST_F(PersistentManagerTest, AwakeOrderFollowsTheQueueRulesThenInstanceIDs)
{
    const std::string path = File("order.assets");
    // Local ids scrambled against the classes; values name the objects.
    ASSERT_TRUE(WritePersistFile(path, {{1, kNodeComponentClassID, 101, 0, 0},
                                        {2, kNodeClassID, 102, 0, 0},
                                        {3, kNodeTransformKindClassID, 103, 0, 0},
                                        {4, kNodeManagerClassID, 104, 0, 0},
                                        {5, kNodeTransformKindClassID, 105, 0, 0},
                                        {6, kNodeClassID, 106, 0, 0}}));
    for (int64_t localID = 1; localID <= 6; ++localID)
        IDOf(path, localID);
    EXPECT_EQ(kLoadFileSucceeded, m_Manager->LoadFileSynchronously(path));
    const std::vector<std::string> expected = {
        "PersistNodeManager 104",       "PersistNodeTransformKind 103", "PersistNodeTransformKind 105",
        "PersistNode 102",              "PersistNode 106",              "PersistNodeComponent 101",
    };
    EXPECT_EQ(expected, g_PersistEvents);
    EXPECT_EQ(kLoadFileFailed, m_Manager->LoadFileSynchronously(m_Folder.File("missing.assets")));
}

TEST_F(PersistentManagerTest, SceneModeUsesTheWindowAndRefusesHostileLocalIDs)
{
    const std::string scene = File("level0");
    ASSERT_TRUE(WritePersistFile(scene, {{1, kNodeClassID, 1, 0, 2}, {2, kNodeClassID, 2, 0, 1}}));
    const int64_t localIDs[] = {1, 2};
    int32_t instanceIDs[2] = {};
    std::atomic<float> reported{-1.0f};
    LoadProgress progress;
    progress.progress = &reported;
    progress.scale = 0.9f;
    progress.total = 2.0f;
    m_Manager->Lock();
    const int32_t before = m_Manager->GetRemapper().GetIDCounter();
    m_Manager->Unlock();
    EXPECT_EQ(kLoadFileSucceeded, m_Manager->LoadFileObjects(scene, localIDs, instanceIDs, 2, true, progress));
    // The window opened right after the counter, for local ids 0 to 2.
    EXPECT_EQ(before + 2 + 2, instanceIDs[0]);
    EXPECT_EQ(before + 2 + 4, instanceIDs[1]);
    EXPECT_FLOAT_EQ(0.9f, reported.load());
    LoadedObjectQueue queue(kMemTest);
    // One id at a time: each call takes exactly the one it names.
    m_Manager->TakePendingIntoQueue(instanceIDs, 1, queue);
    EXPECT_TRUE(m_Manager->HasPendingObjects());
    m_Manager->TakePendingIntoQueue(instanceIDs + 1, 1, queue);
    EXPECT_FALSE(m_Manager->HasPendingObjects());
    queue.RegisterAll();
    queue.SortAndAwakeAll();
    PersistNode* first = Live<PersistNode>(instanceIDs[0]);
    ASSERT_NE(nullptr, first);
    m_LiveIDs.push_back(instanceIDs[0]);
    m_LiveIDs.push_back(instanceIDs[1]);
    EXPECT_EQ(Live<PersistNode>(instanceIDs[1]), first->m_Other);
    // Scene objects do not stay persistent, and their ids are no remapper entries.
    EXPECT_FALSE(first->IsPersistent());

    struct Case
    {
        int64_t localID;
    } hostile[] = {{-2}, {INT64_C(0x40000000)}, {INT64_MAX}};
    for (const Case& c : hostile)
    {
        const std::string bad = File("hostile" + std::to_string(c.localID));
        ASSERT_TRUE(WritePersistFile(bad, {{c.localID, kNodeClassID, 1, 0, 0}}));
        int32_t ids[1] = {};
        QuietConsole quiet;
        LogCapture log;
        LoadProgress none;
        EXPECT_EQ(kLoadFileFailed, m_Manager->LoadFileObjects(bad, &c.localID, ids, 1, true, none)) << c.localID;
        EXPECT_FALSE(log.Entries().empty()) << c.localID;
        EXPECT_FALSE(m_Manager->HasPendingObjects()) << c.localID;
        m_Manager->Lock();
        EXPECT_EQ(-1, m_Manager->GetRemapper().GetPreallocatedFileIndex());
        m_Manager->Unlock();
    }
}

TEST_F(PersistentManagerTest, ASceneOfGameObjectsAndComponentsLoadsLinkedUp)
{
    // Two game objects: "Root" (local id 1) with components 3 and 4, "Child" (2) with component 5.
    const std::string scene = File("level1");
    {
        SerializedFileWriter writer;
        writer.SetTypeTreesEnabled(false);
        AddPersistStoredGameObject(writer, 1, "Root", {3, 4}, 5, false);
        AddPersistStoredGameObject(writer, 2, "Child", {5}, 5, false);
        const int64_t owners[][2] = {{3, 1}, {4, 1}, {5, 2}};
        for (const auto& owner : owners)
        {
            PersistStoredSceneComponent stored;
            stored.gameObject.pathID = owner[1];
            stored.value = static_cast<int32_t>(owner[0] * 100);
            writer.AddObject(owner[0], kSceneComponentClassID, stored);
        }
        ASSERT_TRUE(writer.WriteToPath(scene.c_str()));
    }

    dynamic_array<int64_t> localIDs(kMemTest);
    dynamic_array<const ClassRecord*> classes(kMemTest);
    m_Manager->GetObjectsOfFile(scene, localIDs, classes);
    ASSERT_EQ(5u, localIDs.size());
    int32_t ids[5] = {};
    LoadProgress progress;
    ASSERT_EQ(kLoadFileSucceeded,
              m_Manager->LoadFileObjects(scene, localIDs.data(), ids, 5, true, progress));
    LoadedObjectQueue queue(kMemSerialization);
    m_Manager->TakePendingIntoQueue(ids, 5, queue);
    EXPECT_EQ(2u, queue.GetQueue(LoadedObjectQueue::kGameObjectQueue).size());
    EXPECT_EQ(3u, queue.GetQueue(LoadedObjectQueue::kComponentQueue).size());
    queue.RegisterAll();
    queue.SortAndAwakeAll();

    GameObject* root = Live<GameObject>(ids[0]);
    GameObject* child = Live<GameObject>(ids[1]);
    ASSERT_NE(nullptr, root);
    ASSERT_NE(nullptr, child);
    EXPECT_STREQ("Root", root->GetName());
    EXPECT_STREQ("Child", child->GetName());
    EXPECT_EQ(5u, root->GetLayer());
    ASSERT_EQ(2u, root->GetComponentCount());
    ASSERT_EQ(1u, child->GetComponentCount());
    const struct
    {
        GameObject* owner;
        size_t index;
        int32_t id;
        int32_t value;
    } expected[] = {{root, 0, ids[2], 300}, {root, 1, ids[3], 400}, {child, 0, ids[4], 500}};
    for (const auto& e : expected)
    {
        PersistSceneComponent* component = static_cast<PersistSceneComponent*>(e.owner->GetComponentAtIndex(e.index));
        ASSERT_NE(nullptr, component);
        EXPECT_EQ(e.id, component->GetInstanceID());
        EXPECT_EQ(e.value, component->m_Value);
        EXPECT_EQ(e.owner, component->GetGameObject());
        EXPECT_FALSE(component->IsPersistent());
    }

    for (int i = 2; i < 5; ++i)
    {
        Component* component = Live<Component>(ids[i]);
        component->RemoveFromGameObject();
        DestroyObjectNow(component);
    }
    DestroyObjectNow(root);
    DestroyObjectNow(child);
}

TEST_F(PersistentManagerTest, AGameObjectStoredWithTypeTreesKeepsItsComponents)
{
    // With type trees the game object is read field by field against its stored layout, so the
    // component list must be stored in the layout the game object reads: component pairs. (The test
    // component reads its own fields only from untyped data, so only its identity is checked here.)
    const std::string scene = File("typed-level");
    {
        SerializedFileWriter writer;
        writer.SetTypeTreesEnabled(true);
        AddPersistStoredGameObject(writer, 1, "Holder", {2, 3}, 4, true);
        for (int64_t localID : {2, 3})
        {
            PersistStoredSceneComponent stored;
            stored.gameObject.pathID = 1;
            writer.AddObject(localID, kSceneComponentClassID, stored);
        }
        ASSERT_TRUE(writer.WriteToPath(scene.c_str()));
    }

    dynamic_array<int64_t> localIDs(kMemTest);
    dynamic_array<const ClassRecord*> classes(kMemTest);
    m_Manager->GetObjectsOfFile(scene, localIDs, classes);
    ASSERT_EQ(3u, localIDs.size());
    int32_t ids[3] = {};
    LoadProgress progress;
    ASSERT_EQ(kLoadFileSucceeded, m_Manager->LoadFileObjects(scene, localIDs.data(), ids, 3, true, progress));
    LoadedObjectQueue queue(kMemSerialization);
    m_Manager->TakePendingIntoQueue(ids, 3, queue);
    queue.RegisterAll();
    queue.SortAndAwakeAll();

    GameObject* holder = Live<GameObject>(ids[0]);
    ASSERT_NE(nullptr, holder);
    EXPECT_STREQ("Holder", holder->GetName());
    EXPECT_EQ(4u, holder->GetLayer());
    ASSERT_EQ(2u, holder->GetComponentCount());
    for (size_t i = 0; i < 2; ++i)
    {
        PersistSceneComponent* component = static_cast<PersistSceneComponent*>(holder->GetComponentAtIndex(i));
        ASSERT_NE(nullptr, component) << i;
        EXPECT_EQ(ids[i + 1], component->GetInstanceID()) << i;
        EXPECT_EQ(holder, component->GetGameObject()) << i;
    }

    for (int i = 1; i < 3; ++i)
    {
        Component* component = Live<Component>(ids[i]);
        component->RemoveFromGameObject();
        DestroyObjectNow(component);
    }
    DestroyObjectNow(holder);
}

TEST_F(PersistentManagerTest, ProgressAndMissingFiles)
{
    const std::string path = File("progress.assets");
    ASSERT_TRUE(WritePersistFile(path, {{1, kNodeClassID, 1, 0, 0}, {2, kNodeClassID, 2, 0, 0}}));
    // All objects live already: nothing is read, but every position advances the progress.
    ASSERT_EQ(kLoadFileSucceeded, m_Manager->LoadFileSynchronously(path));
    IDOf(path, 1);
    IDOf(path, 2);
    std::atomic<float> reported{-1.0f};
    LoadProgress progress;
    progress.progress = &reported;
    progress.scale = 0.5f;
    EXPECT_EQ(kLoadFileSucceeded, m_Manager->LoadFileObjects(path, nullptr, nullptr, -1, false, progress));
    EXPECT_FLOAT_EQ(2.0f, progress.done);
    EXPECT_FLOAT_EQ(0.5f, reported.load());
    EXPECT_EQ(1, Live<PersistNode>(IDOf(path, 1))->reads);

    // A missing file fails and leaves the progress untouched; total 0 reports 1.0.
    LoadProgress untouched;
    untouched.progress = &reported;
    reported = -1.0f;
    EXPECT_EQ(kLoadFileFailed, m_Manager->LoadFileObjects(m_Folder.File("gone"), nullptr, nullptr, -1, false, untouched));
    EXPECT_FLOAT_EQ(-1.0f, reported.load());
    const int32_t zero[] = {0};
    m_Manager->LoadObjectsByInstanceID(zero, 1, untouched);
    EXPECT_FLOAT_EQ(1.0f, reported.load());
    // No ids, or no list, is no load at all: the progress is not stepped.
    reported = -1.0f;
    LoadProgress unused;
    unused.progress = &reported;
    m_Manager->LoadObjectsByInstanceID(zero, 0, unused);
    m_Manager->LoadObjectsByInstanceID(nullptr, 1, unused);
    EXPECT_FLOAT_EQ(-1.0f, reported.load());
}

TEST_F(PersistentManagerTest, LoadErrorTextsNameTheFile)
{
    const std::string tooNew = File("new.assets");
    ASSERT_TRUE(WritePersistFile(tooNew, {{1, kNodeClassID, 1, 0, 0}}, {}, 40));
    const std::string damaged = File("damaged.assets");
    ASSERT_TRUE(WriteBytes(damaged, std::string(8, '\0')));
    QuietConsole quiet;
    EXPECT_EQ("", m_Manager->GetLoadErrorMessage(m_Folder.File("does-not-exist")));
    EXPECT_EQ("Failed to load '" + tooNew +
                  "' because its serialized file version is higher than what this version of Zanth supports.",
              m_Manager->GetLoadErrorMessage(tooNew));
    EXPECT_EQ("Unknown error occurred while loading '" + damaged + "'.", m_Manager->GetLoadErrorMessage(damaged));
    EXPECT_FALSE(m_Manager->IsFileLoaded(tooNew));
}

// A file that cannot be opened (cut short, or of a newer format) is told once, with the load error
// text naming it, however often its objects are asked for; each of them is simply not there.
TEST_F(PersistentManagerTest, AFileThatCannotBeOpenedIsLoggedOnceWithItsLoadError)
{
    const std::string cut = File("cut.assets");
    ASSERT_TRUE(WritePersistFile(cut, {{1, kNodeClassID, 1, 0, 0}, {2, kNodeClassID, 2, 0, 0}}));
    const std::string whole = ReadWholeFileForTest(cut);
    ASSERT_GT(whole.size(), 40u);
    ASSERT_TRUE(WriteBytes(cut, whole.substr(0, whole.size() - 9)));
    const std::string tooNew = File("new.assets");
    ASSERT_TRUE(WritePersistFile(tooNew, {{1, kNodeClassID, 1, 0, 0}}, {}, 40));
    QuietConsole quiet;
    LogCapture log;
    EXPECT_EQ(nullptr, ReadObjectByInstanceID(IDOf(cut, 1)));
    EXPECT_EQ(nullptr, ReadObjectByInstanceID(IDOf(cut, 2)));
    EXPECT_EQ(nullptr, ReadObjectByInstanceID(IDOf(cut, 1)));
    EXPECT_EQ(nullptr, ReadObjectByInstanceID(IDOf(tooNew, 1)));
    const std::string cutText = "Unknown error occurred while loading '" + cut + "'.";
    EXPECT_EQ(cutText, m_Manager->GetLoadErrorMessage(cut));
    EXPECT_EQ(nullptr, ReadObjectByInstanceID(IDOf(tooNew, 1)));
    ASSERT_EQ(2u, log.Entries().size());
    EXPECT_EQ(cutText, log.Entries()[0].message);
    EXPECT_EQ(kLogModeError, log.Entries()[0].mode & kLogModeError);
    EXPECT_EQ("Failed to load '" + tooNew +
                  "' because its serialized file version is higher than what this version of Zanth supports.",
              log.Entries()[1].message);
}

TEST_F(PersistentManagerTest, ReloadFromDiskRestoresStoredFields)
{
    const std::string path = File("reload.assets");
    ASSERT_TRUE(WritePersistFile(path, {{1, kNodeClassID, 77, 0, 0}}));
    PersistNode* node = static_cast<PersistNode*>(ReadObjectByInstanceID(IDOf(path, 1)));
    ASSERT_NE(nullptr, node);
    node->m_Value = 5;
    EXPECT_TRUE(m_Manager->ReloadFromDisk(*node));
    EXPECT_EQ(77, node->m_Value);
    EXPECT_EQ(2, node->afterLoads);

    PersistNode* loose = static_cast<PersistNode*>(
        Object::CreateByFactory(&g_PersistNodeClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, loose);
    QuietConsole quiet;
    LogCapture log;
    EXPECT_FALSE(m_Manager->ReloadFromDisk(*loose));
    EXPECT_EQ(1, log.Count("Trying to reload asset from disk that is not stored on disk"));
    DestroyObjectNow(loose);
}
} // namespace

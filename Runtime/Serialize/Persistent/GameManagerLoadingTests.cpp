#include "Runtime/Serialize/Persistent/GameManagerLoading.h"

#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/Persistent/InstanceIDRemapper.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <unistd.h>
#include <vector>

using namespace ObjectTestFixtures;

namespace
{
const char kManagersFile[] = "globalgamemanagers";

// The assets file is a real serialized file without loadable objects, so that loading it completely succeeds;
// the objects the tests need are live already and entered under their local ids.
std::string g_AssetsFilePath;
const char* AssetsFile()
{
    return g_AssetsFilePath.c_str();
}

// Makes the live object the file's object at the local id, as if it had been read from there.
bool RegisterPersistentFileObject(const char* path, int64_t localID, int32_t instanceID)
{
    PersistentObjectManager* manager = GetPersistentObjectManager();
    if (manager == nullptr)
        return false;
    manager->Lock();
    const int32_t index = manager->PathToIndex(std::string(path), true);
    const bool mapped = manager->GetRemapper().SetInstanceIDMapping(instanceID, SerializedObjectKey(index, localID));
    manager->Unlock();
    return mapped;
}

void ForgetPersistentFile(const char* path)
{
    if (PersistentObjectManager* manager = GetPersistentObjectManager())
        manager->RemoveInstanceIDsOfPath(path);
}

// A manager of a class whose module is not built: it answers with that class's record, so its
// type index is the class's.
template<ClassRecord* kRecord>
class StandInManager : public GlobalGameManager
{
public:
    StandInManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return kRecord; }
};

std::string FailedToLoadText(const char* className, int slot)
{
    return std::string("Failed to load ") + className + " (internal index #" + std::to_string(slot) +
           ").\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.";
}

class GlobalManagerLoadingTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_OwnsFileSystem = GetFileSystem() == nullptr;
        if (s_OwnsFileSystem)
            CreateFileSystem();
        // Serialized files are read through the read manager.
        s_OwnsReadManager = GetAsyncReadManager() == nullptr;
        if (s_OwnsReadManager)
            CreateAsyncReadManager();
        char folder[] = "/tmp/zanth-manager-assets-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        s_Folder = folder;
        g_AssetsFilePath = s_Folder + "/globalgamemanagers.assets";
        // One object of a class nothing registers, so that there is nothing to load.
        SerializedFileWriter writer;
        const uint8_t data[16] = {};
        writer.AddRawObject(1000, writer.AddType(424242, nullptr), data, sizeof(data));
        ASSERT_TRUE(writer.WriteToPath(AssetsFile()));
    }
    static void TearDownTestSuite()
    {
        if (PersistentObjectManager* manager = GetPersistentObjectManager())
            manager->CloseAllFiles();
        unlink(g_AssetsFilePath.c_str());
        rmdir(s_Folder.c_str());
        if (s_OwnsReadManager && GetAsyncReadManager() != nullptr)
            DestroyAsyncReadManager();
        if (s_OwnsFileSystem)
            DestroyFileSystem();
    }

    void SetUp() override
    {
        ClearTable();
        BindManagerSlotClasses();
    }

    void TearDown() override
    {
        ClearTable();
        for (int32_t instanceID : m_Created)
            DestroyObjectByInstanceID(instanceID);
        ForgetPersistentFile(kManagersFile);
        ForgetPersistentFile(AssetsFile());
        BindManagerSlotClasses();
    }

    static void ClearTable()
    {
        for (int slot = 0; slot < kManagerSlotCount; ++slot)
            SetGlobalManager(slot, nullptr);
    }

    // Creates an object of the record's class with a positive (file-like) instance id, entered in the
    // file at the local id.
    Object* AddFileObject(const ClassRecord* record, const char* file, int64_t localID)
    {
        Object* object = Object::CreateByFactory(record, NextInstanceID(), kMemBaseObject, kCreateAndRegister);
        EXPECT_NE(nullptr, object);
        if (object == nullptr)
            return nullptr;
        m_Created.push_back(object->GetInstanceID());
        EXPECT_TRUE(RegisterPersistentFileObject(file, localID, object->GetInstanceID()));
        return object;
    }

    template<ClassRecord* kRecord>
    Object* AddStandIn(int slot, const char* file = kManagersFile)
    {
        ClassRecord record = *kRecord;
        record.factory = &ObjectFactory<StandInManager<kRecord>>;
        return AddFileObject(&record, file, slot + 1);
    }

    Object* AddManager(const ClassRecord* record, int slot) { return AddFileObject(record, kManagersFile, slot + 1); }

    // Managers for the six first-stage slots, each of its slot's class.
    void AddFirstStageManagers(std::vector<Object*>& objects)
    {
        objects.push_back(AddStandIn<&g_PlayerSettingsClassRecord>(kPlayerSettingsSlot));
        objects.push_back(AddStandIn<&g_InputManagerClassRecord>(kInputManagerSlot));
        objects.push_back(AddStandIn<&g_BuildSettingsClassRecord>(kBuildSettingsSlot));
        objects.push_back(AddStandIn<&g_GraphicsSettingsClassRecord>(kGraphicsSettingsSlot));
        objects.push_back(AddStandIn<&g_QualitySettingsClassRecord>(kQualitySettingsSlot));
        objects.push_back(AddManager(&g_RuntimeInitializeOnLoadManagerClassRecord, kRuntimeInitializeOnLoadManagerSlot));
    }

    static int32_t NextInstanceID()
    {
        static int32_t next = 710000;
        next += 2;
        return next;
    }

    std::vector<int32_t> m_Created;
    static inline bool s_OwnsFileSystem = false;
    static inline bool s_OwnsReadManager = false;
    static inline std::string s_Folder;
};

TEST_F(GlobalManagerLoadingTest, SlotClassesAreBoundByRegisteredNameAndUnregisteredNamesStayNull)
{
    const GlobalManagerTable& table = GetManagerTable();
    EXPECT_EQ(&g_PlayerSettingsClassRecord, table.slotClasses[kPlayerSettingsSlot]);
    EXPECT_EQ(&g_TagManagerClassRecord, table.slotClasses[kTagManagerSlot]);
    EXPECT_EQ(&g_TimeManagerClassRecord, table.slotClasses[kTimeManagerSlot]);
    EXPECT_EQ(&g_DelayedCallManagerClassRecord, table.slotClasses[kDelayedCallManagerSlot]);
    EXPECT_EQ(&g_RuntimeInitializeOnLoadManagerClassRecord, table.slotClasses[kRuntimeInitializeOnLoadManagerSlot]);
    EXPECT_EQ(&g_LightmapSettingsClassRecord, table.slotClasses[kLightmapSettingsSlot]);
    // Classes whose modules register nothing in this program.
    EXPECT_EQ(nullptr, table.slotClasses[kAudioManagerSlot]);
    EXPECT_EQ(nullptr, table.slotClasses[kCrashReportManagerSlot]);
    // Entry 28 + n of the table is the class of slot n.
    EXPECT_EQ(kManagerSlotCount * sizeof(void*), offsetof(GlobalManagerTable, slotClasses));
}

TEST_F(GlobalManagerLoadingTest, FirstStageFillsItsSixSlots)
{
    std::vector<Object*> managers;
    AddFirstStageManagers(managers);
    AddManager(&g_TimeManagerClassRecord, kTimeManagerSlot);

    EXPECT_EQ("", LoadGlobalGameManagers(kManagersFile));
    const int slots[] = {0, 1, 10, 6, 11, 19};
    for (size_t i = 0; i < managers.size(); ++i)
        EXPECT_EQ(managers[i], GetGlobalManager(slots[i])) << "slot " << slots[i];
    // Stage 1 loads nothing else.
    EXPECT_EQ(nullptr, GetGlobalManager(kTimeManagerSlot));
}

TEST_F(GlobalManagerLoadingTest, FirstStageStopsAtAWrongClassAfterTheSlotsBeforeIt)
{
    std::vector<Object*> managers;
    managers.push_back(AddStandIn<&g_PlayerSettingsClassRecord>(kPlayerSettingsSlot));
    managers.push_back(AddStandIn<&g_InputManagerClassRecord>(kInputManagerSlot));
    managers.push_back(AddStandIn<&g_BuildSettingsClassRecord>(kBuildSettingsSlot));
    managers.push_back(AddStandIn<&g_GraphicsSettingsClassRecord>(kGraphicsSettingsSlot));
    Object* tagManager = AddManager(&g_TagManagerClassRecord, kQualitySettingsSlot);
    AddManager(&g_RuntimeInitializeOnLoadManagerClassRecord, kRuntimeInitializeOnLoadManagerSlot);

    EXPECT_EQ(FailedToLoadText("QualitySettings", 11), LoadGlobalGameManagers(kManagersFile));
    EXPECT_EQ(managers[0], GetGlobalManager(0));
    EXPECT_EQ(managers[1], GetGlobalManager(1));
    EXPECT_EQ(managers[2], GetGlobalManager(10));
    EXPECT_EQ(managers[3], GetGlobalManager(6));
    // The slot keeps what was stored; the stage ends before slot 19.
    EXPECT_EQ(tagManager, GetGlobalManager(11));
    EXPECT_EQ(nullptr, GetGlobalManager(19));
}

TEST_F(GlobalManagerLoadingTest, FirstStageLoadsInItsOwnOrderSoAMissingSlot10LeavesTheLaterOnesEmpty)
{
    std::vector<Object*> managers;
    AddFirstStageManagers(managers);
    ForgetPersistentFile(kManagersFile);
    // Everything but slot 10 is in the file again.
    const int slots[] = {0, 1, 6, 11, 19};
    const int indices[] = {0, 1, 3, 4, 5};
    for (size_t i = 0; i < 5; ++i)
        RegisterPersistentFileObject(kManagersFile, slots[i] + 1, managers[indices[i]]->GetInstanceID());

    EXPECT_EQ(FailedToLoadText("BuildSettings", 10), LoadGlobalGameManagers(kManagersFile));
    EXPECT_EQ(managers[0], GetGlobalManager(0));
    EXPECT_EQ(managers[1], GetGlobalManager(1));
    EXPECT_EQ(nullptr, GetGlobalManager(10));
    EXPECT_EQ(nullptr, GetGlobalManager(6));
    EXPECT_EQ(nullptr, GetGlobalManager(11));
    EXPECT_EQ(nullptr, GetGlobalManager(19));
}

TEST_F(GlobalManagerLoadingTest, AnObjectOfADerivedClassPassesTheSlotCheck)
{
    std::vector<Object*> managers;
    AddFirstStageManagers(managers);
    ForgetPersistentFile(kManagersFile);
    const int slots[] = {0, 1, 10, 6, 19};
    const int indices[] = {0, 1, 2, 3, 5};
    for (size_t i = 0; i < 5; ++i)
        RegisterPersistentFileObject(kManagersFile, slots[i] + 1, managers[indices[i]]->GetInstanceID());
    // A TagManager is a GlobalGameManager.
    GetManagerTable().slotClasses[kQualitySettingsSlot] = &g_GlobalGameManagerClassRecord;
    Object* derived = AddManager(&g_TagManagerClassRecord, kQualitySettingsSlot);

    EXPECT_EQ("", LoadGlobalGameManagers(kManagersFile));
    EXPECT_EQ(derived, GetGlobalManager(kQualitySettingsSlot));
}

TEST_F(GlobalManagerLoadingTest, SecondStageFillsMaskedSlotsAndStoresNullForMissingOrWrongObjects)
{
    Object* time = AddManager(&g_TimeManagerClassRecord, kTimeManagerSlot);
    Object* tags = AddManager(&g_TagManagerClassRecord, kTagManagerSlot);
    // A TagManager where the DelayedCallManager belongs: the slot must not hand it out.
    AddManager(&g_TagManagerClassRecord, kDelayedCallManagerSlot);
    AddStandIn<&g_PreloadDataClassRecord>(0, AssetsFile());

    SilencedConsole silenced;
    LogCapture log;
    EXPECT_EQ("", LoadRemainingGlobalGameManagers(kManagersFile, AssetsFile(), ~(1u << kTagManagerSlot)));
    EXPECT_EQ(time, GetGlobalManager(kTimeManagerSlot));
    EXPECT_EQ(nullptr, GetGlobalManager(kTagManagerSlot));
    EXPECT_EQ(nullptr, GetGlobalManager(kDelayedCallManagerSlot));
    EXPECT_EQ(nullptr, GetGlobalManager(kNetworkManagerSlot));
    EXPECT_TRUE(log.Entries().empty());

    EXPECT_EQ("", LoadRemainingGlobalGameManagers(kManagersFile, AssetsFile(), 0xFFFFFFFFu));
    EXPECT_EQ(tags, GetGlobalManager(kTagManagerSlot));
}

TEST_F(GlobalManagerLoadingTest, SecondStageReportsAMissingPreloadDataAndAFailedAssetsFile)
{
    AddManager(&g_TimeManagerClassRecord, kTimeManagerSlot);
    EXPECT_EQ("PreloadData is missing. It should always be there.",
              LoadRemainingGlobalGameManagers(kManagersFile, AssetsFile(), 0xFFFFFFFFu));
    // The managers were loaded before the PreloadData was looked for.
    EXPECT_NE(nullptr, GetGlobalManager(kTimeManagerSlot));

    // Something other than a PreloadData at local id 1 counts as missing too.
    RegisterPersistentFileObject(AssetsFile(), 1, GetGlobalManager(kTimeManagerSlot)->GetInstanceID());
    EXPECT_EQ("PreloadData is missing. It should always be there.",
              LoadRemainingGlobalGameManagers(kManagersFile, AssetsFile(), 0xFFFFFFFFu));

    ForgetPersistentFile(AssetsFile());
    // An assets file that cannot be opened, whose PreloadData is there all the same.
    const std::string missing = g_AssetsFilePath + ".missing";
    AddStandIn<&g_PreloadDataClassRecord>(0, missing.c_str());
    EXPECT_EQ("PlayerInitEngineGraphics: Loading game manager assets failed",
              LoadRemainingGlobalGameManagers(kManagersFile, missing.c_str(), 0xFFFFFFFFu));
    ForgetPersistentFile(missing.c_str());
}

TEST_F(GlobalManagerLoadingTest, AnUnregisteredSlotClassIsSkippedBySecondStageAndFailsFirstStage)
{
    std::vector<Object*> managers;
    AddFirstStageManagers(managers);
    Object* time = AddManager(&g_TimeManagerClassRecord, kTimeManagerSlot);
    AddStandIn<&g_PreloadDataClassRecord>(0, AssetsFile());
    GetManagerTable().slotClasses[kTimeManagerSlot] = nullptr;
    EXPECT_EQ("", LoadRemainingGlobalGameManagers(kManagersFile, AssetsFile(), 0xFFFFFFFFu));
    EXPECT_EQ(nullptr, GetGlobalManager(kTimeManagerSlot));
    SetGlobalManager(kTimeManagerSlot, time);
    EXPECT_EQ(time, GetGlobalManager(kTimeManagerSlot));

    GetManagerTable().slotClasses[kInputManagerSlot] = nullptr;
    EXPECT_EQ(FailedToLoadText("InputManager", 1), LoadGlobalGameManagers(kManagersFile));
}

TEST_F(GlobalManagerLoadingTest, DestroyingAManagerClearsEverySlotThatHoldsIt)
{
    Object* time = Object::CreateByFactory(&g_TimeManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    ASSERT_NE(nullptr, time);
    SetGlobalManager(kTimeManagerSlot, time);
    SetGlobalManager(kNavMeshSettingsSlot, time);
    EXPECT_TRUE(HasGlobalManager(kTimeManagerSlot));
    EXPECT_EQ(time, GetTimeManager());
    DestroyObjectNow(time);
    EXPECT_FALSE(HasGlobalManager(kTimeManagerSlot));
    EXPECT_EQ(nullptr, GetGlobalManagerIfLoaded(kTimeManagerSlot));
    EXPECT_EQ(nullptr, GetGlobalManagerOrNull(kNavMeshSettingsSlot));
}

TEST_F(GlobalManagerLoadingTest, AbsentManagersAreMadeOnlyForEmptyGlobalSlotsThatHaveAClass)
{
    // Both ends of the global slots get a class, and so does the first scene slot after them.
    GetManagerTable().slotClasses[kPlayerSettingsSlot] = &g_TimeManagerClassRecord;
    GetManagerTable().slotClasses[kCrashReportManagerSlot] = &g_DelayedCallManagerClassRecord;
    GetManagerTable().slotClasses[kOcclusionCullingSettingsSlot] = &g_TimeManagerClassRecord;
    ASSERT_EQ(kCrashReportManagerSlot + 1, kOcclusionCullingSettingsSlot);
    ASSERT_EQ(nullptr, GetManagerTable().slotClasses[kAudioManagerSlot]);
    Object* tags = Object::CreateByFactory(&g_TagManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    ASSERT_NE(nullptr, tags);
    m_Created.push_back(tags->GetInstanceID());
    SetGlobalManager(kTagManagerSlot, tags);

    const int slots[] = {-1, kPlayerSettingsSlot, kTagManagerSlot, kAudioManagerSlot, kCrashReportManagerSlot,
                         kOcclusionCullingSettingsSlot, kManagerSlotCount};
    LogCapture log;
    ProduceAbsentGlobalManagers(slots, 7);
    Object* first = GetGlobalManagerOrNull(kPlayerSettingsSlot);
    Object* last = GetGlobalManagerOrNull(kCrashReportManagerSlot);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, last);
    m_Created.push_back(first->GetInstanceID());
    m_Created.push_back(last->GetInstanceID());
    EXPECT_EQ(&g_TimeManagerClassRecord, first->GetClassRecord());
    EXPECT_EQ(&g_DelayedCallManagerClassRecord, last->GetClassRecord());
    EXPECT_EQ(tags, GetGlobalManagerOrNull(kTagManagerSlot));
    EXPECT_EQ(nullptr, GetGlobalManagerOrNull(kAudioManagerSlot));
    EXPECT_EQ(nullptr, GetGlobalManagerOrNull(kOcclusionCullingSettingsSlot));
    ASSERT_EQ(2u, log.Entries().size());
    EXPECT_EQ("The global game managers hold no PlayerSettings: it runs at its reset values.", log.Entries()[0].message);
    EXPECT_EQ("The global game managers hold no CrashReportManager: it runs at its reset values.",
              log.Entries()[1].message);

    // Filled now: a second call makes nothing and says nothing.
    ProduceAbsentGlobalManagers(slots, 7);
    EXPECT_EQ(first, GetGlobalManagerOrNull(kPlayerSettingsSlot));
    EXPECT_EQ(last, GetGlobalManagerOrNull(kCrashReportManagerSlot));
    EXPECT_EQ(2u, log.Entries().size());
}
} // namespace

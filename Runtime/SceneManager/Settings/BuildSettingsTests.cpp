#include "Runtime/SceneManager/Settings/BuildSettings.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"
#include "Runtime/Serialize/StdSerializeTraits.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ProjectSettingsTestFixtures;

namespace
{
class BuildSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Settings = NewManager<BuildSettings>(g_BuildSettingsClassRecord);
        ASSERT_NE(nullptr, m_Settings);
    }
    void TearDown() override
    {
        DestroyObjectNow(m_Settings);
        for (BuildSettings* made : m_Made)
            DestroyObjectNow(made);
        ForgetPreloadingEntries();
        SetPreloadNativePluginsFunction(nullptr);
    }

    BuildSettings* Make()
    {
        BuildSettings* made = NewManager<BuildSettings>(g_BuildSettingsClassRecord);
        m_Made.push_back(made);
        return made;
    }
    void SetScenes(std::initializer_list<const char*> paths)
    {
        m_Settings->scenes.clear();
        for (const char* path : paths)
            m_Settings->scenes.push_back(InlineString(path));
    }

    static Hash128 HashOf(uint8_t first, uint8_t last)
    {
        Hash128 hash;
        hash.hashData.bytes[0] = first;
        hash.hashData.bytes[15] = last;
        return hash;
    }

    BuildSettings* m_Settings = nullptr;
    std::vector<BuildSettings*> m_Made;
};

TEST_F(BuildSettingsTest, TheGeneratedTypeTreeIsTheStoredForm)
{
    ExpectedTree expected;
    expected.Row(0, "Base", "BuildSettings", -1, 0x8000, 2);
    for (const char* name : {"scenes", "preloadedPlugins", "enabledVRDevices"})
        expected.Row(1, name, "vector", -1, 0x8000).ArrayOf(2, 0x8000).String(3, "data");
    for (const char* name : {"isEmbedded", "hasShadows", "hasSoftShadows", "hasLocalLightShadows",
                             "enableDynamicBatching", "isDebugBuild", "usesOnMouseEvents"})
        expected.Row(1, name, "bool", 1);
    expected.Row(1, "hasClusterRendering", "bool", 1, 0x4000).String(1, "m_Version");
    expected.Row(1, "runtimeClassHashes", "map", -1).ArrayOf(2).Row(3, "data", "pair", 20).Row(4, "first", "Type*", 4);
    expected.Row(4, "second", "Hash128", 16);
    for (int i = 0; i < 16; ++i)
        expected.Row(5, ("bytes[" + std::to_string(i) + "]").c_str(), "UInt8", 1);
    expected.Row(1, "scriptHashes", "map", -1).ArrayOf(2).Row(3, "data", "pair", 32);
    for (const char* half : {"first", "second"})
    {
        expected.Row(4, half, "Hash128", 16);
        for (int i = 0; i < 16; ++i)
            expected.Row(5, ("bytes[" + std::to_string(i) + "]").c_str(), "UInt8", 1);
    }
    expected.Row(1, "m_GraphicsAPIs", "vector", -1).ArrayOf(2).Row(3, "data", "int", 4);
    EXPECT_EQ(expected.rows, GeneratedRowsOf(*m_Settings));
}

TEST_F(BuildSettingsTest, ANewObjectHoldsTheDefaults)
{
    EXPECT_TRUE(m_Settings->scenes.empty());
    EXPECT_TRUE(m_Settings->enableDynamicBatching);
    EXPECT_FALSE(m_Settings->isEmbedded);
    EXPECT_TRUE(m_Settings->hasShadows);
    EXPECT_TRUE(m_Settings->hasSoftShadows);
    EXPECT_TRUE(m_Settings->hasLocalLightShadows);
    EXPECT_TRUE(m_Settings->isDebugBuild);
    EXPECT_TRUE(m_Settings->usesOnMouseEvents);
    EXPECT_FALSE(m_Settings->hasClusterRendering);
    EXPECT_STREQ("1.6.0", m_Settings->m_Version.c_str());
    EXPECT_TRUE(m_Settings->m_GraphicsAPIs.empty());
}

TEST_F(BuildSettingsTest, EverythingRoundTripsThroughBothByteOrdersAndTheClassHashesComeBackSorted)
{
    SetScenes({"Assets/Levels/Forest.zanth", "Assets/Menus/Title.zanth"});
    m_Settings->preloadedPlugins.push_back(InlineString("libNative"));
    m_Settings->enabledVRDevices.push_back(InlineString("None"));
    m_Settings->isEmbedded = true;
    m_Settings->hasSoftShadows = false;
    m_Settings->hasClusterRendering = true;
    m_Settings->m_Version = "5.5.2f1";
    // Stored in an order that is not the address order of the records, and a pair without class.
    const ClassRecord* transform = FindClassByID(4);
    const ClassRecord* gameObject = FindClassByID(1);
    ASSERT_TRUE(transform != nullptr && gameObject != nullptr);
    const ClassRecord* higher = std::less<const ClassRecord*>()(transform, gameObject) ? gameObject : transform;
    const ClassRecord* lower = higher == transform ? gameObject : transform;
    m_Settings->runtimeClassHashes.push_back(RuntimeClassHash{higher, HashOf(1, 1)});
    m_Settings->runtimeClassHashes.push_back(RuntimeClassHash{nullptr, HashOf(2, 2)});
    m_Settings->runtimeClassHashes.push_back(RuntimeClassHash{lower, HashOf(3, 3)});
    m_Settings->scriptHashes.push_back(ScriptHash{HashOf(1, 0), HashOf(9, 9)});
    m_Settings->scriptHashes.push_back(ScriptHash{HashOf(5, 0), HashOf(8, 8)});
    m_Settings->m_GraphicsAPIs.push_back(17);
    m_Settings->m_GraphicsAPIs.push_back(-2);

    for (bool swapped : {false, true})
    {
        BuildSettings* read = Make();
        ASSERT_TRUE(RoundTripThroughMemory(*m_Settings, *read, swapped)) << swapped;
        ASSERT_EQ(2u, read->scenes.size());
        EXPECT_EQ(InlineString("Assets/Menus/Title.zanth"), read->scenes[1]);
        EXPECT_EQ(InlineString("libNative"), read->preloadedPlugins[0]);
        EXPECT_EQ(InlineString("None"), read->enabledVRDevices[0]);
        EXPECT_TRUE(read->isEmbedded);
        EXPECT_FALSE(read->hasSoftShadows);
        EXPECT_TRUE(read->hasClusterRendering);
        EXPECT_TRUE(read->isDebugBuild);
        EXPECT_STREQ("5.5.2f1", read->m_Version.c_str());
        ASSERT_EQ(3u, read->runtimeClassHashes.size());
        const RuntimeClassHash expectedOrder[] = {
            {nullptr, HashOf(2, 2)}, {lower, HashOf(3, 3)}, {higher, HashOf(1, 1)}};
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(expectedOrder[i].type, read->runtimeClassHashes[i].type) << i;
            EXPECT_EQ(expectedOrder[i].hash, read->runtimeClassHashes[i].hash) << i;
        }
        EXPECT_EQ(HashOf(3, 3), read->FindRuntimeClassHash(lower));
        EXPECT_EQ(HashOf(1, 1), read->FindRuntimeClassHash(higher));
        EXPECT_EQ(HashOf(8, 8), read->FindScriptHash(HashOf(5, 0)));
        EXPECT_EQ(HashOf(9, 9), read->FindScriptHash(HashOf(1, 0)));
        EXPECT_EQ((std::vector<int32_t>{17, -2}),
                  std::vector<int32_t>(read->m_GraphicsAPIs.begin(), read->m_GraphicsAPIs.end()));
    }
}

TEST_F(BuildSettingsTest, MissingKeysGiveTheAllZeroHash)
{
    m_Settings->scriptHashes.push_back(ScriptHash{HashOf(4, 0), HashOf(7, 7)});
    EXPECT_EQ(Hash128(), m_Settings->FindRuntimeClassHash(FindClassByID(4)));
    EXPECT_EQ(Hash128(), m_Settings->FindScriptHash(HashOf(3, 0)));
    EXPECT_EQ(Hash128(), m_Settings->FindScriptHash(HashOf(5, 0)));
    EXPECT_EQ(HashOf(7, 7), m_Settings->FindScriptHash(HashOf(4, 0)));
}

TEST_F(BuildSettingsTest, AStoredClassIdThatNoClassRegisteredGetsAPlaceholderAndKeepsItsPair)
{
    m_Settings->m_Version = "5.0.0a1";
    dynamic_array<uint8_t> bytes = WrittenBytesOf(*m_Settings);
    // Append one stored pair by hand: the empty maps and graphics list end the data.
    BuildSettings* read = Make();
    const uint32_t classHashesAt = static_cast<uint32_t>(bytes.size()) - 12;
    const int32_t count = 1;
    const int32_t unknownID = 777777;
    uint8_t pair[20] = {};
    memcpy(pair, &unknownID, 4);
    pair[4] = 0xAB;
    dynamic_array<uint8_t> patched(kMemTest);
    patched.assign(bytes.begin(), bytes.begin() + classHashesAt);
    const uint8_t* countBytes = reinterpret_cast<const uint8_t*>(&count);
    patched.insert(patched.end(), countBytes, countBytes + 4);
    patched.insert(patched.end(), pair, pair + 20);
    patched.insert(patched.end(), bytes.begin() + classHashesAt + 4, bytes.end());
    ASSERT_TRUE(ReadSerializedDataFromVector(
        read, [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); },
        patched, 0, kMemTest));
    ASSERT_EQ(1u, read->runtimeClassHashes.size());
    const ClassRecord* placeholder = read->runtimeClassHashes[0].type;
    ASSERT_NE(nullptr, placeholder);
    EXPECT_EQ(unknownID, placeholder->classID);
    EXPECT_EQ(placeholder, FindClassByIDOrPlaceholder(unknownID));
    EXPECT_EQ(0xAB, read->FindRuntimeClassHash(placeholder).hashData.bytes[0]);
}

TEST_F(BuildSettingsTest, SceneNamesAndPathsFindTheirBuildIndex)
{
    EXPECT_EQ(-1, m_Settings->FindSceneIndex("Forest"));
    EXPECT_EQ(-1, m_Settings->FindSceneIndex("Levels/Forest"));
    SetScenes({"Assets/Levels/Forest.zanth", "Assets/Menus/Title.zanth", "Assets/Other/Forest.zanth",
               "Extra/Cave.zanth", "Assets/Old.Levels/Swamp"});
    struct Case
    {
        const char* query;
        int32_t index;
    };
    const Case cases[] = {
        {"forest", 0}, {"Forest", 0}, {"Levels/Forest", 0}, {"levels/FOREST", 0},
        {"Assets/Levels/Forest.zanth", 0}, {"assets/levels/forest.ZANTH", 0},
        // Names are compared without extension, short paths have none.
        {"Forest.zanth", -1}, {"Menus/Title.zanth", -1}, {"Title", 1}, {"Menus/Title", 1},
        // Of two scenes of one name the lower index wins; each short path finds its own.
        {"Other/Forest", 2}, {"Assets/Other/Forest.zanth", 2},
        // Outside the assets folder the short path keeps the first folder.
        {"Cave", 3}, {"Extra/Cave.zanth", 3}, {"Extra/Cave", 3}, {"Cave.zanth", -1},
        // A dot before the last '/' is no extension.
        {"Swamp", 4}, {"Old.Levels/Swamp", 4}, {"Old/Swamp", -1},
        {"", -1}, {"Forests", -1}, {"Assets/Levels/Forest", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.index, m_Settings->FindSceneIndex(c.query)) << c.query;
}

TEST_F(BuildSettingsTest, SceneAssetPathsGetTheAssetsFolderAndTheExtension)
{
    struct Case
    {
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {"Forest", "Assets/Forest.zanth"},
        {"Levels/Forest", "Assets/Levels/Forest.zanth"},
        {"ASSETS/Forest.ZANTH", "ASSETS/Forest.ZANTH"},
        {"Assets", "Assets/Assets.zanth"},
        {"assets/x", "assets/x.zanth"},
        {"Forest.zanth", "Assets/Forest.zanth"},
        {"", "Assets/.zanth"},
    };
    // Compared as whole strings: the path holds exactly its characters, with nothing after them.
    for (const Case& c : cases)
    {
        const InlineString path = BuildSettings::MakeSceneAssetPath(c.name);
        EXPECT_EQ(std::string(c.path), std::string(path.c_str(), path.size())) << c.name;
    }
}

TEST_F(BuildSettingsTest, EachLoadRebuildsOneLevelFileNamePerScene)
{
    m_Settings->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_TRUE(m_Settings->sceneFileNames.empty());
    m_Settings->sceneFileNames.push_back(InlineString("stale"));
    SetScenes({"Assets/A.zanth", "Assets/B.zanth", "Assets/C.zanth"});
    m_Settings->AfterLoad(kAfterLoadFromSerializedFile);
    ASSERT_EQ(3u, m_Settings->sceneFileNames.size());
    EXPECT_STREQ("level0", m_Settings->GetSceneFileName(0).c_str());
    EXPECT_STREQ("level2", m_Settings->GetSceneFileName(2).c_str());
    EXPECT_STREQ("", m_Settings->GetSceneFileName(-1).c_str());
    EXPECT_STREQ("", m_Settings->GetSceneFileName(3).c_str());
    SetScenes({"Assets/A.zanth"});
    m_Settings->AfterLoad(kAfterLoadFromSerializedFile);
    ASSERT_EQ(1u, m_Settings->sceneFileNames.size());
    EXPECT_STREQ("level0", m_Settings->sceneFileNames[0].c_str());
}

// The version check ends the process, so every read of old data runs in a child.
ChildProcessResult ReadInChild(const char* version)
{
    return RunInChildProcess([version] {
        BuildSettings* written = NewManager<BuildSettings>(g_BuildSettingsClassRecord);
        written->m_Version = version;
        written->scenes.push_back(InlineString("Assets/A.zanth"));
        dynamic_array<uint8_t> bytes = WrittenBytesOf(*written);
        BuildSettings* read = NewManager<BuildSettings>(g_BuildSettingsClassRecord);
        ReadSerializedDataFromVector(
            read, [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); },
            bytes, 0, kMemTest);
        printf("read %zu", read->scenes.size());
        fflush(stdout);
        _exit(0);
    });
}

TEST_F(BuildSettingsTest, DataOlderThanTheOldestVersionEndsTheProcessWithStatusOne)
{
    struct Case
    {
        const char* version;
        bool accepted;
    };
    const Case cases[] = {
        {"5.0.0a1", true}, {"5.0.0", true}, {"5.5.2f1", true}, {"2017.1.0b3", true},
        {"4.7.2f1", false}, {"", false}, {"5.0.0a0", false}, {"1.6.0", false},
    };
    for (const Case& c : cases)
    {
        ChildProcessResult child = ReadInChild(c.version);
        ASSERT_TRUE(child.exited) << c.version;
        if (c.accepted)
        {
            EXPECT_EQ(0, child.exitStatus) << c.version;
            EXPECT_NE(std::string::npos, child.standardOutput.find("read 1")) << c.version;
        }
        else
        {
            EXPECT_EQ(1, child.exitStatus) << c.version;
            EXPECT_EQ(std::string::npos, child.standardOutput.find("read ")) << c.version;
            EXPECT_NE(std::string::npos,
                      (child.standardOutput + child.standardError).find("Incompatible build settings."))
                << c.version;
        }
    }
}

// Data of a time without m_Version, read by name.
struct BuildSettingsWithoutVersion
{
    dynamic_array<InlineString> scenes{kMemTest};

    static const char* GetTypeName() { return "BuildSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(scenes, "scenes");
    }
};

TEST_F(BuildSettingsTest, DataWithoutAVersionIsRefusedOnThePathByName)
{
    ChildProcessResult child = RunInChildProcess([] {
        BuildSettingsWithoutVersion stored;
        stored.scenes.push_back(InlineString("Assets/A.zanth"));
        BuildSettings* read = NewManager<BuildSettings>(g_BuildSettingsClassRecord);
        ReadByNameFrom(stored, *read);
        printf("read %zu", read->scenes.size());
        fflush(stdout);
        _exit(0);
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(1, child.exitStatus);
    EXPECT_EQ(std::string::npos, child.standardOutput.find("read "));
}

// Class ids stored in 2 bytes, as older data did, read by name.
struct StoredShortClassHash
{
    int16_t first = 0;
    Hash128 second;

    static const char* GetTypeName() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

struct BuildSettingsWithShortClassIDs
{
    InlineString m_Version{"5.1.0f1"};
    std::vector<StoredShortClassHash> runtimeClassHashes;

    static const char* GetTypeName() { return "BuildSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Version, "m_Version");
        transfer.Transfer(runtimeClassHashes, "runtimeClassHashes");
    }
};

TEST_F(BuildSettingsTest, ShortStoredClassIdsReadByNameNameTheirClassesAndAllBitsSetNone)
{
    BuildSettingsWithShortClassIDs stored;
    stored.runtimeClassHashes.push_back(StoredShortClassHash{4, HashOf(4, 4)});
    stored.runtimeClassHashes.push_back(StoredShortClassHash{-1, HashOf(6, 6)});
    BuildSettings* read = Make();
    for (bool swapped : {false, true})
    {
        ASSERT_TRUE(ReadByNameFrom(stored, *read, swapped));
        ASSERT_EQ(2u, read->runtimeClassHashes.size());
        EXPECT_EQ(HashOf(4, 4), read->FindRuntimeClassHash(FindClassByID(4)));
        EXPECT_EQ(HashOf(6, 6), read->FindRuntimeClassHash(nullptr));
        // What the data does not store keeps the defaults.
        EXPECT_TRUE(read->hasShadows);
        EXPECT_TRUE(read->scenes.empty());
    }
}

TEST_F(BuildSettingsTest, AStoredCountBeyondTheDataReadsAsNothing)
{
    m_Settings->m_Version = "5.5.0f1";
    m_Settings->m_GraphicsAPIs.push_back(17);
    dynamic_array<uint8_t> bytes = WrittenBytesOf(*m_Settings);
    // The graphics list comes last: its count, then one int.
    const int32_t hugeCount = 0x7FFFFFFF;
    memcpy(bytes.data() + bytes.size() - 8, &hugeCount, sizeof(hugeCount));
    BuildSettings* read = Make();
    LogCapture log;
    ObjectTestFixtures::SilencedConsole quiet;
    ReadSerializedDataFromVector(
        read, [](StreamedBinaryReader& reader, void* object) { static_cast<Object*>(object)->SerializeRead(reader); },
        bytes, 0, kMemTest);
    EXPECT_TRUE(read->m_GraphicsAPIs.empty());
    EXPECT_FALSE(log.Entries().empty());
}

TEST_F(BuildSettingsTest, HashCountsBeyondTheDataReadAsNoHashes)
{
    m_Settings->m_Version = "5.5.0f1";
    m_Settings->runtimeClassHashes.push_back(RuntimeClassHash{&g_BuildSettingsClassRecord, HashOf(0xA1, 0xA2)});
    m_Settings->scriptHashes.push_back(ScriptHash{HashOf(0xB1, 0), HashOf(0xB3, 0xB4)});
    struct Case
    {
        const char* what;
        // The words of the one stored pair, which follow the count.
        std::vector<int32_t> following;
        size_t (*readCount)(const BuildSettings&);
    };
    const Case cases[] = {
        {"class hashes", {141, 0xA1, 0, 0, static_cast<int32_t>(0xA2000000u)},
         [](const BuildSettings& s) { return s.runtimeClassHashes.size(); }},
        {"script hashes", {0xB1, 0, 0, 0, 0xB3, 0, 0, static_cast<int32_t>(0xB4000000u)},
         [](const BuildSettings& s) { return s.scriptHashes.size(); }},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> bytes = WrittenBytesOf(*m_Settings);
        ASSERT_TRUE(OverstateCountBefore(bytes, c.following)) << c.what;
        BuildSettings* read = Make();
        LogCapture log;
        ObjectTestFixtures::SilencedConsole quiet;
        ReadStreamedFrom(*read, bytes);
        EXPECT_EQ(0u, c.readCount(*read)) << c.what;
        EXPECT_FALSE(log.Entries().empty()) << c.what;
    }
}

int g_PreloadRuns = 0;

TEST_F(BuildSettingsTest, EachConstructionRegistersTheShellsPreloadingOnce)
{
    ForgetPreloadingEntries();
    Make();
    Make();
    CallbackList<>& list = GetEngineCallbackLists().initializedEngineNoGraphics;
    EXPECT_EQ(2u, list.GetCount());
    // Until the shell installs its preloading the entries do nothing.
    g_PreloadRuns = 0;
    list.Invoke();
    SetPreloadNativePluginsFunction([] { ++g_PreloadRuns; });
    list.Invoke();
    EXPECT_EQ(2, g_PreloadRuns);
}

int CountNotBuiltErrors(const LogCapture& log)
{
    int count = 0;
    for (const CapturedLogEntry& entry : log.Entries())
        count += entry.message.find("was not built") != std::string::npos ? 1 : 0;
    return count;
}

// Device creation reads the graphics API list of the loaded build settings: a forced device the
// list names is built, and with no settings loaded nothing is. No device can be made here, so
// every creation answers null and only the error tells the two apart.
TEST_F(BuildSettingsTest, DeviceCreationSeesTheGraphicsAPIsOfTheLoadedSettingsOnly)
{
    m_Settings->m_GraphicsAPIs.push_back(kGfxRendererOpenGLCore);
    ResetGfxDeviceSelection();
    SetForcedGfxDeviceType(kGfxRendererOpenGLCore);
    for (bool loaded : {false, true})
    {
        SCOPED_TRACE(loaded ? "loaded" : "not loaded");
        SetGlobalManager(kBuildSettingsSlot, loaded ? m_Settings : nullptr);
        LogCapture log;
        EXPECT_EQ(nullptr, CreateGfxDevice(0));
        EXPECT_EQ(loaded ? 0 : 1, CountNotBuiltErrors(log));
    }
    SetGlobalManager(kBuildSettingsSlot, nullptr);
    ResetGfxDeviceSelection();
}

TEST_F(BuildSettingsTest, TheManagerIsFoundInItsSlotOnlyWhenItIsOne)
{
    EXPECT_EQ(nullptr, GetBuildSettingsPtr());
    SetGlobalManager(kBuildSettingsSlot, m_Settings);
    EXPECT_EQ(m_Settings, GetBuildSettingsPtr());
    EXPECT_EQ(m_Settings, &GetBuildSettings());
    BuildSettings* other = Make();
    (void)other;
    ObjectTestFixtures::TestObject* notSettings = ObjectTestFixtures::NewTestObject();
    SetGlobalManager(kBuildSettingsSlot, notSettings);
    EXPECT_EQ(nullptr, GetBuildSettingsPtr());
    SetGlobalManager(kBuildSettingsSlot, nullptr);
    DestroyObjectNow(notSettings);
}
}

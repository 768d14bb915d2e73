#include "Runtime/Player/Application/NativePlugins.h"

#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace ProjectSettingsTestFixtures;

namespace
{
int g_Searches = 0;

// The search of these tests: "test plugin" is the test library, "full plugin" the one with all five
// entry points, "missing" a path that does not exist, "empty" nothing; every other name comes back
// unchanged.
InlineString SearchForTests(const char* name)
{
    ++g_Searches;
    const std::string query(name);
    if (query == "full plugin")
        return InlineString(ZANTH_NATIVE_TEST_PLUGIN_FULL_PATH);
    if (query == "test plugin")
        return InlineString(ZANTH_NATIVE_TEST_PLUGIN_PATH);
    if (query == "missing")
        return InlineString("/nonexistent/folder/libmissing.so");
    if (query == "empty")
        return InlineString("");
    return InlineString(name);
}

class NativePluginsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Settings = NewManager<BuildSettings>(g_BuildSettingsClassRecord);
        ClearPreloadedNativePlugins();
        SetNativePluginSearch(&SearchForTests);
    }
    void TearDown() override
    {
        SetGlobalManager(kBuildSettingsSlot, nullptr);
        DestroyObjectNow(m_Settings);
        ForgetPreloadingEntries();
        SetNativePluginSearch(nullptr);
        SetPreloadNativePluginsFunction(nullptr);
        ClearPreloadedNativePlugins();
    }

    void Preload(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            m_Settings->preloadedPlugins.push_back(InlineString(name));
        SetGlobalManager(kBuildSettingsSlot, m_Settings);
    }

    BuildSettings* m_Settings = nullptr;
};

TEST_F(NativePluginsTest, NothingIsLoadedWithoutBuildSettings)
{
    m_Settings->preloadedPlugins.push_back(InlineString("test plugin"));
    PreloadNativePlugins();
    EXPECT_TRUE(GetPreloadedNativePlugins().empty());
}

TEST_F(NativePluginsTest, EachFoundPluginIsOpenedWithItsEntryPointsAndTheOthersArePassedOver)
{
    Preload({"unchanged", "test plugin", "empty", "missing"});
    ObjectTestFixtures::SilencedConsole quiet;
    LogCapture log;
    PreloadNativePlugins();
    const dynamic_array<NativePlugin>& plugins = GetPreloadedNativePlugins();
    ASSERT_EQ(1u, plugins.size());
    const NativePlugin& plugin = plugins[0];
    EXPECT_STREQ("test plugin", plugin.name.c_str());
    EXPECT_STREQ(ZANTH_NATIVE_TEST_PLUGIN_PATH, plugin.path.c_str());
    ASSERT_NE(nullptr, plugin.library);
    EXPECT_EQ(dlsym(plugin.library, "ZanthPluginLoad"), plugin.pluginLoad);
    EXPECT_NE(nullptr, plugin.pluginLoad);
    EXPECT_NE(nullptr, plugin.pluginUnload);
    EXPECT_NE(nullptr, plugin.renderEvent);
    EXPECT_EQ(nullptr, plugin.setGraphicsDevice);
    EXPECT_EQ(nullptr, plugin.getAudioEffectDefinitions);
    // Only the library that does not open is reported, with the loader's own words.
    ASSERT_EQ(1u, log.Entries().size());
    const std::string expectedStart = "Couldn't open /nonexistent/folder/libmissing.so, error: ";
    EXPECT_EQ(expectedStart, log.Entries()[0].message.substr(0, expectedStart.size()));
    EXPECT_GT(log.Entries()[0].message.size(), expectedStart.size());
}

TEST_F(NativePluginsTest, WithoutASearchEveryNameComesBackUnchangedAndNothingLoads)
{
    SetNativePluginSearch(nullptr);
    Preload({"test plugin", ZANTH_NATIVE_TEST_PLUGIN_PATH});
    PreloadNativePlugins();
    EXPECT_TRUE(GetPreloadedNativePlugins().empty());
}

TEST_F(NativePluginsTest, TheBuildSettingsEntryPreloadsOnceTheManagersHaveLoaded)
{
    Preload({"test plugin"});
    ForgetPreloadingEntries();
    BuildSettings* loaded = NewManager<BuildSettings>(g_BuildSettingsClassRecord);
    CallbackList<>& list = GetEngineCallbackLists().initializedEngineNoGraphics;
    ASSERT_EQ(1u, list.GetCount());
    list.Invoke();
    EXPECT_TRUE(GetPreloadedNativePlugins().empty());
    InstallNativePluginPreloading();
    list.Invoke();
    EXPECT_EQ(1u, GetPreloadedNativePlugins().size());
    DestroyObjectNow(loaded);
}

// The calls the full test plug-in has received (its own counters, kept for the process).
struct FullPluginCalls
{
    int loads;
    void* loadInterfaces;
    int deviceEvents;
    void* lastDevice;
    int lastDeviceType;
    int lastDeviceEvent;
    int renderEvents;
    int lastRenderEvent;
};

FullPluginCalls& CallsOf(void* library)
{
    typedef FullPluginCalls* (*CallsFunction)();
    return *reinterpret_cast<CallsFunction>(dlsym(library, "ZanthTestPluginCalls"))();
}

std::vector<int> g_DeviceEvents;

void RecordDeviceEvent(int event)
{
    g_DeviceEvents.push_back(event);
}

class PluginTableTest : public NativePluginsTest
{
protected:
    void SetUp() override
    {
        NativePluginsTest::SetUp();
        g_Searches = 0;
        g_DeviceEvents.clear();
        m_Full = dlopen(ZANTH_NATIVE_TEST_PLUGIN_FULL_PATH, RTLD_NOW);
        ASSERT_NE(nullptr, m_Full);
    }
    void TearDown() override
    {
        GetEngineCallbackLists().graphicsDeviceEvent.Unregister(&RecordDeviceEvent);
        SetPluginDeviceEventRenderer(4);
        NativePluginsTest::TearDown();
    }

    void* m_Full = nullptr;
};

TEST_F(PluginTableTest, ALibraryIsOpenedWithItsFiveEntryPointsAndEntersTheTableOnce)
{
    const int loadsBefore = CallsOf(m_Full).loads;
    void* first = nullptr;
    EXPECT_EQ(ZANTH_NATIVE_TEST_PLUGIN_FULL_PATH, FindAndLoadPlugin("full plugin", &first));
    EXPECT_EQ(m_Full, first);
    void* second = nullptr;
    EXPECT_EQ(ZANTH_NATIVE_TEST_PLUGIN_FULL_PATH, FindAndLoadPlugin("full plugin", &second));
    EXPECT_EQ(m_Full, second);
    // The name was searched once; the library loaded and registered once.
    EXPECT_EQ(1, g_Searches);
    EXPECT_EQ(1, GetPluginCount());
    EXPECT_EQ(loadsBefore + 1, CallsOf(m_Full).loads);
    EXPECT_EQ(static_cast<void*>(GetPluginInterfaceTable()), CallsOf(m_Full).loadInterfaces);

    const NativePlugin& plugin = GetPreloadedNativePlugins()[0];
    EXPECT_STREQ("full plugin", plugin.name.c_str());
    EXPECT_EQ(m_Full, plugin.library);
    const struct
    {
        const char* entry;
        void* found;
    } entries[] = {{"ZanthSetGraphicsDevice", plugin.setGraphicsDevice},
                   {"ZanthRenderEvent", plugin.renderEvent},
                   {"ZanthGetAudioEffectDefinitions", plugin.getAudioEffectDefinitions},
                   {"ZanthPluginLoad", plugin.pluginLoad},
                   {"ZanthPluginUnload", plugin.pluginUnload}};
    for (const auto& entry : entries)
    {
        SCOPED_TRACE(entry.entry);
        EXPECT_NE(nullptr, entry.found);
        EXPECT_EQ(dlsym(m_Full, entry.entry), entry.found);
    }
    // Registering the same handle again answers its index and adds nothing.
    EXPECT_EQ(0, RegisterPlugin(m_Full, "again", "again", nullptr, nullptr, nullptr, plugin.pluginLoad, nullptr));
    EXPECT_EQ(1, GetPluginCount());
    EXPECT_EQ(loadsBefore + 1, CallsOf(m_Full).loads);
    // Another handle enters behind it and answers its own index.
    void* other = dlopen(ZANTH_NATIVE_TEST_PLUGIN_PATH, RTLD_NOW);
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(1, RegisterPlugin(other, "other", "other", nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(2, GetPluginCount());
}

TEST_F(PluginTableTest, AFailedOpenIsReportedWithTheLoaderErrorEachTimeButSearchedOnce)
{
    ASSERT_EQ(nullptr, dlopen("/nonexistent/folder/libmissing.so", RTLD_NOW));
    const std::string expected = std::string("Couldn't open /nonexistent/folder/libmissing.so, error: ") + dlerror();
    ObjectTestFixtures::SilencedConsole quiet;
    LogCapture log;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        void* library = reinterpret_cast<void*>(uintptr_t(1));
        EXPECT_EQ("/nonexistent/folder/libmissing.so", FindAndLoadPlugin("missing", &library));
        EXPECT_EQ(nullptr, library);
    }
    EXPECT_EQ(1, g_Searches);
    ASSERT_EQ(2u, log.Entries().size());
    EXPECT_EQ(expected, log.Entries()[0].message);
    EXPECT_EQ(expected, log.Entries()[1].message);
    EXPECT_EQ(0, GetPluginCount());
}

TEST_F(PluginTableTest, ANameResolvingToItselfOrToNothingIsNotOpened)
{
    LogCapture log;
    void* library = reinterpret_cast<void*>(uintptr_t(1));
    EXPECT_EQ("unchanged", FindAndLoadPlugin("unchanged", &library));
    EXPECT_EQ(nullptr, library);
    EXPECT_EQ("", FindAndLoadPlugin("empty", &library));
    EXPECT_EQ(nullptr, library);
    EXPECT_EQ(0, GetPluginCount());
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(PluginTableTest, DeviceEventsReachTheCallbacksAndEveryPluginAndInitialiseStoresTheType)
{
    FindAndLoadPlugin("full plugin");
    FindAndLoadPlugin("test plugin");
    ASSERT_EQ(2, GetPluginCount());
    GetEngineCallbackLists().graphicsDeviceEvent.Register(&RecordDeviceEvent);
    const PluginInterfaceRegistry* table = GetPluginInterfaceTable();
    ASSERT_NE(nullptr, table);
    const GraphicsPluginInterface* graphics =
        static_cast<const GraphicsPluginInterface*>(table->GetInterface(&kGraphicsPluginInterfaceGUID));
    ASSERT_NE(nullptr, graphics);
    int marker = 0;
    const struct
    {
        void* device;
        int type;
        int event;
        int renderer; // what the graphics interface answers afterwards
    } cases[] = {{&marker, 17, 0, 17}, {nullptr, 11, 1, 17}, {nullptr, 8, 0, 8}};
    std::vector<int> expectedEvents;
    for (const auto& sent : cases)
    {
        const int before = CallsOf(m_Full).deviceEvents;
        SendGraphicsDeviceEvent(sent.device, sent.type, sent.event);
        expectedEvents.push_back(sent.event);
        EXPECT_EQ(before + 1, CallsOf(m_Full).deviceEvents);
        EXPECT_EQ(sent.device, CallsOf(m_Full).lastDevice);
        EXPECT_EQ(sent.type, CallsOf(m_Full).lastDeviceType);
        EXPECT_EQ(sent.event, CallsOf(m_Full).lastDeviceEvent);
        EXPECT_EQ(sent.renderer, graphics->GetRenderer());
    }
    EXPECT_EQ(expectedEvents, g_DeviceEvents);
}

TEST_F(PluginTableTest, EachPreloadedNameIsFollowedByANullDeviceInitialiseToThePluginsLoadedSoFar)
{
    Preload({"full plugin", "unchanged", "test plugin"});
    GetEngineCallbackLists().graphicsDeviceEvent.Register(&RecordDeviceEvent);
    SetPluginDeviceEventRenderer(17);
    const int before = CallsOf(m_Full).deviceEvents;
    PreloadNativePlugins();
    EXPECT_EQ(2, GetPluginCount());
    EXPECT_EQ(before + 3, CallsOf(m_Full).deviceEvents);
    EXPECT_EQ(nullptr, CallsOf(m_Full).lastDevice);
    EXPECT_EQ(4, CallsOf(m_Full).lastDeviceType);
    EXPECT_EQ(0, CallsOf(m_Full).lastDeviceEvent);
    EXPECT_EQ((std::vector<int>{0, 0, 0}), g_DeviceEvents);
}

TEST_F(PluginTableTest, AudioEffectDefinitionsComeFromPluginsThatExportThem)
{
    // The plug-in that exports them comes first, so that the first index is asked for too.
    FindAndLoadPlugin("full plugin");
    FindAndLoadPlugin("test plugin");
    ASSERT_EQ(2, GetPluginCount());
    void* fromFull = nullptr;
    typedef int (*Definitions)(void**);
    const int expectedCount = reinterpret_cast<Definitions>(dlsym(m_Full, "ZanthGetAudioEffectDefinitions"))(&fromFull);
    const struct
    {
        int index;
        int count;
        void* definitions;
    } cases[] = {{0, expectedCount, fromFull}, {1, 0, nullptr}, {2, 0, nullptr}, {-1, 0, nullptr}};
    for (const auto& query : cases)
    {
        SCOPED_TRACE(query.index);
        void* definitions = nullptr;
        EXPECT_EQ(query.count, GetPluginAudioEffectDefinitions(query.index, &definitions));
        EXPECT_EQ(query.definitions, definitions);
    }
    EXPECT_EQ(3, expectedCount);
}

// A device that records the plug-in render brackets and answers a native pointer and a type.
class PluginRecordingDevice : public NullGfxDevice
{
public:
    explicit PluginRecordingDevice(int renderer) { m_Renderer = renderer; }
    void BeforePluginRender() override { calls += "before "; }
    void AfterPluginRender() override { calls += "after "; }
    void InvalidateState() override { calls += "invalidate "; }
    void* GetNativeGfxDevice() override { return &native; }
    void AcquireThreadOwnership() override { calls += "acquire "; }
    void ReleaseThreadOwnership() override { calls += "release "; }

    std::string calls;
    int native = 0;
};

class PluginDeviceTest : public PluginTableTest
{
protected:
    void SetUp() override
    {
        PluginTableTest::SetUp();
        m_SavedCaps = *GetGraphicsCaps();
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        *GetGraphicsCaps() = m_SavedCaps;
        PluginTableTest::TearDown();
    }

    GraphicsCaps m_SavedCaps;
};

TEST_F(PluginDeviceTest, RenderEventsNeedADeviceAndAreBracketedForEachPluginThatTakesThem)
{
    FindAndLoadPlugin("full plugin");
    const int before = CallsOf(m_Full).renderEvents;
    SendPluginRenderEvent(5);
    EXPECT_EQ(before, CallsOf(m_Full).renderEvents);

    PluginRecordingDevice device(4);
    SetGfxDevice(&device);
    FindAndLoadPlugin("test plugin");
    device.calls.clear();
    SendPluginRenderEvent(7);
    EXPECT_EQ(before + 1, CallsOf(m_Full).renderEvents);
    EXPECT_EQ(7, CallsOf(m_Full).lastRenderEvent);
    // Both plug-ins take render events.
    EXPECT_EQ("before after before after ", device.calls);
}

TEST_F(PluginDeviceTest, EventsIssuedOnTheDeviceReachThePluginsOnlyThroughTheDispatcherTheTableInstalls)
{
    const PluginRenderEventDispatcher saved = GetPluginRenderEventDispatcher();
    const struct
    {
        const char* name;
        bool removeDispatcher; // taken away again after the plug-ins loaded
        bool deviceExists;     // the device is the main device
        int delivered;         // render events the full plug-in receives
        const char* calls;     // bracket calls on the device
    } cases[] = {{"installed by loading", false, true, 1, "before after before after "},
                 {"removed", true, true, 0, ""},
                 {"installed, no device yet", false, false, 0, ""}};
    for (const auto& kind : cases)
    {
        SCOPED_TRACE(kind.name);
        ClearPreloadedNativePlugins();
        SetPluginRenderEventDispatcher(nullptr);
        PluginRecordingDevice device(4);
        if (kind.deviceExists)
            SetGfxDevice(&device);
        FindAndLoadPlugin("full plugin");
        FindAndLoadPlugin("test plugin");
        ASSERT_EQ(2, GetPluginCount());
        if (kind.removeDispatcher)
            SetPluginRenderEventDispatcher(nullptr);
        const int before = CallsOf(m_Full).renderEvents;
        CallsOf(m_Full).lastRenderEvent = -1;
        device.calls.clear();
        GfxDevice& issuing = device;
        issuing.IssuePluginEvent(13);
        EXPECT_EQ(before + kind.delivered, CallsOf(m_Full).renderEvents);
        EXPECT_EQ(kind.delivered != 0 ? 13 : -1, CallsOf(m_Full).lastRenderEvent);
        EXPECT_EQ(kind.calls, device.calls);
        SetGfxDevice(nullptr);
    }
    SetPluginRenderEventDispatcher(saved);
}

TEST_F(PluginDeviceTest, APluginLoadedWithADeviceIsToldAboutItAndGLDevicesForgetTheirState)
{
    const struct
    {
        int renderer;
        const char* calls;
    } cases[] = {{4, ""}, {8, "invalidate "}, {11, "invalidate "}, {17, "invalidate "}, {21, ""}};
    for (const auto& kind : cases)
    {
        SCOPED_TRACE(kind.renderer);
        ClearPreloadedNativePlugins();
        PluginRecordingDevice device(kind.renderer);
        SetGfxDevice(&device);
        const int before = CallsOf(m_Full).deviceEvents;
        FindAndLoadPlugin("full plugin");
        EXPECT_EQ(kind.calls, device.calls);
        EXPECT_EQ(before + 1, CallsOf(m_Full).deviceEvents);
        EXPECT_EQ(&device.native, CallsOf(m_Full).lastDevice);
        EXPECT_EQ(kind.renderer, CallsOf(m_Full).lastDeviceType);
        EXPECT_EQ(0, CallsOf(m_Full).lastDeviceEvent);
        SetGfxDevice(nullptr);
    }
}

// The device is held for each of a plug-in's calls that may reach it (its load and its device
// event) only off the device's own thread.
TEST_F(PluginDeviceTest, APluginLoadedOffTheDevicesThreadHoldsTheDeviceForItsCall)
{
    PluginRecordingDevice device(4);
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    FindAndLoadPlugin("full plugin");
    EXPECT_EQ("", device.calls) << "on the device's thread";

    ClearPreloadedNativePlugins();
    device.calls.clear();
    const int before = CallsOf(m_Full).deviceEvents;
    std::thread loader([] { FindAndLoadPlugin("full plugin"); });
    loader.join();
    EXPECT_EQ(before + 1, CallsOf(m_Full).deviceEvents);
    EXPECT_EQ("acquire release acquire release ", device.calls) << "on another thread";
    SetRealGfxDevice(nullptr);
}

// The data folders of the lookup-order cases: files are made empty, folders as needed.
class PluginLookupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!HasFileSystem())
            CreateFileSystem();
    }

    void Make(const std::string& relative, bool folder)
    {
        std::string partial = m_Data;
        size_t start = 0;
        for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', start))
        {
            partial = m_Data + "/" + relative.substr(0, slash);
            mkdir(partial.c_str(), 0755);
            start = slash + 1;
        }
        const std::string path = m_Data + "/" + relative;
        if (folder)
            mkdir(path.c_str(), 0755);
        else
        {
            FILE* file = fopen(path.c_str(), "w");
            ASSERT_NE(nullptr, file);
            fclose(file);
        }
    }

    std::string m_Data;
};

TEST_F(PluginLookupTest, TheEmbeddedRuntimeFolderComesFirstThenThePluginFolders)
{
    const struct
    {
        const char* name;
        std::vector<const char*> files; // a trailing '/' makes a folder
        const char* expected;           // relative to the data folder; null: the name unchanged
    } cases[] = {
        {"audio", {}, nullptr},
        {"audio", {"Plugins/libaudio.so"}, "Plugins/libaudio.so"},
        {"audio", {"Plugins/x86/libaudio.so", "Plugins/libaudio.so"}, "Plugins/x86/libaudio.so"},
        {"audio", {"Plugins/x86/", "Plugins/libaudio.so"}, nullptr},
        {"audio", {"Mono/MonoEmbedRuntime/x86/audio", "Plugins/libaudio.so"}, "Mono/MonoEmbedRuntime/x86/audio"},
        {"audio", {"Mono/MonoEmbedRuntime/x86/libaudio.so"}, nullptr},
        {"sub/audio", {"Plugins/sub/libaudio.so"}, "Plugins/sub/libaudio.so"},
        {"libfoo.so", {"Plugins/libfoo.so"}, nullptr},
        {"libfoo.so", {"Plugins/liblibfoo.so.so"}, "Plugins/liblibfoo.so.so"},
        {"audio", {"Plugins/libaudio.so/"}, nullptr},
    };
    for (const auto& lookup : cases)
    {
        SCOPED_TRACE(testing::Message() << lookup.name << " with " << lookup.files.size() << " entries, expecting "
                                        << (lookup.expected != nullptr ? lookup.expected : "the name"));
        m_Data = MakeTemporaryFolderForTest();
        for (const char* file : lookup.files)
        {
            std::string relative(file);
            const bool folder = relative.back() == '/';
            if (folder)
                relative.pop_back();
            Make(relative, folder);
        }
        const std::string expected = lookup.expected != nullptr ? m_Data + "/" + lookup.expected : lookup.name;
        EXPECT_EQ(expected, ResolvePluginName(m_Data, lookup.name));
    }
}
}

namespace
{
// The cleanup pass ends every subsystem's state in the program, so it runs in a child process: the
// table goes with it, and a plug-in registered after a restart starts a table of its own.
TEST(PluginTableCleanup, ATableOfBeforeTheCleanupIsGoneAndTheNextRegistrationStartsAnother)
{
    RunChecksInChildProcess([] {
        ExecuteRuntimeInitializations();
        int library = 0;
        EXPECT_EQ(0, RegisterPlugin(&library, "first", "first", nullptr, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(1, RegisterPlugin(&library + 1, "second", "second", nullptr, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(2, GetPluginCount());
        ExecuteRuntimeCleanups();
        ExecuteRuntimeInitializations();
        EXPECT_EQ(0, GetPluginCount());
        EXPECT_EQ(0, RegisterPlugin(&library + 1, "second", "second", nullptr, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(1, GetPluginCount());
        ExecuteRuntimeCleanups();
    });
}
} // namespace

#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Tools/Testing/ConsoleCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace
{
// Stands for the OpenGL device of one type.
class StubOpenGLDevice : public NullGfxDevice
{
public:
    explicit StubOpenGLDevice(int type) { m_Renderer = type; }
    void SetRenderTargetsPlatform(const RenderTargetSetup& setup) override
    {
        boundColors.push_back(setup.colorCount > 0 ? setup.color[0] : nullptr);
        NullGfxDevice::SetRenderTargetsPlatform(setup);
    }
    std::vector<RenderSurfaceHandle> boundColors;
};

// What the stub factory can make in the running case: bit per type.
uint32_t g_StubFactoryTypes = 0;
std::vector<int> g_StubFactoryRequests;

GfxDevice* StubOpenGLFactory(int type)
{
    g_StubFactoryRequests.push_back(type);
    if ((g_StubFactoryTypes >> type & 1u) == 0)
        return nullptr;
    void* storage = AllocateOrEndProcess(sizeof(StubOpenGLDevice), 32, kMemGfxDevice, __FILE__, __LINE__);
    return new (storage) StubOpenGLDevice(type);
}

std::vector<int32_t> g_StubGraphicsAPIs;
bool g_StubGraphicsJobs = false;
int g_StubGraphicsJobMode = -1;

int StubGraphicsAPIs(const int32_t** outTypes)
{
    *outTypes = g_StubGraphicsAPIs.data();
    return static_cast<int>(g_StubGraphicsAPIs.size());
}
bool StubGetGraphicsJobs()
{
    return g_StubGraphicsJobs;
}
void StubSetGraphicsJobs(bool enabled)
{
    g_StubGraphicsJobs = enabled;
}
void StubSetGraphicsJobMode(int mode)
{
    g_StubGraphicsJobMode = mode;
}
const GfxDeviceSettingsQueries kStubSettings = {&StubGraphicsAPIs, &StubGetGraphicsJobs, &StubSetGraphicsJobs,
                                                &StubSetGraphicsJobMode};

int g_BeforeCreatedCalls = 0;
void CountBeforeCreated()
{
    ++g_BeforeCreatedCalls;
}

uint32_t TypeBits(std::initializer_list<int> types)
{
    uint32_t bits = 0;
    for (int type : types)
        bits |= 1u << type;
    return bits;
}

class GfxDeviceSelectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = *GetGraphicsCaps();
        ResetGfxDeviceSelection();
        SetGfxDeviceSettingsQueries(&kStubSettings);
        SetOpenGLDeviceFactory(&StubOpenGLFactory);
        g_StubFactoryRequests.clear();
        g_BeforeCreatedCalls = 0;
        GetEngineCallbackLists().beforeGfxDeviceCreated.Register(&CountBeforeCreated);
    }
    void TearDown() override
    {
        GetEngineCallbackLists().beforeGfxDeviceCreated.Unregister(&CountBeforeCreated);
        DestroyGfxDevice();
        SetGfxDeviceSettingsQueries(nullptr);
        SetOpenGLDeviceFactory(nullptr);
        ResetGfxDeviceSelection();
        ParseCommandLine(0, nullptr);
        *GetGraphicsCaps() = m_SavedCaps;
    }

    // The arguments stay valid while the command line refers to them.
    void UseCommandLine(const std::vector<std::string>& switches)
    {
        m_Arguments = {"player"};
        for (const std::string& s : switches)
            m_Arguments.push_back(s);
        m_ArgumentPointers.clear();
        for (const std::string& argument : m_Arguments)
            m_ArgumentPointers.push_back(argument.c_str());
        ParseCommandLine(static_cast<int>(m_ArgumentPointers.size()), m_ArgumentPointers.data());
    }

    GraphicsCaps m_SavedCaps;
    std::vector<std::string> m_Arguments;
    std::vector<const char*> m_ArgumentPointers;
};

struct SelectionCase
{
    const char* what;
    std::vector<std::string> switches;
    int forcedType; // -1: as the switches leave it
    std::vector<int32_t> graphicsAPIs;
    int processors;
    uint32_t factoryTypes;
    int deviceType;  // -1: creation fails
    uint32_t flags;
    const char* console; // "Forcing GfxDevice" line, or "" when none
    bool notBuiltError;
    std::vector<int> factoryRequests;
};

TEST_F(GfxDeviceSelectionTest, SwitchesListProcessorsAndBatchModeChooseTheDevice)
{
    const uint32_t gl = TypeBits({8, 11, 17});
    const SelectionCase cases[] = {
        {"interactive, built for OpenGL Core", {}, -1, {17}, 4, gl, 17, 0x1, "", false, {17}},
        {"one processor: no render thread", {}, -1, {17}, 1, gl, 17, 0x0, "", false, {17}},
        {"batch mode: no render thread", {"-batchmode"}, -1, {17}, 4, gl, 17, 0x0, "", false, {17}},
        {"automated: no render thread", {"-automated"}, -1, {17}, 4, gl, 17, 0x0, "", false, {17}},
        {"graphics off", {}, 4, {17}, 4, gl, 4, 0x5, "Forcing GfxDevice: Null\n", false, {}},
        {"single-threaded client", {"-force-gfx-st"}, -1, {17}, 4, gl, 17, 0x0, "", false, {17}},
        {"direct", {"-force-gfx-direct"}, -1, {17}, 4, gl, 17, 0x5, "", false, {17}},
        {"direct on one processor", {"-force-gfx-direct"}, -1, {17}, 1, gl, 17, 0x4, "", false, {17}},
        {"threaded in batch mode", {"-force-gfx-mt", "-batchmode"}, -1, {17}, 1, gl, 17, 0x1, "", false, {17}},
        {"direct wins over the other threading switches", {"-force-gfx-mt", "-force-gfx-direct"}, -1, {17}, 1, gl,
         17, 0x4, "", false, {17}},
        {"list order, first device made wins", {}, -1, {2, 11, 17}, 4, gl, 11, 0x1, "", false, {11}},
        {"list entry the player cannot make is skipped", {}, -1, {21, 8}, 4, gl, 8, 0x1, "", false, {8}},
        {"failing list entry falls back to OpenGL Core", {}, -1, {11}, 4, TypeBits({17}), 17, 0x1, "", false,
         {11, 17}},
        {"empty list falls back to OpenGL Core", {}, -1, {}, 4, gl, 17, 0x1, "", false, {17}},
        {"nothing can be made", {}, -1, {8}, 4, 0, -1, 0, "", false, {8, 17}},
        {"types outside 0-21 are never made", {}, -1, {-3, 22, 99, 4}, 4, gl, 4, 0x5, "", false, {}},
        {"forced core profile, built", {"-force-glcore41"}, -1, {17}, 4, gl, 17, 0x1, "Forcing GfxDevice: OpenGL Core\n",
         false, {17}},
        {"forced core profile, not built", {"-force-glcore"}, -1, {11}, 4, gl, -1, 0,
         "Forcing GfxDevice: OpenGL Core\n", true, {}},
        {"forced, not built, without-build switch", {"-force-glcore", "-force-gfx-without-build"}, -1, {11}, 4, gl, 17,
         0x1, "Forcing GfxDevice: OpenGL Core\n", true, {17}},
        {"forced Direct3D 12 counts Direct3D 11 as built, then the list", {}, 18, {2, 8}, 4, gl, 8, 0x1,
         "Forcing GfxDevice: Direct3D 12\n", false, {8}},
        {"forced ES 2 that fails moves on to the list", {}, 8, {8, 11}, 4, TypeBits({11}), 11, 0x1,
         "Forcing GfxDevice: OpenGL ES 2\n", false, {8, 8, 11}},
        {"forced unknown type is ignored", {}, 40, {17}, 4, gl, 17, 0x1, "", false, {17}},
        {"forced type 0, the first known, is forced", {}, 0, {17}, 4, gl, -1, 0, "Forcing GfxDevice: OpenGL\n", true,
         {}},
        {"forced type 21, the last known, is forced", {}, 21, {21, 17}, 4, gl, 17, 0x1, "Forcing GfxDevice: Vulkan\n",
         false, {17}},
        {"forced type 22, one past the last, is ignored", {}, 22, {17}, 4, gl, 17, 0x1, "", false, {17}},
    };
    for (const SelectionCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        ResetGfxDeviceSelection();
        UseCommandLine(c.switches);
        ParseGfxDeviceSwitches();
        if (c.forcedType != -1)
            SetForcedGfxDeviceType(c.forcedType);
        g_StubGraphicsAPIs = c.graphicsAPIs;
        g_StubFactoryTypes = c.factoryTypes;
        g_StubFactoryRequests.clear();
        g_BeforeCreatedCalls = 0;

        std::string console;
        bool sawNotBuilt = false;
        GfxDevice* device = nullptr;
        {
            ConsoleCapture consoleCapture;
            LogCapture logCapture;
            device = CreateGfxDevice(0, c.processors);
            console = consoleCapture.Output();
            for (const CapturedLogEntry& entry : logCapture.Entries())
            {
                if (entry.message.find("was not built from editor") != std::string::npos)
                {
                    EXPECT_EQ(std::string("Forced GfxDevice '") + GetDeviceTypeName(GetForcedGfxDeviceType()) +
                                  "' was not built from editor, shaders will not be available\n",
                              entry.message);
                    EXPECT_EQ(static_cast<uint32_t>(kLogModeError), entry.mode);
                    sawNotBuilt = true;
                }
            }
        }
        EXPECT_EQ(1, g_BeforeCreatedCalls);
        EXPECT_EQ(c.notBuiltError, sawNotBuilt);
        const size_t forcing = console.find("Forcing GfxDevice: ");
        if (c.console[0] == '\0')
            EXPECT_EQ(std::string::npos, forcing) << console;
        else
            EXPECT_NE(std::string::npos, console.find(c.console)) << console;
        EXPECT_EQ(c.factoryRequests, g_StubFactoryRequests);
        if (c.deviceType < 0)
        {
            EXPECT_EQ(nullptr, device);
            EXPECT_FALSE(IsGfxDeviceCreated());
            continue;
        }
        ASSERT_NE(nullptr, device);
        EXPECT_EQ(c.deviceType, device->GetRenderer());
        EXPECT_EQ(c.flags, GetGfxDeviceCreationFlags());
        EXPECT_EQ(device, GetGfxDevice());
        EXPECT_TRUE(IsGfxDeviceCreated());
        EXPECT_EQ(0, GetGfxThreadingMode());
        DestroyGfxDevice();
    }
}

TEST_F(GfxDeviceSelectionTest, OpenGLVersionSwitchesForceTheCoreProfile)
{
    const struct
    {
        std::vector<std::string> switches;
        int forcedType;
        int level;
        int threading;
    } cases[] = {
        {{}, -1, 0, kGfxThreadingAutomatic},
        {{"-force-glcore41"}, 17, 8, kGfxThreadingAutomatic},
        {{"-force-glcore32"}, 17, 5, kGfxThreadingAutomatic},
        {{"-force-glcore45"}, 17, 12, kGfxThreadingAutomatic},
        {{"-force-glcore", "-force-glcore33"}, 17, 6, kGfxThreadingAutomatic},
        {{"-force-opengl"}, 17, 12, kGfxThreadingAutomatic},
        {{"-FORCE-GLCORE40"}, 17, 7, kGfxThreadingAutomatic},
        {{"-force-glcore46"}, -1, 0, kGfxThreadingAutomatic},
        {{"-force-gfx-st", "-force-gfx-mt"}, -1, 0, kGfxThreadingSingleThreadedClient},
        {{"-force-gfx-mt"}, -1, 0, kGfxThreadingThreaded},
        {{"-force-gfx-direct", "-force-gfx-st"}, -1, 0, kGfxThreadingDirect},
    };
    for (const auto& c : cases)
    {
        ResetGfxDeviceSelection();
        UseCommandLine(c.switches);
        ParseGfxDeviceSwitches();
        const std::string what = c.switches.empty() ? "(none)" : c.switches[0];
        EXPECT_EQ(c.forcedType, GetForcedGfxDeviceType()) << what;
        EXPECT_EQ(c.level, GetRequestedOpenGLLevel()) << what;
        EXPECT_EQ(c.threading, GetRequestedGfxThreading()) << what;
    }
}

TEST_F(GfxDeviceSelectionTest, GraphicsJobsSwitchOverridesThePlayerSetting)
{
    const struct
    {
        std::vector<std::string> switches;
        bool jobsBefore;
        int modeBefore;
        bool jobs;
        int mode;
    } cases[] = {
        {{"-force-gfx-jobs", "off"}, true, 1, false, 1},
        {{"-force-gfx-jobs", "native"}, false, 1, true, 0},
        {{"-force-gfx-jobs", "legacy"}, false, 0, true, 1},
        {{"-force-gfx-jobs", "Native"}, false, 1, true, 1}, // compared exactly: on, mode kept
        {{"-force-gfx-jobs"}, false, 1, true, 1},           // no value: on
        {{}, true, 1, true, 1},                             // no switch: untouched
        {{}, false, 0, false, 0},
    };
    g_StubGraphicsAPIs = {17};
    g_StubFactoryTypes = TypeBits({17});
    for (const auto& c : cases)
    {
        UseCommandLine(c.switches);
        g_StubGraphicsJobs = c.jobsBefore;
        g_StubGraphicsJobMode = c.modeBefore;
        GfxDevice* device = CreateGfxDevice(0, 2);
        ASSERT_NE(nullptr, device);
        EXPECT_EQ(c.jobs, g_StubGraphicsJobs) << (c.switches.size() > 1 ? c.switches[1] : "");
        EXPECT_EQ(c.mode, g_StubGraphicsJobMode) << (c.switches.size() > 1 ? c.switches[1] : "");
        DestroyGfxDevice();
    }
}

TEST_F(GfxDeviceSelectionTest, JobDevicesAreNotInstalledAndSkipTheBeforeCreationList)
{
    SetForcedGfxDeviceType(4);
    NullGfxDevice* jobDevice = nullptr;
    {
        QuietConsole quiet;
        jobDevice = static_cast<NullGfxDevice*>(CreateGfxDevice(kGfxCreateJobClient, 4));
    }
    ASSERT_NE(nullptr, jobDevice);
    EXPECT_EQ(0, g_BeforeCreatedCalls);
    EXPECT_FALSE(IsGfxDeviceCreated());
    EXPECT_EQ(static_cast<uint32_t>(kGfxCreateJobClient | kGfxCreateThreaded | kGfxCreateNoClient),
              GetGfxDeviceCreationFlags());
    jobDevice->~NullGfxDevice();
    FreeWithLabel(jobDevice, kMemGfxDevice);
}

std::vector<std::string> g_TextureHookCalls;
const GfxDeviceTextureHooks kRecordingTextureHooks = {
    [] { g_TextureHookCalls.push_back("create"); },
    [] { g_TextureHookCalls.push_back("destroy"); },
    [] { g_TextureHookCalls.push_back("activate"); },
    nullptr,
    nullptr,
};

TEST_F(GfxDeviceSelectionTest, CreationMakesTheTextureMapsBindsTheBackBufferAndStoresTheFrameEndWord)
{
    ClearPlayerLoopHooks();
    DestroyNativeTextureMap();
    g_StubGraphicsAPIs = {17};
    g_StubFactoryTypes = TypeBits({17});
    StubOpenGLDevice* device = nullptr;
    {
        QuietConsole quiet;
        device = static_cast<StubOpenGLDevice*>(CreateGfxDevice(0, 4));
    }
    ASSERT_NE(nullptr, device);
    ASSERT_EQ(17, device->GetRenderer());
    EXPECT_EQ(&DeviceFrameEndHook, GetPlayerLoopHook(kPlayerLoopDeviceFrameEnd));
    EXPECT_EQ(nullptr, GetPlayerLoopHook(60));
    EXPECT_EQ(nullptr, GetPlayerLoopHook(62));
    EXPECT_TRUE(IsNativeTextureMapCreated());
    // Without the texture library the device binds its own back buffer.
    ASSERT_EQ(1u, device->boundColors.size());
    EXPECT_EQ(device->GetBackBufferColorSurface(), device->boundColors[0]);
    DestroyGfxDevice();
    EXPECT_FALSE(IsNativeTextureMapCreated());

    // With it, the library makes its map and activates the back buffer; teardown frees the map.
    ClearPlayerLoopHooks();
    g_TextureHookCalls.clear();
    SetGfxDeviceTextureHooks(&kRecordingTextureHooks);
    {
        QuietConsole quiet;
        device = static_cast<StubOpenGLDevice*>(CreateGfxDevice(0, 4));
    }
    ASSERT_NE(nullptr, device);
    EXPECT_TRUE(device->boundColors.empty());
    EXPECT_EQ((std::vector<std::string>{"create", "activate"}), g_TextureHookCalls);
    EXPECT_EQ(&DeviceFrameEndHook, GetPlayerLoopHook(kPlayerLoopDeviceFrameEnd));
    DestroyGfxDevice();
    EXPECT_EQ((std::vector<std::string>{"create", "activate", "destroy"}), g_TextureHookCalls);

    // A job device changes none of the process-wide state.
    ClearPlayerLoopHooks();
    g_TextureHookCalls.clear();
    NullGfxDevice* jobDevice = nullptr;
    {
        QuietConsole quiet;
        jobDevice = static_cast<NullGfxDevice*>(CreateGfxDevice(kGfxCreateJobClient, 4));
    }
    ASSERT_NE(nullptr, jobDevice);
    EXPECT_EQ(nullptr, GetPlayerLoopHook(kPlayerLoopDeviceFrameEnd));
    EXPECT_FALSE(IsNativeTextureMapCreated());
    EXPECT_TRUE(g_TextureHookCalls.empty());
    jobDevice->~NullGfxDevice();
    FreeWithLabel(jobDevice, kMemGfxDevice);
    SetGfxDeviceTextureHooks(nullptr);
    g_StubGraphicsAPIs.clear();
    g_StubFactoryTypes = 0;
}

TEST(GfxDeviceResources, ReloadingRunsTheTextureStepsOfItsBitsInOrderAndRefusesShaders)
{
    static std::vector<std::string> calls;
    static const GfxDeviceTextureHooks hooks = {
        nullptr, nullptr, nullptr, [] { calls.push_back("reload textures"); },
        [] { calls.push_back("release render textures"); },
    };
    const char* const kShaders = "Cannot reload shaders on this platform";
    struct Case
    {
        int flags;
        std::vector<std::string> calls;
        int shaderErrors;
    };
    const Case cases[] = {
        {0, {}, 0},
        {kReloadRenderTextures, {"release render textures"}, 0},
        {kReloadShaders, {}, 1},
        {kReloadTextures, {"reload textures"}, 0},
        {7, {"reload textures", "release render textures"}, 1},
    };
    SetGfxDeviceTextureHooks(&hooks);
    for (const Case& c : cases)
    {
        calls.clear();
        LogCapture log;
        ReloadResources(c.flags);
        EXPECT_EQ(c.calls, calls) << c.flags;
        EXPECT_EQ(c.shaderErrors, log.Count(kShaders)) << c.flags;
        if (c.shaderErrors != 0)
        {
            EXPECT_EQ(static_cast<uint32_t>(kLogModeError), log.Entries()[0].mode);
        }
    }
    SetGfxDeviceTextureHooks(nullptr);
    calls.clear();
    ReloadResources(7 & ~kReloadShaders); // no texture library: nothing to do
    EXPECT_TRUE(calls.empty());
}

TEST_F(GfxDeviceSelectionTest, WithoutSettingsOrFactoryOnlyTheNullDeviceIsMade)
{
    SetGfxDeviceSettingsQueries(nullptr);
    SetOpenGLDeviceFactory(nullptr);
    EXPECT_EQ(nullptr, CreateGfxDevice(0, 4));
    EXPECT_EQ(nullptr, CreateRealGfxDevice(17));
    EXPECT_EQ(nullptr, CreateRealGfxDevice(0));
    EXPECT_EQ(nullptr, CreateRealGfxDevice(22));
    SetForcedGfxDeviceType(4);
    GfxDevice* device = nullptr;
    {
        QuietConsole quiet;
        device = CreateGfxDevice(0, 4);
    }
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(kGfxRendererNull, device->GetRenderer());
    // Creation finalised the null device's caps.
    EXPECT_FALSE(GetGraphicsCaps()->hasPrePassRenderLoop);
}
} // namespace

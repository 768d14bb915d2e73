#include "Runtime/VR/Module/VRModule.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/SceneManager/Settings/Testing/ProjectSettingsTestFixtures.h"
#include "Runtime/VR/Module/VRDevice.h"
#include "Runtime/VR/Module/TrackingState.h"
#include "Runtime/VR/Module/VRDeviceRegistry.h"
#include "Runtime/VR/Module/Testing/VRTestFixtures.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
int g_Initialisations = 0;
bool g_Refuses = false;

bool InitializeCounted(VRDeviceInfo*)
{
    ++g_Initialisations;
    return !g_Refuses;
}

bool InitializeTracking(VRDeviceInfo* info)
{
    info->tracksNodes = 1;
    return true;
}

class VRModuleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_Initialisations = 0;
        g_Refuses = false;
        SetCommandLine({});
    }
    void TearDown() override
    {
        UnregisterVRModule();
        // The command line keeps the pointers, and this fixture's strings go with it.
        static const char* const program[] = {"player"};
        ParseCommandLine(1, program);
    }

    void SetCommandLine(std::vector<std::string> arguments)
    {
        m_Arguments = std::move(arguments);
        m_Arguments.insert(m_Arguments.begin(), "player");
        m_Pointers.clear();
        for (const std::string& argument : m_Arguments)
            m_Pointers.push_back(argument.c_str());
        ParseCommandLine(static_cast<int>(m_Pointers.size()), m_Pointers.data());
    }
    void Enable(const std::vector<const char*>& names) { m_Settings.Enable(names); }
    void RegisterCounted(const char* name)
    {
        VRDeviceDescriptor descriptor;
        std::memset(&descriptor, 0, sizeof(descriptor));
        std::strcpy(descriptor.name, name);
        descriptor.initialize = &InitializeCounted;
        RegisterVRDevice(descriptor);
    }

    VRTestFixtures::ScopedBuildSettings m_Settings;
    std::vector<std::string> m_Arguments;
    std::vector<const char*> m_Pointers;
};

TEST_F(VRModuleTest, CandidatesPutTheSwitchNamesBeforeTheEnabledDevices)
{
    struct Case
    {
        std::vector<const char*> enabled;
        std::vector<std::string> arguments;
        std::vector<std::string> candidates;
    };
    const Case cases[] = {
        {{}, {"-vrmode", "split"}, {"None"}},
        {{"stereo", "split"}, {}, {"stereo", "split"}},
        {{"stereo", "split"}, {"-vrmode"}, {"stereo", "split"}},
        {{"stereo", "split"}, {"-vrmode", "split,stereo"}, {"split", "stereo", "stereo", "split"}},
        {{"x"}, {"-vrmode", "a,b"}, {"a", "b", "x"}},
        {{"stereo"}, {"-VRMODE", "STEREO"}, {"STEREO", "stereo"}},
    };
    for (const Case& c : cases)
    {
        Enable(c.enabled);
        SetCommandLine(c.arguments);
        EXPECT_EQ(c.candidates, BuildVRDeviceCandidates()) << c.candidates.size();
    }
}

TEST_F(VRModuleTest, NothingExistsUntilTheModuleIsRegistered)
{
    Enable({"stereo", "split"});
    CreateVRDeviceAfterGraphics();
    LoadVRDevice();
    EXPECT_EQ(nullptr, GetVRInterface());
    EXPECT_EQ(0u, GetVRDeviceCount());
    EXPECT_EQ(nullptr, GetPlayerLoopHook(5));
}

TEST_F(VRModuleTest, SearchCreatesTheFirstRegisteredCandidate)
{
    struct Case
    {
        std::vector<const char*> enabled;
        std::vector<std::string> arguments;
        std::string loaded;
    };
    const Case cases[] = {
        {{}, {}, "None"},
        {{"stereo", "split"}, {}, "stereo"},
        {{"stereo", "split"}, {"-vrmode", "split,stereo"}, "split"},
        {{"stereo"}, {"-vrmode", "STEREO"}, "stereo"},
        {{"split", "None", "stereo"}, {"-vrmode", "nothing,None,stereo"}, "None"},
    };
    for (const Case& c : cases)
    {
        ClearVRDeviceRegistry();
        Enable(c.enabled);
        SetCommandLine(c.arguments);
        RegisterVRModule();
        EXPECT_EQ(&VRFrameUpdate, GetPlayerLoopHook(5));
        CreateVRDeviceAfterGraphics();
        EXPECT_EQ(c.loaded, GetLoadedVRDeviceName());
        EXPECT_FALSE(IsVRDeviceLoaded());
        EXPECT_EQ(c.loaded != "None", GetVRInterface() != nullptr);
        UnregisterVRModule();
        EXPECT_EQ(nullptr, GetVRInterface());
    }
}

TEST_F(VRModuleTest, LoadInitialisesAndActivatesTheCreatedDevice)
{
    Enable({"split"});
    RegisterVRModule();
    CreateVRDeviceAfterGraphics();
    ConsoleCapture console;
    LoadVRDevice();
    ASSERT_NE(nullptr, GetCurrentVRDevice());
    EXPECT_TRUE(IsVRDeviceLoaded());
    EXPECT_EQ(GetCurrentVRDevice(), GetVRInterface());
    // Already loaded under the first candidate's name: only activated again.
    LoadVRDevice();
    EXPECT_TRUE(IsVRDeviceLoaded());
}

TEST_F(VRModuleTest, RefusedCandidateIsSkippedSilentlyForTheNext)
{
    Enable({"first", "second"});
    RegisterVRModule();
    RegisterCounted("first");
    VRDeviceDescriptor second;
    std::memset(&second, 0, sizeof(second));
    std::strcpy(second.name, "second");
    RegisterVRDevice(second);
    g_Refuses = true;
    ConsoleCapture console;
    LoadVRDevice();
    EXPECT_EQ(1, g_Initialisations);
    EXPECT_EQ("second", GetLoadedVRDeviceName());
    EXPECT_TRUE(IsVRDeviceLoaded());
    EXPECT_NE(std::string::npos, console.Output().find("[VRDevice] Successfully created device second.\n"));
    EXPECT_EQ(std::string::npos, console.Output().find("first"));
}

TEST_F(VRModuleTest, LoadByNameWaitsForAFrameWithARealGraphicsDevice)
{
    Enable({"stereo"});
    RegisterVRModule();
    LoadVRDeviceByName({"x"}, true);
    EXPECT_TRUE(IsVRLoadPending());
    // Without a graphics device the search is not run, and the request stays.
    VRFrameUpdate();
    EXPECT_TRUE(IsVRLoadPending());
    EXPECT_EQ(nullptr, GetCurrentVRDevice());
}

// A single scene load puts the tracked transforms back where they were registered; an additive one
// leaves them as the headset moved them.
TEST_F(VRModuleTest, OnlyASingleSceneLoadPutsTheTrackedTransformsBack)
{
    VRDeviceDescriptor descriptor;
    std::memset(&descriptor, 0, sizeof(descriptor));
    std::strcpy(descriptor.name, "tracked");
    descriptor.initialize = &InitializeTracking;
    Enable({"tracked"});
    RegisterVRModule();
    RegisterVRDevice(descriptor);
    ConsoleCapture console;
    LoadVRDevice();
    ASSERT_NE(nullptr, GetCurrentVRDevice());
    TrackingState* tracking = GetCurrentVRDevice()->GetTracking();
    ASSERT_NE(nullptr, tracking);
    Transform* head = TransformTestFixtures::NewTransform(Vector3f(1, 2, 3), Quaternionf::kIdentity);
    head->BuildHierarchy();
    struct Case
    {
        int loadMode;
        Vector3f after;
    };
    for (const Case& c : {Case{1, Vector3f(7, 7, 7)}, Case{0, Vector3f(1, 2, 3)}})
    {
        head->SetLocalPosition(Vector3f(1, 2, 3));
        tracking->RegisterTransform(head->GetInstanceID());
        head->SetLocalPosition(Vector3f(7, 7, 7));
        GetEngineCallbackLists().sceneLoaded.Invoke(0, nullptr, c.loadMode);
        EXPECT_EQ(c.after, head->GetLocalPosition()) << "load mode " << c.loadMode;
        tracking->RestoreTransforms();
    }
    DestroyObjectNow(head);
}
} // namespace

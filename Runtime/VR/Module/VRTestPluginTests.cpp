// The VR module over the C test plug-in, loaded the way the player loads native plug-ins: the
// plug-in registers its devices through the published interface, the module picks one, and the
// plug-in records what the device sends it.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"
#include "Runtime/Graphics/RenderSurfaceOwnerMap.h"
#include "Runtime/Graphics/Testing/TargetRecordingDevice.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/VR/Module/EyeTextureManager.h"
#include "Runtime/VR/Module/TrackingState.h"
#include "Runtime/VR/Module/VRDevice.h"
#include "Runtime/VR/Module/VRDeviceRegistry.h"
#include "Runtime/VR/Module/VRModule.h"
#include "Runtime/VR/Module/Testing/VRTestFixtures.h"
#include "Tools/Testing/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>
#include <vector>

namespace
{
struct TestPlugin
{
    void (*load)(void*);
    int (*mainEvents)(const int32_t**);
    int (*renderEvents)(const int32_t**);
    void (*clear)();
    void (*setPaused)(bool);
};

bool OpenTestPlugin(TestPlugin& plugin)
{
    void* library = dlopen(ZANTH_VR_TEST_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    plugin.load = reinterpret_cast<void (*)(void*)>(dlsym(library, "ZanthPluginLoad"));
    plugin.mainEvents = reinterpret_cast<int (*)(const int32_t**)>(dlsym(library, "VRTestPlugin_GetMainEvents"));
    plugin.renderEvents = reinterpret_cast<int (*)(const int32_t**)>(dlsym(library, "VRTestPlugin_GetRenderEvents"));
    plugin.clear = reinterpret_cast<void (*)()>(dlsym(library, "VRTestPlugin_ClearEvents"));
    plugin.setPaused = reinterpret_cast<void (*)(bool)>(dlsym(library, "VRTestPlugin_SetPaused"));
    return plugin.load != nullptr && plugin.mainEvents != nullptr && plugin.renderEvents != nullptr &&
           plugin.clear != nullptr && plugin.setPaused != nullptr;
}

std::vector<int> Events(int (*read)(const int32_t**))
{
    const int32_t* events = nullptr;
    const int count = read(&events);
    return std::vector<int>(events, events + count);
}

class VRTestPluginTest : public CameraTestFixtures::CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        ASSERT_TRUE(OpenTestPlugin(m_Plugin)) << dlerror();
        m_Graphics = new VRTestFixtures::ScopedEyeTextureDevice();
        m_Settings = new VRTestFixtures::ScopedBuildSettings();
        // The command line keeps the pointers: they must outlive the test.
        static const char* const arguments[] = {"player"};
        ParseCommandLine(1, arguments);
        m_Plugin.clear();
        m_Plugin.setPaused(false);
    }
    void TearDown() override
    {
        UnregisterVRModule();
        delete m_Settings;
        delete m_Graphics;
        CameraTest::TearDown();
    }

    void StartModule(const std::vector<const char*>& enabled)
    {
        m_Settings->Enable(enabled);
        m_Plugin.load(GetPluginInterfaceTable());
        RegisterVRModule();
        CreateVRDeviceAfterGraphics();
        LoadVRDevice();
    }

    TestPlugin m_Plugin = {};
    // Made after the camera fixture's set-up, gone before its tear-down.
    VRTestFixtures::ScopedEyeTextureDevice* m_Graphics = nullptr;
    VRTestFixtures::ScopedBuildSettings* m_Settings = nullptr;
};

TEST_F(VRTestPluginTest, RefusingDeviceIsSkippedForTheTestHeadset)
{
    ConsoleCapture console;
    StartModule({"nullhmd", "testhmd"});
    EXPECT_EQ("testhmd", GetLoadedVRDeviceName());
    VRDevice* device = GetCurrentVRDevice();
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(device, GetVRInterface());
    EXPECT_TRUE(device->IsDeviceActive());
    EXPECT_EQ("Zanth Test HMD", device->GetDeviceModel());
    EXPECT_NE(std::string::npos, console.Output().find("[VRDevice] Successfully created device testhmd.\n"));

    const EyeTextureManager* eyes = device->GetEyeTextures();
    ASSERT_NE(nullptr, eyes);
    ASSERT_EQ(2u, eyes->GetRing().size());
    EXPECT_EQ(128, eyes->GetRing()[0].textures[0]->GetDataWidth());
    EXPECT_STREQ("RTEyeTextureLeft0", eyes->GetRing()[0].textures[0]->GetName());
    EXPECT_STREQ("RTEyeTextureRight1", eyes->GetRing()[1].textures[1]->GetName());
}

TEST_F(VRTestPluginTest, OneFrameReachesThePluginInOrder)
{
    StartModule({"testhmd"});
    VRDevice* device = GetCurrentVRDevice();
    ASSERT_NE(nullptr, device);
    EXPECT_EQ((std::vector<int>{kVRMainActivate}), Events(m_Plugin.mainEvents));
    EXPECT_EQ((std::vector<int>{kVRRenderActivate}), Events(m_Plugin.renderEvents));
    m_Plugin.clear();

    Camera* camera = NewCamera();
    GetPlayerLoopHook(5)();
    GetPlayerLoopHook(26)();
    g_PlayerLoopHooks.subHook8();
    device->SetupEyeRendering(*camera, 0, 0);
    device->EndEyeRendering(*camera, 0);
    g_PlayerLoopHooks.subHook9();
    g_PlayerLoopHooks.subHook1();
    EXPECT_EQ((std::vector<int>{kVRMainEarlyUpdate, kVRMainBeginFrame, kVRMainEndOfBeginFrame, kVRMainFirstEyeRenderScale,
                                kVRMainFirstEyeFrame, kVRMainEndFrame, kVRMainAfterPresent}),
              Events(m_Plugin.mainEvents));
    EXPECT_EQ((std::vector<int>{kVRRenderBeginFrame, kVRRenderFirstEyeRenderScale, kVRRenderFirstEyeFrame, kVRRenderEndEye,
                                kVRRenderEndFrame, kVRRenderAfterPresent}),
              Events(m_Plugin.renderEvents));

    // The tracked eyes are the plug-in's: 0.064 m apart, the centre between them.
    ASSERT_NE(nullptr, device->GetTracking());
    EXPECT_NEAR(0.064f, device->GetTracking()->GetEyeSeparation(), 1e-6f);

    m_Plugin.clear();
    DestroyVRDevice();
    EXPECT_EQ((std::vector<int>{kVRMainDeactivate, kVRMainShutdown}), Events(m_Plugin.mainEvents));
    EXPECT_EQ(nullptr, GetVRInterface());
}

// A camera rendering to the headset is tied to tracking at the frame's start: its transform keeps
// its recorded pose under the centre eye, so each eye sees from beside the camera's own place. The
// camera at (3, 1, -5) lies 0.032 m to the right of the left eye and as far to the left of the
// right eye; a camera of no eye keeps its pose and is not registered.
TEST_F(VRTestPluginTest, CamerasOfTheHeadsetSeeFromTheirOwnPlacesBesideTheTrackedEyes)
{
    StartModule({"testhmd"});
    VRDevice* device = GetCurrentVRDevice();
    ASSERT_NE(nullptr, device);
    ASSERT_TRUE(device->IsDeviceActive());
    ASSERT_TRUE(GetPlayingFlag());
    const Vector3f place(3.0f, 1.0f, -5.0f);
    Camera* camera = NewCamera(place);
    Camera* monitor = NewCamera(Vector3f(-2.0f, 0.0f, 0.0f));
    monitor->SetTargetEye(0);
    ASSERT_TRUE(camera->GetStereoEnabled());
    ASSERT_FALSE(monitor->GetStereoEnabled());

    device->EarlyUpdate();
    device->BeginFrame();
    for (int eye = 0; eye < 2; ++eye)
    {
        const Vector3f seen = device->GetStereoViewMatrix(*camera, eye).MultiplyPoint3(place);
        EXPECT_NEAR(eye == 0 ? 0.032f : -0.032f, seen.x, 1e-5f) << eye;
        EXPECT_NEAR(0.0f, seen.y, 1e-5f) << eye;
        EXPECT_NEAR(0.0f, seen.z, 1e-5f) << eye;
    }
    const Transform& moved = *static_cast<Transform*>(camera->GetGameObject()->FindComponentOfType(g_TransformClassRecord));
    EXPECT_NEAR(place.x, moved.GetLocalPosition().x, 1e-6f);
    EXPECT_NEAR(place.z, moved.GetLocalPosition().z, 1e-6f);
    const int32_t monitorTransform = monitor->GetGameObject()->FindComponentOfType(g_TransformClassRecord)->GetInstanceID();
    const int32_t cameraTransform = moved.GetInstanceID();
    ASSERT_NE(nullptr, device->GetTracking());
    EXPECT_EQ(place.x, device->GetTracking()->GetTransformRecord(cameraTransform).position.x);
    EXPECT_EQ(0.0f, device->GetTracking()->GetTransformRecord(monitorTransform).position.x) << "the shared default";
}

// The interface the player holds is the module's device: a pause and a resume each reach the
// plug-in on the render thread, and nothing else is sent.
TEST_F(VRTestPluginTest, ThePlayersPauseAndResumeReachThePlugin)
{
    StartModule({"testhmd"});
    VRDeviceInterface* player = GetVRInterface();
    ASSERT_NE(nullptr, player);
    ASSERT_TRUE(player->IsDeviceActive());
    m_Plugin.clear();
    player->SetPaused(true);
    player->SetPaused(false);
    EXPECT_TRUE(Events(m_Plugin.mainEvents).empty());
    EXPECT_EQ((std::vector<int>{kVRRenderPauseChanged, kVRRenderPauseChanged}), Events(m_Plugin.renderEvents));
}

TEST_F(VRTestPluginTest, PauseQueryRefusesTheResumeWhileTheHeadsetIsAway)
{
    StartModule({"testhmd"});
    VRDevice* device = GetCurrentVRDevice();
    ASSERT_NE(nullptr, device);
    m_Plugin.setPaused(true);
    VRFrameUpdate();
    EXPECT_TRUE(device->IsPausedByDevice());
    EXPECT_FALSE(device->AllowPauseChange(0));
    m_Plugin.setPaused(false);
    VRFrameUpdate();
    EXPECT_FALSE(device->IsPausedByDevice());
}
} // namespace

#include "Runtime/VR/Module/VRDevice.h"

#include "Runtime/Camera/Rendering/Testing/CameraTestFixtures.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/VR/Module/EyeTextureManager.h"
#include "Runtime/VR/Module/Testing/VRDeviceProbes.h"
#include "Runtime/VR/Module/Testing/VRTestFixtures.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A head-mounted test device: 16 x 16 eyes in a ring of two separate sets; it logs every event.
struct EventLog
{
    std::vector<int> main;
    std::vector<int> render;
    // The data word of each render-thread event, beside it.
    std::vector<int> renderData;
    bool pause = false;
    bool present = true;
};
EventLog* g_Log = nullptr;

void MainEvent(int32_t event, int32_t)
{
    g_Log->main.push_back(event);
}
void RenderEvent(int32_t event, int32_t data)
{
    g_Log->render.push_back(event);
    g_Log->renderData.push_back(data);
}
bool PauseQuery()
{
    return g_Log->pause;
}
bool IsPresent()
{
    return g_Log->present;
}
bool InitializeTestHeadset(VRDeviceInfo* info)
{
    std::strcpy(info->modelName, "test headset");
    info->eyeTextureDesc.supportedLayouts = kVREyeTextureSeparate;
    info->eyeTextureDesc.eyeWidth = 16;
    info->eyeTextureDesc.eyeHeight = 16;
    info->eyeTextureDesc.ringSize = 2;
    info->mainThreadEvent = &MainEvent;
    info->renderThreadEvent = &RenderEvent;
    info->pauseQuery = &PauseQuery;
    return true;
}

VRDeviceDescriptor TestDescriptor()
{
    VRDeviceDescriptor descriptor;
    std::memset(&descriptor, 0, sizeof(descriptor));
    std::strcpy(descriptor.name, "testhmd");
    descriptor.initialize = &InitializeTestHeadset;
    descriptor.isPresent = &IsPresent;
    return descriptor;
}

class VRDeviceTest : public CameraTestFixtures::CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        g_Log = &m_Log;
        m_Graphics = new VRTestFixtures::ScopedEyeTextureDevice();
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            m_Device->Shutdown();
            delete m_Device;
        }
        delete m_Graphics;
        g_Log = nullptr;
        CameraTest::TearDown();
    }

    VRDevice& Make(const VRDeviceDescriptor& descriptor = TestDescriptor())
    {
        m_Device = new VRDevice(descriptor);
        return *m_Device;
    }

    EventLog m_Log;
    // Made after the camera fixture's set-up, gone before its tear-down.
    VRTestFixtures::ScopedEyeTextureDevice* m_Graphics = nullptr;
    VRDevice* m_Device = nullptr;
};

TEST_F(VRDeviceTest, OneFrameSendsThePluginItsEventsInOrder)
{
    VRDevice& device = Make();
    ASSERT_TRUE(device.Initialize(true));
    EXPECT_EQ(&device, GetInstalledVRDevice());
    device.Activate();
    ASSERT_TRUE(device.IsDeviceActive());
    EXPECT_EQ((std::vector<int>{kVRMainActivate}), m_Log.main);
    EXPECT_EQ((std::vector<int>{kVRRenderActivate}), m_Log.render);
    ASSERT_NE(nullptr, device.GetEyeTextures());
    EXPECT_EQ(2u, device.GetEyeTextures()->GetRing().size());
    m_Log.main.clear();
    m_Log.render.clear();

    Camera* camera = NewCamera();
    // The loop reaches the device through its hooks: 26 early, sub-hooks 8, 9 and 1 for begin,
    // end and after present.
    GetPlayerLoopHook(26)();
    g_PlayerLoopHooks.subHook8();
    for (int eye = 0; eye < 2; ++eye)
    {
        device.SetupEyeRendering(*camera, eye, 0);
        EXPECT_EQ(device.GetEyeTextures()->GetEyeTexture(eye)->GetInstanceID(), camera->GetTargetTextureInstanceID());
        device.EndEyeRendering(*camera, 0);
    }
    g_PlayerLoopHooks.subHook9();
    g_PlayerLoopHooks.subHook1();

    EXPECT_EQ((std::vector<int>{kVRMainEarlyUpdate, kVRMainBeginFrame, kVRMainEndOfBeginFrame, kVRMainFirstEyeRenderScale,
                                kVRMainFirstEyeFrame, kVRMainEndFrame, kVRMainAfterPresent}),
              m_Log.main);
    EXPECT_EQ((std::vector<int>{kVRRenderBeginFrame, kVRRenderFirstEyeRenderScale, kVRRenderFirstEyeFrame, kVRRenderEndEye,
                                kVRRenderEndEye, kVRRenderEndFrame, kVRRenderAfterPresent}),
              m_Log.render);
    EXPECT_EQ(1u, device.GetFrameCount());

    m_Log.main.clear();
    m_Log.render.clear();
    device.Deactivate();
    EXPECT_EQ((std::vector<int>{kVRMainDeactivate}), m_Log.main);
    EXPECT_EQ((std::vector<int>{kVRRenderDeactivate}), m_Log.render);
    m_Log.main.clear();
    device.Shutdown();
    EXPECT_EQ((std::vector<int>{kVRMainShutdown}), m_Log.main);
    EXPECT_EQ(nullptr, GetInstalledVRDevice());
    EXPECT_EQ(nullptr, GetPlayerLoopHook(26));
}

TEST_F(VRDeviceTest, PluginWithoutEntriesInitialisesAndNeverActivates)
{
    VRDeviceDescriptor bare;
    std::memset(&bare, 0, sizeof(bare));
    std::strcpy(bare.name, "bare");
    VRDevice& device = Make(bare);
    EXPECT_TRUE(device.Initialize(true));
    device.Activate();
    // No is-present entry: the headset is never there.
    EXPECT_FALSE(device.IsDeviceActive());
    EXPECT_FLOAT_EQ(0.064f, device.GetEyeSeparation());
    EXPECT_EQ("bare", device.GetDeviceName());
}

// What the optics headset reports: a field of view and an eye separation, or neither.
bool g_ReportsOptics = false;
bool InitializeOpticsHeadset(VRDeviceInfo* info)
{
    InitializeTestHeadset(info);
    info->hasFieldOfView = g_ReportsOptics ? 1 : 0;
    info->hasEyeSeparation = g_ReportsOptics ? 1 : 0;
    info->fieldOfView = 90.0f;
    return true;
}

// The headset's field of view and eye separation count while it is active and only when it
// reports them.
TEST_F(VRDeviceTest, FieldOfViewAndEyeSeparationCountOnlyWhileActiveAndReported)
{
    for (const bool reported : {true, false})
    {
        g_ReportsOptics = reported;
        VRDeviceDescriptor descriptor = TestDescriptor();
        descriptor.initialize = &InitializeOpticsHeadset;
        VRDevice device(descriptor);
        ASSERT_TRUE(device.Initialize(true));
        EXPECT_FALSE(device.HasFieldOfView()) << reported;
        EXPECT_FALSE(device.HasEyeSeparation()) << reported;
        device.Activate();
        ASSERT_TRUE(device.IsDeviceActive());
        EXPECT_EQ(reported, device.HasFieldOfView());
        EXPECT_EQ(reported, device.HasEyeSeparation());
        EXPECT_EQ(90.0f, device.GetFieldOfView());
        device.Shutdown();
    }
}

TEST_F(VRDeviceTest, RenderScaleChangesOnlyBeyondItsToleranceAndReallocatesWhileActive)
{
    VRDevice& device = Make();
    ASSERT_TRUE(device.Initialize(true));
    device.SetRenderScale(1.0000005f);
    EXPECT_FLOAT_EQ(1.0f, device.GetRenderScale());
    // Inactive: the value changes, the plug-in hears nothing.
    device.SetRenderScale(1.5f);
    EXPECT_FLOAT_EQ(1.5f, device.GetRenderScale());
    EXPECT_TRUE(m_Log.main.empty());
    EXPECT_EQ(24, device.GetEyeTextureWidth());

    device.Activate();
    m_Log.main.clear();
    device.SetRenderScale(2.0f);
    ASSERT_EQ(1u, m_Log.main.size());
    EXPECT_EQ(kVRMainRenderScaleChanged, m_Log.main[0]);
    // The same scale again, or one within the tolerance, tells the plug-in nothing.
    device.SetRenderScale(2.0f);
    device.SetRenderScale(2.0000005f);
    EXPECT_EQ(1u, m_Log.main.size());
    EXPECT_FLOAT_EQ(2.0f, device.GetRenderScale());

    struct Case
    {
        float requested, stored;
    };
    for (const Case& c : {Case{1.5f, 1.0f}, Case{-2.0f, 0.0f}, Case{0.25f, 0.25f}})
    {
        device.SetRenderViewportScale(c.requested);
        EXPECT_FLOAT_EQ(c.stored, device.GetRenderViewportScale()) << c.requested;
    }

    // While cameras render the frame the viewport scale stays.
    Camera* camera = NewCamera();
    device.SetupEyeRendering(*camera, 0, 0);
    LogCapture log;
    device.SetRenderViewportScale(0.5f);
    EXPECT_TRUE(log.Contains("Cannot change renderViewportScale while cameras are rendering!"));
    EXPECT_FLOAT_EQ(0.25f, device.GetRenderViewportScale());
    device.EndEyeRendering(*camera, 0);
    device.EndFrame();
    device.SetRenderViewportScale(0.5f);
    EXPECT_FLOAT_EQ(0.5f, device.GetRenderViewportScale());
}

TEST_F(VRDeviceTest, RenderScaleThatCannotFitIsRefusedWithAWarning)
{
    VRDevice& device = Make();
    ASSERT_TRUE(device.Initialize(true));
    device.Activate();
    ASSERT_TRUE(device.IsDeviceActive());
    LogCapture log;
    device.SetRenderScale(4000.0f);
    EXPECT_FLOAT_EQ(1.0f, device.GetRenderScale());
    EXPECT_TRUE(log.Contains("The Requested Render Scale: 4000.000000, is too large. Not enough memory to allocate Eye "
                             "Textures. VRSettings.renderScale reverted to 1.000000."));
}

std::vector<int>* g_PauseRequests = nullptr;
void RecordPauseRequest(int state)
{
    g_PauseRequests->push_back(state);
}

TEST_F(VRDeviceTest, PauseQueryHoldsThePlayerWhileTheHeadsetIsAway)
{
    std::vector<int> requests;
    g_PauseRequests = &requests;
    SetPlayerPauseHandler(&RecordPauseRequest);
    VRDevice& device = Make();
    ASSERT_TRUE(device.Initialize(true));
    device.Activate();
    m_Log.pause = true;
    device.UpdatePresence();
    EXPECT_TRUE(device.IsPausedByDevice());
    // The player is paused once, not again while the headset stays away.
    device.UpdatePresence();
    EXPECT_EQ(std::vector<int>{1}, requests);
    EXPECT_FALSE(device.AllowPauseChange(0));
    EXPECT_TRUE(device.AllowPauseChange(2));
    m_Log.pause = false;
    EXPECT_TRUE(device.AllowPauseChange(0));
    device.UpdatePresence();
    EXPECT_FALSE(device.IsPausedByDevice());
    EXPECT_EQ((std::vector<int>{1, 0}), requests);
    SetPlayerPauseHandler(nullptr);
    g_PauseRequests = nullptr;
}

// The player tells the interface it holds of each pause and resume; the plug-in hears the paused
// value on the render thread, and a device that is not active lets it pass.
TEST_F(VRDeviceTest, ThePlayersPauseAndResumeReachThePluginOnTheRenderThread)
{
    VRDevice& device = Make();
    ASSERT_TRUE(device.Initialize(true));
    VRDeviceInterface& player = device;
    player.SetPaused(true);
    EXPECT_TRUE(m_Log.render.empty()) << "not active yet";

    device.Activate();
    ASSERT_TRUE(device.IsDeviceActive());
    m_Log.render.clear();
    m_Log.renderData.clear();
    player.SetPaused(true);
    player.SetPaused(false);
    EXPECT_EQ((std::vector<int>{kVRRenderPauseChanged, kVRRenderPauseChanged}), m_Log.render);
    EXPECT_EQ((std::vector<int>{1, 0}), m_Log.renderData);

    device.Deactivate();
    m_Log.render.clear();
    player.SetPaused(false);
    EXPECT_TRUE(m_Log.render.empty()) << "deactivated";
}

// A graphics device that may report itself lost.
class LosableGfxDevice : public NullGfxDevice
{
public:
    bool IsValidState() override { return valid; }
    bool valid = true;
};

TEST_F(VRDeviceTest, OnlyAResumeOntoALostGraphicsDeviceIsLoggedAndTheEventIsSentEitherWay)
{
    VRDevice& device = Make();
    ASSERT_TRUE(device.Initialize(true));
    device.Activate();
    ASSERT_TRUE(device.IsDeviceActive());
    struct Case
    {
        bool paused;
        bool valid;
        bool logged;
    };
    const Case cases[] = {{false, false, true}, {true, false, false}, {false, true, false}, {true, true, false}};
    LosableGfxDevice graphics;
    SetGfxDevice(&graphics);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "paused " << c.paused << ", device valid " << c.valid);
        graphics.valid = c.valid;
        m_Log.render.clear();
        m_Log.renderData.clear();
        LogCapture log;
        device.SetPaused(c.paused);
        const std::vector<CapturedLogEntry> entries = log.Entries();
        EXPECT_EQ(c.logged ? 1u : 0u, entries.size());
        if (c.logged && !entries.empty())
        {
            EXPECT_EQ("Could not recreate Oculus VR window because GfxDevice is in an invalid state (device lost)",
                      entries[0].message);
            EXPECT_EQ(kLogModeLog, entries[0].mode);
        }
        EXPECT_EQ(std::vector<int>{kVRRenderPauseChanged}, m_Log.render);
        EXPECT_EQ(std::vector<int>{c.paused ? 1 : 0}, m_Log.renderData);
    }
    SetGfxDevice(&m_Graphics->device);
}

TEST_F(VRDeviceTest, HeadsetThatDisappearsDeactivatesAndAsksForAReload)
{
    VRDevice& device = Make();
    ASSERT_TRUE(device.Initialize(true));
    device.Activate();
    EXPECT_EQ("test headset", device.GetDeviceModel());
    m_Log.present = false;
    device.UpdateConnection();
    EXPECT_FALSE(device.IsDeviceActive());
    EXPECT_EQ("", device.GetDeviceModel());
    EXPECT_FALSE(device.ConsumeReloadRequest());
    m_Log.present = true;
    device.UpdateConnection();
    EXPECT_TRUE(device.ConsumeReloadRequest());
    EXPECT_FALSE(device.ConsumeReloadRequest());
}

TEST_F(VRDeviceTest, EyeViewportsSplitASharedTargetAndFollowTheViewportScale)
{
    VRDeviceDescriptor stereo;
    std::memset(&stereo, 0, sizeof(stereo));
    std::strcpy(stereo.name, "shared");
    VRDevice& device = Make(stereo);
    ASSERT_TRUE(device.Initialize(true));
    const Rectf full(0, 0, 1, 1);
    const Rectf left = device.GetEyeViewport(full, 0, 0);
    const Rectf right = device.GetEyeViewport(full, 1, 0);
    EXPECT_FLOAT_EQ(0.0f, left.x);
    EXPECT_FLOAT_EQ(0.5f, left.width);
    EXPECT_FLOAT_EQ(0.5f, right.x);
    EXPECT_FLOAT_EQ(1.0f, right.height);
    const Rectf single = device.GetEyeViewport(full, 1, 1);
    EXPECT_FLOAT_EQ(0.0f, single.x);
    EXPECT_FLOAT_EQ(1.0f, single.width);
}
} // namespace

namespace
{
TEST_F(VRDeviceTest, ScriptFacingOperationsReadTheDeviceAndForwardToThePlugin)
{
    VRDevice& device = Make();
    ASSERT_TRUE(device.Initialize(true));
    EXPECT_EQ(0.0f, device.GetInfoFloat104());
    device.SendEvent(42, 7);
    SendEvent13(device);
    EXPECT_EQ((std::vector<int>{42}), m_Log.main);

    device.Activate();
    m_Log.main.clear();
    device.SetMirrorToScreen(true);
    EXPECT_TRUE(m_Log.main.empty());
    device.SetMirrorToScreen(false);
    SendEvent13(device);
    EXPECT_EQ((std::vector<int>{kVRMainMirrorToScreen, kVRMainEvent13}), m_Log.main);
    EXPECT_FALSE(device.GetMirrorToScreen());

    struct Case
    {
        int index;
        const char* name;
    };
    for (const Case& c : {Case{0, "HMD1_LeftEye"}, Case{3, "HMD1_CenterEye"}, Case{5, "HMD1_Righthand"}, Case{6, ""}, Case{-1, ""}})
        EXPECT_STREQ(c.name, VRDevice::GetNodeNameOfIndex(c.index));

    RenderTexture* left = nullptr;
    RenderTexture* right = nullptr;
    device.BeginFrame();
    GetCurrentEyeTextures(device, &left, &right);
    ASSERT_NE(nullptr, left);
    EXPECT_STREQ("RTEyeTextureLeft0", left->GetName());
    EXPECT_STREQ("RTEyeTextureRight0", right->GetName());
    EXPECT_FALSE(UsesDoubleWideOrArrayLayout(device));
    // Without tracking the eyes are the camera's.
    Camera* camera = NewCamera();
    EXPECT_FLOAT_EQ(camera->GetStereoSeparation(), device.GetTrackedEyeSeparation(*camera));
    EXPECT_EQ(Quaternionf::kIdentity, device.GetNodeRotation("HMD1_LeftEye"));
}
} // namespace

namespace
{
// Audio module answers that the device's audio output selection sees.
class RecordingAudio : public AudioInterface
{
public:
    bool SetActiveOutputDriver(const SoundKit::GUID* guid) override
    {
        outputs.push_back(guid != nullptr ? reinterpret_cast<const uint8_t*>(guid)[0] : -1);
        return accepts;
    }
    void SetPreferredRecordDevice(const SoundKit::GUID* guid) override
    {
        inputs.push_back(guid != nullptr ? reinterpret_cast<const uint8_t*>(guid)[0] : -1);
    }
    bool IsAudioDisabled() override { return false; }
    bool accepts = true;
    std::vector<int> outputs;
    std::vector<int> inputs;
};

uint8_t g_OutputId[16] = {7};
uint8_t g_InputId[16] = {9};
const uint8_t* OutputId()
{
    return g_OutputId;
}
const uint8_t* InputId()
{
    return g_InputId;
}

TEST_F(VRDeviceTest, AudioDevicesOfTheHeadsetBecomeTheOutputAndInput)
{
    RecordingAudio audio;
    AudioInterface* previous = GetAudioInterface();
    SetAudioInterface(&audio);
    VRDeviceDescriptor descriptor = TestDescriptor();
    descriptor.getAudioOutputId = &OutputId;
    descriptor.getAudioInputId = &InputId;
    VRDevice& device = Make(descriptor);
    ASSERT_TRUE(device.Initialize(true));
    EXPECT_EQ((std::vector<int>{7}), audio.outputs);
    EXPECT_EQ((std::vector<int>{9}), audio.inputs);
    EXPECT_FALSE(device.AudioIdsChanged());

    device.Activate();
    g_OutputId[0] = 8;
    device.EarlyUpdate();
    EXPECT_EQ((std::vector<int>{7, 8}), audio.outputs);
    device.EarlyUpdate();
    EXPECT_EQ(2u, audio.outputs.size());

    audio.accepts = false;
    g_OutputId[0] = 3;
    LogCapture log;
    device.UpdateAudioOutput();
    EXPECT_TRUE(log.Contains("VR: Error setting active audio output driver.  Falling back to default."));
    EXPECT_TRUE(device.AudioIdsChanged());

    // Shutting down puts the default output back.
    device.Shutdown();
    EXPECT_EQ(-1, audio.outputs.back());
    delete m_Device;
    m_Device = nullptr;
    g_OutputId[0] = 7;
    SetAudioInterface(previous);
}

TEST_F(VRDeviceTest, ScreenOrientationIsHeldWhileTheDeviceRunsAndRestoredAfter)
{
    screen.RequestOrientation(1);
    VRDevice& device = Make();
    ASSERT_TRUE(device.Initialize(true));
    EXPECT_EQ(kVRScreenOrientation, screen.GetRequestedOrientation());
    device.Shutdown();
    EXPECT_EQ(1, screen.GetRequestedOrientation());
}
} // namespace

namespace
{
TEST_F(VRDeviceTest, CullingViewStepsBackUntilItHoldsBothEyes)
{
    VRDevice& device = Make();
    ASSERT_TRUE(device.Initialize(true));
    // Unturned, a quarter turn about y and a turn about all three axes: the step is along the
    // camera's own axis, whichever way it faces.
    const float h = std::sqrt(0.5f);
    const float n = std::sqrt(0.1f * 0.1f + 0.3f * 0.3f + 0.2f * 0.2f + 0.9f * 0.9f);
    const Quaternionf rotations[] = {Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Quaternionf(0.0f, h, 0.0f, h),
                                     Quaternionf(0.1f / n, 0.3f / n, -0.2f / n, 0.9f / n)};
    for (const Quaternionf& rotation : rotations)
    {
        SCOPED_TRACE(rotation.y);
        Camera* camera = NewCamera(Vector3f(1.0f, 2.0f, 3.0f), rotation);
        // A far plane near the camera, where the step moves the projection well past rounding.
        camera->SetFar(1.0f);
        Matrix4x4f view, projection;
        device.GetCullingMatrices(*camera, view, projection);
        const float back =
            camera->GetStereoSeparation() * 0.5f / std::tan(camera->GetFieldOfView() * 0.5f * 3.14159265f / 180.0f);
        ASSERT_GT(back, 0.0f);
        // The camera's own position lies the step in front of the culling view, which looks down -z.
        const Vector3f seen = view.MultiplyPoint3(Vector3f(1.0f, 2.0f, 3.0f));
        EXPECT_NEAR(0.0f, seen.x, 1e-5f);
        EXPECT_NEAR(0.0f, seen.y, 1e-5f);
        EXPECT_NEAR(-back, seen.z, 1e-5f);
        Matrix4x4f expected;
        expected.MakePerspective(camera->GetFieldOfView(), device.GetEyeAspect(camera->GetNormalizedViewportRect(), 2, 0),
                                 camera->GetNear() + back, camera->GetFar() + back);
        EXPECT_TRUE(CompareApproximately(expected, projection, 1e-6f));
    }
}

// What the surface and hidden-area entries of a plug-in heard.
struct SurfaceLog
{
    std::vector<int> notifiedEyes;
    int meshQueries = 0;
    // set, eye, native texture, width, height, ring layout, option
    std::vector<std::vector<int>> handOvers;
    std::vector<std::vector<int>> releases;
};
SurfaceLog* g_Surfaces = nullptr;

void EyeNotification(int32_t eye)
{
    g_Surfaces->notifiedEyes.push_back(eye);
}
bool HiddenAreaMesh(int32_t, const float**, const int32_t**, int32_t* count)
{
    ++g_Surfaces->meshQueries;
    *count = 0;
    return false;
}
bool HandOver(int32_t set, int32_t eye, uint32_t texture, int32_t width, int32_t height, int32_t, int32_t layout, int32_t,
              int32_t, int32_t option)
{
    g_Surfaces->handOvers.push_back({set, eye, static_cast<int>(texture), width, height, layout, option});
    return true;
}
void NotifySurfaceGone(int32_t set, int32_t eye)
{
    g_Surfaces->releases.push_back({set, eye});
}
bool InitializeSurfaceHeadset(VRDeviceInfo* info)
{
    InitializeTestHeadset(info);
    info->eyeNotification = &EyeNotification;
    info->hiddenAreaMeshQuery = &HiddenAreaMesh;
    info->handOverSurface = &HandOver;
    info->notifySurface = &NotifySurfaceGone;
    return true;
}

// The test headset with the surface and hidden-area entries, initialised and activated.
class VRSurfaceHeadsetTest : public VRDeviceTest
{
protected:
    void SetUp() override
    {
        VRDeviceTest::SetUp();
        g_Surfaces = &surfaces;
        VRDeviceDescriptor descriptor = TestDescriptor();
        descriptor.initialize = &InitializeSurfaceHeadset;
        VRDevice& made = Make(descriptor);
        ASSERT_TRUE(made.Initialize(true));
        made.Activate();
        ASSERT_TRUE(made.IsDeviceActive());
    }
    void TearDown() override
    {
        VRDeviceTest::TearDown();
        g_Surfaces = nullptr;
    }

    SurfaceLog surfaces;
};

TEST_F(VRSurfaceHeadsetTest, OcclusionMeshIsDrawnOnlyForAClearOfTheWholeCurrentEye)
{
    VRDevice& device = *m_Device;
    // Outside an eye nothing is drawn.
    device.DrawOcclusionMesh(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_TRUE(surfaces.notifiedEyes.empty());

    Camera* camera = NewCamera();
    device.SetRenderViewportScale(0.5f);
    device.SetupEyeRendering(*camera, 1, 0);
    struct Case
    {
        Rectf viewport;
        bool drawn;
    };
    for (const Case& c : {Case{Rectf(0.0f, 0.0f, 0.5f, 0.5f), true}, Case{Rectf(0.0f, 0.0f, 1.0f, 1.0f), false},
                          Case{Rectf(0.1f, 0.0f, 0.5f, 0.5f), false}, Case{Rectf(0.0f, 0.0f, 0.5000005f, 0.4999995f), true}})
    {
        surfaces = SurfaceLog();
        device.DrawOcclusionMesh(c.viewport);
        EXPECT_EQ(c.drawn ? std::vector<int>{1} : std::vector<int>{}, surfaces.notifiedEyes) << c.viewport.x << " " << c.viewport.width;
        EXPECT_EQ(c.drawn ? 1 : 0, surfaces.meshQueries);
    }
    device.EndEyeRendering(*camera, 0);
    surfaces = SurfaceLog();
    device.DrawOcclusionMesh(Rectf(0.0f, 0.0f, 0.5f, 0.5f));
    EXPECT_TRUE(surfaces.notifiedEyes.empty());
}

TEST_F(VRSurfaceHeadsetTest, EyeTextureSurfacesAreHandedToThePluginByTheirSetAndEye)
{
    VRDevice& device = *m_Device;
    ASSERT_NE(nullptr, device.GetEyeTextures());
    const RenderTexture* secondSetRightEye = device.GetEyeTextures()->GetRing()[1].textures[1];
    ASSERT_NE(nullptr, secondSetRightEye);

    RenderSurfaceBase surface = {};
    surface.textureID = secondSetRightEye->GetTextureID();
    surface.width = 16;
    surface.height = 16;
    bool drawnStraightIn = false;
    EXPECT_TRUE(device.HandOverSurface(77, &surface, &drawnStraightIn, 5));
    EXPECT_TRUE(drawnStraightIn);
    EXPECT_EQ((std::vector<std::vector<int>>{{1, 1, 77, 16, 16, kVREyeTextureSeparate, 5}}), surfaces.handOvers);
    device.NotifySurface(&surface);
    EXPECT_EQ((std::vector<std::vector<int>>{{1, 1}}), surfaces.releases);

    // A surface of no eye texture stays the graphics device's.
    RenderSurfaceBase other = {};
    other.textureID = 0x7fff0000;
    EXPECT_FALSE(device.HandOverSurface(78, &other, nullptr, 0));
    device.NotifySurface(&other);
    EXPECT_EQ(1u, surfaces.handOvers.size());
    EXPECT_EQ(1u, surfaces.releases.size());
}

TEST_F(VRDeviceTest, SinglePassEyeRectsHalveTheTargetOnlyOnTheSinglePassPath)
{
    PlayerSettings* player = ProjectSettingsTestFixtures::NewManager<PlayerSettings>(g_PlayerSettingsClassRecord);
    SetGlobalManager(kPlayerSettingsSlot, player);
    const GraphicsCaps savedCaps = *GetGraphicsCaps();
    VRDevice& device = Make();
    ASSERT_TRUE(device.Initialize(true));
    device.SetRenderViewportScale(0.5f);

    struct Case
    {
        int path;
        int capsValue;
        bool arrays;
        bool halves;
        int support;
    };
    for (const Case& c : {Case{0, 1, true, false, 0}, Case{1, 0, true, false, 0}, Case{1, 1, false, true, 1},
                          Case{1, 2, false, true, 2}, Case{2, 1, true, false, 2}, Case{2, 1, false, false, 0}})
    {
        player->m_StereoRenderingPath = c.path;
        GetGraphicsCaps()->singlePassStereo = c.capsValue;
        GetGraphicsCaps()->has2DArrayTextures = c.arrays;
        Rectf half(-1.0f, -1.0f, -1.0f, -1.0f);
        EXPECT_EQ(c.halves, device.GetSinglePassEyeRect(1, Rectf(0.2f, 0.1f, 0.8f, 0.6f), half)) << c.path << c.capsValue;
        if (c.halves)
        {
            EXPECT_FLOAT_EQ(0.6f, half.x);
            EXPECT_FLOAT_EQ(0.1f, half.y);
            EXPECT_FLOAT_EQ(0.2f, half.width);
            EXPECT_FLOAT_EQ(0.3f, half.height);
        }
        EXPECT_EQ(c.support, VRSinglePassSupport()) << c.path << c.capsValue << c.arrays;
    }

    // The single-pass path with double-wide support asks for one double-wide set; the headset
    // takes separate eyes only, so the cameras draw into a double-wide render set that is copied.
    player->m_StereoRenderingPath = 1;
    GetGraphicsCaps()->singlePassStereo = 1;
    device.Activate();
    ASSERT_NE(nullptr, device.GetEyeTextures());
    EXPECT_TRUE(device.GetEyeTextures()->IsCopyMode());
    EXPECT_EQ(kVREyeTextureDoubleWide, device.GetEyeTextures()->GetRenderSet().layout);
    // Each eye's half of the 256 x 16 texture (16-pixel eyes aligned to 128) at the viewport scale
    // 0.5 covers 64 x 8 pixels: the projection takes that aspect, not the eye size's 16 / 16 of a
    // half.
    device.BeginFrame();
    ASSERT_EQ(kVREyeTextureDoubleWide, device.GetEyeTextures()->GetCurrentLayout());
    EXPECT_FLOAT_EQ(8.0f, device.GetEyeAspect(Rectf(0.0f, 0.0f, 1.0f, 1.0f), 1, 0));
    // While the eye renders, its projection takes the aspect of the camera's rectangle as the eye
    // set-up left it, not of the eye viewport of that rectangle again.
    Camera* camera = NewCamera();
    device.SetupEyeRendering(*camera, 1, 0);
    const Matrix4x4f projection = device.GetStereoProjectionMatrix(*camera, 1);
    EXPECT_FLOAT_EQ(8.0f, projection.m_Data[5] / projection.m_Data[0]);
    device.EndEyeRendering(*camera, 1);
    device.Shutdown();
    *GetGraphicsCaps() = savedCaps;
    SetGlobalManager(kPlayerSettingsSlot, nullptr);
    DestroyObjectNow(player);
}
} // namespace

namespace
{
bool InitializeScreenSizedHeadset(VRDeviceInfo* info)
{
    InitializeTestHeadset(info);
    info->eyeTextureDesc.eyeWidth = 0;
    info->eyeTextureDesc.eyeHeight = 0;
    return true;
}

TEST_F(VRDeviceTest, EyesThatFollowAScreenWithoutASizeAreMadeAtTheFirstFrame)
{
    VRDeviceDescriptor descriptor = TestDescriptor();
    descriptor.initialize = &InitializeScreenSizedHeadset;
    VRDevice& device = Make(descriptor);
    screen.width = 0;
    screen.height = 0;
    ASSERT_TRUE(device.Initialize(true));
    device.Activate();
    EXPECT_TRUE(device.IsDeviceActive());
    EXPECT_EQ(nullptr, device.GetEyeTextures());

    screen.width = 1024;
    screen.height = 768;
    device.BeginFrame();
    ASSERT_NE(nullptr, device.GetEyeTextures());
    RenderTexture* left = device.GetEyeTextures()->GetEyeTexture(0);
    ASSERT_NE(nullptr, left);
    EXPECT_EQ(512, left->GetDataWidth());
    EXPECT_EQ(768, left->GetDataHeight());
    EXPECT_EQ(512u, device.GetInfo().eyeTextureDesc.eyeWidth);
}
} // namespace

namespace
{
// Eye views without tracking: the camera's transform view moved half the stereo separation, for
// each eye, whatever view the camera holds from the eye before.
TEST_F(VRDeviceTest, UntrackedEyeViewsComeFromTheCameraTransformWhateverViewTheCameraHolds)
{
    VRDevice& device = Make();
    ASSERT_TRUE(device.Initialize(true));
    Camera* camera = NewCamera(Vector3f(1.0f, 2.0f, -3.0f));
    Matrix4x4f transformView;
    camera->CalculateWorldToCameraMatrix(transformView);
    const float half = 0.5f * camera->GetStereoSeparation();
    // The stereo render leaves the first eye's view in the camera before it asks for the second.
    camera->SetWorldToCameraMatrix(device.GetStereoViewMatrix(*camera, 0));
    for (int eye = 0; eye < 3; ++eye)
    {
        const float x = eye == 0 ? half : (eye == 1 ? -half : 0.0f);
        Matrix4x4f offset;
        offset.MakeTranslation(Vector3f(x, 0.0f, 0.0f));
        Matrix4x4f expected;
        MultiplyMatrices4x4(offset, transformView, expected);
        EXPECT_TRUE(CompareApproximately(expected, device.GetStereoViewMatrix(*camera, eye), 1e-6f)) << eye;
    }
}
} // namespace

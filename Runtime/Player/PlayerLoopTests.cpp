#include "Runtime/Player/PlayerLoop.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Input/Events/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Player/Testing/RecordingGlobalManager.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/VR/VRDeviceInterface.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace ObjectTestFixtures;

namespace
{
std::vector<int> g_PositionTrace;
std::string g_EventTrace;
double g_LoopTestClock = 0.0;

double ReadLoopTestClock()
{
    return g_LoopTestClock;
}

template<int Position>
void RecordPosition()
{
    g_PositionTrace.push_back(Position);
}

template<int... Positions>
void FillRecordingHooks(std::integer_sequence<int, Positions...>)
{
    (SetPlayerLoopHook(Positions + 1, &RecordPosition<Positions + 1>), ...);
}

std::vector<int> Range(int first, int last)
{
    std::vector<int> positions;
    for (int p = first; p <= last; ++p)
        positions.push_back(p);
    return positions;
}

void Append(std::vector<int>& to, const std::vector<int>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}
}

// A time manager in the global slot, reading a clock the tests move.
class PlayerLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearPlayerLoopHooks();
        ResetPresentState();
        g_PositionTrace.clear();
        g_EventTrace.clear();
        m_PreviousTime = GetGlobalManager(kTimeManagerSlot);
        m_Time = static_cast<TimeManager*>(
            Object::CreateByFactory(&g_TimeManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Time);
        m_Time->Reset();
        m_Time->AfterLoad(kAfterLoadCreatedByCode);
        g_LoopTestClock = 50.0;
        m_Time->SetRealClock(&ReadLoopTestClock);
        m_Time->ResetTime(true);
        SetGlobalManager(kTimeManagerSlot, m_Time);
    }
    void TearDown() override
    {
        ClearPlayerLoopHooks();
        ResetPresentState();
        SetGlobalManager(kTimeManagerSlot, m_PreviousTime);
        DestroyObjectNow(m_Time);
    }

    TimeManager* m_Time = nullptr;
    Object* m_PreviousTime = nullptr;
};

TEST_F(PlayerLoopTest, CallsEveryPositionInTableOrderWithTheFixedBlockPerDueStep)
{
    FillRecordingHooks(std::make_integer_sequence<int, 98>());
    m_Time->SetFixedTimestep(0.02f);

    // The first frame after a reset runs one fixed step at time 0.
    PlayerLoop();
    std::vector<int> expected = Range(1, 32);
    Append(expected, Range(33, 43));
    Append(expected, Range(44, 98));
    EXPECT_EQ(expected, g_PositionTrace);

    // The frame clock moved to 0.07 outside the loop (the skipped frame, one fixed timestep, then
    // 0.05 s): the block runs for the steps at 0.02, 0.04 and 0.06.
    m_Time->Update();
    g_LoopTestClock += 0.3;
    m_Time->Update();
    g_LoopTestClock += 0.05;
    m_Time->Update();
    g_PositionTrace.clear();
    PlayerLoop();
    expected = Range(1, 32);
    for (int step = 0; step < 3; ++step)
        Append(expected, Range(33, 43));
    Append(expected, Range(44, 98));
    EXPECT_EQ(expected, g_PositionTrace);
}

TEST_F(PlayerLoopTest, WithoutATimeManagerNoFixedStepRuns)
{
    FillRecordingHooks(std::make_integer_sequence<int, 98>());
    SetGlobalManager(kTimeManagerSlot, nullptr);
    PlayerLoop();
    std::vector<int> expected = Range(1, 32);
    Append(expected, Range(44, 98));
    EXPECT_EQ(expected, g_PositionTrace);
}

namespace
{
double g_NextFrameDelta = 0.0;
int g_FixedStepsThisFrame = 0;

void AdvanceClockAndUpdateTime()
{
    g_LoopTestClock += g_NextFrameDelta;
    g_FixedStepsThisFrame = 0;
    GetTimeManager()->Update();
}

void CountFixedStep()
{
    ++g_FixedStepsThisFrame;
}
}

TEST_F(PlayerLoopTest, FixedStepsFollowTheAccumulatedFrameTime)
{
    SetPlayerLoopHook(1, AdvanceClockAndUpdateTime);
    SetPlayerLoopHook(36, CountFixedStep);
    m_Time->SetFixedTimestep(0.02f);

    // Frame clock after each frame: 0 (the skipped first frame), 0.02 (one fixed timestep), then
    // 0.07, 0.115, 0.125, 0.13. Fixed steps at 0 (after the reset), 0.02, 0.04 0.06, 0.08 0.10,
    // 0.12, and none while 0.14 is ahead.
    const double deltas[] = {0.3, 0.3, 0.05, 0.045, 0.01, 0.005};
    const int expectedSteps[] = {1, 1, 2, 2, 1, 0};
    for (int frame = 0; frame < 6; ++frame)
    {
        g_NextFrameDelta = deltas[frame];
        PlayerLoop();
        EXPECT_EQ(expectedSteps[frame], g_FixedStepsThisFrame) << "frame " << frame;
    }
    EXPECT_FALSE(m_Time->IsInFixedStep());
}

TEST_F(PlayerLoopTest, FirstFixedStepRunsRightAfterALevelLoad)
{
    SetPlayerLoopHook(1, AdvanceClockAndUpdateTime);
    SetPlayerLoopHook(36, CountFixedStep);
    m_Time->SetFixedTimestep(0.02f);
    const double deltas[] = {0.3, 0.3, 0.05};
    for (double delta : deltas)
    {
        g_NextFrameDelta = delta;
        PlayerLoop();
    }
    g_NextFrameDelta = 0.001;
    PlayerLoop();
    EXPECT_EQ(0, g_FixedStepsThisFrame);

    // A level load resets the clocks: the next frame runs a fixed step although the frame clock
    // stays at 0 on the skipped first frame.
    m_Time->ResetTime(true);
    PlayerLoop();
    EXPECT_EQ(1, g_FixedStepsThisFrame);
    EXPECT_EQ(0.0, m_Time->GetFixedTime());
}

namespace
{
int g_NestedCalls = 0;
void CallPlayerLoopFromAHook()
{
    ++g_NestedCalls;
    PlayerLoop();
}
}

TEST_F(PlayerLoopTest, ANestedCallIsRefusedWithOneErrorAndTheOuterFrameContinues)
{
    FillRecordingHooks(std::make_integer_sequence<int, 98>());
    SetPlayerLoopHook(50, CallPlayerLoopFromAHook);
    g_NestedCalls = 0;
    LogCapture log;
    PlayerLoop();

    const std::string message =
        "An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. Please "
        "contact Customer Support with a sample project so that we can reproduce the problem and troubleshoot it.";
    EXPECT_EQ(1, g_NestedCalls);
    EXPECT_EQ(1u, log.Entries().size());
    EXPECT_EQ(1, log.Count(message));
    std::vector<int> expected = Range(1, 43);
    Append(expected, Range(44, 49));
    Append(expected, Range(51, 98));
    EXPECT_EQ(expected, g_PositionTrace);

    // The flag was cleared: the next frame runs normally and is refused again only from inside.
    log.Clear();
    PlayerLoop();
    EXPECT_EQ(2, g_NestedCalls);
    EXPECT_EQ(1, log.Count(message));
}

TEST(FramePacingRate, FollowsVSyncRefreshAndTargetFrameRate)
{
    struct Case
    {
        const char* what;
        int vSync;
        int maxVSync;
        float refresh;
        int target;
        float rate;
    };
    const Case cases[] = {
        {"no target, vsync off", 0, 4, 60.0f, -1, 1000.0f},
        {"target 30", 0, 4, 60.0f, 30, 30.0f},
        {"target above 1000", 0, 4, 60.0f, 5000, 1000.0f},
        {"target 0", 0, 4, 60.0f, 0, 1000.0f},
        {"swap interval paces", 1, 4, 60.0f, 30, 0.0f},
        {"vsync at the device maximum", 4, 4, 60.0f, 30, 0.0f},
        {"vsync 2 over a maximum of 1, unknown refresh", 2, 1, 0.0f, 30, 30.0f},
        {"vsync 2 over a maximum of 1 at 120 Hz", 2, 1, 120.0f, -1, 60.0f},
        {"vsync 3 at 100 Hz without swap control", 3, 0, 100.0f, -1, 100.0f / 3.0f},
        {"negative refresh", 1, 0, -5.0f, -1, 60.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.rate, ComputeFramePacingRate(c.vSync, c.maxVSync, c.refresh, c.target)) << c.what;
}

namespace
{
class PacingVR : public VRDeviceInterface
{
public:
    void InvalidateEyeTextures() override {}
    bool PacesFrames() override { return true; }
};

class FailingCluster : public ClusterInterface
{
public:
    bool IsFrameSynchronised() override { return false; }
    bool SynchroniseFrame() override
    {
        ++syncCalls;
        return succeed;
    }
    int syncCalls = 0;
    bool succeed = false;
};

PlayerLoopFunction DefaultHookAt(int position)
{
    RegisterDefaultPlayerLoopHooks();
    PlayerLoopFunction hook = GetPlayerLoopHook(position);
    ClearPlayerLoopHooks();
    return hook;
}
}

TEST_F(PlayerLoopTest, FrameStartPacesUnlessTheHeadsetDoesAndStopsWhenTheClusterCannotSync)
{
    SetPlayerLoopHook(1, DefaultHookAt(1));
    ASSERT_NE(nullptr, GetPlayerLoopHook(1));
    const int previousTarget = GetTargetFrameRate();
    SetTargetFrameRate(1000);

    // Paced: the time manager records the clock at which the frame was limited.
    PlayerLoop();
    EXPECT_EQ(50.0, m_Time->GetLastFrameLimitTime());
    const int framesAfterFirst = m_Time->GetFrameCount();

    PacingVR vr;
    SetVRInterface(&vr);
    g_LoopTestClock = 60.0;
    PlayerLoop();
    EXPECT_EQ(50.0, m_Time->GetLastFrameLimitTime());
    EXPECT_EQ(framesAfterFirst + 1, m_Time->GetFrameCount());
    SetVRInterface(nullptr);

    FailingCluster cluster;
    SetClusterInterface(&cluster);
    g_LoopTestClock = 70.0;
    PlayerLoop();
    EXPECT_EQ(1, cluster.syncCalls);
    EXPECT_EQ(50.0, m_Time->GetLastFrameLimitTime());
    EXPECT_EQ(framesAfterFirst + 1, m_Time->GetFrameCount());

    cluster.succeed = true;
    PlayerLoop();
    EXPECT_EQ(2, cluster.syncCalls);
    EXPECT_EQ(70.0, m_Time->GetLastFrameLimitTime());
    EXPECT_EQ(framesAfterFirst + 2, m_Time->GetFrameCount());
    SetClusterInterface(nullptr);
    SetTargetFrameRate(previousTarget);
}

TEST_F(PlayerLoopTest, DefaultsFillOnlyDefaultPositionsAndLeaveModuleAndUnusedWordsEmpty)
{
    RegisterDefaultPlayerLoopHooks();
    // Words filled by modules or by nothing.
    const int neverDefault[] = {3,  4,  5,  6,  7,  9,  10, 11, 14, 22, 23, 25, 26, 28, 29, 30, 31, 32,
                                34, 35, 37, 38, 39, 40, 41, 42, 44, 45, 47, 49, 50, 52, 54, 55, 56, 57,
                                60, 61, 62, 65, 67, 69, 70, 71, 72, 75, 77, 78, 79, 94, 95, 97};
    for (int position : neverDefault)
        EXPECT_EQ(nullptr, GetPlayerLoopHook(position)) << position;
    const int alwaysDefault[] = {1, 13, 16, 18, 19, 36, 48, 51, 63, 80, 82, 86, 98};
    for (int position : alwaysDefault)
        EXPECT_NE(nullptr, GetPlayerLoopHook(position)) << position;
    EXPECT_EQ(nullptr, g_PlayerLoopHooks.subHook1);
    EXPECT_EQ(nullptr, g_PlayerLoopHooks.subHook10);
}

class PresentRecordingDevice : public NullGfxDevice
{
public:
    int IsThreadedDevice() const override { return threaded; }
    void EndFrame() override
    {
        g_EventTrace += "end ";
        NullGfxDevice::EndFrame();
    }
    void PresentFrameRegion(const GfxRectInt* region) override
    {
        (void)region;
        g_EventTrace += "present ";
    }
    void BeginFrame() override
    {
        g_EventTrace += "begin ";
        NullGfxDevice::BeginFrame();
    }
    bool IsValidState() override { return valid; }
    bool HandleInvalidState() override { return false; }
    void AsyncUploadTimeSlice(int timeSliceMs, int bufferSizeMB, int resourceID) override
    {
        g_EventTrace += "upload " + std::to_string(timeSliceMs) + " " + std::to_string(bufferSizeMB) + " " +
                        std::to_string(resourceID) + " ";
    }
    int threaded = 0;
    bool valid = true;
};

class PendingResolutionScreen : public ScreenManager
{
public:
    void ReapplyResolution() override {}
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
    bool ApplyPendingResolution() override
    {
        const bool applied = pending;
        pending = false;
        return applied;
    }
    bool pending = false;
};

namespace
{
void MarkFrame() { g_EventTrace += "| "; }
void MarkEarly() { g_EventTrace += "early "; }
void MarkLate() { g_EventTrace += "late "; }
}

class PresentProtocolTest : public PlayerLoopTest
{
protected:
    void SetUp() override
    {
        PlayerLoopTest::SetUp();
        m_PreviousDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
        SetScreenManager(&m_Screen);
        // Only the present protocol's defaults, between markers in words nothing fills.
        RegisterDefaultPlayerLoopHooks();
        const PlayerLoopFunction keep[] = {GetPlayerLoopHook(16), GetPlayerLoopHook(82), GetPlayerLoopHook(86),
                                           GetPlayerLoopHook(89)};
        ClearPlayerLoopHooks();
        SetPlayerLoopHook(16, keep[0]);
        SetPlayerLoopHook(82, keep[1]);
        SetPlayerLoopHook(86, keep[2]);
        SetPlayerLoopHook(89, keep[3]);
        SetPlayerLoopHook(3, MarkFrame);
        SetPlayerLoopHook(22, MarkEarly);
        SetPlayerLoopHook(94, MarkLate);
    }
    void TearDown() override
    {
        SetScreenManager(nullptr);
        SetGfxDevice(m_PreviousDevice);
        PlayerLoopTest::TearDown();
    }

    PresentRecordingDevice m_Device;
    PendingResolutionScreen m_Screen;
    GfxDevice* m_PreviousDevice = nullptr;
};

TEST_F(PresentProtocolTest, UnthreadedDevicePresentsEarlyInTheNextFrame)
{
    PlayerLoop();
    PlayerLoop();
    EXPECT_EQ("| early begin end late | present early begin end late ", g_EventTrace);
    EXPECT_TRUE(IsFrameBegun());
}

TEST_F(PresentProtocolTest, ThreadedDevicePresentsAtTheEndOfTheSameFrame)
{
    m_Device.threaded = 1;
    PlayerLoop();
    PlayerLoop();
    EXPECT_EQ("| early begin end present late | early begin end present late ", g_EventTrace);
    EXPECT_FALSE(IsFrameBegun());
}

TEST_F(PresentProtocolTest, AfterAResolutionChangeTheNextFramePresentsAtItsEnd)
{
    m_Screen.pending = true;
    PlayerLoop();
    EXPECT_TRUE(IsPresentPending());
    EXPECT_FALSE(IsFrameBegun());
    PlayerLoop();
    PlayerLoop();
    EXPECT_EQ("| early begin end late | early begin end present late | early begin end late ", g_EventTrace);
    EXPECT_FALSE(IsPresentPending());
}

TEST_F(PresentProtocolTest, ALostDeviceSkipsRenderingWithOneLogLine)
{
    m_Device.valid = false;
    LogCapture log;
    PlayerLoop();
    EXPECT_EQ(1, log.Count("Skipped rendering frame because GfxDevice is in invalid state (device lost)"));
    // The frame's other words still ran; nothing was begun, so nothing is presented next frame.
    EXPECT_EQ("| early end late ", g_EventTrace);
    EXPECT_FALSE(IsFrameBegun());
}

TEST_F(PresentProtocolTest, EachFrameGivesTheTextureUploadsTheirSliceRightAfterFrameStart)
{
    RegisterDefaultPlayerLoopHooks();
    const PlayerLoopFunction uploads = GetPlayerLoopHook(2);
    ClearPlayerLoopHooks();
    SetPlayerLoopHook(1, MarkFrame);
    SetPlayerLoopHook(2, uploads);
    SetPlayerLoopHook(3, MarkEarly);
    PlayerLoop();
    PlayerLoop();
    // No quality settings are loaded: a quality level's own slice (2 ms) and staging buffer (4 MB),
    // and no texture to stop at.
    EXPECT_EQ("| upload 2 4 0 early | upload 2 4 0 early ", g_EventTrace);
}

namespace
{
// A hook between 46 and 93 standing for the GUI giving a text field the keyboard.
void FocusATextField()
{
    GetInputManagerOrNull()->textFieldInput = true;
}
} // namespace

// The input manager of slot 1 beside the time manager.
class PlayerLoopInputTest : public PlayerLoopTest
{
protected:
    void SetUp() override
    {
        PlayerLoopTest::SetUp();
        m_PreviousInput = GetGlobalManager(kInputManagerSlot);
        m_Input = static_cast<InputManager*>(
            Object::CreateByFactory(&g_InputManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Input);
        SetGlobalManager(kInputManagerSlot, m_Input);
        RegisterDefaultPlayerLoopHooks();
    }
    void TearDown() override
    {
        SetGlobalManager(kInputManagerSlot, m_PreviousInput);
        if (m_Input != nullptr)
            DestroyObjectNow(m_Input);
        PlayerLoopTest::TearDown();
    }
    InputManager* m_Input = nullptr;
    Object* m_PreviousInput = nullptr;
};

TEST_F(PlayerLoopInputTest, AFrameUpdatesTheAxesThenEndsTheOneFrameState)
{
    m_Input->SetKeyState(32, true);
    m_Input->mouseDelta[0] = 10.0f;
    m_Input->inputString = "x";
    InputEvent event(0);
    event.type = InputEvent::kKeyDown;
    ASSERT_NE(nullptr, GetInputEventQueue());
    GetInputEventQueue()->PushEvent(event);
    PlayerLoop();
    // Position 24 ran the axes over the frame's state, 90 cleared it, 91 dropped the event.
    EXPECT_FLOAT_EQ(1.0f, m_Input->GetAxis("Mouse X"));
    EXPECT_EQ(1.0f, m_Input->GetAxisRaw("Jump"));
    EXPECT_TRUE(m_Input->GetKey(32));
    EXPECT_FALSE(m_Input->GetKeyDown(32));
    EXPECT_EQ(0.0f, m_Input->mouseDelta[0]);
    EXPECT_TRUE(m_Input->inputString.empty());
    EXPECT_EQ(0, GetInputEventQueue()->Count());
}

TEST_F(PlayerLoopInputTest, ATextFieldTakingTheKeyboardLeavesNoKeyHeldAndNoAxisMoving)
{
    SetPlayerLoopHook(52, &FocusATextField);
    m_Input->SetKeyState(275, true);
    m_Input->mouseDelta[0] = 10.0f;
    PlayerLoop();
    EXPECT_FALSE(m_Input->GetKey(275));
    EXPECT_FALSE(m_Input->GetAnyKey());
    EXPECT_EQ(0.0f, m_Input->GetAxis("Horizontal"));
    EXPECT_EQ(0.0f, m_Input->GetAxis("Mouse X"));
    // Focus that was already there at 46 resets nothing.
    m_Input->SetKeyState(275, true);
    PlayerLoop();
    EXPECT_TRUE(m_Input->GetKey(275));
    EXPECT_EQ(1.0f, m_Input->GetAxisRaw("Horizontal"));
}

// The render step culls and renders the cameras; in batch mode position 83 drops their one-frame
// renderers instead. A camera listed by hand (it has no game object) shows both through its list.
namespace
{
const bool g_CameraClassForLoopTests = (AddCoreClassHookInstallerForTests(&Camera::InstallClassHooks), true);

class CountedOneFrameRenderer : public RendererBase
{
public:
    explicit CountedOneFrameRenderer(int& deletions) : RendererBase(kRendererTypeIntermediate), m_Deletions(deletions) {}
    ~CountedOneFrameRenderer() override { ++m_Deletions; }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    int32_t GetMaterial(int) const override { return 0; }
    void UpdateTransformInfo() override {}

private:
    int& m_Deletions;
};
}

TEST_F(PlayerLoopTest, TheRenderStepRendersTheCamerasAndBatchModeOnlyDropsTheirOneFrameRenderers)
{
    NullGfxDevice device;
    GfxDevice* previousDevice = GetGfxDevice();
    SetGfxDevice(&device);
    const bool previousBatchmode = IsBatchmode();
    CreateRenderManager();
    Camera* camera = static_cast<Camera*>(Object::CreateByFactory(&g_CameraClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, camera);
    GetCameraManager()->InsertCamera(*camera);
    int deletions = 0;
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    camera->GetIntermediateRenderers().Add(new CountedOneFrameRenderer(deletions), 0, box);

    struct Case
    {
        bool batchmode;
        int position;
        int deletions;
        bool current;
    };
    // Each case runs one position's default hook; the renderer is added again after each.
    const Case cases[] = {
        {true, 82, 0, false},
        {false, 83, 0, false},
        {true, 83, 1, false},
        {false, 82, 1, true},
    };
    for (const Case& c : cases)
    {
        SetBatchmode(c.batchmode);
        GetCameraManager()->SetCurrentCamera(nullptr);
        deletions = 0;
        SetPlayerLoopHook(c.position, DefaultHookAt(c.position));
        PlayerLoop();
        ClearPlayerLoopHooks();
        EXPECT_EQ(c.deletions, deletions) << "position " << c.position << (c.batchmode ? " in batch mode" : "");
        EXPECT_EQ(c.current, GetCameraManager()->GetCurrentCamera() == camera) << "position " << c.position;
        if (deletions != 0)
            camera->GetIntermediateRenderers().Add(new CountedOneFrameRenderer(deletions), 0, box);
    }
    SetBatchmode(previousBatchmode);
    DestroyObjectNow(camera);
    DestroyRenderManager();
    SetGfxDevice(previousDevice);
}

TEST_F(PlayerLoopTest, PositionsFiftyEightAndFiftyNineRunTheNetworkManagersWhileTheWorldPlays)
{
    const PlayerLoopFunction network58 = DefaultHookAt(58);
    const PlayerLoopFunction master59 = DefaultHookAt(59);
    SetPlayerLoopHook(58, network58);
    SetPlayerLoopHook(59, master59);
    PlayerLoop();
    // Empty slots: nothing runs.
    EXPECT_EQ("", g_EventTrace);
    RecordingGlobalManager* network = RecordingGlobalManager::Create("network", g_EventTrace);
    RecordingGlobalManager* master = RecordingGlobalManager::Create("master", g_EventTrace);
    SetGlobalManager(kNetworkManagerSlot, network);
    SetGlobalManager(kMasterServerInterfaceSlot, master);
    PlayerLoop();
    PlayerLoop();
    EXPECT_EQ("network master network master ", g_EventTrace);
    SetGlobalManager(kNetworkManagerSlot, nullptr);
    SetGlobalManager(kMasterServerInterfaceSlot, nullptr);
    DestroyObjectNow(network);
    DestroyObjectNow(master);
}

namespace
{
class PointerWatchingScreen : public ScreenManager
{
public:
    void ReapplyResolution() override {}
    int GetWidth() const override { return 640; }
    int GetHeight() const override { return 480; }
    void SetCursorInsideWindow(bool inside) override
    {
        told.push_back(inside ? 1 : 0);
        ScreenManager::SetCursorInsideWindow(inside);
    }
    std::vector<int> told;
};
}

// Position 13 tells the screen each frame whether the pointer lies within the window, its edges
// included; batch mode tells it nothing.
TEST_F(PlayerLoopInputTest, PositionThirteenTellsTheScreenWhetherThePointerIsOverTheWindow)
{
    const PlayerLoopFunction cursorInside = DefaultHookAt(13);
    ASSERT_NE(nullptr, cursorInside);
    SetPlayerLoopHook(13, cursorInside);
    PointerWatchingScreen screen;
    ScreenManager* previousScreen = GetScreenManagerIfAny();
    SetScreenManager(&screen);
    const bool previousBatchmode = IsBatchmode();
    SetBatchmode(false);
    const struct
    {
        float x;
        float y;
        int inside;
    } cases[] = {{320.0f, 240.0f, 1}, {0.0f, 0.0f, 1},      {640.0f, 480.0f, 1},   {-0.5f, 240.0f, 0},
                 {640.5f, 240.0f, 0}, {320.0f, -0.5f, 0},   {320.0f, 480.5f, 0},   {640.0f, 0.0f, 1}};
    for (const auto& c : cases)
    {
        screen.told.clear();
        m_Input->mousePosition[0] = c.x;
        m_Input->mousePosition[1] = c.y;
        PlayerLoop();
        EXPECT_EQ(std::vector<int>{c.inside}, screen.told) << c.x << ", " << c.y;
        EXPECT_EQ(c.inside == 1, screen.GetCursorInsideWindow()) << c.x << ", " << c.y;
    }
    SetBatchmode(true);
    screen.told.clear();
    PlayerLoop();
    EXPECT_TRUE(screen.told.empty());
    SetBatchmode(previousBatchmode);
    SetScreenManager(previousScreen);
}

namespace
{
int g_MouseEventCalls = 0;
int g_MouseEventArgument = -1;

void CountMouseEvents(int skipTextureCameras)
{
    ++g_MouseEventCalls;
    g_MouseEventArgument = skipTextureCameras;
}
}

// Position 48 sends the managed mouse events once a frame, leaving the cameras that render into
// textures out (1), while the build settings say the game uses them; without build settings, or
// while they say it does not, nothing is sent.
TEST_F(PlayerLoopTest, PositionFortyEightSendsTheMouseEventsWhileTheBuildUsesThem)
{
    SetPlayerLoopHook(48, DefaultHookAt(48));
    ASSERT_NE(nullptr, GetPlayerLoopHook(48));
    SetSendMouseEventsCall(&CountMouseEvents);
    g_MouseEventCalls = 0;
    g_MouseEventArgument = -1;
    Object* previousBuild = GetGlobalManager(kBuildSettingsSlot);
    SetGlobalManager(kBuildSettingsSlot, nullptr);
    PlayerLoop();
    EXPECT_EQ(0, g_MouseEventCalls);

    BuildSettings* build = static_cast<BuildSettings*>(
        Object::CreateByFactory(&g_BuildSettingsClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, build);
    SetGlobalManager(kBuildSettingsSlot, build);
    const struct
    {
        bool uses;
        int calls;
    } frames[] = {{true, 1}, {true, 2}, {false, 2}, {true, 3}};
    for (const auto& frame : frames)
    {
        build->usesOnMouseEvents = frame.uses;
        PlayerLoop();
        EXPECT_EQ(frame.calls, g_MouseEventCalls) << (frame.uses ? "uses" : "does not use");
    }
    EXPECT_EQ(1, g_MouseEventArgument);

    SetSendMouseEventsCall(nullptr);
    SetGlobalManager(kBuildSettingsSlot, previousBuild);
    DestroyObjectNow(build);
}

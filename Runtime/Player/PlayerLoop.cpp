#include "Runtime/Player/PlayerLoop.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BehaviourUpdateManager.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Lighting/ReflectionProbeRegistry.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/Rendering/RenderingFrameHooks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/AsyncTextureUpload.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Input/Events/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Input/SoftwareCursor.h"
#include "Runtime/Logging/CommandLine.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mesh/DynamicGeometry.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/PlayerWindowLinux.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/Player/Screenshots.h"
#include "Runtime/SceneManager/BackgroundWorker/BackgroundWorker.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Shaders/Asset/ShaderFixups.h"
#include "Runtime/VR/VRDeviceInterface.h"
#include "Runtime/Web/Requests/WebStream.h"


namespace
{
const char* const kPlayerLoopRecursionMessage =
    "An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. Please "
    "contact Customer Support with a sample project so that we can reproduce the problem and troubleshoot it.";
const char* const kDeviceLostMessage = "Skipped rendering frame because GfxDevice is in invalid state (device lost)";

// A module's pause goes the way a focus change does: with OnApplicationPause and the callbacks.
void PauseWithNotifications(int state)
{
    SetPlayerPause(state, true);
}

// Temporary render textures unused for longer than this many frames are destroyed.
constexpr int kTempRenderTextureMaxAge = 15;
constexpr float kMaximumPacingRate = 1000.0f;
constexpr float kDefaultRefreshRate = 60.0f;
// A quality level's upload time slice (ms) and staging buffer (MB) when none is stored.
constexpr int kDefaultAsyncUploadTimeSlice = 2;
constexpr int kDefaultAsyncUploadBufferSize = 4;
// The managed mouse events leave the cameras that render into textures out.
constexpr int kMouseEventsSkipTextureCameras = 1;

constinit bool g_InPlayerLoop = false;
constinit bool g_WorldPlayingThisFrame = false;
constinit bool g_FrameBegun = false;
constinit bool g_PresentPending = false;
constinit int g_TargetFrameRate = -1;

inline void CallPosition(int position)
{
    if (PlayerLoopFunction hook = g_PlayerLoopHooks.positions[position - 1])
        hook();
}

inline void CallPositions(int first, int last)
{
    for (int position = first; position <= last; ++position)
        CallPosition(position);
}

bool RendersThisFrame()
{
    return IsRenderingEnabled() && !IsBatchmode();
}

void PresentNow(GfxDevice& device)
{
    // No screen blit region is prepared yet: the device presents its whole back buffer.
    device.SetInvertProjectionMatrix(false);
    device.PresentFrameRegion(nullptr);
    g_FrameBegun = false;
}

void RunDelayedCalls(int mode)
{
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->Update(mode);
}

void RunBehaviours(BehaviourUpdateManager* manager)
{
    if (manager != nullptr)
        manager->UpdateBehaviours();
}

// --- The default hooks, by position ---

void FrameStartHook()
{
    if (ClusterInterface* cluster = GetClusterInterface())
    {
        if (!cluster->IsFrameSynchronised() && !cluster->SynchroniseFrame())
            return;
    }
    TimeManager* time = GetTimeManager();
    VRDeviceInterface* vr = GetVRInterface();
    if (time != nullptr && (vr == nullptr || !vr->PacesFrames()))
    {
        const float rate = GetFramePacingRate();
        if (rate > 0.0f)
            time->LimitFrameRate(rate);
    }
    if (time != nullptr)
        time->Update();
    StorePreviousRendererTransforms();
}

void AsyncTextureUploadHook()
{
    // Without quality settings, a quality level's own defaults.
    if (const QualitySettings* quality = GetQualitySettingsOrNull())
        UpdateAsyncTextureUploads(quality->GetCurrent().asyncUploadTimeSlice, quality->GetCurrent().asyncUploadBufferSize);
    else
        UpdateAsyncTextureUploads(kDefaultAsyncUploadTimeSlice, kDefaultAsyncUploadBufferSize);
}

void EmptyDefaultHook() {}

void MainThreadQueueHook()
{
    GetBackgroundWorker().RunMainThreadCallbacks();
}

// A cursor the game hides stays hidden only while the pointer is over the window.
void CursorInsideWindowHook()
{
    if (IsBatchmode())
        return;
    ScreenManager* screen = GetScreenManager();
    const InputManager* input = GetInputManagerOrNull();
    if (screen == nullptr || input == nullptr)
        return;
    const float x = input->mousePosition[0];
    const float y = input->mousePosition[1];
    screen->SetCursorInsideWindow(x >= 0.0f && x <= static_cast<float>(screen->GetWidth()) && y >= 0.0f &&
                                  y <= static_cast<float>(screen->GetHeight()));
}

// A download that turned into a bundle stream is done only once its stream has been retired here.
void DownloadStreamsHook() { UpdateWebStreams(); }

void CallManagedSendMouseEvents(int skipTextureCameras)
{
    const ScriptingMethod method = GetCoreManagedClasses().sendMouseEvents_DoSendMouseEvents;
    if (method.IsNull())
        return;
    ManagedMethodCall call;
    call.Init(method);
    call.arguments.AddInt(skipTextureCameras);
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
}

typedef void (*SendMouseEventsFunction)(int skipTextureCameras);
constinit SendMouseEventsFunction g_SendMouseEvents = &CallManagedSendMouseEvents;

void MouseEventsHook()
{
    if (!IsWorldPlayingThisFrame())
        return;
    const BuildSettings* build = GetBuildSettingsPtr();
    if (build != nullptr && build->usesOnMouseEvents)
        g_SendMouseEvents(kMouseEventsSkipTextureCameras);
}

void DeferredPresentHook()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || IsBatchmode())
        return;
    if (device->IsThreadedDevice() == 0 && g_FrameBegun)
        PresentNow(*device);
}

void BeginFrameStatsUnthreadedHook()
{
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr && device->IsThreadedDevice() == 0)
        device->BeginFrameStats();
}

void LoadingHook()
{
    if (PreloadManager* preload = GetPreloadManagerIfExists())
        preload->UpdateLoading();
}

void TempRenderTexturesHook()
{
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->Update(kTempRenderTextureMaxAge);
    if (g_PlayerLoopHooks.subHook10 != nullptr)
        g_PlayerLoopHooks.subHook10();
}

void EarlyDelayedCallsHook() { RunDelayedCalls(DelayedCallEarlyPass); }

void FixedUpdateHook()
{
    if (IsWorldPlayingThisFrame())
        RunBehaviours(GetFixedUpdateBehaviourManager());
}

void FixedDelayedCallsHook()
{
    if (IsWorldPlayingThisFrame())
        RunDelayedCalls(DelayedCallFixedStepPass);
}

void UpdateHook() { RunBehaviours(GetUpdateBehaviourManager()); }
void FrameDelayedCallsHook() { RunDelayedCalls(DelayedCallFramePass); }
void LateUpdateHook() { RunBehaviours(GetLateUpdateBehaviourManager()); }

void SubHook8Hook()
{
    if (g_PlayerLoopHooks.subHook8 != nullptr)
        g_PlayerLoopHooks.subHook8();
}

void SubHooks2Then3Hook() { RunPlayerLoopSubHooks2Then3(); }
void SubHooks5Then4Hook() { RunPlayerLoopSubHooks5Then4(); }

void DrawOverlays(GfxDevice& device, int displayIndex)
{
    const bool sRGBWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    RunPlayerLoopSubHook7(displayIndex);
    if (displayIndex == 0)
        DrawSoftwareCursor();
    device.SetSRGBWrite(sRGBWrite);
}

void RenderHook()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || !RendersThisFrame())
        return;
    while (!device->IsValidState())
    {
        if (!device->HandleInvalidState())
        {
            EmitLogMessage(kDeviceLostMessage, 0, "", 0, kLogModeLog, 0, 0, 0);
            return;
        }
    }
    if (!device->IsInsideFrame())
        device->BeginFrame();

    ScreenManager* screen = GetScreenManager();
    RenderManager* cameras = GetCameraManager();
    if (cameras != nullptr)
        cameras->RenderTextureCameras();
    RenderTexture::ActivateTarget(nullptr, 0, -1, 0, 0);
    const int displayCount = GetPlayerDisplayCount();
    for (int display = 0; display < displayCount; ++display)
    {
        if (!IsRenderDisplayActive(display))
            continue;
        if (screen != nullptr)
            screen->SelectRenderDisplay(display);
        device->SetActiveDisplay(display);
        if (cameras != nullptr)
            cameras->RenderScreenCameras(display);
        RunPlayerLoopSubHook6(display);
        DrawOverlays(*device, display);
        if (screen != nullptr && screen->IsStereoscopic())
        {
            device->SetStereoTarget(true);
            DrawOverlays(*device, display);
            device->SetStereoTarget(false);
        }
    }
    // Once a frame, not once a display: after every camera has rendered, the realtime probes that
    // refresh every frame are asked again and the probes' queued steps run.
    if (ReflectionProbeRegistry* probes = GetReflectionProbeRegistry())
        probes->Update();

    if (device->RunsFrameEndOnMainThread())
    {
        device->EndDynamicGeometryFrame(static_cast<int>(AdvanceMainThreadGeometryFrame()));
    }
    g_FrameBegun = true;
    if (screen != nullptr)
        screen->SelectRenderDisplay(0);
}

// Before the cameras: renderers waiting for their scene membership are applied.
void PrepareSceneHook()
{
    if (IsRenderingEnabled())
        PrepareSceneForRendering();
}

// Batch mode renders nothing, but the cameras' one-frame renderers must not pile up.
void BatchModeCamerasHook()
{
    if (!IsRenderingEnabled() || !IsBatchmode())
        return;
    if (RenderManager* cameras = GetCameraManager())
        cameras->EndFrameWithoutRendering();
}

void EndOfFrameDelayedCallsHook()
{
    if (!IsRenderingEnabled())
        return;
    RunDelayedCalls(DelayedCallEndOfFramePass);
    if (g_PlayerLoopHooks.subHook9 != nullptr)
        g_PlayerLoopHooks.subHook9();
}

void PresentHook()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || !RendersThisFrame())
        return;
    const int threaded = device->IsThreadedDevice();
    device->EndFrame();
    if (threaded != 0 || g_PresentPending)
        PresentNow(*device);
    g_PresentPending = false;
}

void SubHook1Hook()
{
    if (IsRenderingEnabled() && g_PlayerLoopHooks.subHook1 != nullptr)
        g_PlayerLoopHooks.subHook1();
}

void PendingResolutionHook()
{
    ScreenManager* screen = GetScreenManager();
    if (screen != nullptr && screen->ApplyPendingResolution())
    {
        g_FrameBegun = false;
        g_PresentPending = true;
    }
}

// Input: the axes follow the frame's state at 24 while the world plays; 46 notes whether a text field
// had the keyboard, so that 93 can drop every held key and moving axis when one took it during the
// frame; 90 ends the one-frame state and 91 drops the events nobody consumed.
constinit bool g_TextFieldInputAtFrameStart = false;

void ProcessInputHook()
{
    if (!IsWorldPlayingThisFrame())
        return;
    if (InputManager* input = GetInputManagerOrNull())
        input->ProcessInput();
}

void RecordTextFieldInputHook()
{
    const InputManager* input = GetInputManagerOrNull();
    g_TextFieldInputAtFrameStart = input != nullptr && input->GetTextFieldInput();
}

void InputEndFrameHook()
{
    if (InputManager* input = GetInputManagerOrNull())
        input->InputEndFrame();
}

void ClearInputEventsHook()
{
    if (InputEventQueue* queue = GetInputEventQueue())
        queue->Clear();
}

void TextFieldFocusHook()
{
    InputManager* input = GetInputManagerOrNull();
    if (input != nullptr && input->GetTextFieldInput() && !g_TextFieldInputAtFrameStart)
        input->ResetAxes();
}

// Work that other threads hand to the main thread (a web request's redirect resolution and
// completion, a script download handler's end, a downloaded texture's upload) waits here, one group
// a frame; the thread that queued it is blocked until it runs.
void MainThreadJobsHook() { RunOneMainThreadJobGroup(); }

void AllocatorMaintenanceHook() { GetMemoryManager().FrameMaintenance(false); }

void BeginFrameStatsThreadedHook()
{
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr && device->IsThreadedDevice() == 1)
        device->BeginFrameStats();
}

// The network manager's frame (slot 13), then the master server interface's (slot 14), while the
// world plays.
template<int Slot>
void GlobalManagerUpdateHook()
{
    if (!IsWorldPlayingThisFrame())
        return;
    if (GameManager* manager = static_cast<GameManager*>(GetGlobalManagerOrNull(Slot)))
        manager->ManagerUpdate();
}

struct DefaultHook
{
    int position;
    PlayerLoopFunction function;
};

void ScreenshotHook()
{
    if (IsRenderingEnabled())
        CaptureRequestedScreenshot();
}

// Every default but two: the procedural materials (73) and the skinned meshes (76) store theirs when
// their modules register.
const DefaultHook kDefaultHooks[] = {
    {1, FrameStartHook},
    {2, AsyncTextureUploadHook},
    {8, EmptyDefaultHook},
    {12, MainThreadQueueHook},
    {13, CursorInsideWindowHook},
    {15, EmptyDefaultHook},
    {16, DeferredPresentHook},
    {17, BeginFrameStatsUnthreadedHook},
    {18, DownloadStreamsHook},
    {19, LoadingHook},
    {20, EndRendererVisibilityFrame},
    {21, TempRenderTexturesHook},
    {24, ProcessInputHook},
    {27, EarlyDelayedCallsHook},
    {33, EmptyDefaultHook},
    {36, FixedUpdateHook},
    {43, FixedDelayedCallsHook},
    {46, RecordTextFieldInputHook},
    {48, MouseEventsHook},
    {51, UpdateHook},
    {53, FrameDelayedCallsHook},
    {58, GlobalManagerUpdateHook<kNetworkManagerSlot>},
    {59, GlobalManagerUpdateHook<kMasterServerInterfaceSlot>},
    {63, LateUpdateHook},
    {64, SubHook8Hook},
    {66, FrameDelayedCallsHook},
    {68, SubHooks2Then3Hook},
    {80, MainThreadJobsHook},
    {81, SubHooks5Then4Hook},
    {74, PrepareSceneHook},
    {82, RenderHook},
    {83, BatchModeCamerasHook},
    {84, EndOfFrameDelayedCallsHook},
    {85, ScreenshotHook},
    {86, PresentHook},
    {87, ClearGlobalIntermediateRenderers},
    {88, SubHook1Hook},
    {89, PendingResolutionHook},
    {90, InputEndFrameHook},
    {91, ClearInputEventsHook},
    {92, ApplyQueuedShaderChanges},
    {93, TextFieldFocusHook},
    {96, AllocatorMaintenanceHook},
    {98, BeginFrameStatsThreadedHook},
};
}

void PlayerLoop()
{
    if (g_InPlayerLoop)
    {
        EmitLogMessage(kPlayerLoopRecursionMessage, 0, "", 0, kLogModeError, 0, 0, 0);
        return;
    }
    g_InPlayerLoop = true;
    g_WorldPlayingThisFrame = GetPlayingFlag();

    CallPositions(1, 31);
    CallPosition(kPlayerLoopBeforeFixedSteps);
    if (TimeManager* time = GetTimeManager())
    {
        // Asked before the first step too: a short frame may run none.
        while (time->StepFixedTime())
            CallPositions(kPlayerLoopFirstFixedStep, kPlayerLoopLastFixedStep);
    }
    CallPositions(44, kPlayerLoopPositionCount);

    g_InPlayerLoop = false;
}

void RegisterDefaultPlayerLoopHooks()
{
    for (const DefaultHook& hook : kDefaultHooks)
        SetPlayerLoopHook(hook.position, hook.function);
    // The modules' hooks ask the shell about the frame through the hook library.
    SetPlayerFrameQueries({&IsWorldPlayingThisFrame, &IsRenderingEnabled, &GetPlayerPauseState});
    SetPlayerPauseHandler(&PauseWithNotifications);
    SetFirstSceneLoader(&LoadFirstScene);
}

void SetSendMouseEventsCall(void (*call)(int skipTextureCameras))
{
    g_SendMouseEvents = call != nullptr ? call : &CallManagedSendMouseEvents;
}

bool IsWorldPlayingThisFrame()
{
    return g_WorldPlayingThisFrame;
}

bool IsRenderingEnabled()
{
    return true;
}

bool IsFrameBegun()
{
    return g_FrameBegun;
}

bool IsPresentPending()
{
    return g_PresentPending;
}

void ResetPresentState()
{
    g_FrameBegun = false;
    g_PresentPending = false;
}

int GetTargetFrameRate()
{
    return g_TargetFrameRate;
}

void SetTargetFrameRate(int framesPerSecond)
{
    g_TargetFrameRate = framesPerSecond;
}

float ComputeFramePacingRate(int vSyncCount, int maxVSyncCount, float refreshRate, int targetFrameRate)
{
    if (vSyncCount != 0 && maxVSyncCount >= vSyncCount)
        return 0.0f;
    float rate;
    if (vSyncCount > 0)
        rate = (refreshRate > 0.0f ? refreshRate : kDefaultRefreshRate) / static_cast<float>(vSyncCount);
    else
        rate = static_cast<float>(targetFrameRate);
    if (!(rate > 0.0f) || rate > kMaximumPacingRate)
        rate = kMaximumPacingRate;
    return rate;
}

float GetFramePacingRate()
{
    const QualitySettings* quality = GetQualitySettingsOrNull();
    const int vSyncCount = quality != nullptr ? quality->GetCurrent().vSyncCount : 0;
    const GraphicsCaps* caps = GetGraphicsCaps();
    const int maxVSyncCount = caps != nullptr ? caps->maxVSyncCount : 0;
    const ScreenManager* screen = GetScreenManager();
    const float refreshRate = screen != nullptr ? static_cast<float>(screen->GetCurrentResolution().refreshRate) : 0.0f;
    return ComputeFramePacingRate(vSyncCount, maxVSyncCount, refreshRate, g_TargetFrameRate);
}

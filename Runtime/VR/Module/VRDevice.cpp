#include "Runtime/VR/Module/VRDevice.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/PlayerLoopHooks.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/VR/Module/EyeTextureManager.h"
#include "Runtime/VR/Module/TrackingState.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

const char* const kVRRenderScaleTooLargeMessage =
    "The Requested Render Scale: %f, is too large. Not enough memory to allocate Eye Textures. VRSettings.renderScale reverted to %f.";
const char* const kVRViewportScaleWhileRenderingMessage = "Cannot change renderViewportScale while cameras are rendering!";
const char* const kVRAdapterWarningMessage =
    "If your machine has multiple graphics adapters, Zanth may have created a WindowContext on the wrong adapter. If you experience a black screen when playing, please restart the Editor.";

const char* const kVRAudioOutputFailedMessage = "VR: Error setting active audio output driver.  Falling back to default.";
const char* const kVRWindowRecreateFailedMessage =
    "Could not recreate Oculus VR window because GfxDevice is in an invalid state (device lost)";

namespace
{
VRDevice* g_InstalledDevice = nullptr;

const int kFixedStepPosition = 39;
const int kEarlyUpdatePosition = 26;
const float kScaleEpsilon = 1e-6f;
const uint32_t kIdleSleepMicroseconds = 100000;
// The player's pause states a device asks for.
const int kPauseResume = 0;
const int kPauseRequested = 1;

int32_t FloatBits(float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

void Warn(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeWarning, 0, 0, 0);
}

void FixedUpdateHook()
{
    if (g_InstalledDevice != nullptr && QueryWorldPlayingThisFrame())
        g_InstalledDevice->FixedUpdate();
}
void EarlyUpdateHook()
{
    if (g_InstalledDevice != nullptr)
        g_InstalledDevice->EarlyUpdate();
}
void BeginFrameHook()
{
    if (g_InstalledDevice != nullptr)
        g_InstalledDevice->BeginFrame();
}
void EndFrameHook()
{
    if (g_InstalledDevice != nullptr)
        g_InstalledDevice->EndFrame();
}
void PostPresentHook()
{
    if (g_InstalledDevice != nullptr)
        g_InstalledDevice->PostPresent();
}
void RenderThreadEventHandler(int event, int data)
{
    if (g_InstalledDevice != nullptr)
        g_InstalledDevice->OnRenderThreadEvent(event, data);
}

int32_t TransformInstanceIDOf(const Camera& camera)
{
    GameObject* gameObject = camera.GetGameObject();
    Component* transform = gameObject != nullptr ? gameObject->FindComponentOfType(g_TransformClassRecord) : nullptr;
    return transform != nullptr ? transform->GetInstanceID() : 0;
}

const char* NodeNameOfEye(int eye)
{
    static const char* const names[6] = {"HMD1_LeftEye", "HMD1_RightEye", "HMD1_CenterEye", "HMD1_CenterEye", "HMD1_LeftHand", "HMD1_Righthand"};
    return eye >= 0 && eye < 6 ? names[eye] : "";
}
} // namespace

int SaveScreenOrientation()
{
    const ScreenManager* screen = GetScreenManagerIfAny();
    if (screen == nullptr)
        return 0;
    return screen->GetRequestedOrientation() != 0 ? screen->GetRequestedOrientation() : screen->GetScreenOrientation();
}

void ApplyScreenOrientation(int orientation)
{
    ScreenManager* screen = GetScreenManagerIfAny();
    if (screen != nullptr && (screen->GetRequestedOrientation() != orientation || screen->GetScreenOrientation() != orientation))
        screen->RequestOrientation(orientation);
}

VRDevice* GetInstalledVRDevice()
{
    return g_InstalledDevice;
}

VRDevice::VRDevice(const VRDeviceDescriptor& descriptor) : m_Descriptor(descriptor)
{
    std::memset(&m_Info, 0, sizeof(m_Info));
    m_SavedOrientation = SaveScreenOrientation();
}

VRDevice::~VRDevice()
{
    if (g_InstalledDevice == this)
        ClearHooks();
    DestroySplash();
}

bool VRDevice::Initialize(bool enable)
{
    if (m_Descriptor.initialize != nullptr && !m_Descriptor.initialize(&m_Info))
        return false;
    m_Enabled = enable;
    if (m_Info.tracksNodes != 0 && m_Tracking == nullptr)
    {
        m_Tracking = ZANTH_NEW(TrackingState, kMemVR)();
        m_Tracking->Init(&m_Info);
    }
    InstallHooks();
    UpdateAudioOutput();
    ApplyScreenOrientation(kVRScreenOrientation);
    return true;
}

void VRDevice::Activate()
{
    if (m_Tracking != nullptr)
        m_Tracking->RestoreTransforms();
    m_Present = m_Descriptor.isPresent != nullptr && m_Descriptor.isPresent();
    m_MirrorToScreen = true;
    SetRenderScale(1.0f);
    SetRenderViewportScale(1.0f);
    m_FrameCount = 0;
    if (!m_Enabled || !m_Present)
        return;
    if (m_Descriptor.checkAdapter != nullptr && m_AdapterWarning)
        Warn(kVRAdapterWarningMessage);
    SendRenderThreadEvent(kVRRenderActivate, 0);
    WaitForRenderThread();
    if (m_Info.refreshInfo != nullptr)
        m_Info.refreshInfo(&m_Info);
    const PlayerSettings* player = GetPlayerSettingsPtr();
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (player != nullptr && player->m_StereoRenderingPath == 2 && caps != nullptr && caps->has2DArrayTextures)
        m_Info.eyeTextureDesc.alwaysCopy = 1;
    SendMainThreadEvent(kVRMainActivate, 0);
    const bool created = CreateEyeTextures();
    m_Active = true;
    if (!created)
        Deactivate();
}

void VRDevice::Deactivate()
{
    if (m_Tracking != nullptr)
        m_Tracking->RestoreTransforms();
    ReleaseEyeTextures();
    if (GetGfxDevice() != nullptr && m_Active)
    {
        SendRenderThreadEvent(kVRRenderDeactivate, 0);
        WaitForRenderThread();
        SendMainThreadEvent(kVRMainDeactivate, 0);
        m_Active = false;
    }
    m_RenderingToHeadset = true;
}

void VRDevice::Shutdown()
{
    ClearHooks();
    DestroySplash();
    Deactivate();
    if (GetGfxDevice() != nullptr)
    {
        if (m_Info.renderThreadEvent != nullptr)
            SendRenderThreadEvent(kVRRenderShutdown, 0);
        WaitForRenderThread();
    }
    if (m_Tracking != nullptr)
    {
        ZANTH_DELETE(m_Tracking, kMemVR);
        m_Tracking = nullptr;
    }
    if (m_EyeTextures != nullptr)
    {
        m_EyeTextures->ReleaseTextures();
        m_EyeTextures->FreeRing();
        ZANTH_DELETE(m_EyeTextures, kMemVR);
        m_EyeTextures = nullptr;
    }
    SendMainThreadEvent(kVRMainShutdown, 0);
    ApplyScreenOrientation(m_SavedOrientation);
    if (AudioInterface* audio = GetAudioInterface())
        audio->SetActiveOutputDriver(nullptr);
}

void VRDevice::UpdateAudioOutput()
{
    AudioInterface* audio = GetAudioInterface();
    if (audio == nullptr || audio->IsAudioDisabled())
        return;
    if (m_Descriptor.getAudioOutputId != nullptr)
    {
        const uint8_t* id = m_Descriptor.getAudioOutputId();
        if (audio->SetActiveOutputDriver(reinterpret_cast<const SoundKit::GUID*>(id)))
        {
            if (id != nullptr)
                std::memcpy(m_AudioOutputId, id, sizeof(m_AudioOutputId));
            else
                std::memset(m_AudioOutputId, 0, sizeof(m_AudioOutputId));
        }
        else
            Warn(kVRAudioOutputFailedMessage);
    }
    if (m_Descriptor.getAudioInputId != nullptr)
    {
        const uint8_t* id = m_Descriptor.getAudioInputId();
        audio->SetPreferredRecordDevice(reinterpret_cast<const SoundKit::GUID*>(id));
        if (id != nullptr)
            std::memcpy(m_AudioInputId, id, sizeof(m_AudioInputId));
        else
            std::memset(m_AudioInputId, 0, sizeof(m_AudioInputId));
    }
}

bool VRDevice::AudioIdsChanged() const
{
    const uint8_t zeros[16] = {};
    auto differs = [&](const uint8_t* (*entry)(), const uint8_t* stored) {
        if (entry == nullptr)
            return false;
        const uint8_t* id = entry();
        return std::memcmp(id != nullptr ? id : zeros, stored, 16) != 0;
    };
    return differs(m_Descriptor.getAudioOutputId, m_AudioOutputId) || differs(m_Descriptor.getAudioInputId, m_AudioInputId);
}

void VRDevice::SetEnabled(bool enable)
{
    if (enable == m_Enabled)
        return;
    m_Enabled = enable;
    if (enable)
        Activate();
    else
        Deactivate();
}

bool VRDevice::QuitRequested()
{
    return m_Active && m_Info.quitQuery != nullptr && m_Info.quitQuery();
}

void VRDevice::UpdatePresence()
{
    if (!m_Active || m_Info.pauseQuery == nullptr)
        return;
    const bool pause = PauseQueryResult();
    const PlayerSettings* player = GetPlayerSettingsPtr();
    const bool runInBackground = player != nullptr && player->runInBackground;
    if (!runInBackground || m_Info.pauseInBackground != 0)
    {
        if (!m_PausedByDevice && pause)
        {
            m_PausedByDevice = true;
            RequestPlayerPause(kPauseRequested);
        }
        else if (m_PausedByDevice)
        {
            if (pause)
            {
                if (m_Info.idleWhilePaused != nullptr)
                    m_Info.idleWhilePaused();
                else
                    usleep(kIdleSleepMicroseconds);
            }
            else
            {
                // Resumed while the flag still stands: the resume is this device's own.
                RequestPlayerPause(kPauseResume);
                m_PausedByDevice = false;
            }
        }
        return;
    }
    if (pause && m_RenderingToHeadset)
    {
        ClearScreen();
        m_RenderingToHeadset = false;
        ReleaseEyeTextures();
    }
    else if (!pause && !m_RenderingToHeadset)
    {
        CreateEyeTextures();
        m_RenderingToHeadset = true;
    }
}

void VRDevice::UpdateConnection()
{
    if (m_Info.restartQuery != nullptr && m_Info.restartQuery())
    {
        Deactivate();
        Activate();
    }
    const bool wasPresent = m_Present;
    m_Present = m_Descriptor.isPresent != nullptr && m_Descriptor.isPresent();
    if (wasPresent && !m_Present)
        std::memset(m_Info.modelName, 0, sizeof(m_Info.modelName));
    else if (!wasPresent && m_Present && m_Info.refreshInfo != nullptr)
        m_Info.refreshInfo(&m_Info);
    if (!m_Present)
    {
        if (m_Active)
            Deactivate();
        if (m_Enabled)
            m_NeedsReload = true;
    }
}

bool VRDevice::ConsumeReloadRequest()
{
    if (!m_Present || !m_NeedsReload)
        return false;
    m_NeedsReload = false;
    return true;
}

void VRDevice::EarlyUpdate()
{
    if (!m_Active)
        return;
    SendMainThreadEvent(kVRMainEarlyUpdate, static_cast<int32_t>(m_FrameCount));
    if (m_Tracking != nullptr)
    {
        m_Tracking->UpdateNodes();
        TrackCameras();
        m_Tracking->UpdateControllers();
    }
    if (m_Descriptor.getAudioOutputId != nullptr && m_Descriptor.getAudioInputId != nullptr && AudioIdsChanged())
        UpdateAudioOutput();
}

void VRDevice::FixedUpdate()
{
    if (m_Active)
        SendMainThreadEvent(kVRMainFixedUpdate, 0);
}

void VRDevice::BeginFrame()
{
    if (!m_Active)
        return;
    if (m_ClearRequested)
    {
        ClearScreen();
        m_ClearRequested = false;
    }
    SendRenderThreadEvent(kVRRenderBeginFrame, static_cast<int32_t>(m_FrameCount));
    if (m_Info.syncMode == 2 && m_PendingFence != 0)
    {
        if (GfxDevice* device = GetGfxDevice())
            device->WaitOnCPUFence(m_PendingFence);
        m_PendingFence = 0;
    }
    SendMainThreadEvent(kVRMainBeginFrame, static_cast<int32_t>(m_FrameCount));
    if (m_ReallocateEyeTextures)
    {
        if (m_RenderingToHeadset)
        {
            ReleaseEyeTextures();
            if (!CreateEyeTextures())
                Deactivate();
        }
        m_ReallocateEyeTextures = false;
    }
    if (m_EyeTextures != nullptr)
        m_EyeTextures->SelectSet(m_FrameCount);
    if (m_Tracking != nullptr)
    {
        m_Tracking->UpdateNodes();
        TrackCameras();
    }
    SendMainThreadEvent(kVRMainEndOfBeginFrame, 0);
}

void VRDevice::EndFrame()
{
    if (!m_Active)
        return;
    if (m_EyeTextures != nullptr)
        m_EyeTextures->ResolveToTarget(m_ViewportScale);
    SendRenderThreadEvent(kVRRenderEndFrame, static_cast<int32_t>(m_FrameCount));
    if (m_Info.syncMode == 1)
        WaitForRenderThread();
    SendMainThreadEvent(kVRMainEndFrame, static_cast<int32_t>(m_FrameCount));
    m_BetweenFrames = true;
}

void VRDevice::PostPresent()
{
    if (!m_Active)
        return;
    SendRenderThreadEvent(kVRRenderAfterPresent, static_cast<int32_t>(m_FrameCount));
    SendMainThreadEvent(kVRMainAfterPresent, static_cast<int32_t>(m_FrameCount));
    if (m_Info.syncMode == 2)
        if (GfxDevice* device = GetGfxDevice())
            m_PendingFence = device->InsertCPUFence();
    ++m_FrameCount;
}

void VRDevice::SetRenderScale(float scale)
{
    if (std::fabs(m_RenderScale - scale) <= kScaleEpsilon)
        return;
    if (m_EyeTextures != nullptr && !m_EyeTextures->GetRing().empty())
    {
        const RenderTexture* first = m_EyeTextures->GetRing()[0].textures[0];
        if (first != nullptr && m_EyeTextures->EstimateTextureMemory(first, scale) <= 0)
        {
            char message[512];
            std::snprintf(message, sizeof(message), kVRRenderScaleTooLargeMessage, scale, m_RenderScale);
            Warn(message);
            return;
        }
    }
    m_RenderScale = scale;
    if (m_Active)
    {
        SendMainThreadEvent(kVRMainRenderScaleChanged, FloatBits(scale));
        m_ReallocateEyeTextures = true;
    }
}

void VRDevice::SetRenderViewportScale(float scale)
{
    if (!m_BetweenFrames)
    {
        EmitLogMessage(kVRViewportScaleWhileRenderingMessage, 0, "", 0, kLogModeError, 0, 0, 0);
        return;
    }
    const float clamped = scale < 0.0f ? 0.0f : (scale > 1.0f ? 1.0f : scale);
    if (std::fabs(m_ViewportScale - clamped) > kScaleEpsilon)
        m_ViewportScale = clamped;
}

void VRDevice::SetupEyeRendering(Camera& camera, int eye, int stereoMode)
{
    if (!m_Active)
        return;
    if (m_BetweenFrames)
    {
        SendMainThreadEvent(kVRMainFirstEyeRenderScale, FloatBits(m_RenderScale));
        SendMainThreadEvent(kVRMainFirstEyeFrame, static_cast<int32_t>(m_FrameCount));
        SendRenderThreadEvent(kVRRenderFirstEyeRenderScale, FloatBits(m_RenderScale));
        SendRenderThreadEvent(kVRRenderFirstEyeFrame, static_cast<int32_t>(m_FrameCount));
        m_BetweenFrames = false;
    }
    m_CurrentEye = eye;
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr)
        device->SetStereoActiveEye(eye);
    if (m_Info.eyeTextureDesc.ringSize > 0)
    {
        if (m_EyeTextures != nullptr)
            camera.SetTargetBuffers(m_EyeTextures->GetEyeTexture(eye));
    }
    else if (WantsStereoBackBuffer() && device != nullptr)
        device->SetStereoTarget(eye == 1);
    camera.SetNormalizedViewportRect(GetEyeViewport(camera.GetNormalizedViewportRect(), eye, stereoMode));
}

void VRDevice::EndEyeRendering(Camera& camera, int data)
{
    (void)camera;
    if (!m_Active)
        return;
    m_CurrentEye = -1;
    if (GfxDevice* device = GetGfxDevice())
        device->SetStereoActiveEye(0);
    SendRenderThreadEvent(kVRRenderEndEye, data);
}

Rectf VRDevice::GetEyeViewport(const Rectf& rect, int eye, int stereoMode) const
{
    const bool doubleWide = m_EyeTextures != nullptr && m_EyeTextures->GetCurrentLayout() == kVREyeTextureDoubleWide;
    const bool sharedTarget = !WantsStereoBackBuffer() && m_Info.eyeTextureDesc.ringSize <= 0;
    if (doubleWide || sharedTarget)
    {
        const float s = (stereoMode == 1 ? 1.0f : 0.5f) * m_ViewportScale;
        const float offset = stereoMode == 1 ? 0.0f : static_cast<float>(eye) * 0.5f;
        return Rectf(rect.x * s + offset, rect.y * m_ViewportScale, rect.width * s, rect.height * m_ViewportScale);
    }
    if (m_Info.hasViewportRect != 0)
        return Rectf(m_Info.viewportRect[0], m_Info.viewportRect[1], m_Info.viewportRect[2], m_Info.viewportRect[3]);
    return Rectf(rect.x * m_ViewportScale, rect.y * m_ViewportScale, rect.width * m_ViewportScale, rect.height * m_ViewportScale);
}

Matrix4x4f VRDevice::GetStereoViewMatrix(const Camera& camera, int eye) const
{
    if (m_Tracking != nullptr)
        return m_Tracking->GetNodeViewMatrix(NodeNameOfEye(eye), TransformInstanceIDOf(camera));
    // From the transform: while the eyes render, the camera's own view is the previous eye's.
    Matrix4x4f view;
    camera.CalculateWorldToCameraMatrix(view);
    if (eye == 2)
        return view;
    float x = (eye == 0 ? 0.5f : -0.5f) * camera.GetStereoSeparation();
    if (m_Info.negateEyeOffsets != 0)
        x = -x;
    Matrix4x4f offset;
    offset.MakeTranslation(Vector3f(x, 0.0f, 0.0f));
    Matrix4x4f result;
    MultiplyMatrices4x4(offset, view, result);
    return result;
}

Matrix4x4f VRDevice::GetStereoProjectionMatrix(const Camera& camera, int eye) const
{
    const float nearClip = camera.GetNear();
    const float farClip = camera.GetFar();
    Matrix4x4f projection;
    if (m_Info.projectionQuery != nullptr && m_Info.projectionQuery(eye, nearClip, farClip, projection.m_Data))
        return projection;
    const float fov = HasFieldOfView() ? GetFieldOfView() : camera.GetFieldOfView();
    // While an eye renders, the camera's rectangle is already that eye's viewport (the eye set-up
    // made it so): taking the eye viewport of it again would halve a double-wide eye's aspect.
    const float aspect = m_CurrentEye >= 0 && !(m_Active && m_Info.hasEyeAspect != 0)
                             ? EyeViewportAspect(camera.GetNormalizedViewportRect())
                             : GetEyeAspect(camera.GetNormalizedViewportRect(), eye, 0);
    projection.MakePerspective(fov, aspect, nearClip, farClip);
    return projection;
}

void VRDevice::SetMirrorToScreen(bool mirror)
{
    if (mirror == m_MirrorToScreen)
        return;
    m_MirrorToScreen = mirror;
    m_ClearRequested = true;
    if (m_Active)
        SendMainThreadEvent(kVRMainMirrorToScreen, mirror ? 1 : 0);
}

Vector3f VRDevice::GetNodePosition(const std::string& name) const
{
    return m_Tracking != nullptr && m_Active ? m_Tracking->GetNodePosition(name, 0) : Vector3f(0.0f, 0.0f, 0.0f);
}

Quaternionf VRDevice::GetNodeRotation(const std::string& name) const
{
    return m_Tracking != nullptr && m_Active ? m_Tracking->GetNodeRotation(name, 0) : Quaternionf::kIdentity;
}

void VRDevice::GetNodeNames(std::vector<std::string>& names) const
{
    if (m_Tracking != nullptr)
        m_Tracking->GetNodeNames(names);
}

const char* VRDevice::GetNodeNameOfIndex(int index)
{
    return NodeNameOfEye(index);
}

float VRDevice::GetTrackedEyeSeparation(const Camera& camera) const
{
    return m_Tracking != nullptr ? m_Tracking->GetEyeSeparation() : camera.GetStereoSeparation();
}

void VRDevice::GetCullingMatrices(Camera& camera, Matrix4x4f& view, Matrix4x4f& projection)
{
    view = GetStereoViewMatrix(camera, 2);
    const float separation = GetTrackedEyeSeparation(camera);
    const float halfAngle = camera.GetFieldOfView() * 0.5f * (3.14159265358979f / 180.0f);
    const float back = separation * 0.5f / std::tan(halfAngle);

    Vector3f forward(0.0f, 0.0f, back);
    GameObject* gameObject = camera.GetGameObject();
    Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->FindComponentOfType(g_TransformClassRecord)) : nullptr;
    if (transform != nullptr)
    {
        const Vector3f scale = transform->GetLossyScale();
        const Quaternionf rotation = transform->GetRotation();
        const Vector3f axis(rotation.x, rotation.y, rotation.z);
        const Vector3f twice = Cross(axis, forward) * 2.0f;
        forward = forward + twice * rotation.w + Cross(axis, twice);
        forward = Vector3f(forward.x * scale.x, forward.y * scale.y, forward.z * scale.z);
    }
    // The camera steps back along its forward axis: the view takes the opposite step.
    view.Translate(forward);

    const float nearClip = camera.GetNear() + back;
    const float farClip = camera.GetFar() + back;
    if (m_Info.projectionQuery != nullptr && m_Info.projectionQuery(2, nearClip, farClip, projection.m_Data))
        return;
    const float fov = HasFieldOfView() ? GetFieldOfView() : camera.GetFieldOfView();
    projection.MakePerspective(fov, GetEyeAspect(camera.GetNormalizedViewportRect(), 2, 0), nearClip, farClip);
}

int VRDevice::CheckAdapter()
{
    m_AdapterWarning = false;
    const int result = m_Descriptor.checkAdapter != nullptr ? m_Descriptor.checkAdapter() : 0;
    if (result != 0)
        return result;
    m_AdapterWarning = true;
    return 0;
}

std::string VRDevice::GetDeviceName() const
{
    return std::string(m_Descriptor.name, strnlen(m_Descriptor.name, sizeof(m_Descriptor.name)));
}

std::string VRDevice::GetDeviceModel() const
{
    return std::string(m_Info.modelName, strnlen(m_Info.modelName, sizeof(m_Info.modelName)));
}

void VRDevice::OnRenderThreadEvent(int event, int data)
{
    if (m_Info.renderThreadEvent == nullptr)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr)
        device->BeforePluginRender();
    m_Info.renderThreadEvent(event, data);
    if (device != nullptr)
        device->AfterPluginRender();
}

void VRDevice::NotifyCameraStereo(bool flag)
{
    if (m_Active)
        SendMainThreadEvent(kVRMainCameraStereo, flag ? 1 : 0);
}

void VRDevice::OnPauseChanged(bool paused)
{
    if (!m_Active)
        return;
    GfxDevice* device = GetGfxDevice();
    if (!paused && device != nullptr && !device->IsValidState())
        EmitLogMessage(kVRWindowRecreateFailedMessage, 0, "", 0, kLogModeLog, 0, 0, 0);
    SendRenderThreadEvent(kVRRenderPauseChanged, paused ? 1 : 0);
}

int VRDevice::GetEyeTextureWidth() const
{
    if (m_Info.eyeTextureDesc.eyeWidth != 0)
        return RoundEyeTexturePixels(static_cast<float>(m_Info.eyeTextureDesc.eyeWidth) * m_RenderScale);
    const ScreenManager* screen = GetScreenManagerIfAny();
    return RoundEyeTexturePixels(static_cast<float>(screen != nullptr ? screen->GetWidth() : 0) * m_RenderScale);
}

int VRDevice::GetEyeTextureHeight() const
{
    if (m_Info.eyeTextureDesc.eyeHeight != 0)
        return RoundEyeTexturePixels(static_cast<float>(m_Info.eyeTextureDesc.eyeHeight) * m_RenderScale);
    const ScreenManager* screen = GetScreenManagerIfAny();
    return RoundEyeTexturePixels(static_cast<float>(screen != nullptr ? screen->GetHeight() : 0) * m_RenderScale);
}

float VRDevice::GetEyeAspect(const Rectf& viewport, int eye, int mode) const
{
    if (m_Active && m_Info.hasEyeAspect != 0)
        return m_Info.eyeAspect;
    return EyeViewportAspect(GetEyeViewport(viewport, eye, mode));
}

float VRDevice::EyeViewportAspect(const Rectf& eyeViewport) const
{
    // A double-wide eye's viewport is a part of the one texture of both eyes, twice the (aligned)
    // eye width wide: taken of the eye width alone, the aspect would squash the picture to half.
    int width = GetEyeTextureWidth();
    if (m_EyeTextures != nullptr && m_EyeTextures->GetCurrentLayout() == kVREyeTextureDoubleWide)
        width = 2 * m_EyeTextures->GetEyeTextureWidth(kVREyeTextureDoubleWide);
    const float height = static_cast<float>(GetEyeTextureHeight()) * eyeViewport.height;
    return height == 0.0f ? 1.0f : static_cast<float>(width) * eyeViewport.width / height;
}

void VRDevice::NotifyOpaquePass(int32_t targetEye, float stereoSeparation, float stereoConvergence, bool mirrorMode)
{
    (void)targetEye;
    (void)stereoSeparation;
    (void)stereoConvergence;
    NotifyCameraStereo(mirrorMode);
}

bool VRDevice::AllowPauseChange(int newState)
{
    return !(m_Active && m_Info.pauseQuery != nullptr && m_PausedByDevice && newState == 0 && m_Splash == nullptr &&
             PauseQueryResult());
}

bool VRDevice::ShouldShowSplash()
{
    const PlayerSettings* player = GetPlayerSettingsPtr();
    if (player != nullptr && player->m_SplashScreen.m_ShowZanthSplashScreen)
        return true;
    return ResolveVRSplashImage() != nullptr;
}

void VRDevice::CreateSplash()
{
    if (m_Splash != nullptr)
        return;
    if (m_SplashFactoryOverride != nullptr)
        m_Splash = m_SplashFactoryOverride();
    else
        m_Splash = ZANTH_NEW(VRSplash, kMemVR)(VRSplashDefaults::kAsyncLoad, VRSplashDefaults::kDuration, kVRSplashBackgroundColor,
                                              VRSplashDefaults::kFollowMode, VRSplashDefaults::kDistance, Vector3f(0.0f, 0.0f, 0.0f));
}

bool VRDevice::ShowSplashImage(int32_t texture, const Vector3f& position, const Vector3f& scale)
{
    if (!m_Active || m_Info.showSplashImage == nullptr)
        return false;
    const float where[3] = {position.x, position.y, position.z};
    const float size[3] = {scale.x, scale.y, scale.z};
    return m_Info.showSplashImage(texture, where, size);
}

void VRDevice::NotifySplashFinished()
{
    if (m_Active && m_Info.splashFinished != nullptr)
        m_Info.splashFinished();
}

void VRDevice::UpdateSplash()
{
    if (m_Splash != nullptr && !m_Splash->Update(m_SplashUpdateArgument))
        DestroySplash();
}

void VRDevice::DrawOcclusionMesh(const Rectf& viewport)
{
    if (!m_Active || m_CurrentEye < 0)
        return;
    // Only a clear of the whole eye: a camera drawing into part of it keeps its picture.
    const bool wholeEye = std::fabs(viewport.x) <= kScaleEpsilon && std::fabs(viewport.y) <= kScaleEpsilon &&
                          std::fabs(viewport.width - m_ViewportScale) <= kScaleEpsilon &&
                          std::fabs(viewport.height - m_ViewportScale) <= kScaleEpsilon;
    if (!wholeEye)
        return;
    if (m_Info.eyeNotification != nullptr)
        m_Info.eyeNotification(m_CurrentEye);
    if (m_Info.hiddenAreaMeshQuery == nullptr)
        return;
    // The graphics device draws one eye at a time (it has no single-pass stereo mode), so the
    // mesh is the current eye's.
    DrawHiddenAreaMeshOfEye(m_CurrentEye);
}

void VRDevice::DrawMirror(Camera* camera)
{
    if (!m_Active)
        return;
    if (camera != nullptr && camera->GetState().m_StereoMirrorMode)
    {
        if (m_EyeTextures != nullptr)
            m_EyeTextures->CopyFirstEyeToSecond();
        EndEyeRendering(*camera, 1);
    }
    if (!m_MirrorToScreen || m_Info.mirrorMode == 0 || m_EyeTextures == nullptr)
        return;
    const Rectf whole(0.0f, 0.0f, 1.0f, 1.0f);
    if (m_MirrorTarget != 0)
    {
        Object* object = Object::FindByInstanceID(static_cast<int32_t>(m_MirrorTarget));
        if (object != nullptr && object->IsDerivedFrom(g_RenderTextureClassRecord))
            m_EyeTextures->DrawMirrorToTexture(1, whole, m_ViewportScale, static_cast<RenderTexture*>(object));
        return;
    }
    const Rectf mirrorRect = m_Info.hasMirrorRect != 0
                                 ? Rectf(m_Info.mirrorRect[0], m_Info.mirrorRect[1], m_Info.mirrorRect[2], m_Info.mirrorRect[3])
                                 : whole;
    m_EyeTextures->DrawMirror(m_Info.mirrorMode, mirrorRect, m_ViewportScale);
}

bool VRDevice::GetSinglePassEyeRect(int eye, const Rectf& rect, Rectf& eyeRect) const
{
    const PlayerSettings* player = GetPlayerSettingsPtr();
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (player == nullptr || player->m_StereoRenderingPath != 1 || caps == nullptr || caps->singlePassStereo == 0)
        return false;
    eyeRect = Rectf((static_cast<float>(eye) + rect.x) * 0.5f, rect.y, rect.width * m_ViewportScale * 0.5f,
                    rect.height * m_ViewportScale);
    return true;
}

bool VRDevice::HandOverSurface(uint32_t nativeTexture, RenderSurfaceBase* surface, bool* outFlag, int option)
{
    int eye = 0;
    int setIndex = 0;
    uint8_t alwaysCopy = 0;
    if (m_EyeTextures == nullptr || !m_EyeTextures->RegisterSurface(surface, eye, setIndex, alwaysCopy))
        return false;
    if (outFlag != nullptr)
        *outFlag = alwaysCopy == 0;
    if (m_Info.handOverSurface == nullptr)
        return false;
    return m_Info.handOverSurface(setIndex, eye, nativeTexture, surface->width, surface->height,
                                  static_cast<int32_t>(surface->flags), m_EyeTextures->GetRingLayout(),
                                  static_cast<int32_t>((surface->flags >> 2) & 1u), 0, option);
}

int VRDevice::NotifySurface(RenderSurfaceBase* surface)
{
    int eye = 0;
    int setIndex = 0;
    if (m_EyeTextures != nullptr && m_EyeTextures->FindSurface(surface, eye, setIndex) && m_Info.notifySurface != nullptr)
        m_Info.notifySurface(setIndex, eye);
    return 0;
}

void VRDevice::SendMainThreadEvent(int event, int data)
{
    if (m_Info.mainThreadEvent != nullptr)
        m_Info.mainThreadEvent(event, data);
}

void VRDevice::SendRenderThreadEvent(int event, int data)
{
    if (GfxDevice* device = GetGfxDevice())
        device->VRDeviceEvent(event, data);
}

void VRDevice::WaitForRenderThread()
{
    if (GfxDevice* device = GetGfxDevice())
        device->WaitOnCPUFence(device->InsertCPUFence());
}

bool VRDevice::CreateEyeTextures()
{
    const PlayerSettings* player = GetPlayerSettingsPtr();
    const bool sRGB = player != nullptr && player->GetColorSpace() == 1;
    const QualitySettings* quality = GetQualitySettingsOrNull();
    int32_t antiAliasing = quality != nullptr ? quality->GetCurrent().antiAliasing : 1;
    if (antiAliasing < 1)
        antiAliasing = 1;
    const int path = player != nullptr ? player->m_StereoRenderingPath : 0;
    const GraphicsCaps* caps = GetGraphicsCaps();
    int32_t layout = kVREyeTextureSeparate;
    if (path == 1 && caps != nullptr)
        layout = caps->singlePassStereo == 0 ? kVREyeTextureSeparate
                                             : (caps->singlePassStereo == 2 ? kVREyeTextureArray : kVREyeTextureDoubleWide);
    else if (path == 2 && caps != nullptr && caps->has2DArrayTextures)
        layout = kVREyeTextureArray;
    if (m_Info.eyeTextureDesc.ringSize < 1)
        return true;
    if (m_Info.eyeTextureDesc.eyeWidth == 0 || m_Info.eyeTextureDesc.eyeHeight == 0)
    {
        const ScreenManager* screen = GetScreenManagerIfAny();
        const uint32_t width = static_cast<uint32_t>(static_cast<float>(screen != nullptr ? screen->GetWidth() : 0) * 0.5f);
        const uint32_t height = static_cast<uint32_t>(screen != nullptr ? screen->GetHeight() : 0);
        // The player loads the device before its window has a size: eyes that follow the screen
        // wait for the first frame rather than failing as textures of no pixels.
        if (width == 0 || height == 0)
        {
            m_ReallocateEyeTextures = true;
            return true;
        }
        m_Info.eyeTextureDesc.eyeWidth = width;
        m_Info.eyeTextureDesc.eyeHeight = height;
    }
    if (m_EyeTextures == nullptr)
    {
        m_EyeTextures = ZANTH_NEW(EyeTextureManager, kMemVR)();
        m_EyeTextures->Init();
    }
    m_EyeTextures->Configure(layout, sRGB, antiAliasing);
    m_EyeTextures->SetDescriptor(m_Info.eyeTextureDesc);
    const bool result = m_EyeTextures->AllocateEyeTextures(m_RenderScale);
    WaitForRenderThread();
    return result;
}

void VRDevice::ReleaseEyeTextures()
{
    if (m_EyeTextures == nullptr || !m_EyeTextures->ReleaseTextures())
        return;
    WaitForRenderThread();
    m_EyeTextures->FreeRing();
    ZANTH_DELETE(m_EyeTextures, kMemVR);
    m_EyeTextures = nullptr;
}

void VRDevice::TrackCameras()
{
    RenderManager* cameras = GetCameraManager();
    if (m_Tracking == nullptr || cameras == nullptr || !GetPlayingFlag())
        return;
    const std::string centerEye = kVRCenterEyeNodeName;
    for (const dynamic_array<int32_t>* list : {&cameras->GetTextureCameras(), &cameras->GetScreenCameras()})
        for (const int32_t cameraID : *list)
        {
            Object* object = Object::FindByInstanceID(cameraID);
            if (object == nullptr || !object->IsDerivedFrom(g_CameraClassRecord))
                continue;
            Camera& camera = *static_cast<Camera*>(object);
            // A camera of no eye keeps its own pose; GetStereoEnabled already asks for one.
            if (!camera.GetStereoEnabled())
                continue;
            const int32_t transformID = TransformInstanceIDOf(camera);
            Object* found = transformID != 0 ? Object::FindByInstanceID(transformID) : nullptr;
            if (found == nullptr)
                continue;
            Transform& transform = *static_cast<Transform*>(found);
            m_Tracking->RegisterTransform(transformID);
            transform.SetLocalPosition(m_Tracking->GetNodePosition(centerEye, transformID));
            transform.SetLocalRotation(m_Tracking->GetNodeRotation(centerEye, transformID));
        }
}

void VRDevice::InstallHooks()
{
    g_InstalledDevice = this;
    SetPlayerLoopHook(kFixedStepPosition, &FixedUpdateHook);
    SetPlayerLoopHook(kEarlyUpdatePosition, &EarlyUpdateHook);
    g_PlayerLoopHooks.subHook8 = &BeginFrameHook;
    g_PlayerLoopHooks.subHook9 = &EndFrameHook;
    g_PlayerLoopHooks.subHook1 = &PostPresentHook;
    SetVRDeviceEventHandler(&RenderThreadEventHandler);
}

void VRDevice::ClearHooks()
{
    if (g_InstalledDevice != this)
        return;
    SetPlayerLoopHook(kFixedStepPosition, nullptr);
    SetPlayerLoopHook(kEarlyUpdatePosition, nullptr);
    g_PlayerLoopHooks.subHook8 = nullptr;
    g_PlayerLoopHooks.subHook9 = nullptr;
    g_PlayerLoopHooks.subHook1 = nullptr;
    SetVRDeviceEventHandler(nullptr);
    g_InstalledDevice = nullptr;
}

void VRDevice::DrawHiddenAreaMeshOfEye(int eye)
{
    const float* vertices = nullptr;
    const int32_t* indices = nullptr;
    int32_t count = 0;
    if (m_Info.hiddenAreaMeshQuery(eye, &vertices, &indices, &count) && vertices != nullptr && indices != nullptr)
        EyeTextureManager::DrawHiddenAreaMesh(vertices, indices, count);
}

bool VRDevice::PauseQueryResult()
{
    // The headset is taken as worn while the splash runs, so the first scene's load goes on.
    return m_Splash == nullptr && m_Info.pauseQuery != nullptr && m_Info.pauseQuery();
}

void VRDevice::DestroySplash()
{
    if (m_Splash != nullptr)
    {
        ZANTH_DELETE(m_Splash, kMemVR);
        m_Splash = nullptr;
    }
}

void VRDevice::ClearScreen()
{
    if (GfxDevice* device = GetGfxDevice())
    {
        const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        device->Clear(7, black, 1.0f, 0);
    }
}

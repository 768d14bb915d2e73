#pragma once
// The engine's one live VR device: the adapter between the engine (cameras, the player loop, the
// graphics device, pausing) and the VR plug-in that drives the headset, reached only through the
// plug-in's descriptor and the information block it fills. The VR module creates, initialises,
// activates and destroys it; the rest of the engine calls it through VRDeviceInterface.
//
// Main thread; the render-thread events reach OnRenderThreadEvent on the thread that owns the
// graphics device.

#include "Runtime/Math/Rect.h"
#include "Runtime/VR/Module/VRPluginInterface.h"
#include "Runtime/VR/Module/VRSplash.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <string>
#include <vector>

class EyeTextureManager;
class RenderTexture;
class TrackingState;

// Messages of the device and its render settings.
extern const char* const kVRRenderScaleTooLargeMessage;
extern const char* const kVRViewportScaleWhileRenderingMessage;
extern const char* const kVRAdapterWarningMessage;
extern const char* const kVRAudioOutputFailedMessage;
extern const char* const kVRWindowRecreateFailedMessage;

// The screen orientation to keep while the device runs, and the pair that saves and restores it.
enum { kVRScreenOrientation = 3 };
int SaveScreenOrientation();
void ApplyScreenOrientation(int orientation);

class VRDevice : public VRDeviceInterface
{
public:
    explicit VRDevice(const VRDeviceDescriptor& descriptor);
    ~VRDevice() override;

    // --- Lifecycle (the module's) ---
    // False when the plug-in refuses; then installs the device's player-loop hooks.
    bool Initialize(bool enable);
    // Rendering to the headset starts when the device is enabled and the headset present; the eye
    // textures are made then, and a failure deactivates at once.
    void Activate();
    void Deactivate();
    // Hooks cleared, deactivated, tracking and eye textures destroyed, the plug-in told last.
    void Shutdown();
    void SetEnabled(bool enable);
    bool QuitRequested();
    void UpdatePresence();
    // Makes the plug-in's audio output (and input) device the audio module's, when both exist.
    void UpdateAudioOutput();
    bool AudioIdsChanged() const;
    // Headset gone and back: true once when the device should be loaded again by its own name.
    void UpdateConnection();
    bool ConsumeReloadRequest();

    // --- Per-frame hooks ---
    void EarlyUpdate();
    void FixedUpdate();
    void BeginFrame();
    void EndFrame();
    void PostPresent();

    // --- Render settings ---
    // Refused with a warning when the eye textures would not fit at the scale.
    void SetRenderScale(float scale);
    float GetRenderScale() const { return m_RenderScale; }
    // Refused with an error while cameras render the current frame; clamped to 0-1.
    void SetRenderViewportScale(float scale);
    float GetRenderViewportScale() const { return m_ViewportScale; }

    // --- What scripts reach (no binding registers these by default) ---
    void SetMirrorToScreen(bool mirror);
    bool GetMirrorToScreen() const { return m_MirrorToScreen; }
    void SetMirrorTarget(uint32_t target) { m_MirrorTarget = target; }
    float GetInfoFloat104() const { return m_Active ? m_Info.value104 : 0.0f; }
    float GetInfoFloat160() const { return m_Active ? m_Info.value160 : 0.0f; }
    int32_t GetInfoWord180() const { return m_Active ? m_Info.value180 : 0; }
    // The plug-in's main-thread entry with the two words, active or not.
    void SendEvent(int32_t event, int32_t data) { SendMainThreadEvent(event, data); }
    Vector3f GetNodePosition(const std::string& name) const;
    Quaternionf GetNodeRotation(const std::string& name) const;
    void GetNodeNames(std::vector<std::string>& names) const;
    static const char* GetNodeNameOfIndex(int index);
    float GetTrackedEyeSeparation(const Camera& camera) const;
    void SetPausedByDevice(bool paused) { m_PausedByDevice = paused; }
    uint32_t GetMirrorTarget() const { return m_MirrorTarget; }

    // --- Camera rendering ---
    void SetupEyeRendering(Camera& camera, int eye, int stereoMode);
    void EndEyeRendering(Camera& camera, int data);
    // The eye's part of a normalised viewport rectangle.
    Rectf GetEyeViewport(const Rectf& rect, int eye, int stereoMode) const;
    Matrix4x4f GetStereoViewMatrix(const Camera& camera, int eye) const;
    Matrix4x4f GetStereoProjectionMatrix(const Camera& camera, int eye) const;

    // --- Queries ---
    int CheckAdapter();
    bool GetDescriptorFlag() const { return m_Active && m_Descriptor.flag261 != 0; }
    bool UsesHeadsetCulling() const { return m_Active && m_Info.noHeadsetCulling == 0; }
    bool WantsStereoBackBuffer() const { return m_Descriptor.stereoBackBuffer != 0; }
    bool GetFlag136() const { return m_Active && m_Info.flag136 != 0; }
    uint64_t GetFirstNativeValue() const { return m_Info.firstNativeValue; }
    uint64_t GetSecondNativeValue() const { return m_Info.secondNativeValue; }
    bool HasPauseQuery() const { return m_Active && m_Info.pauseQuery != nullptr; }
    std::string GetDeviceName() const;
    std::string GetDeviceModel() const;
    void OnRenderThreadEvent(int event, int data);
    void NotifyCameraStereo(bool flag);
    // The player paused (true) or resumed; the plug-in hears it on the render thread. A resume onto
    // a lost graphics device is logged, since the headset's window cannot be made again on it.
    void OnPauseChanged(bool paused);

    bool IsRenderingToHeadset() const { return m_RenderingToHeadset; }
    bool IsPresent() const { return m_Present; }
    bool IsEnabled() const { return m_Enabled; }
    bool IsPausedByDevice() const { return m_PausedByDevice; }
    uint32_t GetFrameCount() const { return m_FrameCount; }
    const VRDeviceInfo& GetInfo() const { return m_Info; }
    const VRDeviceDescriptor& GetDescriptor() const { return m_Descriptor; }
    EyeTextureManager* GetEyeTextures() const { return m_EyeTextures; }
    TrackingState* GetTracking() const { return m_Tracking; }

    // --- VRDeviceInterface ---
    void InvalidateEyeTextures() override { m_ReallocateEyeTextures = true; }
    bool IsDeviceActive() const override { return m_Active; }
    bool HasFieldOfView() const override { return m_Active && m_Info.hasFieldOfView != 0; }
    float GetFieldOfView() const override { return m_Info.fieldOfView; }
    Matrix4x4f GetEyeViewMatrix(const Camera& camera, int eye) const override { return GetStereoViewMatrix(camera, eye); }
    Matrix4x4f GetEyeProjectionMatrix(const Camera& camera, int eye) const override
    {
        return GetStereoProjectionMatrix(camera, eye);
    }
    bool HasEyeSeparation() const override { return m_Active && m_Info.hasEyeSeparation != 0; }
    // Whatever the headset reports.
    float GetEyeSeparation() const override { return 0.064f; }
    int GetEyeTextureWidth() const override;
    int GetEyeTextureHeight() const override;
    float GetEyeAspect(const Rectf& viewport, int eye, int mode) const override;
    void BeginEye(Camera& camera, int eye, int mode) override { SetupEyeRendering(camera, eye, mode); }
    void EndEye(Camera& camera, int eye) override
    {
        (void)eye;
        EndEyeRendering(camera, 0);
    }
    // One cull for both eyes: the centre eye moved back until its frustum holds both eyes' frusta.
    void GetCullingMatrices(Camera& camera, Matrix4x4f& view, Matrix4x4f& projection) override;
    void NotifyOpaquePass(int32_t targetEye, float stereoSeparation, float stereoConvergence, bool mirrorMode) override;
    bool RequestsStereoOutput() const override { return WantsStereoBackBuffer(); }
    bool AllowPauseChange(int newState) override;
    void SetPaused(bool paused) override { OnPauseChanged(paused); }
    void DrawOcclusionMesh(const Rectf& viewport) override;
    void DrawMirror(Camera* camera) override;
    bool GetSinglePassEyeRect(int eye, const Rectf& rect, Rectf& eyeRect) const override;
    // An eye texture's surface, handed over by the graphics device: the plug-in may provide its
    // storage (true). The out flag, when given, tells whether the eye is drawn straight into it.
    bool HandOverSurface(uint32_t nativeTexture, RenderSurfaceBase* surface, bool* outFlag, int option) override;
    int NotifySurface(RenderSurfaceBase* surface) override;
    // The splash: wanted when the player settings show the splash screen or name a VR splash image.
    bool ShouldShowSplash() override;
    void CreateSplash() override;
    bool ShowSplashImage(int32_t texture, const Vector3f& position, const Vector3f& scale) override;
    void NotifySplashFinished() override;
    // One frame of the splash; it is destroyed once it has finished.
    void UpdateSplash();
    // What makes the splash in place of the engine's, and the word its update passes on.
    void SetSplashOverrides(VRSplash* (*factory)(), VRSplashObserver observer)
    {
        m_SplashFactoryOverride = factory;
        m_SplashUpdateArgument = observer;
    }
    VRSplash* GetSplash() const { return m_Splash; }

private:
    void SendMainThreadEvent(int event, int data);
    void SendRenderThreadEvent(int event, int data);
    void WaitForRenderThread();
    bool CreateEyeTextures();
    void ReleaseEyeTextures();
    // With tracking, while the world plays: every listed camera that renders to the headset's eyes
    // has its transform registered with the tracking state and moved to the centre eye's pose.
    void TrackCameras();
    // Pixel width over height of an eye viewport of the eye textures.
    float EyeViewportAspect(const Rectf& eyeViewport) const;
    void InstallHooks();
    void ClearHooks();
    bool PauseQueryResult();
    void ClearScreen();
    void DrawHiddenAreaMeshOfEye(int eye);
    void DestroySplash();

    VRDeviceDescriptor m_Descriptor;
    VRDeviceInfo m_Info;
    TrackingState* m_Tracking = nullptr;
    EyeTextureManager* m_EyeTextures = nullptr;
    // Owned; only while the first scene waits behind it.
    VRSplash* m_Splash = nullptr;
    VRSplash* (*m_SplashFactoryOverride)() = nullptr;
    VRSplashObserver m_SplashUpdateArgument = nullptr;

    bool m_Enabled = false;
    bool m_Present = false;
    bool m_NeedsReload = false;
    bool m_Active = false;
    bool m_RenderingToHeadset = true;
    bool m_ClearRequested = false;
    bool m_MirrorToScreen = true;
    bool m_ReallocateEyeTextures = false;
    bool m_PausedByDevice = false;
    bool m_AdapterWarning = false;
    // From the end of a frame until the first eye of the next one is set up.
    bool m_BetweenFrames = true;

    uint32_t m_MirrorTarget = 0;
    int m_SavedOrientation = 0;
    // The audio device ids last applied.
    uint8_t m_AudioOutputId[16] = {};
    uint8_t m_AudioInputId[16] = {};
    float m_RenderScale = 1.0f;
    float m_ViewportScale = 1.0f;
    int32_t m_CurrentEye = -1;
    uint32_t m_FrameCount = 0;
    uint32_t m_PendingFence = 0;
};

// The device whose hooks are installed (the module's current one), or null.
VRDevice* GetInstalledVRDevice();

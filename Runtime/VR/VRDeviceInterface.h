#pragma once
// The VR module's device interface, as the rest of the engine reaches it: the module installs its
// interface object when it is present; without a VR module there is none and callers skip it.
//
// Main thread only. The pointer lives in the module interface registry (GetVRInterface).

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"

#include <cstdint>

class Camera;
struct RenderSurfaceBase;

class VRDeviceInterface
{
public:
    virtual ~VRDeviceInterface() {}

    // Flags the eye render targets as stale: at the next VR frame start the device releases them
    // and creates them again with the current settings.
    virtual void InvalidateEyeTextures() = 0;
    // Whether a headset is active: the screen then renders without back-buffer multisampling.
    virtual bool IsDeviceActive() const { return false; }
    // What cameras ask while they render in stereo (eye 0 the left, 1 the right): the headset's
    // field of view in degrees when it has one, the eye's view and projection for the camera, the
    // separation of the eyes when it knows one, and the size of one eye's render texture. A device
    // without them keeps these answers.
    virtual bool HasFieldOfView() const { return false; }
    virtual float GetFieldOfView() const { return 60.0f; }
    virtual Matrix4x4f GetEyeViewMatrix(const Camera& camera, int eye) const
    {
        (void)camera;
        (void)eye;
        return Matrix4x4f::kIdentity;
    }
    virtual Matrix4x4f GetEyeProjectionMatrix(const Camera& camera, int eye) const
    {
        (void)camera;
        (void)eye;
        return Matrix4x4f::kIdentity;
    }
    virtual bool HasEyeSeparation() const { return false; }
    virtual float GetEyeSeparation() const { return 0.0f; }
    virtual int GetEyeTextureWidth() const { return 0; }
    virtual int GetEyeTextureHeight() const { return 0; }

    // A camera's stereo render, in this order: BeginStereoRender (single pass or one pass per
    // eye); in single pass, GetCullingMatrices for one cull that covers both eyes; then per eye
    // BeginEye (the device makes its eye texture the camera's target and the camera current) and
    // EndEye; EndStereoRender last. GetEyeAspect is the aspect of an eye's part of the eye texture
    // for the camera's normalized viewport (mode 0). A device without a stereo render keeps these.
    virtual float GetEyeAspect(const Rectf& viewport, int eye, int mode) const
    {
        (void)eye;
        (void)mode;
        const float width = viewport.width * static_cast<float>(GetEyeTextureWidth());
        const float height = viewport.height * static_cast<float>(GetEyeTextureHeight());
        return height == 0.0f ? 1.0f : width / height;
    }
    virtual void GetCullingMatrices(Camera& camera, Matrix4x4f& view, Matrix4x4f& projection)
    {
        (void)camera;
        view = Matrix4x4f::kIdentity;
        projection = Matrix4x4f::kIdentity;
    }
    virtual void BeginStereoRender(Camera& camera, bool singlePass)
    {
        (void)camera;
        (void)singlePass;
    }
    virtual void BeginEye(Camera& camera, int eye, int mode)
    {
        (void)camera;
        (void)eye;
        (void)mode;
    }
    virtual void EndEye(Camera& camera, int eye)
    {
        (void)camera;
        (void)eye;
    }
    virtual void EndStereoRender(Camera& camera) { (void)camera; }
    // After a camera cleared an eye: the device blacks out what the lenses never show when the
    // cleared rectangle (normalized) is the whole eye viewport.
    virtual void DrawOcclusionMesh(const Rectf& viewport) { (void)viewport; }
    // After a camera's eyes rendered: the eyes shown on the window (or the device's mirror texture);
    // a camera in mirror mode first has its one eye copied to the other.
    virtual void DrawMirror(Camera* camera) { (void)camera; }
    // The half of a double-wide target that the eye draws into in single-pass stereo; false when
    // the player does not render single pass.
    virtual bool GetSinglePassEyeRect(int eye, const Rectf& rect, Rectf& eyeRect) const
    {
        (void)eye;
        (void)rect;
        (void)eyeRect;
        return false;
    }

    // Before a camera's opaque objects draw (the forward pass, the legacy deferred base pass), the
    // camera's four stereo settings: its target eyes (bit 0 left, bit 1 right), eye separation,
    // convergence distance and mirror mode. Opaque objects that a deferred path left to the forward
    // loop send none, and neither do transparent ones.
    virtual void NotifyOpaquePass(int32_t targetEye, float stereoSeparation, float stereoConvergence, bool mirrorMode)
    {
        (void)targetEye;
        (void)stereoSeparation;
        (void)stereoConvergence;
        (void)mirrorMode;
    }

    // Whether the device wants a stereo framebuffer configuration for the game window.
    virtual bool RequestsStereoOutput() const { return false; }
    // Whether an active device paces the presents itself (its compositor waits for them): the
    // threaded device client then starts a frame without waiting for the previous present.
    // Asked on the thread that renders through the client.
    virtual bool PacesPresents() const { return false; }

    // Render surfaces whose storage the device provides (surface flag 0x400), asked by the graphics
    // device on the thread that owns it. Handed a surface and its native texture (the GL texture
    // name), the device may allocate the texture's storage itself: true when it did, and the
    // graphics device then allocates none. The out flag and the option word are the device's own
    // (the OpenGL device passes none and 0).
    virtual bool HandOverSurface(uint32_t nativeTexture, RenderSurfaceBase* surface, bool* outFlag, int option)
    {
        (void)nativeTexture;
        (void)surface;
        (void)outFlag;
        (void)option;
        return false;
    }
    // The last owner of such a surface destroyed it: the device lets go of the storage it gave.
    virtual int NotifySurface(RenderSurfaceBase* surface)
    {
        (void)surface;
        return 0;
    }

    // What the player shell asks; a device that does not care keeps these answers.
    // May the pause state change to newState (0 running, 1 requested, 2 paused)? False vetoes.
    virtual bool AllowPauseChange(int newState) { (void)newState; return true; }
    // After a change to running (false) or paused (true) has taken effect; never for a request.
    virtual void SetPaused(bool paused) { (void)paused; }
    virtual bool ControlsRunInBackground() { return false; }
    // True when the headset paces frames, so the player loop does not.
    virtual bool PacesFrames() { return false; }
    // True when the device shows a splash of its own in the headset: the player's two-dimensional
    // splash screen then draws nothing, and the first-scene start calls CreateSplash in place of
    // loading scene 0 (the splash loads it when it ends).
    virtual bool ShouldShowSplash() { return false; }
    virtual void CreateSplash() {}
    // The splash image offered to the headset runtime (a texture's instance id, where and how large
    // to show it): true when the runtime shows it itself. Then the end of the splash.
    virtual bool ShowSplashImage(int32_t texture, const Vector3f& position, const Vector3f& scale)
    {
        (void)texture;
        (void)position;
        (void)scale;
        return false;
    }
    virtual void NotifySplashFinished() {}
};

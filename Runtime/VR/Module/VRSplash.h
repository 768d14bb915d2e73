#pragma once
// The VR splash: what a headset shows while the first scene loads. The device makes one in place of
// the first scene's start; it builds a camera and a textured quad in the current (empty) scene,
// keeps the quad in front of the wearer's head with a lazy follow, shows it for at least its
// duration while scene 0 loads in the background, then hides it, lets the scene take over and tells
// the headset that it has finished. The device runs Update once a frame and destroys the splash
// when it returns false.
//
// Main thread only. The splash never destroys its game objects: they belong to the current scene
// and go when scene 0 replaces it.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class AsyncOperation;
class Texture2D;
class Transform;

// Called after each follow step with the camera's rotation, the root's offset from the camera and
// the offset's velocity (zero on the first step).
typedef void (*VRSplashObserver)(const Quaternionf* cameraRotation, const Vector3f* offset, const Vector3f* velocity);

// What a splash made without a factory uses.
struct VRSplashDefaults
{
    static constexpr bool kAsyncLoad = true;
    static constexpr float kDuration = 4.5f;
    static constexpr float kDistance = 1.0f;
    static constexpr int32_t kFollowMode = 1;
};
extern const ColorRGBA kVRSplashBackgroundColor;

class VRSplash
{
public:
    // Makes the camera ("camera", cleared to the background colour, or to transparent black when
    // the player settings name a VR splash image) and the root the quad will hang under
    // ("SplashRootObject", at the camera). Follows the head when followMode is 1.
    VRSplash(bool asyncLoad, float duration, const ColorRGBA& backgroundColor, int32_t followMode, float distance,
             const Vector3f& cameraPosition);
    virtual ~VRSplash();
    VRSplash(const VRSplash&) = delete;
    VRSplash& operator=(const VRSplash&) = delete;

    // One frame: true while the splash goes on, false once it has finished (and at once after).
    bool Update(VRSplashObserver observer);
    // One step of the lazy follow: the root turns toward the camera's rotation, roll removed, and
    // sits distance before the camera.
    void FollowHead(VRSplashObserver observer);

    int32_t GetCameraObjectID() const { return m_CameraObject; }
    int32_t GetRootObjectID() const { return m_RootObject; }
    bool IsStarted() const { return m_Started; }
    bool IsVisible() const { return m_Visible; }
    float GetCatchUp() const { return m_CatchUp; }
    float GetCatchUpSpeed() const { return m_CatchUpSpeed; }

private:
    // Game objects by instance id: 0 once the splash has finished.
    int32_t m_CameraObject = 0;
    int32_t m_RootObject = 0;
    // The background load of scene 0, with the reference LoadFirstScene gave.
    AsyncOperation* m_LoadOperation = nullptr;

    // Progress.
    bool m_Started = false;
    bool m_Visible = true;
    bool m_AsyncLoad;
    double m_StartTime = 0.0;
    double m_Duration;

    // Placement and the lazy follow's state: catchUp is the fraction the root turns toward the
    // head per step, changing at catchUpSpeed per second.
    float m_Distance;
    bool m_Follow;
    bool m_FollowStarted = false;
    float m_CatchUp = 0.0f;
    float m_CatchUpSpeed = 0.0f;
    double m_LastFollowTime = 0.0;
};

// The quad: a "Quad" game object showing the built-in "Quad.fbx" with grey vertex colours and a new
// "Hidden/Internal-GUITexture" material over the texture (none for id 0), parented to the transform
// at the local position and scale. The material's instance id.
int32_t CreateSplashQuad(Transform& parent, int32_t texture, const Vector3f& localPosition, const Vector3f& localScale);
// The player settings' VR splash image, loaded when it is not in memory; null when unset or when
// the reference resolves to no texture.
Texture2D* ResolveVRSplashImage();
// The splash's clock (tests); null is the player's real seconds since start.
void SetVRSplashClock(double (*clock)());

#pragma once
// What a caller asks of one camera cull and one camera render.

#include <cstdint>

class Camera;
class Shader;

// Bits of a culling request.
enum CullingFlags : uint32_t
{
    // Cull even when the camera is disabled or its game object inactive.
    kCullOnDemand = 1,
    // Use the scene's occlusion data when there is any.
    kCullUseOcclusion = 2,
    // Compute the per-light shadow culling data.
    kCullShadowData = 4,
    // One cull for both eyes of a single-pass stereo render.
    kCullStereoCombined = 8,
};

// Built on the caller's stack and read once.
struct CullingRequest
{
    Camera* camera;
    // Null: the camera's own replacement shader, if any.
    Shader* replacementShader;
    // -1 = no tag.
    int32_t replacementTagID;
    uint32_t cullingFlags;
    int32_t extra1;
    int32_t extra2;
};

// Bits passed down one camera render.
enum CameraRenderFlags : uint32_t
{
    // Render even when the component is disabled.
    kRenderOnDemand = 1,
    // Bind the camera's target.
    kRenderBindTarget = 4,
    // Prepare the image-effect temporaries.
    kRenderPrepareEffects = 8,
    // An on-demand render neither saves nor restores the device state.
    kRenderKeepState = 16,
    // Draw into the image-effect chain's last target instead of its first temporary.
    kRenderIntoLastEffectTarget = 32,
    // No pre- or post-render notifications, render callbacks or GUI layer.
    kRenderNoScriptEvents = 64,
    // Do not copy the target texture into the intermediate.
    kRenderNoTargetCopy = 128,
};

// The points of a camera's render where the command buffers of its event lists run.
enum CameraEvent : int
{
    kCameraEventBeforeDepthTexture = 0,
    kCameraEventAfterDepthTexture = 1,
    kCameraEventBeforeDepthNormalsTexture = 2,
    kCameraEventAfterDepthNormalsTexture = 3,
    kCameraEventBeforeForwardOpaque = 10,
    kCameraEventAfterForwardOpaque = 11,
    kCameraEventBeforeImageEffectsOpaque = 12,
    kCameraEventAfterImageEffectsOpaque = 13,
    kCameraEventBeforeSkybox = 14,
    kCameraEventAfterSkybox = 15,
    kCameraEventBeforeForwardAlpha = 16,
    kCameraEventAfterForwardAlpha = 17,
    kCameraEventBeforeImageEffects = 18,
    kCameraEventAfterImageEffects = 19,
    kCameraEventAfterEverything = 20,
};

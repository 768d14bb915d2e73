#include "Runtime/Camera/RenderLoops/RenderPaths.h"

#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Culling/PerObjectLights.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/RenderLoops/DeferredDepthTextures.h"
#include "Runtime/Camera/RenderLoops/DeferredShadingLoop.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/LegacyDeferredLoop.h"
#include "Runtime/Camera/RenderLoops/MotionVectors.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowMaps.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/RenderLoop.h"

namespace
{
// What the forward loop draws a deferred path's leftovers with.
constexpr uint32_t kForwardAfterDeferredFlags = 128;

void RenderCameraPath(RenderLoopContext& context, int32_t renderingPath, CameraCullData& cullData)
{
    Camera& camera = *context.camera;
    // The path is the camera's own choice, already refused where the device cannot follow it. A
    // deferred path gives the depth and depth-normals targets its leftovers and the transparent
    // objects add to.
    RenderTexture* depthTarget = nullptr;
    RenderTexture* depthNormalsTarget = nullptr;
    if (renderingPath == kRenderingPathDeferredLighting)
    {
        // What the forward loop draws the light pre-pass's leftovers with.
        constexpr uint32_t kForwardAfterLightPrePassFlags = 128;
        dynamic_array<RenderObject> leftovers(kMemTempAlloc);
        LegacyDeferredLoopOutputs outputs;
        RenderLegacyDeferredLoop(context, context.opaqueObjects, leftovers, cullData, outputs);
        depthTarget = outputs.depthTarget;
        depthNormalsTarget = outputs.depthNormalsTarget;
        if (!leftovers.empty())
        {
            RenderForward(context, leftovers, cullData, true, true, false, kForwardAfterLightPrePassFlags);
            UpdateCameraDepthTextures(context, depthTarget, depthNormalsTarget, leftovers, outputs.depthMade, false,
                                      true);
        }
    }
    else if (renderingPath == kRenderingPathDeferredShading)
    {
        dynamic_array<RenderObject> leftovers(kMemTempJobAlloc);
        bool depthCopied = false;
        RenderDeferredShading(context, context.opaqueObjects, leftovers, cullData, depthTarget, depthNormalsTarget,
                              depthCopied);
        if (!leftovers.empty())
        {
            // The G-buffer's lighting had no fog: the leftovers drawn forward beside it must not either.
            RenderSettings* settings = GetRenderSettings();
            const bool fog = settings != nullptr && settings->GetUseFog();
            if (fog)
                settings->SetUseFog(false);
            // Without a G-buffer (no depth target came back) nothing cleared the camera's target:
            // the forward loop clears it, as it would on the forward path, before it draws them all.
            const bool noGBuffer = depthTarget == nullptr;
            RenderForward(context, leftovers, cullData, true, true, noGBuffer, kForwardAfterDeferredFlags);
            UpdateCameraDepthTextures(context, depthTarget, depthNormalsTarget, leftovers, depthCopied, false, true);
            if (fog)
                settings->SetUseFog(true);
        }
    }
    else
    {
        RenderForward(context, context.opaqueObjects, cullData, true, false, true, 0);
    }
    camera.RenderSkybox();
    RenderMotionVectors(context);
    context.loop->RenderOpaqueImageEffects(camera.ResolveTargetTexture());
    ApplyCameraMatricesToDevice(camera, camera.GetUseJitteredProjectionMatrixForTransparentRendering());
    RenderForward(context, context.transparentObjects, cullData, false, false, false, 0);
    UpdateCameraDepthTextures(context, depthTarget, depthNormalsTarget, context.transparentObjects, false, true,
                              false);
    ApplyCameraMatricesToDevice(camera, true);
}
} // namespace

void InstallRenderLoops()
{
    SetRenderPathFunction(&RenderCameraPath);
}

RenderTexture* RenderShadowMapForCamera(Camera& camera, const RenderLoopContext& context, bool stereo, ShadowMapJob& job,
                                        ShaderPassContext& state)
{
    if (!stereo)
        return RenderShadowMap(job, state);
    const CameraMatrixState own = camera.SaveMatrixState();
    camera.SetWorldToCameraMatrix(context.cullingParameters.worldToCamera);
    camera.SetProjectionMatrix(context.cullingParameters.projection);
    RenderTexture* map = RenderShadowMap(job, state);
    camera.RestoreMatrixState(own);
    return map;
}

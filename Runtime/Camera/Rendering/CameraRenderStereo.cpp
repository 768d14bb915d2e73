// The stereo render of a VR camera: one cull for both eyes or one per eye, then each eye rendered
// into the device's eye texture, and the camera's own matrices, viewport, aspect and target put
// back afterwards.
#include "Runtime/Camera/Rendering/Camera.h"

#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Rendering/CameraRenderFlags.h"
#include "Runtime/Camera/Rendering/ShadowMapCache.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/VR/VRDeviceInterface.h"

CameraMatrixState Camera::SaveMatrixState() const
{
    return CameraMatrixState{m_State.m_WorldToCameraMatrix,         m_State.m_ProjectionMatrix,
                             m_State.m_SkyboxProjectionMatrix,      m_State.m_ImplicitWorldToCameraMatrix,
                             m_State.m_ImplicitProjectionMatrix,    m_State.m_ImplicitSkyboxProjectionMatrix};
}

void Camera::RestoreMatrixState(const CameraMatrixState& state)
{
    m_State.m_WorldToCameraMatrix = state.worldToCamera;
    m_State.m_ProjectionMatrix = state.projection;
    m_State.m_SkyboxProjectionMatrix = state.skyboxProjection;
    m_State.m_ImplicitWorldToCameraMatrix = state.implicitWorldToCamera;
    m_State.m_ImplicitProjectionMatrix = state.implicitProjection;
    m_State.m_ImplicitSkyboxProjectionMatrix = state.implicitSkyboxProjection;
    // Implicit matrices are built again on their next read.
    m_State.m_DirtyWorldToCameraMatrix = true;
    m_State.m_DirtyProjectionMatrix = true;
    m_State.m_DirtyWorldToClipMatrix = true;
    m_State.m_DirtySkyboxProjectionMatrix = true;
}

void RenderCameraWithParams(Camera& camera, CameraCullData& cullData, ShaderPassContext* context,
                            const CameraRenderingParams* params, uint32_t renderFlags, void*)
{
    camera.RenderWithParams(cullData, context, params, renderFlags);
}

void Camera::ApplyStereoEye(int eye)
{
    SetWorldToCameraMatrix(GetStereoViewMatrix(eye));
    SetProjectionMatrix(GetStereoProjectionMatrix(eye));
}

void Camera::RenderStereo(uint32_t renderFlags, uint32_t cullingFlags, CameraRenderFunction renderFunction, void* extra)
{
    VRDeviceInterface* vr = GetVRInterface();
    if (vr == nullptr)
        return;
    m_IsRenderingStereo = true;
    const CameraMatrixState savedMatrices = SaveMatrixState();
    const Rectf savedViewport = m_State.m_NormalizedViewPortRect;

    // Bit 0 of the target eye asks for the left eye, bit 1 for the right; a mirror renders one.
    int firstEye = 0;
    int eyeEnd = 1;
    if (!m_State.m_StereoMirrorMode)
    {
        firstEye = (m_State.m_TargetEye & 1) != 0 ? 0 : 1;
        eyeEnd = (m_State.m_TargetEye & 2) != 0 ? 2 : 1;
    }
    m_State.m_Aspect = vr->GetEyeAspect(savedViewport, firstEye, 0);
    InvalidateProjection();
    m_State.m_ImplicitAspect = false;

    const bool singlePass = (GetStereoEnabled() && m_State.m_ImplicitStereoViewMatrices &&
                             m_State.m_ImplicitStereoProjectionMatrices && m_State.m_TargetEye == 3) ||
                            m_State.m_StereoMirrorMode;
    CameraCullData cullData[2] = {};
    cullData[0].Init();
    cullData[1].Init();
    const uint32_t occlusion = m_State.m_OcclusionCulling ? kCullUseOcclusion : 0u;
    if (singlePass)
    {
        vr->BeginStereoRender(*this, true);
        Matrix4x4f view;
        Matrix4x4f projection;
        vr->GetCullingMatrices(*this, view, projection);
        SetWorldToCameraMatrix(view);
        SetProjectionMatrix(projection);
        const CullingRequest request = {this, nullptr, -1,
                                        cullingFlags | kCullStereoCombined | kCullShadowData | occlusion, 0, 0};
        CullWithRequest(request, cullData[0]);
    }
    else
    {
        vr->BeginStereoRender(*this, false);
        m_IsRenderingStereo = false;
        for (int eye = firstEye; eye < eyeEnd; ++eye)
        {
            ApplyStereoEye(eye);
            const CullingRequest request = {this, nullptr, -1, cullingFlags | kCullShadowData | occlusion, 0, 0};
            CullWithRequest(request, cullData[eye]);
        }
    }

    UpdateVelocity();
    for (int eye = firstEye; eye < eyeEnd; ++eye)
    {
        vr->BeginEye(*this, eye, 0);
        m_IsRenderingEye = true;
        ApplyStereoEye(eye);
        const CameraRenderingParams params = GetRenderingParams();
        if (renderFunction != nullptr)
            renderFunction(*this, singlePass ? cullData[0] : cullData[eye], GetDefaultShaderPassContext(), &params,
                           renderFlags, extra);
        m_IsRenderingEye = false;
        vr->EndEye(*this, eye);
        m_State.m_NormalizedViewPortRect = savedViewport;
        UpdateImplicitAspect();
    }

    m_IsRenderingStereo = false;
    ClearIntermediateRenderers(0);
    // The device's eye textures were the camera's target only for the eyes.
    GfxDevice* device = GetGfxDevice();
    RenderSurfaceBase* color = device != nullptr ? device->GetBackBufferColorSurface() : nullptr;
    RenderSurfaceBase* depth = device != nullptr ? device->GetBackBufferDepthSurface() : nullptr;
    RenderTexture* none = nullptr;
    SetTarget(nullptr, 1, &color, depth, &none);
    vr->DrawMirror(this);
    vr->EndStereoRender(*this);
    m_CurrentTargetTexture = ResolveTargetTexture();
    ActivateTargetBuffers();
    if (m_ShadowCache != nullptr)
        m_ShadowCache->Clear();

    m_State.m_NormalizedViewPortRect = savedViewport;
    UpdateImplicitAspect();
    RestoreMatrixState(savedMatrices);
    ResetAspect();
    ReleaseCameraCullData(cullData[0]);
    ReleaseCameraCullData(cullData[1]);
}

// A render a script asks for: the device state saved around it, the camera culled on demand (also
// when disabled), and the previous current camera, target, matrices and depth textures put back
// afterwards.
#include "Runtime/Camera/Rendering/Camera.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Rendering/CameraRenderFlags.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/GfxDevice/DrawingRoutines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Startup/EngineCallbackLists.h"

#include <cstring>

namespace
{
const char* const kOnDemandRecursiveCullingMessage = "Recursive culling with the same camera is not possible.";

enum
{
    // Camera type whose on-demand renders skip the before-render callbacks.
    kCameraTypeSkippingOnDemandCallbacks = 4,
};

void SaveTextureRecord(const ShaderPropertySheet& sheet, int32_t name, ShaderPropertyTextureValue& record)
{
    const int index = sheet.Find(kShaderPropertyTexture, name);
    if (index >= 0)
        memcpy(&record, sheet.GetValueAddress(index), sizeof(record));
}
} // namespace

int32_t CameraDepthTextureName()
{
    static FastPropertyName s_Name;
    if (s_Name.index == -1)
        s_Name.Init("_CameraDepthTexture");
    return s_Name.index;
}

int32_t CameraDepthNormalsTextureName()
{
    static FastPropertyName s_Name;
    if (s_Name.index == -1)
        s_Name.Init("_CameraDepthNormalsTexture");
    return s_Name.index;
}

int32_t LastCameraDepthTextureName()
{
    static FastPropertyName s_Name;
    if (s_Name.index == -1)
        s_Name.Init("_LastCameraDepthTexture");
    return s_Name.index;
}

int32_t LastCameraDepthNormalsTextureName()
{
    static FastPropertyName s_Name;
    if (s_Name.index == -1)
        s_Name.Init("_LastCameraDepthNormalsTexture");
    return s_Name.index;
}

void CameraRenderState::Save(const ShaderPassContext* context)
{
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr)
    {
        viewport = device->GetViewport();
        scissorEnabled = device->IsScissorEnabled();
        scissor = device->GetScissorRect();
        sRGBWrite = device->GetSRGBWrite();
        world = device->GetWorldMatrix();
        view = device->GetViewMatrix();
        projection = device->GetProjectionMatrix();
    }
    RenderTexture* active = RenderTexture::GetActive();
    activeTexture = active != nullptr ? active->GetInstanceID() : 0;
    RenderManager* cameras = GetCameraManager();
    currentCamera = cameras != nullptr ? cameras->GetCurrentCameraInstanceID() : 0;
    if (context != nullptr)
    {
        SaveTextureRecord(context->globalProperties, CameraDepthTextureName(), depthTexture);
        SaveTextureRecord(context->globalProperties, CameraDepthNormalsTextureName(), depthNormalsTexture);
    }
}

void CameraRenderState::Restore(ShaderPassContext* context)
{
    RenderManager* cameras = GetCameraManager();
    if (cameras != nullptr)
    {
        Object* object = currentCamera != 0 ? Object::FindByInstanceID(currentCamera) : nullptr;
        if (object == nullptr && currentCamera != 0)
            object = ReadObjectByInstanceID(currentCamera);
        Camera* camera = object != nullptr && object->IsDerivedFrom(g_CameraClassRecord) ? static_cast<Camera*>(object) : nullptr;
        cameras->SetCurrentCamera(camera);
        if (camera != nullptr && context != nullptr)
            camera->SetupRenderWithParams(*context, camera->GetRenderingParams(), 0);
    }
    Object* texture = activeTexture != 0 ? Object::FindByInstanceID(activeTexture) : nullptr;
    RenderTexture::ActivateTarget(texture != nullptr && texture->IsDerivedFrom(g_RenderTextureClassRecord)
                                      ? static_cast<RenderTexture*>(texture)
                                      : nullptr,
                                  0, -1, 0, 0);
    if (GfxDevice* device = GetGfxDevice())
    {
        device->SetSRGBWrite(sRGBWrite);
        device->SetViewport(viewport);
        if (scissorEnabled)
            device->SetScissorRect(scissor);
        else
            device->DisableScissor();
        device->SetProjectionMatrix(projection);
        device->SetViewMatrix(view);
        device->SetWorldMatrix(world);
        UpdateCameraWorldClipPlanes(*device);
    }
    if (context != nullptr)
    {
        context->globalProperties.SetTextureEntry(CameraDepthTextureName(), depthTexture);
        context->globalProperties.SetTextureEntry(CameraDepthNormalsTextureName(), depthNormalsTexture);
    }
}

void Camera::RenderOnDemand(uint32_t flags, Shader* shader, const char* tag)
{
    ShaderPassContext* passContext = GetDefaultShaderPassContext();
    if (RenderManager* cameras = GetCameraManager())
        cameras->PrepareOnDemandRender();
    flags |= kRenderOnDemand;
    if (m_State.m_CameraType != kCameraTypeSkippingOnDemandCallbacks)
        GetEngineCallbackLists().cameraPreCull.Invoke(this);
    CameraRenderState state;
    const bool keepState = (flags & kRenderKeepState) != 0;
    if (!keepState)
        state.Save(passContext);
    RenderManager* cameras = GetCameraManager();
    if (cameras != nullptr)
        cameras->SetCurrentCamera(this);
    if (m_State.m_ImplicitAspect)
        UpdateImplicitAspect();

    CameraCullData cull = {};
    cull.Init();
    CullingRequest request = {this, shader, -1, kCullOnDemand | kCullShadowData, 0, 0};
    if (shader != nullptr && tag != nullptr && tag[0] != '\0')
        request.replacementTagID = ShaderTagNameToID(tag);
    if (m_State.m_OcclusionCulling)
        request.cullingFlags |= kCullUseOcclusion;
    if (m_IsCulling)
        EmitLogMessage(kOnDemandRecursiveCullingMessage, 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
    else if (IsValidToRender())
        PerformCulling(request, cull);

    GfxDevice* device = GetGfxDevice();
    bool beganFrame = false;
    if (device != nullptr && !device->IsInsideFrame())
    {
        device->BeginFrame();
        if (!device->IsValidState())
        {
            device->EndFrame();
            cull.Release();
            return;
        }
        beganFrame = true;
    }
    if (shader != nullptr)
        flags |= kRenderNoScriptEvents;
    UpdateVelocity();
    RenderWithParams(cull, passContext, nullptr, flags);
    ClearIntermediateRenderers(0);
    if (!keepState)
        state.Restore(passContext);
    if (beganFrame && device != nullptr)
        device->EndFrame();
    cull.Release();
}

void Camera::SetupCurrent(ShaderPassContext& context)
{
    if (RenderManager* cameras = GetCameraManager())
        cameras->SetCurrentCamera(this);
    SetupRenderWithParams(context, GetRenderingParams(), kRenderOnDemand | kRenderBindTarget);
}

void Camera::SetReplacementShader(const Shader* shader, const char* tag)
{
    m_State.m_ReplacementShader = shader != nullptr ? shader->GetInstanceID() : 0;
    m_State.m_ReplacementTag.assign(tag != nullptr ? tag : "");
}

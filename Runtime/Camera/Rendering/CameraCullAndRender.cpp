// The camera's cull (the steps before the culling jobs, the jobs, the visibility notices) and its
// least render, apart from the camera's settings and target.
#include "Runtime/Camera/Rendering/Camera.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/Rendering/Renderer.h"
#include "Runtime/Camera/Rendering/RendererCullingJobs.h"
#include "Runtime/Camera/Rendering/RendererRegistry.h"
#include "Runtime/Camera/Rendering/SceneCulling.h"
#include "Runtime/Jobs/JobWorkerPool.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/PlaneSetVisibility.h"
#include "Runtime/Startup/EngineCallbackLists.h"

namespace
{
const char* const kRecursiveCullingMessage = "Recursive culling with the same camera is not possible.";

void SendToGameObject(Camera& camera, const MessageDescriptor& message)
{
    if (camera.GetGameObject() == nullptr)
        return;
    MessageData data;
    camera.DeliverMessageToGameObject(message, data);
}
} // namespace

void Camera::Cull(CameraCullData& data, uint32_t)
{
    if (m_IsCulling)
    {
        EmitLogMessage(kRecursiveCullingMessage, 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
        return;
    }
    m_IsCulling = true;
    CustomCull(data);
    m_IsCulling = false;
}

void Camera::CustomCull(CameraCullData& data)
{
    SendToGameObject(*this, kOnPreCull);
    // A script may have destroyed the renderer scene's last user in "OnPreCull"; without a scene
    // there is nothing to cull.
    RendererRegistry* registry = GetRendererRegistry();
    if (registry == nullptr)
        return;

    // No occlusion data, layer distances or LOD groups reach the camera yet.
    data.useOcclusionCulling = false;
    SceneCullingParameters parameters = {};
    Plane planes[6];
    PlanesFromMatrix(GetCullingMatrix(), planes);
    PlaneBlock blocks[2];
    parameters.packedPlanes = blocks;
    parameters.packedPlaneCount = PackPlanesForSimd(planes, 6, blocks);
    parameters.farPlane = planes[5];
    parameters.cullingMask = m_State.m_CullingMask;
    parameters.layerCullMode = kLayerCullNone;
    parameters.cameraPosition = GetComponentWorldPosition(*this);

    Renderer::ProcessUpdateList(false);
    registry->UpdateDirtyBounds();

    IntermediateRendererList& global = registry->GetIntermediateRenderers();
    parameters.renderers[kSceneListStatic] = {registry->GetBounds(), registry->GetNodes(), registry->GetStaticCount()};
    parameters.renderers[kSceneListDynamic] = {registry->GetDynamicBounds(), registry->GetDynamicNodes(),
                                               registry->GetDynamicCount()};
    parameters.renderers[kSceneListGlobalIntermediate] = {global.GetBounds(), global.GetNodes(),
                                                          static_cast<int32_t>(global.GetCount())};
    parameters.renderers[kSceneListCameraIntermediate] = {m_IntermediateRenderers.GetBounds(), m_IntermediateRenderers.GetNodes(),
                                                          static_cast<int32_t>(m_IntermediateRenderers.GetCount())};
    parameters.renderers[kSceneListTerrain] = {nullptr, nullptr, 0};
    for (int list = 0; list < kSceneListCount; ++list)
    {
        data.visible[list].Free();
        data.visible[list].Allocate(parameters.renderers[list].count);
    }

    JobToken fence;
    const JobToken none;
    ScheduleRendererCullingJobs(fence, none, parameters, data);
    WaitJobToken(fence);
    GetEngineCallbackLists().customCulling.Invoke(data.visible, parameters.renderers);
    m_Culled = true;
}

void Camera::Render(CameraCullData&, ShaderPassContext*, uint32_t)
{
    SendToGameObject(*this, kOnPreRender);
    m_IsRendering = true;
    SendToGameObject(*this, kOnPostRender);
    if (RenderManager* cameras = GetCameraManager())
        cameras->InvokeOnRenderObject();
    m_IsRendering = false;
}

void ReleaseCameraCullData(CameraCullData& data)
{
    for (IndexList& list : data.visible)
        list.Free();
}

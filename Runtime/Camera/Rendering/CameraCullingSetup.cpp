// The camera's side of culling: the scripts told first, the recursion guard, and the cull data
// filled with planes, layer distances, LOD data, the scene lists and the replacement shader before
// the scene cull runs.
#include "Runtime/Camera/Rendering/Camera.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/LODGroupRegistry.h"
#include "Runtime/Camera/Culling/CameraCulling.h"
#include "Runtime/Camera/Rendering/CameraRenderFlags.h"
#include "Runtime/Camera/Culling/ShadowParameters.h"
#include "Runtime/Camera/Rendering/CameraNotifications.h"
#include "Runtime/Camera/Rendering/CameraShadowCulling.h"
#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Camera/Culling/RendererCullingJobs.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Modules/Hooks/TerrainInterface.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingRuntimeHost.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Shaders/ShaderTags.h"

#include <cmath>

namespace
{
const char* const kRecursiveCullingMessage = "Recursive culling with the same camera is not possible.";

Shader* ResolveShader(int32_t id)
{
    if (id == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(id);
    if (object == nullptr)
        object = ReadObjectByInstanceID(id);
    if (object == nullptr || !object->IsDerivedFrom(g_ShaderClassRecord))
        return nullptr;
    return reinterpret_cast<Shader*>(object);
}
} // namespace

void SendCameraMessage(Camera& camera, const MessageDescriptor& message)
{
    if (camera.GetGameObject() == nullptr)
        return;
    MessageData data;
    camera.DeliverMessageToGameObject(message, data);
}

void FireManagedCameraEvent(Camera& camera, CameraManagedEvent event)
{
    if (!IsScriptingDomainInitialized())
        return;
    const CoreManagedClasses& classes = GetCoreManagedClasses();
    const ScriptingMethod method = event == kCameraManagedPreCull     ? classes.camera_FireOnPreCull
                                   : event == kCameraManagedPreRender ? classes.camera_FireOnPreRender
                                                                      : classes.camera_FireOnPostRender;
    if (method.IsNull())
        return;
    ScriptingObjectPtr wrapper = GetManagedWrapper(&camera);
    ManagedMethodCall call;
    call.Init(method);
    call.arguments.AddObject(wrapper);
    call.contextInstanceID = camera.GetInstanceID();
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
}

bool Camera::IsValidToRender() const
{
    const Rectf& r = m_State.m_NormalizedViewPortRect;
    if (!(r.width > 0.00001f) || !(r.height > 0.00001f))
        return false;
    if (!(r.x < 1.0f) || !(r.x + r.width > 0.0f))
        return false;
    if (!(r.y < 1.0f) || !(r.y + r.height > 0.0f))
        return false;
    if (!(m_State.m_NearClip < m_State.m_FarClip))
        return false;
    if (m_State.m_Orthographic)
        return std::fabs(m_State.m_OrthographicSize) >= 0.000001f;
    return m_State.m_NearClip > 0.0f && std::fabs(m_State.m_FieldOfView) >= 0.000001f;
}

void Camera::Cull(CameraCullData& data, uint32_t extraFlags)
{
    CullingRequest request = {this, nullptr, -1, extraFlags | kCullShadowData, 0, 0};
    if (m_State.m_OcclusionCulling)
        request.cullingFlags |= kCullUseOcclusion;
    if (m_IsCulling)
    {
        EmitLogMessage(kRecursiveCullingMessage, 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
        return;
    }
    if (!IsValidToRender())
        return;
    PerformCulling(request, data);
}

void Camera::CullWithRequest(const CullingRequest& request, CameraCullData& data)
{
    if (m_IsCulling)
    {
        EmitLogMessage(kRecursiveCullingMessage, 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
        return;
    }
    if (!IsValidToRender())
        return;
    PerformCulling(request, data);
}

void Camera::PerformCulling(const CullingRequest& request, CameraCullData& data)
{
    // Scripts told here may destroy the camera at once; it stays until the cull is over.
    const CameraDestructionGuard guard(*this);
    SendCameraMessage(*this, kOnPreCull);
    FireManagedCameraEvent(*this, kCameraManagedPreCull);

    const GameObject* gameObject = GetGameObject();
    const bool active = gameObject != nullptr && gameObject->IsActive() && GetEnabled();
    if (!active && (request.cullingFlags & kCullOnDemand) == 0)
        return;
    m_IsCulling = true;
    PrepareCullingParameters(request, CalculateRenderingPath(), data);
    if (CullingGroupList* groups = GetCullingGroupList())
        CullCullingGroups(*groups, data.parameters, GetInstanceID(), data);
    // Without a renderer scene (a script may have destroyed its last user in "OnPreCull") the scene
    // sets are empty, and the camera still renders its clear.
    if (RendererRegistry* registry = GetRendererRegistry())
    {
        Renderer::ProcessUpdateList(false);
        registry->UpdateDirtyBounds();
    }
    PrepareCullingInputs(request, data);

    data.replacementShader = 0;
    data.replacementTag = -1;
    if (request.replacementShader != nullptr)
    {
        data.replacementShader = reinterpret_cast<Object*>(request.replacementShader)->GetInstanceID();
        data.replacementTag = request.replacementTagID;
    }
    else if (ResolveShader(m_State.m_ReplacementShader) != nullptr)
    {
        data.replacementShader = m_State.m_ReplacementShader;
        const char* tag = m_State.m_ReplacementTag.c_str();
        data.replacementTag = tag[0] == '\0' ? -1 : ShaderTagNameToID(tag);
    }
    // Shadow casters are culled only for cameras that draw shadows.
    data.shadowCullData = nullptr;
    if (data.parameters.qualityShadows != 0 && data.parameters.renderingPath != kRenderingPathVertexLit &&
        ShadowsEnabled(false))
    {
        FillCameraCullingParameters(*this, request.replacementShader, request.replacementTagID, GetStereoEnabled(),
                                    data.shadowCamera);
        FillShadowCullData(data.shadowCamera, data.shadowCull);
        data.shadowCullData = &data.shadowCull;
        // A stable-fit camera's shadows reach only as far as its sphere: local lights beyond it cast
        // none here.
        data.parameters.useShadowCullingSphere = data.shadowCull.useSphere;
        data.parameters.shadowCullingSphere = data.shadowCull.shadowSphere;
        data.parameters.shadowCullVolume = &data.shadowCull;
    }

    // After the inputs: a static list too large for the visibility's room turns occlusion off there,
    // which must not happen under running queries.
    ScheduleOcclusionQueryJobs(data.occlusionToken, data.parameters, data);
    CullScene(data.parameters, this, data);
    data.culled = true;
    m_Culled = true;
    m_IsCulling = false;
}

void Camera::PrepareCullingParameters(const CullingRequest& request, int32_t renderingPath, CameraCullData& data)
{
    const RendererRegistry* registry = GetRendererRegistry();
    const bool wantsOcclusion = (request.cullingFlags & kCullUseOcclusion) != 0 && registry != nullptr;
    // Without data (or without the module) PrepareOcclusion clears the flag again.
    data.useOcclusionCulling = wantsOcclusion;
    data.PrepareOcclusion(wantsOcclusion ? registry->GetOcclusionData() : nullptr,
                          wantsOcclusion ? registry->GetPortalStates() : nullptr);
    CalculateCullingParameters(data.parameters);
    data.occlusionQuery.clipMatrix = &data.parameters.cullingMatrix;
    data.parameters.renderingPath = renderingPath;
    data.parameters.cullLights = true;
    const QualitySettings* quality = GetQualitySettingsOrNull();
    data.parameters.qualityShadows =
        (request.cullingFlags & kCullShadowData) != 0 && quality != nullptr ? quality->GetCurrent().shadows : 0;
    data.parameters.shadowDistance = quality != nullptr ? quality->GetCurrent().shadowDistance : 0.0f;
    data.parameters.useShadowCullingSphere = false;
    data.parameters.shadowCullVolume = nullptr;
}

void Camera::CalculateCullingParameters(SceneCullingParameters& parameters)
{
    const Matrix4x4f cullingMatrix = GetCullingMatrix();
    parameters.cullingMatrix = cullingMatrix;
    Plane planes[6];
    float offset = 0.0f;
    CalculateFrustumPlanes(planes, cullingMatrix, m_State.m_FarClip, offset, false);
    parameters.SetCullingPlanes(m_State.m_CullingMask, planes, 6);
    parameters.cameraPosition = GetComponentWorldPosition(*this);
    parameters.worldToCameraMatrix = GetWorldToCameraMatrix();
    // Light rectangles are taken per eye; the view looks down the camera's negative view z.
    const Matrix4x4f& view = parameters.worldToCameraMatrix;
    parameters.viewDirection = Vector3f(-view.Get(2, 0), -view.Get(2, 1), -view.Get(2, 2));
    parameters.nearPlaneDistance = m_State.m_NearClip;
    parameters.farPlaneDistance = m_State.m_FarClip;
    parameters.stereo = GetStereoEnabled();
    if (parameters.stereo)
    {
        for (int eye = 0; eye < 2; ++eye)
            parameters.eyeViewProjection[eye] = GetStereoWorldToClipMatrix(eye);
    }
    else
        parameters.eyeViewProjection[0] = parameters.eyeViewProjection[1] = cullingMatrix;
    if (m_State.m_LayerCullSpherical)
    {
        for (int i = 0; i < kCullingLayerCount; ++i)
            parameters.layerCullDistances[i] = m_State.m_LayerCullDistances[i];
        parameters.layerCullMode = kLayerCullSpherical;
    }
    else
    {
        for (int i = 0; i < kCullingLayerCount; ++i)
        {
            const float d = m_State.m_LayerCullDistances[i] == 0.0f ? m_State.m_FarClip : m_State.m_LayerCullDistances[i];
            parameters.layerCullDistances[i] = d + offset;
        }
        parameters.layerCullMode = kLayerCullPlanar;
    }
}

void Camera::PrepareCullingInputs(const CullingRequest& request, CameraCullData& data)
{
    RendererRegistry* registry = GetRendererRegistry();
    SceneCullingParameters& parameters = data.parameters;
    for (SceneList& list : parameters.renderers)
        list = SceneList{nullptr, nullptr, 0};
    // The terrain pass adds its patches to this camera's one-frame renderers, so it runs before
    // that list is taken; its trees fill the terrain set.
    data.terrainRenderables.clear();
    data.terrainBounds.clear();
    TerrainInterface* terrain = GetTerrainInterface();
    if (terrain != nullptr && parameters.cullingMask != 0)
    {
        terrain->CullAllTerrains(*request.camera, parameters);
        terrain->CollectTreeCullingEntries(*request.camera, data.terrainRenderables, data.terrainBounds);
    }
    if (registry != nullptr)
    {
        // The leading slots are the occlusion data's static objects (none without data), whether or
        // not this camera culls by occlusion; the rest are dynamic.
        IntermediateRendererList& global = registry->GetIntermediateRenderers();
        parameters.renderers[kSceneListStatic] = {registry->GetBounds(), registry->GetNodes(), registry->GetStaticCount()};
        parameters.renderers[kSceneListDynamic] = {registry->GetDynamicBounds(), registry->GetDynamicNodes(),
                                                   registry->GetDynamicCount()};
        parameters.renderers[kSceneListGlobalIntermediate] = {global.GetBounds(), global.GetNodes(),
                                                              static_cast<int32_t>(global.GetCount())};
    }
    IntermediateRendererList& own = request.camera->m_IntermediateRenderers;
    parameters.renderers[kSceneListCameraIntermediate] = {own.GetBounds(), own.GetNodes(),
                                                          static_cast<int32_t>(own.GetCount())};
    parameters.renderers[kSceneListTerrain] = {data.terrainBounds.data(), data.terrainRenderables.data(),
                                               static_cast<int32_t>(data.terrainRenderables.size())};
    data.AllocateVisibleLists(parameters.renderers);
    PrepareLODData(data);
}

void Camera::PrepareLODData(CameraCullData& data)
{
    dynamic_array<LODGroupRegistry*> registries(kMemTempAlloc);
    CollectLODGroupRegistries(this, registries, false);
    data.lodDataArrays.resize_uninitialized(registries.size());
    const TimeManager* time = GetTimeManager();
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    LODParameters lod;
    lod.isOrthographic = m_State.m_Orthographic;
    lod.cameraPosition = GetComponentWorldPosition(*this);
    lod.fieldOfView = GetFov();
    lod.orthoSize = m_State.m_OrthographicSize;
    for (size_t i = 0; i < registries.size(); ++i)
    {
        if (registries[i] == nullptr)
        {
            data.lodDataArrays[i] = LODDataSet{nullptr, 0, nullptr};
            continue;
        }
        data.lodDataArrays[i] = registries[i]->GetCameraLODData(lod, this, deltaTime);
        registries[i]->RemoveStaleCameraStates();
    }
    data.parameters.lodData = {data.lodDataArrays.data(), static_cast<uint32_t>(data.lodDataArrays.size())};
}

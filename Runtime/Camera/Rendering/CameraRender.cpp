// One camera render: the validity test, the re-entrancy guard, the pre- and post-render
// notifications, the render set-up (target, viewport, matrices, built-in values), the clear by the
// clear flags and the render loop; plus the rendering-path, HDR and anti-aliasing decisions and
// the depth-texture mode.
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/BillboardCamera.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/Camera/Culling/CameraCulling.h"
#include "Runtime/Camera/Rendering/CameraRenderFlags.h"
#include "Runtime/Camera/Rendering/CameraNotifications.h"
#include "Runtime/Camera/Lighting/HaloAndFlareManagers.h"
#include "Runtime/Camera/Rendering/ImmediateDrawing.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/Rendering/Skybox.h"
#include "Runtime/Camera/Culling/PerObjectLights.h"
#include "Runtime/Camera/Rendering/RenderLoop.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/Rendering/RenderingCommandBufferExecution.h"
#include "Runtime/Camera/Rendering/ShadowMapCache.h"
#include "Runtime/GfxDevice/DrawingRoutines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTargets.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/VR/VRDeviceInterface.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Shaders/Asset/ShaderFixups.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsHelper/GraphicsHelper.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Utilities/ActiveColorSpace.h"

#include <cmath>
#include <cstring>

namespace
{
const char* const kRenderingWhileRenderingMessage =
    "Attempting to render from a camera that is currently rendering. Create a copy of the camera (Camera.CopyFrom) if "
    "you wish to do this.";
const char* const kInvalidAfterPreRenderMessage = "After executing OnPreRender callback Camera is no longer valid to render.";
const char* const kMotionVectorsNeedDepthMessage =
    "Motion vectors require depth texture. Adding this flag to depthTexureMode";
const char* const kHDRWithMSAAWarning =
    "HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. This camera will render without HDR "
    "buffers. Disable Antialiasing in the Quality settings if you want to use HDR.";
const char* const kHDRFormatWarning =
    "HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers.";
const char* const kHDRDeferredWarning =
    "HDR in combination with Deferred Shading Rendering Path requires mixed bit depth MRTs, which are not available on "
    "this platform. This camera will render without HDR buffers.";

GUILayerRenderFunction g_RenderGUILayer = nullptr;
CameraRenderedDebugFunction g_CameraRenderedDebug = nullptr;

// The built-in keywords the set-up switches.
enum
{
    kKeywordSoftParticles = 20,
    kKeywordHDR = 21,
};

// Built-in vector and matrix slots the camera writes.
enum
{
    kBuiltinWorldSpaceCameraPos = 36,
    kBuiltinProjectionParams = 38,
    kBuiltinScreenParams = 39,
    kBuiltinZBufferParams = 40,
    kBuiltinOrthoParams = 41,
    kBuiltinWorldToCamera = 4,
    kBuiltinCameraToWorld = 5,
    kBuiltinCameraProjection = 16,
    kBuiltinCameraInvProjection = 17,
};

int QualityAntiAliasing()
{
    const QualitySettings* quality = GetQualitySettingsOrNull();
    return quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
}

bool MultisamplingActive(const GraphicsCaps& caps)
{
    return caps.hasMultiSample && QualityAntiAliasing() > 1 && !caps.cameraMultisamplingOff;
}

bool SupportsFormat(const GraphicsCaps& caps, int format)
{
    return format >= 0 && format < kRenderTextureFormatCount && caps.supportsRenderTextureFormat[format] != 0;
}

Vector3f CameraWorldToViewportPoint(const void* camera, const Vector3f& point)
{
    return const_cast<Camera*>(static_cast<const Camera*>(camera))->WorldToViewportPoint(point);
}
} // namespace

// --- Rendering path, HDR and anti-aliasing ---

int32_t Camera::CalculateRenderingPath()
{
    int32_t path = m_State.m_RenderingPath;
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (path == -1)
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        const int tier = caps != nullptr ? caps->activeTier : 0;
        path = settings != nullptr ? settings->GetTierSettings(tier).renderingPath : 0;
    }
    if (path != kRenderingPathDeferredLighting && path != kRenderingPathDeferredShading)
        return path;
    const bool supported = caps != nullptr && (path == kRenderingPathDeferredLighting ? caps->hasPrePassRenderLoop
                                                                                    : caps->hasDeferredShading);
    const Matrix4x4f& projection = GetProjectionMatrix();
    // An oblique near plane (or a NaN there) puts something other than exact zeros in these.
    const bool oblique = !(projection.Get(2, 0) == 0.0f) || !(projection.Get(2, 1) == 0.0f);
    if (!supported || m_State.m_Orthographic || oblique)
        return kRenderingPathForward;
    return path;
}

bool Camera::CalculateUsingHDR(int32_t path)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    GfxDevice* device = GetGfxDevice();
    if (!m_State.m_HDR || caps == nullptr || device == nullptr)
        return false;
    if (!SupportsFormat(*caps, device->GetDefaultHDRRTFormat()))
        return false;
    const bool deferred = path == kRenderingPathDeferredLighting || path == kRenderingPathDeferredShading;
    if (QualityAntiAliasing() != 0 && !deferred)
        return false;
    return path != kRenderingPathDeferredShading || caps->hasMixedBitDepthRenderTargets;
}

void Camera::GetHDRWarnings(dynamic_array<const char*>& warnings)
{
    warnings.clear();
    const int32_t path = CalculateRenderingPath();
    const GraphicsCaps* caps = GetGraphicsCaps();
    GfxDevice* device = GetGfxDevice();
    if (QualityAntiAliasing() > 0 && path == kRenderingPathForward)
        warnings.push_back(kHDRWithMSAAWarning);
    if (caps == nullptr || device == nullptr || !SupportsFormat(*caps, device->GetDefaultHDRRTFormat()))
        warnings.push_back(kHDRFormatWarning);
    if (path == kRenderingPathDeferredShading && (caps == nullptr || !caps->hasMixedBitDepthRenderTargets))
        warnings.push_back(kHDRDeferredWarning);
}

bool Camera::CalculateNeedsIntermediateTarget(int32_t path)
{
    if (path == kRenderingPathDeferredLighting || path == kRenderingPathDeferredShading)
        return true;
    const GraphicsCaps* caps = GetGraphicsCaps();
    const bool hasOpaque = !m_ImageFilters.GetAfterOpaqueFilters().empty();
    const bool hasFinal = !m_ImageFilters.GetFinalFilters().empty();
    if (caps != nullptr && MultisamplingActive(*caps))
        return caps->hasMultisampledIntermediates && (hasOpaque || hasFinal);
    return hasOpaque;
}

bool Camera::CalculateRendersDirectlyToScreen(bool needsIntermediate)
{
    if (needsIntermediate || ResolveTargetTexture() != nullptr)
        return false;
    const RenderSurfaceBase* color = m_State.m_TargetColorBuffers[0];
    if (color != nullptr && color->backBuffer == 0)
        return false;
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps != nullptr && MultisamplingActive(*caps))
        return true;
    return m_State.m_ClearFlags != 1 && m_State.m_ClearFlags != 2;
}

int Camera::CalculateAntiAliasing(int32_t path)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (caps == nullptr || !caps->hasMultiSample)
        return 1;
    if (path == kRenderingPathDeferredLighting || path == kRenderingPathDeferredShading)
        return 1;
    if (RenderTexture* target = ResolveTargetTexture())
        return target->GetAntiAliasing();
    if (!caps->hasMultisampledIntermediates)
        return 1;
    const int samples = QualityAntiAliasing();
    if (samples <= 1 || caps->cameraMultisamplingOff)
        return 1;
    return samples;
}

void Camera::SetDepthTextureMode(int mode)
{
    if ((mode & kDepthTextureMotionVectors) != 0 && (mode & kDepthTextureDepth) == 0)
    {
        EmitLogMessage(kMotionVectorsNeedDepthMessage, 0, "", 0, kLogModeWarning, GetInstanceID(), 0, 0);
        mode |= kDepthTextureDepth;
    }
    m_State.m_DepthTextureMode = mode;
}

// --- Targets ---

bool Camera::ActivateTargetBuffers()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return false;
    bool bound = false;
    if (m_CurrentTargetTexture != nullptr)
    {
        RenderSurfaceBase* color = m_CurrentTargetTexture->GetColorSurfaceHandle();
        RenderTexture* owner = m_CurrentTargetTexture;
        bound = SetRenderTargets(1, &color, m_CurrentTargetTexture->GetDepthSurfaceHandle(), owner, 0, -1, 0,
                                 kRenderTargetKeepViewport);
    }
    else
    {
        m_CurrentTargetTexture = m_State.m_TargetColorTextures[0];
        RenderSurfaceBase* colors[kMaxTargetBuffers];
        const int count = m_State.m_TargetColorBufferCount;
        for (int i = 0; i < count; ++i)
            colors[i] = m_State.m_TargetColorBuffers[i];
        if (colors[0] == nullptr)
            colors[0] = device->GetBackBufferColorSurface();
        RenderSurfaceBase* depth =
            m_State.m_TargetDepthBuffer != nullptr ? m_State.m_TargetDepthBuffer : device->GetBackBufferDepthSurface();
        bound = SetRenderTargets(count, colors, depth, m_State.m_TargetColorTextures[0], 0, -1, 0,
                                 kRenderTargetKeepViewport);
    }
    const RenderSurfaceBase* first = device->GetActiveRenderColorSurface(0);
    return bound && first != nullptr && first->backBuffer != 0;
}

RenderTexture* Camera::GetBuiltinTarget(int type) const
{
    if (type == 1)
        return RenderTexture::GetActive(0);
    if (type == 2)
        return m_CurrentTargetTexture;
    if (type >= 3 && type < kRenderLoopBuiltinTargetCount)
        return m_RenderLoop.GetRenderTexture(type);
    return nullptr;
}

void Camera::ReleaseRenderResources(CameraCullData* data)
{
    // What the command buffers of this render's events took goes before the depth textures: the
    // lights' buffers in the culling results first, then the camera's own. The depth textures come
    // from no pool until their passes draw.
    if (data != nullptr)
    {
        for (ActiveLight& light : data->activeLights.lights)
        {
            if (light.lightData != nullptr)
                light.lightData->m_CommandBuffers.ReleaseAllExecutionResources();
        }
    }
    m_CommandBuffers.ReleaseAllExecutionResources();
    ReleaseDepthTextures();
    // Both eyes of a stereo frame draw with the same shadow maps.
    if (m_ShadowCache != nullptr && !GetStereoEnabled())
        m_ShadowCache->Clear();
}

// --- Built-in values and set-up ---

void Camera::SetBuiltinCameraParams(ShaderPassContext& context, const CameraRenderingParams& params)
{
    SetBuiltinCameraParams(context, params, GetPixelViewport());
}

void Camera::SetBuiltinCameraParams(ShaderPassContext& context, const CameraRenderingParams& params,
                                    const Rectf& pixelViewport)
{
    SetShaderTimeParameters(-1.0f);
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    device->GetBuiltinVector(kBuiltinWorldSpaceCameraPos) =
        Vector4f(params.worldPosition.x, params.worldPosition.y, params.worldPosition.z, 0.0f);

    BuiltinMatrices& kept = m_BuiltinMatrices;
    static_assert(sizeof(kept.planes) / sizeof(kept.planes[0]) == kCameraWorldClipPlaneCount, "a plane a clip plane");
    if (!kept.valid || std::memcmp(&kept.view, &params.worldToCamera, sizeof(Matrix4x4f)) != 0 ||
        std::memcmp(&kept.projection, &params.projection, sizeof(Matrix4x4f)) != 0)
    {
        kept.view = params.worldToCamera;
        kept.projection = params.projection;
        kept.worldToCamera.MakeScale(Vector3f(1.0f, 1.0f, -1.0f));
        kept.worldToCamera.MultiplyInPlace(params.worldToCamera);
        Matrix4x4f::InvertAffine(kept.worldToCamera, kept.cameraToWorld);
        Matrix4x4f rotation = kept.worldToCamera;
        rotation.Get(0, 3) = 0.0f;
        rotation.Get(1, 3) = 0.0f;
        rotation.Get(2, 3) = 0.0f;
        Matrix4x4f flipY;
        flipY.MakeScale(Vector3f(1.0f, -1.0f, 1.0f));
        MultiplyMatrices4x4(rotation, flipY, kept.reflection);
        Matrix4x4f::InvertFull(params.projection, kept.inverseProjection);
        kept.valid = true;
    }
    device->GetBuiltinMatrix(kBuiltinWorldToCamera) = kept.worldToCamera;
    device->GetBuiltinMatrix(kBuiltinCameraToWorld) = kept.cameraToWorld;
    static FastPropertyName s_Reflection;
    if (s_Reflection.index == -1)
        s_Reflection.Init("_Reflection");
    context.globalProperties.SetMatrix(s_Reflection.index, kept.reflection.GetPtr());

    // The planes are the device's view and projection's, which the set-up has just set; another
    // caller may have set others.
    if (kept.planesValid && std::memcmp(&kept.deviceView, &device->GetViewMatrix(), sizeof(Matrix4x4f)) == 0 &&
        std::memcmp(&kept.deviceProjection, &device->GetDeviceProjectionMatrix(), sizeof(Matrix4x4f)) == 0)
    {
        for (int i = 0; i < kCameraWorldClipPlaneCount; ++i)
            device->GetBuiltinVector(kBuiltinVectorCameraWorldClipPlanes + i) = kept.planes[i];
    }
    else
    {
        UpdateCameraWorldClipPlanes(*device);
        kept.deviceView = device->GetViewMatrix();
        kept.deviceProjection = device->GetDeviceProjectionMatrix();
        for (int i = 0; i < kCameraWorldClipPlaneCount; ++i)
            kept.planes[i] = device->GetBuiltinVector(kBuiltinVectorCameraWorldClipPlanes + i);
        kept.planesValid = true;
    }

    const float n = GetProjectionNear();
    const float f = GetProjectionFar();
    const float rn = n == 0.0f ? 1.0f : 1.0f / n;
    const float rf = f == 0.0f ? 1.0f : 1.0f / f;
    device->GetBuiltinVector(kBuiltinProjectionParams) =
        Vector4f(device->GetInvertProjectionMatrix() ? -1.0f : 1.0f, n, f, rf);

    const Rectf& r = pixelViewport;
    device->GetBuiltinVector(kBuiltinScreenParams) =
        Vector4f(r.width, r.height, 1.0f + 1.0f / r.width, 1.0f + 1.0f / r.height);

    const float q = f * rn;
    const float x = static_cast<float>(1.0 - static_cast<double>(q));
    const float y = q;
    const float z = static_cast<float>(static_cast<double>(x) * rf);
    const float w = static_cast<float>(static_cast<double>(q) * rf);
    const GraphicsCaps* caps = GetGraphicsCaps();
    device->GetBuiltinVector(kBuiltinZBufferParams) = caps != nullptr && caps->usesReversedZBuffer
                                                          ? Vector4f(-x, x + y, -z, z + w)
                                                          : Vector4f(x, y, z, w);

    const Matrix4x4f& p = params.projection;
    const bool orthographic = p.Get(3, 0) == 0.0f && p.Get(3, 1) == 0.0f && p.Get(3, 2) == 0.0f && p.Get(3, 3) == 1.0f;
    device->GetBuiltinVector(kBuiltinOrthoParams) = Vector4f(m_State.m_OrthographicSize * m_State.m_Aspect,
                                                             m_State.m_OrthographicSize, 0.0f, orthographic ? 1.0f : 0.0f);
    device->GetBuiltinMatrix(kBuiltinCameraProjection) = p;
    device->GetBuiltinMatrix(kBuiltinCameraInvProjection) = kept.inverseProjection;
}

void Camera::SetupRenderWithParams(ShaderPassContext& context, const CameraRenderingParams& params, uint32_t flags)
{
    const int32_t renderingPath = CalculateRenderingPath();
    m_UsingHDR = CalculateUsingHDR(renderingPath);
    if (m_UsingHDR)
        context.globalKeywords.Enable(kKeywordHDR);
    else
        context.globalKeywords.Disable(kKeywordHDR);
    const bool needsIntermediate = CalculateNeedsIntermediateTarget(renderingPath);
    if ((flags & kRenderPrepareEffects) != 0)
        m_ImageFilters.Prepare(needsIntermediate, m_UsingHDR, CalculateAntiAliasing(renderingPath));
    m_CurrentTargetTexture = nullptr;
    if (!CalculateRendersDirectlyToScreen(needsIntermediate))
        SetupIntermediateTarget(context, needsIntermediate, flags);

    GfxDevice* device = GetGfxDevice();
    const bool bindTarget = (flags & kRenderBindTarget) != 0 && device != nullptr;
    bool onBackBuffer = false;
    if (bindTarget)
    {
        if (m_CurrentTargetTexture != nullptr && m_CurrentTargetTexture->GetColorSurfaceHandle() == nullptr &&
            m_CurrentTargetTexture->GetDepthSurfaceHandle() == nullptr)
        {
            m_CurrentTargetTexture->Create();
            if (m_CurrentTargetTexture->GetColorSurfaceHandle() == nullptr &&
                m_CurrentTargetTexture->GetDepthSurfaceHandle() == nullptr)
                m_CurrentTargetTexture = nullptr;
        }
        onBackBuffer = ActivateTargetBuffers();
    }
    // Worked out once, with the target settled, for the viewport, the screen values and the
    // render loop's rectangle and clears.
    const Rectf pixelViewport = GetPixelViewport();
    m_RenderPixelViewport = pixelViewport;
    m_RenderPixelRect = RectToIntRect(pixelViewport);
    m_HasRenderPixelViewport = m_IsRendering;
    if (bindTarget)
        device->SetViewport(onBackBuffer ? m_RenderPixelRect : RectToIntRect(GetCameraTargetRect()));
    if (device != nullptr)
    {
        device->SetProjectionMatrix(params.projection);
        device->SetViewMatrix(params.worldToCamera);
    }
    SetBuiltinCameraParams(context, params, pixelViewport);
    // The billboards face the camera; whether towards its position or its plane is the quality
    // level's.
    if (GfxDevice* device = GetGfxDevice())
    {
        const QualitySettings* quality = GetQualitySettingsOrNull();
        const bool facePosition = quality != nullptr && quality->GetCurrent().billboardsFaceCameraPosition;
        BuiltinMatrices& kept = m_BuiltinMatrices;
        if (!kept.billboardValid || std::memcmp(&kept.billboardView, &params.worldToCamera, sizeof(Matrix4x4f)) != 0)
        {
            kept.billboardView = params.worldToCamera;
            CalculateBillboardCameraProperties(params.worldToCamera, kept.billboardTangent, kept.billboardNormal,
                                               kept.billboardAngle);
            kept.billboardValid = true;
        }
        SetupBillboardCamera(context.globalKeywords, *device, facePosition, kept.billboardTangent, kept.billboardNormal,
                             kept.billboardAngle, params.worldPosition);
    }
}

// --- Clear ---

Material* Camera::GetSkyboxMaterial() const
{
    if (const GameObject* gameObject = GetGameObject())
    {
        const Skybox* skybox = static_cast<const Skybox*>(gameObject->FindComponentOfType(g_SkyboxClassRecord));
        if (skybox != nullptr && skybox->GetEnabled())
            if (Material* material = skybox->GetMaterial())
                return material;
    }
    // A camera without a sky of its own (or with its Skybox switched off) shows the scene's.
    if (const RenderSettings* settings = GetRenderSettings())
        return settings->GetSkyboxMaterial();
    return nullptr;
}

void Camera::Clear(bool colorOnly)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const uint32_t flags = m_State.m_ClearFlags;
    if (flags == 4)
        return;
    const bool sky = GetSkyboxMaterial() != nullptr;
    ColorRGBA color = m_State.m_BackGroundColor;
    if (sky && flags == 1)
        color = ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
    else if (GetActiveColorSpace() == 1)
        color = ColorRGBA(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
    uint32_t mask = kClearAll;
    if (flags == 3)
        mask = kClearDepth | kClearStencil;
    else if (flags == 1 && sky)
    {
        const GraphicsCaps* caps = GetGraphicsCaps();
        mask = caps != nullptr && caps->clearColorBeforeSkybox ? kClearAll : kClearDepth | kClearStencil;
    }
    if (colorOnly)
        mask &= kClearColor;
    ClearScissoredRect(mask, GetCameraTargetRect(), color);
    // An eye just cleared: the headset's hidden area goes black before anything draws over it.
    if (m_IsRenderingEye)
        if (VRDeviceInterface* vr = GetVRInterface())
            vr->DrawOcclusionMesh(m_State.m_NormalizedViewPortRect);
}

void Camera::RenderSkybox()
{
    if (m_State.m_ClearFlags != 1)
        return;
    Material* material = GetSkyboxMaterial();
    if (material == nullptr)
        return;
    RunCommandBufferEvent(kCameraEventBeforeSkybox);
    DrawSkybox(*material, *this);
    RunCommandBufferEvent(kCameraEventAfterSkybox);
}

void Camera::RunCommandBufferEvent(int event)
{
    // Most cameras hold no buffer at all, and a render asks for each of its events.
    if (m_CommandBuffers.IsEmpty())
        return;
    const CommandBufferEventLists::List* list = m_CommandBuffers.GetList(event);
    // An empty list does nothing, so the queue (and its pages) is made only for buffers.
    if (list == nullptr || list->empty() || GetDefaultShaderPassContext() == nullptr)
        return;
    RenderNodeQueue queue(kMemTempAlloc);
    RunCommandBufferEvent(event, queue);
}

void Camera::RunCommandBufferEvent(int event, RenderNodeQueue& queue)
{
    if (m_CommandBuffers.IsEmpty())
        return;
    const CommandBufferEventLists::List* list = m_CommandBuffers.GetList(event);
    ShaderPassContext* context = GetDefaultShaderPassContext();
    if (list == nullptr || list->empty() || context == nullptr)
        return;
    PrepareCommandBufferEvent(m_CommandBuffers, event, *context, queue);
    ExecuteCommandBufferEvent(m_CommandBuffers, event, *context, queue);
}

void ClearWithSkybox(bool clearDepth, Camera* camera)
{
    if (camera == nullptr)
        return;
    Material* material = camera->GetSkyboxMaterial();
    GfxDevice* device = GetGfxDevice();
    if (material == nullptr || device == nullptr)
        return;
    Matrix4x4f projection;
    camera->GetSkyboxProjectionMatrix(camera->GetNear(), projection);
    device->SetProjectionMatrix(projection);
    device->SetViewMatrix(camera->GetWorldToCameraMatrix());
    UpdateCameraWorldClipPlanes(*device);
    ShaderPassContext* context = GetDefaultShaderPassContext();
    if (clearDepth && context != nullptr)
        ClearWithQuad(kClearDepth | kClearStencil, ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0, *context);
    DrawSkybox(*material, *camera);
}

void ClearScissoredRect(uint32_t clearFlags, const Rectf& rect, const ColorRGBA& color)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    device->SetScissorRect(RectToIntRect(rect));
    // Before the graphics start-up made the global pass context there is no clear shader either:
    // only the device's own clear can run.
    if (ShaderPassContext* context = GetDefaultShaderPassContext())
        ClearActiveViewport(clearFlags, color, 1.0f, 0, *context);
    else
    {
        const float rgba[4] = {color.r, color.g, color.b, color.a};
        device->Clear(clearFlags, rgba, 1.0f, 0);
    }
    device->DisableScissor();
}

// --- Render entry ---

void Camera::Render(CameraCullData& data, ShaderPassContext* passContext, uint32_t renderFlags)
{
    RenderWithParams(data, passContext, nullptr, renderFlags);
}

void Camera::RenderWithParams(CameraCullData& data, ShaderPassContext* passContext,
                              const CameraRenderingParams* params, uint32_t flags)
{
    if (!IsValidToRender() || !data.culled)
        return;
    if (m_IsRendering)
    {
        EmitLogMessage(kRenderingWhileRenderingMessage, 0, "", 0, kLogModeWarning, GetInstanceID(), 0, 0);
        return;
    }
    GfxDevice* device = GetGfxDevice();
    if (passContext == nullptr)
        passContext = GetDefaultShaderPassContext();
    if (device != nullptr && !device->IsInsideFrame())
        device->BeginFrame();

    // Scripts called below may destroy the camera at once; it must stay until the render is over.
    const CameraDestructionGuard guard(*this);
    m_IsRendering = true;
    if (RenderManager* cameras = GetCameraManager())
        cameras->SetCurrentCamera(this);
    GetEngineCallbackLists().cameraPreRender.Invoke(this);
    if ((flags & kRenderNoScriptEvents) == 0)
    {
        SendCameraMessage(*this, kOnPreRender);
        FireManagedCameraEvent(*this, kCameraManagedPreRender);
    }
    if (!IsValidToRender())
    {
        m_IsRendering = false;
        EmitLogMessage(kInvalidAfterPreRenderMessage, 0, "", 0, kLogModeWarning, GetInstanceID(), 0, 0);
        return;
    }
    SharedRenderData* shared = data.GetSharedRenderData();
    const CameraRenderingParams own = params == nullptr ? GetRenderingParams() : *params;
    m_HasRenderPixelViewport = false;
    RenderDepthTextures(data, flags);
    // Without a pass context (no graphics start-up) nothing reaches a device.
    if (passContext != nullptr)
        SetupRenderWithParams(*passContext, own, flags | kRenderPrepareEffects);
    RenderScene(data, shared, flags);
    m_HasRenderPixelViewport = false;

    const bool onDemand = (flags & kRenderOnDemand) != 0;
    if (onDemand || GetEnabled())
    {
        if (data.replacementShader == 0)
            RenderHalosAndFlares(data, passContext);
        m_RenderLoop.RenderImageEffects(ResolveTargetTexture(), false);
    }
    m_RenderLoop.EndFrame();
    m_IsRendering = false;
    m_CurrentTargetTexture = ResolveTargetTexture();
    // Scripts of the image filters may have disabled the camera (or enabled it again).
    if (onDemand || GetEnabled())
    {
        if ((flags & kRenderNoScriptEvents) == 0 && passContext != nullptr)
            RenderGUILayer(*passContext);
        RunCommandBufferEvent(kCameraEventAfterEverything);
    }
    data.WaitForJobs();
    ReleaseRenderResources(&data);
    // Shaders that failed while this camera drew are repaired before the next camera draws them.
    ApplyQueuedShaderChanges();
}

HaloAndFlareCamera Camera::GetHaloAndFlareCamera(bool replacementShader)
{
    HaloAndFlareCamera view;
    view.camera = this;
    view.position = GetComponentWorldPosition(*this);
    view.nearClip = GetNear();
    view.farClip = GetFar();
    view.cullingMask = GetCullingMask();
    view.stereo = GetStereoEnabled();
    view.replacementShader = replacementShader;
    view.worldToViewport = &CameraWorldToViewportPoint;
    view.viewportContext = this;
    return view;
}

void Camera::RenderHalosAndFlares(CameraCullData& data, ShaderPassContext* context)
{
    // The view the halos and flares are drawn from is worked out only for a scene with halos or a
    // camera with an enabled flare layer; most frames have neither.
    HaloManager* halos = context != nullptr ? GetHaloManager() : nullptr;
    const bool drawHalos = halos != nullptr && !halos->GetHalos().empty();
    const GameObject* gameObject = GetGameObject();
    const Behaviour* flareLayer =
        gameObject != nullptr ? static_cast<const Behaviour*>(gameObject->FindComponentOfType(g_FlareLayerClassRecord)) : nullptr;
    const bool drawFlares = flareLayer != nullptr && flareLayer->GetEnabled();
    if (drawHalos || drawFlares)
    {
        const Matrix4x4f view = GetWorldToCameraMatrix();
        const HaloAndFlareCamera camera = GetHaloAndFlareCamera(data.replacementShader != 0);
        if (drawHalos)
            halos->RenderHalos(camera, *context, view);
        if (drawFlares)
            GetFlareManager().RenderFlares(camera, view);
    }
    if (RenderManager* cameras = GetCameraManager())
        cameras->InvokeOnRenderObject();
}

void Camera::RenderGUILayer(ShaderPassContext& context)
{
    const GameObject* gameObject = GetGameObject();
    if (g_RenderGUILayer == nullptr || gameObject == nullptr)
        return;
    Behaviour* layer = static_cast<Behaviour*>(gameObject->FindComponentOfType(g_GUILayerClassRecord));
    if (layer != nullptr && layer->GetEnabled())
        g_RenderGUILayer(*layer, GetPixelViewport(), m_State.m_CullingMask, context);
}

void SetGUILayerRenderFunction(GUILayerRenderFunction function)
{
    g_RenderGUILayer = function;
}

void SetCameraRenderedDebugFunction(CameraRenderedDebugFunction function)
{
    g_CameraRenderedDebug = function;
}

void Camera::RenderScene(CameraCullData& data, SharedRenderData* shared, uint32_t flags)
{
    if (!IsValidToRender())
        return;
    m_RenderLoop.BeginFrame(*this, shared);
    m_RenderLoop.Render(CalculateRenderingPath(), data, m_ShadowCache, GetStereoEnabled());
    // Scripts run from here on, and may move the camera's rectangle.
    m_HasRenderPixelViewport = false;
    if ((flags & kRenderNoScriptEvents) == 0)
    {
        SendCameraMessage(*this, kOnPostRender);
        FireManagedCameraEvent(*this, kCameraManagedPostRender);
    }
    if (g_CameraRenderedDebug != nullptr && ((flags & kRenderOnDemand) != 0 || GetEnabled()))
        g_CameraRenderedDebug();
    if (GfxDevice* device = GetGfxDevice())
        device->SetBackfaceMode(false);
}

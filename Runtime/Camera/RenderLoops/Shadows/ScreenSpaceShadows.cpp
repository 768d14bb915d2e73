#include "Runtime/Camera/RenderLoops/Shadows/ScreenSpaceShadows.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/CameraState.h"
#include "Runtime/Camera/Lighting/BuiltinShaderMaterial.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/Camera/Rendering/RenderingCommandBufferExecution.h"
#include "Runtime/Camera/Culling/ShadowParameters.h"
#include "Runtime/GfxDevice/DrawingRoutines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/LogMessageOnce.h"

const char* const kScreenSpaceShadowsDisabledMessage =
    "Screenspace cascaded shadow map support is disabled in graphics settings";
const char* const kScreenSpaceShadowMapName = "Screenspace ShadowMap";

namespace
{
const char* const kShadowMapFilterTag = "ShadowmapFilter";
const char* const kFilterPCF = "PCF_5x5";
const char* const kFilterPCFInverse = "PCF_5x5_FORCE_INV_PROJECTION_IN_PS";
const char* const kFilterHardInverse = "HardShadow_FORCE_INV_PROJECTION_IN_PS";
const char* const kCascadedMapPropertyName = "_ShadowMapTexture";

// The light's command-buffer events around the mask.
constexpr int kLightEventBeforeScreenSpaceMask = 2;
constexpr int kLightEventAfterScreenSpaceMask = 3;

constexpr uint32_t kLogOnceMode = 512;
constexpr uint32_t kClearColorOnly = 1;
constexpr int kQuadPrimitive = 2;
// PCF needs the shader level of desktop-class devices.
constexpr int kPCFShaderLevel = 30;
constexpr float kViewportNear = -1.0f;
constexpr float kViewportFar = 100.0f;
constexpr float kQuadDepth = 0.1f;

// The feature's own material, made from the graphics settings' shader on first use, with its
// instance id: a material destroyed elsewhere (a clean-up of every object) is not used again.
Material* g_ScreenSpaceShadowMaterial = nullptr;
int32_t g_ScreenSpaceShadowMaterialID = 0;

void ForgetDestroyedMaterial()
{
    if (g_ScreenSpaceShadowMaterial != nullptr &&
        Object::FindByInstanceID(g_ScreenSpaceShadowMaterialID) != g_ScreenSpaceShadowMaterial)
        g_ScreenSpaceShadowMaterial = nullptr;
}

Material* UpdateScreenSpaceShadowMaterial()
{
    ForgetDestroyedMaterial();
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return g_ScreenSpaceShadowMaterial;
    const BuiltinShaderSettings& setting = settings->GetBuiltinShaderSetting(kBuiltinShaderScreenSpaceShadows);
    // The feature switched off has no material, whatever the slot still holds.
    if (setting.m_Mode == 0)
        return nullptr;
    UpdateBuiltinShaderMaterial(setting.m_Shader, g_ScreenSpaceShadowMaterial, 1);
    g_ScreenSpaceShadowMaterialID =
        g_ScreenSpaceShadowMaterial != nullptr ? g_ScreenSpaceShadowMaterial->GetInstanceID() : 0;
    return g_ScreenSpaceShadowMaterial;
}

void ReleaseUnlessStereo(Camera& camera, RenderTexture* texture)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (texture != nullptr && pool != nullptr && !camera.GetStereoEnabled())
        pool->Release(texture);
}

// A camera with its implicit projection never needs the inverse in the fragment stage; an explicit
// one does unless it is affine (an orthographic one).
bool ForcesInverseProjection(Camera& camera)
{
    if (camera.GetState().m_ImplicitProjectionMatrix)
        return false;
    const Matrix4x4f& projection = camera.GetProjectionMatrix();
    return projection.Get(3, 0) != 0.0f || projection.Get(3, 1) != 0.0f || projection.Get(3, 2) != 0.0f ||
           projection.Get(3, 3) != 1.0f;
}

bool UsesPCF(int32_t shadowType)
{
    const QualitySettings* quality = GetQualitySettingsOrNull();
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (shadowType != kShadowsSoft || quality == nullptr || caps == nullptr)
        return false;
    const QualitySetting& current = quality->GetCurrent();
    return SoftCascadedShadowsAllowed(current.shadows, current.shadowDistance) && caps->shaderCaps >= kPCFShaderLevel;
}

void RunLightEvent(SharedLightData& light, int event, ShaderPassContext& state, RenderNodeQueue& queue)
{
    PrepareCommandBufferEvent(light.m_CommandBuffers, event, state, queue);
    ExecuteCommandBufferEvent(light.m_CommandBuffers, event, state, queue);
}
} // namespace

int ChooseScreenSpaceShadowPass(const Shader& shader, bool usePCF, bool forceInverseProjection)
{
    const int32_t tag = ShaderTagNameToID(kShadowMapFilterTag);
    if (usePCF)
    {
        int pass = -1;
        if (forceInverseProjection)
            pass = shader.FindPassWithTagValue(tag, ShaderTagNameToID(kFilterPCFInverse));
        if (pass < 0)
            pass = shader.FindPassWithTagValue(tag, ShaderTagNameToID(kFilterPCF));
        return pass;
    }
    return forceInverseProjection ? shader.FindPassWithTagValue(tag, ShaderTagNameToID(kFilterHardInverse)) : -1;
}

RenderTexture* RenderScreenSpaceShadowMap(Camera& camera, SharedLightData& light, RenderTexture* cascadedShadowMap,
                                          int32_t shadowType, int32_t projection, ShaderPassContext& state)
{
    Material* material = UpdateScreenSpaceShadowMaterial();
    GfxDevice* device = GetGfxDevice();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (material == nullptr || device == nullptr || pool == nullptr)
    {
        if (material == nullptr)
            LogMessageOnce(kScreenSpaceShadowsDisabledMessage, kLogOnceMode, 0);
        ReleaseUnlessStereo(camera, cascadedShadowMap);
        return nullptr;
    }

    SetShadowCollectKeywords(state.globalKeywords, shadowType, projection, false, false);
    RenderTexture* screenSpace = pool->Get(-1, -1, 0, 0, 0, 1, 0, 1);
    if (screenSpace == nullptr || (!screenSpace->IsCreated() && !screenSpace->Create()))
    {
        if (screenSpace != nullptr)
            pool->Release(screenSpace);
        ReleaseUnlessStereo(camera, cascadedShadowMap);
        return nullptr;
    }
    screenSpace->SetName(kScreenSpaceShadowMapName);
    RenderTexture::ActivateTarget(screenSpace, 0, -1, 0, 0);
    const float clearColor[4] = {1.0f, 0.0f, 1.0f, 0.0f};
    device->Clear(kClearColorOnly, clearColor, 1.0f, 0);
    SetupOrthoViewport(kViewportNear, kViewportFar, *device);
    material->SetTexture(PropertyNameToIndex(kCascadedMapPropertyName), cascadedShadowMap);

    RenderNodeQueue queue(kMemTempAlloc);
    RunLightEvent(light, kLightEventBeforeScreenSpaceMask, state, queue);

    Shader* shader = material->GetShaderOrErrorShader();
    const bool usePCF = UsesPCF(shadowType);
    const bool forceInverse = ForcesInverseProjection(camera);
    const int chosen = shader != nullptr ? ChooseScreenSpaceShadowPass(*shader, usePCF, forceInverse) : -1;
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    const uint32_t* channels = material->SetPassWithShader(chosen < 0 ? 0 : chosen, state, subShader, false);

    // Rays to the far plane in camera space with z forward, for the shader to rebuild positions from
    // the camera's depth.
    Matrix4x4f flipZ;
    flipZ.MakeScale(Vector3f(1.0f, 1.0f, -1.0f));
    Matrix4x4f toCamera;
    MultiplyMatrices4x4(flipZ, camera.GetWorldToCameraMatrix(), toCamera);
    const float far = camera.GetProjectionFar();
    const float corners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    Vector3f rays[4];
    for (int i = 0; i < 4; ++i)
        rays[i] = toCamera.MultiplyPoint3(camera.ViewportToWorldPoint(Vector3f(corners[i][0], corners[i][1], far)));
    if (channels != nullptr)
    {
        device->ImmediateBegin(kQuadPrimitive, channels);
        for (int i = 0; i < 4; ++i)
        {
            device->ImmediateTexCoord(0, corners[i][0], corners[i][1], 0.0f);
            device->ImmediateNormal(rays[i].x, rays[i].y, rays[i].z);
            device->ImmediateVertex(corners[i][0], corners[i][1], kQuadDepth);
        }
        device->ImmediateEnd();
    }

    ReleaseUnlessStereo(camera, cascadedShadowMap);
    SetShadowCollectKeywords(state.globalKeywords, shadowType, projection, true, true);
    RunLightEvent(light, kLightEventAfterScreenSpaceMask, state, queue);
    queue.Cleanup();
    return screenSpace;
}

void CleanupScreenSpaceShadowMaterial()
{
    ForgetDestroyedMaterial();
    if (g_ScreenSpaceShadowMaterial != nullptr)
        DestroyObjectNow(g_ScreenSpaceShadowMaterial);
    g_ScreenSpaceShadowMaterial = nullptr;
    g_ScreenSpaceShadowMaterialID = 0;
}

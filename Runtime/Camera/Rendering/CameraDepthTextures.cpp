// The camera's depth passes before its main render: which of the depth and depth-normals textures
// it needs, and drawing them through the depth and replacement render jobs.
#include "Runtime/Camera/Rendering/Camera.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/Culling/CameraCulling.h"
#include "Runtime/Camera/Culling/CameraCullData.h"
#include "Runtime/Camera/Rendering/CameraRenderFlags.h"
#include "Runtime/Camera/Rendering/CameraDepthRenderJobs.h"
#include "Runtime/Camera/Culling/ShadowParameters.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/SceneManager/Settings/PlayerSettings.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
const char* const kDepthTextureName = "Camera DepthTexture";
const char* const kDepthNormalsTextureName = "Camera DepthNormalsTexture";
const char* const kRenderTypeTag = "RenderType";

enum
{
    kDepthPassDepth16 = 1,
    kDepthPassDepth24 = 2,
    kDepthPassColorDefault = 0,
    kDepthPassColorDepth = 1,
    kDepthPassReadWriteLinear = 1,
    kDepthPassFilterPoint = 0,
    kDepthPassClearAll = 7,
};

Shader* ResolveDepthPassShader(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_ShaderClassRecord) ? static_cast<Shader*>(object) : nullptr;
}

// A replacement shader keeps the screen-space shadows only when it has passes that receive them.
bool ReplacementHasLitPass(const Shader* shader)
{
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (parsed == nullptr)
        return false;
    for (int s = 0; s < parsed->GetSubShaderCount(); ++s)
    {
        const SubShader& subShader = parsed->GetSubShader(s);
        for (int p = 0; p < subShader.passCount; ++p)
        {
            const int type = subShader.GetPass(p)->state.passType;
            if ((type >= kPassVertex && type <= kPassForwardAdd) || type == kPassLightPrePassBase ||
                type == kPassLightPrePassFinal)
                return true;
        }
    }
    return false;
}

bool WantsScreenSpaceShadows(const CameraCullData& data)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (caps == nullptr || settings == nullptr || !settings->GetTierSettings(caps->activeTier).useCascadedShadowMaps)
        return false;
    if (data.replacementShader != 0 && !ReplacementHasLitPass(ResolveDepthPassShader(data.replacementShader)))
        return false;
    if (settings->GetBuiltinShaderSetting(kBuiltinShaderScreenSpaceShadows).m_Mode == 0)
        return false;
    return data.shadowCullData != nullptr && ShadowsEnabled(true);
}

// The pool's camera-sized texture, named, point-filtered, bound and cleared; null when the pool
// has none.
RenderTexture* TakeDepthPassTexture(int depthFormat, int colorFormat, const char* name)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* texture = pool != nullptr ? pool->Get(-1, -1, depthFormat, colorFormat, 0, kDepthPassReadWriteLinear, 0, 1)
                                             : nullptr;
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(kDepthPassFilterPoint);
    texture->ApplySettings();
    RenderTexture::ActivateTarget(texture, 0, -1, 0, 0);
    return texture;
}

void ClearDepthPassTarget(float r, float g, float b, float a)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const float color[4] = {r, g, b, a};
    device->Clear(kDepthPassClearAll, color, 1.0f, 0);
}

void ReturnDepthPassTexture(RenderTexture*& texture)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (texture != nullptr && pool != nullptr)
        pool->Release(texture);
    texture = nullptr;
}
} // namespace

void Camera::RenderDepthTextures(CameraCullData& data, uint32_t renderFlags)
{
    ShaderPassContext* context = GetDefaultShaderPassContext();
    if (context == nullptr)
        return;
    context->globalKeywords.Disable(kKeywordSoftParticlesOn);
    const QualitySettings* quality = GetQualitySettingsOrNull();
    const bool soft = !m_State.m_Orthographic && quality != nullptr && quality->GetCurrent().softParticles;
    const int32_t path = CalculateRenderingPath();
    const bool deferred = path == kRenderingPathDeferredLighting || path == kRenderingPathDeferredShading;
    if (soft && deferred)
        context->globalKeywords.Enable(kKeywordSoftParticlesOn);
    int mode = m_State.m_DepthTextureMode;
    const GraphicsCaps* caps = GetGraphicsCaps();
    const bool deferredDepthTexture = caps != nullptr && caps->hasDeferredDepthAsTexture;
    if (deferred && !deferredDepthTexture)
        mode |= kDepthTextureDepth;
    if (!deferred && WantsScreenSpaceShadows(data))
        mode |= kDepthTextureDepth;
    if (deferred && deferredDepthTexture)
        mode &= ~kDepthTextureDepth;
    if (deferred)
        mode &= ~kDepthTextureDepthNormals;
    m_LastDepthPasses = mode & (kDepthTextureDepth | kDepthTextureDepthNormals);
    if (m_LastDepthPasses == 0)
        return;
    if (caps == nullptr || caps->supportsRenderTextureFormat[kDepthPassColorDepth] == 0 || !IsValidToRender())
    {
        m_LastDepthPasses = 0;
        return;
    }
    if ((mode & kDepthTextureDepth) != 0)
    {
        if (soft)
            context->globalKeywords.Enable(kKeywordSoftParticlesOn);
        RenderDepthTexture(data, *context, renderFlags);
    }
    if ((mode & kDepthTextureDepthNormals) != 0)
        RenderDepthNormalsTexture(data, *context, renderFlags);
    GfxDevice* device = GetGfxDevice();
    const int renderer = device != nullptr ? static_cast<int>(device->GetRenderer()) : static_cast<int>(kGfxRendererNull);
    if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore)
        RenderTexture::ActivateTarget(m_CurrentTargetTexture, 0, -1, 0, 0);
}

void Camera::RenderDepthTexture(CameraCullData& data, ShaderPassContext& context, uint32_t)
{
    ReturnDepthPassTexture(m_DepthTexture);
    m_DepthTexture = TakeDepthPassTexture(kDepthPassDepth24, kDepthPassColorDepth, kDepthTextureName);
    if (m_DepthTexture == nullptr)
        return;
    ClearDepthPassTarget(1.0f, 1.0f, 1.0f, 1.0f);
    SetupRenderWithParams(context, GetRenderingParams(), 0);
    RunCommandBufferEvent(kCameraEventBeforeDepthTexture);
    if (SharedRenderData* shared = data.GetSharedRenderData())
    {
        const ShaderReplacement replacement{ResolveDepthPassShader(data.replacementShader), data.replacementTag};
        // A replacement that names no shader that can be found draws nothing, as the main pass does.
        if (data.replacementShader == 0 || replacement.shader != nullptr)
            RenderQueueDepth(*shared, replacement, false, context);
    }
    context.globalProperties.SetTexture(CameraDepthTextureName(), m_DepthTexture);
    context.globalProperties.SetTexture(LastCameraDepthTextureName(), m_DepthTexture);
    RunCommandBufferEvent(kCameraEventAfterDepthTexture);
}

void Camera::RenderDepthNormalsTexture(CameraCullData& data, ShaderPassContext& context, uint32_t)
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return;
    const BuiltinShaderSettings& setting = settings->GetBuiltinShaderSetting(kBuiltinShaderDepthNormals);
    Shader* shader = setting.m_Mode != 0 ? ResolveDepthPassShader(setting.m_Shader) : nullptr;
    if (shader == nullptr)
        return;
    ReturnDepthPassTexture(m_DepthNormalsTexture);
    const PlayerSettings* player = GetPlayerSettingsPtr();
    const int depthFormat = player != nullptr && player->uiUse16BitDepthBuffer ? kDepthPassDepth16 : kDepthPassDepth24;
    m_DepthNormalsTexture = TakeDepthPassTexture(depthFormat, kDepthPassColorDefault, kDepthNormalsTextureName);
    if (m_DepthNormalsTexture == nullptr)
        return;
    // Facing the camera at the far plane: what the background encodes to.
    ClearDepthPassTarget(0.5f, 0.5f, 1.0f, 1.0f);
    SetupRenderWithParams(context, GetRenderingParams(), 0);
    RunCommandBufferEvent(kCameraEventBeforeDepthNormalsTexture);
    if (SharedRenderData* shared = data.GetSharedRenderData())
        RenderQueueWithReplacement(*shared, shader, kRenderTypeTag, context);
    context.globalProperties.SetTexture(CameraDepthNormalsTextureName(), m_DepthNormalsTexture);
    context.globalProperties.SetTexture(LastCameraDepthNormalsTextureName(), m_DepthNormalsTexture);
    RunCommandBufferEvent(kCameraEventAfterDepthNormalsTexture);
}

void Camera::ReleaseDepthTextures()
{
    ReturnDepthPassTexture(m_DepthTexture);
    ReturnDepthPassTexture(m_DepthNormalsTexture);
}

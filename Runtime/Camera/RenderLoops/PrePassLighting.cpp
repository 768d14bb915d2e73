#include "Runtime/Camera/RenderLoops/PrePassLighting.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/BuiltinShaderMaterial.h"
#include "Runtime/Camera/Lighting/LightShaderSetup.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/DeferredLightPass.h"
#include "Runtime/Camera/RenderLoops/StencilTagging.h"
#include "Runtime/Camera/RenderLoops/LightBufferPass.h"
#include "Runtime/Camera/RenderLoops/LightVolumes.h"
#include "Runtime/Camera/Rendering/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/Shadows/ScreenSpaceShadows.h"
#include "Runtime/Camera/Rendering/ShadowMapCache.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowMaps.h"
#include "Runtime/Camera/Culling/ShadowParameters.h"
#include "Runtime/GfxDevice/DrawingRoutines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTargets.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstring>

namespace
{
const char* const kLightBufferName = "Light Buffer";
const char* const kFakeLightBufferName = "Fake Light Buffer";
constexpr int kFakeLightBufferSize = 16;
constexpr int kLightBufferFormatARGB32 = 0;
constexpr uint32_t kLightBufferClearColor = 1;
constexpr int kEventBeforeLighting = 6;
constexpr int kEventAfterLighting = 7;

// The material with its instance id: a material destroyed elsewhere (a clean-up of every object)
// is not used again.
Material* g_PrePassMaterial = nullptr;
int32_t g_PrePassMaterialID = 0;

void ForgetDestroyedPrePassMaterial()
{
    if (g_PrePassMaterial != nullptr && Object::FindByInstanceID(g_PrePassMaterialID) != g_PrePassMaterial)
        g_PrePassMaterial = nullptr;
}

int32_t PrePassName(const char* name)
{
    return PropertyNameToIndex(name);
}

struct PrePassLightFrame
{
    GfxDevice* device;
    Camera* camera;
    RenderLoopContext* context;
    ShaderPassContext* state;
    Material* material;
    RenderTexture* cameraTarget;
    RenderTexture* lightBuffer;
    // Set once the pool has refused the buffer: no light is drawn after that.
    bool bufferRefused;
    const DeviceStencilState* stencilOff;
    Vector4f fade;
    const LayerStencilTable* table;
    bool receiversFound;
    bool hdr;
    int32_t qualityShadows;
    int32_t shadowProjection;
};

// A buffer the pool cannot give would be named and bound as null.
RenderTexture* TakeLightBuffer(const PrePassLightFrame& frame, int size, const char* name)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    const int format = frame.hdr ? frame.device->GetDefaultHDRRTFormat() : kLightBufferFormatARGB32;
    RenderTexture* buffer = pool->Get(size, size, 0, format, 0, 1, 0, 1);
    if (buffer == nullptr)
        return nullptr;
    buffer->SetName(name);
    buffer->SetFilterMode(0);
    if (!buffer->EnsureCreated())
    {
        pool->Release(buffer);
        return nullptr;
    }
    return buffer;
}

void ClearLightBuffer(const PrePassLightFrame& frame)
{
    const float white[4] = {1, 1, 1, 1};
    const float black[4] = {0, 0, 0, 0};
    frame.device->Clear(kLightBufferClearColor, frame.hdr ? black : white, 1.0f, 0);
}

bool MakeLightBuffer(PrePassLightFrame& frame)
{
    frame.lightBuffer = TakeLightBuffer(frame, -1, kLightBufferName);
    if (frame.lightBuffer == nullptr)
    {
        frame.bufferRefused = true;
        return false;
    }
    RenderSurfaceBase* color = frame.lightBuffer->GetColorSurfaceHandle();
    RenderSurfaceBase* depth =
        frame.cameraTarget != nullptr ? frame.cameraTarget->GetDepthSurfaceHandle() : frame.device->GetBackBufferDepthSurface();
    SetRenderTargets(1, &color, depth, frame.lightBuffer, 0, -1, 0, kRenderTargetColorDontCare);
    ClearLightBuffer(frame);
    return true;
}

// The light pre-pass's pass 1 in HDR (additive), else pass 0.
const uint32_t* ApplyPrePassLightPass(Material& material, ShaderPassContext& state, bool hdr)
{
    return material.SetPassWithShader(hdr ? 1 : 0, state, 0, false);
}

void RenderLightIntoLightBuffer(PrePassLightFrame& frame, const PrePassLightEntry& entry, const DeviceMatrixState& saved)
{
    if (frame.bufferRefused || (frame.lightBuffer == nullptr && !MakeLightBuffer(frame)))
        return;
    GfxDevice& device = *frame.device;
    ShaderPassContext& state = *frame.state;
    const DeferredLightShadowFrame shadowFrame = {frame.device, frame.camera, frame.context, frame.state, frame.material,
                                                  frame.stencilOff, frame.receiversFound, frame.qualityShadows,
                                                  frame.shadowProjection};
    const DeferredLightSetup setup = SetupDeferredLight(shadowFrame, entry, *frame.table);

    RenderSurfaceBase* color0 = frame.lightBuffer->GetColorSurfaceHandle();
    RenderSurfaceBase* depth =
        frame.cameraTarget != nullptr ? frame.cameraTarget->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
    SetRenderTargets(1, &color0, depth, frame.lightBuffer, 0, -1, 0, 0);
    RestoreDeviceMatrices(saved);
    device.SetWorldMatrix(Matrix4x4f::kIdentity);
    device.SetBackfaceMode(false);

    DrawDeferredLight(device, state, *frame.camera, *frame.material, setup, frame.fade, frame.hdr, &ApplyPrePassLightPass);
}
} // namespace

Material* UpdatePrePassMaterial()
{
    ForgetDestroyedPrePassMaterial();
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return g_PrePassMaterial;
    const BuiltinShaderSettings& setting = settings->GetBuiltinShaderSetting(kBuiltinShaderLegacyDeferred);
    UpdateBuiltinShaderMaterial(setting.m_Shader, g_PrePassMaterial, kPrePassLightingMinimumPassCount);
    g_PrePassMaterialID = g_PrePassMaterial != nullptr ? g_PrePassMaterial->GetInstanceID() : 0;
    return g_PrePassMaterial;
}

void ReleasePrePassMaterial()
{
    ForgetDestroyedPrePassMaterial();
    if (g_PrePassMaterial != nullptr)
        DestroyObjectNow(g_PrePassMaterial);
    g_PrePassMaterial = nullptr;
    g_PrePassMaterialID = 0;
}

RenderTexture* RenderLightBuffer(RenderLoopContext& context, const PrePassLightList& list, RenderTexture* cameraTarget,
                                 RenderTexture* normalsTarget, TextureID depthTextureID, const Vector4f& fade,
                                 const LayerStencilTable& table, bool receiversFound, int qualityShadows,
                                 int shadowProjection)
{
    Material* material = UpdatePrePassMaterial();
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* state = GetDefaultShaderPassContext();
    if (material == nullptr || device == nullptr || state == nullptr || context.camera == nullptr)
        return nullptr;
    PrePassLightFrame frame = {};
    frame.device = device;
    frame.camera = context.camera;
    frame.context = &context;
    frame.state = state;
    frame.material = material;
    frame.cameraTarget = cameraTarget;
    frame.fade = fade;
    frame.table = &table;
    frame.receiversFound = receiversFound;
    frame.hdr = context.camera->GetUsingHDR();
    frame.qualityShadows = qualityShadows;
    frame.shadowProjection = shadowProjection;
    LoadLightVolumeMeshes();

    if (GetGraphicsCaps()->hasDeferredDepthAsTexture && normalsTarget != nullptr)
    {
        const Vector2f texel = cameraTarget != nullptr ? cameraTarget->GetTexelSize() : Vector2f(0, 0);
        for (const char* name : {"_CameraDepthTexture", "_LastCameraDepthTexture"})
            state->globalProperties.SetTexture2DById(PrePassName(name), depthTextureID, normalsTarget->GetDataWidth(),
                                                     normalsTarget->GetDataHeight(), texel.x, texel.y);
    }
    if (normalsTarget != nullptr)
    {
        state->globalProperties.SetTexture(PrePassName("_CameraNormalsTexture"), normalsTarget);
        state->globalProperties.SetTexture(PrePassName("_LastCameraNormalsTexture"), normalsTarget);
    }
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    device->SetBackfaceMode(false);
    frame.stencilOff = device->CreateStencilState(MakeDeferredDefaultStencilState());
    DeviceMatrixState saved;
    SaveDeviceMatrices(saved, *device);
    device->SetWorldMatrix(Matrix4x4f::kIdentity);
    frame.camera->RunCommandBufferEvent(kEventBeforeLighting);
    for (const PrePassLightEntry& entry : list.entries)
        if (entry.light != nullptr)
            RenderLightIntoLightBuffer(frame, entry, saved);
    if (list.mainLight.light != nullptr)
        RenderLightIntoLightBuffer(frame, list.mainLight, saved);

    ClearShadowKeywords(state->globalKeywords);
    device->GetBuiltinVector(kBuiltinVectorLightmapFade) = Vector4f(fade.x, fade.y, 1, 1);
    device->SetStencilState(frame.stencilOff, 0);
    if (frame.lightBuffer == nullptr && !frame.bufferRefused)
    {
        frame.lightBuffer = TakeLightBuffer(frame, kFakeLightBufferSize, kFakeLightBufferName);
        if (frame.lightBuffer != nullptr)
        {
            RenderTexture::ActivateTarget(frame.lightBuffer, 0, -1, 0, 0);
            ClearLightBuffer(frame);
        }
    }
    if (frame.lightBuffer != nullptr)
        if (RenderLoop* renderLoop = context.loop)
            renderLoop->SetRenderTexture(kLightBufferTextureSlot, frame.lightBuffer);
    frame.camera->RunCommandBufferEvent(kEventAfterLighting);
    RestoreDeviceMatrices(saved);
    device->SetWireframe(wireframe);
    return frame.lightBuffer;
}

#include "Runtime/Camera/RenderLoops/DeferredLightPass.h"

#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/LightShaderSetup.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/StencilTagging.h"
#include "Runtime/Camera/RenderLoops/DeferredShadingLoop.h"
#include "Runtime/Camera/RenderLoops/LightBufferPass.h"
#include "Runtime/Camera/RenderLoops/LightVolumes.h"
#include "Runtime/Camera/RenderLoops/RenderPaths.h"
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
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/SceneManager/Settings/QualitySettings.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstring>

namespace
{
// The device's codes.
enum : uint8_t
{
    kLightCompareEqual = 3,
    kLightCompareLessEqual = 4,
    kLightCompareGreater = 5,
    kLightCompareAlways = 8,
    kLightStencilKeep = 0,
    kLightStencilZero = 1,
};
enum : int32_t
{
    kLightCullFront = 1,
    kLightCullBack = 2,
};

bool IsLocal(int lightType)
{
    return lightType == kLightSpot || lightType == kLightPoint;
}

bool HoldsCamera(const ActiveLight& light, int lightType)
{
    return IsLocal(lightType) && light.crossesNearPlane && !light.crossesFarPlane;
}

// Resolved on each call: a process-wide cache would need a start-up registration of its own.
int32_t Name(const char* name)
{
    return PropertyNameToIndex(name);
}

void SetGlobalVector(ShaderPassContext& state, const char* name, const Vector4f& value)
{
    state.globalProperties.SetVector(Name(name), &value.x, 0);
}

void SetGlobalFloat(ShaderPassContext& state, const char* name, float value)
{
    state.globalProperties.SetFloat(Name(name), value, 0);
}

struct DeferredLightFrame
{
    GfxDevice* device;
    Camera* camera;
    RenderLoopContext* context;
    ShaderPassContext* state;
    Material* material;
    RenderTexture* cameraTarget;
    RenderTexture* lightTarget;
    const DeviceStencilState* defaultStencil;
    Vector4f fade;
    const LayerStencilTable* table;
    bool receiversFound;
    bool hdr;
    int32_t qualityShadows;
    int32_t shadowProjection;
};

// Deferred shading's pass 0, additive in HDR, multiplying the encoded light otherwise.
const uint32_t* ApplyDeferredLightPass(Material& material, ShaderPassContext& state, bool hdr)
{
    material.SetFloat(Name("_SrcBlend"), hdr ? 1.0f : 2.0f);
    material.SetFloat(Name("_DstBlend"), hdr ? 1.0f : 0.0f);
    return material.SetPassWithShader(0, state, 0, false);
}

void RenderDeferredLight(DeferredLightFrame& frame, const PrePassLightEntry& entry, const DeviceMatrixState& saved)
{
    GfxDevice& device = *frame.device;
    ShaderPassContext& state = *frame.state;
    const DeferredLightShadowFrame shadowFrame = {frame.device, frame.camera, frame.context, frame.state, frame.material,
                                                  frame.defaultStencil, frame.receiversFound, frame.qualityShadows,
                                                  frame.shadowProjection};
    const DeferredLightSetup setup = SetupDeferredLight(shadowFrame, entry, *frame.table);
    RenderTexture* shadow = setup.shadow;
    if (shadow != nullptr || entry.shadowJob != nullptr || entry.cachedShadow != nullptr)
    {
        RestoreDeviceMatrices(saved);
        device.SetBackfaceMode(false);
    }

    RenderSurfaceBase* color0 = frame.lightTarget != nullptr ? frame.lightTarget->GetColorSurfaceHandle() : device.GetBackBufferColorSurface();
    RenderSurfaceBase* depth = frame.cameraTarget != nullptr ? frame.cameraTarget->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
    SetRenderTargets(1, &color0, depth, frame.lightTarget, 0, -1, 0, 0);

    DrawDeferredLight(device, state, *frame.camera, *frame.material, setup, frame.fade, frame.hdr, &ApplyDeferredLightPass);
}
} // namespace

void SetDeferredLightPassFade(GfxDevice& device, ShaderPassContext& state, const Vector4f& fade, float shadowStrength,
                              int pass)
{
    if (pass == 0)
    {
        device.GetBuiltinVector(kBuiltinVectorLightmapFade) = Vector4f(fade.x, fade.y, 0, 0);
        SetGlobalVector(state, "_LightShadowData", Vector4f(shadowStrength, fade.y, fade.z, fade.w));
    }
    else
    {
        device.GetBuiltinVector(kBuiltinVectorLightmapFade) = fade;
        SetGlobalVector(state, "_LightShadowData", Vector4f(shadowStrength, fade.y, 0, 0));
    }
}

bool SetDeferredLightParameters(GfxDevice& device, ShaderPassContext& state, Material& material, const ActiveLight& light)
{
    SharedLightData& data = *light.lightData;
    const Vector3f position = data.GetPosition();
    const Vector3f direction(data.m_LightToWorld.Get(0, 2), data.m_LightToWorld.Get(1, 2), data.m_LightToWorld.Get(2, 2));
    SetLightTypeKeywords(data, light.hasCookie, state.globalKeywords);
    ComputeLightMatrix(data, light.hasCookie, device);
    SetLightCookieOnMaterial(data, material);
    const bool asQuad = DeferredLightDrawsAsQuad(light, data.m_Type);
    SetGlobalFloat(state, "_LightAsQuad", asQuad ? 1.0f : 0.0f);
    const float range = data.GetRange();
    SetGlobalVector(state, "_LightPos", Vector4f(position.x, position.y, position.z, 1.0f / (range * range)));
    SetGlobalVector(state, "_LightDir", Vector4f(direction.x, direction.y, direction.z, 0.0f));
    const ColorRGBA& color = data.m_GpuLight.color;
    SetGlobalVector(state, "_LightColor", Vector4f(color.r, color.g, color.b, color.a));
    material.SetTexture(Name("_LightTextureB0"), GetAttenuationTexture());
    return asQuad;
}

RenderTexture* SetupDeferredLightShadows(const DeferredLightShadowFrame& frame, const PrePassLightEntry& entry, bool& release)
{
    release = false;
    ShaderPassContext& state = *frame.state;
    const ActiveLight& light = *entry.light;
    SharedLightData& data = *light.lightData;
    if ((entry.shadowJob == nullptr && entry.cachedShadow == nullptr) || frame.qualityShadows == 0)
    {
        ClearShadowKeywords(state.globalKeywords);
        return nullptr;
    }
    int32_t shadowType = data.m_Shadows.m_Type;
    if (frame.qualityShadows == 1 && shadowType != kShadowsNone)
        shadowType = kShadowsHard;
    SetShadowKeywords(state.globalKeywords, data.m_Type, shadowType, frame.shadowProjection, false, true);
    frame.device->SetViewMatrix(frame.context->worldToCamera);
    frame.device->SetStencilState(frame.stencilOff, 0);

    CachedShadowMap record = {};
    const bool cached = entry.cachedShadow != nullptr;
    if (cached)
    {
        record = *entry.cachedShadow;
        if (data.m_Type == kLightPoint)
        {
            const Vector3f position = data.GetPosition();
            SetGlobalVector(state, "_LightPositionRange", Vector4f(position.x, position.y, position.z, 1.0f / data.m_Range));
        }
    }
    else
    {
        frame.device->Flush();
        record.shadowMap = RenderShadowMapForCamera(*frame.camera, *frame.context, frame.camera->GetStereoEnabled(),
                                                    *entry.shadowJob, state);
        for (int i = 0; i < 4; ++i)
        {
            record.worldToShadow[i] = entry.shadowJob->worldToShadow[i];
            std::memcpy(record.splitSpheres[i], &entry.shadowJob->splitSpheres[i].x, sizeof(record.splitSpheres[i]));
        }
        std::memcpy(record.splitDistances, entry.shadowJob->splitDistances, sizeof(record.splitDistances));
        record.cascadeCount = entry.shadowJob->splitCount;
    }
    if (record.shadowMap == nullptr)
    {
        ClearShadowKeywords(state.globalKeywords);
        return nullptr;
    }
    SetGlobalVector(state, "_LightShadowData", Vector4f(1.0f - data.m_Shadows.m_Strength, 0, 0, 0));
    const bool stereo = frame.camera->GetStereoEnabled();
    RenderTexture* texture = record.shadowMap;
    if (data.m_Type == kLightDirectional || data.m_Type == kLightSpot)
        frame.device->GetBuiltinMatrix(kBuiltinMatrixWorldToShadowFirst) = record.worldToShadow[0];
    if (data.m_Type == kLightDirectional)
    {
        Vector4f spheres[4];
        for (int i = 0; i < 4; ++i)
            spheres[i] = Vector4f(record.splitSpheres[i][0], record.splitSpheres[i][1], record.splitSpheres[i][2],
                                  record.splitSpheres[i][3]);
        SetCascadeShaderParams(*frame.device, state.globalKeywords, record.worldToShadow, record.cascadeCount,
                               record.splitDistances, spheres);
        if (stereo || !cached)
        {
            RenderTexture* screen =
                RenderScreenSpaceShadowMap(*frame.camera, data, texture, shadowType, frame.shadowProjection, state);
            texture = screen;
            if (!stereo)
                record.shadowMap = screen;
            else
                release = screen != nullptr;
        }
    }
    if (!cached && record.shadowMap != nullptr)
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        const bool cascades = settings != nullptr &&
                              settings->GetTierSettings(GetGraphicsCaps()->activeTier).useCascadedShadowMaps;
        if (stereo || (frame.receiversFound && !(data.m_Type == kLightDirectional && !cascades)))
        {
            if (frame.context->shadowCache != nullptr)
                frame.context->shadowCache->Insert(record, data.m_LightInstanceID);
        }
        else if (!release)
            release = true;
    }
    if (texture == nullptr)
    {
        ClearShadowKeywords(state.globalKeywords);
        return nullptr;
    }
    const float h = 0.5f / static_cast<float>(texture->GetDataWidth());
    const float v = 0.5f / static_cast<float>(texture->GetDataHeight());
    SetGlobalVector(state, "_ShadowOffsets0", Vector4f(-h, -v, 0, 0));
    SetGlobalVector(state, "_ShadowOffsets1", Vector4f(h, -v, 0, 0));
    SetGlobalVector(state, "_ShadowOffsets2", Vector4f(-h, v, 0, 0));
    SetGlobalVector(state, "_ShadowOffsets3", Vector4f(h, v, 0, 0));
    frame.material->SetTexture(Name("_ShadowMapTexture"), texture);
    return texture;
}

DeferredLightSetup SetupDeferredLight(const DeferredLightShadowFrame& frame, const PrePassLightEntry& entry,
                                      const LayerStencilTable& table)
{
    DeferredLightSetup setup;
    const ActiveLight& light = *entry.light;
    setup.light = &light;
    setup.data = light.lightData;
    const int lightmapClass = GetDeferredLightmapClass(*setup.data);
    setup.position = setup.data->GetPosition();
    setup.asQuad = SetDeferredLightParameters(*frame.device, *frame.state, *frame.material, light);
    setup.releaseShadow = false;
    setup.shadow = SetupDeferredLightShadows(frame, entry, setup.releaseShadow);
    setup.passes = GetDeferredLightPasses(lightmapClass);
    setup.tagging = DeferredLightUsesTagging(light, setup.data->m_Type, lightmapClass);
    setup.cullBits = LightCullingStencilBits(light.cullingMask, table);
    return setup;
}

void DrawDeferredLight(GfxDevice& device, ShaderPassContext& state, Camera& camera, Material& material,
                       const DeferredLightSetup& setup, const Vector4f& fade, bool hdr, DeferredLightPassApply applyPass)
{
    const ActiveLight& light = *setup.light;
    const SharedLightData& data = *setup.data;
    DeviceViewProjectionState viewProjection;
    SaveDeviceViewProjection(viewProjection, device);
    if (setup.asQuad)
        SetupOrthoViewport(0.0f, camera.GetProjectionFar(), device);
    if (setup.tagging)
    {
        const uint32_t* channels = ApplyStencilTaggingPass(device, state, setup.cullBits,
                                                           kDeferredStencilDrawn | kDeferredStencilNoBakedLighting);
        DrawLightVolume(device, camera, light, setup.position, data.m_LightToWorld, setup.asQuad, channels);
        device.SetBlendState(device.CreateBlendState(GfxBlendState{}));
    }
    const DeviceStencilState* stencil =
        device.CreateStencilState(MakeDeferredLightStencilState(setup.passes.readMask, setup.cullBits, setup.tagging));
    const DeviceRasterState* raster = device.CreateRasterState(MakeDeferredLightRasterState(light, data.m_Type));
    const DeviceDepthState* depthState = device.CreateDepthState(MakeDeferredLightDepthState(light, data.m_Type));
    const float strength = 1.0f - data.m_Shadows.m_Strength;
    for (int i = 0; i < setup.passes.count; ++i)
    {
        SetDeferredLightPassFade(device, state, fade, strength, i);
        const uint32_t* channels = applyPass(material, state, hdr);
        device.SetStencilState(stencil, GetDeferredLightStencilRef(setup.passes.passValues[i], setup.tagging));
        device.SetRasterState(raster);
        device.SetDepthState(depthState);
        DrawLightVolume(device, camera, light, setup.position, data.m_LightToWorld, setup.asQuad, channels);
    }
    if (setup.releaseShadow && setup.shadow != nullptr)
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
            pool->Release(setup.shadow);
    RestoreDeviceViewProjection(viewProjection);
}

int GetDeferredLightmapClass(const SharedLightData& light)
{
    if (light.m_Type == kLightArea)
        return 2;
    if (light.m_BakedIndex < 0)
        return 0;
    return light.m_Lightmapping == 1 ? 1 : 2;
}

DeferredLightPasses GetDeferredLightPasses(int lightmapClass)
{
    switch (lightmapClass)
    {
        case 0: return DeferredLightPasses{1, {0, 0}, kDeferredStencilDrawn};
        case 1:
            return DeferredLightPasses{1, {kDeferredStencilNoBakedLighting, 0},
                                       kDeferredStencilDrawn | kDeferredStencilNoBakedLighting};
        default: return DeferredLightPasses{2, {kDeferredStencilNoBakedLighting, 0}, kDeferredStencilDrawn};
    }
}

bool DeferredLightDrawsAsQuad(const ActiveLight& light, int lightType)
{
    return (light.crossesNearPlane && light.crossesFarPlane) || lightType == kLightDirectional;
}

bool DeferredLightUsesTagging(const ActiveLight& light, int lightType, int lightmapClass)
{
    return !light.crossesNearPlane && !light.crossesFarPlane && lightmapClass == 0 && IsLocal(lightType);
}

GfxStencilState MakeDeferredLightStencilState(uint32_t classReadMask, uint32_t excludedLayerBits, bool tagged)
{
    GfxStencilState state;
    state.stencilEnable = 1;
    state.readMask = static_cast<uint8_t>(classReadMask | excludedLayerBits | (tagged ? static_cast<uint32_t>(kDeferredStencilInsideVolume) : 0u));
    state.writeMask = static_cast<uint8_t>(tagged ? static_cast<uint32_t>(kDeferredStencilInsideVolume) : 255u);
    GfxStencilFaceState face;
    face.func = kLightCompareEqual;
    const uint8_t op = tagged ? kLightStencilZero : kLightStencilKeep;
    face.pass = op;
    face.fail = op;
    face.depthFail = op;
    state.front = face;
    state.back = face;
    return state;
}

int GetDeferredLightStencilRef(uint32_t passValue, bool tagged)
{
    return static_cast<int>(kDeferredStencilDrawn + passValue + (tagged ? static_cast<uint32_t>(kDeferredStencilInsideVolume) : 0u));
}

GfxRasterState MakeDeferredLightRasterState(const ActiveLight& light, int lightType)
{
    GfxRasterState state;
    state.cullMode = HoldsCamera(light, lightType) ? kLightCullFront : kLightCullBack;
    state.depthBias = 0;
    state.slopeScaledDepthBias = 0.0f;
    return state;
}

GfxDepthState MakeDeferredLightDepthState(const ActiveLight& light, int lightType)
{
    GfxDepthState state;
    state.depthWrite = 0;
    state.depthFunc = HoldsCamera(light, lightType) ? kLightCompareGreater : kLightCompareLessEqual;
    return state;
}

GfxStencilState MakeDeferredDefaultStencilState()
{
    GfxStencilState state;
    state.stencilEnable = 0;
    state.readMask = 255;
    state.writeMask = 255;
    GfxStencilFaceState face;
    face.func = kLightCompareAlways;
    face.pass = kLightStencilKeep;
    face.fail = kLightStencilKeep;
    face.depthFail = kLightStencilKeep;
    state.front = face;
    state.back = face;
    return state;
}

void RenderDeferredLights(DeferredShadingLoop& loop, const PrePassLightList& list, RenderTexture* cameraTarget,
                          RenderTexture* const targets[4], int targetCount, const Vector4f& fade,
                          const LayerStencilTable& table, bool receiversFound, Material& material, bool hdr)
{
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* state = GetDefaultShaderPassContext();
    RenderLoopContext& context = *loop.context;
    if (device == nullptr || state == nullptr || context.camera == nullptr)
        return;
    const QualitySettings* quality = GetQualitySettingsOrNull();
    DeferredLightFrame frame = {};
    frame.device = device;
    frame.camera = context.camera;
    frame.context = &context;
    frame.state = state;
    frame.material = &material;
    frame.cameraTarget = cameraTarget;
    frame.lightTarget = hdr ? cameraTarget : (targetCount > 3 ? targets[3] : nullptr);
    frame.fade = fade;
    frame.table = &table;
    frame.receiversFound = receiversFound;
    frame.hdr = hdr;
    frame.qualityShadows = quality != nullptr ? quality->GetCurrent().shadows : 0;
    frame.shadowProjection = quality != nullptr ? quality->GetCurrent().shadowProjection : 0;
    LoadLightVolumeMeshes();
    if (targetCount > 2 && targets[2] != nullptr)
    {
        state->globalProperties.SetTexture(Name("_CameraNormalsTexture"), targets[2]);
        state->globalProperties.SetTexture(Name("_LastCameraNormalsTexture"), targets[2]);
    }
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    device->SetBackfaceMode(false);
    frame.defaultStencil = device->CreateStencilState(MakeDeferredDefaultStencilState());
    DeviceMatrixState saved;
    SaveDeviceMatrices(saved, *device);
    device->SetWorldMatrix(Matrix4x4f::kIdentity);
    frame.camera->RunCommandBufferEvent(6);
    for (const PrePassLightEntry& entry : list.entries)
        RenderDeferredLight(frame, entry, saved);
    if (list.mainLight.light != nullptr)
        RenderDeferredLight(frame, list.mainLight, saved);
    ClearShadowKeywords(state->globalKeywords);
    device->SetStencilState(frame.defaultStencil, 0);
    frame.camera->RunCommandBufferEvent(7);
    RestoreDeviceMatrices(saved);
    device->SetWireframe(wireframe);
}

#include "Runtime/Camera/RenderLoops/DeferredDepthTextures.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/CameraRenderFlags.h"
#include "Runtime/Camera/Rendering/Blit.h"
#include "Runtime/Camera/Culling/CameraCulling.h"
#include "Runtime/Camera/RenderQueue/ObjectDrawSetup.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/Camera/Rendering/CameraDepthRenderJobs.h"
#include "Runtime/Camera/RenderQueue/PerObjectShaderState.h"
#include "Runtime/Camera/RenderQueue/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"
#include "Runtime/Graphics/RenderTargets.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

const char* const kDeferredDepthTextureName = "Deferred Depth";
const char* const kBasePassDepthTextureName = "Deferred BasePassDepth";
const char* const kCameraDepthNormalsTextureName = "Camera DepthNormals";
const char* const kCombineDepthNormalsShaderName = "Hidden/Internal-CombineDepthNormals";

namespace
{
enum
{
    kDeferredColorFormatARGB32 = 0,
    kDeferredColorFormatDepth = 1,
    kDeferredDepthNone = 0,
    kDeferredDepthAbove16 = 2,
    // Passed on to the depth surface's creation.
    kDeferredDepthPoolFlags = 4,
    kDeferredReadWriteLinear = 1,
    kDeferredFilterPoint = 0,
    kDeferredClearColorOnly = 1,
    kDeferredClearAll = 7,
    // Hidden and never saved: the material belongs to the feature.
    kCombineMaterialHideFlags = 61,
    kLegacyDeferredPathGroup = 3,
};

Material* g_CombineMaterial = nullptr;
int32_t g_CombineMaterialID = 0;

RenderTexture* TakeCameraSizedTexture(int depthFormat, int colorFormat, uint32_t poolFlags, const char* name)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* texture =
        pool != nullptr ? pool->Get(-1, -1, depthFormat, colorFormat, poolFlags, kDeferredReadWriteLinear, 0, 1) : nullptr;
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(kDeferredFilterPoint);
    texture->ApplySettings();
    return texture;
}

void ClearBound(uint32_t flags, float r, float g, float b, float a)
{
    if (GfxDevice* device = GetGfxDevice())
    {
        const float color[4] = {r, g, b, a};
        device->Clear(flags, color, 1.0f, 0);
    }
}

// Scripts may destroy the hidden material with everything else; a stale pointer must not be used.
Material* CombineMaterial()
{
    if (g_CombineMaterial != nullptr && Object::FindByInstanceID(g_CombineMaterialID) != g_CombineMaterial)
        g_CombineMaterial = nullptr;
    if (g_CombineMaterial != nullptr)
        return g_CombineMaterial;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? Shader::FindShaderByName(*mapper, kCombineDepthNormalsShaderName) : nullptr;
    if (shader == nullptr)
        return nullptr;
    g_CombineMaterial = Material::CreateMaterial(shader, kCombineMaterialHideFlags);
    g_CombineMaterialID = g_CombineMaterial != nullptr ? g_CombineMaterial->GetInstanceID() : 0;
    return g_CombineMaterial;
}

int LegacyDeferredSubShader(const Shader* shader)
{
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    return parsed != nullptr ? parsed->pathSubShaders[kLegacyDeferredPathGroup] : -1;
}

bool HasShadowCasterSubShader(Shader* shader)
{
    if (shader == nullptr || shader->GetParsedShader() == nullptr)
        return false;
    int passIndex = -1;
    return shader->GetShadowCasterPass(shader->GetActiveSubShaderIndex(), &passIndex) != nullptr;
}
} // namespace

void ResolveDeferredDepthTexture(GfxDevice& device, RenderLoop& loop, int depthFormat, RenderTexture*& outTexture,
                                 TextureID& outDepthTextureID, bool& outMade)
{
    const int renderer = static_cast<int>(device.GetRenderer());
    if (renderer != kGfxRendererOpenGLCore && renderer != kGfxRendererOpenGLES3x)
        return;
    RenderTexture* texture =
        TakeCameraSizedTexture(depthFormat, kDeferredColorFormatDepth, kDeferredDepthPoolFlags, kDeferredDepthTextureName);
    if (texture == nullptr)
        return;
    texture->EnsureCreated();
    loop.SetRenderTexture(kRenderLoopSlotDeferredDepth, texture);
    device.ResolveDepthIntoTexture(texture->GetColorSurfaceHandle(), texture->GetDepthSurfaceHandle());
    outTexture = texture;
    outDepthTextureID = texture->GetTextureID();
    outMade = true;
}

RenderTexture* RenderBasePassDepth(RenderLoopContext& context, const dynamic_array<RenderObject>& objects,
                                   const int32_t* order, ShaderPassContext& shaderState)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || context.mainQueue == nullptr || context.loop == nullptr)
        return nullptr;
    RenderTexture* texture =
        TakeCameraSizedTexture(kDeferredDepthAbove16, kDeferredColorFormatDepth, 0, kBasePassDepthTextureName);
    if (texture == nullptr)
        return nullptr;
    texture->EnsureCreated();
    RenderTexture::ActivateTarget(texture, 0, -1, 0, 0);
    context.loop->SetRenderTexture(kRenderLoopSlotBasePassDepth, texture);
    ClearBound(kDeferredClearAll, 0.0f, 0.0f, 0.0f, 0.0f);
    device->SetViewMatrix(context.worldToCamera);

    RenderNodeQueue& queue = *context.mainQueue;
    const size_t count = objects.size();
    for (size_t i = 0; i < count; ++i)
    {
        const RenderObject& object = objects[order != nullptr ? static_cast<size_t>(order[i]) : i];
        // The object's own sub-shader choice is the forward loop's; this draws the deferred one.
        const int subShaderIndex = LegacyDeferredSubShader(object.shader);
        if (subShaderIndex < 0)
            continue;
        const int nodeIndex = static_cast<int>(object.nodeIndex);
        const RenderNode& node = queue.GetNode(nodeIndex);
        SharedMaterialData* material =
            node.materials != nullptr && object.materialIndex < node.materialCount
                ? node.materials[object.materialIndex].sharedMaterialData
                : nullptr;
        if (material == nullptr)
            continue;
        ApplyLodFadeToDevice(*device, shaderState, node.lodFade);
        SetWorldTransformSign(*device, (node.block.transformType & 4u) != 0);
        const SubShader& subShader = object.shader->GetParsedShader()->GetSubShader(subShaderIndex);
        for (int p = 0; p < subShader.passCount; ++p)
        {
            Pass* pass = subShader.GetPass(p);
            if (pass->state.passType != kPassLightPrePassBase)
                continue;
            const uint32_t* channels = material->ApplyPass(shaderState, object.shader, *pass, p, true, nullptr, nullptr);
            if (channels == nullptr)
                continue;
            SetDeviceWorldMatrix(node.block.worldMatrix, static_cast<int>(node.block.transformType));
            if (node.kindWords[kRenderNodeDrawKindWord] != 0)
                reinterpret_cast<RenderNodeDrawFunction>(node.kindWords[kRenderNodeDrawKindWord])(
                    queue, nodeIndex, channels, object.subMeshIndex);
        }
    }
    return texture;
}

void DrawLeftoverObjectsDepth(RenderLoopContext& context, RenderTexture* cameraTarget,
                              const dynamic_array<RenderObject>* leftovers, RenderSurfaceHandle colorSurface,
                              RenderSurfaceHandle depthSurface, bool wantsDepthTexture)
{
    if (leftovers == nullptr || leftovers->empty() || context.sharedRenderData == nullptr)
        return;
    dynamic_array<RenderObject> receivers(kMemTempAlloc);
    const dynamic_array<RenderObject>* list = leftovers;
    if (!wantsDepthTexture)
    {
        // Without a depth texture only the screen-space shadows read this depth, and only where
        // shadows are received.
        receivers.reserve(leftovers->size() / 4);
        for (const RenderObject& object : *leftovers)
        {
            const RenderNode& node = context.mainQueue->GetNode(static_cast<int>(object.nodeIndex));
            if (node.block.receiveShadows != 0 && HasShadowCasterSubShader(object.shader))
                receivers.push_back(object);
        }
        if (receivers.empty())
            return;
        list = &receivers;
    }
    RenderSurfaceBase* colors[1] = {colorSurface};
    SetRenderTargets(1, colors, depthSurface, cameraTarget, 0, -1, 0, 0);
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* global = GetDefaultShaderPassContext();
    if (device == nullptr || global == nullptr)
        return;
    // No device here asks for a depth bias on this pass, so none is set before it.
    RenderListDepth(*list, *context.sharedRenderData, ShaderReplacement{nullptr, -1}, true, *global);
    device->SetGlobalDepthBias(0.0f, 0.0f);
}

RenderTexture* RenderCombinedDepthNormals(RenderLoopContext& context)
{
    Material* material = CombineMaterial();
    ShaderPassContext* global = GetDefaultShaderPassContext();
    if (material == nullptr || global == nullptr || context.loop == nullptr)
        return nullptr;
    RenderTexture* texture =
        TakeCameraSizedTexture(kDeferredDepthNone, kDeferredColorFormatARGB32, 0, kCameraDepthNormalsTextureName);
    if (texture == nullptr)
        return nullptr;
    RenderTexture::ActivateTarget(texture, 0, -1, 0, 0);
    ClearBound(kDeferredClearColorOnly, 0.5f, 0.5f, 1.0f, 1.0f);
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    Graphics::BlitMaterial(*global, nullptr, texture, *material, 0, 0, -1, scale, offset);
    context.loop->SetRenderTexture(kRenderLoopSlotDepthNormals, texture);
    global->globalProperties.SetTexture(CameraDepthNormalsTextureName(), texture);
    global->globalProperties.SetTexture(LastCameraDepthNormalsTextureName(), texture);
    return texture;
}

void UpdateCameraDepthTextures(RenderLoopContext& context, RenderTexture* depthTarget, RenderTexture* depthNormalsTarget,
                               const dynamic_array<RenderObject>& objects, bool keepTarget, bool afterOpaque,
                               bool afterDeferred)
{
    if (depthTarget == nullptr || objects.empty() || context.camera == nullptr || context.sharedRenderData == nullptr)
        return;
    Camera& camera = *context.camera;
    ShaderPassContext* global = GetDefaultShaderPassContext();
    GfxDevice* device = GetGfxDevice();
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (global == nullptr || device == nullptr || caps == nullptr)
        return;
    const int mode = camera.GetDepthTextureMode();
    const uint32_t setupFlags = afterDeferred ? kRenderBindTarget : kRenderBindTarget | kRenderIntoLastEffectTarget;
    RenderTexture* cameraTarget = camera.GetCurrentTargetTexture();
    RenderSurfaceBase* cameraDepth =
        cameraTarget != nullptr ? cameraTarget->GetDepthSurfaceHandle() : device->GetBackBufferDepthSurface();
    if (!afterOpaque && caps->supportsRenderTextureFormat[kDeferredColorFormatDepth] != 0 &&
        (mode & kDepthTextureDepth) != 0)
    {
        if (keepTarget)
            RenderTexture::ActivateTarget(depthTarget, 0, -1, 0, 0);
        else
        {
            RenderSurfaceBase* colors[1] = {depthTarget->GetColorSurfaceHandle()};
            SetRenderTargets(1, colors, cameraDepth, depthTarget, 0, -1, 0, 0);
        }
        RenderListDepth(objects, *context.sharedRenderData, ShaderReplacement{nullptr, -1}, false, *global);
        camera.SetupRenderWithParams(*global, camera.GetRenderingParams(), setupFlags);
    }
    if (depthNormalsTarget == nullptr || (mode & kDepthTextureDepthNormals) == 0)
        return;
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const BuiltinShaderSettings* setting =
        settings != nullptr ? &settings->GetBuiltinShaderSetting(kBuiltinShaderDepthNormals) : nullptr;
    Object* object = setting != nullptr && setting->m_Mode != 0 && setting->m_Shader != 0
                         ? Object::FindByInstanceID(setting->m_Shader)
                         : nullptr;
    if (object == nullptr && setting != nullptr && setting->m_Mode != 0 && setting->m_Shader != 0)
        object = ReadObjectByInstanceID(setting->m_Shader);
    Shader* shader = object != nullptr && object->IsDerivedFrom(g_ShaderClassRecord) ? static_cast<Shader*>(object) : nullptr;
    if (shader == nullptr)
        return;
    RenderSurfaceBase* colors[1] = {depthNormalsTarget->GetColorSurfaceHandle()};
    SetRenderTargets(1, colors, cameraDepth, depthNormalsTarget, 0, -1, 0, 0);
    RenderListWithReplacement(objects, *context.sharedRenderData, shader, "RenderType", *global);
    camera.SetupRenderWithParams(*global, camera.GetRenderingParams(), setupFlags);
}

void CleanupCombineDepthNormalsMaterial()
{
    if (g_CombineMaterial != nullptr && Object::FindByInstanceID(g_CombineMaterialID) == g_CombineMaterial)
        DestroyObjectNow(g_CombineMaterial);
    g_CombineMaterial = nullptr;
    g_CombineMaterialID = 0;
}

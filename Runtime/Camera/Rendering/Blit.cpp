#include "Runtime/Camera/Rendering/Blit.h"

#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/Camera/Rendering/ImmediateDrawing.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/GfxDevice/DrawingRoutines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTargets.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <cstdio>

namespace
{
const char* const kBlitCopyShaderName = "Hidden/BlitCopy";
const char* const kBlitCopyDepthShaderName = "Hidden/BlitCopyDepth";
const char* const kShaderNotInitializedMessage = "Unable to use Blit. Shader is not yet initialized!";
const char* const kInvalidPassMessage = "Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)";

constexpr uint32_t kBlitMaterialHideFlags = 61;
constexpr int kBlitQuadPrimitive = 2;
// The device keeps texture coordinates for this many units.
constexpr int kMultiTapUnitCount = 4;

Material* g_BlitCopyMaterial = nullptr;
Material* g_BlitCopyDepthMaterial = nullptr;
ImageEffectStepState g_ImageEffectStepState;

FastPropertyName g_MainTexName;
FastPropertyName g_BlurOffsetsName;

void RegisterBlitPropertyNames()
{
    if (g_MainTexName.index == -1)
        g_MainTexName.Init("_MainTex");
    if (g_BlurOffsetsName.index == -1)
        g_BlurOffsetsName.Init("_BlurOffsets");
}

void LogBlitError(const char* message)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
}

Material* CreateBlitMaterial(const char* shaderName)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? Shader::FindShaderByName(*mapper, shaderName) : nullptr;
    if (shader == nullptr)
    {
        LogBlitError(kShaderNotInitializedMessage);
        return nullptr;
    }
    return Material::CreateMaterial(shader, kBlitMaterialHideFlags);
}

void RegisterBlitModule(void*)
{
    RegisterBlitMaterialCreation(nullptr);
}

const RuntimeInitCleanupRegistrar g_BlitRegistrar(&RegisterBlitModule, &ForgetBlitMaterials, 0, nullptr);

// The texture rectangle of a source: a lightmap of format 6 samples only its data.
Rectf SourceTexRect(const Texture* source)
{
    if (source == nullptr || source->GetLightmapFormat() != 6 || source->GetGLWidth() <= 0 || source->GetGLHeight() <= 0)
        return Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    return Rectf(0.0f, 0.0f, static_cast<float>(source->GetDataWidth()) / static_cast<float>(source->GetGLWidth()),
                 static_cast<float>(source->GetDataHeight()) / static_cast<float>(source->GetGLHeight()));
}

bool SourceIsFlipped(const Texture* source)
{
    return source != nullptr && source->GetTexelSize().y < 0.0f;
}

bool ActiveTargetIsAntiAliased()
{
    RenderTexture* active = RenderTexture::GetActive(0);
    return active != nullptr && active->GetAntiAliasing() > 1;
}

// The passes of sub-shader 0, whichever sub-shader is active; null when the shader has no parsed form.
SubShader* FirstSubShader(Shader* shader)
{
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    return parsed != nullptr && parsed->GetSubShaderCount() > 0 ? &parsed->GetSubShader(0) : nullptr;
}

// Steps shared by both pass blits: matrices, binding, keywords, the local sheet, the draws.
void DrawPasses(ShaderPassContext& context, Texture* source, RenderTexture* destination, SharedMaterialData* sharedData,
                Shader* shader, SubShader& subShader, int firstPass, int endPass, int blitFlags, int cubeFace,
                const float scale[2], const float offset[2])
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    DeviceMatrixState saved;
    SaveDeviceMatrices(saved, *device);
    Matrix4x4f ortho;
    ortho.MakeOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device->SetProjectionMatrix(ortho);
    device->SetViewMatrix(Matrix4x4f::kIdentity);

    SetupBlitTargetIfNeeded(*device, destination, blitFlags, cubeFace);

    const Rectf rect = SourceTexRect(source);
    const bool flip = SourceIsFlipped(source);

    const ShaderKeywordSet savedKeywords = context.globalKeywords;
    if (sharedData != nullptr)
    {
        for (int i = 0; i < kMaxShaderKeywords / 32; ++i)
            context.globalKeywords.words[i] |= sharedData->keywords.words[i];
    }

    ShaderPropertySheet local(kMemTempAlloc);
    if ((blitFlags & kBlitSetMainTexture) != 0)
    {
        RegisterBlitPropertyNames();
        local.SetTexture(g_MainTexName.index, source);
        local.SetTextureScaleOffset(g_MainTexName.index, scale, offset);
    }

    for (int i = firstPass; i < endPass; ++i)
    {
        Pass* pass = subShader.GetPass(i);
        const uint32_t stateHash = sharedData != nullptr ? sharedData->stateHash : 0;
        const ShaderPropertySheet* properties = sharedData != nullptr ? &sharedData->properties : nullptr;
        const uint32_t* channels = Pass::ApplyPass(*pass, stateHash, properties, context, shader, i, nullptr, nullptr);
        device->SetShaderPropertiesCopied(local);
        DrawBlitQuad(*device, channels, flip, rect);
    }

    context.globalKeywords = savedKeywords;
    RestoreDeviceMatrices(saved);
}

// The material's shared data, built, with one reference for the caller; null without a shader.
SharedMaterialData* AcquireBlitData(Material& material)
{
    return material.GetShader() != nullptr ? material.AcquireSharedMaterialData() : nullptr;
}
} // namespace

ImageEffectStepState& GetImageEffectStepState()
{
    return g_ImageEffectStepState;
}

void RegisterBlitMaterialCreation(void*)
{
    RegisterBlitPropertyNames();
    // The list the second start-up stage runs once it succeeded: its copy shaders are found by
    // name through the ScriptMapper, which that stage loads after the device is up.
    CallbackList<>& list = GetEngineCallbackLists().initializedPlayerGraphics;
    // A full list reports "Callback registration failed. Increase kMaxCallback." itself; the first
    // blit then makes the materials.
    if (!list.IsRegistered(&CreateBlitMaterials))
        list.Register(&CreateBlitMaterials);
}

void ForgetBlitMaterials(void*)
{
    g_BlitCopyMaterial = nullptr;
    g_BlitCopyDepthMaterial = nullptr;
}

void DestroyBlitMaterials()
{
    for (Material* material : {g_BlitCopyMaterial, g_BlitCopyDepthMaterial})
    {
        if (material != nullptr)
            DestroyObjectNow(material);
    }
    ForgetBlitMaterials(nullptr);
}

void CreateBlitMaterials()
{
    if (g_BlitCopyMaterial == nullptr)
        g_BlitCopyMaterial = CreateBlitMaterial(kBlitCopyShaderName);
    if (g_BlitCopyDepthMaterial != nullptr)
        return;
    g_BlitCopyDepthMaterial = CreateBlitMaterial(kBlitCopyDepthShaderName);
}

Material* GetBlitCopyMaterial()
{
    if (g_BlitCopyMaterial == nullptr)
        CreateBlitMaterials();
    return g_BlitCopyMaterial;
}

Material* GetBlitCopyDepthMaterial()
{
    if (g_BlitCopyDepthMaterial == nullptr)
        CreateBlitMaterials();
    return g_BlitCopyDepthMaterial;
}

bool GetBlitTargetSurfaces(RenderTexture* texture, RenderSurfaceBase*& color, RenderSurfaceBase*& depth)
{
    if (texture != nullptr && !texture->EnsureCreated())
        return false;
    if (texture == nullptr)
    {
        GfxDevice* device = GetGfxDevice();
        color = device != nullptr ? device->GetBackBufferColorSurface() : nullptr;
        depth = device != nullptr ? device->GetBackBufferDepthSurface() : nullptr;
        return true;
    }
    const ImageEffectStepState& state = g_ImageEffectStepState;
    RenderTexture* chainSource = state.chainSource;
    if (state.step && chainSource != nullptr && texture == state.chainDestination &&
        texture->GetDataWidth() == chainSource->GetDataWidth() && texture->GetDataHeight() == chainSource->GetDataHeight())
    {
        chainSource->EnsureCreated();
        color = texture->GetColorSurfaceHandle();
        depth = chainSource->GetDepthSurfaceHandle();
        return true;
    }
    color = texture->GetColorSurfaceHandle();
    depth = texture->GetDepthSurfaceHandle();
    return true;
}

void SetupBlitTarget(RenderTexture* destination, uint32_t setupFlags, int cubeFace)
{
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    GetBlitTargetSurfaces(destination, color, depth);
    const GraphicsCaps* caps = GetGraphicsCaps();
    if (destination != nullptr && color != nullptr && color->samples > 1 && caps != nullptr &&
        caps->hasMultisampledIntermediates && caps->hasSecondMultisamplingFlag)
        HintMultisampledSurfaces(color, depth);
    SetRenderTargets(1, &color, depth, destination, 0, cubeFace, 0, setupFlags);
}

void SetupBlitTargetIfNeeded(GfxDevice& device, RenderTexture* destination, int blitFlags, int cubeFace)
{
    uint32_t setupFlags = 0;
    bool bind = (blitFlags & kBlitBindTarget) != 0;
    if (ActiveTargetIsAntiAliased())
    {
        setupFlags = kRenderTargetResolveStaying;
        bind = true;
    }
    if (device.HasActiveRandomWriteTargets() || bind)
        SetupBlitTarget(destination, setupFlags, cubeFace);
}

void DrawBlitQuad(GfxDevice& device, const uint32_t* channels, bool flip, const Rectf& rect)
{
    DrawUnitQuadWithTexRect(device, channels, flip, rect);
}

void BlitAllPasses(ShaderPassContext& context, Texture* source, RenderTexture* destination,
                   SharedMaterialData* sharedData, const char*, Shader* shader, int blitFlags)
{
    SubShader* subShader = FirstSubShader(shader);
    if (subShader == nullptr)
        return;
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    DrawPasses(context, source, destination, sharedData, shader, *subShader, 0,
               static_cast<int>(subShader->passes.size()), blitFlags, -1, scale, offset);
}

void BlitPasses(ShaderPassContext& context, Texture* source, RenderTexture* destination, SharedMaterialData* sharedData,
                const char* materialName, Shader* shader, int pass, int blitFlags, int cubeFace, const float scale[2],
                const float offset[2])
{
    SubShader* subShader = FirstSubShader(shader);
    if (subShader == nullptr)
        return;
    const int count = static_cast<int>(subShader->passes.size());
    int first = 0;
    int end = count;
    if (pass != -1)
    {
        if (pass < 0 || pass >= count)
        {
            char message[512];
            snprintf(message, sizeof(message), kInvalidPassMessage, pass, materialName != nullptr ? materialName : "",
                     count);
            LogBlitError(message);
            return;
        }
        first = pass;
        end = pass + 1;
    }
    DrawPasses(context, source, destination, sharedData, shader, *subShader, first, end, blitFlags, cubeFace, scale,
               offset);
}

void HintMultisampledSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || color == nullptr || color->samples <= 1)
        return;
    constexpr uint32_t kSurfaceMultisampleHint = 4;
    device->SetSurfaceFlags(color, kSurfaceMultisampleHint, 0);
    if (depth != nullptr)
        device->SetSurfaceFlags(depth, kSurfaceMultisampleHint, 0);
}

void HintMultisampledTarget(RenderTexture* texture)
{
    if (texture != nullptr)
    {
        HintMultisampledSurfaces(texture->GetColorSurfaceHandle(), texture->GetDepthSurfaceHandle());
        return;
    }
    if (GfxDevice* device = GetGfxDevice())
        HintMultisampledSurfaces(device->GetBackBufferColorSurface(), device->GetBackBufferDepthSurface());
}

namespace Graphics
{
void Blit(ShaderPassContext& context, Texture* source, RenderTexture* destination)
{
    if (destination != nullptr && source == nullptr)
    {
        Rectf rect(0.0f, 0.0f, static_cast<float>(destination->GetDataWidth()),
                   static_cast<float>(destination->GetDataHeight()));
        RenderManager* cameras = GetCameraManager();
        if (Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr)
            rect = camera->GetCameraTargetRect();
        const GfxRectInt pixels = RectToIntRect(rect);
        destination->GrabPixels(pixels.x, pixels.y, pixels.width, pixels.height);
        return;
    }
    Material* material = source != nullptr && source->IsDepthFormat() ? GetBlitCopyDepthMaterial() : GetBlitCopyMaterial();
    if (material == nullptr)
        return;
    RegisterBlitPropertyNames();
    SharedMaterialData* data = AcquireBlitData(*material);
    if (data == nullptr)
        return;
    int blitFlags = kBlitBindTarget;
    if (material->PropertySheetLookup(g_MainTexName.index))
        blitFlags |= kBlitSetMainTexture;
    BlitAllPasses(context, source, destination, data, material->GetName(), material->GetShader(), blitFlags);
    data->Release();
}

void BlitMaterial(ShaderPassContext& context, Texture* source, RenderTexture* destination, Material& material,
                  int pass, int blitFlags, int cubeFace, const float scale[2], const float offset[2])
{
    Shader* shader = material.GetShader();
    if (shader == nullptr)
        return;
    RegisterBlitPropertyNames();
    if ((blitFlags & kBlitSetMainTexture) == 0 && material.PropertySheetLookup(g_MainTexName.index))
        blitFlags |= kBlitSetMainTexture;
    SharedMaterialData* data = AcquireBlitData(material);
    if (data == nullptr)
        return;
    BlitPasses(context, source, destination, data, material.GetName(), shader, pass, blitFlags, cubeFace, scale, offset);
    data->Release();
}

void BlitMultiTap(ShaderPassContext& context, Texture* source, RenderTexture* destination, Material& material,
                  int offsetCount, const float* offsets, int cubeFace)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || material.GetShader() == nullptr)
        return;
    RegisterBlitPropertyNames();
    SetupBlitTarget(destination, ActiveTargetIsAntiAliased() ? uint32_t(kRenderTargetResolveStaying) : 0u, cubeFace);

    ShaderPropertySheet local(kMemTempAlloc);
    bool mainTextureSet = false;
    bool flipped = false;
    float width = 0.0f;
    float height = 0.0f;
    if (source != nullptr)
    {
        if (material.PropertySheetLookup(g_MainTexName.index))
        {
            local.SetTexture(g_MainTexName.index, source);
            mainTextureSet = true;
        }
        flipped = SourceIsFlipped(source);
        width = static_cast<float>(source->GetDataWidth());
        height = static_cast<float>(source->GetDataHeight());
    }

    DeviceMatrixState saved;
    SaveDeviceMatrices(saved, *device);
    Matrix4x4f ortho;
    ortho.MakeOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device->SetProjectionMatrix(ortho);
    device->SetViewMatrix(Matrix4x4f::kIdentity);

    SharedMaterialData* data = material.GetSharedMaterialData();
    if (data == nullptr || !data->ArePropertiesBuilt())
        material.BuildProperties();

    const int passCount = material.GetPassCount();
    const float vBottom = flipped ? 1.0f : 0.0f;
    const float vTop = flipped ? 0.0f : 1.0f;
    const float texelX = width > 0.0f ? 1.0f / width : 0.0f;
    const float texelY = height > 0.0f ? 1.0f / height : 0.0f;
    const float sign = flipped ? -1.0f : 1.0f;
    // With no offsets there is no first one to keep: (0, 0) stands in for it.
    const float firstX = offsetCount > 0 ? offsets[0] : 0.0f;
    const float firstY = offsetCount > 0 ? offsets[1] : 0.0f;
    const int units = offsetCount < kMultiTapUnitCount ? offsetCount : kMultiTapUnitCount;
    struct Corner
    {
        float x, y, u, v;
    };
    const Corner corners[4] = {{0.0f, 0.0f, 0.0f, vBottom}, {0.0f, 1.0f, 0.0f, vTop}, {1.0f, 1.0f, 1.0f, vTop},
                               {1.0f, 0.0f, 1.0f, vBottom}};
    for (int i = 0; i < passCount; ++i)
    {
        const float blurOffsets[4] = {firstX, firstY, 0.0f, vBottom};
        material.SetVector(g_BlurOffsetsName.index, blurOffsets);
        const uint32_t* channels = material.SetPassWithShader(i, context, 0, true);
        // A pass the active sub-shader counts but sub-shader 0 lacks applies nothing.
        if (channels == nullptr)
            continue;
        device->SetShaderPropertiesCopied(local);
        device->ImmediateBegin(kBlitQuadPrimitive, channels);
        for (const Corner& corner : corners)
        {
            for (int j = 0; j < offsetCount; ++j)
            {
                // Units past the device's fourth are dropped there; not sending them saves the calls.
                if (j >= units)
                    break;
                device->ImmediateTexCoord(j, corner.u + texelX * offsets[2 * j],
                                          corner.v + sign * texelY * offsets[2 * j + 1], 0.0f);
            }
            device->ImmediateVertex(corner.x, corner.y, 0.1f);
        }
        device->ImmediateEnd();
    }

    if (mainTextureSet)
        material.SetTexture(g_MainTexName.index, nullptr);
    RestoreDeviceMatrices(saved);
}
} // namespace Graphics

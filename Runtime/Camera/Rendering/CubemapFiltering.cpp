#include "Runtime/Camera/Rendering/CubemapFiltering.h"

#include "Runtime/Camera/Rendering/CubemapFaceQuad.h"
#include "Runtime/GfxDevice/DrawingRoutines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"

#include <cmath>

namespace
{
const char* const kCubeBlendShaderName = "Hidden/CubeBlend";
const char* const kCubeCopyShaderName = "Hidden/CubeCopy";
const char* const kCubeBlurShaderName = "Hidden/CubeBlur";
constexpr uint32_t kCubeMaterialHideFlags = 61;
constexpr int kCubeDimension = 4;
constexpr int kPointFilter = 0;
constexpr int kTrilinearFilter = 2;
constexpr int kLastCubeFace = 5;

Material* g_CubeBlendMaterial = nullptr;
Material* g_CubeCopyMaterial = nullptr;
Material* g_CubeBlurMaterial = nullptr;

struct CubemapPropertyNames
{
    FastPropertyName texA, texB, value, level, mainTex, texel, scale, radius;
};
CubemapPropertyNames g_CubeNames;

void RegisterCubemapPropertyNames(void*)
{
    g_CubeNames.texA.Init("_TexA");
    g_CubeNames.texB.Init("_TexB");
    g_CubeNames.value.Init("_value");
    g_CubeNames.level.Init("_Level");
    g_CubeNames.mainTex.Init("_MainTex");
    g_CubeNames.texel.Init("_Texel");
    g_CubeNames.scale.Init("_Scale");
    g_CubeNames.radius.Init("_Radius");
}

const RuntimeInitCleanupRegistrar g_CubemapFilteringRegistrar(&RegisterCubemapPropertyNames, nullptr, 0, nullptr);

Shader* FindCubeShader(const char* name)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    return mapper != nullptr ? Shader::FindShaderByName(*mapper, name) : nullptr;
}

bool IsCubeRenderTexture(const RenderTexture* texture)
{
    return texture != nullptr && texture->GetDimension() == kCubeDimension;
}

// What one call hands each face draw: the material whose pass is applied and the per-draw sheet.
struct CubemapFaceDrawState
{
    explicit CubemapFaceDrawState(GfxDevice& drawDevice) : properties(kMemTempAlloc), device(drawDevice) {}

    // A material's pass is applied again only when the material changes.
    void SwitchTo(Material* next)
    {
        if (next == material)
            return;
        material = next;
        ShaderPassContext* context = GetDefaultShaderPassContext();
        channels = material != nullptr && context != nullptr ? material->SetPassWithShader(0, *context, 0, true) : nullptr;
    }
    void Draw(RenderTexture* target, float z, int level, int face)
    {
        DrawCubemapFaceQuad(device, CubemapFaceQuadPass{channels, &properties}, target, z, level, face);
    }

    Material* material = nullptr;
    const uint32_t* channels = nullptr;
    ShaderPropertySheet properties;
    GfxDevice& device;
};

// The device matrices over the unit square for the length of one call.
struct CubemapDrawScope
{
    CubemapDrawScope(GfxDevice& device, const RenderTexture& flipSource)
    {
        SaveDeviceMatrices(saved, device);
        SetupOrthoViewport(-1.0f, 100.0f, device);
        device.SetInvertProjectionMatrix(flipSource.NeedsProjectionFlip());
    }
    ~CubemapDrawScope()
    {
        RenderTexture::ActivateTarget(nullptr, 0, -1, 0, 0);
        RestoreDeviceMatrices(saved);
    }
    DeviceMatrixState saved;
};

// The draws of one FilterCubemap call, each a face of a level from a source into a target.
struct CubemapFilterPass
{
    CubemapFaceDrawState& state;
    int faceMask;
    float z = kCubemapQuadDepth;

    void SetSource(RenderTexture* source)
    {
        state.properties.SetTextureWithDimension(g_CubeNames.mainTex.index, source->GetTextureID(),
                                                 source->GetDimension(), source->GetVRUsage());
    }
    void DrawFace(RenderTexture* target, int level, int face)
    {
        state.Draw(target, z, level, face);
        z -= kCubemapQuadDepthStep;
    }
    bool HasFace(int face) const { return (faceMask & (1 << face)) != 0; }
    // Every face of the mask from the source into the target's level with the copy material.
    void CopyFaces(RenderTexture* source, RenderTexture* target, int level, float sampledLevel)
    {
        for (int face = 0; face <= kLastCubeFace; ++face)
        {
            if (!HasFace(face))
                continue;
            state.SwitchTo(g_CubeCopyMaterial);
            state.properties.SetFloat(g_CubeNames.level.index, sampledLevel);
            SetSource(source);
            DrawFace(target, level, face);
        }
    }
    void BlurFaces(RenderTexture* source, RenderTexture* target, int level, float texel)
    {
        for (int face = 0; face <= kLastCubeFace; ++face)
        {
            if (!HasFace(face))
                continue;
            state.SwitchTo(g_CubeBlurMaterial);
            state.properties.SetFloat(g_CubeNames.texel.index, texel);
            state.properties.SetFloat(g_CubeNames.scale.index, 1.0f);
            state.properties.SetFloat(g_CubeNames.radius.index, 3.0f);
            state.properties.SetFloat(g_CubeNames.level.index, static_cast<float>(level - 1));
            SetSource(source);
            DrawFace(target, level, face);
        }
    }
};
} // namespace

void ForgetCubemapFilterMaterials(bool destroy)
{
    for (Material** material : {&g_CubeBlendMaterial, &g_CubeCopyMaterial, &g_CubeBlurMaterial})
    {
        if (destroy && *material != nullptr)
            DestroyObjectNow(*material);
        *material = nullptr;
    }
}

Material* GetCubeBlendMaterial()
{
    return g_CubeBlendMaterial;
}

bool BlendCubemap(Texture* a, Texture* b, float blend, RenderTexture* target)
{
    if (!IsCubeRenderTexture(target))
        return false;
    if (g_CubeBlendMaterial == nullptr)
    {
        Shader* shader = FindCubeShader(kCubeBlendShaderName);
        if (shader == nullptr)
            return false;
        g_CubeBlendMaterial = Material::CreateMaterial(shader, kCubeMaterialHideFlags);
    }
    g_CubeBlendMaterial->SetTexture(g_CubeNames.texA.index, a);
    g_CubeBlendMaterial->SetTexture(g_CubeNames.texB.index, b);
    g_CubeBlendMaterial->SetFloat(g_CubeNames.value.index, blend < 0.0f ? 0.0f : (blend < 1.0f ? blend : 1.0f));
    RenderMaterialToCubemap(g_CubeBlendMaterial, target);
    return true;
}

void RenderMaterialToCubemap(Material* material, RenderTexture* target)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || target == nullptr)
        return;
    int size = target->GetDataWidth();
    const CubemapDrawScope scope(*device, *target);
    CubemapFaceDrawState state(*device);
    if (material != nullptr)
        state.SwitchTo(material);
    for (int level = 0; size > 0; ++level)
    {
        for (int face = 0; face <= kLastCubeFace; ++face)
        {
            state.properties.SetFloat(g_CubeNames.level.index, static_cast<float>(level));
            state.Draw(target, kCubemapQuadDepth, level, face);
        }
        if (!target->GetMipMap() || target->GetAutoGenerateMips())
            break;
        size >>= 1;
    }
}

float CalculateConvolutionLevel(float r, int width, int size)
{
    if (size == 1)
        return 7.0f;
    const float x = static_cast<float>(static_cast<double>(powf(r, 1.9f)) * 2.0 * static_cast<double>(width));
    int k;
    if (x >= 256.0f)
        k = 8;
    else
    {
        k = -1;
        for (int candidate = 7; candidate >= 0; --candidate)
        {
            if (static_cast<float>(1 << candidate) <= x)
            {
                k = candidate;
                break;
            }
        }
        if (k < 0)
            return -1.0f;
    }
    const float power = static_cast<float>(1 << k);
    return static_cast<float>(k - 1) + (x - power) / power;
}

int FilterCubemap(RenderTexture* cube, RenderTexture* scratch, bool skipPrecopy, int faceMask, int firstLevel,
                  uint32_t lastLevel, bool convolve)
{
    if (!IsCubeRenderTexture(cube) || !IsCubeRenderTexture(scratch) || cube->GetDataWidth() != scratch->GetDataWidth())
        return -1;
    if (g_CubeBlurMaterial == nullptr)
    {
        Shader* copy = FindCubeShader(kCubeCopyShaderName);
        Shader* blur = FindCubeShader(kCubeBlurShaderName);
        if (copy == nullptr || blur == nullptr)
            return -1;
        g_CubeBlurMaterial = Material::CreateMaterial(blur, kCubeMaterialHideFlags);
        g_CubeCopyMaterial = Material::CreateMaterial(copy, kCubeMaterialHideFlags);
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return -1;
    cube->SetFilterMode(kPointFilter);
    scratch->SetFilterMode(kPointFilter);
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();

    const int width = cube->GetDataWidth();
    // Levels are compared unsigned: a negative first level lies above every level.
    const uint32_t first = static_cast<uint32_t>(firstLevel);
    const uint32_t last = lastLevel;
    int result = 0;
    {
        const CubemapDrawScope scope(*device, *scratch);
        CubemapFaceDrawState state(*device);
        CubemapFilterPass pass{state, faceMask};

        bool reached = false;
        float texel = 1.0f / static_cast<float>(width >> 1);
        uint32_t level = 1;
        for (int size = width >> 1; size > 0; size >>= 1, ++level, texel = texel + texel)
        {
            if (level > last)
                continue;
            const bool odd = (level & 1) != 0;
            if (level >= first)
            {
                pass.BlurFaces(odd ? cube : scratch, odd ? scratch : cube, static_cast<int>(level), texel);
                reached = size == 1;
            }
            else
            {
                if (level + 1 == first && odd && cube != scratch && !skipPrecopy)
                    pass.CopyFaces(cube, scratch, static_cast<int>(level), static_cast<float>(level));
                reached = size == 1;
            }
        }

        if (convolve && reached)
        {
            for (uint32_t copyLevel = 0; (width >> copyLevel) > 0; ++copyLevel)
            {
                if (copyLevel < first || (copyLevel & 1) == 0)
                    pass.CopyFaces(cube, scratch, static_cast<int>(copyLevel), static_cast<float>(copyLevel));
            }
            scratch->SetFilterMode(kTrilinearFilter);
            float r = 1.0f / 6.0f;
            for (int convolveLevel = 1; (width >> convolveLevel) > 0; ++convolveLevel)
            {
                const float lambda = CalculateConvolutionLevel(r, width, width >> convolveLevel);
                pass.CopyFaces(scratch, cube, convolveLevel, lambda);
                r = r + 1.0f / 6.0f;
            }
            result = (faceMask & (1 << kLastCubeFace)) != 0 ? 1 : 0;
        }
        else if (cube != scratch && (width >> 1) > 0)
        {
            for (uint32_t copyLevel = 1; (width >> copyLevel) > 0; copyLevel += 2)
            {
                if (copyLevel < first || copyLevel > last)
                    continue;
                for (int face = 0; face <= kLastCubeFace; ++face)
                {
                    if (!pass.HasFace(face))
                        continue;
                    pass.state.SwitchTo(g_CubeCopyMaterial);
                    pass.state.properties.SetFloat(g_CubeNames.level.index, static_cast<float>(copyLevel));
                    pass.SetSource(scratch);
                    pass.DrawFace(cube, static_cast<int>(copyLevel), face);
                    result = pass.HasFace(kLastCubeFace) && (width >> copyLevel) == 1 ? 1 : 0;
                }
            }
        }
    }
    if (result == 1)
        cube->SetFilterMode(kTrilinearFilter);
    if (beganFrame)
        device->EndFrame();
    return result;
}

// Screen-space textures: one block of transient geometry per call, drawn once per selected pass.
#include "Runtime/IMGUI/Rendering/DrawGUITexture.h"

#include "Runtime/IMGUI/Rendering/GUITexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/GUITextureGeometry.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mesh/DynamicGeometry.h"
#include "Runtime/Mesh/StaticVertexFormats.h"
#include "Runtime/Mesh/VertexLayout.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdio>
#include <mutex>

namespace
{
const char kTextureIsNull[] = "DrawGUITexture: texture is null";
const char kInvalidPassFormat[] = "Invalid pass number (%d) for Graphics.DrawTexture. Material=%s, npasses=%d";
const char kGUITextureShaderName[] = "Hidden/Internal-GUITexture";
// Not saved, not shown, not unloaded: the material lives as long as the process draws.
const uint32_t kSharedMaterialHideFlags = 61;
const int kLightmapFormatUnpadded = 6;

VertexLayout* g_GUITextureLayout = nullptr;
const bool g_GUITextureLayoutRegistered = (RegisterStaticVertexFormat(&g_GUITextureLayout, kGUITextureVertexChannels), true);

int32_t MainTexName()
{
    static std::once_flag once;
    static int32_t index = -1;
    std::call_once(once, [] {
        FastPropertyName name;
        name.Init("_MainTex");
        index = name.index;
    });
    return index;
}

void LogGUIError(const char* message, int32_t instanceID)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, instanceID, 0, 0);
}

bool IsPowerOfTwo(int value)
{
    return (value & (value - 1)) == 0;
}

} // namespace

VertexDeclaration* GetGUITextureDeclaration(const uint32_t* channels)
{
    VertexLayout* layout = g_GUITextureLayout;
    // Before the device bound the formats (tools and tests without one), the registry's layout.
    if (layout == nullptr)
        layout = FindOrCreateVertexLayoutForMask(GetVertexLayoutRegistry(), kGUITextureVertexChannels);
    return layout != nullptr ? layout->GetDeviceDeclaration(channels != nullptr ? *channels : ~0u, nullptr) : nullptr;
}

void CreateGUITextureMaterial()
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? Shader::FindShaderByName(*mapper, kGUITextureShaderName) : nullptr;
    Material* material = Material::CreateMaterial(shader, kSharedMaterialHideFlags);
    GetSharedGUITextureMaterial() = material;
    GetSharedGUITextureShader() = material != nullptr ? material->GetShaderOrErrorShader() : nullptr;
}

void SetGUITextureMainTex(ShaderPropertySheet& sheet, Texture& texture)
{
    SetGUITextureMainTex(sheet, texture, texture.GetDataWidth(), texture.GetDataHeight());
}

void SetGUITextureMainTex(ShaderPropertySheet& sheet, Texture& texture, int paddedTestWidth, int paddedTestHeight)
{
    const int32_t name = MainTexName();
    sheet.SetTexture(name, &texture);
    const int width = texture.GetDataWidth();
    const int height = texture.GetDataHeight();
    const float zero[2] = {0.0f, 0.0f};
    const bool padded = texture.GetDimension() == 2 && (!IsPowerOfTwo(paddedTestWidth) || !IsPowerOfTwo(paddedTestHeight)) &&
                        !texture.CanUseNonPowerOfTwo() && texture.GetLightmapFormat() != kLightmapFormatUnpadded;
    if (!padded)
    {
        const float one[2] = {1.0f, 1.0f};
        sheet.SetTextureScaleOffset(name, one, zero);
        return;
    }
    const int shift = texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    const int deviceWidth = texture.GetGLWidth() >> shift;
    const int deviceHeight = texture.GetGLHeight() >> shift;
    const float scale[2] = {deviceWidth >= 1 ? static_cast<float>(width >> shift) / static_cast<float>(deviceWidth) : 1.0f,
                            deviceHeight >= 1 ? static_cast<float>(height >> shift) / static_cast<float>(deviceHeight) : 1.0f};
    sheet.SetTextureDataSizeWithScaleOffset(name, &texture, scale, zero);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder,
                    int rightBorder, int topBorder, int bottomBorder, float borderScale, ColorRGBA32 color,
                    Material* material, int pass)
{
    if (GetSharedGUITextureMaterial() == nullptr)
        CreateGUITextureMaterial();
    if (texture == nullptr)
    {
        LogGUIError(kTextureIsNull, 0);
        return;
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    if (GetGraphicsCaps()->hasBGRAVertexColors)
        std::swap(color.r, color.b);
    DynamicGeometryChunk block;
    int triangles = 0;
    if (!BuildGUITextureGeometry(screenRect, *texture, sourceRect, borderScale, leftBorder, rightBorder, bottomBorder,
                                 topBorder, color.GetUInt32(), triangles, block))
        return;

    if (material == nullptr)
        material = GetSharedGUITextureMaterial();
    if (material == nullptr)
        return;
    SharedMaterialData* data = material->GetSharedMaterialData();
    if (data == nullptr || !data->ArePropertiesBuilt() || material->GetShader() == nullptr)
        material->BuildProperties();
    // The texture goes into this material only, whoever else shares its values.
    material->UnshareMaterialData();
    data = material->GetSharedMaterialData();
    if (data == nullptr)
        return;
    data->InvalidatePassCache();
    SetGUITextureMainTex(data->GetProperties(), *texture);

    const int passCount = material->GetPassCount();
    if (pass >= passCount)
    {
        char message[512];
        snprintf(message, sizeof(message), kInvalidPassFormat, pass, material->GetName(), passCount);
        LogGUIError(message, material->GetInstanceID());
    }
    ShaderPassContext* context = GetDefaultShaderPassContext();
    DynamicGeometry* geometry = device->GetDynamicGeometry();
    if (context == nullptr || geometry == nullptr)
        return;
    for (int i = 0; i < passCount; ++i)
    {
        if (pass >= 0 && i != pass)
            continue;
        const uint32_t* channels = material->SetPassWithShader(i, *context, 0, false);
        if (channels == nullptr)
            continue;
        geometry->DrawChunk(block, channels, kGUITextureVertexChannels, GetGUITextureDeclaration(channels), nullptr, 0);
    }
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int leftBorder,
                    int rightBorder, int topBorder, int bottomBorder, ColorRGBA32 color, Material* material, int pass)
{
    DrawGUITexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, 1.0f, color,
                   material, pass);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder, int topBorder,
                    int bottomBorder, ColorRGBA32 color, Material* material, int pass)
{
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), leftBorder, rightBorder, topBorder,
                   bottomBorder, 1.0f, color, material, pass);
}

void DrawGUITexture(const Rectf& screenRect, Texture* texture, int leftBorder, int rightBorder, int topBorder,
                    int bottomBorder, float borderScale, ColorRGBA32 color, Material* material, int pass)
{
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), leftBorder, rightBorder, topBorder,
                   bottomBorder, borderScale, color, material, pass);
}

void DrawGUITextureSimple(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material, int pass)
{
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, 1.0f, color, material, pass);
}

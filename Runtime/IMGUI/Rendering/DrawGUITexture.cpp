// Screen-space textures: one tinted quad per applied pass.
#include "Runtime/IMGUI/Rendering/DrawGUITexture.h"

#include "Runtime/IMGUI/Rendering/GUITexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdio>

namespace
{
const char kTextureIsNull[] = "DrawGUITexture: texture is null";
const char kInvalidPassFormat[] = "Invalid pass number (%d) for Graphics.DrawTexture. Material=%s, npasses=%d";
const char kMainTexName[] = "_MainTex";
const char kGUITextureShaderName[] = "Hidden/Internal-GUITexture";
// Not saved, not shown, not unloaded: the material lives as long as the process draws.
const uint32_t kSharedMaterialHideFlags = 61;

// A missing shader is not reported: the material then draws with the error shader.
void CreateGUITextureMaterial()
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? Shader::FindShaderByName(*mapper, kGUITextureShaderName) : nullptr;
    Material* material = Material::CreateMaterial(shader, kSharedMaterialHideFlags);
    GetSharedGUITextureMaterial() = material;
    GetSharedGUITextureShader() = material != nullptr ? material->GetShaderOrErrorShader() : nullptr;
}

void LogGUIError(const char* message, int32_t instanceID)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, instanceID, 0, 0);
}

// Screen y grows downwards in GUI rectangles and texture v upwards: the top edge takes the source's
// top.
void DrawQuad(GfxDevice& device, const Rectf& screen, const Rectf& source, ColorRGBA32 color, const uint32_t* channels)
{
    const float r = color.r / 255.0f;
    const float g = color.g / 255.0f;
    const float b = color.b / 255.0f;
    const float a = color.a / 255.0f;
    const float corners[4][4] = {
        {screen.x, screen.y, source.x, source.y + source.height},
        {screen.x + screen.width, screen.y, source.x + source.width, source.y + source.height},
        {screen.x + screen.width, screen.y + screen.height, source.x + source.width, source.y},
        {screen.x, screen.y + screen.height, source.x, source.y},
    };
    device.ImmediateBegin(kPrimitiveQuads, channels);
    for (const float* corner : corners)
    {
        device.ImmediateColor(r, g, b, a);
        device.ImmediateTexCoordAll(corner[2], corner[3], 0.0f);
        device.ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device.ImmediateEnd();
}
} // namespace

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int, int, int, int,
                    ColorRGBA32 color, Material* material, int pass)
{
    if (GetSharedGUITextureMaterial() == nullptr)
        CreateGUITextureMaterial();
    if (texture == nullptr)
    {
        LogGUIError(kTextureIsNull, 0);
        return;
    }
    if (material == nullptr)
        material = GetSharedGUITextureMaterial();
    if (material == nullptr)
        return;
    const int passCount = material->GetPassCount();
    if (pass >= passCount)
    {
        char message[512];
        snprintf(message, sizeof(message), kInvalidPassFormat, pass, material->GetName(), passCount);
        LogGUIError(message, material->GetInstanceID());
        return;
    }
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* context = GetDefaultShaderPassContext();
    Shader* shader = material->GetShaderOrErrorShader();
    if (device == nullptr || context == nullptr || shader == nullptr)
        return;
    ShaderPropertySheet textureSheet(kMemTempAlloc);
    FastPropertyName mainTex;
    mainTex.Init(kMainTexName);
    textureSheet.SetTexture(mainTex.index, texture);
    const int first = pass < 0 ? 0 : pass;
    const int end = pass < 0 ? passCount : pass + 1;
    for (int i = first; i < end; ++i)
    {
        const uint32_t* channels = material->SetPassWithShader(i, *context, shader->GetActiveSubShaderIndex(), true);
        if (channels == nullptr)
            continue;
        device->SetShaderPropertiesCopied(textureSheet);
        DrawQuad(*device, screenRect, sourceRect, color, channels);
    }
}

void DrawGUITextureSimple(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material, int pass)
{
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, color, material, pass);
}

#include "Runtime/IMGUI/Rendering/GUIClipDrawing.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/RenderQueue/MeshDrawing.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Rendering/DrawGUITexture.h"
#include "Runtime/IMGUI/Rendering/GUIContent.h"
#include "Runtime/IMGUI/Rendering/GUIState.h"
#include "Runtime/IMGUI/Rendering/GUIStyleMeasurement.h"
#include "Runtime/IMGUI/Rendering/GUIStyleResources.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/TextRendering/Font.h"
#include "Runtime/TextRendering/TextMeshCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// "zanth_GUIClipTextureMatrix" among the device's built-in matrices.
constexpr int kBuiltinMatrixGUIClipTexture = 14;
// The clip texture's opaque inside starts one texel (1/16) in and spans 14 of its 16 texels.
constexpr float kClipInsideStart = 0.0625f;
constexpr float kClipInsideSpan = 0.875f;

constinit Rectf g_GUIClipRect(0.0f, 0.0f, 1.0f, 1.0f);

constexpr const char* kClipTextureName = "ZanthGUIClip";
constexpr int kClipTextureSide = 16;
constexpr uint32_t kGUIMaterialHideFlags = 61;
constexpr const char* kClipShaderName = "Hidden/Internal-GUITextureClip";
constexpr const char* kClipTextShaderName = "Hidden/Internal-GUITextureClipText";
constexpr const char* kBlitShaderName = "Hidden/Internal-GUITextureBlit";

struct ClipDrawingObjects
{
    int32_t clipTexture;
    int32_t blendMaterial;
    int32_t blitMaterial;
    int32_t clipTextMaterial;
};
// Held as instance ids, so that a test's or the player's object teardown leaves nothing dangling.
constinit ClipDrawingObjects g_ClipDrawing = {0, 0, 0, 0};

Material* FindMaterial(int32_t instanceID)
{
    return static_cast<Material*>(ResolveGUIReference(instanceID, g_MaterialClassRecord));
}

Material* GetOrCreateMaterial(int32_t& slot, const char* shaderName)
{
    if (Material* material = FindMaterial(slot))
        return material;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? Shader::FindShaderByName(*mapper, shaderName) : nullptr;
    Material* material = Material::CreateMaterial(shader, kGUIMaterialHideFlags);
    slot = material != nullptr ? material->GetInstanceID() : 0;
    if (GetGUIClipTexture() == nullptr)
        SetupGUIClipTexture();
    return material;
}

ColorRGBA Multiply(const ColorRGBA& a, const ColorRGBA& b)
{
    return ColorRGBA(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

Texture* ResolveTexture(int32_t instanceID)
{
    return static_cast<Texture*>(ResolveGUIReference(instanceID, g_TextureClassRecord));
}

int32_t PropertyName(const char* name)
{
    return PropertyNameToIndex(name);
}
} // namespace

void MakeGUIClipTextureMatrix(const Rectf& rect, float* columnMajor)
{
    Matrix4x4f matrix;
    matrix.MakeIdentity();
    const float infinity = std::numeric_limits<float>::infinity();
    const float scaleX = rect.width > 0.0f ? kClipInsideSpan / rect.width : infinity;
    const float scaleY = rect.height > 0.0f ? kClipInsideSpan / rect.height : infinity;
    matrix.Get(0, 0) = scaleX;
    matrix.Get(1, 1) = scaleY;
    matrix.Get(2, 2) = 0.0f;
    matrix.Get(0, 3) = kClipInsideStart - rect.x * scaleX;
    matrix.Get(1, 3) = kClipInsideStart - rect.y * scaleY;
    matrix.Get(2, 3) = 1.0f;
    matrix.Get(3, 3) = 1.0f;
    std::memcpy(columnMajor, matrix.GetPtr(), sizeof(matrix.m_Data));
}

void SetGUIClipRect(const Rectf& rect)
{
    g_GUIClipRect = rect;
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr)
        MakeGUIClipTextureMatrix(rect, device->GetBuiltinMatrix(kBuiltinMatrixGUIClipTexture).GetPtr());
}

Rectf GetGUIClipRect()
{
    return g_GUIClipRect;
}

void GUIClipTexturePixel(Texture2D&, uint8_t* pixel, int x, int y, int width, int height)
{
    const bool rim = x == 0 || y == 0 || x == width - 1 || y == height - 1;
    *pixel = rim ? 0 : 255;
}

Texture2D* GetGUIClipTexture()
{
    return static_cast<Texture2D*>(ResolveGUIReference(g_ClipDrawing.clipTexture, g_Texture2DClassRecord));
}

void SetupGUIClipTexture()
{
    Texture2D* texture = CreateBuiltinTexture2D(kClipTextureName, kClipTextureSide, kClipTextureSide, kTexFormatAlpha8,
                                                &GUIClipTexturePixel, 0, false);
    g_ClipDrawing.clipTexture = texture != nullptr ? texture->GetInstanceID() : 0;
    if (texture == nullptr)
        return;
    texture->SetAnisoLevel(0);
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    if (ShaderPropertySheet* global = GetGlobalShaderPropertySheet())
        global->SetTexture(PropertyName("_GUIClipTexture"), texture);
}

void InitializeGUIClipTexture()
{
    if (GetGUIClipTexture() == nullptr)
        SetupGUIClipTexture();
}

Material* GetGUIBlendMaterial()
{
    return GetOrCreateMaterial(g_ClipDrawing.blendMaterial, kClipShaderName);
}

Material* GetGUIBlitMaterial()
{
    return GetOrCreateMaterial(g_ClipDrawing.blitMaterial, kBlitShaderName);
}

Material* GetGUIClipTextMaterial()
{
    return GetOrCreateMaterial(g_ClipDrawing.clipTextMaterial, kClipTextShaderName);
}

void DrawStyleBackground(const GUIStyle& style, const GUIDisplayState& state, const Rectf& rect,
                         const GUIStyleState& styleState)
{
    SetGUIClipRect(state.clip.visibleRect);
    Texture* texture = ResolveTexture(styleState.background.instanceID);
    if (texture == nullptr)
        return;
    ColorRGBA color = Multiply(state.color, state.backgroundColor);
    if (state.enabled == 0)
        color.a *= 0.5f;
    const RectOffset& overflow = style.m_Offsets[3];
    const float x = rect.x - static_cast<float>(overflow.left);
    const float y = rect.y - static_cast<float>(overflow.top);
    const Rectf grown(x, y, rect.x + rect.width + static_cast<float>(overflow.right) - x,
                      rect.y + rect.height + static_cast<float>(overflow.bottom) - y);
    const RectOffset& border = style.m_Offsets[0];
    DrawGUITexture(grown, texture, border.left, border.right, border.top, border.bottom, PackGUIColor(color),
                   GetGUIBlendMaterial(), -1);
}

void DrawStyleContent(const GUIStyle& style, const GUIDisplayState& state, const Rectf& rect,
                      const GUIContent& content, const GUIStyleState& styleState)
{
    ColorRGBA contentColor = Multiply(state.color, state.contentColor);
    ColorRGBA textColor = Multiply(contentColor, styleState.textColor);
    if (state.enabled == 0)
    {
        contentColor.a *= 0.5f;
        textColor.a *= 0.5f;
    }
    const CachedTextMesh* layout = nullptr;
    Vector2f textSize(0.0f, 0.0f);
    if (style.m_ImagePosition != kGUIImageOnly && content.textLength > 0)
    {
        layout = GetGUIStyleGeneratorWithColor(style, rect, content, PackGUIColor(textColor));
        if (layout != nullptr)
            textSize = Vector2f(layout->textRect.width, layout->textRect.height);
    }
    Texture* image = style.m_ImagePosition != kGUITextOnly ? ResolveTexture(content.image) : nullptr;
    Vector2f imageSize = image != nullptr ? Vector2f(static_cast<float>(image->GetDataWidth()),
                                                     static_cast<float>(image->GetDataHeight()))
                                          : Vector2f(0.0f, 0.0f);
    const Rectf inner = GetGUIStyleTextRect(style, rect);
    const ContentRects placed =
        CalcContentRects(inner, imageSize, textSize, style.m_ImagePosition, style.m_Alignment, style.m_ContentOffset);

    const Rectf& visible = state.clip.visibleRect;
    bool narrowed = false;
    if (style.m_TextClipping != 0 && (placed.totalWidth > inner.width || placed.totalHeight > inner.height))
    {
        const Vector2f shift = style.m_ContentOffset + style.m_ClipOffset;
        const float x = inner.x + shift.x;
        const float y = inner.y + shift.y;
        const float left = std::max(visible.x, x);
        const float right = std::min(visible.x + visible.width, x + inner.width);
        const float top = std::max(visible.y, y);
        const float bottom = std::min(visible.y + visible.height, y + inner.height);
        const float width = std::max(0.0f, right - left);
        const float height = std::max(0.0f, bottom - top);
        if (width == 0.0f || height == 0.0f)
            return;
        SetGUIClipRect(Rectf(left, top, width, height));
        narrowed = true;
    }
    else
        SetGUIClipRect(visible);

    if (layout != nullptr && placed.text.width != 0.0f)
        DrawStyleText(style, placed.text, *layout);
    if (image != nullptr && placed.image.width != 0.0f)
        DrawGUITexture(placed.image, image, 0, 0, 0, 0, PackGUIColor(contentColor), GetGUIBlendMaterial(), -1);
    if (narrowed)
        SetGUIClipRect(visible);
}

void DrawStyleText(const GUIStyle& style, const Rectf& textRect, const CachedTextMesh& layout)
{
    Material* material = GetGUIClipTextMaterial();
    GfxDevice* device = GetGfxDevice();
    ShaderPassContext* context = GetDefaultShaderPassContext();
    if (material == nullptr || device == nullptr || context == nullptr || layout.mesh == nullptr)
        return;
    if (material->GetShader() == nullptr)
        material->BuildProperties();
    else
        material->EnsurePropertiesBuilt();
    material->UnshareMaterialData();
    if (SharedMaterialData* shared = material->GetSharedMaterialData())
        shared->InvalidatePassCache();
    // The text's own colour is in its vertices.
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    material->SetVector(PropertyName("_Color"), white);
    if (const Font* font = GetGUIStyleCurrentFont(style))
        material->SetTexture(PropertyName("_MainTex"), ResolveTexture(font->GetTexture()));

    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    const int anchor = layout.anchor;
    const float height = layout.textRect.height;
    float x = 0.0f;
    float y = 0.0f;
    if (anchor >= 0 && anchor <= 8)
    {
        const int column = anchor % 3;
        const int row = anchor / 3;
        x = column == 0 ? textRect.x : column == 1 ? textRect.x + textRect.width * 0.5f : textRect.x + textRect.width;
        y = row == 0 ? textRect.y
                     : row == 1 ? (textRect.height + textRect.y + textRect.y - height) * 0.5f
                                : textRect.y + textRect.height - height;
        if (layout.pixelCorrect)
        {
            x = std::floor(x + 0.5f);
            y = std::floor(y + 0.5f);
        }
    }
    Matrix4x4f view;
    view.MakeTranslation(Vector3f(x, y, 0.0f));
    device->SetViewMatrix(view);
    const int passCount = material->GetPassCount();
    for (int i = 0; i < passCount; ++i)
    {
        const uint32_t* channels = material->SetPassWithShader(i, *context, 0, true);
        if (channels != nullptr)
            DrawMeshImmediate(channels, *layout.mesh);
    }
    device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
}

#include "Runtime/VR/Module/EyeTextureManager.h"

#include "Runtime/Camera/Rendering/Blit.h"
#include "Runtime/GfxDevice/DrawingRoutines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureCopy.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Screen/ScreenManager.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <mutex>
#include <utility>

namespace
{
const float kOrthoNear = -1.0f;
const float kOrthoFar = 100.0f;
const float kQuadDepth = 0.1f;
const int kClearAllPass = 7;

int32_t MainTexName()
{
    static std::once_flag once;
    static int32_t name = -1;
    std::call_once(once, [] {
        FastPropertyName property;
        property.Init("_MainTex");
        name = property.index;
    });
    return name;
}

// Binds the texture as _MainTex when the material has it; true when it did, so the caller unbinds it.
bool BindMainTexture(Material& material, Texture* texture)
{
    if (texture == nullptr || !material.GetProperties().HasProperty(MainTexName()))
        return false;
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    material.SetTexture(MainTexName(), texture);
    material.SetTextureScaleOffset(MainTexName(), scale, offset);
    return true;
}

// Draws one quad through every pass of the material; corners are (u, v, x, y) in drawing order.
void DrawQuadAllPasses(GfxDevice& device, Material& material, const float corners[4][4])
{
    ShaderPassContext* context = GetDefaultShaderPassContext();
    Shader* shader = material.GetShaderOrErrorShader();
    if (context == nullptr)
        return;
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    for (int32_t pass = 0; pass < material.GetPassCount(); ++pass)
    {
        const uint32_t* channels = material.SetPassWithShader(pass, *context, subShader, true);
        if (channels == nullptr)
            continue;
        device.ImmediateBegin(kPrimitiveQuads, channels);
        device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
        for (int i = 0; i < 4; ++i)
        {
            device.ImmediateTexCoordAll(corners[i][0], corners[i][1], 0.0f);
            device.ImmediateVertex(corners[i][2], corners[i][3], kQuadDepth);
        }
        device.ImmediateEnd();
    }
}

void BlitEyeHalf(RenderTexture* source, RenderTexture* destination, float offsetX)
{
    Material* material = GetBlitCopyMaterial();
    ShaderPassContext* context = GetDefaultShaderPassContext();
    if (material == nullptr || context == nullptr)
        return;
    const float scale[2] = {0.5f, 1.0f};
    const float offset[2] = {offsetX, 0.0f};
    Graphics::BlitMaterial(*context, source, destination, *material, -1, kBlitBindTarget | kBlitSetMainTexture, -1,
                           scale, offset);
}

Vector2f MirrorTargetSize()
{
    const ScreenManager* screen = GetScreenManagerIfAny();
    return screen != nullptr ? Vector2f(static_cast<float>(screen->GetWidth()), static_cast<float>(screen->GetHeight()))
                             : Vector2f(0.0f, 0.0f);
}
} // namespace

void EyeTextureManager::ResolveToTarget(float viewportScale)
{
    if (!m_CopyMode || m_Target == nullptr || m_Target->layout == 0 || m_Current == nullptr)
        return;
    RenderTexture* const* source = m_Current->textures;
    RenderTexture* const* target = m_Target->textures;
    const int sourceLayout = m_Current->layout;
    const int targetLayout = m_Target->layout;
    if (source[0] == nullptr || target[0] == nullptr)
        return;

    if (sourceLayout == kVREyeTextureSeparate)
    {
        if (targetLayout == kVREyeTextureDoubleWide)
            DrawSideBySide(source[0], source[1], target[0]);
        else
            for (int eye = 0; eye < 2; ++eye)
            {
                if (source[eye] == nullptr)
                    continue;
                if (targetLayout == kVREyeTextureSeparate && target[eye] != nullptr)
                    CopyTextureFull(source[eye], target[eye]);
                else if (targetLayout == kVREyeTextureArray)
                    CopyTextureSlice(source[eye], 0, 0, target[0], eye, 0);
            }
    }
    else if (sourceLayout == kVREyeTextureDoubleWide)
    {
        const int width = source[0]->GetDataWidth();
        const int height = source[0]->GetDataHeight();
        if (targetLayout == kVREyeTextureSeparate)
        {
            BlitEyeHalf(source[0], target[0], 0.0f);
            if (target[1] != nullptr)
                BlitEyeHalf(source[0], target[1], 0.5f * viewportScale);
        }
        else if (targetLayout == kVREyeTextureDoubleWide)
            CopyTextureFull(source[0], target[0]);
        else
        {
            const int half = width / 2;
            CopyTextureRegion(source[0], 0, 0, 0, 0, half, height, target[0], 0, 0, 0, 0);
            CopyTextureRegion(source[0], 0, 0, half, 0, half, height, target[0], 1, 0, 0, 0);
        }
    }
    else if (sourceLayout == kVREyeTextureArray)
    {
        // An array set fills only its first slot, so a double-wide target gets the array through
        // the 2D copy material on the left and nothing on the right, as the side-by-side draw does.
        if (targetLayout == kVREyeTextureDoubleWide)
            DrawSideBySide(source[0], source[1], target[0]);
        else
            for (int eye = 0; eye < 2; ++eye)
            {
                if (targetLayout == kVREyeTextureSeparate && target[eye] != nullptr)
                    CopyTextureSlice(source[0], eye, 0, target[eye], 0, 0);
                else if (targetLayout == kVREyeTextureArray)
                    CopyTextureSlice(source[0], eye, 0, target[0], eye, 0);
            }
    }
}

void EyeTextureManager::CopyFirstEyeToSecond()
{
    Material* material = GetBlitCopyMaterial();
    ShaderPassContext* context = GetDefaultShaderPassContext();
    if (m_Current == nullptr || material == nullptr || context == nullptr)
        return;
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    Graphics::BlitMaterial(*context, m_Current->textures[0], m_Current->textures[1], *material, -1,
                           kBlitBindTarget | kBlitSetMainTexture, -1, scale, offset);
}

void EyeTextureManager::DrawSideBySide(Texture* left, Texture* right, RenderTexture* target)
{
    Material* material = GetBlitCopyMaterial();
    GfxDevice* device = GetGfxDevice();
    if (material == nullptr || device == nullptr)
        return;
    RenderTexture::ActivateTarget(target, 0, -1, 0, 0);
    Texture* const eyes[2] = {left, right};
    for (int eye = 0; eye < 2; ++eye)
    {
        Texture* texture = eyes[eye];
        const bool bound = BindMainTexture(*material, texture);
        DeviceMatrixState saved;
        SaveDeviceMatrices(saved, *device);
        SetupOrthoViewport(kOrthoNear, kOrthoFar, *device);
        const float x0 = 0.5f * static_cast<float>(eye);
        float bottom = 0.0f, top = 1.0f;
        if (texture != nullptr && texture->GetTexelSize().y < 0.0f)
            std::swap(bottom, top);
        const float corners[4][4] = {
            {0.0f, bottom, x0, 0.0f}, {0.0f, top, x0, 1.0f}, {1.0f, top, x0 + 0.5f, 1.0f}, {1.0f, bottom, x0 + 0.5f, 0.0f}};
        DrawQuadAllPasses(*device, *material, corners);
        if (bound)
            material->SetTexture(MainTexName(), nullptr);
        RestoreDeviceMatrices(saved);
    }
}

void EyeTextureManager::DrawMirror(int mode, const Rectf& sourceRect, float viewportScale)
{
    DrawMirrorToTexture(mode, sourceRect, viewportScale, nullptr);
}

void EyeTextureManager::DrawMirrorToTexture(int mode, const Rectf& sourceRect, float viewportScale, RenderTexture* target)
{
    if (m_Current == nullptr || m_Current->layout == 0)
        return;
    const bool doubleWide = m_Current->layout == kVREyeTextureDoubleWide;
    const Vector2f sourceSize(static_cast<float>(m_Desc.eyeWidth) * (doubleWide ? 2.0f : 1.0f), static_cast<float>(m_Desc.eyeHeight));
    const Vector2f targetSize = MirrorTargetSize();
    const bool flip = m_Desc.renderUnflipped != 0;
    Vector2f smin, smax, tmin, tmax;
    auto draw = [&](Texture* texture, const Rectf& from, const Rectf& into) {
        FitRects(sourceSize, from, targetSize, into, true, viewportScale, smin, smax, tmin, tmax);
        DrawTexturedQuad(texture, smin, smax, target, tmin, tmax, flip);
    };

    if (mode == 3)
    {
        if (doubleWide)
            draw(m_Current->textures[0], sourceRect, Rectf(0.0f, 0.0f, 1.0f, 1.0f));
        else
        {
            draw(m_Current->textures[0], sourceRect, Rectf(0.0f, 0.0f, 0.5f, 1.0f));
            draw(m_Current->textures[1], sourceRect, Rectf(0.5f, 0.0f, 0.5f, 1.0f));
        }
        return;
    }
    const int eye = mode == 2 ? 1 : 0;
    if (doubleWide)
    {
        const Rectf half(sourceRect.x * 0.5f + (eye == 1 ? 0.5f : 0.0f), sourceRect.y, sourceRect.width * 0.5f, sourceRect.height);
        draw(m_Current->textures[0], half, Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    }
    else
        draw(m_Current->textures[eye], sourceRect, Rectf(0.0f, 0.0f, 1.0f, 1.0f));
}

void EyeTextureManager::FitRects(const Vector2f& sourceSize, const Rectf& sourceRect, const Vector2f& targetSize,
                                 const Rectf& targetRect, bool crop, float scale, Vector2f& sourceMin,
                                 Vector2f& sourceMax, Vector2f& targetMin, Vector2f& targetMax)
{
    const float ratio = (sourceSize.x * sourceRect.width / (sourceSize.y * sourceRect.height)) /
                        (targetSize.x * targetRect.width / (targetSize.y * targetRect.height));
    float sw = sourceRect.width, sh = sourceRect.height;
    float tw = targetRect.width, th = targetRect.height;
    if (ratio > 1.0f)
    {
        if (crop)
            sw = sw / ratio;
        else
            th = th / ratio;
    }
    else
    {
        if (crop)
            sh = sh * ratio;
        else
            tw = tw * ratio;
    }
    const Vector2f sourceCentre(sourceRect.x + sourceRect.width * 0.5f, sourceRect.y + sourceRect.height * 0.5f);
    const Vector2f targetCentre(targetRect.x + targetRect.width * 0.5f, targetRect.y + targetRect.height * 0.5f);
    sourceMin = Vector2f(sourceCentre.x - sw * 0.5f, sourceCentre.y - sh * 0.5f);
    sourceMax = Vector2f(sourceMin.x + sw, sourceMin.y + sh);
    targetMin = Vector2f(targetCentre.x - tw * 0.5f, targetCentre.y - th * 0.5f);
    targetMax = Vector2f(targetMin.x + tw, targetMin.y + th);
    sourceMin = Vector2f(sourceMin.x * scale, sourceMin.y * scale);
    sourceMax = Vector2f(sourceMax.x * scale, sourceMax.y * scale);
}

void EyeTextureManager::DrawTexturedQuad(Texture* texture, Vector2f sourceMin, Vector2f sourceMax, RenderTexture* target,
                                         const Vector2f& targetMin, const Vector2f& targetMax, bool flip)
{
    Material* material = GetBlitCopyMaterial();
    GfxDevice* device = GetGfxDevice();
    if (material == nullptr || device == nullptr)
        return;
    if (flip)
        std::swap(sourceMin.y, sourceMax.y);
    RenderTexture::ActivateTarget(target, 0, -1, 0, 0);
    const bool bound = BindMainTexture(*material, texture);
    DeviceMatrixState saved;
    SaveDeviceMatrices(saved, *device);
    SetupOrthoViewport(kOrthoNear, kOrthoFar, *device);
    const float corners[4][4] = {{sourceMin.x, sourceMin.y, targetMin.x, targetMin.y},
                                 {sourceMin.x, sourceMax.y, targetMin.x, targetMax.y},
                                 {sourceMax.x, sourceMax.y, targetMax.x, targetMax.y},
                                 {sourceMax.x, sourceMin.y, targetMax.x, targetMin.y}};
    DrawQuadAllPasses(*device, *material, corners);
    if (bound)
        material->SetTexture(MainTexName(), nullptr);
    RestoreDeviceMatrices(saved);
}

void EyeTextureManager::DrawHiddenAreaMesh(const float* vertices, const int32_t* indices, int32_t indexCount)
{
    GfxDevice* device = GetGfxDevice();
    Shader* clear = GetClearShader();
    const ParsedShader* parsed = clear != nullptr ? clear->GetParsedShader() : nullptr;
    SubShader* subShader = parsed != nullptr ? parsed->GetActiveSubShader() : nullptr;
    ShaderPassContext* context = GetDefaultShaderPassContext();
    if (indexCount <= 0 || vertices == nullptr || indices == nullptr || device == nullptr || subShader == nullptr ||
        context == nullptr || static_cast<int>(subShader->passes.size()) <= kClearAllPass)
        return;
    DeviceMatrixState saved;
    SaveDeviceMatrices(saved, *device);
    SetupOrthoViewport(kOrthoNear, kOrthoFar, *device);
    const uint32_t* channels =
        Pass::ApplyPass(*subShader->GetPass(kClearAllPass), 0, nullptr, *context, clear, kClearAllPass, nullptr, nullptr);
    if (channels != nullptr)
    {
        device->ImmediateBegin(kPrimitiveTriangles, channels);
        device->ImmediateColor(0.0f, 0.0f, 0.0f, 0.0f);
        for (int32_t i = 0; i < indexCount; ++i)
        {
            const int32_t index = indices[i];
            device->ImmediateVertex(vertices[index * 2], vertices[index * 2 + 1], kQuadDepth);
        }
        device->ImmediateEnd();
    }
    RestoreDeviceMatrices(saved);
}

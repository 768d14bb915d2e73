#include "Runtime/Camera/RenderQueue/PerObjectShaderState.h"

#include "Runtime/Camera/RenderQueue/BatchRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
const char* const kDimensionMismatchMessage = "Error assigning %s texture to %s texture property '%s': Dimensions must match";
const char* const kTextureDimensionNames[] = {"NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"};
constexpr int kAnyTextureDimension = 1;
} // namespace

uint32_t BuiltinVectorPropertyId(int index)
{
    return kBuiltinPropertyVector + static_cast<uint32_t>(index);
}

uint32_t BuiltinMatrixPropertyId(int index)
{
    return kBuiltinPropertyMatrix + static_cast<uint32_t>(index);
}

uint32_t BuiltinTexturePropertyId(int index)
{
    return kBuiltinPropertyTexture + static_cast<uint32_t>(index);
}

Vector4f LODFadeVector(float value)
{
    const float v = std::fabs(value);
    float step = std::floor(16.0f * v);
    if (step > 15.0f)
        step = 15.0f;
    return Vector4f(v, step * 0.0625f, 0.0f, 0.0f);
}

void LodFadeState::Init(BatchRenderer& batchRenderer)
{
    batch = &batchRenderer;
    device = batchRenderer.GetDevice();
    lastValue = 0.0f;
    if (device != nullptr)
        device->GetBuiltinVector(kBuiltinVectorLODFade) = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

void LodFadeState::ApplyChanged(float value)
{
    if (batch->UsesPerInstanceLODFade())
    {
        device->GetBuiltinVector(kBuiltinVectorLODFade) = LODFadeVector(value);
        lastValue = value;
        return;
    }
    const int previous = LodFadeCode(lastValue);
    const int code = LodFadeCode(value);
    if (previous == code)
    {
        if (code == 0)
            return;
        if (code == 1 && std::floor(16.0f * lastValue) == std::floor(16.0f * value))
            return;
        if (code == -1 && std::fabs(lastValue - value) <= 1e-6f)
            return;
    }
    batch->FlushIfPending();
    const Vector4f vector = LODFadeVector(value);
    device->GetBuiltinVector(kBuiltinVectorLODFade) = vector;
    AppendBuiltinVectorOverride(batch->GetOverrides(), BuiltinVectorPropertyId(kBuiltinVectorLODFade), vector);
    lastValue = value;
}

void SetLodFadeKeywords(ShaderPassContext& shaderState, int code)
{
    ShaderKeywordSet& keywords = shaderState.globalKeywords;
    keywords.Disable(kKeywordLODFadePercentage);
    keywords.Disable(kKeywordLODFadeCrossfade);
    if (code == -1)
        keywords.Enable(kKeywordLODFadePercentage);
    else if (code == 1)
        keywords.Enable(kKeywordLODFadeCrossfade);
}

void ApplyLodFadeToDevice(GfxDevice& device, ShaderPassContext& shaderState, float value)
{
    device.GetBuiltinVector(kBuiltinVectorLODFade) = LODFadeVector(value);
    SetLodFadeKeywords(shaderState, LodFadeCode(value));
}

void SetWorldTransformSign(GfxDevice& device, bool mirrored)
{
    device.GetBuiltinVector(kBuiltinVectorWorldTransformParams).w = mirrored ? -1.0f : 1.0f;
}

void WriteSHBuiltins(GfxDevice& device, const SphericalHarmonicsL2& sh)
{
    const float* r = sh.sh;
    const float* g = sh.sh + 9;
    const float* b = sh.sh + 18;
    Vector4f* out = &device.GetBuiltinVector(kBuiltinVectorSHAr);
    out[0] = Vector4f(r[3], r[1], r[2], r[0] - r[6]);
    out[1] = Vector4f(g[3], g[1], g[2], g[0] - g[6]);
    out[2] = Vector4f(b[3], b[1], b[2], b[0] - b[6]);
    out[3] = Vector4f(r[4], r[5], 3.0f * r[6], r[7]);
    out[4] = Vector4f(g[4], g[5], 3.0f * g[6], g[7]);
    out[5] = Vector4f(b[4], b[5], 3.0f * b[6], b[7]);
    out[6] = Vector4f(r[8], g[8], b[8], 1.0f);
}

void ObjectSHState::Init(BatchRenderer& batchRenderer, void* auxiliary)
{
    batch = &batchRenderer;
    aux = auxiliary;
    scratch.SetZero();
    lastApplied.SetZero();
    if (GfxDevice* device = batchRenderer.GetDevice())
        WriteSHBuiltins(*device, lastApplied);
}

void ObjectSHState::ApplyIfChanged(const SphericalHarmonicsL2& sh)
{
    if (memcmp(sh.sh, lastApplied.sh, sizeof(lastApplied.sh)) == 0)
        return;
    lastApplied = sh;
    batch->SetSH(sh);
}

const char* GetTextureDimensionName(int dimension)
{
    return dimension >= 0 && dimension < 7 ? kTextureDimensionNames[dimension] : "";
}

void AssignBuiltinTexture(GfxDevice& device, int slot, uint32_t textureID, int dimension)
{
    BuiltinTextureValue& value = device.GetBuiltinTexture(slot);
    value.textureID = textureID;
    value.dimension = dimension;
    if (value.word2 != kAnyTextureDimension && value.word2 != dimension)
    {
        char message[256];
        snprintf(message, sizeof(message), kDimensionMismatchMessage, GetTextureDimensionName(dimension),
                 GetTextureDimensionName(value.word2), GetBuiltinTextureName(slot));
        EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
    }
    value.word3 = 0;
}

DrawStateKey DrawStateKey::Initial()
{
    return Make(nullptr, nullptr, nullptr, 0, 0, 0xFFFF, 0xFFFF);
}

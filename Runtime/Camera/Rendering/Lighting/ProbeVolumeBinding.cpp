#include "Runtime/Camera/Rendering/Lighting/ProbeVolumeBinding.h"

#include "Runtime/Camera/Rendering/RendererBase.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <limits>

namespace
{
const int32_t kProbeVolumeTextureDimension = 3;
}

void ProbeVolumeBinding::InitDefault()
{
    const BuiltinTextureValue* defaults = GetDefaultTextureValues();
    shTexture = defaults != nullptr ? defaults[kProbeVolumeTextureDimension].textureID : 0;
    paramsZ = 1.0f;
    boundsCenter = Vector3f(0.0f, 0.0f, 0.0f);
    const float infinity = std::numeric_limits<float>::infinity();
    boundsExtent = Vector3f(infinity, infinity, infinity);
    worldToObject = Matrix4x4f::kIdentity;
    localSpace = 1;
}

void ProbeVolumeBindingArray::Init(MemoryLabel label)
{
    bindings = dynamic_array<ProbeVolumeBinding>(label);
    enabled = 0;
}

void ProbeVolumeBindingArray::Assign(const ProbeVolumeBindingArray& source)
{
    bindings.resize_uninitialized(source.bindings.size());
    for (size_t i = 0; i < source.bindings.size(); ++i)
        bindings[i] = source.bindings[i];
}

int16_t GetProbeVolumeIndex(const ProbeVolumeBindingArray& bindings, const RendererBase& renderer)
{
    if (bindings.enabled == 0 || renderer.GetRendererData().lightProbeUsage != kLightProbeUsageProxyVolume)
        return -1;
    // Proxy volume components do not exist yet: neither the renderer's game object nor its override
    // object can have one.
    return -1;
}

void CopyProbeVolumeBinding(const ProbeVolumeBindingArray& bindings, int32_t index, ProbeVolumeBinding& out)
{
    if (index < 0 || static_cast<size_t>(index) >= bindings.bindings.size())
        return;
    out = bindings.bindings[index];
}

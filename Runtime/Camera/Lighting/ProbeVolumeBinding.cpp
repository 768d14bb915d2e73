#include "Runtime/Camera/Lighting/ProbeVolumeBinding.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Camera/SceneCulling/RenderNodeMaterials.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <limits>

namespace
{
const int32_t kProbeVolumeTextureDimension = 3;
// Renderer kinds from 9 on are not components: they have no game object of their own.
const uint8_t kFirstRendererKindWithoutGameObject = 9;

const LightProbeProxyVolume* FindVolume(const GameObject* gameObject)
{
    Component* volume = gameObject != nullptr ? gameObject->FindComponentOfType(g_LightProbeProxyVolumeClassRecord) : nullptr;
    return volume != nullptr ? static_cast<const LightProbeProxyVolume*>(volume) : nullptr;
}
} // namespace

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
    if (renderer.GetRendererType() < kFirstRendererKindWithoutGameObject)
    {
        Object* owner = FindObjectInMemory(renderer.GetRendererInstanceID());
        if (owner != nullptr && owner->IsDerivedFrom(g_RendererClassRecord))
        {
            // The own volume wins even while it is outside the manager (index -1).
            if (const LightProbeProxyVolume* own = FindVolume(static_cast<Renderer*>(owner)->GetGameObject()))
                return own->GetBindingIndex();
        }
    }
    Object* overrideObject = FindObjectInMemory(renderer.GetLightProbeVolumeOverride());
    if (overrideObject == nullptr || !overrideObject->IsDerivedFrom(g_GameObjectClassRecord))
        return -1;
    const LightProbeProxyVolume* volume = FindVolume(static_cast<GameObject*>(overrideObject));
    return volume != nullptr ? volume->GetBindingIndex() : -1;
}

void CopyProbeVolumeBinding(const ProbeVolumeBindingArray& bindings, int32_t index, ProbeVolumeBinding& out)
{
    if (index < 0 || static_cast<size_t>(index) >= bindings.bindings.size())
        return;
    out = bindings.bindings[index];
}

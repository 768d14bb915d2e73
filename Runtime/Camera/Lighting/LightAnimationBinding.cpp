#include "Runtime/Camera/Lighting/LightAnimationBinding.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Utilities/Crc32.h"

#include <cstring>

namespace
{
enum LightAttribute
{
    kAttributeColorR,
    kAttributeColorG,
    kAttributeColorB,
    kAttributeColorA,
    kAttributeCookieSize,
    kAttributeDrawHalo,
    kAttributeIntensity,
    kAttributeRange,
    kAttributeShadowStrength,
    kAttributeShadowBias,
    kAttributeShadowNormalBias,
    kAttributeShadowNearPlane,
    kAttributeSpotAngle,
    kLightAttributeCount,
};

// The bindable attribute names, in the order their hashes are kept.
const char* const kLightAttributeNames[kLightAttributeCount] = {
    "m_Color.r",        "m_Color.g",          "m_Color.b",
    "m_Color.a",        "m_CookieSize",       "m_DrawHalo",
    "m_Intensity",      "m_Range",            "m_Shadows.m_Strength",
    "m_Shadows.m_Bias", "m_Shadows.m_NormalBias", "m_Shadows.m_NearPlane",
    "m_SpotAngle",
};

Light* BoundLight(const BoundProperty& bound)
{
    Object* target = bound.targetObject;
    if (target == nullptr || !target->IsDerivedFrom(g_LightClassRecord))
        return nullptr;
    return static_cast<Light*>(target);
}

class LightAnimationBinding : public AnimationBindingKind
{
public:
    LightAnimationBinding()
    {
        for (int i = 0; i < kLightAttributeCount; ++i)
            m_Hashes[i] = ComputeLightAttributeHash(kLightAttributeNames[i]);
    }

    float ReadFloat(const BoundProperty& bound) const override
    {
        const Light* light = BoundLight(bound);
        if (light == nullptr)
            return 0.0f;
        const SharedLightData& data = light->GetLightData();
        switch (Find(GetBoundKindKey(bound)))
        {
            case kAttributeColorR: return data.m_Color.r;
            case kAttributeColorG: return data.m_Color.g;
            case kAttributeColorB: return data.m_Color.b;
            case kAttributeColorA: return data.m_Color.a;
            case kAttributeCookieSize: return data.m_CookieSize;
            case kAttributeDrawHalo: return data.m_DrawHalo ? 1.0f : 0.0f;
            case kAttributeIntensity: return data.m_Intensity;
            case kAttributeRange: return data.GetRange();
            case kAttributeShadowStrength: return data.m_Shadows.m_Strength;
            case kAttributeShadowBias: return data.m_Shadows.m_Bias;
            case kAttributeShadowNormalBias: return data.m_Shadows.m_NormalBias;
            case kAttributeShadowNearPlane: return data.m_Shadows.m_NearPlane;
            case kAttributeSpotAngle: return data.m_SpotAngle;
            default: return 0.0f;
        }
    }

    void WriteFloat(const BoundProperty& bound, float value) const override
    {
        Light* light = BoundLight(bound);
        if (light == nullptr)
            return;
        const int attribute = Find(GetBoundKindKey(bound));
        switch (attribute)
        {
            case kAttributeColorR:
            case kAttributeColorG:
            case kAttributeColorB:
            case kAttributeColorA:
            {
                ColorRGBA color = light->GetColor();
                float* channels[4] = {&color.r, &color.g, &color.b, &color.a};
                *channels[attribute - kAttributeColorR] = value;
                light->SetColor(color);
                break;
            }
            case kAttributeCookieSize:
                light->GetWritableLightData().m_CookieSize = value;
                light->CheckConsistency();
                light->RefreshAfterChange();
                break;
            case kAttributeDrawHalo:
                // A NaN is not 0, so it turns the halo on.
                light->GetWritableLightData().m_DrawHalo = value != 0.0f;
                light->SetupHalo();
                break;
            case kAttributeIntensity: light->SetIntensity(value); break;
            case kAttributeRange:
                light->GetWritableLightData().m_Range = value > 0.0f ? value : 0.0f;
                light->RefreshAfterChange();
                break;
            case kAttributeShadowStrength: light->GetWritableLightData().m_Shadows.m_Strength = value; break;
            case kAttributeShadowBias: light->GetWritableLightData().m_Shadows.m_Bias = value; break;
            case kAttributeShadowNormalBias: light->GetWritableLightData().m_Shadows.m_NormalBias = value; break;
            case kAttributeShadowNearPlane: light->GetWritableLightData().m_Shadows.m_NearPlane = value; break;
            case kAttributeSpotAngle:
                light->GetWritableLightData().m_SpotAngle = value;
                light->CheckConsistency();
                light->RefreshAfterChange();
                break;
            default: break;
        }
    }

    void WriteReference(const BoundProperty&, int32_t) const override {}
    int32_t ReadReference(const BoundProperty&) const override { return 0; }

    bool MakeBinding(const char* attribute, bool, GenericBinding& binding) const override
    {
        binding.attribute = ComputeLightAttributeHash(attribute != nullptr ? attribute : "");
        return Find(binding.attribute) >= 0;
    }

    // The attribute hash is the key its value operations look up.
    int32_t BindTarget(Component&, const GenericBinding& binding, BoundProperty& bound) const override
    {
        if (binding.isPPtrCurve)
            return -1;
        const int attribute = Find(binding.attribute);
        if (attribute < 0)
            return -1;
        SetBoundKindKey(bound, binding.attribute);
        return attribute == kAttributeDrawHalo ? kLightBindingBoolValueKind : kLightBindingFloatValueKind;
    }

    bool AttributeName(Object*, uint32_t, char* out, uint32_t capacity) const override
    {
        return CopyBindingText("", out, capacity);
    }

    bool PropertyPath(const BoundProperty&, char* out, uint32_t capacity) const override
    {
        return CopyBindingText("", out, capacity);
    }

private:
    int Find(uint32_t hash) const
    {
        for (int i = 0; i < kLightAttributeCount; ++i)
            if (m_Hashes[i] == hash)
                return i;
        return -1;
    }

    uint32_t m_Hashes[kLightAttributeCount];
};

LightAnimationBinding* g_LightAnimationBinding = nullptr;
} // namespace

uint32_t ComputeLightAttributeHash(const char* name)
{
    return Crc32Finish(Crc32Update(Crc32Init(), name, strlen(name)));
}

void RegisterLightAnimationBinding()
{
    AnimationBindingInterface* bindingInterface = GetAnimationBindingInterface();
    if (bindingInterface == nullptr || g_LightAnimationBinding != nullptr)
        return;
    g_LightAnimationBinding = ZANTH_NEW(LightAnimationBinding, kMemAnimation)();
    bindingInterface->RegisterCustomBinding(g_LightClassRecord.classID, kLightAnimationBindingType, g_LightAnimationBinding);
}

void UnregisterLightAnimationBinding()
{
    ZANTH_DELETE(g_LightAnimationBinding, kMemAnimation);
    g_LightAnimationBinding = nullptr;
}

AnimationBindingKind* GetLightAnimationBinding()
{
    return g_LightAnimationBinding;
}

#include "Runtime/Transform/RectTransformAnimationBinding.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Utilities/Crc32.h"

#include <cstring>

const char* const kRectTransformPositionZAttributeName = "m_LocalPosition.z";

namespace
{
const char* const kSerializedPositionZPath = "m_LocalPosition.z";

RectTransform* BoundRectTransform(const BoundCurve& bound)
{
    Object* target = bound.targetObject;
    if (target == nullptr || !target->IsDerivedFrom(g_RectTransformClassRecord))
        return nullptr;
    return static_cast<RectTransform*>(target);
}

bool CopyText(const char* text, char* out, uint32_t capacity)
{
    const size_t length = strlen(text);
    if (out == nullptr || capacity <= length)
        return false;
    memcpy(out, text, length + 1);
    return true;
}

class RectTransformPositionZBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve& bound) const override
    {
        RectTransform* target = BoundRectTransform(bound);
        return target != nullptr && target->GetHierarchy() != nullptr ? target->GetLocalPosition().z : 0.0f;
    }

    void SetFloatValue(const BoundCurve& bound, float value) const override
    {
        RectTransform* target = BoundRectTransform(bound);
        if (target == nullptr || target->GetHierarchy() == nullptr)
            return;
        const Vector3f local = target->GetLocalPosition();
        // A NaN never equals, so it is always written.
        if (value == local.z)
            return;
        target->SetLocalPositionWithoutNotification(Vector3f(local.x, local.y, value));
        target->AfterLoad(kAfterLoadAnimatedProperty);
    }

    void SetPPtrValue(const BoundCurve&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }

    bool GenerateBinding(const char* attribute, bool pptrCurve, GenericBinding& outBinding) const override
    {
        if (pptrCurve || attribute == nullptr || strcmp(attribute, kRectTransformPositionZAttributeName) != 0)
            return false;
        outBinding.attribute = GetRectTransformPositionZAttribute();
        return true;
    }

    int32_t BindValue(Object&, const GenericBinding& binding, int32_t&) const override
    {
        return binding.attribute == GetRectTransformPositionZAttribute() ? kRectTransformBindingValueKind : -1;
    }

    bool SerializedPropertyPathToCurveAttribute(Object*, const char* path, char* out, uint32_t capacity) const override
    {
        if (path == nullptr || strcmp(path, kSerializedPositionZPath) != 0)
            return false;
        return CopyText(kRectTransformPositionZAttributeName, out, capacity);
    }

    bool CurveAttributeToSerializedPath(const BoundCurve& bound, char* out, uint32_t capacity) const override
    {
        if (bound.attribute != GetRectTransformPositionZAttribute())
            return false;
        return CopyText(kSerializedPositionZPath, out, capacity);
    }
};

RectTransformPositionZBinding* g_RectTransformPositionZBinding = nullptr;
}


uint32_t GetRectTransformPositionZAttribute()
{
    const char* name = kRectTransformPositionZAttributeName;
    return Crc32Finish(Crc32Update(Crc32Init(), name, strlen(name)));
}

void RegisterRectTransformAnimationBinding()
{
    AnimationBindingInterface* bindingInterface = GetAnimationBindingInterface();
    if (bindingInterface == nullptr || g_RectTransformPositionZBinding != nullptr)
        return;
    g_RectTransformPositionZBinding = ZANTH_NEW(RectTransformPositionZBinding, kMemAnimation)();
    bindingInterface->RegisterCustomBinding(g_RectTransformClassRecord.classID, kRectTransformPositionZBindingType,
                                            g_RectTransformPositionZBinding);
}

void UnregisterRectTransformAnimationBinding()
{
    ZANTH_DELETE(g_RectTransformPositionZBinding, kMemAnimation);
    g_RectTransformPositionZBinding = nullptr;
}

IAnimationBinding* GetRectTransformAnimationBinding()
{
    return g_RectTransformPositionZBinding;
}

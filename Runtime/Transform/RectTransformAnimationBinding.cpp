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

RectTransform* BoundRectTransform(const BoundProperty& bound)
{
    Object* target = bound.targetObject;
    if (target == nullptr || !target->IsDerivedFrom(g_RectTransformClassRecord))
        return nullptr;
    return static_cast<RectTransform*>(target);
}

class RectTransformPositionZBinding : public AnimationBindingKind
{
public:
    float ReadFloat(const BoundProperty& bound) const override
    {
        RectTransform* target = BoundRectTransform(bound);
        return target != nullptr && target->GetHierarchy() != nullptr ? target->GetLocalPosition().z : 0.0f;
    }

    void WriteFloat(const BoundProperty& bound, float value) const override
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

    void WriteReference(const BoundProperty&, int32_t) const override {}
    int32_t ReadReference(const BoundProperty&) const override { return 0; }

    bool MakeBinding(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const override
    {
        if (isPPtrCurve || attribute == nullptr || strcmp(attribute, kRectTransformPositionZAttributeName) != 0)
            return false;
        binding.attribute = GetRectTransformPositionZAttribute();
        return true;
    }

    int32_t BindTarget(Component&, const GenericBinding& binding, BoundProperty& bound) const override
    {
        if (binding.attribute != GetRectTransformPositionZAttribute())
            return -1;
        SetBoundKindKey(bound, binding.attribute);
        return kRectTransformBindingValueKind;
    }

    bool AttributeName(Object*, uint32_t attribute, char* out, uint32_t capacity) const override
    {
        const bool known = attribute == GetRectTransformPositionZAttribute();
        return CopyBindingText(known ? kRectTransformPositionZAttributeName : "", out, capacity);
    }

    bool PropertyPath(const BoundProperty& bound, char* out, uint32_t capacity) const override
    {
        const bool known = GetBoundKindKey(bound) == GetRectTransformPositionZAttribute();
        return CopyBindingText(known ? kSerializedPositionZPath : "", out, capacity);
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

AnimationBindingKind* GetRectTransformAnimationBinding()
{
    return g_RectTransformPositionZBinding;
}

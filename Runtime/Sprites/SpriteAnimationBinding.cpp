#include "Runtime/Sprites/SpriteAnimationBinding.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Transform/RectTransformAnimationBinding.h"

#include <cstring>

namespace
{
const char* const kSpriteAttributeName = "m_Sprite";

SpriteRenderer* BoundSpriteRenderer(const BoundCurve& bound)
{
    Object* target = bound.targetObject;
    if (target == nullptr || !target->IsDerivedFrom(g_SpriteRendererClassRecord))
        return nullptr;
    return static_cast<SpriteRenderer*>(target);
}

bool WriteEmpty(char* out, uint32_t capacity)
{
    if (out != nullptr && capacity > 0)
        out[0] = '\0';
    return false;
}

class SpriteBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}

    void SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const override
    {
        SpriteRenderer* renderer = BoundSpriteRenderer(bound);
        if (renderer == nullptr)
            return;
        const Sprite* current = renderer->GetCachedSprite();
        if ((current != nullptr ? current->GetInstanceID() : 0) == instanceID)
            return;
        Object* object = instanceID != 0 ? Object::FindByInstanceID(instanceID) : nullptr;
        Sprite* sprite =
            object != nullptr && object->IsDerivedFrom(g_SpriteClassRecord) ? static_cast<Sprite*>(object) : nullptr;
        renderer->SetSprite(sprite != nullptr ? sprite->GetInstanceID() : 0);
    }

    int32_t GetPPtrValue(const BoundCurve& bound) const override
    {
        SpriteRenderer* renderer = BoundSpriteRenderer(bound);
        const Sprite* sprite = renderer != nullptr ? renderer->GetCachedSprite() : nullptr;
        return sprite != nullptr ? sprite->GetInstanceID() : 0;
    }

    bool GenerateBinding(const char* attribute, bool pptrCurve, GenericBinding& outBinding) const override
    {
        if (!pptrCurve || attribute == nullptr || strcmp(attribute, kSpriteAttributeName) != 0)
            return false;
        outBinding.attribute = 0;
        return true;
    }

    int32_t BindValue(Object&, const GenericBinding&, int32_t&) const override { return kSpriteBindingValueKind; }

    bool SerializedPropertyPathToCurveAttribute(Object*, const char*, char* out, uint32_t capacity) const override
    {
        return WriteEmpty(out, capacity);
    }

    bool CurveAttributeToSerializedPath(const BoundCurve&, char* out, uint32_t capacity) const override
    {
        return WriteEmpty(out, capacity);
    }
};

SpriteBinding* g_SpriteBinding = nullptr;
} // namespace

void RegisterSpriteBinding()
{
    AnimationBindingInterface* bindingInterface = GetAnimationBindingInterface();
    if (bindingInterface == nullptr || g_SpriteBinding != nullptr)
        return;
    g_SpriteBinding = ZANTH_NEW(SpriteBinding, kMemAnimation)();
    bindingInterface->RegisterCustomBinding(g_SpriteRendererClassRecord.classID, kSpriteBindingType, g_SpriteBinding);
}

void UnregisterSpriteBinding()
{
    ZANTH_DELETE(g_SpriteBinding, kMemAnimation);
    g_SpriteBinding = nullptr;
}

IAnimationBinding* GetSpriteBinding()
{
    return g_SpriteBinding;
}

#include "Runtime/Sprites/SpriteAnimationBinding.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Modules/Hooks/AnimationBindingInterface.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"

#include <cstring>

namespace
{
const char* const kSpriteAttributeName = "m_Sprite";

SpriteRenderer* BoundSpriteRenderer(const BoundProperty& bound)
{
    Object* target = bound.targetObject;
    if (target == nullptr || !target->IsDerivedFrom(g_SpriteRendererClassRecord))
        return nullptr;
    return static_cast<SpriteRenderer*>(target);
}

class SpriteBinding : public AnimationBindingKind
{
public:
    float ReadFloat(const BoundProperty&) const override { return 0.0f; }
    void WriteFloat(const BoundProperty&, float) const override {}

    void WriteReference(const BoundProperty& bound, int32_t instanceID) const override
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

    int32_t ReadReference(const BoundProperty& bound) const override
    {
        SpriteRenderer* renderer = BoundSpriteRenderer(bound);
        const Sprite* sprite = renderer != nullptr ? renderer->GetCachedSprite() : nullptr;
        return sprite != nullptr ? sprite->GetInstanceID() : 0;
    }

    bool MakeBinding(const char* attribute, bool pptrCurve, GenericBinding& outBinding) const override
    {
        if (!pptrCurve || attribute == nullptr || strcmp(attribute, kSpriteAttributeName) != 0)
            return false;
        outBinding.attribute = 0;
        return true;
    }

    int32_t BindTarget(Component&, const GenericBinding&, BoundProperty&) const override { return kSpriteBindingValueKind; }

    bool AttributeName(Object*, uint32_t, char* out, uint32_t capacity) const override
    {
        return CopyBindingText("", out, capacity);
    }

    bool PropertyPath(const BoundProperty&, char* out, uint32_t capacity) const override
    {
        return CopyBindingText("", out, capacity);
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

AnimationBindingKind* GetSpriteBinding()
{
    return g_SpriteBinding;
}

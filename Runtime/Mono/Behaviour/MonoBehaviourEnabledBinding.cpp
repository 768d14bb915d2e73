#include "Runtime/Mono/Behaviour/MonoBehaviourEnabledBinding.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ClassRecord.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Modules/Hooks/AnimationBindingInterface.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"

#include <cstring>

namespace
{
constexpr const char* kEnabledAttributeName = "m_Enabled";
// Values this close to 0 switch the behaviour off.
constexpr float kEnabledThreshold = 0.001f;

class MonoBehaviourEnabledBinding final : public AnimationBindingKind
{
public:
    float ReadFloat(const BoundProperty& bound) const override
    {
        return static_cast<const Component*>(bound.targetObject)->GetEnabled() ? 1.0f : 0.0f;
    }
    // NaN compares false both ways: it switches the behaviour off.
    void WriteFloat(const BoundProperty& bound, float value) const override
    {
        static_cast<Component*>(bound.targetObject)->SetEnabled(value > kEnabledThreshold || value < -kEnabledThreshold);
    }
    void WriteReference(const BoundProperty& bound, int32_t instanceID) const override
    {
        (void)bound;
        (void)instanceID;
    }
    int32_t ReadReference(const BoundProperty& bound) const override
    {
        (void)bound;
        return 0;
    }
    bool MakeBinding(const char* attribute, bool pptrCurve, GenericBinding& outBinding) const override
    {
        (void)outBinding;
        return !pptrCurve && attribute != nullptr && strcmp(attribute, kEnabledAttributeName) == 0;
    }
    int32_t BindTarget(Component& target, const GenericBinding& binding, BoundProperty& bound) const override
    {
        (void)target;
        (void)binding;
        (void)bound;
        return kPseudoTypeIDBool;
    }
    bool AttributeName(Object*, uint32_t, char* out, uint32_t capacity) const override
    {
        return CopyBindingText("", out, capacity);
    }
    bool PropertyPath(const BoundProperty&, char* out, uint32_t capacity) const override
    {
        return CopyBindingText("", out, capacity);
    }
};

constinit MonoBehaviourEnabledBinding* g_EnabledBinding = nullptr;
}

void RegisterMonoBehaviourEnabledBinding()
{
    AnimationBindingInterface* bindingInterface = GetAnimationBindingInterface();
    if (bindingInterface == nullptr || g_EnabledBinding != nullptr)
        return;
    g_EnabledBinding = ZANTH_NEW(MonoBehaviourEnabledBinding, kMemAnimation)();
    bindingInterface->RegisterCustomBinding(g_MonoBehaviourClassRecord.classID, kMonoBehaviourEnabledBindingType,
                                            g_EnabledBinding);
}

void UnregisterMonoBehaviourEnabledBinding()
{
    if (g_EnabledBinding != nullptr)
        ZANTH_DELETE(g_EnabledBinding, kMemAnimation);
    g_EnabledBinding = nullptr;
}

AnimationBindingKind* GetMonoBehaviourEnabledBinding()
{
    return g_EnabledBinding;
}

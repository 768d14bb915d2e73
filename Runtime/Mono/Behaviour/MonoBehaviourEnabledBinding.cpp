#include "Runtime/Mono/Behaviour/MonoBehaviourEnabledBinding.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ClassRecord.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Transform/RectTransformAnimationBinding.h"

#include <cstring>

namespace
{
constexpr const char* kEnabledAttributeName = "m_Enabled";
// Values this close to 0 switch the behaviour off.
constexpr float kEnabledThreshold = 0.001f;

class MonoBehaviourEnabledBinding final : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve& bound) const override
    {
        return static_cast<const Component*>(bound.targetObject)->GetEnabled() ? 1.0f : 0.0f;
    }
    // NaN compares false both ways: it switches the behaviour off.
    void SetFloatValue(const BoundCurve& bound, float value) const override
    {
        static_cast<Component*>(bound.targetObject)->SetEnabled(value > kEnabledThreshold || value < -kEnabledThreshold);
    }
    void SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const override
    {
        (void)bound;
        (void)instanceID;
    }
    int32_t GetPPtrValue(const BoundCurve& bound) const override
    {
        (void)bound;
        return 0;
    }
    bool GenerateBinding(const char* attribute, bool pptrCurve, GenericBinding& outBinding) const override
    {
        (void)outBinding;
        return !pptrCurve && attribute != nullptr && strcmp(attribute, kEnabledAttributeName) == 0;
    }
    int32_t BindValue(Object& target, const GenericBinding& binding, int32_t& outEntryIndex) const override
    {
        (void)target;
        (void)binding;
        (void)outEntryIndex;
        return kPseudoTypeIDBool;
    }
    bool SerializedPropertyPathToCurveAttribute(Object*, const char*, char* out, uint32_t capacity) const override
    {
        return AnswerEmpty(out, capacity);
    }
    bool CurveAttributeToSerializedPath(const BoundCurve&, char* out, uint32_t capacity) const override
    {
        return AnswerEmpty(out, capacity);
    }

private:
    static bool AnswerEmpty(char* out, uint32_t capacity)
    {
        if (out != nullptr && capacity > 0)
            out[0] = '\0';
        return false;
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

IAnimationBinding* GetMonoBehaviourEnabledBinding()
{
    return g_EnabledBinding;
}

#include "Runtime/Effects/LineParametersBinding.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Effects/LineRenderer.h"
#include "Runtime/Effects/TrailRenderer.h"
#include "Runtime/Modules/Hooks/AnimationBindingInterface.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Utilities/Crc32.h"

#include <cstring>

namespace
{
constexpr int32_t kLineRendererClassID = 120;

// The bound component's own holder of its settings, or null when the target is of neither class.
LineParameters** BoundParametersHolder(const BoundProperty& bound, int32_t classID)
{
    Object* target = bound.targetObject;
    if (target == nullptr)
        return nullptr;
    if (classID == kLineRendererClassID)
        return target->IsDerivedFrom(g_LineRendererClassRecord) ? &static_cast<LineRenderer*>(target)->GetParametersHolder()
                                                                 : nullptr;
    return target->IsDerivedFrom(g_TrailRendererClassRecord) ? &static_cast<TrailRenderer*>(target)->GetParametersHolder()
                                                              : nullptr;
}

class LineParametersBinding : public AnimationBindingKind
{
public:
    explicit LineParametersBinding(int32_t classID) : m_ClassID(classID) {}

    float ReadFloat(const BoundProperty& bound) const override
    {
        LineParameters** holder = BoundParametersHolder(bound, m_ClassID);
        return holder != nullptr ? (*holder)->widthMultiplier : 0.0f;
    }

    // Unclamped: a negative value mirrors the ribbon, as the builder draws it.
    void WriteFloat(const BoundProperty& bound, float value) const override
    {
        LineParameters** holder = BoundParametersHolder(bound, m_ClassID);
        if (holder == nullptr)
            return;
        LineParameters::Unshare(*holder);
        (*holder)->widthMultiplier = value;
    }

    void WriteReference(const BoundProperty&, int32_t) const override {}
    int32_t ReadReference(const BoundProperty&) const override { return 0; }

    bool MakeBinding(const char* attribute, bool, GenericBinding& binding) const override
    {
        const char* name = attribute != nullptr ? attribute : "";
        binding.attribute = Crc32Finish(Crc32Update(Crc32Init(), name, strlen(name)));
        return true;
    }

    int32_t BindTarget(Component&, const GenericBinding& binding, BoundProperty& bound) const override
    {
        if (binding.isPPtrCurve != 0)
            return kBoundTypeRefused;
        SetBoundKindKey(bound, binding.attribute);
        return kBoundTypeFloat;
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
    int32_t m_ClassID;
};

// One object for each of the two classes.
LineParametersBinding* g_LineBindings[2] = {nullptr, nullptr};

int BindingSlot(int32_t classID)
{
    return classID == kLineRendererClassID ? 0 : 1;
}
} // namespace

void RegisterLineParametersBinding(int32_t classID, int32_t kind)
{
    AnimationBindingInterface* bindingInterface = GetAnimationBindingInterface();
    LineParametersBinding*& binding = g_LineBindings[BindingSlot(classID)];
    if (bindingInterface == nullptr || binding != nullptr)
        return;
    binding = ZANTH_NEW(LineParametersBinding, kMemAnimation)(classID);
    bindingInterface->RegisterCustomBinding(classID, kind, binding);
}

void UnregisterLineParametersBinding(int32_t classID)
{
    LineParametersBinding*& binding = g_LineBindings[BindingSlot(classID)];
    ZANTH_DELETE(binding, kMemAnimation);
    binding = nullptr;
}

AnimationBindingKind* GetLineParametersBinding(int32_t classID)
{
    return g_LineBindings[BindingSlot(classID)];
}

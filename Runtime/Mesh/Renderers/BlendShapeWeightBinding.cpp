#include "Runtime/Mesh/Renderers/BlendShapeWeightBinding.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/Mesh/BlendShapeData.h"
#include "Runtime/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Modules/Hooks/AnimationBindingInterface.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Utilities/Crc32.h"

#include <cstdio>
#include <cstring>

namespace
{
const char kBlendShapePrefix[] = "blendShape.";
const char kBlendShapeWeightsPath[] = "m_BlendShapeWeights.Array.data[";

// The result is always terminated; a text that does not fit answers false.
bool WriteText(const char* first, const char* second, char* out, uint32_t capacity)
{
    if (out == nullptr || capacity == 0)
        return false;
    const int written = snprintf(out, capacity, "%s%s", first, second);
    return written >= 0 && static_cast<uint32_t>(written) < capacity;
}

// The decimal index right after the weights' path, -1 when the path names no weight. Digits
// alone follow the prefix; what comes after them is not read.
int WeightIndexOfPath(const char* path)
{
    const size_t prefix = sizeof(kBlendShapeWeightsPath) - 1;
    if (path == nullptr || strncmp(path, kBlendShapeWeightsPath, prefix) != 0)
        return -1;
    const char* digits = path + prefix;
    if (*digits < '0' || *digits > '9')
        return -1;
    long index = 0;
    for (; *digits >= '0' && *digits <= '9'; ++digits)
    {
        index = index * 10 + (*digits - '0');
        // No mesh has this many channels.
        if (index > 0x7FFFFFFF / 10)
            return -1;
    }
    return static_cast<int>(index);
}

SkinnedMeshRenderer* BoundSkinnedRenderer(Object* target)
{
    if (target == nullptr || !target->IsDerivedFrom(g_SkinnedMeshRendererClassRecord))
        return nullptr;
    return static_cast<SkinnedMeshRenderer*>(target);
}

class BlendShapeWeightBinding : public AnimationBindingKind
{
public:
    float ReadFloat(const BoundProperty& bound) const override
    {
        SkinnedMeshRenderer* renderer = BoundSkinnedRenderer(bound.targetObject);
        return renderer != nullptr ? renderer->GetBlendShapeWeight(GetBoundKindKey(bound))
                                   : 0.0f;
    }

    void WriteFloat(const BoundProperty& bound, float value) const override
    {
        if (SkinnedMeshRenderer* renderer = BoundSkinnedRenderer(bound.targetObject))
            renderer->SetBlendShapeWeight(GetBoundKindKey(bound), value);
    }

    void WriteReference(const BoundProperty&, int32_t) const override {}
    int32_t ReadReference(const BoundProperty&) const override { return 0; }

    bool MakeBinding(const char* attribute, bool pptrCurve, GenericBinding& outBinding) const override
    {
        const size_t prefix = sizeof(kBlendShapePrefix) - 1;
        if (pptrCurve || attribute == nullptr || strncmp(attribute, kBlendShapePrefix, prefix) != 0)
            return false;
        const char* name = attribute + prefix;
        outBinding.attribute = Crc32Finish(Crc32Update(Crc32Init(), name, strlen(name)));
        return true;
    }

    // The bound key is the channel index.
    int32_t BindTarget(Component& target, const GenericBinding& binding, BoundProperty& bound) const override
    {
        SkinnedMeshRenderer* renderer = BoundSkinnedRenderer(&target);
        Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
        if (mesh == nullptr)
            return -1;
        const int channel = mesh->GetBlendShapeData().FindChannelByHash(binding.attribute);
        if (channel < 0)
            return -1;
        SetBoundKindKey(bound, static_cast<uint32_t>(channel));
        return kBlendShapeWeightBindingValueKind;
    }

    // The attribute key is the hash of a channel name of the object's mesh; "blendShape." and that
    // name is the curve's attribute.
    bool AttributeName(Object* object, uint32_t attribute, char* out, uint32_t capacity) const override
    {
        SkinnedMeshRenderer* renderer = BoundSkinnedRenderer(object);
        Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
        const int channel = mesh != nullptr ? mesh->GetBlendShapeData().FindChannelByHash(attribute) : -1;
        if (channel < 0 || !WriteText(kBlendShapePrefix, mesh->GetBlendShapeData().GetChannelName(channel), out, capacity))
            return CopyBindingText("", out, capacity);
        return true;
    }

    bool PropertyPath(const BoundProperty& bound, char* out, uint32_t capacity) const override
    {
        const uint32_t channel = GetBoundKindKey(bound);
        if (channel > 0x7FFFFFFFu || !BlendShapePropertyToSerializedPath(static_cast<int>(channel), out, capacity))
            return CopyBindingText("", out, capacity);
        return true;
    }
};

BlendShapeWeightBinding* g_BlendShapeWeightBinding = nullptr;
} // namespace

void RegisterBlendShapeWeightBinding()
{
    AnimationBindingInterface* bindingInterface = GetAnimationBindingInterface();
    if (bindingInterface == nullptr || g_BlendShapeWeightBinding != nullptr)
        return;
    g_BlendShapeWeightBinding = ZANTH_NEW(BlendShapeWeightBinding, kMemAnimation)();
    bindingInterface->RegisterCustomBinding(g_SkinnedMeshRendererClassRecord.classID, kBlendShapeWeightBindingType,
                                            g_BlendShapeWeightBinding);
}

void UnregisterBlendShapeWeightBinding()
{
    ZANTH_DELETE(g_BlendShapeWeightBinding, kMemAnimation);
    g_BlendShapeWeightBinding = nullptr;
}

AnimationBindingKind* GetBlendShapeWeightBinding()
{
    return g_BlendShapeWeightBinding;
}

bool BlendShapeSerializedPathToPropertyName(Object* target, const char* path, char* out, uint32_t capacity)
{
    SkinnedMeshRenderer* renderer = BoundSkinnedRenderer(target);
    Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    const int index = WeightIndexOfPath(path);
    if (mesh == nullptr || index < 0 || static_cast<size_t>(index) >= mesh->GetBlendShapeData().channels.size())
        return WriteText("", "", out, capacity);
    return WriteText(kBlendShapePrefix, mesh->GetBlendShapeData().GetChannelName(index), out, capacity);
}

bool BlendShapePropertyToSerializedPath(int channelIndex, char* out, uint32_t capacity)
{
    char index[24];
    snprintf(index, sizeof(index), "%d]", channelIndex);
    return WriteText(kBlendShapeWeightsPath, index, out, capacity);
}

#include "Runtime/Animation/Animator/Controllers/SingleMotionConstant.h"

#include "Runtime/Animation/Runtime/Controller/ControllerConstantBuilders.h"
#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/RuntimeAllocator.h"
#include "Runtime/Utilities/Crc32.h"

#include <cstring>

namespace
{
uint32_t NameHash(const char* name)
{
    return Crc32Finish(Crc32Update(Crc32Init(), name, strlen(name)));
}

// The source's parameter table, or an empty one when it has none.
ValueArrayConstant* CloneParameters(const ControllerConstant& source, RuntimeAllocator& allocator)
{
    if (const ValueArrayConstant* values = source.m_Values.Get())
        return CloneValueArrayConstant(*values, allocator);
    return CreateUniformValueArrayConstant(kFloatType, 0, allocator);
}
}

ControllerConstant* BuildSingleMotionConstant(const Object& motion, const ControllerConstant& source,
                                              RuntimeAllocator& allocator)
{
    const uint32_t nameHash = NameHash(motion.GetName());
    BlendTreeConstant* tree = CreateSingleClipBlendTree(0, allocator);

    StateConstantDescription description;
    description.nameID = nameHash;
    description.pathID = nameHash;
    description.fullPathID = nameHash;
    description.loop = true;
    StateConstant* state = tree != nullptr ? CreateStateConstant(nullptr, 0, &tree, 1, description, allocator) : nullptr;
    StateMachineConstant* stateMachine =
        state != nullptr ? CreateStateMachineConstant(&state, 1, 0, nullptr, 0, nullptr, 0, 1, allocator) : nullptr;
    LayerConstant* layer = stateMachine != nullptr ? CreateLayerConstant(0, 0, allocator) : nullptr;
    if (layer != nullptr)
    {
        InitFullHumanPoseMask(layer->m_BodyMask);
        layer->m_SkeletonMask.Set(nullptr);
    }

    ValueArrayConstant* values = layer != nullptr ? CloneParameters(source, allocator) : nullptr;
    ValueArray* defaults = values != nullptr ? AllocValueArray(*values, allocator) : nullptr;
    if (defaults != nullptr && !source.m_DefaultValues.IsNull())
        CopyValueArray(*source.m_DefaultValues, *defaults);
    ControllerConstant* constant =
        defaults != nullptr ? CreateControllerConstant(1, &layer, 1, &stateMachine, values, defaults, allocator) : nullptr;
    if (constant != nullptr)
        return constant;

    DeallocateIfNotNull(defaults, allocator);
    FreeValueArrayConstant(values, allocator);
    DestroyLayerConstant(layer, allocator);
    DestroyStateMachineConstant(stateMachine, allocator);
    DestroyStateConstant(state, allocator);
    DestroyBlendTreeConstant(tree, allocator);
    return nullptr;
}

void DestroySingleMotionConstant(ControllerConstant* constant, RuntimeAllocator& allocator)
{
    if (constant == nullptr)
        return;
    StateMachineConstant* stateMachine = GetLinkedRecord(constant->m_StateMachineArray, 0);
    StateConstant* state = GetLinkedRecord(stateMachine->m_StateConstantArray, 0);
    DestroyBlendTreeConstant(const_cast<BlendTreeConstant*>(GetStateBlendTree(*state, 0)), allocator);
    DestroyStateConstant(state, allocator);
    DestroyStateMachineConstant(stateMachine, allocator);
    DestroyLayerConstant(GetLinkedRecord(constant->m_LayerArray, 0), allocator);
    DeallocateIfNotNull(constant->m_DefaultValues.Get(), allocator);
    FreeValueArrayConstant(constant->m_Values.Get(), allocator);
    DestroyControllerConstant(constant, allocator);
}

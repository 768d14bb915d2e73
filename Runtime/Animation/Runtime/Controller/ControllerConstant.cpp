#include "Runtime/Animation/Runtime/Controller/ControllerConstant.h"

#include "Runtime/Serialize/RenamedFields.h"

const BlendTreeConstant* GetStateBlendTree(const StateConstant& state, uint32_t motionSet)
{
    if (motionSet >= state.m_BlendTreeConstantIndexCount)
        return nullptr;
    const int32_t index = state.m_BlendTreeConstantIndexArray[motionSet];
    if (index < 0 || static_cast<uint32_t>(index) >= state.m_BlendTreeConstantCount)
        return nullptr;
    return GetLinkedRecord(state.m_BlendTreeConstantArray, static_cast<uint32_t>(index));
}

void RegisterStateConstantRenames()
{
    RegisterRenamedField("StateConstant", "m_ID", "m_PathID");
}

void RegisterControllerConstantRenames()
{
    RegisterRenamedField("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
    RegisterRenamedField("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
}

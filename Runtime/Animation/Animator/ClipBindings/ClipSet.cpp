#include "Runtime/Animation/Animator/ClipBindings/ClipSet.h"

#include "Runtime/Animation/Runtime/Values/ValueArray.h"
#include "Runtime/Serialize/RuntimeAllocator.h"

#include <cstring>

namespace ClipSetDetail
{
template<class T>
T* AllocateZeroed(RuntimeAllocator& allocator, uint32_t count)
{
    if (count == 0)
        return nullptr;
    void* block = allocator.Allocate(sizeof(T) * count, alignof(T));
    if (block != nullptr)
        memset(block, 0, sizeof(T) * count);
    return static_cast<T*>(block);
}
} // namespace ClipSetDetail

ClipSet* CreateClipSet(uint32_t clipCount, uint32_t layerCount, uint32_t parameterCount, RuntimeAllocator& allocator)
{
    using ClipSetDetail::AllocateZeroed;
    ClipSet* set = AllocateZeroed<ClipSet>(allocator, 1);
    if (set == nullptr)
        return nullptr;
    set->m_LayerCount = layerCount;
    set->m_ClipCount = clipCount;
    set->m_ParameterCount = parameterCount;
    set->m_GravityWeightIndex = -1;
    set->m_ReferenceEntrySize = -1;
    set->m_Clips = AllocateZeroed<ClipBindingMap>(allocator, clipCount);
    set->m_ParameterMap = AllocateZeroed<int32_t>(allocator, parameterCount);
    set->m_LayerMasks = AllocateZeroed<ValueArrayBoolMask*>(allocator, layerCount);
    if ((clipCount != 0 && set->m_Clips == nullptr) || (parameterCount != 0 && set->m_ParameterMap == nullptr) ||
        (layerCount != 0 && set->m_LayerMasks == nullptr))
    {
        DestroyClipSet(set, allocator);
        return nullptr;
    }
    for (uint32_t i = 0; i < parameterCount; ++i)
        set->m_ParameterMap[i] = -1;
    return set;
}

void DestroyClipSet(ClipSet* set, RuntimeAllocator& allocator)
{
    if (set == nullptr)
        return;
    if (set->m_LayerMasks != nullptr)
        for (uint32_t i = 0; i < set->m_LayerCount; ++i)
            if (set->m_LayerMasks[i] != nullptr)
                FreeValueArrayBoolMask(set->m_LayerMasks[i], allocator);
    if (set->m_Clips != nullptr)
        for (uint32_t i = 0; i < set->m_ClipCount; ++i)
        {
            ClipBindingMap& clip = set->m_Clips[i];
            int16_t* maps[] = {clip.m_PositionIndex, clip.m_RotationIndex, clip.m_EulerIndex, clip.m_EulerOrder,
                               clip.m_ScaleIndex,    clip.m_FloatIndex,    clip.m_ReferenceIndex};
            for (int16_t* map : maps)
                allocator.Deallocate(map);
        }
    allocator.Deallocate(set->m_Clips);
    allocator.Deallocate(set->m_ParameterMap);
    allocator.Deallocate(set->m_LayerMasks);
    if (set->m_ValueDescription != nullptr)
        FreeValueArrayConstant(set->m_ValueDescription, allocator);
    allocator.Deallocate(set);
}

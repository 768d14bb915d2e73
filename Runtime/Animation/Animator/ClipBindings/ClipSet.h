#pragma once
// The clip set: the block an Animator's evaluation reads to play a list of clips through one set of
// output values. Per clip a ClipBindingMap says which of the clip's curves feeds which value slot;
// the set also holds the value description (what each slot is), the map from controller
// parameters to generic float values, and one value mask per controller layer.
//
// CreateClipSet makes the empty block; the clip set build (ClipSetBindings.h) fills it. Everything
// lives in the caller's allocator (the controller's blob allocator) and is freed by DestroyClipSet
// through the same one. Built on the main thread, then read-only while evaluations run.

#include <cstdint>

class AnimationClip;
class RuntimeAllocator;
struct ValueArrayBoolMask;
struct ValueArrayConstant;

// One clip's part of the set. Each map has one 16-bit entry per value of its kind (the curve index
// of the clip that feeds it, -1 where the clip does not animate it); a map is null where the set
// has no value of that kind or the clip takes no part. The Euler maps are sized like the rotation
// map: a rotation value is fed either by quaternion curves or by Euler curves of one order.
struct ClipBindingMap
{
    // Null for a null list entry.
    AnimationClip* m_Clip;
    // How many of the clip's curves the evaluation samples.
    uint32_t m_CurveCount;
    int16_t* m_PositionIndex;
    int16_t* m_RotationIndex;
    int16_t* m_EulerIndex;
    // Euler rotation order of each Euler-fed rotation value.
    int16_t* m_EulerOrder;
    int16_t* m_ScaleIndex;
    int16_t* m_FloatIndex;
    int16_t* m_ReferenceIndex;
    // The instance ids the clip's object-reference curves index; owned by the clip.
    const int32_t* m_ReferenceObjects;
};

struct ClipSet
{
    uint32_t m_LayerCount;
    uint32_t m_ClipCount;
    ClipBindingMap* m_Clips;
    uint32_t m_ParameterCount;
    // Per controller parameter, the generic float value that animates it, -1 for none.
    int32_t* m_ParameterMap;
    ValueArrayConstant* m_ValueDescription;
    // Per layer, the values the layer may write (null until the controller build sets them).
    ValueArrayBoolMask** m_LayerMasks;
    // Index field of the "GravityWeight" value, -1 when the set has none.
    int32_t m_GravityWeightIndex;
    // Bytes of one object-reference entry, which the evaluation multiplies by a sampled index.
    int32_t m_ReferenceEntrySize;
    // Some clip carries root motion curves.
    bool m_HasMotionCurves;
};

// A set of clipCount zeroed records, parameterCount entries of -1 and layerCount empty masks. Null
// (nothing kept) when the allocator has no block.
ClipSet* CreateClipSet(uint32_t clipCount, uint32_t layerCount, uint32_t parameterCount, RuntimeAllocator& allocator);
// Every layer mask and per-clip map, the records, the parameter map, the mask array, the value
// description and the set; null does nothing.
void DestroyClipSet(ClipSet* set, RuntimeAllocator& allocator);

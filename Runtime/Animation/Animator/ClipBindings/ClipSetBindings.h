#pragma once
// The clip set bindings: every value that any clip of a list animates gets one slot, and every clip
// learns which of its curves feeds which slot. The build merges the GenericBindings of the clips
// into unique values (a quaternion and an Euler rotation of one transform are one value), orders
// them (animated first; transforms by channel and path; then floats and object references),
// finds transform values that every clip holds at one constant value (they go last, their value
// stored once here), and fills the clip set (ClipSet.h): the per-clip index maps, the value
// description, the parameter map and, for a controller, the per-layer value masks.
//
// The controllers and the Animator build one per clip list and cache it; they must drop it (with
// FreeClipBlobArrays, through the allocator that built it) before a clip's runtime data changes or
// a clip goes away, since the records point into the clips. Main thread; the clips must not change
// while a build runs.

#include <cstdint>

class AnimationClip;
class RuntimeAllocator;
struct ClipSet;
struct ControllerConstant;
struct GenericBinding;
struct ValueArrayConstant;

struct TransformBinding
{
    uint32_t m_Path;
    // 1 position, 2 or 4 rotation (the first clip's kind), 3 scale.
    uint32_t m_Channel;
};

// Each array is null when its count is 0.
struct ClipSetBindings
{
    uint32_t m_GenericBindingCount;
    GenericBinding* m_GenericBindings;
    uint32_t m_ReferenceBindingCount;
    GenericBinding* m_ReferenceBindings;
    // The first this many transform values are animated by some clip; the rest are constant.
    uint32_t m_AnimatedTransformCount;
    uint32_t m_TransformBindingCount;
    TransformBinding* m_TransformBindings;
    // Per constant transform value, in transform order: 3 floats (position, scale, Euler) or 4 (a
    // quaternion).
    uint32_t m_ConstantValueCount;
    float* m_ConstantValues;
    ClipSet* m_ClipSet;
};

// Null when the allocator has no block (nothing is kept). A null clip, or one without a valid
// runtime clip, keeps an empty record. parameters may be null.
ClipSetBindings* CreateClipSetBindings(uint32_t layerCount, AnimationClip* const* clips, uint32_t clipCount,
                                       const ValueArrayConstant* parameters, RuntimeAllocator& allocator);
// One layer, no parameters.
ClipSetBindings* CreateClipSetBindingsForClips(AnimationClip* const* clips, uint32_t clipCount,
                                               RuntimeAllocator& allocator);
// The controller's layers and parameters, then one value mask per layer from its skeleton mask.
// Null for a null constant.
ClipSetBindings* CreateControllerClipSetBindings(const ControllerConstant* controller, AnimationClip* const* clips,
                                                 uint32_t clipCount, RuntimeAllocator& allocator);
// The same from clip instance ids, loading clips that are not in memory (0 or a missing clip gives
// a null entry).
ClipSetBindings* CreateControllerClipSetBindingsFromIDs(const ControllerConstant* controller, const int32_t* clipIDs,
                                                        uint32_t clipCount, RuntimeAllocator& allocator);
// The four arrays, the clip set and the record; null does nothing.
void FreeClipBlobArrays(ClipSetBindings* bindings, RuntimeAllocator& allocator);

// Curves a binding takes in its clip's layout: 3 for a transform position, scale or Euler rotation,
// 4 for a quaternion rotation, 1 otherwise.
uint32_t TransformComponentCount(const GenericBinding& binding);

#pragma once
// What connects an Animator's evaluated values to its game object hierarchy: the skeleton
// transform bindings (the transform of every avatar skeleton node, with a pose read from and
// written to them) and the binding set (the transform each transform value of the clip set drives,
// a BoundProperty per float and object-reference value, the root's own channels, the controller's
// default values), and the writers that put a value array into the bound objects.
//
// Every pointer to a scene object is watched: when the object is destroyed the pointer (or the
// whole BoundProperty) is nulled, and every writer skips null targets. Main thread.

#include "Runtime/Animation/Runtime/Values/ValueArrayTransfers.h"
#include "Runtime/Modules/Hooks/AnimationBindingInterface.h"

#include <cstdint>

class RuntimeAllocator;
class Transform;
struct AvatarConstant;
struct ClipSetBindings;
struct ControllerConstant;
struct SkeletonPose;
struct ValueArray;
struct ValueArrayConstant;

// A transform left under the avatar root of a stripped hierarchy: its own skeleton node and the
// node it drives (a skinned mesh's root bone, or its own).
struct ExposedTransform
{
    Transform* m_Transform;
    int32_t m_OwnNode;
    int32_t m_DrivenNode;
};

struct SkeletonTransformBindings
{
    uint32_t m_NodeCount;
    // One per skeleton node; null for nodes without a transform.
    Transform** m_Transforms;
    // The change kinds writing the pose causes: position and rotation when any node is bound.
    uint32_t m_ChangeMask;
    // Instance id of the avatar root's game object.
    int32_t m_RootObjectID;
    // The stripped form's transforms.
    uint32_t m_ExposedCount;
    ExposedTransform* m_Exposed;
    // Present when the skeleton has nodes.
    SkeletonPose* m_Pose;
};

struct BoundTransformRecord
{
    // 1 position, 2 rotation, 3 scale, 4 Euler.
    uint32_t m_Channel;
    Transform* m_Transform;
};

struct AnimatorControllerBindings
{
    // The first values of the clip set that are written (the constant transforms that already hold
    // their value in the scene are left out).
    ValueArrayConstant* m_Values;
    ValueArray* m_DefaultValues;
    // Per skeleton node, the position, rotation and scale values that drive it (-1 none); null when
    // the avatar has no skeleton.
    uint32_t m_NodeCount;
    TransformValueBinding* m_NodeBindings;
    // Per controller layer: the layer can move the root.
    uint32_t m_LayerCount;
    uint8_t* m_LayerRootFlags;
    const AvatarConstant* m_Avatar;
    const ControllerConstant* m_Controller;
    const ClipSetBindings* m_ClipSet;
};

struct AnimatorBindingSet
{
    uint32_t m_TransformCount;
    BoundTransformRecord* m_Transforms;
    uint32_t m_FloatCount;
    BoundProperty* m_Floats;
    uint32_t m_ReferenceCount;
    BoundProperty* m_References;
    // Stripped form: per exposed transform, 1 when a scale is animated on its node or above it.
    uint32_t m_ExposedCount;
    uint8_t* m_ScaleBelowFlags;
    // 0 nothing bound, 3 positions and rotations, 11 with scales.
    uint32_t m_TransformChangeMask;
    AnimatorControllerBindings* m_ControllerBindings;
    // The constant transform values already hold in the scene: only the animated ones are written.
    bool m_ConstantsMatch;
    // The root's binding among the bindings of its channel (rotation counts Euler), -1 for none.
    int32_t m_RootPositionIndex;
    int32_t m_RootRotationIndex;
    int32_t m_RootScaleIndex;
};

// The transform of each skeleton node the human description needs, found by path below root. Null
// when the allocator refuses.
SkeletonTransformBindings* CreateSkeletonTransformBindings(Transform& root, const AvatarConstant& avatar,
                                                           RuntimeAllocator& allocator);
// The stripped form: the root's direct children that are skeleton nodes (by name) or carry a skinned
// mesh whose root bone is one; no nodes and no pose.
SkeletonTransformBindings* CreateExposedTransformBindings(Transform& root, const AvatarConstant& avatar,
                                                          RuntimeAllocator& allocator);
void DestroySkeletonTransformBindings(SkeletonTransformBindings* bindings, RuntimeAllocator& allocator);
// Local positions and rotations of the bound nodes into the pose; scales stay.
void ReadSkeletonPose(const SkeletonTransformBindings& bindings, SkeletonPose& pose);
// The pose's positions and rotations into the bound nodes from firstNode on, without notices.
void WriteSkeletonPose(const SkeletonTransformBindings& bindings, const SkeletonPose& pose, uint32_t firstNode);

// Binds the clip set's values below root (the hierarchy present). avatar and controller may be null.
// With allowConstantOptimization, constant transform values that the scene already holds are not
// written. Null when the allocator refuses.
AnimatorBindingSet* CreateAnimatorBindingSet(const ClipSetBindings& clipSet, Transform& root, const AvatarConstant* avatar,
                                             const ControllerConstant* controller, bool allowConstantOptimization,
                                             RuntimeAllocator& allocator);
// The stripped form: no transform records; properties bound through the skeleton, constants checked
// against the avatar's skeleton pose, defaults taken from it, and the exposed transforms' scale flags.
AnimatorBindingSet* CreateAnimatorBindingSetStripped(const ClipSetBindings& clipSet, Transform& root,
                                                     const AvatarConstant& avatar, const ControllerConstant* controller,
                                                     bool allowConstantOptimization, const ExposedTransform* exposed,
                                                     uint32_t exposedCount, RuntimeAllocator& allocator);
void DestroyAnimatorBindingSet(AnimatorBindingSet* set, RuntimeAllocator& allocator);
// Default values: the bound objects' current values (or, stripped, the avatar's skeleton pose) and
// the controller's parameter defaults.
void CaptureDefaultValues(AnimatorBindingSet& set, bool hasTransformHierarchy);

// Each bound transform record but skip takes its value; null records still count.
void WriteBoundTransforms(const AnimatorBindingSet& set, const ValueArray& values, const Transform* skip);
void WriteRootTransform(const AnimatorBindingSet& set, const ValueArray& values, Transform& root, bool scaleOnly);
bool HasRootBindings(const AnimatorBindingSet& set, bool scaleOnly);
// Each changed target is told once for a run of its values.
void WriteBoundFloats(const AnimatorBindingSet& set, const ValueArray& values);
void WriteBoundObjectReferences(const AnimatorBindingSet& set, const ValueArray& values);
// The change notices the writers held back, for the transform's hierarchy.
void SendBindingChanges(Transform& transform);

// Transform values past the animated ones whose scene value differs from the clip set's constant
// by more than 0.00001: one past the last of them (the animated count when none differs).
// targets: per transform value, the bound transform (hierarchy) or null; nodes (stripped, with the
// avatar): per transform value its skeleton node, read from the avatar's skeleton pose.
uint32_t FindLastDifferingConstant(const ClipSetBindings& clipSet, Transform* const* targets, const int32_t* nodes,
                                   const AvatarConstant* avatar);

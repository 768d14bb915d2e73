#pragma once
// Root motion taken out of a generic rig's animated values: the clip playable moves the motion
// frame of a clip (a RootMotionResult transform) onto the rig's root and expresses the root-motion
// bone under it, so that the bone keeps its place in the clip while the Animator moves the whole
// rig by the motion. The chain from the rig's root down to the bone is the avatar's root-motion
// skeleton; which values drive each avatar node is the Animator's node binding table. Runs on the
// evaluating thread over the caller's value array and two scratch poses; allocates nothing.

#include <cstdint>

struct AvatarConstant;
struct SkeletonPose;
struct TransformValueBinding;
struct ValueArray;
struct xform;

// With n the root-motion skeleton's node count: the chain's local pose from the values (nodes no
// value drives take the avatar's skeleton pose, except the chain's root, the rig itself, whose
// parts no value drives are the identity), its global pose, node 0 set to rootX, the globals
// above the bone recomposed (only when the bone lies below the root), the bone's local pose taken
// from its old global under the moved chain, node 0 reset to the identity, and the chain written
// back into the values. nodeBindings holds one entry per avatar node (nodeCount of them); local
// and global are poses of the root-motion skeleton. False, with the values untouched, when the
// avatar has no root-motion chain or the chain names nodes outside the table.
bool ApplyRootXformToValues(const AvatarConstant& avatar, const TransformValueBinding* nodeBindings, uint32_t nodeCount,
                            const xform& rootX, ValueArray& values, SkeletonPose& local, SkeletonPose& global);

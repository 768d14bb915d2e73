#pragma once
// Moving values between a value array and the other places animated values live: the sample
// buffer clip sampling fills, a clip's start, stop and reference values (additive clips and loop
// blending), and skeleton poses. The clip playable calls the first two every time it evaluates a
// clip; the Animator and the clip binding code call the pose transfers. Slot and value indices are
// trusted (the binding code builds them for the clip and the constant); the one index taken from
// sampled data, an int sample into the int table, is bounded by the table's entry count. Nothing
// here allocates; one evaluation at a time per destination.

#include <cstdint>

struct ClipMuscleConstant;
struct ClipSampleBuffer;
struct Clip;
struct float4;
struct Skeleton;
struct SkeletonPose;
struct ValueArray;
struct ValueArrayBoolMask;

// Built by the clip binding code for one clip and one value constant: per value entry of each kind,
// the first sample slot of its curves, -1 for none. A quaternion entry takes its quaternion curves
// when it has them, else its Euler curves (angles in degrees about x, y, z, in its Euler order).
struct ClipValueBindingTable
{
    // Three slots (x, y, z) per position entry.
    int16_t* m_PositionCurves;
    // Four slots (x, y, z, w) per quaternion entry.
    int16_t* m_QuaternionCurves;
    // Three slots per quaternion entry, and its order (kEulerOrderZYX and on).
    int16_t* m_EulerCurves;
    int16_t* m_EulerOrders;
    // Three slots per scale entry.
    int16_t* m_ScaleCurves;
    int16_t* m_FloatCurves;
    int16_t* m_IntCurves;
    // The table int samples index, entries m_IntTableStride bytes apart (the stride is passed to
    // WriteClipSamplesToValues); m_IntTableCount entries.
    const uint8_t* m_IntTable;
    uint32_t m_IntTableCount;
};

// The rotation orders of Euler curves: the quaternion is the product, left to right, of the
// rotations about the named axes (ZYX is Z ⊗ Y ⊗ X).
enum EulerOrder : int16_t
{
    kEulerOrderZYX = 0,
    kEulerOrderYZX,
    kEulerOrderXZY,
    kEulerOrderZXY,
    kEulerOrderYXZ,
    kEulerOrderXYZ,
};

// The value array indices of one node's transform parts (position, quaternion, scale), -1 for none.
struct TransformValueBinding
{
    int32_t m_PositionIndex;
    int32_t m_QuaternionIndex;
    int32_t m_ScaleIndex;
};

// The quaternion of angles in degrees about x, y and z in the order, from the half angles with the
// runtime's polynomial sine and cosine. An order outside the table counts as kEulerOrderZYX.
float4 EulerDegreesToQuaternion(float x, float y, float z, int32_t order);

// Each position, quaternion, scale, float and int entry below the destination's counts: from its
// curves with the flag 1, else the default value with defaultFlag. Positions and scales get w 0,
// quaternions their four samples as stored (or the Euler conversion); an int sample, truncated,
// selects the table entry (one past the table, or not a number of 0 to 2^32, counts as no curve).
// Bools and triggers are not written. The clip is not read.
void WriteClipSamplesToValues(const ValueArray& defaults, const Clip& clip, const ClipSampleBuffer& samples,
                              const ClipValueBindingTable& table, uint32_t intTableStride, ValueArray& values,
                              ValueArrayBoolMask& mask, uint8_t defaultFlag);
// For each position, quaternion, scale and float entry (counts from start) that is flagged and has
// a curve: start, stop and reference values from the clip's value deltas and reference pose (the
// start values when it has none), shaped as WriteClipSamplesToValues does. Other entries are not
// written. A null table of a kind counts as no curves for it (the Animator's binding maps leave out
// the kinds a clip takes no part in).
void GetClipDeltaValues(const ClipMuscleConstant& constant, const ClipValueBindingTable& table,
                        const ValueArrayBoolMask& mask, ValueArray& start, ValueArray& stop, ValueArray& reference);

// The chain from node a towards the root, parents first, stopping before b (or at -1): each node's
// transform parts from the values at binding bindings[map[node]], a part without a value from the
// default pose's node map[node]. Nothing for a equal to b or -1.
void WriteBoundValuesToPoseChain(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
                                 const TransformValueBinding* bindings, const int32_t* map, SkeletonPose& pose,
                                 int32_t a, int32_t b);
// The same walk the other way: each bound part receives the node's transform part.
void CopyPoseChainToBoundValues(const Skeleton& skeleton, const SkeletonPose& pose, const TransformValueBinding* bindings,
                                const int32_t* map, ValueArray& values, int32_t a, int32_t b);
// For every node i of the pose, the bound parts of bindings[i] receive its t, q and s.
void CopyPoseToBoundValues(const SkeletonPose& pose, const TransformValueBinding* bindings, ValueArray& values);

#pragma once
// Mixing value arrays when animation sources are combined: a weighted mix accumulates any number of
// sources and then tops the result up with default values; a layered mix applies sources one after
// another, each overriding or adding to what lies below it; additive clips subtract a reference pose
// and add per-cycle differences. Every operation touches only entries whose flag is set in the mask
// it is given, and only positions, quaternions, scales, floats and ints: bools and triggers are
// never blended. The arrays passed together have one shape; the callers (the mixing and clip
// playables) own them, and a mix runs on one thread. Quaternion normalisation is the fast one of
// VectorMath.h, so the results are the same bytes on every machine.
//
// A weighted mix: allocate the weights for the output's constant, clear the output mask (the
// written mask), AccumulateWeightedValues per input of weight above 0, CompleteWeightedValues with
// the defaults or null, free the weights; the output mask is then the union of the inputs'.
// A layered mix: fill the output mask with 1 (every entry still reads its base value), then
// BlendValueArrayLayer per layer of weight above 0 with the output mask as use-base mask, and
// finally invert the output mask, which then flags exactly the entries some layer wrote.

#include "Runtime/Serialize/OffsetPtr.h"

#include <cstdint>

class RuntimeAllocator;
struct ValueArray;
struct ValueArrayBoolMask;
struct ValueArrayConstant;
struct ValueArrayShape;

// The accumulated weight of every entry during a weighted mix: the sum of the weights added so far
// (for ints the largest seen). Note the order: ints before floats.
struct ValueArrayWeights
{
    uint32_t m_PositionCount;
    OffsetPtr<float> m_PositionValues;
    uint32_t m_QuaternionCount;
    OffsetPtr<float> m_QuaternionValues;
    uint32_t m_ScaleCount;
    OffsetPtr<float> m_ScaleValues;
    uint32_t m_IntCount;
    OffsetPtr<float> m_IntValues;
    uint32_t m_FloatCount;
    OffsetPtr<float> m_FloatValues;
};

// Every weight 0; the weights in one block when there are any. Null when the allocator has no block.
ValueArrayWeights* AllocValueArrayWeights(const ValueArrayConstant& constant, RuntimeAllocator& allocator);
ValueArrayWeights* AllocValueArrayWeights(const ValueArrayShape& shape, RuntimeAllocator& allocator);
void FreeValueArrayWeights(ValueArrayWeights* weights, RuntimeAllocator& allocator);
// Every byte of every weight set to the byte.
void FillValueArrayWeights(ValueArrayWeights& weights, uint8_t byte);

// Adds the source's flagged entries with weight w (counts from the accumulator). An entry first
// written starts from zero (an int's weight from -1) and gets its written flag. Quaternions are
// added on the accumulator's hemisphere; an int takes the source's value when w is strictly above
// its weight, so of two equal weights the earlier wins.
void AccumulateWeightedValues(ValueArray& accumulator, ValueArrayWeights& weights, ValueArrayBoolMask& writtenMask,
                              const ValueArray& source, const ValueArrayBoolMask& sourceMask, float w);
// With defaults, each flagged entry whose weight is below 1 gets (1 − weight) × its default (ints
// excepted); then every flagged quaternion is normalised.
void CompleteWeightedValues(ValueArray& accumulator, const ValueArrayBoolMask& mask, const ValueArrayWeights& weights,
                            const ValueArray* defaults);
// One layer over each entry flagged in sourceMask (counts from the source): from b (the base value
// while the entry's use-base flag is set, else the destination's), additive: b + w × source
// (quaternions b ⊗ N(w·xyz, w)); override below weight 1: the interpolation towards the source
// (quaternions on b's hemisphere, normalised); otherwise (weight 1 or more, or not a number) the
// source itself. Ints take the source above weight 0.5, else the base while use-base is set. The
// use-base flag of every entry the layer touched is cleared.
void BlendValueArrayLayer(const ValueArray& base, const ValueArray& source, const ValueArrayBoolMask& sourceMask,
                          float w, bool additive, ValueArray& destination, ValueArrayBoolMask& useBaseMask);
// Flagged entries become differences from the reference: positions, scales and floats minus the
// reference, quaternions N(conj(reference) ⊗ value); ints unchanged.
void SubtractReferenceValues(const ValueArray& reference, ValueArray& values, const ValueArrayBoolMask& mask);
// Flagged entries of the destination gain w × (a − b): quaternions N(dst ⊗ N(w·d.xyz, d.w)) with
// d = conj(b) ⊗ a; ints unchanged.
void AddWeightedDifference(const ValueArray& a, const ValueArray& b, ValueArray& destination, float w,
                           const ValueArrayBoolMask& mask);

#pragma once
// Draws the casters of one split of a shadow map (a cascade, a cube face, or a spot light's whole
// map) on a shadow render job's device: ordered so that draws of one material and mesh follow each
// other, nearest first, two-sided casters last, with the depth bias, the per-renderer-type bias
// vector, culling off for two-sided casters and the LOD cross-fade kept, batched through the
// render-loop batch renderer.
//
// On the thread of the render job; reads the job's records only.

#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class GfxDevice;
class RenderNodeQueue;
struct CameraCullingParameters;
struct Matrix4x4f;
struct ShaderPassContext;
struct ShadowCasterEntry;
struct ShadowCasterSubEntry;
struct Vector3f;

// Sorted by (high, low), both unsigned. low: byte 0 of the node's mesh key in bits 24-31, then for
// a statically batched node its first sub-mesh in bits 0-15, else the sub-mesh's low byte in bits
// 16-23 and the depth in bits 0-13. high: two-sided in bit 31, the material key in bits 8-30,
// byte 1 of the mesh key in bits 0-7.
struct ShadowCasterDrawKey
{
    uint32_t low;
    uint32_t high;
    uint32_t casterIndex;
    uint32_t subEntryIndex;
};

// The caster's depth through the culling matrix, clamped to 0..1 in 14 bits; 0 when the centre has
// no usable w (zero or not a number).
uint32_t ComputeShadowCasterDepth(const Matrix4x4f& cullingWorldToClip, const Vector3f& center);
// One key per sub-entry of every caster whose mask has the split's bit, in caster order.
void BuildShadowCasterDrawKeys(int split, const Matrix4x4f& cullingWorldToClip, const ShadowCasterEntry* casters,
                               size_t casterCount, const ShadowCasterSubEntry* subEntries, const RenderNodeQueue& queue,
                               dynamic_array<ShadowCasterDrawKey>& keys);
void SortShadowCasterDrawKeys(ShadowCasterDrawKey* keys, size_t count);

// Draws the split's casters on the device. Without casters in the split nothing is drawn and the
// device's depth bias stays as it was.
void DrawShadowCasters(GfxDevice& device, int split, const CameraCullingParameters& camera, ShaderPassContext& state,
                       const ShadowCasterEntry* casters, size_t casterCount, const ShadowCasterSubEntry* subEntries,
                       RenderNodeQueue& queue, bool dynamicBatching);

#pragma once
// Per-object baked lighting as the shaders read it: an object's static and real-time lightmaps with
// their keywords, the lightmap decode values, the reflection-probe built-ins and the lightmap matrix
// of the vertex-lit lightmap passes. Render loops call these when an object's state key changes.
//
// The calling thread's device and the draw's pass context.

#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/SceneCulling/RendererBase.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

class BatchRenderer;
class GfxDevice;
struct LightProbeContext;
struct ObjectSHState;
struct ProbeVolumeBinding;
struct ReflectionProbeBinding;
struct ShaderPassContext;

enum LightmapBuiltinSlot : int32_t
{
    kBuiltinVectorLightmapST = 61,           // "zanth_LightmapST"
    kBuiltinVectorDynamicLightmapST = 62,    // "zanth_DynamicLightmapST"
    kBuiltinVectorSpecCube0HDR = 95,         // "zanth_SpecCube0_HDR", BoxMax, BoxMin, ProbePosition follow
    kBuiltinVectorSpecCube1HDR = 99,         // "zanth_SpecCube1_HDR", BoxMax, BoxMin, ProbePosition follow
    kBuiltinVectorProbeVolumeMin = 106,      // "zanth_ProbeVolumeMin"
    kBuiltinVectorProbeVolumeSizeInv = 107,  // "zanth_ProbeVolumeSizeInv"
    kBuiltinVectorProbeVolumeParams = 108,   // "zanth_ProbeVolumeParams"
    kBuiltinMatrixLightmapMatrix = 10,       // "zanth_LightmapMatrix"
    kBuiltinMatrixProbeVolumeWorldToObject = 18,
    kBuiltinTextureLightmap = 10,            // "zanth_Lightmap"
    kBuiltinTextureLightmapInd = 11,
    kBuiltinTextureDynamicLightmap = 12,
    kBuiltinTextureDynamicDirectionality = 13,
    kBuiltinTextureDynamicNormal = 14,
    kBuiltinTextureSpecCube0 = 19,
    kBuiltinTextureSpecCube1 = 20,
    kBuiltinTextureProbeVolumeSH = 21,
};

// The node's two lightmap indices: a static index is valid unless 0xFFFE or 0xFFFF, a dynamic one
// unless 0xFFFF. Indices past the tables bind texture 0.
void BindLightmaps(const LightmapRenderData& data, uint16_t staticIndex, uint16_t dynamicIndex,
                   ShaderPassContext& context, GfxDevice& device);
// "zanth_Lightmap_HDR" and "zanth_DynamicLightmap_HDR" on the context's sheet, unconverted.
void SetLightmapHDRDecode(const Vector4f& staticDecode, const Vector4f& dynamicDecode, ShaderPassContext& context);
// The eight reflection-probe vectors of the binding.
void WriteReflectionProbeBuiltins(GfxDevice& device, const ReflectionProbeBinding& binding);
// "zanth_LightmapMatrix" of the device from the node's static scale-offset when it has a lightmap
// and is not statically batched; else the identity.
void SetLightmapMatrix(const RenderNode& node, GfxDevice& device);
// The same on the batch's device, also recorded for the batch's next draw: a pass set up once
// draws each following object with that object's matrix.
void SetLightmapMatrix(const RenderNode& node, BatchRenderer& batch);

// The proxy volume a loop bound last, so that a draw binds only on change.
struct ProbeVolumeBindingState
{
    int16_t lastIndex;
    BatchRenderer* batch;
    void* aux;

    // Index -1; the default binding without a volume written to the current device, unrecorded.
    void Init(BatchRenderer& batchRenderer, void* auxiliary);
};

// The reflection probes a loop bound last; loops compare bindings byte-wise.
struct ReflectionBindingState
{
    ReflectionProbeBinding* last;
    void* aux;
    BatchRenderer* batch;

    // The zero binding written to the current device with both cubemaps texture 0, unrecorded; the
    // stored binding (the caller's storage) zeroed.
    void Init(ReflectionProbeBinding& storage, BatchRenderer& batchRenderer, void* auxiliary);
};

// The probe-volume built-ins of a binding: box minimum, inverse size (1 without a volume or for an
// empty box), world-to-object, parameters and the 3D coefficient texture.
void WriteProbeVolumeBuiltins(GfxDevice& device, const ProbeVolumeBinding& binding, bool useVolume);

// The lightmap scale-offsets of the object drawn last: the identity is written once while objects
// have no lightmap; every lightmapped object writes its own (and so starts a new batch).
struct LightmapSTState
{
    bool identityApplied;
    BatchRenderer* batch;
    void* aux;

    // Both scale-offsets (1, 1, 0, 0) on the current device, unrecorded.
    void Init(BatchRenderer& batchRenderer, void* auxiliary);
    // Inline for what most nodes of a frame ask: a node without lightmaps (or of a static batch)
    // after one without has nothing to write.
    void Apply(const RenderNode& node)
    {
        const bool identity = ((node.block.lightmapIndex & 0xFFFEu) == 0xFFFEu &&
                               (node.block.realtimeLightmapIndex & 0xFFFEu) == 0xFFFEu) ||
                              node.block.staticBatchSubMeshCount != 0;
        if (!(identity && identityApplied))
            ApplyChanged(node, identity);
    }

private:
    // identity: the node takes the identity scale-offsets (0xFFFE and 0xFFFF both mean no lightmap).
    void ApplyChanged(const RenderNode& node, bool identity);
};

// The object's SH (its probe or probe cell with useProbes, else the ambient probe) sent to the batch
// when it differs from the last.
void ApplyObjectSH(ObjectSHState& state, const LightProbeContext& context, const RenderNode& node, bool useProbes);

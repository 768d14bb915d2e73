#pragma once
// The per-object built-in values every loop that draws renderers sets before an object's draw: the
// LOD cross-fade value and its keywords, the sign of the object's handedness, and its spherical
// harmonics. They go into the calling thread's current device's built-in values and into the
// draw's keyword set; where a batch renderer collects the draws, a change first flushes the draws
// it holds and is recorded in its sheet, so that it reaches the device in order with them. The
// key with which the batching loops decide whether an object can join the draws already collected
// lives here too.
//
// Per loop or render job, on its stack; one thread.

#include "Runtime/Camera/RenderQueue/BatchRenderer.h"
#include "Runtime/Math/SphericalHarmonics.h"

#include <cstdint>

class GfxDevice;
class Pass;
class Shader;
class SharedMaterialData;
struct ShaderPassContext;
struct Vector4f;

// The built-in slots written here.
enum
{
    kBuiltinVectorWorldTransformParams = 37,
    kBuiltinVectorLODFade = 60,
    kBuiltinVectorSHAr = 63,
    kBuiltinVectorSHCount = 7,
};

// The built-in property id of a vector, matrix or texture slot.
uint32_t BuiltinVectorPropertyId(int index);
uint32_t BuiltinMatrixPropertyId(int index);
uint32_t BuiltinTexturePropertyId(int index);

struct LodFadeState
{
    BatchRenderer* batch;
    GfxDevice* device;
    float lastValue;

    // "zanth_LODFade" becomes (0, 0, 0, 0) on the current device.
    void Init(BatchRenderer& batchRenderer);
    // Writes and records the value when it changed: positive values (cross-fade) by their sixteenth
    // step, negative ones (percentage) by 1e-6; a change flushes the batch first. Inline for most
    // nodes of a frame: unfaded after unfaded, nothing is written unless the batch takes every
    // node's fade.
    void Apply(float value)
    {
        if (device == nullptr || (value == 0.0f && lastValue == 0.0f && !batch->UsesPerInstanceLODFade()))
            return;
        ApplyChanged(value);
    }

private:
    void ApplyChanged(float value);
};

// (|x|, min(floor(16 |x|), 15) / 16, 0, 0).
Vector4f LODFadeVector(float value);
// The two-bit sign code of a fade: 0 for either zero, -1 negative, 1 positive (a NaN too).
inline int LodFadeCode(float value)
{
    if (value == 0.0f)
        return 0;
    return value < 0.0f ? -1 : 1;
}
// -1: "LOD_FADE_PERCENTAGE"; 1: "LOD_FADE_CROSSFADE"; anything else clears both.
void SetLodFadeKeywords(ShaderPassContext& shaderState, int code);
// "zanth_LODFade" of the device at once, keywords by the sign; no comparison, no recording.
void ApplyLodFadeToDevice(GfxDevice& device, ShaderPassContext& shaderState, float value);
// "zanth_WorldTransformParams".w = -1 when mirrored, else 1; x, y, z stay.
void SetWorldTransformSign(GfxDevice& device, bool mirrored);

// The seven SH vectors of the coefficients ("zanth_SHAr" to "zanth_SHC").
void WriteSHBuiltins(GfxDevice& device, const SphericalHarmonicsL2& sh);

struct ObjectSHState
{
    SphericalHarmonicsL2 scratch;
    SphericalHarmonicsL2 lastApplied;
    BatchRenderer* batch;
    void* aux;

    // Both SH zero; the device's SH built-ins become those of zero coefficients.
    void Init(BatchRenderer& batchRenderer, void* auxiliary);
    // SetSH on the batch when the 27 words differ from the last applied ones.
    void ApplyIfChanged(const SphericalHarmonicsL2& sh);
};

// Assigns a built-in texture slot of the device: the id and dimension are stored whatever the
// slot accepts; a mismatch is logged with the names of both dimensions and the slot's property.
void AssignBuiltinTexture(GfxDevice& device, int slot, uint32_t textureID, int dimension);
// "NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"; "" outside.
const char* GetTextureDimensionName(int dimension);

// What a batching loop compares between consecutive objects. Made whole by Make, with a hash of
// its words beside them: consecutive objects mostly share their state, and the fields written one
// by one and read back as words stalled every comparison on the stores not yet retired. States
// whose hashes differ differ; equal hashes are followed by the full comparison, as two states may
// share a hash.
struct DrawStateKey
{
    const SharedMaterialData* material;
    const Shader* shader;
    const Pass* pass;
    // Bits 0-15 the sub-shader index (low 15) and the node's odd negative scale (bit 15), 16-23 the
    // LOD code, 32-47 the lightmap index, 48-63 the real-time lightmap index.
    uint64_t packed;
    uint64_t hash;

    static DrawStateKey Make(const SharedMaterialData* material, const Shader* shader, const Pass* pass,
                             uint16_t subShaderInfo, int8_t lodCode, uint16_t lightmapIndex,
                             uint16_t realtimeLightmapIndex)
    {
        DrawStateKey key;
        key.material = material;
        key.shader = shader;
        key.pass = pass;
        key.packed = static_cast<uint64_t>(subShaderInfo) |
                     (static_cast<uint64_t>(static_cast<uint8_t>(lodCode)) << 16) |
                     (static_cast<uint64_t>(lightmapIndex) << 32) | (static_cast<uint64_t>(realtimeLightmapIndex) << 48);
        key.hash = HashOf(material, shader, pass, key.packed);
        return key;
    }
    // Null references, sub-shader info and LOD code 0, lightmap indices all ones.
    static DrawStateKey Initial();
    // The hash Make gives the words: the pointers turned apart before they are folded together, so
    // that their low bits, alike in aligned objects, land on different bits. Cheap rather than
    // strong: a state that shares another's hash is still told apart by the full comparison.
    static uint64_t HashOf(const SharedMaterialData* material, const Shader* shader, const Pass* pass, uint64_t packed)
    {
        const uint64_t m = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(material));
        const uint64_t s = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(shader));
        const uint64_t p = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pass));
        return m ^ ((s << 21) | (s >> 43)) ^ ((p << 42) | (p >> 22)) ^ packed;
    }

    uint16_t GetSubShaderInfo() const { return static_cast<uint16_t>(packed); }
    int8_t GetLodCode() const { return static_cast<int8_t>(static_cast<uint8_t>(packed >> 16)); }
    uint16_t GetLightmapIndex() const { return static_cast<uint16_t>(packed >> 32); }
    uint16_t GetRealtimeLightmapIndex() const { return static_cast<uint16_t>(packed >> 48); }

    bool operator==(const DrawStateKey& other) const
    {
        return hash == other.hash && material == other.material && shader == other.shader && pass == other.pass &&
               packed == other.packed;
    }
    bool operator!=(const DrawStateKey& other) const { return !(*this == other); }
};

#pragma once
// What one applied shader pass reads per instance when it is drawn instanced, and the draw that
// turns a property block of instance matrices into batches of instanced draw calls.
//
// The command buffer's instanced draw builds a layout from the programs a pass application selected
// (Build), stores the material's sheet in it, and calls DrawMeshInstanced once the mesh's streams
// are known. A layout whose maximum instance count is 0 means the pass cannot be drawn instanced.
// A layout is owned by its user and read by one thread at a time; the draw goes to the calling
// thread's device.

#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class GfxBuffer;
class ShaderPropertySheet;
class VertexDeclaration;
struct DrawBuffersRange;
struct Matrix4x4f;
struct VertexStream;

// How a property the pass's programs use varies: the same for every instance, or one float, vector
// (four floats) or matrix (sixteen floats) per instance.
enum InstancingPropertyKind
{
    kInstancingPropertyUniform = 0,
    kInstancingPropertyFloat = 1,
    kInstancingPropertyVector = 2,
    kInstancingPropertyMatrix = 3,
};

struct InstancingProperty
{
    int32_t nameIndex;
    int32_t kind;
};

// A per-instance property of a layout as a block holds it: the block's entry (-1: the block lacks
// it), the block's array size, and the material's value of the name (the default value when the
// material lacks it).
struct InstancingBlockProperty
{
    InstancingProperty entry;
    int blockIndex;
    int arraySize;
    const uint8_t* materialValue;
};

class InstancingLayout
{
public:
    InstancingLayout();

    // Nothing per instance: maximum 0, no built-in arrays, no material sheet, an empty list (its
    // capacity kept) and both counts 0.
    void Reset();
    // Fills the layout from the parameter tables of the pass's six program stages (null where a
    // stage is absent). The caller stores the material's sheet afterwards.
    void Build(const GpuProgramParameters* const stages[kShaderStageCount]);
    // Draws every instance whose matrix the block's "zanth_ObjectToWorldArray" holds, in batches of
    // at most the maximum instance count, with the sub-mesh's streams and range (its instance count
    // replaced per batch). Per-instance values the block lacks come from the material's sheet, or
    // are zero. Nothing is drawn without a device, a matrix array or a maximum.
    void DrawMeshInstanced(const ShaderPropertySheet& block, GfxBuffer* indexBuffer, const VertexStream* streams,
                           int streamCount, VertexDeclaration* declaration, const DrawBuffersRange& range,
                           const void* channels) const;

    // A sheet for n instances (reference count 1, held by the job allocator, so released within the
    // frame): an array of n elements for every per-instance property in layout order, then the LOD
    // fade, object-to-world and world-to-object arrays the layout uses, storage reserved for all of
    // them up front. The values are not written: the caller fills every element before the sheet
    // reaches a device.
    ShaderPropertySheet* CreateInstanceSheet(uint32_t n) const;
    // count copies of the material's matrix at byte offset valueOffset of its values, or of the
    // fallback when the offset is -1 or there is no material sheet.
    void FillDefaultMatrices(Matrix4x4f* matrices, int count, int valueOffset, const Matrix4x4f& fallback) const;
    // Sorts the per-instance properties into those the block holds and those it lacks, with the bytes
    // one instance of each list takes.
    void SplitBlockProperties(const ShaderPropertySheet& block, dynamic_array<InstancingBlockProperty>& found,
                              dynamic_array<InstancingBlockProperty>& missing, uint32_t& foundBytes,
                              uint32_t& missingBytes) const;

    // Whether a renderer's property sheet can share an instanced draw: none of its properties is one
    // the programs read as the same for every instance. No sheet fits.
    bool SheetFits(const ShaderPropertySheet* sheet) const;

    // The element size of a kind: 4, 16 or 64 bytes, 0 for a uniform.
    static uint32_t GetElementBytes(int kind);

    // The smallest array size among the per-instance parameters; 0: no instancing.
    uint32_t maxInstanceCount;
    bool usesObjectToWorldArray;
    bool usesWorldToObjectArray;
    bool usesLODFadeArray;
    // Where per-instance values missing from a block come from; not owned.
    const ShaderPropertySheet* materialProperties;
    // Every property the programs use, sorted by name index, one entry per name; the three built-in
    // arrays are recorded by their flags instead.
    dynamic_array<InstancingProperty> properties;
    // Per-instance arrays and their bytes for one instance, the built-in arrays included.
    uint32_t perInstancePropertyCount;
    uint32_t bytesPerInstance;
};

// The property names of the instancing machinery, interned on first use.
int32_t GetInstancingObjectToWorldName();
int32_t GetInstancingWorldToObjectName();
int32_t GetInstancingLODFadeName();
int32_t GetInstancingBaseInstanceName();

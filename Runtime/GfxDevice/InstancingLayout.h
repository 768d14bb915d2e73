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

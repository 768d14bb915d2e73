#pragma once
// The record each shadow-map render job receives: the light's shadow map, a private copy of the
// shader state, the job's share of the shadow casters and, for a point light, its inclusive range
// of cube faces. Made by the thread that renders the shadow map with one reference; a device that
// hands jobs to workers takes one more per job, so whichever release comes last, the creator's or a
// worker's, destroys and frees it (label TempJobAlloc, like everything it owns).

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class RenderTexture;
struct AABB;
class SharedMaterialData;
struct RenderNode;
class Shader;

// One shadow caster of a light's shadow map: its render node in the job's caster queue, its world
// bounds, and in which splits (cascades, or for a point light the current face) it is drawn.
struct ShadowCasterEntry
{
    const RenderNode* node;
    const AABB* bounds;
    uint32_t nodeIndex;
    // Bit s set: drawn in split s.
    uint32_t splitMask;
    // The range [first, end) of the caster's sub-entries.
    uint32_t firstSubEntry;
    uint32_t endSubEntry;
};

// One material of a caster drawn with its shadow-caster pass.
struct ShadowCasterSubEntry
{
    int32_t subMeshIndex;
    int32_t passIndex;
    Shader* shader;
    SharedMaterialData* material;
};

class ShadowMapJobData : public RenderJobData
{
public:
    // A record with one reference, device null and faces 0 to 5: the state copied (its sheet's
    // arrays under TempJobAlloc) with "STEREO_INSTANCING_ON" off, and dynamic batching allowed when
    // the build settings enable it and the state's graphics-jobs flag is clear.
    static ShadowMapJobData* Create(const ShaderPassContext& shaderState, RenderTexture* shadowMap);
    explicit ShadowMapJobData(const ShaderPassContext& shaderState, RenderTexture* shadowMap);

    // Nothing to drop after the job: the record holds no references for it.
    void Complete() override {}

    void SetShadowCasters(const ShadowCasterEntry* casters, size_t count);
    // Whether the job draws the cube face (the range is inclusive).
    bool DrawsFace(int face) const { return face >= firstFace && face <= lastFace; }

    RenderTexture* shadowMap;
    ShaderPassContext shaderState;
    dynamic_array<ShadowCasterEntry> shadowCasters;
    bool allowDynamicBatching;
    int32_t firstFace = 0;
    int32_t lastFace = 5;
};

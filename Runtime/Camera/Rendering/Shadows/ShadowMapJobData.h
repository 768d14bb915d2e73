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
class RendererBase;

// One shadow caster of a light as the render loops gather it; the loops give the words after the
// renderer their meaning.
struct ShadowCasterRecord
{
    RendererBase* renderer;
    uint32_t subsetIndex;
    uint32_t passIndex;
    uint32_t cascadeMask;
    uint32_t flags;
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

    void SetShadowCasters(const ShadowCasterRecord* casters, size_t count);
    // Whether the job draws the cube face (the range is inclusive).
    bool DrawsFace(int face) const { return face >= firstFace && face <= lastFace; }

    RenderTexture* shadowMap;
    ShaderPassContext shaderState;
    dynamic_array<ShadowCasterRecord> shadowCasters;
    bool allowDynamicBatching;
    int32_t firstFace = 0;
    int32_t lastFace = 5;
};

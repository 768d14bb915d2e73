#include "Runtime/Camera/Culling/ShadowMapJobData.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/Shaders/ShaderKeywords.h"

ShadowMapJobData* ShadowMapJobData::Create(const ShaderPassContext& shaderState, RenderTexture* shadowMap)
{
    return ZANTH_NEW(ShadowMapJobData, kMemTempJobAlloc)(shaderState, shadowMap);
}

ShadowMapJobData::ShadowMapJobData(const ShaderPassContext& state, RenderTexture* map)
    : shadowMap(map), shaderState(state.graphicsJobs != 0, kMemTempJobAlloc), shadowCasters(kMemTempJobAlloc)
{
    shaderState.CopyFrom(state);
    // Each job draws one eye's shadow map at a time.
    int stereoInstancing = -1;
    if (ShaderKeyword::TryCreate("STEREO_INSTANCING_ON", &stereoInstancing))
        shaderState.globalKeywords.Disable(stereoInstancing);
    const BuildSettings* build = GetBuildSettingsPtr();
    allowDynamicBatching = build != nullptr && build->enableDynamicBatching && shaderState.graphicsJobs == 0;
}

void ShadowMapJobData::SetShadowCasters(const ShadowCasterEntry* casters, size_t count)
{
    shadowCasters.assign(casters, casters + count);
}

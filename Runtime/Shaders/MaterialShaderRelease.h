#pragma once
// What the shader runtime keeps of materials below the shader assets: how often their pass caches
// were cleared (ReleaseShaderFromMaterials, in the material's header, counts each time), and the
// pass "ZanthEngine.Material::SetPass" remembered for immediate drawing, forgotten when it belongs
// to a shader that changes or goes.
//
// Main thread only.

#include <cstdint>

class Shader;
class Pass;

// One more clearing of every material's pass cache.
void CountMaterialPassCachesCleared();
// How often the caches were cleared since start-up.
uint32_t GetMaterialPassCacheGeneration();

// The pass last set for immediate drawing, the instance id of its shader and the vertex channels its
// application selected (null: all channels of the immediate format).
struct LastSetPass
{
    int32_t shaderInstanceID;
    const Pass* pass;
    const uint32_t* channels;
};
const LastSetPass& GetLastSetPass();
void SetLastSetPass(int32_t shaderInstanceID, const Pass* pass, const uint32_t* channels = nullptr);
// Forgets the pass when it belongs to that shader.
void ForgetLastSetPassOfShader(int32_t shaderInstanceID);

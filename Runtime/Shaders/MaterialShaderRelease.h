#pragma once
// What the shader asset asks of materials when a shader changes or goes: every material lets go of
// the shader and forgets the passes it cached, and the pass "ZanthEngine.Material::SetPass"
// remembered for immediate drawing is forgotten when it belongs to the shader. Until materials own
// a shader and a pass cache, letting go is counted: a material compares the count with the one its
// cache was built under.
//
// Main thread only.

#include <cstdint>

class Shader;
class Pass;

// Every material using `shader` switches to the error shader and every material's pass cache is
// cleared; null clears the caches only.
void ReleaseShaderFromMaterials(Shader* shader);
// How often the caches were cleared since start-up.
uint32_t GetMaterialPassCacheGeneration();

// The pass last set for immediate drawing and the instance id of its shader.
struct LastSetPass
{
    int32_t shaderInstanceID;
    const Pass* pass;
};
const LastSetPass& GetLastSetPass();
void SetLastSetPass(int32_t shaderInstanceID, const Pass* pass);
// Forgets the pass when it belongs to that shader.
void ForgetLastSetPassOfShader(int32_t shaderInstanceID);

#include "Runtime/Shaders/MaterialShaderRelease.h"

namespace
{
constinit uint32_t g_PassCacheGeneration = 0;
constinit LastSetPass g_LastSetPass = {0, nullptr, nullptr};
} // namespace

void CountMaterialPassCachesCleared()
{
    ++g_PassCacheGeneration;
}

uint32_t GetMaterialPassCacheGeneration()
{
    return g_PassCacheGeneration;
}

const LastSetPass& GetLastSetPass()
{
    return g_LastSetPass;
}

void SetLastSetPass(int32_t shaderInstanceID, const Pass* pass, const uint32_t* channels)
{
    g_LastSetPass = LastSetPass{shaderInstanceID, pass, pass != nullptr ? channels : nullptr};
}

void ForgetLastSetPassOfShader(int32_t shaderInstanceID)
{
    if (g_LastSetPass.pass != nullptr && g_LastSetPass.shaderInstanceID == shaderInstanceID)
        g_LastSetPass = LastSetPass{0, nullptr, nullptr};
}

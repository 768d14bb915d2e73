#include "Runtime/GI/GIMetaPass.h"

#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/ActiveColorSpace.h"

#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"

Pass* FindMetaPass(const Material* material, int* outIndex)
{
    if (outIndex != nullptr)
        *outIndex = -1;
    if (material == nullptr)
        return nullptr;
    Shader* shader = material->GetShader();
    if (shader == nullptr)
        shader = GetErrorShader();
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    const SubShader* active = parsed != nullptr ? parsed->GetActiveSubShader() : nullptr;
    if (active == nullptr)
        return nullptr;
    // Of several meta passes the last one wins.
    for (int index = active->passCount - 1; index >= 0; --index)
    {
        Pass* pass = active->passes[index];
        if (pass->state.passType == kPassMeta)
        {
            if (outIndex != nullptr)
                *outIndex = index;
            return pass;
        }
    }
    return nullptr;
}

int FindMetaPassIndex(const Material* material)
{
    int index = -1;
    FindMetaPass(material, &index);
    return index;
}

void SetMetaPassShaderGlobals(int flags, int kind)
{
    ShaderPropertySheet* globals = GetGlobalShaderPropertySheet();
    if (globals == nullptr)
        return;
    const bool staticUVs = (flags & kMetaPassStaticLightmapUVs) != 0;
    const float vertexControl[4] = {staticUVs ? 1.0f : 0.0f, staticUVs ? 0.0f : 1.0f, 0.0f, 0.0f};
    const bool albedo = (flags & kMetaPassAlbedo) != 0 || kind == kMetaPassKindAlbedo;
    const bool emission = (flags & (kMetaPassRealtimeEmission | kMetaPassBakedEmission)) != 0;
    const float fragmentControl[4] = {albedo ? 1.0f : 0.0f, emission ? 1.0f : 0.0f, 0.0f, 0.0f};
    const GISettings* gi = GetGISettings();
    const float boost = gi != nullptr ? gi->m_AlbedoBoost : 1.0f;
    globals->SetVector(PropertyNameToIndex("zanth_MetaVertexControl"), vertexControl);
    globals->SetVector(PropertyNameToIndex("zanth_MetaFragmentControl"), fragmentControl);
    globals->SetFloat(PropertyNameToIndex("zanth_OneOverOutputBoost"), 1.0f / boost);
    globals->SetFloat(PropertyNameToIndex("zanth_MaxOutputValue"), 0.97f);
    globals->SetFloat(PropertyNameToIndex("zanth_UseLinearSpace"), GetActiveColorSpace() == 1 ? 1.0f : 0.0f);
}

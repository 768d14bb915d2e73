#include "Runtime/GI/GIMetaPass.h"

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

#pragma once
// Test support: shader assets whose passes are each a vertex and a fragment program of GLSL text
// that devices which accept program type 6 (the null device among them) take as is. The caller owns
// the shader and destroys it.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Shaders/Asset/ScriptMapper.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"

#include <string>
#include <utility>
#include <vector>

// A normal pass of a vertex and a fragment program whose texts are the prefix and the stage.
inline SerializedPass NewTwoStagePass(const std::string& codePrefix)
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    pass.m_ProgramMask = 6;
    for (int stage = 1; stage <= 2; ++stage)
    {
        SerializedSubProgram variant;
        variant.m_GpuProgramType = 6;
        const std::string code = codePrefix + " stage " + std::to_string(stage);
        variant.m_Code.assign(reinterpret_cast<const uint8_t*>(code.data()),
                              reinterpret_cast<const uint8_t*>(code.data()) + code.size());
        pass.m_Programs[stage].m_SubPrograms.push_back(variant);
    }
    return pass;
}

inline Shader* NewTwoStageShader(const char* name, int passes)
{
    Shader* shader = static_cast<Shader*>(Object::CreateByFactory(&g_ShaderClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    SerializedSubShader subShader;
    for (int i = 0; i < passes; ++i)
        subShader.m_Passes.push_back(NewTwoStagePass(std::string(name) + " pass " + std::to_string(i)));
    SerializedShader& stored = *shader->GetStoredForm();
    stored.m_Name.assign(name);
    stored.m_SubShaders.push_back(subShader);
    shader->SetName(name);
    shader->AfterLoadThreaded();
    shader->AfterLoad(0);
    return shader;
}

// A shader of one pass of GLSL vertex and fragment programs, which the null device accepts, with
// the given properties (name and SerializedPropertyType) and dependencies (name, shader name),
// mapped by name in the mapper.
inline Shader* NewOnePassShader(ScriptMapper& mapper, const char* name, const std::vector<std::pair<std::string, int>>& properties,
                                const std::vector<std::pair<std::string, std::string>>& dependencies = {})
{
    Shader* shader = static_cast<Shader*>(Object::CreateByFactory(&g_ShaderClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    SerializedShader& stored = *shader->GetStoredForm();
    stored.m_Name.assign(name);
    const dynamic_array<InlineString> none(kMemTempAlloc);
    for (const auto& property : properties)
    {
        if (property.second == kSerializedPropertyTexture)
            stored.m_PropInfo.AddTextureProperty(property.first.c_str(), "", none, "white", 2);
        else if (property.second == kSerializedPropertyFloat)
            stored.m_PropInfo.AddFloatProperty(property.first.c_str(), "", none, 0.5f);
        else if (property.second == kSerializedPropertyVector)
            stored.m_PropInfo.AddVectorProperty(property.first.c_str(), "", none, 0.5f, 0.5f, 0.5f, 0.5f);
        else
            stored.m_PropInfo.AddColorProperty(property.first.c_str(), "", none, 0.5f, 0.5f, 0.5f, 0.5f);
    }
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(NewTwoStagePass(name));
    stored.m_SubShaders.push_back(subShader);
    for (const auto& dependency : dependencies)
    {
        SerializedShaderDependency entry;
        entry.from.assign(dependency.first.c_str());
        entry.to.assign(dependency.second.c_str());
        stored.m_Dependencies.push_back(entry);
    }
    shader->SetName(name);
    shader->AfterLoadThreaded();
    shader->AfterLoad(0);
    mapper.GetShaders().Add(*shader);
    return shader;
}

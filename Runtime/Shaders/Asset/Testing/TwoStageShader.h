#pragma once
// Test support: a shader asset of `passes` normal passes, each a vertex and a fragment program of
// GLSL text that devices which accept program type 6 (the null device among them) take as is. The
// caller owns the shader and destroys it.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Shaders/Asset/Shader.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"

#include <string>

inline Shader* NewTwoStageShader(const char* name, int passes)
{
    Shader* shader = static_cast<Shader*>(Object::CreateByFactory(&g_ShaderClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    SerializedSubShader subShader;
    for (int i = 0; i < passes; ++i)
    {
        SerializedPass pass;
        pass.m_Type = kSerializedPassNormal;
        pass.m_ProgramMask = 6;
        for (int stage = 1; stage <= 2; ++stage)
        {
            SerializedSubProgram variant;
            variant.m_GpuProgramType = 6;
            const std::string code = std::string(name) + " pass " + std::to_string(i) + " stage " + std::to_string(stage);
            variant.m_Code.assign(reinterpret_cast<const uint8_t*>(code.data()),
                                  reinterpret_cast<const uint8_t*>(code.data()) + code.size());
            pass.m_Programs[stage].m_SubPrograms.push_back(variant);
        }
        subShader.m_Passes.push_back(pass);
    }
    SerializedShader& stored = *shader->GetStoredForm();
    stored.m_Name.assign(name);
    stored.m_SubShaders.push_back(subShader);
    shader->SetName(name);
    shader->AfterLoadThreaded();
    shader->AfterLoad(0);
    return shader;
}

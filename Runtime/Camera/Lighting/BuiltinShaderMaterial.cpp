#include "Runtime/Camera/Lighting/BuiltinShaderMaterial.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Shaders/Asset/Material.h"
#include "Runtime/Shaders/Asset/ParsedShader.h"
#include "Runtime/Shaders/Asset/Shader.h"

#include <cstdio>

const char* const kCustomRenderPathPassesMessage = "This custom render path shader needs to have at least %i passes.";

namespace
{
// Hidden and never saved: the material belongs to the feature, not to any scene.
const uint32_t kBuiltinMaterialHideFlags = 61;

Shader* ResolveShader(int32_t instanceID)
{
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr)
        object = ReadObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_ShaderClassRecord) ? static_cast<Shader*>(object) : nullptr;
}

int ActivePassCount(const Shader& shader)
{
    const ParsedShader* parsed = shader.GetParsedShader();
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return -1;
    const SubShader* active = parsed->GetActiveSubShader();
    return active != nullptr ? static_cast<int>(active->passes.size()) : -1;
}
} // namespace

void UpdateBuiltinShaderMaterial(int32_t shaderInstanceID, Material*& slot, int32_t minimumPassCount)
{
    if (shaderInstanceID == 0)
        return;
    Shader* shader = ResolveShader(shaderInstanceID);
    if (shader == nullptr)
        return;
    const int passCount = ActivePassCount(*shader);
    if (passCount < 0 || passCount < minimumPassCount)
    {
        char message[128];
        snprintf(message, sizeof(message), kCustomRenderPathPassesMessage, static_cast<int>(minimumPassCount));
        EmitLogMessage(message, 0, "", 0, kLogModeError, shader->GetInstanceID(), 0, 0);
        return;
    }
    if (slot != nullptr)
    {
        if (slot->GetShaderOrErrorShader() != shader)
            slot->SetShader(shader);
        return;
    }
    slot = Material::CreateMaterial(shader, kBuiltinMaterialHideFlags);
}

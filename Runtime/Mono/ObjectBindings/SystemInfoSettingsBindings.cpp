#include "Runtime/Mono/ObjectBindings/SystemInfoSettingsBindings.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/SystemInfoBindingFunctions.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"

namespace
{
// Motion vectors are written as two half floats.
const int kMotionVectorRenderTextureFormat = 13;

constinit ShaderSupportQuery g_ShaderSupportQuery = nullptr;

// Before the settings are loaded the build counts as one without shadows.
bool BuildHasShadows()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings != nullptr && settings->hasShadows;
}
} // namespace

bool SupportsMotionVectors()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return false;
    const BuiltinShaderSettings& setting = settings->GetBuiltinShaderSetting(kBuiltinShaderMotionVectors);
    if (setting.m_Mode == 0 || setting.m_Shader == 0)
        return false;
    // In memory (a shader made at run time has a negative id), else loaded from its file.
    Object* shader = Object::FindByInstanceID(setting.m_Shader);
    if (shader == nullptr)
        shader = ReadObjectByInstanceID(setting.m_Shader);
    if (shader == nullptr || g_ShaderSupportQuery == nullptr || !g_ShaderSupportQuery(*shader))
        return false;
    const GraphicsCaps* caps = GetGraphicsCaps();
    return caps != nullptr && caps->supportsRenderTextureFormat[kMotionVectorRenderTextureFormat] != 0;
}

void SetShaderSupportQuery(ShaderSupportQuery query)
{
    g_ShaderSupportQuery = query;
}

void InstallSystemInfoSettingsFunctions()
{
    SystemInfoBindingFunctions& functions = GetSystemInfoBindingFunctions();
    functions.buildHasShadows = &BuildHasShadows;
    functions.supportsMotionVectors = &SupportsMotionVectors;
}

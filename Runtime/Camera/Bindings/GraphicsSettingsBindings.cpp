// The natives of the managed Rendering.GraphicsSettings: each call fetches the manager again and
// reads or writes the built-in shader setting its type selects (the type compared as unsigned, so
// negative ones select the deferred setting too). Without a loaded manager the getters answer mode
// 1 and no shader, and the setters do nothing. No exception, no message.
//
// Main thread, like every script.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/SceneManager/Settings/GraphicsSettings.h"

#include <cstdint>

namespace
{
// A new manager's mode, answered while none is loaded.
const int32_t kDefaultShaderMode = 1;

BuiltinShaderSettings* SettingOf(int32_t type)
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr ? &settings->GetBuiltinShaderSetting(static_cast<uint32_t>(type)) : nullptr;
}
} // namespace

void GraphicsSettings_CUSTOM_SetShaderMode(int32_t type, int32_t mode)
{
    if (BuiltinShaderSettings* setting = SettingOf(type))
        setting->m_Mode = mode;
}

int32_t GraphicsSettings_CUSTOM_GetShaderMode(int32_t type)
{
    const BuiltinShaderSettings* setting = SettingOf(type);
    return setting != nullptr ? setting->m_Mode : kDefaultShaderMode;
}

// The instance id of the wrapper's engine object, unchecked as to its class: null, or a wrapper
// whose object is gone, stores 0.
void GraphicsSettings_CUSTOM_SetCustomShader(int32_t type, ScriptingObject* shader)
{
    if (BuiltinShaderSettings* setting = SettingOf(type))
        setting->m_Shader = GetInstanceIDOfManagedObject(shader);
}

// Resolved as a persistent reference: in memory, else loaded; null when it resolves to nothing.
ScriptingObject* GraphicsSettings_CUSTOM_GetCustomShader(int32_t type)
{
    const BuiltinShaderSettings* setting = SettingOf(type);
    if (setting == nullptr || setting->m_Shader == 0)
        return nullptr;
    return GetManagedWrapperFromInstanceID(setting->m_Shader);
}

ScriptingObject* GraphicsSettings_CUSTOM_GetGraphicsSettings()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr ? GetManagedWrapper(settings) : nullptr;
}

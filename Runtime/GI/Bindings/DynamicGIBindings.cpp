// DynamicGI: the lightmap settings' GI values, and the real-time GI runtime manager steered from
// scripts. Without a manager the bindings that need it do nothing and raise nothing.
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingBindingPrologue.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <cstdint>
#include <cstdio>

namespace
{
const char* const kIndirectScaleClampedFormat = "Clamping DynamicGI.indirectScale to 0-%i range, was set to %f.";
const int kMaxIndirectScale = 5;

Object* NativeOf(ScriptingObject* wrapper)
{
    return wrapper != nullptr ? GetScriptingObjectNativePointer(wrapper) : nullptr;
}

// The instance id of the wrapper's object, raising for a null wrapper or one whose object is gone.
int32_t InstanceIDOrRaise(ScriptingObject* wrapper)
{
    Object* object = NativeOf(wrapper);
    if (object == nullptr)
        RaiseNullReferenceExceptionEmpty();
    return object->GetInstanceID();
}
} // namespace

float DynamicGI_Get_Custom_PropIndirectScale()
{
    const GISettings* settings = GetGISettings();
    return settings != nullptr ? settings->m_IndirectOutputScale : GISettings().m_IndirectOutputScale;
}

void DynamicGI_Set_Custom_PropIndirectScale(float value)
{
    // Not-a-number fails both comparisons and is stored as it is.
    if (value < 0.0f || value > static_cast<float>(kMaxIndirectScale))
    {
        char message[160];
        snprintf(message, sizeof(message), kIndirectScaleClampedFormat, kMaxIndirectScale, static_cast<double>(value));
        EmitLogMessage(message, 0, "", 0, kLogModeWarning, 0, 0, 0);
        value = value < 0.0f ? 0.0f : static_cast<float>(kMaxIndirectScale);
    }
    if (GISettings* settings = GetGISettings())
        settings->m_IndirectOutputScale = value;
}

float DynamicGI_Get_Custom_PropUpdateThreshold()
{
    const GISettings* settings = GetGISettings();
    return settings != nullptr ? settings->m_TemporalCoherenceThreshold : GISettings().m_TemporalCoherenceThreshold;
}

void DynamicGI_Set_Custom_PropUpdateThreshold(float value)
{
    if (GISettings* settings = GetGISettings())
        settings->m_TemporalCoherenceThreshold = value;
}

void DynamicGI_CUSTOM_INTERNAL_CALL_SetEmissive(ScriptingObject* renderer, const ColorRGBA* color)
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    Renderer* native = static_cast<Renderer*>(NativeOf(renderer));
    if (manager != nullptr && native != nullptr && color != nullptr)
        manager->SetEmissive(*native, *color);
}

void DynamicGI_CUSTOM_UpdateMaterialsForRenderer(ScriptingObject* renderer)
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    if (manager != nullptr)
        manager->UpdateMaterialsForRenderer(InstanceIDOrRaise(renderer));
}

void DynamicGI_CUSTOM_INTERNAL_CALL_UpdateMaterialsForTerrain(ScriptingObject* terrain, const Vector4f* uvBounds)
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    if (manager == nullptr || uvBounds == nullptr)
        return;
    manager->UpdateMaterialsForTerrain(InstanceIDOrRaise(terrain), Rectf(uvBounds->x, uvBounds->y, uvBounds->z, uvBounds->w));
}

void DynamicGI_CUSTOM_UpdateEnvironment()
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->UpdateAmbientFromSkybox();
    if (EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager())
        manager->RequestEnvironmentUpdate();
}

bool DynamicGI_Get_Custom_PropSynchronousMode()
{
    const EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    return manager != nullptr && manager->GetSynchronousMode();
}

void DynamicGI_Set_Custom_PropSynchronousMode(uint8_t value)
{
    if (EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager())
        manager->SetSynchronousMode(value != 0);
}

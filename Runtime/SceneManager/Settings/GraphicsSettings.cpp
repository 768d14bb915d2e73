#include "Runtime/SceneManager/Settings/GraphicsSettings.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"

namespace
{
const BuiltinShaderSettings kDefaultBuiltinShaderSettings = {0, 1};
}

GraphicsSettings::GraphicsSettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Deferred(kDefaultBuiltinShaderSettings),
      m_DeferredReflections(kDefaultBuiltinShaderSettings), m_ScreenSpaceShadows(kDefaultBuiltinShaderSettings),
      m_LegacyDeferred(kDefaultBuiltinShaderSettings), m_MotionVectors(kDefaultBuiltinShaderSettings),
      m_DepthNormals(kDefaultBuiltinShaderSettings), m_LightHalo(kDefaultBuiltinShaderSettings),
      m_LensFlare(kDefaultBuiltinShaderSettings)
{
}

BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSetting(uint32_t type)
{
    switch (type)
    {
    case kBuiltinShaderDeferredReflections: return m_DeferredReflections;
    case kBuiltinShaderLegacyDeferred: return m_LegacyDeferred;
    case kBuiltinShaderScreenSpaceShadows: return m_ScreenSpaceShadows;
    case kBuiltinShaderDepthNormals: return m_DepthNormals;
    case kBuiltinShaderMotionVectors: return m_MotionVectors;
    case kBuiltinShaderLightHalo: return m_LightHalo;
    case kBuiltinShaderLensFlare: return m_LensFlare;
    default: return m_Deferred;
    }
}

void GraphicsSettings::Reset()
{
    for (uint32_t type = kBuiltinShaderDeferred; type <= kBuiltinShaderLensFlare; ++type)
        GetBuiltinShaderSetting(type).m_Mode = 1;
}

GraphicsSettings::~GraphicsSettings()
{
}

const ClassRecord* GraphicsSettings::GetClassRecord() const
{
    return &g_GraphicsSettingsClassRecord;
}

void GraphicsSettings::InstallClassHooks()
{
    InstallCoreClassHooks(g_GraphicsSettingsClassRecord,
                          CoreClassHooks{&ObjectFactory<GraphicsSettings>, nullptr, nullptr, nullptr});
}

template<class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings);

GraphicsSettings* GetGraphicsSettingsPtr()
{
    return static_cast<GraphicsSettings*>(GetGlobalManager(kGraphicsSettingsSlot));
}

namespace
{
PreloadedShaderWarmupFunction s_PreloadedShaderWarmup = nullptr;
}

void SetPreloadedShaderWarmupFunction(PreloadedShaderWarmupFunction function)
{
    s_PreloadedShaderWarmup = function;
}

PreloadedShaderWarmupFunction GetPreloadedShaderWarmupFunction()
{
    return s_PreloadedShaderWarmup;
}

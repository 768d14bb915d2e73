#include "Runtime/SceneManager/Settings/GraphicsSettings.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"

namespace
{
const int32_t kGraphicsSettingsVersion = 9;
const BuiltinShaderSettings kDefaultBuiltinShaderSettings = {0, 1};

// A stored object reference under its class's type name; an instance id in memory.
template<int Kind>
struct SettingsReference
{
    int32_t instanceID;
};
enum
{
    kShaderReference,
    kCollectionReference,
    kMaterialReference
};
} // namespace

template<int Kind>
struct SerializeTraits<SettingsReference<Kind>>
{
    static const char* GetTypeName()
    {
        return Kind == kShaderReference ? "PPtr<Shader>"
                                        : Kind == kCollectionReference ? "PPtr<ShaderVariantCollection>" : "PPtr<Material>";
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 12;

    template<class TransferFunction>
    static void Transfer(SettingsReference<Kind>& data, TransferFunction& transfer)
    {
        transfer.TransferReference(data.instanceID);
    }
};

// Stored mode first, though the shader comes first in memory.
template<>
struct SerializeTraits<BuiltinShaderSettings>
{
    static const char* GetTypeName() { return "BuiltinShaderSettings"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 16;

    template<class TransferFunction>
    static void Transfer(BuiltinShaderSettings& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Mode, "m_Mode");
        SettingsReference<kShaderReference> shader{data.m_Shader};
        transfer.Transfer(shader, "m_Shader");
        data.m_Shader = shader.instanceID;
    }
};

// The bool is padded to 4, so every tier takes 8 bytes.
template<>
struct SerializeTraits<TierGraphicsSettings>
{
    static const char* GetTypeName() { return "TierGraphicsSettings"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 8;

    template<class TransferFunction>
    static void Transfer(TierGraphicsSettings& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.renderingPath, "renderingPath");
        transfer.Transfer(data.useCascadedShadowMaps, "useCascadedShadowMaps");
        transfer.Align();
    }
};

namespace
{
// The list as stored references. The stored list starts from the current one, so that a checked
// read of data without the field keeps what the manager held.
template<int Kind, class TransferFunction>
void TransferReferenceList(dynamic_array<int32_t>& ids, const char* name, TransferFunction& transfer)
{
    dynamic_array<SettingsReference<Kind>> references(kMemTempAlloc);
    references.reserve(ids.size());
    for (int32_t id : ids)
        references.push_back({id});
    transfer.Transfer(references, name);
    if constexpr (TransferFunction::kIsReading)
    {
        ids.clear();
        ids.reserve(references.size());
        for (const SettingsReference<Kind>& reference : references)
            ids.push_back(reference.instanceID);
    }
}

void RemapReference(int32_t& id, PPtrRemapper& transfer)
{
    int32_t mapped = id;
    transfer.TransferReference(mapped);
    if (transfer.IsWritingBack())
        id = mapped;
}

Object* ResolveInstanceID(int32_t instanceID)
{
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr ? object : ReadObjectByInstanceID(instanceID);
}
} // namespace

GraphicsSettings::GraphicsSettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Deferred(kDefaultBuiltinShaderSettings),
      m_DeferredReflections(kDefaultBuiltinShaderSettings), m_ScreenSpaceShadows(kDefaultBuiltinShaderSettings),
      m_LegacyDeferred(kDefaultBuiltinShaderSettings), m_MotionVectors(kDefaultBuiltinShaderSettings),
      m_DepthNormals(kDefaultBuiltinShaderSettings), m_LightHalo(kDefaultBuiltinShaderSettings),
      m_LensFlare(kDefaultBuiltinShaderSettings), m_AlwaysIncludedShaders(kMemRenderer), m_PreloadedShaders(kMemRenderer),
      m_SpritesDefaultMaterial(0)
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
    for (TierGraphicsSettings& tier : m_TierSettings)
        tier = TierGraphicsSettings();
}

void GraphicsSettings::WarmUpPreloadedShaders()
{
    const PreloadedShaderWarmupFunction warmUp = GetPreloadedShaderWarmupFunction();
    if (warmUp == nullptr)
        return;
    // The count is taken once: a collection's warm-up may load objects, never grow this list.
    const size_t count = m_PreloadedShaders.size();
    for (size_t i = 0; i < count; ++i)
    {
        const int32_t instanceID = m_PreloadedShaders[i];
        if (instanceID == 0 || ResolveInstanceID(instanceID) == nullptr)
            continue;
        warmUp(&instanceID, 1);
    }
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
    transfer.SetVersion(kGraphicsSettingsVersion);
    transfer.Transfer(m_Deferred, "m_Deferred");
    transfer.Transfer(m_DeferredReflections, "m_DeferredReflections");
    transfer.Transfer(m_ScreenSpaceShadows, "m_ScreenSpaceShadows");
    transfer.Transfer(m_LegacyDeferred, "m_LegacyDeferred");
    transfer.Transfer(m_DepthNormals, "m_DepthNormals");
    transfer.Transfer(m_MotionVectors, "m_MotionVectors");
    transfer.Transfer(m_LightHalo, "m_LightHalo");
    transfer.Transfer(m_LensFlare, "m_LensFlare");
    TransferReferenceList<kShaderReference>(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders", transfer);
    TransferReferenceList<kCollectionReference>(m_PreloadedShaders, "m_PreloadedShaders", transfer);
    SettingsReference<kMaterialReference> sprites{m_SpritesDefaultMaterial};
    transfer.Transfer(sprites, "m_SpritesDefaultMaterial");
    m_SpritesDefaultMaterial = sprites.instanceID;
    transfer.Transfer(m_TierSettings[0], "m_TierSettings_Tier1");
    transfer.Transfer(m_TierSettings[1], "m_TierSettings_Tier2");
    transfer.Transfer(m_TierSettings[2], "m_TierSettings_Tier3");
}

IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings);

void GraphicsSettings::SerializeRemap(PPtrRemapper& transfer)
{
    GlobalGameManager::SerializeRemap(transfer);
    BuiltinShaderSettings* const storedOrder[] = {&m_Deferred,    &m_DeferredReflections, &m_ScreenSpaceShadows,
                                                  &m_LegacyDeferred, &m_DepthNormals,     &m_MotionVectors,
                                                  &m_LightHalo,   &m_LensFlare};
    for (BuiltinShaderSettings* setting : storedOrder)
        RemapReference(setting->m_Shader, transfer);
    for (int32_t& id : m_AlwaysIncludedShaders)
        RemapReference(id, transfer);
    for (int32_t& id : m_PreloadedShaders)
        RemapReference(id, transfer);
    RemapReference(m_SpritesDefaultMaterial, transfer);
}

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

#include "Runtime/Camera/Occlusion/OcclusionCullingSettings.h"

#include "Platform/Occlusion/OcclusionKit.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/SceneCulling/OcclusionCullingData.h"
#include "Runtime/Camera/SceneCulling/OcclusionInterface.h"
#include "Runtime/Camera/SceneCulling/OcclusionPortal.h"
#include "Runtime/Camera/SceneCulling/Renderer.h"
#include "Runtime/Camera/SceneCulling/RendererRegistry.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

#include <algorithm>
#include <vector>

constinit ClassRecord g_OcclusionCullingSettingsClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                               kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace
{
const char* const kOutOfDateMessage = "Occlusion culling data is out of date. Please rebake";

// A stored object reference under its class's type name.
template<int Kind>
struct SettingsReference
{
    int32_t instanceID;
};
enum
{
    kDataReference,
    kRendererReference,
    kPortalReference
};
} // namespace

template<int Kind>
struct SerializeTraits<SettingsReference<Kind>>
{
    static const char* GetTypeName()
    {
        return Kind == kDataReference ? "PPtr<OcclusionCullingData>"
                                      : Kind == kRendererReference ? "PPtr<Renderer>" : "PPtr<OcclusionPortal>";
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

namespace
{
// Every settings object in memory: the loaded scenes whose tables the rebuild fills.
std::vector<OcclusionCullingSettings*>& LiveSettings()
{
    static std::vector<OcclusionCullingSettings*> settings;
    return settings;
}

template<int Kind, class TransferFunction>
void TransferReferences(dynamic_array<int32_t>& ids, const char* name, TransferFunction& transfer)
{
    dynamic_array<SettingsReference<Kind>> references(kMemTempAlloc);
    if constexpr (!TransferFunction::kIsReading)
        for (int32_t id : ids)
            references.push_back({id});
    transfer.Transfer(references, name);
    if constexpr (TransferFunction::kIsReading)
    {
        ids.clear();
        for (const SettingsReference<Kind>& reference : references)
            ids.push_back(reference.instanceID);
    }
}

void RemapReferences(dynamic_array<int32_t>& ids, PPtrRemapper& transfer)
{
    for (int32_t& entry : ids)
    {
        int32_t id = entry;
        transfer.TransferReference(id);
        if (transfer.IsWritingBack())
            entry = id;
    }
}

void NoClassCallback() {}
} // namespace

OcclusionCullingSettings::OcclusionCullingSettings(MemoryLabel label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_OcclusionCullingData(0), m_StaticRenderers(kMemDynamicArray), m_Portals(kMemDynamicArray)
{
    LiveSettings().push_back(this);
}

OcclusionCullingSettings::~OcclusionCullingSettings()
{
    std::vector<OcclusionCullingSettings*>& live = LiveSettings();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

const ClassRecord* OcclusionCullingSettings::GetClassRecord() const
{
    return &g_OcclusionCullingSettingsClassRecord;
}

void OcclusionCullingSettings::PrepareForDestruction()
{
    if (RendererRegistry* registry = GetRendererRegistry())
        registry->InvalidateStaticScene();
    ClearGlobalManagerSlots(this);
    LevelGameManager::PrepareForDestruction();
}

void OcclusionCullingSettings::AfterLoad(int32_t mode)
{
    LevelGameManager::AfterLoad(mode);
    if (RendererRegistry* registry = GetRendererRegistry())
        registry->InvalidateStaticScene();
}

OcclusionCullingData* OcclusionCullingSettings::GetOcclusionCullingData() const
{
    if (m_OcclusionCullingData == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(m_OcclusionCullingData);
    if (object == nullptr)
        object = ReadObjectByInstanceID(m_OcclusionCullingData);
    return object != nullptr && object->IsDerivedFrom(g_OcclusionCullingDataClassRecord) ? static_cast<OcclusionCullingData*>(object)
                                                                                          : nullptr;
}

bool OcclusionCullingSettings::HasOcclusionData() const
{
    return GetOcclusionCullingData() != nullptr;
}

template<class TransferFunction>
void OcclusionCullingSettings::Transfer(TransferFunction& transfer)
{
    LevelGameManager::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_SceneGUID, "m_SceneGUID");
    SettingsReference<kDataReference> data{m_OcclusionCullingData};
    transfer.Transfer(data, "m_OcclusionCullingData");
    if constexpr (TransferFunction::kIsReading)
        m_OcclusionCullingData = data.instanceID;
    TransferReferences<kRendererReference>(m_StaticRenderers, "m_StaticRenderers", transfer);
    TransferReferences<kPortalReference>(m_Portals, "m_Portals", transfer);
    // Settings from before the shared data asset carried the occlusion bytes themselves; they cannot
    // be used and the scene has to be baked again.
    if constexpr (requires { transfer.DidReadLastField(); })
    {
        if (transfer.IsStoredVersionAtMost(1))
        {
            dynamic_array<uint8_t> legacy(kMemTempAlloc);
            transfer.Transfer(legacy, "m_PVSData");
            if (transfer.DidReadLastField() && !legacy.empty())
                EmitLogMessage(kOutOfDateMessage, 0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(OcclusionCullingSettings);

void OcclusionCullingSettings::SerializeRemap(PPtrRemapper& transfer)
{
    int32_t data = m_OcclusionCullingData;
    transfer.TransferReference(data);
    if (transfer.IsWritingBack())
        m_OcclusionCullingData = data;
    RemapReferences(m_StaticRenderers, transfer);
    RemapReferences(m_Portals, transfer);
}

OcclusionCullingSettings* GetOcclusionCullingSettingsOrNull()
{
    Object* manager = GetGlobalManagerOrNull(kOcclusionCullingSettingsSlot);
    return manager != nullptr && manager->IsDerivedFrom(g_OcclusionCullingSettingsClassRecord)
               ? static_cast<OcclusionCullingSettings*>(manager)
               : nullptr;
}

OcclusionCullingSettings* GetOcclusionCullingSettings()
{
    return GetOcclusionCullingSettingsOrNull();
}

void RegisterOcclusionCullingSettingsClass(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_LevelGameManagerClassRecord, &ObjectFactory<OcclusionCullingSettings>,
                                              "OcclusionCullingSettings", "", 29, sizeof(OcclusionCullingSettings),
                                              kClassRecordUnnumbered, 0, false, false, false, false, false,
                                              &g_OcclusionCullingSettingsClassRecord, &NoClassCallback, nullptr,
                                              &NoClassCallback});
}

namespace
{
// The tables of one rebuild, kept until the rebuild releases them.
struct CombinedTables
{
    dynamic_array<int32_t> renderers{kMemCulling};
    dynamic_array<int32_t> portals{kMemCulling};
};
CombinedTables* g_Tables = nullptr;

OcclusionCullingData* DataInUse()
{
    OcclusionCullingSettings* settings = GetOcclusionCullingSettingsOrNull();
    OcclusionCullingData* data = settings != nullptr ? settings->GetOcclusionCullingData() : nullptr;
    return data != nullptr && data->GetOcclusionData() != nullptr ? data : nullptr;
}

const OcclusionKit::Data* KitOf(const OcclusionCullingData& data)
{
    return reinterpret_cast<const OcclusionKit::Data*>(data.GetOcclusionData());
}

// One past the highest static-renderer slot an object's user id names, never past T: the table
// needs no slot that no object can reach, whatever the stored entries say.
int64_t RendererTableLimit(const OcclusionCullingData& data)
{
    const int64_t t = data.GetStaticRendererCount();
    const OcclusionKit::Data* kit = KitOf(data);
    int64_t limit = 0;
    for (int32_t i = 0, n = OcclusionKit::GetObjectCount(kit); i < n; ++i)
    {
        const int64_t id = OcclusionKit::GetObjectUserId(kit, i);
        if (id >= 0 && id < t)
            limit = std::max(limit, id + 1);
    }
    return limit;
}

// One past the highest portal slot a gate's user id names (user id minus T).
int64_t PortalTableLimit(const OcclusionCullingData& data)
{
    const int64_t t = data.GetStaticRendererCount();
    const OcclusionKit::Data* kit = KitOf(data);
    int64_t limit = 0;
    for (int32_t g = 0, n = OcclusionKit::GetGateCount(kit); g < n; ++g)
    {
        const int64_t slot = int64_t(OcclusionKit::GetGateUserId(kit, g)) - t;
        if (slot >= 0)
            limit = std::max(limit, slot + 1);
    }
    return limit;
}

bool GatherStaticRenderers(const OcclusionData*& occlusionData, const int32_t*& table, int32_t& tableSize, void*)
{
    OcclusionCullingData* data = DataInUse();
    g_Tables->renderers.clear();
    if (data == nullptr)
        return false;
    const int64_t limit = RendererTableLimit(*data);
    for (OcclusionCullingSettings* settings : LiveSettings())
    {
        if (settings->GetOcclusionCullingData() != data)
            continue;
        const OcclusionScene* scene = data->FindScene(settings->m_SceneGUID);
        if (scene == nullptr)
            continue;
        FillCombinedTable(g_Tables->renderers, scene->indexRenderers, scene->sizeRenderers, settings->m_StaticRenderers.data(),
                          settings->m_StaticRenderers.size(), limit);
    }
    occlusionData = data->GetOcclusionData();
    table = g_Tables->renderers.data();
    tableSize = int32_t(g_Tables->renderers.size());
    return true;
}

bool GatherPortals(int32_t& staticRendererCount, const int32_t*& table, int32_t& tableSize, void*)
{
    OcclusionCullingData* data = DataInUse();
    g_Tables->portals.clear();
    if (data == nullptr)
        return false;
    const int64_t limit = PortalTableLimit(*data);
    for (OcclusionCullingSettings* settings : LiveSettings())
    {
        if (!settings->HasOcclusionData())
            continue;
        const OcclusionScene* scene = data->FindScene(settings->m_SceneGUID);
        if (scene == nullptr)
            continue;
        FillCombinedTable(g_Tables->portals, scene->indexPortals, scene->sizePortals, settings->m_Portals.data(),
                          settings->m_Portals.size(), limit);
    }
    staticRendererCount = int32_t(data->GetStaticRendererCount());
    table = g_Tables->portals.data();
    tableSize = int32_t(g_Tables->portals.size());
    return true;
}

void ReleaseRendererTable(void*)
{
    g_Tables->renderers.clear();
}

void ReleasePortalTable(void*)
{
    g_Tables->portals.clear();
}

Renderer* FindRenderer(int32_t instanceID, void*)
{
    Object* object = Object::FindByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(g_RendererClassRecord) ? static_cast<Renderer*>(object) : nullptr;
}

bool AssignPortal(int32_t instanceID, int32_t gate, bool& open, void*)
{
    Object* object = Object::FindByInstanceID(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(g_OcclusionPortalClassRecord))
        return false;
    OcclusionPortal* portal = static_cast<OcclusionPortal*>(object);
    portal->SetPortalIndex(gate);
    open = portal->GetCullingOpenState();
    return true;
}

const OcclusionStaticSceneSource kStaticSceneSource = {&GatherStaticRenderers, &ReleaseRendererTable, &FindRenderer, nullptr};
const OcclusionPortalSource kPortalSource = {&GatherPortals, &ReleasePortalTable, &AssignPortal, nullptr};
} // namespace

void InstallOcclusionSceneSources()
{
    if (g_Tables == nullptr)
        g_Tables = ZANTH_NEW(CombinedTables, kMemCulling)();
    SetOcclusionStaticSceneSource(&kStaticSceneSource);
    SetOcclusionPortalSource(&kPortalSource);
}

void UninstallOcclusionSceneSources()
{
    if (GetOcclusionStaticSceneSource() == &kStaticSceneSource)
        SetOcclusionStaticSceneSource(nullptr);
    if (GetOcclusionPortalSource() == &kPortalSource)
        SetOcclusionPortalSource(nullptr);
    ZANTH_DELETE(g_Tables, kMemCulling);
    g_Tables = nullptr;
}

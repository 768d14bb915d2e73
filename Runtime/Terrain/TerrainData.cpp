#include "Runtime/Terrain/TerrainData.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainMessages.h"

#include <cstdarg>
#include <cstdio>

ClassRecord g_TerrainDataClassRecord;

namespace
{
const int32_t kTerrainDataClassID = 156;

// Set while DestroyAllTerrainData runs: shutdown destroys the data without preparing it, so no
// user hears 256 then.
constinit bool g_DestroyingAllTerrainData = false;

int32_t UserID(const Object* user)
{
    return user != nullptr ? user->GetInstanceID() : 0;
}

// The first element not less than the id.
size_t LowerBound(const dynamic_array<int32_t>& users, int32_t id)
{
    size_t low = 0;
    size_t high = users.size();
    while (low < high)
    {
        const size_t middle = low + (high - low) / 2;
        if (users[middle] < id)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// The user game objects that still resolve, from a copy of the ids: a handler may add or remove
// users while the walk runs. A user absent from memory is read from its file, unless loadAbsent is
// false, when it is skipped.
template<class Visit>
void ForEachUser(const TerrainData& data, bool loadAbsent, const Visit& visit)
{
    dynamic_array<int32_t> ids(data.m_Users);
    const InstanceIDMap* loaded = GetInstanceIDMap();
    for (int32_t id : ids)
    {
        if (id == 0)
            continue;
        Object* object = loadAbsent ? Object::FindByInstanceID(id) : loaded != nullptr ? loaded->Find(id) : nullptr;
        if (object == nullptr || !object->IsDerivedFrom(g_GameObjectClassRecord))
            continue;
        visit(*static_cast<GameObject*>(object));
    }
}

void NotifyUsers(TerrainData& data, int flags, bool loadAbsent)
{
    ForEachUser(data, loadAbsent, [flags](GameObject& gameObject) {
        if (Terrain* terrain = FindTerrainComponent(gameObject))
            terrain->OnTerrainDataChanged(flags);
        MessageData parameter = MessageData::FromInt(flags);
        gameObject.DeliverMessage(kOnTerrainChanged, parameter);
    });
}

void AddDestroyAllEntry()
{
    GetEngineCallbackLists().cleanupEngineObjects.Register(&DestroyAllTerrainData);
}

void RemoveDestroyAllEntry()
{
    GetEngineCallbackLists().cleanupEngineObjects.Unregister(&DestroyAllTerrainData);
}

void LogTerrainMessage(uint32_t mode, int contextInstanceID, const char* format, va_list arguments)
{
    char message[1024];
    vsnprintf(message, sizeof(message), format, arguments);
    EmitLogMessage(message, 0, "", 0, mode, contextInstanceID, 0, 0);
}
} // namespace

void LogTerrainError(int contextInstanceID, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    LogTerrainMessage(kLogModeError, contextInstanceID, format, arguments);
    va_end(arguments);
}

void LogTerrainWarning(int contextInstanceID, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    LogTerrainMessage(kLogModeWarning, contextInstanceID, format, arguments);
    va_end(arguments);
}

TerrainData::TerrainData(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_SplatDatabase(this), m_TreeDatabase(this), m_DetailDatabase(this, &m_TreeDatabase),
      m_Heightmap(this), m_Users(kMemTerrain)
{
}

TerrainData::~TerrainData()
{
    m_Users.free_memory();
}

const ClassRecord* TerrainData::GetClassRecord() const
{
    return &g_TerrainDataClassRecord;
}

void TerrainData::RegisterClass(TypeRegistry& registry)
{
    if (registry.FindByID(kTerrainDataClassID) != nullptr)
        return;
    ::RegisterClass(registry, ClassRegistration{&g_NamedObjectClassRecord, &ObjectFactory<TerrainData>, "TerrainData", "",
                                                kTerrainDataClassID, static_cast<int32_t>(sizeof(TerrainData)),
                                                kClassRecordUnnumbered, 0, false, false, false, false, false,
                                                &g_TerrainDataClassRecord, &AddDestroyAllEntry, nullptr,
                                                &RemoveDestroyAllEntry});
}

void TerrainData::PrepareForDestruction()
{
    if (g_DestroyingAllTerrainData)
        return;
    // Destruction runs under the object mutex: reading an absent user from its file here would take
    // the persistent manager's locks after it, against the order the loading thread takes them in
    // (a deadlock when both run at once), and a user not in memory holds nothing of this data.
    NotifyUsers(*this, kTerrainChangedWillBeDestroyed, false);
    SplatDatabaseDestroyBasemaps(m_SplatDatabase);
    m_TreeDatabase.DestroyPrototypeMaterials();
    m_DetailDatabase.DestroyAtlas();
}

void TerrainData::AfterLoad(int32_t mode)
{
    NamedObject::AfterLoad(mode);
    SplatDatabaseAfterLoad(m_SplatDatabase);
    m_DetailDatabase.RefreshPrototypes();
    m_TreeDatabase.RefreshPrototypes();
    TerrainDataNotifyUsers(*this, kTerrainChangedFlushEverythingImmediately);
    HeightmapInitPhysics(m_Heightmap);
}

void TerrainData::AfterLoadThreaded()
{
    SplatDatabaseRecalculateBasemapThreaded(m_SplatDatabase);
    m_DetailDatabase.PreloadAtlas();
}

void TerrainData::CheckConsistency()
{
    NamedObject::CheckConsistency();
    HeightmapCheckConsistency(m_Heightmap);
    m_TreeDatabase.ValidateTrees();
    m_DetailDatabase.RemoveInvalidLayers();
}

template<class TransferFunction>
void TerrainData::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_SplatDatabase, "m_SplatDatabase", kMetaFlagHidden);
    transfer.Transfer(m_DetailDatabase, "m_DetailDatabase", kMetaFlagHidden);
    transfer.Transfer(m_Heightmap, "m_Heightmap", kMetaFlagHidden);
}

IMPLEMENT_OBJECT_SERIALIZE(TerrainData);

// The name holds no reference: only the three databases are walked, each under meta flag 1.
void TerrainData::SerializeRemap(PPtrRemapper& transfer)
{
    transfer.Transfer(m_SplatDatabase, "m_SplatDatabase", kMetaFlagHidden);
    transfer.Transfer(m_DetailDatabase, "m_DetailDatabase", kMetaFlagHidden);
    transfer.Transfer(m_Heightmap, "m_Heightmap", kMetaFlagHidden);
}

bool TerrainDataHasUser(const TerrainData& data, const Object* user)
{
    const int32_t id = UserID(user);
    const size_t position = LowerBound(data.m_Users, id);
    return position < data.m_Users.size() && data.m_Users[position] == id;
}

void TerrainDataAddUser(TerrainData& data, const Object* user)
{
    const int32_t id = UserID(user);
    const size_t position = LowerBound(data.m_Users, id);
    if (position < data.m_Users.size() && data.m_Users[position] == id)
        return;
    data.m_Users.insert(data.m_Users.begin() + position, id);
}

void TerrainDataRemoveUser(TerrainData& data, const Object* user)
{
    const int32_t id = UserID(user);
    const size_t position = LowerBound(data.m_Users, id);
    if (position < data.m_Users.size() && data.m_Users[position] == id)
        data.m_Users.erase(data.m_Users.begin() + position);
}

void TerrainDataNotifyUsers(TerrainData& data, int flags)
{
    NotifyUsers(data, flags, true);
}

void TerrainDataNotifyTreeInstanceChanged(TerrainData& data, int index)
{
    ForEachUser(data, true, [index](GameObject& gameObject) {
        if (Terrain* terrain = FindTerrainComponent(gameObject))
            terrain->OnTreeInstanceChanged(index);
        MessageData parameter = MessageData::FromInt(kTerrainChangedTreeInstances);
        gameObject.DeliverMessage(kOnTerrainChanged, parameter);
    });
}

void TerrainDataSetLightmapIndexOnUsers(TerrainData& data, int index)
{
    ForEachUser(data, true, [index](GameObject& gameObject) {
        if (Terrain* terrain = FindTerrainComponent(gameObject))
            terrain->SetLightmapIndex(index, 0);
    });
}

void DestroyAllTerrainData()
{
    dynamic_array<Object*> all(kMemTempAlloc);
    CollectObjectsOfType(&g_TerrainDataClassRecord, all, false);
    g_DestroyingAllTerrainData = true;
    for (Object* object : all)
        DestroyObjectLocked(object);
    g_DestroyingAllTerrainData = false;
}

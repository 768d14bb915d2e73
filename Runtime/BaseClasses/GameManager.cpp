#include "Runtime/BaseClasses/GameManager.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/StringUtilities.h"

// Tools and the player shell match these texts; the line breaks are part of them.
const char* const kFailedToLoadGlobalManagerFormat =
    "Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or built with mismatching\r\n"
    "editor and platform support versions.";
const char* const kPreloadDataMissingMessage = "PreloadData is missing. It should always be there.";
const char* const kLoadingGameManagerAssetsFailedMessage = "PlayerInitEngineGraphics: Loading game manager assets failed";

namespace
{
constinit GlobalManagerTable g_ManagerTable = {};
constexpr bool kPlayingFlag = true;

// The class of each slot, by registered name.
constexpr const char* kManagerSlotClassNames[kManagerSlotCount] = {
    "PlayerSettings", "InputManager", "TagManager", "AudioManager", "ScriptMapper", "MonoManager",
    "GraphicsSettings", "TimeManager", "DelayedCallManager", "PhysicsManager", "BuildSettings",
    "QualitySettings", "ResourceManager", "NetworkManager", "MasterServerInterface", "NavMeshProjectSettings",
    "Physics2DSettings", "ZanthAdsManager", "ClusterInputManager", "RuntimeInitializeOnLoadManager",
    "CloudWebServicesManager", "ZanthAnalyticsManager", "ZanthConnectSettings", "CrashReportManager",
    "OcclusionCullingSettings", "RenderSettings", "LightmapSettings", "NavMeshSettings",
};

// The order in which the slot classes are looked up: the global managers without the start-up
// stage-1 tail, the level managers, then the rest.
constexpr int kSlotClassBindingOrder[kManagerSlotCount] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 24, 25, 26, 27, 19, 20, 21, 22, 23,
};

// Stage 1 loads the managers that start-up needs before anything else, in this order.
constexpr int kFirstStageSlots[] = {
    kPlayerSettingsSlot, kInputManagerSlot, kBuildSettingsSlot, kGraphicsSettingsSlot, kQualitySettingsSlot,
    kRuntimeInitializeOnLoadManagerSlot,
};

// The object with the local file id in the file: from memory, else read from its file; null when
// the file has none.
Object* ResolveManagerFileObject(const char* path, int64_t localID)
{
    PersistentObjectManager* manager = GetPersistentObjectManager();
    int32_t instanceID = manager != nullptr ? manager->InstanceIDFromPathAndFileID(path, localID) : 0;
    return instanceID != 0 ? ReadObjectByInstanceID(instanceID) : nullptr;
}

bool HoldsManagerSlotClass(const Object* object, const ClassRecord* slotClass)
{
    return object != nullptr && slotClass != nullptr && object->IsDerivedFrom(*slotClass);
}
}

GameManager::GameManager(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode)
{
}

GameManager::~GameManager()
{
}

void GameManager::PrepareForDestruction()
{
    ClearGlobalManagerSlots(this);
}

const ClassRecord* GameManager::GetClassRecord() const
{
    return &g_GameManagerClassRecord;
}

LevelGameManager::LevelGameManager(MemoryLabel label, ObjectCreationMode mode) : GameManager(label, mode)
{
}

LevelGameManager::~LevelGameManager()
{
}

const ClassRecord* LevelGameManager::GetClassRecord() const
{
    return &g_LevelGameManagerClassRecord;
}

template<class TransferFunction>
void LevelGameManager::Transfer(TransferFunction& transfer)
{
    Object::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(LevelGameManager);

GlobalGameManager::GlobalGameManager(MemoryLabel label, ObjectCreationMode mode) : GameManager(label, mode)
{
}

GlobalGameManager::~GlobalGameManager()
{
}

const ClassRecord* GlobalGameManager::GetClassRecord() const
{
    return &g_GlobalGameManagerClassRecord;
}

template<class TransferFunction>
void GlobalGameManager::Transfer(TransferFunction& transfer)
{
    Object::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(GlobalGameManager);

Object* GetGlobalManager(int slot)
{
    return g_ManagerTable.managers[slot];
}

Object* GetGlobalManagerOrNull(int slot)
{
    return g_ManagerTable.managers[slot];
}

Object* GetGlobalManagerIfLoaded(int slot)
{
    return g_ManagerTable.managers[slot];
}

bool HasGlobalManager(int slot)
{
    return g_ManagerTable.managers[slot] != nullptr;
}

void SetGlobalManager(int slot, Object* manager)
{
    g_ManagerTable.managers[slot] = manager;
}

GlobalManagerTable& GetManagerTable()
{
    return g_ManagerTable;
}

void ClearGlobalManagerSlots(Object* manager)
{
    for (int slot = 0; slot < kManagerSlotCount; ++slot)
    {
        if (g_ManagerTable.managers[slot] == manager)
            g_ManagerTable.managers[slot] = nullptr;
    }
}

void BindManagerSlotClasses()
{
    for (const ClassRecord*& slotClass : g_ManagerTable.slotClasses)
        slotClass = nullptr;
    TypeRegistry* registry = GetTypeRegistry();
    if (registry == nullptr)
        return;
    for (int slot : kSlotClassBindingOrder)
        g_ManagerTable.slotClasses[slot] = registry->FindByName(kManagerSlotClassNames[slot], false);
}

std::string LoadGlobalGameManagers(const char* managersFile)
{
    for (int slot : kFirstStageSlots)
    {
        Object* manager = ResolveManagerFileObject(managersFile, slot + 1);
        SetGlobalManager(slot, manager);
        // A slot whose class is not registered cannot hold its manager either.
        if (!HoldsManagerSlotClass(manager, g_ManagerTable.slotClasses[slot]))
            return FormatString(kFailedToLoadGlobalManagerFormat, kManagerSlotClassNames[slot], slot);
    }
    return std::string();
}

std::string LoadRemainingGlobalGameManagers(const char* managersFile, const char* assetsFile, uint32_t slotMask)
{
    for (int slot = 0; slot < kGlobalManagerSlotCount; ++slot)
    {
        const ClassRecord* slotClass = g_ManagerTable.slotClasses[slot];
        if ((slotMask & (1u << slot)) == 0 || slotClass == nullptr)
            continue;
        // An object of another class at the slot's local id would be used as the slot's manager by
        // every accessor; the slot stays empty instead, as for a missing manager.
        Object* manager = ResolveManagerFileObject(managersFile, slot + 1);
        SetGlobalManager(slot, HoldsManagerSlotClass(manager, slotClass) ? manager : nullptr);
    }

    Object* preload = ResolveManagerFileObject(assetsFile, 1);
    if (preload == nullptr || !preload->IsDerivedFrom(g_PreloadDataClassRecord))
        return kPreloadDataMissingMessage;

    PersistentObjectManager* manager = GetPersistentObjectManager();
    if (manager == nullptr || manager->LoadFileSynchronously(assetsFile) == kLoadFileFailed)
        return kLoadingGameManagerAssetsFailedMessage;
    return std::string();
}

bool GetPlayingFlag()
{
    return kPlayingFlag;
}

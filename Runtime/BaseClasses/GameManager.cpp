#include "Runtime/BaseClasses/GameManager.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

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

const char* GetManagerSlotClassName(int slot)
{
    return slot >= 0 && slot < kManagerSlotCount ? kManagerSlotClassNames[slot] : "";
}

bool GetPlayingFlag()
{
    return kPlayingFlag;
}

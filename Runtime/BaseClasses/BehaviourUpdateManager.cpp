#include "Runtime/BaseClasses/BehaviourUpdateManager.h"

#include "Runtime/Allocator/MemoryManager.h"

namespace
{
constinit BehaviourUpdateManager* g_BehaviourUpdateManagers[kBehaviourUpdateManagerSlotCount] = {};
}

BehaviourUpdateManager::~BehaviourUpdateManager()
{
}

BehaviourUpdateManager* GetBehaviourUpdateManager(int slot)
{
    if (slot < 0 || slot >= kBehaviourUpdateManagerSlotCount)
        return nullptr;
    return g_BehaviourUpdateManagers[slot];
}

void SetBehaviourUpdateManager(int slot, BehaviourUpdateManager* manager)
{
    if (slot < 0 || slot >= kBehaviourUpdateManagerSlotCount)
        return;
    g_BehaviourUpdateManagers[slot] = manager;
}

BehaviourUpdateManager* GetUpdateBehaviourManager()
{
    return g_BehaviourUpdateManagers[kUpdateBehaviourManagerSlot];
}

BehaviourUpdateManager* GetFixedUpdateBehaviourManager()
{
    return g_BehaviourUpdateManagers[kFixedUpdateBehaviourManagerSlot];
}

BehaviourUpdateManager* GetLateUpdateBehaviourManager()
{
    return g_BehaviourUpdateManagers[kLateUpdateBehaviourManagerSlot];
}

void CleanupBehaviourClass()
{
    for (BehaviourUpdateManager*& manager : g_BehaviourUpdateManagers)
    {
        if (manager == nullptr)
            continue;
        // The slot is emptied too: a later lookup or a second clean-up must not find the freed
        // manager.
        BehaviourUpdateManager* destroyed = manager;
        manager = nullptr;
        ZANTH_DELETE(destroyed, kMemBaseObject);
    }
}

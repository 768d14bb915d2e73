#include "Runtime/Serialize/Persistent/GameManagerLoading.h"

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Utilities/StringUtilities.h"

// Tools and the player shell match these texts; the line breaks are part of them.
const char* const kFailedToLoadGlobalManagerFormat =
    "Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or built with mismatching\r\n"
    "editor and platform support versions.";
const char* const kPreloadDataMissingMessage = "PreloadData is missing. It should always be there.";
const char* const kLoadingGameManagerAssetsFailedMessage = "PlayerInitEngineGraphics: Loading game manager assets failed";
const char* const kAbsentGlobalManagerFormat = "The global game managers hold no %s: it runs at its reset values.";

namespace
{
constinit PreloadDataAssetsFunction g_PreloadDataAssets = nullptr;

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
} // namespace

void SetPreloadDataAssetsFunction(PreloadDataAssetsFunction function)
{
    g_PreloadDataAssets = function;
}

std::string LoadGlobalGameManagers(const char* managersFile)
{
    const GlobalManagerTable& table = GetManagerTable();
    for (int slot : kFirstStageSlots)
    {
        Object* manager = ResolveManagerFileObject(managersFile, slot + 1);
        SetGlobalManager(slot, manager);
        // A slot whose class is not registered cannot hold its manager either.
        if (!HoldsManagerSlotClass(manager, table.slotClasses[slot]))
            return FormatString(kFailedToLoadGlobalManagerFormat, GetManagerSlotClassName(slot), slot);
    }
    return std::string();
}

std::string LoadRemainingGlobalGameManagers(const char* managersFile, const char* assetsFile, uint32_t slotMask)
{
    const GlobalManagerTable& table = GetManagerTable();
    for (int slot = 0; slot < kGlobalManagerSlotCount; ++slot)
    {
        const ClassRecord* slotClass = table.slotClasses[slot];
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
    if (manager != nullptr && g_PreloadDataAssets != nullptr)
    {
        dynamic_array<int32_t> assets(kMemTempAlloc);
        g_PreloadDataAssets(*preload, assets);
        LoadProgress progress(kMemSerialization);
        manager->LoadObjectsByInstanceID(assets.data(), static_cast<int32_t>(assets.size()), progress);
        manager->IntegrateAllPending();
    }
    if (manager == nullptr || manager->LoadFileSynchronously(assetsFile) == kLoadFileFailed)
        return kLoadingGameManagerAssetsFailedMessage;
    return std::string();
}

void ProduceAbsentGlobalManagers(const int* slots, int slotCount)
{
    const GlobalManagerTable& table = GetManagerTable();
    for (int i = 0; i < slotCount; ++i)
    {
        const int slot = slots[i];
        const ClassRecord* slotClass = slot >= 0 && slot < kGlobalManagerSlotCount ? table.slotClasses[slot] : nullptr;
        if (slotClass == nullptr || GetGlobalManagerOrNull(slot) != nullptr)
            continue;
        Object* manager = Object::CreateByFactory(slotClass, 0, kMemBaseObject, kCreateAndRegister);
        if (manager == nullptr)
            continue;
        // In its slot before it wakes: a manager's wake-up applies itself only as the slot's own.
        SetGlobalManager(slot, manager);
        manager->ResetToDefaults();
        manager->PostReset();
        manager->AfterLoad(kAfterLoadCreatedByCode);
        const std::string warning = FormatString(kAbsentGlobalManagerFormat, GetManagerSlotClassName(slot));
        EmitLogMessage(warning.c_str(), 0, "", 0, kLogModeWarning, 0, 0, 0);
    }
}

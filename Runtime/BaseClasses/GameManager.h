#pragma once
// The game managers: project-wide settings and services (player settings, input, tags and layers,
// time, delayed calls and the rest), one engine object per class, reached in constant time through
// the global manager table of 28 slots. Slots 0 to 23 hold the global managers, read from the data
// folder's "globalgamemanagers" (slot n is the object with local file id n + 1); slots 24 to 27 hold
// the level managers of the active scene. Each subsystem reads its own slot through an accessor
// (GetTimeManager reads slot 7).
//
// Main thread only: the table has no lock.

#include "Runtime/BaseClasses/Object.h"

#include <cstdint>
#include <string>

// The slots of the global manager table.
enum ManagerSlot : int
{
    kPlayerSettingsSlot = 0,
    kInputManagerSlot = 1,
    kTagManagerSlot = 2,
    kAudioManagerSlot = 3,
    kScriptMapperSlot = 4,
    kMonoManagerSlot = 5,
    kGraphicsSettingsSlot = 6,
    kTimeManagerSlot = 7,
    kDelayedCallManagerSlot = 8,
    kPhysicsManagerSlot = 9,
    kBuildSettingsSlot = 10,
    kQualitySettingsSlot = 11,
    kResourceManagerSlot = 12,
    kNetworkManagerSlot = 13,
    kMasterServerInterfaceSlot = 14,
    kNavMeshProjectSettingsSlot = 15,
    kPhysics2DSettingsSlot = 16,
    kZanthAdsManagerSlot = 17,
    kClusterInputManagerSlot = 18,
    kRuntimeInitializeOnLoadManagerSlot = 19,
    kCloudWebServicesManagerSlot = 20,
    kZanthAnalyticsManagerSlot = 21,
    kZanthConnectSettingsSlot = 22,
    kCrashReportManagerSlot = 23,
    kOcclusionCullingSettingsSlot = 24,
    kRenderSettingsSlot = 25,
    kLightmapSettingsSlot = 26,
    kNavMeshSettingsSlot = 27,

    kGlobalManagerSlotCount = 24,
    kManagerSlotCount = 28,
};

// Managers and slot classes side by side, so that entry 28 + n is the class record of slot n.
struct GlobalManagerTable
{
    Object* managers[kManagerSlotCount];
    const ClassRecord* slotClasses[kManagerSlotCount];
};

// The abstract base of every manager. Destroying a manager clears every slot that holds it.
class GameManager : public Object
{
public:
    GameManager(MemoryLabel label, ObjectCreationMode mode);
    ~GameManager() override;

    // Managers that override it call it at the end of their own.
    void PrepareForDestruction() override;
    const ClassRecord* GetClassRecord() const override;
    // A manager's name is its class name.
    const char* GetName() const override { return GetClassName(); }

    // True by default; nothing in the player acts on it.
    virtual bool IsUsed() const { return true; }
    // Called by the quit sequence on the managers of slots 13 and 14.
    virtual void ApplicationQuit() {}
    // Called each frame while the world plays, on the managers of slots 13 and 14.
    virtual void ManagerUpdate() {}
};

// Base of the managers stored in a scene (slots 24 to 27). Its stored form is an empty "Base"
// typed "LevelGameManager"; derived managers add only their own fields.
class LevelGameManager : public GameManager
{
public:
    LevelGameManager(MemoryLabel label, ObjectCreationMode mode);
    ~LevelGameManager() override;
    const ClassRecord* GetClassRecord() const override;

    DECLARE_OBJECT_SERIALIZE();
};

// Base of the managers stored in "globalgamemanagers" (slots 0 to 23).
class GlobalGameManager : public GameManager
{
public:
    GlobalGameManager(MemoryLabel label, ObjectCreationMode mode);
    ~GlobalGameManager() override;
    const ClassRecord* GetClassRecord() const override;

    DECLARE_OBJECT_SERIALIZE();
};

// The slot's manager, or null. The three getters are the same and none checks the slot number:
// valid slots are 0 to 27.
Object* GetGlobalManager(int slot);
Object* GetGlobalManagerOrNull(int slot);
Object* GetGlobalManagerIfLoaded(int slot);
bool HasGlobalManager(int slot);
// Null is allowed.
void SetGlobalManager(int slot, Object* manager);
GlobalManagerTable& GetManagerTable();
// Sets every slot that holds the manager to null.
void ClearGlobalManagerSlots(Object* manager);
// Fills the slot classes from their class names; an unregistered name leaves its slot class null.
// Run by engine initialisation once the message table exists.
void BindManagerSlotClasses();

// The registered class name of the slot's manager; empty outside 0-27.
const char* GetManagerSlotClassName(int slot);

// True in the player: nothing changes it.
bool GetPlayingFlag();


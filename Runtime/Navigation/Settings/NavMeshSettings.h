#pragma once
// NavMeshSettings (class 196): the scene manager of slot 27 that names the scene's navigation mesh
// asset. Its class initialisation creates the navigation runtime and hooks the scene moments into
// it: a loaded scene registers its asset under the scene's handle (once its managers are installed,
// before its objects wake; an additive scene's own settings are found among the objects its load
// created, since the slot keeps the first scene's), an unloaded scene removes its registrations,
// and the unused-asset pass keeps every loaded surface's asset alive. Main thread.

#include "Runtime/BaseClasses/GameManager.h"

#include <cstdint>

class LoadedObjectQueue;
class NavMeshData;

extern ClassRecord g_NavMeshSettingsClassRecord;

class NavMeshSettings : public LevelGameManager
{
public:
    NavMeshSettings(MemoryLabel label, ObjectCreationMode mode);
    ~NavMeshSettings() override;
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;
    // LevelGameManager's fields, then "m_NavMeshData".
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;
    // A scene's settings count as used only while they name an object.
    bool IsUsed() const override;
    // False for no id and for an id that names no object in memory or in its file.
    bool HasNavMeshData() const;

    // The runtime and the scene callbacks; cleanup removes both.
    static void InitializeClass();
    static void CleanupClass();

    int32_t GetNavMeshDataInstanceID() const { return m_NavMeshData; }
    void SetNavMeshDataInstanceID(int32_t instanceID) { m_NavMeshData = instanceID; }
    // The asset in memory, else loaded by its id; null when none or not navigation data.
    NavMeshData* GetNavMeshData() const;

private:
    int32_t m_NavMeshData;
};

// The settings of slot 27, or null.
NavMeshSettings* GetNavMeshSettingsOrNull();

// The scene moments, exposed for the tests that drive them without a scene manager. An additive
// load (modes 1 and 5) registers the data of the first scene settings among the created objects,
// any other the data of the settings in slot 27.
void NavMeshSettingsSceneLoaded(int32_t sceneHandle, const LoadedObjectQueue* objects, int loadMode);
void NavMeshSettingsSceneUnloaded(int32_t sceneHandle);

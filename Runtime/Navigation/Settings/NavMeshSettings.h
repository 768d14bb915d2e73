#pragma once
// NavMeshSettings (class 196): the scene manager of slot 27 that names the scene's navigation mesh
// asset. Its class initialisation creates the navigation runtime and hooks the scene moments into
// it: a loaded scene registers its asset under the scene's handle (once its managers are installed,
// before its objects wake), an unloaded scene removes its
// registrations, and the unused-asset pass keeps every loaded surface's asset alive. Main thread.

#include "Runtime/BaseClasses/GameManager.h"

#include <cstdint>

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

// The scene moments, exposed for the tests that drive them without a scene manager.
void NavMeshSettingsSceneLoaded(int32_t sceneHandle);
void NavMeshSettingsSceneUnloaded(int32_t sceneHandle);

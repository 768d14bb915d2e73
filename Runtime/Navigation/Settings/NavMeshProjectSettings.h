#pragma once
// NavMeshProjectSettings (class 126): the project manager of slot 15 with the cost of each of the
// 32 navigation areas, every one 1 until set. A changed cost reaches the crowd's agents through the
// navigation runtime. Main thread.

#include "Runtime/BaseClasses/GameManager.h"

#include <cstdint>

extern ClassRecord g_NavMeshProjectSettingsClassRecord;

class NavMeshProjectSettings : public GlobalGameManager
{
public:
    enum
    {
        kAreaCount = 32,
    };

    NavMeshProjectSettings(MemoryLabel label, ObjectCreationMode mode);
    ~NavMeshProjectSettings() override;
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    const ClassRecord* GetClassRecord() const override;

    // An index above 31 logs "Index out of bounds" and answers 0.
    float GetAreaCost(uint32_t area) const;
    // An index above 31 logs "Index out of bounds" and stores nothing.
    void SetAreaCost(uint32_t area, float cost);

private:
    float m_AreaCosts[kAreaCount];
};

// The manager of slot 15, or null.
NavMeshProjectSettings* GetNavMeshProjectSettings();

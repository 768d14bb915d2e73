#include "Runtime/Navigation/Settings/NavMeshProjectSettings.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Navigation/NavigationMessages.h"
#include "Runtime/Navigation/NavigationRuntime.h"

#include <new>

constinit ClassRecord g_NavMeshProjectSettingsClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                             kClassRecordUnnumbered, 0, false, false, false, false, false};

NavMeshProjectSettings::NavMeshProjectSettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    for (float& cost : m_AreaCosts)
        cost = 1.0f;
}

NavMeshProjectSettings::~NavMeshProjectSettings() = default;

Object* NavMeshProjectSettings::Produce(MemoryLabel label, ObjectCreationMode mode)
{
    void* storage = NewWithLabel(sizeof(NavMeshProjectSettings), label, 16, __FILE__, __LINE__);
    if (storage == nullptr)
        return nullptr;
    return new (storage) NavMeshProjectSettings(label, mode);
}

const ClassRecord* NavMeshProjectSettings::GetClassRecord() const
{
    return &g_NavMeshProjectSettingsClassRecord;
}

float NavMeshProjectSettings::GetAreaCost(uint32_t area) const
{
    if (area >= kAreaCount)
    {
        EmitLogMessage(kIndexOutOfBoundsMessage, 0, "", 0, kLogModeError, 0, 0, 0);
        return 0.0f;
    }
    return m_AreaCosts[area];
}

void NavMeshProjectSettings::SetAreaCost(uint32_t area, float cost)
{
    if (area >= kAreaCount)
    {
        EmitLogMessage(kIndexOutOfBoundsMessage, 0, "", 0, kLogModeError, 0, 0, 0);
        return;
    }
    m_AreaCosts[area] = cost;
    if (NavigationRuntime* runtime = GetNavigationRuntime())
        runtime->SetAreaCost(static_cast<int32_t>(area), cost);
}

NavMeshProjectSettings* GetNavMeshProjectSettings()
{
    Object* manager = GetGlobalManagerOrNull(kNavMeshProjectSettingsSlot);
    return manager != nullptr && manager->IsDerivedFrom(g_NavMeshProjectSettingsClassRecord)
               ? static_cast<NavMeshProjectSettings*>(manager)
               : nullptr;
}

#include "Runtime/Navigation/Settings/NavMeshProjectSettings.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Navigation/NavigationMessages.h"
#include "Runtime/Navigation/NavigationRuntime.h"

#include <cstring>
#include <new>
#include <type_traits>

constinit ClassRecord g_NavMeshProjectSettingsClassRecord = {nullptr, nullptr, "[UNREGISTERED]", "", -1, -1,
                                                             kClassRecordUnnumbered, 0, false, false, false, false, false};

namespace NavMeshProjectSettingsDetail
{
struct DefaultArea
{
    const char* name;
    float cost;
};
constexpr DefaultArea kDefaultAreas[] = {{"Walkable", 1.0f}, {"Not Walkable", 1.0f}, {"Jump", 2.0f}};

constexpr char kObsoleteFirstAreaName[] = "Default";
constexpr char kFirstAreaName[] = "Walkable";
} // namespace NavMeshProjectSettingsDetail

using namespace NavMeshProjectSettingsDetail;

NavMeshProjectSettings::NavMeshProjectSettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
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

void NavMeshProjectSettings::ResetToDefaults()
{
    for (NavMeshAreaData& area : m_Areas)
        area.cost = 1.0f;
    for (size_t i = 0; i < std::size(kDefaultAreas); ++i)
    {
        m_Areas[i].name = kDefaultAreas[i].name;
        m_Areas[i].cost = kDefaultAreas[i].cost;
    }
}

template<class TransferFunction>
void NavMeshProjectSettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(2);
    dynamic_array<NavMeshAreaData> areas(kMemTempAlloc);
    areas.resize(kAreaCount);
    for (int i = 0; i < kAreaCount; ++i)
        areas[i] = m_Areas[i];
    transfer.Transfer(areas, "areas");
    if constexpr (TransferFunction::kIsReading)
    {
        bool stored = true;
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
            stored = transfer.DidReadLastField();
        // A shorter stored list leaves the areas it does not reach as they were.
        if (stored)
        {
            for (size_t i = 0; i < areas.size() && i < size_t(kAreaCount); ++i)
                m_Areas[i] = areas[i];
        }
    }
    // The first area was once called "Default"; every kind hands it on under its present name.
    if (strcmp(m_Areas[0].name.c_str(), kObsoleteFirstAreaName) == 0)
        m_Areas[0].name = kFirstAreaName;
}

IMPLEMENT_OBJECT_SERIALIZE(NavMeshProjectSettings);

float NavMeshProjectSettings::GetAreaCost(uint32_t area) const
{
    if (area >= kAreaCount)
    {
        EmitLogMessage(kIndexOutOfBoundsMessage, 0, "", 0, kLogModeError, 0, 0, 0);
        return 0.0f;
    }
    return m_Areas[area].cost;
}

void NavMeshProjectSettings::SetAreaCost(uint32_t area, float cost)
{
    if (area >= kAreaCount)
    {
        EmitLogMessage(kIndexOutOfBoundsMessage, 0, "", 0, kLogModeError, 0, 0, 0);
        return;
    }
    m_Areas[area].cost = cost;
    if (NavigationRuntime* runtime = GetNavigationRuntime())
        runtime->SetAreaCost(static_cast<int32_t>(area), cost);
}

int32_t NavMeshProjectSettings::GetAreaFromName(const char* name) const
{
    const size_t length = strlen(name);
    for (int32_t i = 0; i < kAreaCount; ++i)
    {
        const InlineString& areaName = m_Areas[i].name;
        if (areaName.size() == length && memcmp(areaName.c_str(), name, length) == 0)
            return i;
    }
    if (strcmp(name, kObsoleteFirstAreaName) == 0)
    {
        EmitLogMessage(kObsoleteDefaultAreaNameMessage, 0, "", 0, kLogModeWarning, 0, 0, 0);
        return 0;
    }
    return -1;
}

dynamic_array<InlineString> NavMeshProjectSettings::GetAreaNames() const
{
    dynamic_array<InlineString> names(kMemDynamicArray);
    for (const NavMeshAreaData& area : m_Areas)
    {
        if (!area.name.empty())
            names.push_back(area.name);
    }
    return names;
}

NavMeshProjectSettings* GetNavMeshProjectSettings()
{
    Object* manager = GetGlobalManagerOrNull(kNavMeshProjectSettingsSlot);
    return manager != nullptr && manager->IsDerivedFrom(g_NavMeshProjectSettingsClassRecord)
               ? static_cast<NavMeshProjectSettings*>(manager)
               : nullptr;
}

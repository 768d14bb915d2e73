#pragma once
// NavMeshProjectSettings (class 126): the project manager of slot 15 with the name and cost of each
// of the 32 navigation areas. Path searches and new crowd agents start from these costs; a changed
// cost reaches the crowd's agents through the navigation runtime. Names change only by reading
// stored data. Main thread.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

extern ClassRecord g_NavMeshProjectSettingsClassRecord;

// One area of the table as it is stored.
struct NavMeshAreaData
{
    InlineString name;
    float cost = 1.0f;

    static const char* GetTypeName() { return "NavMeshAreaData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(cost, "cost");
    }
};

// A stored entry takes at least its name's length and its cost, which bounds a stored count.
template<>
struct SerializeTraits<NavMeshAreaData>
{
    static const char* GetTypeName() { return NavMeshAreaData::GetTypeName(); }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 8;

    template<class TransferFunction>
    static void Transfer(NavMeshAreaData& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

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
    // "Walkable", "Not Walkable" and "Jump" (cost 2) in the first three areas, every cost 1 else.
    void ResetToDefaults() override;
    // Version 2: "areas", a list of 32 NavMeshAreaData. Reads take the first 32 stored entries,
    // and an entry 0 named "Default" is renamed "Walkable" by every kind.
    DECLARE_OBJECT_SERIALIZE();

    // An index above 31 logs "Index out of bounds" and answers 0.
    float GetAreaCost(uint32_t area) const;
    // An index above 31 logs "Index out of bounds" and stores nothing.
    void SetAreaCost(uint32_t area, float cost);
    // The first area whose name equals the given one byte for byte; "Default" answers 0 with a
    // warning when no area has that name; -1 else.
    int32_t GetAreaFromName(const char* name) const;
    // The names that are not empty, in area order.
    dynamic_array<InlineString> GetAreaNames() const;

private:
    NavMeshAreaData m_Areas[kAreaCount];
};

// The manager of slot 15, or null.
NavMeshProjectSettings* GetNavMeshProjectSettings();

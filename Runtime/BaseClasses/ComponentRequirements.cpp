#include "Runtime/BaseClasses/ComponentRequirements.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Utilities/OpenHashMap.h"

#include <algorithm>
#include <climits>

namespace
{
// Class ids may be any int, -1 included: the two sentinels are values no class takes.
const int32_t kRequirementEmptyKey = INT32_MIN;
const int32_t kRequirementDeletedKey = INT32_MIN + 1;

// The sets live in blocks of their own, so a reference handed out survives the table's rebuilds.
typedef OpenHashMap<int32_t, ComponentClassIDSet*> ComponentClassSetTable;

struct ComponentRequirementTables
{
    ComponentRequirementTables()
        : required(kRequirementEmptyKey, kRequirementDeletedKey, kMemBaseObject),
          conflicting(kRequirementEmptyKey, kRequirementDeletedKey, kMemBaseObject),
          multiple(kMemBaseObject), built(false)
    {
    }

    ComponentClassSetTable required;
    ComponentClassSetTable conflicting;
    // Sorted, for the exact membership test.
    dynamic_array<int32_t> multiple;
    bool built;
};

ComponentRequirementTables* g_ComponentRequirementTables = nullptr;

RuntimeInitCleanupRegistrar g_ComponentRequirementTablesRegistrar(&CreateComponentRequirementTables,
                                                                  &DestroyComponentRequirementTables, 0, nullptr);

// Built-in requirements, in registration order: each row's classes require its required class.
struct RequirementRow
{
    int32_t classID;
    int32_t requiredClassID;
};
const RequirementRow kBuiltinRequirements[] = {
    {25, 4}, {33, 4}, {12, 4}, {15, 4}, {76, 4}, {198, 4}, {199, 4}, {20, 4}, {108, 4},
    {212, 4}, {54, 4}, {50, 4}, {53, 4}, {230, 4},
    {230, 50}, {247, 50},
    {133, 4}, {82, 4}, {81, 4}, {167, 4},
    // The audio filters need one of AudioBehaviour's concrete descendants.
    {169, 180}, {168, 180}, {170, 180}, {164, 180}, {165, 180}, {166, 180},
    {102, 4}, {102, 23},
    {56, 4},
    {57, 54}, {75, 54},
    {124, 20}, {92, 20},
    {122, 4},
    {223, 224},
    {183, 4}, {183, 137},
};

// Built-in conflicts as registered: PhysicsUpdateBehaviour2D and Effector2D list only their own side.
struct ConflictRow
{
    int32_t classID;
    int32_t conflictingClassID;
};
const ConflictRow kBuiltinConflicts[] = {
    {33, 102}, {33, 212},
    {102, 33},
    {23, 212},
    {212, 33}, {212, 23},
    {54, 50}, {54, 53}, {54, 230},
    {56, 50}, {56, 53}, {56, 230},
    {57, 50}, {57, 53}, {57, 230},
    {75, 50}, {75, 53}, {75, 230},
    {50, 54}, {50, 56}, {50, 57}, {50, 75},
    {53, 54}, {53, 56}, {53, 57}, {53, 75},
    {230, 54}, {230, 56}, {230, 57}, {230, 75},
    {246, 54}, {246, 56}, {246, 57},
    // Effector2D excludes itself, so a game object holds at most one effector.
    {248, 54}, {248, 56}, {248, 248},
};

// The 29 classes of which one game object may hold several components.
const int32_t kBuiltinMultipleInstanceClasses[] = {
    231, 232, 255, 256, 233, 254, 257, 234, 235, 247, 59, 138, 144, 153, 145,
    82, 191, 45, 114, 148, 65, 135, 136, 64, 58, 61, 68, 60, 70,
};

void InsertSorted(ComponentClassIDSet& set, int32_t classID)
{
    int32_t* position = std::lower_bound(set.begin(), set.end(), classID);
    if (position == set.end() || *position != classID)
        set.insert(position, classID);
}

ComponentClassIDSet& FindOrAddSet(ComponentClassSetTable& table, int32_t classID)
{
    ComponentClassSetTable::iterator found = table.find(classID);
    if (found != table.end())
        return *found->second;
    ComponentClassIDSet* set = ZANTH_NEW(ComponentClassIDSet, kMemBaseObject)(kMemBaseObject);
    table.insert(classID, set);
    return *set;
}

void FreeSets(ComponentClassSetTable& table)
{
    for (ComponentClassSetTable::iterator it = table.begin(); it != table.end(); ++it)
        ZANTH_DELETE(it->second, kMemBaseObject);
    table.clear();
}

// The class itself and every class the registry knows as derived from it; an id the registry does
// not know still gets its own entry.
void InsertIntoClassAndDescendants(ComponentClassSetTable& table, int32_t classID, int32_t entry)
{
    InsertSorted(FindOrAddSet(table, classID), entry);
    dynamic_array<const ClassRecord*> derived(kMemTempAlloc);
    CollectDerivedClassesOfID(classID, derived, false);
    for (const ClassRecord* record : derived)
    {
        if (record->classID != classID)
            InsertSorted(FindOrAddSet(table, record->classID), entry);
    }
}

// A lookup made outside the initialisation entry's span makes the containers itself.
ComponentRequirementTables& BuiltTables()
{
    if (g_ComponentRequirementTables == nullptr)
        CreateComponentRequirementTables(nullptr);
    if (!g_ComponentRequirementTables->built)
        BuildComponentRequirementTables();
    return *g_ComponentRequirementTables;
}

}

void CreateComponentRequirementTables(void*)
{
    if (g_ComponentRequirementTables == nullptr)
        g_ComponentRequirementTables = ZANTH_NEW(ComponentRequirementTables, kMemBaseObject)();
}

void DestroyComponentRequirementTables(void*)
{
    if (g_ComponentRequirementTables == nullptr)
        return;
    FreeSets(g_ComponentRequirementTables->required);
    FreeSets(g_ComponentRequirementTables->conflicting);
    ZANTH_DELETE(g_ComponentRequirementTables, kMemBaseObject);
    g_ComponentRequirementTables = nullptr;
}

void BuildComponentRequirementTables()
{
    if (g_ComponentRequirementTables == nullptr)
        return;
    ComponentRequirementTables& tables = *g_ComponentRequirementTables;
    tables.built = true;
    FreeSets(tables.required);
    FreeSets(tables.conflicting);
    tables.multiple.clear();

    for (const RequirementRow& row : kBuiltinRequirements)
        RegisterRequiredComponent(row.classID, row.requiredClassID);
    for (const ConflictRow& row : kBuiltinConflicts)
        RegisterConflictingComponent(row.classID, row.conflictingClassID);
    for (int32_t classID : kBuiltinMultipleInstanceClasses)
        InsertSorted(tables.multiple, classID);
}

void RegisterRequiredComponent(int32_t classID, int32_t requiredClassID)
{
    if (g_ComponentRequirementTables != nullptr)
        InsertIntoClassAndDescendants(g_ComponentRequirementTables->required, classID, requiredClassID);
}

void RegisterConflictingComponent(int32_t classID, int32_t conflictingClassID)
{
    if (g_ComponentRequirementTables != nullptr)
        InsertIntoClassAndDescendants(g_ComponentRequirementTables->conflicting, classID, conflictingClassID);
}

const ComponentClassIDSet& GetRequiredComponents(int32_t classID)
{
    return FindOrAddSet(BuiltTables().required, classID);
}

const ComponentClassIDSet& GetConflictingComponents(int32_t classID)
{
    return FindOrAddSet(BuiltTables().conflicting, classID);
}

bool AllowsMultipleComponents(int32_t classID)
{
    const dynamic_array<int32_t>& multiple = BuiltTables().multiple;
    return std::binary_search(multiple.begin(), multiple.end(), classID);
}

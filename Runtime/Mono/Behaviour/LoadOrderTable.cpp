#include "Runtime/Mono/Behaviour/LoadOrderTable.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ClassRecord.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"

namespace
{
constinit LoadOrderTable* g_LoadOrderTable = nullptr;

Object* Resolve(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* object = Object::FindByInstanceID(instanceID))
        return object;
    return ReadObjectByInstanceID(instanceID);
}

// A behaviour's script order, another object's class order, 0 for nothing.
int32_t OrderOfResolved(const LoadOrderTable& table, const Object* object)
{
    if (object == nullptr)
        return 0;
    if (object->IsDerivedFrom(g_MonoBehaviourClassRecord))
        return static_cast<const MonoBehaviour*>(object)->GetExecutionOrder();
    return table.GetOrder(*object->GetClassRecord());
}
}

LoadOrderTable::LoadOrderTable() : m_Entries(nullptr), m_Count(0)
{
    const TypeRegistry* registry = GetTypeRegistry();
    const uint32_t count = registry != nullptr ? registry->GetRuntimeTypeTable().count : 0;
    if (count == 0)
        return;
    m_Entries = static_cast<Entry*>(ZANTH_MALLOC(kMemDynamicArray, sizeof(Entry) * count));
    if (m_Entries == nullptr)
        return;
    m_Count = count;
    for (uint32_t i = 0; i < count; ++i)
        m_Entries[i] = Entry{kQueueNotSet, 0};
}

LoadOrderTable::~LoadOrderTable()
{
    if (m_Entries != nullptr)
        ZANTH_FREE(kMemDynamicArray, m_Entries);
}

const LoadOrderTable::Entry* LoadOrderTable::Find(const ClassRecord& record) const
{
    return record.runtimeTypeIndex < m_Count ? &m_Entries[record.runtimeTypeIndex] : nullptr;
}

int32_t LoadOrderTable::GetQueue(const ClassRecord& record, uint32_t* typeIndex) const
{
    if (typeIndex != nullptr)
        *typeIndex = record.runtimeTypeIndex;
    const Entry* entry = Find(record);
    return entry != nullptr ? entry->queue : kQueueNotSet;
}

int32_t LoadOrderTable::GetOrder(const ClassRecord& record) const
{
    const Entry* entry = Find(record);
    return entry != nullptr ? entry->order : 0;
}

void LoadOrderTable::SetEntry(const ClassRecord& record, int32_t queue, int32_t order)
{
    if (record.runtimeTypeIndex < m_Count)
        m_Entries[record.runtimeTypeIndex] = Entry{queue, order};
}

int32_t LoadOrderTable::GetObjectOrder(int32_t instanceID, const ClassRecord& record) const
{
    const Object* object = Resolve(instanceID);
    if (object == nullptr)
        return GetOrder(record);
    if (object->IsDerivedFrom(g_MonoBehaviourClassRecord))
        return static_cast<const MonoBehaviour*>(object)->GetExecutionOrder();
    return GetOrder(record);
}

bool LoadOrderTable::LessByOrder(int32_t first, int32_t second) const
{
    return OrderOfResolved(*this, Resolve(first)) < OrderOfResolved(*this, Resolve(second));
}

void CreateLoadOrderTable()
{
    if (g_LoadOrderTable == nullptr)
        g_LoadOrderTable = ZANTH_NEW(LoadOrderTable, kMemBaseObject)();
}

void DestroyLoadOrderTable()
{
    if (g_LoadOrderTable != nullptr)
        ZANTH_DELETE(g_LoadOrderTable, kMemBaseObject);
    g_LoadOrderTable = nullptr;
}

LoadOrderTable* GetLoadOrderTable()
{
    return g_LoadOrderTable;
}

int32_t GetLoadedObjectExecutionOrder(Object& object)
{
    if (object.IsDerivedFrom(g_MonoBehaviourClassRecord))
        return static_cast<MonoBehaviour&>(object).GetExecutionOrder();
    const LoadOrderTable* table = GetLoadOrderTable();
    return table != nullptr ? table->GetOrder(*object.GetClassRecord()) : 0;
}

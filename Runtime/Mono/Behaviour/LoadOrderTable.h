#pragma once
// The per-class load order table: for every registered engine class a load queue (0 to 13, or 14
// for "not set", when the loader derives the queue from the class itself) and an order value, and
// the execution order of single objects for sorting loaded objects in their awake batches: a script
// behaviour's own script execution order, any other object's class order. With the defaults every
// class has queue 14 and order 0, so only script behaviours are ordered.
//
// Made by engine initialisation once every class is registered, freed by engine cleanup. Main
// thread; no lock.

#include <cstdint>

class Object;
struct ClassRecord;

class LoadOrderTable
{
public:
    enum
    {
        kQueueNotSet = 14,
    };

    // The class's queue; its runtime type index goes to typeIndex when given.
    int32_t GetQueue(const ClassRecord& record, uint32_t* typeIndex = nullptr) const;
    int32_t GetOrder(const ClassRecord& record) const;
    void SetEntry(const ClassRecord& record, int32_t queue, int32_t order);
    // Id 0: the class's order without a lookup. Otherwise the object (looked up, else loaded): a
    // script behaviour's execution order, another object's class order; an id that resolves to
    // nothing gives the class's order.
    int32_t GetObjectOrder(int32_t instanceID, const ClassRecord& record) const;
    // The first object's order is below the second's; an id that resolves to nothing counts 0.
    bool LessByOrder(int32_t first, int32_t second) const;

    struct Entry
    {
        int32_t queue;
        int32_t order;
    };

    // Made and freed by CreateLoadOrderTable and DestroyLoadOrderTable.
    LoadOrderTable();
    ~LoadOrderTable();
    LoadOrderTable(const LoadOrderTable&) = delete;
    LoadOrderTable& operator=(const LoadOrderTable&) = delete;

private:

    // Null for a class outside the table.
    const Entry* Find(const ClassRecord& record) const;

    Entry* m_Entries;
    uint32_t m_Count;
};

// Built with the defaults for every class the registry numbered.
void CreateLoadOrderTable();
void DestroyLoadOrderTable();
// Null outside the table's lifetime.
LoadOrderTable* GetLoadOrderTable();
// The execution order the loaded-object queue sorts behaviours by (SetScriptExecutionOrderFunction).
int32_t GetLoadedObjectExecutionOrder(Object& object);

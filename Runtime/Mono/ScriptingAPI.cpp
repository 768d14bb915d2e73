#include "Runtime/Mono/ScriptingAPI.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace
{
constexpr const char* kNoHandleTableMessage = "A GC handle cannot be made: the handle table does not exist.";
constexpr const char* kNativePointerOffsetUnknownMessage =
    "A managed wrapper's native pointer cannot be set: the runtime's object layout is not known yet.";

// Slot i holds handle i + 1; free slots are chained through their index so they are reused.
struct ScriptingGCHandleTable
{
    ScriptingGCHandleTable() : slots(kMemMono), firstFree(kNoFreeSlot) {}

    enum : uint32_t { kNoFreeSlot = 0xFFFFFFFFu };
    struct Slot
    {
        ScriptingObjectPtr object;
        uint32_t nextFree;
        bool used;
    };

    Mutex lock;
    dynamic_array<Slot> slots;
    uint32_t firstFree;
};

constinit ScriptingGCHandleTable* g_HandleTable = nullptr;
constinit size_t g_NativePointerOffset = 0;
RuntimeInitCleanupRegistrar g_ScriptingGCHandleTableRegistrar(&CreateScriptingGCHandleTable,
                                                              &DestroyScriptingGCHandleTable, 0, nullptr);

ScriptingGCHandleTable::Slot* FindUsedSlot(ScriptingGCHandleTable& table, ScriptingGCHandle handle)
{
    if (handle == 0 || handle == kScriptingGCHandleNone || handle > table.slots.size())
        return nullptr;
    ScriptingGCHandleTable::Slot& slot = table.slots[handle - 1];
    return slot.used ? &slot : nullptr;
}
}

void CreateScriptingGCHandleTable(void*)
{
    if (g_HandleTable != nullptr)
        return;
    void* storage = NewWithLabel(sizeof(ScriptingGCHandleTable), kMemMono, 16, __FILE__, __LINE__);
    if (storage != nullptr)
        g_HandleTable = new (storage) ScriptingGCHandleTable();
}

void DestroyScriptingGCHandleTable(void*)
{
    ScriptingGCHandleTable* table = g_HandleTable;
    g_HandleTable = nullptr;
    DeleteWithLabel(table, kMemMono);
}

ScriptingGCHandle ScriptingGCHandleNew(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return kScriptingGCHandleNone;
    ScriptingGCHandleTable* table = g_HandleTable;
    if (table == nullptr)
    {
        EmitLogMessage(kNoHandleTableMessage, 0, "", 0, kLogModeError, 0, 0, 0);
        return kScriptingGCHandleNone;
    }
    Mutex::AutoLock hold(table->lock);
    uint32_t index = table->firstFree;
    if (index != ScriptingGCHandleTable::kNoFreeSlot)
        table->firstFree = table->slots[index].nextFree;
    else
    {
        // The last handle value is the "none" handle.
        if (table->slots.size() >= kScriptingGCHandleNone - 1)
            return kScriptingGCHandleNone;
        const size_t before = table->slots.size();
        table->slots.push_back(ScriptingGCHandleTable::Slot{nullptr, ScriptingGCHandleTable::kNoFreeSlot, false});
        if (table->slots.size() == before)
            return kScriptingGCHandleNone;
        index = static_cast<uint32_t>(before);
    }
    table->slots[index] = ScriptingGCHandleTable::Slot{object, ScriptingGCHandleTable::kNoFreeSlot, true};
    return index + 1;
}

void ScriptingGCHandleFree(ScriptingGCHandle handle)
{
    ScriptingGCHandleTable* table = g_HandleTable;
    if (table == nullptr || handle == kScriptingGCHandleNone)
        return;
    Mutex::AutoLock hold(table->lock);
    ScriptingGCHandleTable::Slot* slot = FindUsedSlot(*table, handle);
    if (slot == nullptr)
        return;
    *slot = ScriptingGCHandleTable::Slot{nullptr, table->firstFree, false};
    table->firstFree = handle - 1;
}

ScriptingObjectPtr ScriptingGCHandleGetTarget(ScriptingGCHandle handle)
{
    ScriptingGCHandleTable* table = g_HandleTable;
    if (table == nullptr || handle == kScriptingGCHandleNone)
        return nullptr;
    Mutex::AutoLock hold(table->lock);
    ScriptingGCHandleTable::Slot* slot = FindUsedSlot(*table, handle);
    return slot != nullptr ? slot->object : nullptr;
}

ScriptingObjectPtr ScriptingStringNew(const char* text)
{
    const ScriptingRuntimeFunctionTable& runtime = GetScriptingRuntimeFunctionTable();
    if (runtime.mono_string_new_wrapper == nullptr)
        return nullptr;
    return runtime.mono_string_new_wrapper(text != nullptr ? text : "");
}

void SetScriptingObjectNativePointerOffset(size_t offset)
{
    g_NativePointerOffset = offset;
}

size_t GetScriptingObjectNativePointerOffset()
{
    return g_NativePointerOffset;
}

void SetScriptingObjectNativePointer(ScriptingObjectPtr wrapper, Object* native)
{
    if (wrapper == nullptr)
        return;
    if (g_NativePointerOffset == 0)
    {
        EmitLogMessage(kNativePointerOffsetUnknownMessage, 0, "", 0, kLogModeError, 0, 0, 0);
        return;
    }
    // The field belongs to managed memory: written as raw bytes at the runtime's offset.
    memcpy(reinterpret_cast<unsigned char*>(wrapper) + g_NativePointerOffset, &native, sizeof(native));
}

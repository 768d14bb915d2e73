#include "Runtime/Shaders/FastPropertyName.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/Mutex.h"

#include <cstring>
#include <new>

namespace
{
constexpr const char* kNonInitName = "<noninit>";
enum { kMaxPendingPropertyNames = 500 };

struct PendingPropertyName
{
    int32_t* index;
    const char* name;
};

// Registrations made before the registry exists; plain static storage so static initialisers of
// any file can queue.
PendingPropertyName g_PendingPropertyNames[kMaxPendingPropertyNames];
int g_PendingPropertyNameCount = 0;

struct PropertyNameRegistry
{
    Mutex lock;
    // Element i is the name of user index i; each a private copy (label Shader).
    char** names = nullptr;
    int32_t nameCount = 0;
    int32_t nameCapacity = 0;
    // User indices in strcmp order of their names, for lookup.
    int32_t* sortedIndices = nullptr;
};

PropertyNameRegistry* g_PropertyNameRegistry = nullptr;

// Position in sortedIndices where `name` is or would go.
int32_t LowerBoundPropertyName(const PropertyNameRegistry& registry, const char* name)
{
    int32_t low = 0;
    int32_t high = registry.nameCount;
    while (low < high)
    {
        int32_t middle = low + (high - low) / 2;
        if (strcmp(registry.names[registry.sortedIndices[middle]], name) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

bool GrowPropertyNameRegistry(PropertyNameRegistry& registry)
{
    int32_t capacity = registry.nameCapacity == 0 ? 1 : registry.nameCapacity * 2;
    char** names = static_cast<char**>(ZANTH_REALLOC(kMemDynamicArray, registry.names, sizeof(char*) * capacity));
    if (names == nullptr)
        return false;
    registry.names = names;
    int32_t* sorted = static_cast<int32_t*>(ZANTH_REALLOC(kMemShader, registry.sortedIndices, sizeof(int32_t) * capacity));
    if (sorted == nullptr)
        return false;
    registry.sortedIndices = sorted;
    registry.nameCapacity = capacity;
    return true;
}

// The index of `name`, a new user index when it is new; -1 when the registry cannot grow.
int32_t RegisterPropertyName(PropertyNameRegistry& registry, const char* name)
{
    if (strcmp(name, kNonInitName) == 0)
        return -1;

    Mutex::AutoLock lock(registry.lock);
    int32_t position = LowerBoundPropertyName(registry, name);
    if (position < registry.nameCount && strcmp(registry.names[registry.sortedIndices[position]], name) == 0)
        return registry.sortedIndices[position];

    if (registry.nameCount == registry.nameCapacity && !GrowPropertyNameRegistry(registry))
        return -1;
    size_t length = strlen(name) + 1;
    char* copy = static_cast<char*>(ZANTH_MALLOC(kMemShader, length));
    if (copy == nullptr)
        return -1;
    memcpy(copy, name, length);

    int32_t index = registry.nameCount;
    registry.names[index] = copy;
    memmove(registry.sortedIndices + position + 1, registry.sortedIndices + position,
            sizeof(int32_t) * static_cast<size_t>(registry.nameCount - position));
    registry.sortedIndices[position] = index;
    ++registry.nameCount;
    return index;
}

void InitializeFastPropertyNamesEntry(void*)
{
    InitializeFastPropertyNames();
}

void CleanupFastPropertyNamesEntry(void*)
{
    CleanupFastPropertyNames();
}

RuntimeInitCleanupRegistrar g_FastPropertyNamesRegistrar(&InitializeFastPropertyNamesEntry,
                                                         &CleanupFastPropertyNamesEntry, 0, nullptr);
}

void FastPropertyName::Init(const char* name)
{
    if (name == nullptr)
    {
        index = -1;
        return;
    }
    if (g_PropertyNameRegistry == nullptr)
    {
        // Queued names beyond the pending room keep -1 until something initialises them again.
        if (g_PendingPropertyNameCount < kMaxPendingPropertyNames)
            g_PendingPropertyNames[g_PendingPropertyNameCount++] = {&index, name};
        return;
    }
    index = RegisterPropertyName(*g_PropertyNameRegistry, name);
}

bool IsFastPropertyNameRegistryLive()
{
    return g_PropertyNameRegistry != nullptr;
}

const char* FastPropertyName::GetName() const
{
    PropertyNameRegistry* registry = g_PropertyNameRegistry;
    if (index < 0 || registry == nullptr)
        return kNonInitName;
    Mutex::AutoLock lock(registry->lock);
    if (index >= registry->nameCount)
        return kNonInitName;
    return registry->names[index];
}

void InitializeFastPropertyNames()
{
    if (g_PropertyNameRegistry != nullptr)
        return;
    g_PropertyNameRegistry = ZANTH_NEW(PropertyNameRegistry, kMemShader)();
    // The count is read again after each entry.
    for (int i = 0; i < g_PendingPropertyNameCount; ++i)
        *g_PendingPropertyNames[i].index = RegisterPropertyName(*g_PropertyNameRegistry, g_PendingPropertyNames[i].name);
    g_PendingPropertyNameCount = 0;
}

void CleanupFastPropertyNames()
{
    PropertyNameRegistry* registry = g_PropertyNameRegistry;
    if (registry == nullptr)
        return;
    g_PropertyNameRegistry = nullptr;
    for (int32_t i = 0; i < registry->nameCount; ++i)
        ZANTH_FREE(kMemShader, registry->names[i]);
    ZANTH_FREE(kMemDynamicArray, registry->names);
    ZANTH_FREE(kMemShader, registry->sortedIndices);
    ZANTH_DELETE(registry, kMemShader);
}

#include "Runtime/Shaders/FastPropertyName.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderNameHash.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Threads/Primitives/ReadWriteSpinLock.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/StringUtilities.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstring>
#include <new>

namespace
{
constexpr const char* kNonInitPropertyName = "<noninit>";
const char* const kPendingOverflowMessage =
    "%d shader property names were registered before start-up beyond the %d the queue holds; they stay "
    "uninitialised.";
enum { kMaxPendingPropertyNames = 500 };
constexpr uint32_t kPropertyNameHashMask = 0x0FFFFFFFu;

struct PendingPropertyName
{
    int32_t* index;
    const char* name;
};

// Registrations made before the registry exists; plain static storage so static initialisers of
// any file can queue.
constinit PendingPropertyName g_PendingPropertyNames[kMaxPendingPropertyNames] = {};
constinit int g_PendingPropertyNameCount = 0;
// Registrations that found the queue full: reported when the registry starts.
constinit int g_DroppedPropertyNameCount = 0;

// One name of the map: its private copy, the lookup hash and its index. An empty bucket has no name.
struct PropertyNameEntry
{
    const char* name;
    uint32_t hash;
    int32_t index;
};

struct PropertyNameRegistry
{
    ReadWriteSpinLock lock;
    // The name map: every name ever registered (user names and the built-in names looked up at
    // least once), open-addressed by HashShaderName, a power of two of buckets at most half full.
    // Only FindPropertyNameByHash needs the names in order, and it gets that order by comparing.
    PropertyNameEntry* buckets = nullptr;
    uint32_t bucketCount = 0;
    uint32_t entryCount = 0;
    // Element i is the name of user index i: the copy the map holds.
    dynamic_array<const char*> names{kMemDynamicArray};
    int32_t nextUserIndex = 0;
};

constinit PropertyNameRegistry* g_PropertyNameRegistry = nullptr;

const PropertyNameEntry* FindEntry(const PropertyNameRegistry& registry, const char* name, size_t length, uint32_t hash)
{
    if (registry.bucketCount == 0)
        return nullptr;
    const uint32_t mask = registry.bucketCount - 1;
    for (uint32_t bucket = hash & mask;; bucket = (bucket + 1) & mask)
    {
        const PropertyNameEntry& entry = registry.buckets[bucket];
        if (entry.name == nullptr)
            return nullptr;
        if (entry.hash == hash && strncmp(entry.name, name, length) == 0 && entry.name[length] == '\0')
            return &entry;
    }
}

void PlaceEntry(PropertyNameEntry* buckets, uint32_t bucketCount, const PropertyNameEntry& entry)
{
    const uint32_t mask = bucketCount - 1;
    uint32_t bucket = entry.hash & mask;
    while (buckets[bucket].name != nullptr)
        bucket = (bucket + 1) & mask;
    buckets[bucket] = entry;
}

// Room for one more entry; false when the memory cannot be had (reported by the memory manager).
bool MakeRoomForEntry(PropertyNameRegistry& registry)
{
    if ((registry.entryCount + 1) * 2 <= registry.bucketCount)
        return true;
    const uint32_t bucketCount = registry.bucketCount == 0 ? 256 : registry.bucketCount * 2;
    void* storage = ZANTH_MALLOC(kMemShader, sizeof(PropertyNameEntry) * bucketCount);
    if (storage == nullptr)
        return false;
    PropertyNameEntry* buckets = static_cast<PropertyNameEntry*>(storage);
    for (uint32_t i = 0; i < bucketCount; ++i)
        buckets[i] = PropertyNameEntry{nullptr, 0, -1};
    for (uint32_t i = 0; i < registry.bucketCount; ++i)
        if (registry.buckets[i].name != nullptr)
            PlaceEntry(buckets, bucketCount, registry.buckets[i]);
    ZANTH_FREE(kMemShader, registry.buckets);
    registry.buckets = buckets;
    registry.bucketCount = bucketCount;
    return true;
}

// The built-in index of a name, or -1: vectors first, then matrices, then textures.
int32_t FindBuiltinPropertyIndex(const char* name)
{
    int slot = -1;
    if (FindBuiltinVector(name, &slot))
        return static_cast<int32_t>(kBuiltinPropertyVector | static_cast<uint32_t>(slot));
    if (FindBuiltinMatrix(name, &slot))
        return static_cast<int32_t>(kBuiltinPropertyMatrix | static_cast<uint32_t>(slot));
    if (FindBuiltinTexture(name, &slot))
        return static_cast<int32_t>(kBuiltinPropertyTexture | static_cast<uint32_t>(slot));
    return -1;
}

// The index of `name`, registering it when it is new; -1 for "<noninit>" and when the registry
// cannot grow.
int32_t RegisterPropertyName(PropertyNameRegistry& registry, const char* name)
{
    if (strcmp(name, kNonInitPropertyName) == 0)
        return -1;
    const size_t length = strlen(name);
    const uint32_t hash = HashShaderName(name, length);
    {
        ReadWriteSpinLock::AutoReadLock lock(registry.lock);
        if (const PropertyNameEntry* entry = FindEntry(registry, name, length, hash))
            return entry->index;
    }

    // The built-in search and the copy need no lock.
    const int32_t builtinIndex = FindBuiltinPropertyIndex(name);
    char* copy = static_cast<char*>(ZANTH_MALLOC_ALIGNED(kMemShader, length + 1, 16));
    if (copy == nullptr)
        return -1;
    memcpy(copy, name, length + 1);

    ReadWriteSpinLock::AutoWriteLock lock(registry.lock);
    // Another thread may have registered the name since the read.
    if (const PropertyNameEntry* entry = FindEntry(registry, name, length, hash))
    {
        ZANTH_FREE(kMemShader, copy);
        return entry->index;
    }
    const bool isUserName = builtinIndex == -1;
    // The name list must take the copy before it gets an index: a user index without its name
    // would shift every later name.
    bool roomForName = !isUserName || registry.names.size() < registry.names.capacity() ||
                       registry.names.reserve(registry.names.empty() ? 1 : registry.names.size() * 2);
    if (!roomForName || !MakeRoomForEntry(registry))
    {
        ZANTH_FREE(kMemShader, copy);
        return -1;
    }
    int32_t index = builtinIndex;
    if (isUserName)
    {
        index = registry.nextUserIndex++;
        registry.names.push_back(copy);
    }
    PlaceEntry(registry.buckets, registry.bucketCount, PropertyNameEntry{copy, hash, index});
    ++registry.entryCount;
    return index;
}

const char* BuiltinNameOf(uint32_t bits)
{
    const int slot = static_cast<int>(bits & ~kBuiltinPropertyKindMask);
    switch (bits & kBuiltinPropertyKindMask)
    {
        case kBuiltinPropertyVector: return GetBuiltinVectorName(slot);
        case kBuiltinPropertyMatrix: return GetBuiltinMatrixName(slot);
        default: return GetBuiltinTextureName(slot);
    }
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
} // namespace

void FastPropertyName::Init(const char* name)
{
    if (name == nullptr)
    {
        index = -1;
        return;
    }
    PropertyNameRegistry* registry = g_PropertyNameRegistry;
    if (registry == nullptr)
    {
        // Queued names beyond the pending room keep their index; the start-up reports how many.
        if (g_PendingPropertyNameCount < kMaxPendingPropertyNames)
            g_PendingPropertyNames[g_PendingPropertyNameCount++] = {&index, name};
        else
            ++g_DroppedPropertyNameCount;
        return;
    }
    index = RegisterPropertyName(*registry, name);
}

const char* FastPropertyName::GetName() const
{
    if (index == -1)
        return kNonInitPropertyName;
    const uint32_t bits = static_cast<uint32_t>(index);
    if ((bits & kBuiltinPropertyKindMask) != 0)
        return BuiltinNameOf(bits);
    PropertyNameRegistry* registry = g_PropertyNameRegistry;
    if (registry == nullptr)
        return kNonInitPropertyName;
    ReadWriteSpinLock::AutoReadLock lock(registry->lock);
    if (static_cast<size_t>(index) >= registry->names.size())
        return kNonInitPropertyName;
    return registry->names[static_cast<size_t>(index)];
}

bool IsFastPropertyNameRegistryLive()
{
    return g_PropertyNameRegistry != nullptr;
}

int32_t PropertyNameToIndex(const char* name)
{
    PropertyNameRegistry* registry = g_PropertyNameRegistry;
    if (registry == nullptr || name == nullptr)
        return -1;
    return RegisterPropertyName(*registry, name);
}

uint32_t ComputePropertyNameHash(const char* name)
{
    return Crc32Finish(Crc32Update(Crc32Init(), name, strlen(name))) & kPropertyNameHashMask;
}

int32_t FindPropertyNameByHash(uint32_t hash)
{
    PropertyNameRegistry* registry = g_PropertyNameRegistry;
    if (registry == nullptr)
        return -1;
    ReadWriteSpinLock::AutoReadLock lock(registry->lock);
    const PropertyNameEntry* last = nullptr;
    for (uint32_t i = 0; i < registry->bucketCount; ++i)
    {
        const PropertyNameEntry& entry = registry->buckets[i];
        if (entry.name == nullptr || ComputePropertyNameHash(entry.name) != hash)
            continue;
        if (last == nullptr || strcmp(entry.name, last->name) > 0)
            last = &entry;
    }
    return last != nullptr ? last->index : -1;
}

void InitializeFastPropertyNames()
{
    if (g_PropertyNameRegistry != nullptr)
        return;
    InitBuiltinShaderParamRegistry();
    PropertyNameRegistry* registry = ZANTH_NEW(PropertyNameRegistry, kMemShader)();
    g_PropertyNameRegistry = registry;
    // The count is read again after each entry.
    for (int i = 0; i < g_PendingPropertyNameCount; ++i)
        *g_PendingPropertyNames[i].index = RegisterPropertyName(*registry, g_PendingPropertyNames[i].name);
    g_PendingPropertyNameCount = 0;
    if (g_DroppedPropertyNameCount != 0)
    {
        char message[256];
        FormatBuffer(message, sizeof(message), kPendingOverflowMessage, g_DroppedPropertyNameCount,
                     static_cast<int>(kMaxPendingPropertyNames));
        EmitLogMessage(message, 0, "", 0, kLogModeError, 0, 0, 0);
        g_DroppedPropertyNameCount = 0;
    }
}

void CleanupFastPropertyNames()
{
    PropertyNameRegistry* registry = g_PropertyNameRegistry;
    if (registry != nullptr)
    {
        g_PropertyNameRegistry = nullptr;
        for (uint32_t i = 0; i < registry->bucketCount; ++i)
            if (registry->buckets[i].name != nullptr)
                ZANTH_FREE(kMemShader, const_cast<char*>(registry->buckets[i].name));
        ZANTH_FREE(kMemShader, registry->buckets);
        ZANTH_DELETE(registry, kMemShader);
    }
    CleanupBuiltinShaderParamRegistry();
}

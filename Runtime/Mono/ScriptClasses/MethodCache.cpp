#include "Runtime/Mono/ScriptClasses/MethodCache.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Startup/EngineCallbackLists.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Utilities/MurmurHash.h"

#include <sparsehash/dense_hash_map>

#include <cstring>
#include <new>

namespace
{
constexpr uint32_t kNameSeed = 0xd00dd00du;
constexpr uint32_t kBucketSeed = 0x1A21CAC4u;

struct MethodCacheKey
{
    ScriptingClassPtr klass;
    uint32_t nameHash;
    // The name the entry was made for (owned by the cache); the caller's text while looking up.
    // The length is measured once, for the hash, and compared before the bytes.
    uint32_t nameLength;
    const char* name;
};

struct MethodCacheKeyHasher
{
    size_t operator()(const MethodCacheKey& key) const { return MethodCacheKeyHash(key.klass, key.nameHash); }
};

struct MethodCacheKeyEqual
{
    bool operator()(const MethodCacheKey& a, const MethodCacheKey& b) const
    {
        if (a.klass != b.klass || a.nameHash != b.nameHash)
            return false;
        if (a.nameLength != b.nameLength)
            return false;
        if (a.name == nullptr || b.name == nullptr)
            return a.name == b.name;
        return memcmp(a.name, b.name, a.nameLength) == 0;
    }
};

// The buckets come from the memory manager under the cache's label.
template<class T>
class MethodCacheAllocator
{
public:
    typedef T value_type;
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;
    template<class U>
    struct rebind
    {
        typedef MethodCacheAllocator<U> other;
    };

    MethodCacheAllocator() {}
    template<class U>
    MethodCacheAllocator(const MethodCacheAllocator<U>&) {}

    pointer allocate(size_type count)
    {
        return static_cast<pointer>(MallocWithLabel(count * sizeof(T), alignof(T) > 16 ? alignof(T) : 16, kMemLazyScriptCache, 0,
                                                    __FILE__, __LINE__));
    }
    void deallocate(pointer memory, size_type) { FreeWithLabel(memory, kMemLazyScriptCache); }
    size_type max_size() const { return size_type(-1) / sizeof(T); }
    pointer address(reference value) const { return &value; }
    const_pointer address(const_reference value) const { return &value; }
    void construct(pointer at, const T& value) { new (at) T(value); }
    void destroy(pointer at) { at->~T(); }
    bool operator==(const MethodCacheAllocator&) const { return true; }
    bool operator!=(const MethodCacheAllocator&) const { return false; }
};

typedef google::dense_hash_map<MethodCacheKey, ScriptingMethod, MethodCacheKeyHasher, MethodCacheKeyEqual,
                               MethodCacheAllocator<std::pair<const MethodCacheKey, ScriptingMethod>>>
    MethodMap;

struct MethodCache
{
    MethodCache() { StartEmpty(); }
    ~MethodCache() { FreeNames(); }

    void StartEmpty()
    {
        map.~MethodMap();
        new (&map) MethodMap();
        map.set_empty_key(MethodCacheKey{nullptr, 0, 0, nullptr});
    }
    void FreeNames()
    {
        for (MethodMap::iterator it = map.begin(); it != map.end(); ++it)
            FreeWithLabel(const_cast<char*>(it->first.name), kMemLazyScriptCache);
    }

    MethodMap map;
};

constinit MethodCache* g_MethodCache = nullptr;

const char* CopyName(const char* name, size_t length)
{
    char* copy = static_cast<char*>(MallocWithLabel(length + 1, 16, kMemLazyScriptCache, 0, __FILE__, __LINE__));
    if (copy != nullptr)
        memcpy(copy, name, length + 1);
    return copy;
}

ScriptingMethod Search(ScriptingClassPtr klass, const char* methodName)
{
    return FindManagedMethodInHierarchy(klass, methodName, kScriptingMethodInstanceOnly);
}

RuntimeInitCleanupRegistrar g_MethodCacheRegistrar(&CreateMethodCache, &DestroyMethodCache, 0, nullptr);
} // namespace

uint32_t MethodCacheNameHash(const char* methodName)
{
    return MurmurHash2A(methodName, static_cast<int>(strlen(methodName)), kNameSeed);
}

uint32_t MethodCacheKeyHash(ScriptingClassPtr klass, uint32_t nameHash)
{
    // The key's bytes: the class address as stored, then the name hash.
    unsigned char bytes[sizeof(uintptr_t) + sizeof(uint32_t)];
    const uintptr_t address = reinterpret_cast<uintptr_t>(klass);
    memcpy(bytes, &address, sizeof(address));
    memcpy(bytes + sizeof(address), &nameHash, sizeof(nameHash));
    return MurmurHash2A(bytes, static_cast<int>(sizeof(bytes)), kBucketSeed);
}

ScriptingMethod GetCachedMethodByName(ScriptingClassPtr klass, const char* methodName)
{
    if (klass == nullptr || methodName == nullptr)
        return ScriptingMethod();
    MethodCache* cache = g_MethodCache;
    if (cache == nullptr)
        return Search(klass, methodName);
    const size_t length = strlen(methodName);
    const MethodCacheKey key = {klass, MurmurHash2A(methodName, static_cast<int>(length), kNameSeed),
                                static_cast<uint32_t>(length), methodName};
    MethodMap::const_iterator found = cache->map.find(key);
    if (found != cache->map.end())
        return found->second;
    const ScriptingMethod method = Search(klass, methodName);
    const char* name = CopyName(methodName, length);
    if (name != nullptr)
        cache->map.insert(std::make_pair(MethodCacheKey{klass, key.nameHash, key.nameLength, name}, method));
    return method;
}

void CreateMethodCache(void*)
{
    if (g_MethodCache != nullptr)
        return;
    void* storage = NewWithLabel(sizeof(MethodCache), kMemLazyScriptCache, alignof(MethodCache), __FILE__, __LINE__);
    if (storage == nullptr)
        return;
    g_MethodCache = new (storage) MethodCache();
    // A full list logs the registration error; the cache then lives without its clearing.
    GetEngineCallbackLists().scriptAssembliesLoaded.Register(&ClearMethodCache);
}

void DestroyMethodCache(void*)
{
    MethodCache* cache = g_MethodCache;
    if (cache == nullptr)
        return;
    GetEngineCallbackLists().scriptAssembliesLoaded.Unregister(&ClearMethodCache);
    g_MethodCache = nullptr;
    cache->~MethodCache();
    FreeWithLabel(cache, kMemLazyScriptCache);
}

void ClearMethodCache()
{
    MethodCache* cache = g_MethodCache;
    if (cache == nullptr)
        return;
    cache->FreeNames();
    cache->StartEmpty();
}

size_t GetMethodCacheEntryCount()
{
    return g_MethodCache != nullptr ? g_MethodCache->map.size() : 0;
}

size_t GetMethodCacheBucketCount()
{
    return g_MethodCache != nullptr ? g_MethodCache->map.bucket_count() : 0;
}

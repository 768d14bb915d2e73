#pragma once
// The method cache of messages sent by name (SendMessage, animation events): one process-wide map
// from (managed class, method name) to the method found for them in the class and its bases,
// misses included, emptied whenever the script assemblies are reloaded. One hash of the name and
// one probe sequence per call; the name is copied only when an entry is made, and kept, so that two
// names of one hash never share an entry.
//
// Created by the runtime initialisation table (order 0) and destroyed by its cleanup. Main thread
// only; no lock.

#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>
#include <cstdint>

// The cached handle (the null handle for a name no method of the class has); on a miss the class
// hierarchy is searched (instance methods) and the answer kept. Without a cache it searches.
ScriptingMethod GetCachedMethodByName(ScriptingClassPtr klass, const char* methodName);

// The runtime initialisation pair: 32 empty buckets and the clearing registered with the reload
// callbacks; then the clearing removed and everything freed.
void CreateMethodCache(void* userData);
void DestroyMethodCache(void* userData);
// Back to 32 empty buckets and no entries.
void ClearMethodCache();

// For diagnostics and tests; 0 without a cache.
size_t GetMethodCacheEntryCount();
size_t GetMethodCacheBucketCount();
// The hashes the cache uses: the name's (seed 0xd00dd00d) and the bucket's over the key's class
// address and name hash (seed 0x1A21CAC4).
uint32_t MethodCacheNameHash(const char* methodName);
uint32_t MethodCacheKeyHash(ScriptingClassPtr klass, uint32_t nameHash);

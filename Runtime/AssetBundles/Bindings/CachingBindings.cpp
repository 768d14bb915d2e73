// The natives of the static managed class Caching: the current bundle cache's figures and settings,
// cleaning caches, and the queries and touches of cached bundle versions, all over the process's
// caching manager (made on first use). The space figures count only indexed entries; the disk is
// asked only when room is made for a new entry. CacheIndex elements are written through the field
// positions the runtime reports for the managed struct.
//
// Main thread, like every script.

#include "Runtime/AssetBundles/Cache/AssetBundleCache.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
Cache& CurrentCache()
{
    return GetCachingManager().GetCurrentCache();
}

int64_t SpaceFree()
{
    Cache& cache = CurrentCache();
    const int64_t used = cache.GetBytesUsed();
    const int64_t maximum = cache.GetMaximumDiskSpace();
    return used < maximum ? maximum - used : 0;
}

// A field's position inside an array element of its value type; -1 when the struct lacks it.
ptrdiff_t ValueFieldOffset(ScriptingClassPtr klass, const char* name)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldByName(klass, name);
    if (field == nullptr)
        return -1;
    return ptrdiff_t(ScriptingFieldGetOffset(field)) - ptrdiff_t(GetScriptingObjectLayout().headerSize);
}
} // namespace

bool Caching_CUSTOM_CleanCache()
{
    return CurrentCache().Clean();
}

bool Caching_CUSTOM_CleanNamedCache(ScriptingObject* name)
{
    return DeleteCacheByName(ScriptingStringToUtf8(name));
}

// The per-URL forms of the former interface: no cached version is ever reported or deleted.
bool Caching_CUSTOM_DeleteFromCache(ScriptingObject* url)
{
    (void)url;
    return false;
}

int32_t Caching_CUSTOM_GetVersionFromCache(ScriptingObject* url)
{
    (void)url;
    return -1;
}

bool Caching_CUSTOM_INTERNAL_CALL_IsVersionCached(ScriptingObject* url, const Hash128* version)
{
    Hash128 value;
    std::memcpy(&value, version, sizeof(value));
    return IsVersionCached(ScriptingStringToUtf8(url), value);
}

bool Caching_CUSTOM_INTERNAL_CALL_MarkAsUsed(ScriptingObject* url, const Hash128* version)
{
    Hash128 value;
    std::memcpy(&value, version, sizeof(value));
    return MarkAsUsed(ScriptingStringToUtf8(url), value);
}

ScriptingObject* Caching_Get_Custom_PropIndex()
{
    ScriptingClassPtr klass = GetCoreManagedClasses().cacheIndex;
    if (klass == nullptr)
        return nullptr;
    const ptrdiff_t nameOffset = ValueFieldOffset(klass, "name");
    const ptrdiff_t bytesOffset = ValueFieldOffset(klass, "bytesUsed");
    const ptrdiff_t expiresOffset = ValueFieldOffset(klass, "expires");
    const int32_t elementSize = ScriptingClassArrayElementSize(klass);
    std::vector<Cache*>& caches = GetCacheList();
    ScriptingArrayPtr array = CreateScriptingArray(klass, elementSize, caches.size());
    if (array == nullptr || nameOffset < 0 || bytesOffset < 0 || expiresOffset < 0)
        return array;
    for (size_t i = 0; i < caches.size(); ++i)
    {
        char* element = static_cast<char*>(GetScriptingArrayElementPtr(array, i, size_t(elementSize)));
        ScriptingStoreReference(element + nameOffset, ScriptingStringNewFromStdString(caches[i]->GetName()));
        const int32_t bytesUsed = static_cast<int32_t>(static_cast<uint32_t>(caches[i]->GetBytesUsed()));
        const int32_t expires = static_cast<int32_t>(caches[i]->GetExpirationTime());
        std::memcpy(element + bytesOffset, &bytesUsed, sizeof(bytesUsed));
        std::memcpy(element + expiresOffset, &expires, sizeof(expires));
    }
    return array;
}

int64_t Caching_Get_Custom_PropSpaceFree()
{
    return SpaceFree();
}

int64_t Caching_Get_Custom_PropSpaceAvailable()
{
    return SpaceFree();
}

int64_t Caching_Get_Custom_PropSpaceOccupied()
{
    return CurrentCache().GetBytesUsed();
}

int64_t Caching_Get_Custom_PropSpaceUsed()
{
    return CurrentCache().GetBytesUsed();
}

int64_t Caching_Get_Custom_PropMaximumAvailableDiskSpace()
{
    return CurrentCache().GetMaximumDiskSpace();
}

void Caching_Set_Custom_PropMaximumAvailableDiskSpace(int64_t value)
{
    // Nothing is evicted now: room is made when an entry is added.
    CurrentCache().SetMaximumDiskSpace(value);
}

int32_t Caching_Get_Custom_PropExpirationDelay()
{
    return CurrentCache().GetExpirationDelay();
}

void Caching_Set_Custom_PropExpirationDelay(int32_t value)
{
    CurrentCache().SetExpirationDelay(value);
}

bool Caching_Get_Custom_PropEnabled()
{
    return GetCachingManager().m_Enabled;
}

void Caching_Set_Custom_PropEnabled(uint8_t value)
{
    GetCachingManager().m_Enabled = value != 0;
}

bool Caching_Get_Custom_PropCompressionEnabled()
{
    return GetCachingManager().m_CompressionEnabled;
}

void Caching_Set_Custom_PropCompressionEnabled(uint8_t value)
{
    GetCachingManager().m_CompressionEnabled = value != 0;
}

bool Caching_Get_Custom_PropReady()
{
    return CurrentCache().IsReady();
}

#include "Runtime/DynamicLibraries/DynamicLibrary.h"

#include "Runtime/Logging/Log.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Startup/StaticObjectHolder.h"
#include "Runtime/Threads/Primitives/ThreadUtility.h"
#include "Runtime/Utilities/LabelledString.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstdarg>
#include <dlfcn.h>
#include <functional>
#include <map>

namespace
{
// Every text this module can print.
const char* const kSharedLibraryExtension = ".so";
const char* const kMissingSymbolFormat = "Could not load symbol %s : %s\n";

// Path texts compare byte-wise, a prefix first; lookups by a plain text build no key.
typedef std::map<LabelledString, void*, std::less<>, StlAllocator<std::pair<const LabelledString, void*>, kMemManager>>
    DynamicLibraryCache;

StaticObjectHolder g_DynamicLibraryCacheHolder = {nullptr, kMemManager, 16, "", "DynamicLibraryCache"};

RuntimeInitCleanupRegistrar g_DynamicLibraryCacheRegistrar(StaticObjectHolderInit<DynamicLibraryCache>,
                                                            StaticObjectHolderCleanup<DynamicLibraryCache>, 0,
                                                            &g_DynamicLibraryCacheHolder);

void AssertDynamicLibrariesOnMainThread()
{
#if !defined(NDEBUG)
    if (MainThreadID() != 0 && !CurrentThreadIsMainThread())
        EmitAssertMessage("Dynamic libraries are loaded from the main thread only", __FILE__, __LINE__);
#endif
}

DynamicLibraryCache* GetDynamicLibraryCache()
{
    return StaticObjectHolderGetOrCreate<DynamicLibraryCache>(g_DynamicLibraryCacheHolder);
}

void* LoadCachedDynamicLibrary(const char* path, int openFlags)
{
    AssertDynamicLibrariesOnMainThread();
    if (path == nullptr)
        return nullptr;
    DynamicLibraryCache* cache = GetDynamicLibraryCache();
    if (cache == nullptr)
        return nullptr;
    DynamicLibraryCache::iterator found = cache->find(path);
    if (found != cache->end())
        return found->second;
    void* library = dlopen(path, openFlags);
    if (library == nullptr)
        return nullptr;
    cache->emplace(LabelledString(path), library);
    return library;
}

void LogMissingSymbol(const char* symbolName)
{
    const char* reason = dlerror();
    std::string message = FormatString(kMissingSymbolFormat, symbolName, reason != nullptr ? reason : "");
    EmitLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
}
}

std::string AppendSharedLibraryExtension(const char* name)
{
    std::string result(name != nullptr ? name : "");
    result += kSharedLibraryExtension;
    return result;
}

void* LoadDynamicLibrary(const char* path)
{
    return LoadCachedDynamicLibrary(path, RTLD_NOW);
}

void* FindLoadedDynamicLibrary(const char* path)
{
    return LoadCachedDynamicLibrary(path, RTLD_NOW | RTLD_NOLOAD);
}

void* LookupSymbol(const char* path, const char* symbolName)
{
    void* library = LoadDynamicLibrary(path);
    if (library == nullptr)
        return nullptr;
    return LookupSymbolInLibrary(library, symbolName);
}

void* LookupSymbolInLibrary(void* library, const char* symbolName)
{
    if (library == nullptr || symbolName == nullptr)
        return nullptr;
    // A stale error from an earlier call must not explain this lookup.
    dlerror();
    void* address = dlsym(library, symbolName);
    if (address == nullptr)
        LogMissingSymbol(symbolName);
    return address;
}

bool LoadSymbols(const char* path, ...)
{
    va_list arguments;
    va_start(arguments, path);
    bool allFound = true;
    for (const char* symbolName = va_arg(arguments, const char*); symbolName != nullptr;
         symbolName = va_arg(arguments, const char*))
    {
        void** slot = va_arg(arguments, void**);
        void* address = LookupSymbol(path, symbolName);
        if (slot != nullptr)
            *slot = address;
        if (address == nullptr)
        {
            allFound = false;
            break;
        }
    }
    va_end(arguments);
    return allFound;
}

void UnloadDynamicLibrary(const char* path)
{
    AssertDynamicLibrariesOnMainThread();
    DynamicLibraryCache* cache = static_cast<DynamicLibraryCache*>(g_DynamicLibraryCacheHolder.object);
    if (cache == nullptr || path == nullptr)
        return;
    DynamicLibraryCache::iterator found = cache->find(path);
    if (found == cache->end())
        return;
    if (found->second != nullptr)
        dlclose(found->second);
    cache->erase(found);
}

void UnloadDynamicLibraryByHandle(void* library)
{
    AssertDynamicLibrariesOnMainThread();
    DynamicLibraryCache* cache = static_cast<DynamicLibraryCache*>(g_DynamicLibraryCacheHolder.object);
    if (cache == nullptr || library == nullptr)
        return;
    for (DynamicLibraryCache::iterator entry = cache->begin(); entry != cache->end(); ++entry)
    {
        if (entry->second == library)
        {
            dlclose(library);
            cache->erase(entry);
            return;
        }
    }
}

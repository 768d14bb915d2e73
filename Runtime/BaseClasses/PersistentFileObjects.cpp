#include "Runtime/BaseClasses/PersistentFileObjects.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Utilities/LabelledString.h"

#include <map>
#include <utility>

namespace
{
typedef std::pair<LabelledString, int64_t> FileObjectKey;
typedef std::map<FileObjectKey, int32_t, std::less<FileObjectKey>,
                 StlAllocator<std::pair<const FileObjectKey, int32_t>, kMemManager>>
    FileObjectTable;

constinit FileObjectTable* g_FileObjects = nullptr;

void DestroyFileObjectTable(void*)
{
    FileObjectTable* table = g_FileObjects;
    g_FileObjects = nullptr;
    DeleteWithLabel(table, kMemManager);
}

RuntimeInitCleanupRegistrar g_FileObjectTableRegistrar(nullptr, &DestroyFileObjectTable, 0, nullptr);

FileObjectTable* GetOrCreateFileObjectTable()
{
    if (g_FileObjects == nullptr)
    {
        void* storage = NewWithLabel(sizeof(FileObjectTable), kMemManager, 16, __FILE__, __LINE__);
        if (storage != nullptr)
            g_FileObjects = new (storage) FileObjectTable();
    }
    return g_FileObjects;
}
}

int32_t InstanceIDFromPathAndFileID(const char* path, int64_t localID)
{
    if (g_FileObjects == nullptr || path == nullptr)
        return 0;
    FileObjectTable::const_iterator found = g_FileObjects->find(FileObjectKey(LabelledString(path), localID));
    return found != g_FileObjects->end() ? found->second : 0;
}

void LoadPersistentObjects(const int32_t* instanceIDs, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        ReadObjectByInstanceID(instanceIDs[i]);
}

int LoadFileCompletely(const char* path)
{
    if (g_FileObjects == nullptr || path == nullptr)
        return 1;
    const LabelledString name(path);
    FileObjectTable::const_iterator entry = g_FileObjects->lower_bound(FileObjectKey(name, INT64_MIN));
    if (entry == g_FileObjects->end() || entry->first.first != name)
        return 1;
    int result = 0;
    for (; entry != g_FileObjects->end() && entry->first.first == name; ++entry)
    {
        if (ReadObjectByInstanceID(entry->second) == nullptr)
            result = 1;
    }
    return result;
}

bool RegisterPersistentFileObject(const char* path, int64_t localID, int32_t instanceID)
{
    if (path == nullptr || instanceID < 1)
        return false;
    FileObjectTable* table = GetOrCreateFileObjectTable();
    if (table == nullptr)
        return false;
    (*table)[FileObjectKey(LabelledString(path), localID)] = instanceID;
    return true;
}

void ForgetPersistentFile(const char* path)
{
    if (g_FileObjects == nullptr || path == nullptr)
        return;
    const LabelledString name(path);
    FileObjectTable::iterator entry = g_FileObjects->lower_bound(FileObjectKey(name, INT64_MIN));
    while (entry != g_FileObjects->end() && entry->first.first == name)
        entry = g_FileObjects->erase(entry);
}

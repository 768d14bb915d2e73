#include "Runtime/Serialize/PersistentManager.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <new>

namespace
{
constexpr const char* kRecursiveSerializationMessage =
    "Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# "
    "classes may not load objects either. See stacktrace.)";

constexpr const char* kCouldNotProduceClassFormat = "Could not produce class with ID %d.";

constinit PersistentObjectManager* g_PersistentObjectManager = nullptr;

enum
{
    kReadingFileSlot = 0,
    kWritingFileSlot = 1,
};
}

PersistentObjectManager::PersistentObjectManager() : m_ReadingFileIndex(-1), m_WritingFileIndex(-1)
{
}

PersistentObjectManager::~PersistentObjectManager()
{
}

void PersistentObjectManager::SetActiveFile(int slot, int32_t serializedFileIndex)
{
    if (slot == kReadingFileSlot)
        m_ReadingFileIndex = serializedFileIndex;
    else if (slot == kWritingFileSlot)
        m_WritingFileIndex = serializedFileIndex;
}

void PersistentObjectManager::ClearActiveFile(int slot)
{
    SetActiveFile(slot, -1);
}

Object* PersistentObjectManager::LoadObjectByInstanceID(int32_t instanceID)
{
    if (instanceID < 1)
        return nullptr;
    Mutex::AutoLock hold(m_FileLock);
    if (m_ReadingFileIndex != -1)
    {
        EmitLogMessage(kRecursiveSerializationMessage, 0, "", 0, kLogModeError, 0, 0, 0);
        return nullptr;
    }
    // No file is open, so nothing can be read for an id that is not in memory.
    InstanceIDMap* map = GetInstanceIDMap();
    return map != nullptr ? map->Find(instanceID) : nullptr;
}

Object* PersistentObjectManager::GetOrProduceObject(int32_t instanceID)
{
    Mutex::AutoLock hold(m_FileLock);
    InstanceIDMap* map = GetInstanceIDMap();
    if (map == nullptr || instanceID == 0)
        return nullptr;
    LockObjectMutex();
    Object* object = map->Find(instanceID);
    UnlockObjectMutex();
    return object;
}

Object* PersistentObjectManager::FindReadPendingObject(int32_t)
{
    // Nothing is read before a file is open, so nothing is pending.
    return nullptr;
}

bool PersistentObjectManager::IsObjectAvailable(int32_t)
{
    return false;
}

FileReference PersistentObjectManager::InstanceIDToFileReference(int32_t)
{
    return FileReference{0, 0};
}

int32_t PersistentObjectManager::FileReferenceToInstanceID(const FileReference&)
{
    return 0;
}

Object* PersistentObjectManager::ProduceObject(int32_t classID, int32_t instanceID, MemoryLabel label,
                                              ObjectCreationMode mode)
{
    // A negative class id names no class.
    const ClassRecord* record = classID >= 0 ? FindClassByID(classID) : nullptr;
    Object* object = Object::CreateByFactory(record, instanceID, label, mode);
    if (object == nullptr)
    {
        const std::string message = FormatString(kCouldNotProduceClassFormat, classID);
        EmitLogMessage(message.c_str(), 0, "", 0, kLogModeError, 0, 0, 0);
    }
    return object;
}

void PersistentObjectManager::MakeObjectUnpersistent(int32_t instanceID, bool)
{
    InstanceIDMap* map = GetInstanceIDMap();
    Object* object = map != nullptr ? map->Find(instanceID) : nullptr;
    if (object != nullptr && !object->IsPersistent())
        return;
    Mutex::AutoLock hold(m_FileLock);
    // No file holds the id yet, so there is no destroyed list to extend and no file entry to forget.
    if (object != nullptr)
        object->SetIsPersistent(false);
}

PersistentObjectManager* GetPersistentObjectManager()
{
    return g_PersistentObjectManager;
}

void CreatePersistentObjectManager()
{
    if (g_PersistentObjectManager != nullptr)
        return;
    void* storage = NewWithLabel(sizeof(PersistentObjectManager), kMemManager, 16, __FILE__, __LINE__);
    if (storage != nullptr)
        g_PersistentObjectManager = new (storage) PersistentObjectManager();
}

void DestroyPersistentObjectManager()
{
    PersistentObjectManager* manager = g_PersistentObjectManager;
    g_PersistentObjectManager = nullptr;
    DeleteWithLabel(manager, kMemManager);
}

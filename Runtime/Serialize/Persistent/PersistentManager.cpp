#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ClassIDConversions.h"
#include "Runtime/BaseClasses/LoadedObjectQueue.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Serialize/ConversionTable.h"
#include "Runtime/Serialize/Persistent/InstanceIDRemapper.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <algorithm>
#include <climits>
#include <map>
#include <new>

// A pending record is a bucket of the pending table: the id and flags share the first word.
static_assert(sizeof(PendingObjectRecord) == 8 + sizeof(Object*), "pending records are packed");

namespace
{
// Every text the manager can print or log; tools match them, typos included.
constexpr const char* kStreamAlreadyLoadedMessage = "Tryng to load a stream which is already loaded.";
constexpr const char* kUnloadUnusedFilesFormat =
    "Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n";
constexpr const char* kRecursiveSerializationMessage =
    "Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# "
    "classes may not load objects either. See stacktrace.)";
constexpr const char* kCouldNotProduceClassFormat = "Could not produce class with ID %d.";
constexpr const char* kReloadNotOnDiskMessage = "Trying to reload asset from disk that is not stored on disk";
constexpr const char* kReloadNotFoundMessage = "Trying to reload asset but can't find object on disk";
constexpr const char* kUnknownLoadErrorFormat = "Unknown error occurred while loading '%s'.";
constexpr const char* kVersionTooNewFormat =
    "Failed to load '%s' because its serialized file version is higher than what this version of Zanth supports.";
constexpr const char* kSceneIDsRefusedFormat =
    "The serialized file '%s' cannot be loaded as a scene: its object ids do not fit the instance id range "
    "(local id %lld).";

constexpr const char* kBuiltinResourcesPath = "library/zanth default resources";
constexpr const char* kEditorResourcesPath = "library/zanth editor resources";

constinit PersistentObjectManager* g_PersistentObjectManager = nullptr;
// Set on the main thread while no file is read.
constinit ProducedScriptBinder g_ProducedScriptBinder = nullptr;

void LogPersistentError(const std::string& message, int32_t instanceID = 0)
{
    EmitLogMessage(message.c_str(), 0, "", 0, kLogModeError, instanceID, 0, 0);
}

// The text of a failed open: empty for a file that opened or was never opened.
std::string LoadErrorText(int32_t openResult, const std::string& path)
{
    if (openResult == kSerializedFileOpenInvalid)
        return FormatString(kUnknownLoadErrorFormat, path.c_str());
    if (openResult == kSerializedFileOpenTooNew)
        return FormatString(kVersionTooNewFormat, path.c_str());
    return std::string();
}

std::string LowerCaseASCII(const std::string& path)
{
    std::string lowered(path);
    for (char& c : lowered)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

typedef PersistentObjectManager::ReferenceTable PersistentReferenceTable;

// Tables sorted by their first member: inserted, or overwritten when the key is there.
void SetReferenceTableEntry(PersistentReferenceTable& table, int32_t key, int32_t value)
{
    PersistentReferenceTable::iterator found =
        std::lower_bound(table.begin(), table.end(), key,
                         [](const std::pair<int32_t, int32_t>& entry, int32_t wanted) { return entry.first < wanted; });
    if (found != table.end() && found->first == key)
        found->second = value;
    else
        table.insert(found, std::pair<int32_t, int32_t>(key, value));
}

const std::pair<int32_t, int32_t>* FindReferenceTableEntry(const PersistentReferenceTable& table, int32_t key)
{
    PersistentReferenceTable::const_iterator found =
        std::lower_bound(table.begin(), table.end(), key,
                         [](const std::pair<int32_t, int32_t>& entry, int32_t wanted) { return entry.first < wanted; });
    return found != table.end() && found->first == key ? &*found : nullptr;
}

// The concrete manager: the path table.
class PathTablePersistentManager final : public PersistentObjectManager
{
public:
    PathTablePersistentManager() {}
    ~PathTablePersistentManager() override
    {
        m_Paths.clear();
        m_PathIndex.clear();
    }

    int32_t PathToIndex(const LabelledString& path, bool create) override
    {
        return PathToIndex(std::string(path.data(), path.size()), create);
    }

    int32_t PathToIndex(const std::string& path, bool create) override
    {
        const std::string lowered = LowerCaseASCII(path);
        PathIndex::const_iterator found = m_PathIndex.find(lowered);
        if (found != m_PathIndex.end())
            return found->second;
        if (!create || m_Paths.size() >= static_cast<size_t>(INT32_MAX))
            return -1;
        const int32_t index = static_cast<int32_t>(m_Paths.size());
        m_PathIndex.insert(PathIndex::value_type(lowered, index));
        m_Paths.push_back(path);
        AddEmptyFileEntry();
        return index;
    }

    std::string IndexToPath(int32_t index) override
    {
        return index >= 0 && static_cast<size_t>(index) < m_Paths.size() ? m_Paths[index] : std::string();
    }

    LabelledString IndexToPathLabelled(int32_t index) override
    {
        const std::string path = IndexToPath(index);
        return LabelledString(path.data(), path.size());
    }

private:
    typedef std::map<std::string, int32_t, std::less<std::string>,
                     StlAllocator<std::pair<const std::string, int32_t>, kMemSerialization>>
        PathIndex;
    PathIndex m_PathIndex;
    std::vector<std::string, StlAllocator<std::string, kMemSerialization>> m_Paths;
};
}

// ---------------------------------------------------------------------------------------------
// Lifetime

PersistentObjectManager::PersistentObjectManager()
    : m_Files(kMemDynamicArray), m_Remapper(nullptr), m_ReadingFileIndex(-1), m_WritingFileIndex(-1),
      m_Pending(-1, -2, kMemSerialization, kPendingInitialBuckets, JenkinsIntHash(), OpenHashEqual()), m_Abort(0)
{
    g_PersistentObjectManager = this;
    SetObjectPersistence(this);
    SetFileReferenceTranslator(this);
    m_Remapper = ZANTH_NEW(InstanceIdRemapper, kMemSerialization)(kMemSerialization);
    RegisterSafeReadConversions();
    RegisterClassIDConversions();
}

PersistentObjectManager::~PersistentObjectManager()
{
    m_FileLock.Lock();
    for (SerializedFileEntry& entry : m_Files)
    {
        if (entry.destroyedLocalIDs != nullptr)
            ZANTH_DELETE(entry.destroyedLocalIDs, kMemSerialization);
        entry.destroyedLocalIDs = nullptr;
        if (entry.file != nullptr)
            entry.file->Release();
        entry.file = nullptr;
    }
    ZANTH_DELETE(m_Remapper, kMemSerialization);
    m_Remapper = nullptr;
    UnregisterSafeReadConversions();
    if (GetObjectPersistence() == this)
        SetObjectPersistence(nullptr);
    if (GetFileReferenceTranslator() == this)
        SetFileReferenceTranslator(nullptr);
    m_FileLock.Unlock();
    m_Pending.clear();
}

void PersistentObjectManager::AddEmptyFileEntry()
{
    // The table doubles from one; the reference tables grow with it, so every index has all three.
    if (m_Files.size() == m_Files.capacity())
        m_Files.reserve(m_Files.capacity() == 0 ? 1 : m_Files.capacity() * 2);
    m_Files.push_back(SerializedFileEntry{nullptr, nullptr, 0, false});
    m_FileIDTables.emplace_back();
    m_GlobalIndexTables.emplace_back();
}

void SetProducedScriptBinder(ProducedScriptBinder binder)
{
    g_ProducedScriptBinder = binder;
}

ProducedScriptBinder GetProducedScriptBinder()
{
    return g_ProducedScriptBinder;
}

PersistentObjectManager* GetPersistentObjectManager()
{
    return g_PersistentObjectManager;
}

void CreatePersistentObjectManager()
{
    if (g_PersistentObjectManager != nullptr)
        return;
    void* storage = NewWithLabel(sizeof(PathTablePersistentManager), kMemManager, 16, __FILE__, __LINE__);
    if (storage != nullptr)
        new (storage) PathTablePersistentManager();
}

void DestroyPersistentObjectManager()
{
    PersistentObjectManager* manager = g_PersistentObjectManager;
    if (manager != nullptr)
        DeleteWithLabel(manager, kMemManager);
    g_PersistentObjectManager = nullptr;
    if (GetAsyncReadManager() != nullptr)
        DestroyAsyncReadManager();
}

// ---------------------------------------------------------------------------------------------
// Paths and files

void PersistentObjectManager::SetPathRemap(const std::string& name, const std::string& target)
{
    auto position = std::lower_bound(m_PathRemaps.begin(), m_PathRemaps.end(), name,
                                     [](const std::pair<std::string, std::string>& entry, const std::string& wanted) {
                                         return StrICmp(entry.first.c_str(), wanted.c_str()) < 0;
                                     });
    const bool present = position != m_PathRemaps.end() && StrICmp(position->first.c_str(), name.c_str()) == 0;
    if (target.empty())
    {
        if (present)
            m_PathRemaps.erase(position);
        return;
    }
    if (!present)
        m_PathRemaps.insert(position, std::pair<std::string, std::string>(name, target));
}

const std::string* PersistentObjectManager::FindPathRemap(const std::string& name) const
{
    auto position = std::lower_bound(m_PathRemaps.begin(), m_PathRemaps.end(), name,
                                     [](const std::pair<std::string, std::string>& entry, const std::string& wanted) {
                                         return StrICmp(entry.first.c_str(), wanted.c_str()) < 0;
                                     });
    if (position != m_PathRemaps.end() && StrICmp(position->first.c_str(), name.c_str()) == 0)
        return &position->second;
    return nullptr;
}

SerializedFileEntry* PersistentObjectManager::GetFileEntry(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Files.size())
        return nullptr;
    SerializedFileEntry* entry = &m_Files[index];
    if (entry->file != nullptr)
        return entry;
    const std::string path = IndexToPath(index);
    if (path.empty())
        return entry;

    const std::string* remap = FindPathRemap(path);
    const std::string fileName = remap != nullptr ? *remap : ResolveAbsolutePath(path);
    if (!FileExists(fileName))
        return entry;

    const bool builtin =
        StrICmp(path.c_str(), kBuiltinResourcesPath) == 0 || StrICmp(path.c_str(), kEditorResourcesPath) == 0;
    const uint32_t openFlags = builtin ? static_cast<uint32_t>(kSerializedFileOptionBuiltinResources) : 0u;

    SerializedFile* file = ZANTH_NEW(SerializedFile, kMemSerialization)();
    if (file == nullptr)
    {
        entry->openResult = kSerializedFileOpenInvalid;
        return entry;
    }
    entry->file = file;
    ResourceImageGroup images;
    images.resourceImages[0] = LoadResourceImage(AddPathExtension(fileName, "resG").c_str());
    images.resourceImages[1] = LoadResourceImage(AddPathExtension(fileName, "res").c_str());

    const int result = file->Open(fileName.c_str(), images, kCacheBlockSize, openFlags, 0, 0xFFFFFFFFu);
    // Opening may register external paths and so grow the file table: look the entry up again.
    entry = &m_Files[index];
    entry->openResult = result;
    if (result != kSerializedFileOpenSuccess)
    {
        file->Release();
        entry->file = nullptr;
        // Every object asked of the file now finds nothing, silently: the file and the reason are
        // told once, the first time it fails (a scene's load asks for the text first, so its file is
        // told here too).
        if (!entry->openFailureReported)
        {
            entry->openFailureReported = true;
            LogPersistentError(LoadErrorText(result, path));
        }
        return entry;
    }
    BuildReferenceTables(index, *file);
    return &m_Files[index];
}

void PersistentObjectManager::BuildReferenceTables(int32_t index, SerializedFile& file)
{
    const size_t externalCount = file.m_Externals.size();
    for (size_t k = 0; k < externalCount && k < static_cast<size_t>(INT32_MAX - 1); ++k)
    {
        const InlineString& externalPath = file.m_Externals[k].m_PathName;
        const int32_t global = PathToIndex(std::string(externalPath.c_str(), externalPath.size()), true);
        if (global < 0)
            continue;
        const int32_t fileID = static_cast<int32_t>(k + 1);
        SetReferenceTableEntry(m_FileIDTables[index], global, fileID);
        SetReferenceTableEntry(m_GlobalIndexTables[index], fileID, global);
    }
    SetReferenceTableEntry(m_FileIDTables[index], index, 0);
    SetReferenceTableEntry(m_GlobalIndexTables[index], 0, index);
}

void PersistentObjectManager::EmptyReferenceTables(int32_t index)
{
    PersistentReferenceTable().swap(m_FileIDTables[index]);
    PersistentReferenceTable().swap(m_GlobalIndexTables[index]);
}

void PersistentObjectManager::CloseEntry(SerializedFileEntry& entry, int32_t index)
{
    if (entry.file != nullptr)
        entry.file->Release();
    entry.file = nullptr;
    EmptyReferenceTables(index);
}

SerializedFileEntry* PersistentObjectManager::GetFileEntryByPath(const std::string& path)
{
    return GetFileEntry(PathToIndex(path, true));
}

SerializedFile* PersistentObjectManager::GetSerializedFile(const std::string& path)
{
    return GetSerializedFile(PathToIndex(path, true));
}

SerializedFile* PersistentObjectManager::GetSerializedFile(int32_t index)
{
    if (index == -1)
        return nullptr;
    SerializedFileEntry* entry = GetFileEntry(index);
    return entry != nullptr ? entry->file : nullptr;
}

bool PersistentObjectManager::IsFileLoaded(const std::string& path)
{
    Mutex::AutoLock hold(m_FileLock);
    const int32_t index = PathToIndex(path, false);
    return index >= 0 && m_Files[index].file != nullptr;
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

// ---------------------------------------------------------------------------------------------
// Streams

bool PersistentObjectManager::LoadStream(const std::string& name, const std::string& filePath, uint32_t openFlags,
                                         uint32_t offset, int64_t length)
{
    Mutex::AutoLock hold(m_FileLock);
    const int32_t index = PathToIndex(name, true);
    if (index < 0)
        return false;
    if (m_Files[index].file != nullptr)
    {
        LogPersistentError(kStreamAlreadyLoadedMessage);
        return false;
    }
    if (!FileExists(filePath))
        return false;

    // The end position is absolute; a length that reaches past 4 GiB means the rest of the file.
    uint32_t end = 0xFFFFFFFFu;
    if (length >= 0 && static_cast<uint64_t>(offset) + static_cast<uint64_t>(length) < 0xFFFFFFFFull)
        end = offset + static_cast<uint32_t>(length);

    SerializedFile* file = ZANTH_NEW(SerializedFile, kMemSerialization)();
    m_Files[index].file = file;
    const int result = file->Open(filePath.c_str(), ResourceImageGroup(), kCacheBlockSize, openFlags, offset, end);
    SerializedFileEntry& entry = m_Files[index];
    entry.openResult = result;
    if (result != kSerializedFileOpenSuccess)
    {
        file->Release();
        entry.file = nullptr;
        return false;
    }
    file->SetIsStream(true);
    BuildReferenceTables(index, *file);
    Mutex::AutoLock streams(m_StreamSetLock);
    m_LoadedStreams.insert(name);
    return true;
}

void PersistentObjectManager::UnloadStream(const std::string& name, bool freeDestroyedList)
{
    Mutex::AutoLock hold(m_FileLock);
    const int32_t index = PathToIndex(name, false);
    if (index < 0 || m_Files[index].file == nullptr)
        return;
    SerializedFileEntry& entry = m_Files[index];
    if (freeDestroyedList && entry.destroyedLocalIDs != nullptr)
    {
        ZANTH_DELETE(entry.destroyedLocalIDs, kMemSerialization);
        entry.destroyedLocalIDs = nullptr;
    }
    CloseEntry(entry, index);
    Mutex::AutoLock streams(m_StreamSetLock);
    m_LoadedStreams.erase(name);
}

bool PersistentObjectManager::IsStreamLoaded(const std::string& name)
{
    Mutex::AutoLock streams(m_StreamSetLock);
    return m_LoadedStreams.find(name) != m_LoadedStreams.end();
}

void PersistentObjectManager::UnloadAllStreams()
{
    Mutex::AutoLock hold(m_FileLock);
    for (size_t i = 0; i < m_Files.size(); ++i)
    {
        if (m_Files[i].file != nullptr && m_Files[i].file->IsStream())
            CloseEntry(m_Files[i], static_cast<int32_t>(i));
    }
    Mutex::AutoLock streams(m_StreamSetLock);
    m_LoadedStreams.clear();
}

void PersistentObjectManager::UnloadUnusedSerializedFiles()
{
    Mutex::AutoLock hold(m_FileLock);
    int unloaded = 0;
    int loaded = 0;
    for (size_t i = 0; i < m_Files.size(); ++i)
    {
        SerializedFileEntry& entry = m_Files[i];
        if (entry.file == nullptr)
            continue;
        // A closed file forgets nothing but its reader, except the destroyed ids, which must stay
        // with an open file so that the destroyed objects are never read again.
        if (entry.file->IsStream() || (entry.destroyedLocalIDs != nullptr && !entry.destroyedLocalIDs->empty()))
        {
            ++loaded;
            continue;
        }
        if (entry.destroyedLocalIDs != nullptr)
        {
            ZANTH_DELETE(entry.destroyedLocalIDs, kMemSerialization);
            entry.destroyedLocalIDs = nullptr;
        }
        CloseEntry(entry, static_cast<int32_t>(i));
        ++unloaded;
    }
    ConsolePrintf(kUnloadUnusedFilesFormat, unloaded, loaded);
}

void PersistentObjectManager::CloseAllFiles()
{
    Mutex::AutoLock hold(m_FileLock);
    for (size_t i = 0; i < m_Files.size(); ++i)
    {
        if (m_Files[i].file != nullptr)
            CloseEntry(m_Files[i], static_cast<int32_t>(i));
    }
}

// ---------------------------------------------------------------------------------------------
// Destroyed stored objects

void PersistentObjectManager::MakeObjectUnpersistent(int32_t instanceID, bool recordDestroyed)
{
    InstanceIDMap* map = GetInstanceIDMap();
    Object* object = map != nullptr && instanceID != 0 ? map->Find(instanceID) : nullptr;
    if (object != nullptr && !object->IsPersistent())
        return;
    Mutex::AutoLock hold(m_FileLock);
    if (recordDestroyed)
        RecordDestroyedObject(instanceID);
    m_Remapper->RemoveInstanceID(instanceID);
    if (object != nullptr)
        object->SetIsPersistent(false);
}

void PersistentObjectManager::RecordDestroyedObject(int32_t instanceID)
{
    SerializedObjectKey key;
    if (!m_Remapper->InstanceIDToLocalID(instanceID, key) || key.serializedFileIndex == -1)
        return;
    SerializedFileEntry* entry = GetFileEntry(key.serializedFileIndex);
    if (entry == nullptr || entry->file == nullptr)
        return;
    if (entry->destroyedLocalIDs == nullptr)
        entry->destroyedLocalIDs = ZANTH_NEW(dynamic_array<int64_t>, kMemSerialization)(kMemDynamicArray);
    entry->destroyedLocalIDs->push_back(key.localID);
}

bool PersistentObjectManager::IsDestroyed(const SerializedFileEntry& entry, int64_t localID) const
{
    if (entry.destroyedLocalIDs == nullptr)
        return false;
    return std::find(entry.destroyedLocalIDs->begin(), entry.destroyedLocalIDs->end(), localID) !=
           entry.destroyedLocalIDs->end();
}

SerializedFile* PersistentObjectManager::FindFileContainingObject(int32_t index, int64_t localID)
{
    if (index == -1)
        return nullptr;
    SerializedFileEntry* entry = GetFileEntry(index);
    if (entry == nullptr || entry->file == nullptr || !entry->file->HasObject(localID) || IsDestroyed(*entry, localID))
        return nullptr;
    return entry->file;
}

// ---------------------------------------------------------------------------------------------
// References and instance ids

int32_t PersistentObjectManager::InstanceIDFromPathAndFileID(const std::string& path, int64_t localID)
{
    Mutex::AutoLock hold(m_FileLock);
    const int32_t index = PathToIndex(path, true);
    return index >= 0 ? m_Remapper->GetOrCreateInstanceID(SerializedObjectKey(index, localID)) : 0;
}

int32_t PersistentObjectManager::FileReferenceToInstanceID(int32_t referencingFileIndex, const FileReference& reference)
{
    if (reference.localID == 0)
        return 0;
    int32_t target = referencingFileIndex;
    if (reference.fileID != 0)
    {
        if (referencingFileIndex < 0 || static_cast<size_t>(referencingFileIndex) >= m_GlobalIndexTables.size())
            return 0;
        const std::pair<int32_t, int32_t>* entry =
            FindReferenceTableEntry(m_GlobalIndexTables[referencingFileIndex], reference.fileID);
        if (entry == nullptr)
            return 0;
        target = entry->second;
    }
    if (target < 0)
        return 0;
    return m_Remapper->GetOrCreateInstanceID(SerializedObjectKey(target, reference.localID));
}

int32_t PersistentObjectManager::FileReferenceToInstanceID(const FileReference& reference)
{
    return FileReferenceToInstanceID(m_ReadingFileIndex, reference);
}

FileReference PersistentObjectManager::InstanceIDToFileReference(int32_t instanceID)
{
    const FileReference none = {0, 0};
    SerializedObjectKey key;
    if (instanceID == 0 || !m_Remapper->InstanceIDToLocalID(instanceID, key))
        return none;
    const int32_t writing = m_WritingFileIndex;
    // Without a file being written there is no external list to name the object's file in.
    if (writing < 0 || static_cast<size_t>(writing) >= m_Files.size())
        return none;
    if (const std::pair<int32_t, int32_t>* entry = FindReferenceTableEntry(m_FileIDTables[writing], key.serializedFileIndex))
        return FileReference{entry->second, key.localID};
    SerializedFile* file = m_Files[writing].file;
    if (file == nullptr)
        return none;
    ExternalReference external;
    const LabelledString path = IndexToPathLabelled(key.serializedFileIndex);
    external.m_PathName = InlineString(path.c_str());
    file->AddExternal(external);
    const int32_t fileID = static_cast<int32_t>(file->m_Externals.size());
    SetReferenceTableEntry(m_FileIDTables[writing], key.serializedFileIndex, fileID);
    SetReferenceTableEntry(m_GlobalIndexTables[writing], fileID, key.serializedFileIndex);
    return FileReference{fileID, key.localID};
}

bool PersistentObjectManager::InstanceIDToSerializedObjectKey(int32_t instanceID, int32_t& serializedFileIndex,
                                                              int64_t& localID)
{
    Mutex::AutoLock hold(m_FileLock);
    SerializedObjectKey key;
    const bool found = m_Remapper->InstanceIDToLocalID(instanceID, key);
    serializedFileIndex = found ? key.serializedFileIndex : -1;
    localID = found ? key.localID : 0;
    return found;
}

int32_t PersistentObjectManager::SerializedObjectKeyToInstanceID(int32_t serializedFileIndex, int64_t localID)
{
    Mutex::AutoLock hold(m_FileLock);
    return m_Remapper->GetOrCreateInstanceID(SerializedObjectKey(serializedFileIndex, localID));
}

int64_t PersistentObjectManager::InstanceIDToLocalID(int32_t instanceID)
{
    int32_t index;
    int64_t localID;
    InstanceIDToSerializedObjectKey(instanceID, index, localID);
    return localID;
}

std::string PersistentObjectManager::InstanceIDToPath(int32_t instanceID)
{
    Mutex::AutoLock hold(m_FileLock);
    SerializedObjectKey key;
    if (!m_Remapper->InstanceIDToLocalID(instanceID, key))
        return std::string();
    return IndexToPath(key.serializedFileIndex);
}

bool PersistentObjectManager::RemoveInstanceIDsOfPath(const std::string& path)
{
    Mutex::AutoLock hold(m_FileLock);
    const int32_t index = PathToIndex(path, false);
    if (index < 0)
        return false;
    dynamic_array<int32_t> removed(kMemTempAlloc);
    m_Remapper->RemoveFileEntries(index, removed);
    return true;
}

void PersistentObjectManager::GetLoadedInstanceIDsOfStream(const std::string& path, InstanceIDSet& instanceIDs)
{
    Mutex::AutoLock hold(m_FileLock);
    const int32_t index = PathToIndex(path, false);
    if (index >= 0)
        m_Remapper->CollectLoadedInstanceIDs(index, instanceIDs);
}

void PersistentObjectManager::GetInstanceIDsOfFile(const std::string& path, InstanceIDSet& instanceIDs)
{
    Mutex::AutoLock hold(m_FileLock);
    const int32_t index = PathToIndex(path, true);
    if (index < 0)
        return;
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    GetStoredLocalIDs(path, localIDs);
    for (int64_t localID : localIDs)
    {
        const int32_t instanceID = m_Remapper->GetOrCreateInstanceID(SerializedObjectKey(index, localID));
        if (instanceID != 0)
            instanceIDs.insert(instanceID);
    }
    m_Remapper->CollectLoadedInstanceIDs(index, instanceIDs);
}

void PersistentObjectManager::GetInstanceIDsOfFile(const std::string& path, dynamic_array<int32_t>& instanceIDs)
{
    InstanceIDSet ids;
    GetInstanceIDsOfFile(path, ids);
    instanceIDs.reserve(instanceIDs.size() + ids.size());
    for (int32_t instanceID : ids)
        instanceIDs.push_back(instanceID);
}

// ---------------------------------------------------------------------------------------------
// Questions about stored objects

bool PersistentObjectManager::IsObjectAvailable(int32_t instanceID)
{
    Mutex::AutoLock hold(m_FileLock);
    SerializedObjectKey key;
    if (instanceID == 0 || !m_Remapper->InstanceIDToLocalID(instanceID, key))
        return false;
    SerializedFile* file = FindFileContainingObject(key.serializedFileIndex, key.localID);
    if (file == nullptr)
        return false;
    const ClassRecord* stored = file->GetClassOfObject(key.localID);
    return stored != nullptr && !stored->isAbstract;
}

const ClassRecord* PersistentObjectManager::GetStoredClass(const std::string& path, int64_t localID)
{
    Mutex::AutoLock hold(m_FileLock);
    SerializedFile* file = GetSerializedFile(PathToIndex(path, true));
    return file != nullptr ? file->GetClassOfObject(localID) : nullptr;
}

const ClassRecord* PersistentObjectManager::GetStoredClassOfInstanceIDUnlocked(int32_t instanceID,
                                                                              int32_t& serializedFileIndex,
                                                                              int64_t& localID)
{
    SerializedObjectKey key;
    const bool found = instanceID != 0 && m_Remapper->InstanceIDToLocalID(instanceID, key);
    serializedFileIndex = found ? key.serializedFileIndex : -1;
    localID = found ? key.localID : 0;
    if (!found)
        return nullptr;
    SerializedFile* file = GetSerializedFile(key.serializedFileIndex);
    return file != nullptr ? file->GetClassOfObject(key.localID) : nullptr;
}

const ClassRecord* PersistentObjectManager::GetStoredClassOfInstanceID(int32_t instanceID)
{
    Mutex::AutoLock hold(m_FileLock);
    int32_t index;
    int64_t localID;
    return GetStoredClassOfInstanceIDUnlocked(instanceID, index, localID);
}

const ClassRecord* PersistentObjectManager::GetClassOfInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    InstanceIDMap* map = GetInstanceIDMap();
    if (Object* object = map != nullptr ? map->Find(instanceID) : nullptr)
        return object->GetClassRecord();
    const ClassRecord* stored = GetStoredClassOfInstanceID(instanceID);
    return stored != nullptr && stored->factory != nullptr ? stored : nullptr;
}

int32_t PersistentObjectManager::GetClassIDOfInstanceID(int32_t instanceID)
{
    const ClassRecord* record = GetClassOfInstanceID(instanceID);
    return record != nullptr ? record->classID : -1;
}

void PersistentObjectManager::GetStoredClassesOfInstanceIDs(const dynamic_array<int32_t>& instanceIDs,
                                                            dynamic_array<const ClassRecord*>& classes)
{
    Mutex::AutoLock hold(m_FileLock);
    for (int32_t instanceID : instanceIDs)
    {
        int32_t index;
        int64_t localID;
        classes.push_back(GetStoredClassOfInstanceIDUnlocked(instanceID, index, localID));
    }
}

void PersistentObjectManager::GetStoredClassesOfInstanceIDs(const dynamic_array<int32_t>& instanceIDs,
                                                            dynamic_array<const ClassRecord*>& classes,
                                                            dynamic_array<std::pair<int32_t, int64_t>>& references)
{
    Mutex::AutoLock hold(m_FileLock);
    for (int32_t instanceID : instanceIDs)
    {
        int32_t index;
        int64_t localID;
        classes.push_back(GetStoredClassOfInstanceIDUnlocked(instanceID, index, localID));
        references.push_back(std::pair<int32_t, int64_t>(index, localID));
    }
}

void PersistentObjectManager::GetObjectsOfFile(const std::string& path, dynamic_array<int64_t>& localIDs,
                                               dynamic_array<const ClassRecord*>& classes)
{
    Mutex::AutoLock hold(m_FileLock);
    SerializedFileEntry* entry = GetFileEntry(PathToIndex(path, true));
    if (entry == nullptr || entry->file == nullptr)
        return;
    dynamic_array<int64_t> creatable(kMemTempAlloc);
    entry->file->GetCreatableLocalIDs(creatable);
    std::sort(creatable.begin(), creatable.end());
    for (int64_t localID : creatable)
    {
        if (IsDestroyed(*entry, localID))
            continue;
        localIDs.push_back(localID);
        classes.push_back(entry->file->GetClassOfObject(localID));
    }
}

void PersistentObjectManager::GetStoredLocalIDs(const std::string& path, dynamic_array<int64_t>& localIDs)
{
    Mutex::AutoLock hold(m_FileLock);
    SerializedFileEntry* entry = GetFileEntry(PathToIndex(path, true));
    if (entry == nullptr || entry->file == nullptr)
        return;
    const size_t first = localIDs.size();
    entry->file->GetCreatableLocalIDs(localIDs);
    // Files store their ids in ascending order, which needs no sort.
    if (!std::is_sorted(localIDs.begin() + first, localIDs.end()))
        std::sort(localIDs.begin() + first, localIDs.end());
    if (entry->destroyedLocalIDs == nullptr || entry->destroyedLocalIDs->empty())
        return;
    int64_t* kept = std::remove_if(localIDs.begin() + first, localIDs.end(),
                                   [this, entry](int64_t localID) { return IsDestroyed(*entry, localID); });
    localIDs.resize(static_cast<size_t>(kept - localIDs.begin()));
}

std::string PersistentObjectManager::GetLoadErrorMessage(const std::string& path)
{
    Mutex::AutoLock hold(m_FileLock);
    SerializedFileEntry* entry = GetFileEntry(PathToIndex(path, true));
    if (entry == nullptr)
        return std::string();
    return LoadErrorText(entry->openResult, path);
}

// ---------------------------------------------------------------------------------------------
// Producing and the pending table

Object* PersistentObjectManager::ProduceObject(SerializedFile& file, int32_t serializedFileIndex, int64_t localID,
                                              int32_t instanceID, ObjectCreationMode mode)
{
    int32_t classID = -1;
    ScriptReference script = {-1, 0};
    MemoryLabel label = kMemBaseObject;
    if (!file.GetObjectInfo(localID, classID, script, label))
        return nullptr;
    Object* object = ProduceObject(classID, instanceID, label, mode);
    // The script is bound before the read, so that the script's fields find an instance to go into.
    ProducedScriptBinder binder = g_ProducedScriptBinder;
    if (object != nullptr && binder != nullptr && script.localID != 0)
    {
        const FileReference reference = {script.fileIndex, script.localID};
        binder(*object, FileReferenceToInstanceID(serializedFileIndex, reference));
    }
    return object;
}

Object* PersistentObjectManager::ProduceObject(int32_t classID, int32_t instanceID, MemoryLabel label,
                                              ObjectCreationMode mode)
{
    // A negative class id names no class.
    const ClassRecord* record = classID >= 0 ? FindClassByID(classID) : nullptr;
    Object* object = Object::CreateByFactory(record, instanceID, label, mode);
    if (object == nullptr)
        LogPersistentError(FormatString(kCouldNotProduceClassFormat, classID));
    return object;
}

void PersistentObjectManager::TouchPendingBuckets(const int32_t* instanceIDs, int32_t count)
{
    // The table's hash spreads neighbouring ids, so each object's lookup waits for memory of its own.
    // Looked up together, a batch's misses overlap; the answers are not used (the table may change
    // before each object's own lookup), only the buckets they bring in.
    Mutex::AutoLock pending(m_PendingLock);
    size_t present = 0;
    for (int32_t k = 0; k < count; ++k)
    {
        if (instanceIDs[k] != 0)
            present += m_Pending.find(instanceIDs[k]) != m_Pending.end() ? 1 : 0;
    }
    __asm__ volatile("" : : "r"(present));
}

PendingObjectRecord* PersistentObjectManager::GetOrProducePending(SerializedFile& file, int32_t serializedFileIndex,
                                                                  int64_t localID, int32_t instanceID, bool requested)
{
    Mutex::AutoLock pending(m_PendingLock);
    PendingTable::iterator found = m_Pending.find(instanceID);
    if (found != m_Pending.end())
    {
        if (requested)
            found->requested = true;
        return &*found;
    }
    // The pending table's own keys cannot name objects.
    if (instanceID == -1 || instanceID == -2 || instanceID == 0)
        return nullptr;
    Object* object = ProduceObject(file, serializedFileIndex, localID, instanceID, kCreateUnregistered);
    if (object == nullptr)
        return nullptr;
    std::pair<PendingTable::iterator, bool> inserted =
        m_Pending.InsertBucket(PendingObjectRecord{instanceID, false, requested, object});
    if (inserted.first == m_Pending.end())
    {
        DeleteUnregisteredObject(object);
        return nullptr;
    }
    return &*inserted.first;
}

Object* PersistentObjectManager::FindPendingObject(int32_t instanceID)
{
    Mutex::AutoLock pending(m_PendingLock);
    PendingTable::iterator found = m_Pending.find(instanceID);
    return found != m_Pending.end() ? found->object : nullptr;
}

Object* PersistentObjectManager::FindReadPendingObject(int32_t instanceID)
{
    Mutex::AutoLock pending(m_PendingLock);
    PendingTable::iterator found = m_Pending.find(instanceID);
    return found != m_Pending.end() && found->readFinished ? found->object : nullptr;
}

bool PersistentObjectManager::HasPendingObjects()
{
    Mutex::AutoLock pending(m_PendingLock);
    return !m_Pending.empty();
}

bool PersistentObjectManager::HasUnrequestedPending()
{
    Mutex::AutoLock pending(m_PendingLock);
    for (const auto& entry : m_Pending)
    {
        if (!entry.requested)
            return true;
    }
    return false;
}

void PersistentObjectManager::SetReadFinished(int32_t instanceID)
{
    FinishPendingRead(instanceID);
}

void PersistentObjectManager::FinishPendingRead(int32_t instanceID)
{
    // Looked up again: the table may have grown while the object was read.
    Mutex::AutoLock pending(m_PendingLock);
    PendingTable::iterator found = m_Pending.find(instanceID);
    if (found == m_Pending.end())
        return;
    const size_t before = m_Pending.size();
    found->object->AfterLoadThreaded();
    // The after-load call may have produced objects and so moved the record.
    if (m_Pending.size() != before)
        found = m_Pending.find(instanceID);
    if (found != m_Pending.end())
        found->readFinished = true;
}

void PersistentObjectManager::ResetPendingTable()
{
    m_Pending = PendingTable(-1, -2, kMemSerialization, kPendingInitialBuckets, JenkinsIntHash(), OpenHashEqual());
}

// ---------------------------------------------------------------------------------------------
// Loading

void PersistentObjectManager::ReadPendingRecordObject(SerializedFile& file, int32_t index, int64_t localID,
                                                      Object& object, bool persistent)
{
    // The object, not its record: reading may produce referenced objects and so move the records.
    const int32_t previous = m_ReadingFileIndex;
    m_ReadingFileIndex = index;
    file.ReadObject(localID, kSerializedFileReadOnLoadingThread, persistent, nullptr, nullptr, object);
    m_ReadingFileIndex = previous;
}

void PersistentObjectManager::ReservePending(size_t count)
{
    // One rebuild up front instead of one per doubling while a large file is read.
    Mutex::AutoLock pending(m_PendingLock);
    m_Pending.reserve(m_Pending.size() + count);
}

Object* PersistentObjectManager::LoadObjectThreaded(int32_t instanceID)
{
    Mutex::AutoLock hold(m_FileLock);
    {
        Mutex::AutoLock pending(m_PendingLock);
        PendingTable::iterator found = m_Pending.find(instanceID);
        // Read already, or being read further up this thread's call chain.
        if (found != m_Pending.end() && found->requested)
            return found->object;
    }
    SerializedObjectKey key;
    if (!m_Remapper->InstanceIDToLocalID(instanceID, key))
        return nullptr;
    SerializedFile* file = FindFileContainingObject(key.serializedFileIndex, key.localID);
    if (file == nullptr)
        return nullptr;
    PendingObjectRecord* record = GetOrProducePending(*file, key.serializedFileIndex, key.localID, instanceID, true);
    if (record == nullptr)
        return nullptr;
    Object* object = record->object;
    ReadPendingRecordObject(*file, key.serializedFileIndex, key.localID, *object, true);
    FinishPendingRead(instanceID);
    return object;
}

void PersistentObjectManager::ReadUnrequestedPending()
{
    Mutex::AutoLock hold(m_FileLock);
    dynamic_array<int32_t> unread(kMemTempAlloc);
    unread.reserve(100);
    while (!IsAborted())
    {
        unread.clear();
        {
            Mutex::AutoLock pending(m_PendingLock);
            for (const auto& entry : m_Pending)
            {
                if (!entry.requested)
                    unread.push_back(entry.instanceID);
            }
        }
        if (unread.empty())
            return;
        for (int32_t instanceID : unread)
        {
            if (IsAborted())
                return;
            // An object that cannot be read must not be collected again and again.
            if (LoadObjectThreaded(instanceID) == nullptr)
            {
                Mutex::AutoLock pending(m_PendingLock);
                PendingTable::iterator found = m_Pending.find(instanceID);
                if (found != m_Pending.end())
                    found->requested = true;
            }
        }
    }
}

void PersistentObjectManager::CollectPending(LoadedObjectQueue& queue)
{
    queue.Reserve(m_Pending.size());
    // The table's order is a hash order, so each object lies somewhere else in memory: a walk a few
    // records ahead asks for them before the queue reads their classes.
    enum { kPrefetchDistance = 8 };
    PendingTable::const_iterator ahead = m_Pending.begin();
    for (int i = 0; i < kPrefetchDistance && ahead != m_Pending.end(); ++i, ++ahead)
        __builtin_prefetch(ahead->object);
    for (const auto& entry : m_Pending)
    {
        if (ahead != m_Pending.end())
        {
            __builtin_prefetch(ahead->object);
            ++ahead;
        }
        queue.Add(entry.object);
    }
}

void PersistentObjectManager::CollectPendingAndReset(LoadedObjectQueue& queue)
{
    Mutex::AutoLock pending(m_PendingLock);
    CollectPending(queue);
    ResetPendingTable();
}

void PersistentObjectManager::IntegrateQueue(LoadedObjectQueue& queue)
{
    queue.RegisterAll();
    // Stored links that disagree leave pointers that a later destruction frees: a component that its
    // game object does not list outlives that game object, and the next load of the same bundle
    // (after an unload that kept its objects) wakes a game object that lists it.
    queue.RepairLoadedLinks();
    queue.SortAndAwakeAll();
}

void PersistentObjectManager::IntegrateAllPending()
{
    LoadedObjectQueue queue(kMemTempAlloc);
    CollectPendingAndReset(queue);
    IntegrateQueue(queue);
}

void PersistentObjectManager::ReadRemainingAndIntegrate()
{
    // The file lock first keeps the lock order for callers that do not hold it already.
    Mutex::AutoLock hold(m_FileLock);
    Mutex::AutoLock pending(m_PendingLock);
    while (!m_Pending.empty())
    {
        ReadUnrequestedPending();
        if (IsAborted())
            return;
        LoadedObjectQueue queue(kMemTempAlloc);
        CollectPending(queue);
        ResetPendingTable();
        IntegrateQueue(queue);
    }
}

Object* PersistentObjectManager::LoadObjectByInstanceID(int32_t instanceID)
{
    if (instanceID < 1)
        return nullptr;
    m_PendingLock.Lock();
    if (Object* integrated = IntegratePendingObject(instanceID))
        return integrated;

    Mutex::AutoLock hold(m_FileLock);
    if (m_ReadingFileIndex != -1)
    {
        LogPersistentError(kRecursiveSerializationMessage);
        return nullptr;
    }
    Object* object = LoadObjectThreaded(instanceID);
    if (object == nullptr)
        return nullptr;
    ReadRemainingAndIntegrate();
    return object;
}

Object* PersistentObjectManager::GetOrProduceObject(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Mutex::AutoLock hold(m_FileLock);
    Mutex::AutoLock pending(m_PendingLock);
    if (InstanceIDMap* map = GetInstanceIDMap())
    {
        LockObjectMutex();
        Object* live = map->Find(instanceID);
        UnlockObjectMutex();
        if (live != nullptr)
            return live;
    }
    PendingTable::iterator found = m_Pending.find(instanceID);
    if (found != m_Pending.end())
        return found->object;
    SerializedObjectKey key;
    if (!m_Remapper->InstanceIDToLocalID(instanceID, key))
        return nullptr;
    SerializedFile* file = FindFileContainingObject(key.serializedFileIndex, key.localID);
    if (file == nullptr)
        return nullptr;
    PendingObjectRecord* record = GetOrProducePending(*file, key.serializedFileIndex, key.localID, instanceID, false);
    return record != nullptr ? record->object : nullptr;
}

void PersistentObjectManager::StepProgress(LoadProgress& progress)
{
    progress.done = std::min(progress.done + 1.0f, progress.total);
    if (progress.progress != nullptr)
        progress.progress->store(progress.total == 0.0f ? 1.0f : progress.scale * progress.done / progress.total,
                                 std::memory_order_relaxed);
}

void PersistentObjectManager::CallObjectLoaded(LoadProgress& progress, int32_t instanceID)
{
    if (progress.callbacks.empty())
        return;
    Object* object = GetPersistentObjectManager()->FindPendingObject(instanceID);
    for (const std::pair<LoadProgress::ObjectLoadedCallback, void*>& callback : progress.callbacks)
        callback.first(object, callback.second);
}

LoadFileResult PersistentObjectManager::LoadFileObjects(const std::string& path, const int64_t* localIDs,
                                                        int32_t* instanceIDs, int32_t count, bool sceneMode,
                                                        LoadProgress& progress)
{
    Mutex::AutoLock hold(m_FileLock);
    const int32_t index = PathToIndex(path, true);
    SerializedFileEntry* entry = GetFileEntry(index);
    if (entry == nullptr || entry->file == nullptr)
        return kLoadFileFailed;
    SerializedFile* file = entry->file;

    dynamic_array<int64_t> allLocalIDs(kMemTempAlloc);
    dynamic_array<int32_t> allInstanceIDs(kMemTempAlloc);
    if (count == -1)
    {
        GetStoredLocalIDs(path, allLocalIDs);
        count = static_cast<int32_t>(std::min<size_t>(allLocalIDs.size(), INT32_MAX));
        progress.total += static_cast<float>(count);
        allInstanceIDs.resize(static_cast<size_t>(count), 0);
        localIDs = allLocalIDs.data();
        instanceIDs = allInstanceIDs.data();
    }
    if (count < 0 || (count > 0 && (localIDs == nullptr || instanceIDs == nullptr)))
        return kLoadFileFailed;

    if (sceneMode)
    {
        // Scene ids are first + 2 * local id: a negative or huge local id would land on another
        // object's id or wrap, so the whole file is refused before anything is produced.
        int64_t highest = 0;
        for (int32_t j = 0; j < count; ++j)
        {
            if (localIDs[j] < 0)
            {
                LogPersistentError(FormatString(kSceneIDsRefusedFormat, path.c_str(),
                                                static_cast<long long>(localIDs[j])));
                return kLoadFileFailed;
            }
            highest = std::max(highest, localIDs[j]);
        }
        int32_t first = 0;
        int32_t last = 0;
        if (!m_Remapper->PreallocateIDs(highest, index, first, last))
        {
            LogPersistentError(FormatString(kSceneIDsRefusedFormat, path.c_str(), static_cast<long long>(highest)));
            return kLoadFileFailed;
        }
        for (int32_t j = 0; j < count; ++j)
            instanceIDs[j] = first + 2 * static_cast<int32_t>(localIDs[j]);
        if (count == 0)
        {
            m_ReadingFileIndex = -1;
            ReadUnrequestedPending();
            m_Remapper->ClearPreallocatedIDs();
            return kLoadFileSucceeded;
        }
    }
    else
    {
        m_Remapper->Reserve(index, static_cast<size_t>(count));
        for (int32_t j = 0; j < count; ++j)
        {
            if (j % kPendingTouchBatch == 0)
                m_Remapper->TouchLocalIDs(index, localIDs + j, static_cast<size_t>(std::min(count - j, int32_t(kPendingTouchBatch))));
            instanceIDs[j] = m_Remapper->GetOrCreateInstanceID(SerializedObjectKey(index, localIDs[j]));
        }
        RemoveAlreadyLoaded(instanceIDs, count);
        if (count == 0)
        {
            m_ReadingFileIndex = -1;
            ReadUnrequestedPending();
            return kLoadFileSucceeded;
        }
    }

    ReservePending(static_cast<size_t>(count));
    m_ReadingFileIndex = index;
    for (int32_t j = 0; j < count && !IsAborted(); ++j)
    {
        if (j % kPendingTouchBatch == 0)
            TouchPendingBuckets(instanceIDs + j, std::min(count - j, int32_t(kPendingTouchBatch)));
        StepProgress(progress);
        const int32_t instanceID = instanceIDs[j];
        if (instanceID == 0)
            continue;
        PendingObjectRecord* record = GetOrProducePending(*file, index, localIDs[j], instanceID, true);
        if (record == nullptr)
            continue;
        ReadPendingRecordObject(*file, index, localIDs[j], *record->object, !sceneMode);
        FinishPendingRead(instanceID);
        CallObjectLoaded(progress, instanceID);
    }
    m_ReadingFileIndex = -1;
    ReadUnrequestedPending();
    if (sceneMode)
        m_Remapper->ClearPreallocatedIDs();
    return kLoadFileSucceeded;
}

LoadFileResult PersistentObjectManager::LoadFileSynchronously(const std::string& path)
{
    Mutex::AutoLock hold(m_FileLock);
    LoadProgress progress(kMemSerialization);
    const LoadFileResult result = LoadFileObjects(path, nullptr, nullptr, -1, false, progress);
    IntegrateAllPending();
    return result;
}

void PersistentObjectManager::LoadObjectsByInstanceID(const int32_t* instanceIDs, int32_t count, LoadProgress& progress)
{
    if (count <= 0 || instanceIDs == nullptr)
        return;
    Mutex::AutoLock hold(m_FileLock);
    dynamic_array<int32_t> ids(instanceIDs, instanceIDs + count, kMemTempAlloc);
    RemoveAlreadyLoaded(ids.data(), count);
    ReservePending(static_cast<size_t>(count));
    for (int32_t j = 0; j < count && !IsAborted(); ++j)
    {
        StepProgress(progress);
        const int32_t instanceID = ids[j];
        if (instanceID == 0)
            continue;
        SerializedObjectKey key;
        if (!m_Remapper->InstanceIDToLocalID(instanceID, key))
            continue;
        SerializedFile* file = FindFileContainingObject(key.serializedFileIndex, key.localID);
        if (file == nullptr)
            continue;
        PendingObjectRecord* record = GetOrProducePending(*file, key.serializedFileIndex, key.localID, instanceID, true);
        if (record == nullptr)
            continue;
        ReadPendingRecordObject(*file, key.serializedFileIndex, key.localID, *record->object, true);
        SetReadFinished(instanceID);
        CallObjectLoaded(progress, instanceID);
    }
    ReadUnrequestedPending();
}

void PersistentObjectManager::RemoveAlreadyLoaded(int32_t* instanceIDs, int32_t count)
{
    if (count <= 0 || instanceIDs == nullptr)
        return;
    {
        Mutex::AutoLock pending(m_PendingLock);
        if (!m_Pending.empty())
        {
            dynamic_array<int32_t> keys(kMemTempAlloc);
            keys.reserve(m_Pending.size());
            for (const auto& entry : m_Pending)
                keys.push_back(entry.instanceID);
            std::sort(keys.begin(), keys.end());
            for (int32_t j = 0; j < count; ++j)
            {
                const int32_t* found = std::lower_bound(keys.begin(), keys.end(), instanceIDs[j]);
                if (found != keys.end() && *found == instanceIDs[j])
                    instanceIDs[j] = 0;
            }
        }
    }
    LockObjectMutex();
    ZeroLoadedInstanceIDs(instanceIDs, static_cast<size_t>(count));
    UnlockObjectMutex();
}

bool PersistentObjectManager::ReloadFromDisk(Object& object)
{
    Mutex::AutoLock hold(m_FileLock);
    const int32_t instanceID = object.GetInstanceID();
    SerializedObjectKey key;
    if (!m_Remapper->InstanceIDToLocalID(instanceID, key))
    {
        LogPersistentError(kReloadNotOnDiskMessage, instanceID);
        return false;
    }
    SerializedFile* file = FindFileContainingObject(key.serializedFileIndex, key.localID);
    if (file == nullptr)
    {
        LogPersistentError(kReloadNotFoundMessage, instanceID);
        return false;
    }
    m_ReadingFileIndex = key.serializedFileIndex;
    file->ReadObject(key.localID, kSerializedFileReadOnLoadingThread, true, nullptr, nullptr, object);
    object.AfterLoadThreaded();
    m_ReadingFileIndex = -1;
    object.AfterLoad(kAfterLoadFromSerializedFile);
    ReadRemainingAndIntegrate();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Handing over to the main thread

void PersistentObjectManager::WritePendingInstanceIDs(dynamic_array<int32_t>& idStream)
{
    LoadedObjectQueue queue(kMemTempAlloc);
    {
        Mutex::AutoLock pending(m_PendingLock);
        CollectPending(queue);
    }
    queue.CollectInstanceIDs(idStream);
}

void PersistentObjectManager::TakePendingIntoQueue(const int32_t* instanceIDs, int32_t count, LoadedObjectQueue& queue)
{
    if (count <= 0 || instanceIDs == nullptr)
        return;
    Mutex::AutoLock pending(m_PendingLock);
    queue.Reserve(static_cast<size_t>(count));
    for (int32_t j = 0; j < count; ++j)
    {
        PendingTable::iterator found = m_Pending.find(instanceIDs[j]);
        if (found == m_Pending.end())
            continue;
        queue.Add(found->object);
        m_Pending.erase(found);
    }
}

Object* PersistentObjectManager::IntegratePendingObject(int32_t instanceID)
{
    PendingTable::iterator found = m_Pending.find(instanceID);
    if (found == m_Pending.end() || !found->readFinished)
    {
        m_PendingLock.Unlock();
        return nullptr;
    }
    Object* object = found->object;
    m_Pending.erase(found);
    bool registered = false;
    if (object != nullptr)
        registered = Object::RegisterInstanceID(object);
    m_PendingLock.Unlock();
    if (object == nullptr)
        return nullptr;
    // An id that is taken already would leave the object unreachable; it is dropped instead of
    // being woken as a second object under one id.
    if (!registered)
    {
        DeleteUnregisteredObject(object);
        return nullptr;
    }
    object->AfterLoad(kAfterLoadFromSerializedFile);
    return object;
}

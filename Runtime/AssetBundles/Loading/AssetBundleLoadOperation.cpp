#include "Runtime/AssetBundles/Loading/AssetBundleLoadOperation.h"

#include "Runtime/AssetBundles/Archive/ArchiveStorageReader.h"
#include "Runtime/AssetBundles/Cache/AssetBundleCache.h"
#include "Runtime/AssetBundles/Loading/AssetBundleUnload.h"
#include "Runtime/AssetBundles/Manager/AssetBundle.h"
#include "Runtime/AssetBundles/Manager/AssetBundleManager.h"
#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Files/ArchiveRedirectFileSystem.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/SceneManager/BackgroundWorker/BackgroundWorker.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/Settings/BuildSettings.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/PathUtilities.h"
#include "Runtime/Utilities/StringUtilities.h"

#include <cstring>
#include <ctime>
#include <vector>

namespace
{
const char* const kCrcMismatchFormat = "CRC Mismatch. Provided %x, calculated %x from data. Will not load AssetBundle '%s'";
const char* const kIncompatibleScriptsFormat =
    "The AssetBundle '%s' could not be loaded because it references scripts that are not compatible with the "
    "currently loaded ones. Rebuild the AssetBundle to fix this error.";
const char* const kIncompatibleClassesFormat =
    "The AssetBundle '%s' could not be loaded because it contains run-time classes of incompatible version. "
    "Rebuild the AssetBundle to fix this error.";
const char* const kNewerVersionFormat =
    "The AssetBundle '%s' could not be loaded because it is not compatible with this newer version of the Zanth "
    "runtime. Rebuild the AssetBundle to fix this error.";

constexpr uint64_t kCrcPieceSize = 32768;
constexpr uint32_t kConvertedChunkSize = 131072;
constexpr uint64_t kFileReadPieceSize = 131072;
constexpr int kTemporaryFolderAttempts = 100;
constexpr int32_t kMonoBehaviourClassID = 114;

void LogError(const std::string& message)
{
    EmitLogMessage(message.c_str(), 0, "", 0, kLogModeError, 0, 0, 0);
}

void LogWarning(const std::string& message)
{
    EmitLogMessage(message.c_str(), 0, "", 0, kLogModeWarning, 0, 0, 0);
}

const char* FirstNodeName(const StorageNodeList* nodes)
{
    return nodes != nullptr && !nodes->empty() ? (*nodes)[0].path.c_str() : nullptr;
}
} // namespace

std::string GetAssetBundleLoadResultMessage(int32_t result, const char* displayName)
{
    const char* name = displayName != nullptr ? displayName : "";
    switch (result)
    {
        case kLoadResultNone:
            return std::string();
        case kLoadResultCancelled:
            return FormatString("Cancelled loading AssetBundle '%s'.", name);
        case kLoadResultInvalidCRC:
            return FormatString("AssetBundle '%s' has invalid crc!", name);
        case kLoadResultCacheInitFailed:
            return FormatString("Failed to initialize cache for the AssetBundle '%s'.", name);
        case kLoadResultNotAnAssetBundle:
            return FormatString("The '%s' file is not a valid AssetBundle.", name);
        case kLoadResultNoSerializedData:
            return FormatString("The AssetBundle '%s' can't be loaded because it doesn't have serialized data.", name);
        case kLoadResultIncompatible:
            return FormatString("The AssetBundle '%s' can't be loaded because it was not built with the right version "
                                "or build target.",
                                name);
        case kLoadResultDuplicateFiles:
            return FormatString("The AssetBundle '%s' can't be loaded because another AssetBundle with the same files "
                                "is already loaded.",
                                name);
        case kLoadResultReadFailed:
            return FormatString("Failed to read data for the AssetBundle '%s'.", name);
        case kLoadResultDecompressFailed:
            return FormatString("Failed to decompress data for the AssetBundle '%s'.", name);
        default:
            return FormatString("The AssetBundle '%s' can't be loaded because of internal error.", name);
    }
}

bool ArchiveHasSerializedFile(const StorageNodeList& nodes)
{
    for (const StorageNode& node : nodes)
    {
        if ((node.flags & kStorageNodeSerializedFile) != 0)
            return true;
    }
    return false;
}

AssetBundleLoadOperation::AssetBundleLoadOperation(MemoryLabel label, const char* displayName)
    : AsyncOperation(label), m_BackingFolderIsCacheEntry(false), m_ArchiveReader(nullptr), m_AssetBundleInstanceID(0),
      m_ExpectedCRC(0), m_Result(kLoadResultNone), m_DisplayName(displayName != nullptr ? displayName : ""),
      m_CheckCompatibility(true), m_QuietOpenFailures(false), m_UsesMemoryFileSystem(false)
{
    // The caller's reference and the background work's.
    Retain();
}

AssetBundleLoadOperation::~AssetBundleLoadOperation()
{
    if (m_ArchiveReader != nullptr)
        m_ArchiveReader->Release();
    m_ArchiveReader = nullptr;
    if (!m_BackingFolder.empty())
    {
        // The data never reached a bundle; a memory folder takes its use of the memory file
        // system with it.
        ReleaseAssetBundleBackingFolder(m_BackingFolder.c_str(), m_BackingFolderIsCacheEntry);
        m_BackingFolder.clear();
        m_UsesMemoryFileSystem = false;
    }
    if (m_UsesMemoryFileSystem && GetFileSystem() != nullptr)
        GetFileSystem()->ReleaseMemoryFileSystem();
}

bool AssetBundleLoadOperation::IsDone() const
{
    return GetResult() != kLoadResultNone || AsyncOperation::IsDone();
}

bool AssetBundleLoadOperation::IntegrateSlice(int32_t budgetMs)
{
    (void)budgetMs;
    IntegrateMainThread();
    return true;
}

void AssetBundleLoadOperation::SetResult(int32_t code, const char* text)
{
    // The code and its text change together under the mutex, so that the first caller's text is the
    // one stored with its code, whichever thread reports at the same moment.
    Mutex::AutoLock lock(m_ErrorMutex);
    int32_t expected = kLoadResultNone;
    if (!m_Result.compare_exchange_strong(expected, code, std::memory_order_seq_cst))
        return;
    const std::string message = text != nullptr ? std::string(text) : GetAssetBundleLoadResultMessage(code, m_DisplayName.c_str());
    m_ErrorMessage.assign(message.c_str(), message.size());
}

std::string AssetBundleLoadOperation::GetErrorMessage() const
{
    Mutex::AutoLock lock(m_ErrorMutex);
    return std::string(m_ErrorMessage.c_str(), m_ErrorMessage.size());
}

void AssetBundleLoadOperation::ReleaseArchiveReader()
{
    if (m_ArchiveReader != nullptr)
        m_ArchiveReader->Release();
    m_ArchiveReader = nullptr;
}

int AssetBundleLoadOperation::OpenArchive(const char* path, uint64_t offset)
{
    ReleaseArchiveReader();
    m_ArchiveReader = ZANTH_NEW(ArchiveStorageReader, kMemFile)();
    int outcome = -1;
    const int initialized = m_ArchiveReader->Initialize(path, offset);
    if (initialized == 1 && !m_QuietOpenFailures)
        // A damaged archive: the reader says nothing, the load must not end in silence.
        SetResult(kLoadResultReadFailed);
    else if (initialized == 0)
    {
        if (!m_ArchiveReader->IsDirectoryKnown() || m_ArchiveReader->HasStreamedCompressedBlocks())
            outcome = 1;
        else if (VerifyCRC())
        {
            m_ArchiveReader->CloseFile();
            return 0;
        }
    }
    ReleaseArchiveReader();
    return outcome;
}

bool AssetBundleLoadOperation::VerifyCRC()
{
    if (m_ArchiveReader == nullptr)
        return false;
    if (m_ExpectedCRC == 0)
        return true;
    uint64_t total = 0;
    for (const StorageBlock& block : m_ArchiveReader->GetBlocks())
        total += block.uncompressedSize;
    uint8_t* buffer = static_cast<uint8_t*>(ZANTH_MALLOC(kMemTempAlloc, kCrcPieceSize));
    uint32_t crc = Crc32Init();
    for (uint64_t offset = 0; offset < total && buffer != nullptr;)
    {
        const uint64_t wanted = total - offset < kCrcPieceSize ? total - offset : kCrcPieceSize;
        uint64_t got = 0;
        if (!m_ArchiveReader->Read(offset, wanted, buffer, &got) || got == 0)
            break;
        crc = Crc32Update(crc, buffer, static_cast<size_t>(got));
        offset += got;
    }
    ZANTH_FREE(kMemTempAlloc, buffer);
    crc = Crc32Finish(crc);
    if (crc == m_ExpectedCRC)
        return true;
    if (m_QuietOpenFailures)
        return false;
    const std::string message = FormatString(kCrcMismatchFormat, m_ExpectedCRC, crc, m_DisplayName.c_str());
    SetResult(kLoadResultInvalidCRC, message.c_str());
    return false;
}

bool AssetBundleLoadOperation::CheckSerializedFileTypeHashes(SerializedFile& file)
{
    if (file.HasTypeTrees())
        return true;
    BuildSettings* build = GetBuildSettingsPtr();
    for (const SerializedType& type : file.m_Types)
    {
        const bool script = type.m_ClassID == kMonoBehaviourClassID;
        Hash128 expected;
        if (build != nullptr)
            expected = script ? build->FindScriptHash(type.m_ScriptID) : build->FindRuntimeClassHash(type.m_ClassRecord);
        if (memcmp(&expected, &type.m_TypeHash, sizeof(Hash128)) == 0)
            continue;
        const std::string message =
            FormatString(script ? kIncompatibleScriptsFormat : kIncompatibleClassesFormat, m_DisplayName.c_str());
        SetResult(kLoadResultIncompatible, message.c_str());
        return false;
    }
    return true;
}

bool AssetBundleLoadOperation::RegisterArchiveFiles()
{
    PersistentObjectManager* manager = GetPersistentObjectManager();
    ArchiveRedirectFileSystem* archives = GetArchiveRedirectFileSystem();
    if (m_ArchiveReader == nullptr || manager == nullptr || archives == nullptr)
        return false;
    const size_t nodeCount = m_ArchiveReader->GetNodeCount();
    const char* firstNode = nodeCount > 0 ? m_ArchiveReader->GetNode(0).path.c_str() : "";
    const std::string folder = GetArchiveFolderName(firstNode);
    m_ArchiveReader->SetNamePrefix(folder.c_str());
    const std::string mountPath = GetArchiveMountPath(firstNode);

    std::vector<std::string> paths;
    for (size_t i = 0; i < nodeCount; ++i)
    {
        const StorageNode& node = m_ArchiveReader->GetNode(i);
        if ((node.flags & kStorageNodeSerializedFile) != 0)
            paths.push_back(JoinPath(mountPath, node.path.c_str()));
    }
    if (paths.empty())
    {
        SetResult(kLoadResultNoSerializedData);
        return false;
    }

    // Held from the duplicate test through the checks, so that no other load registers the same files.
    manager->Lock();
    for (const std::string& path : paths)
    {
        if (manager->IsFileLoaded(path))
        {
            manager->Unlock();
            SetResult(kLoadResultDuplicateFiles);
            return false;
        }
    }
    archives->MountArchive(m_ArchiveReader);
    const auto undo = [&]() {
        for (const std::string& path : paths)
            manager->UnloadStream(path, true);
        archives->UnmountArchive(m_ArchiveReader);
    };
    for (const std::string& path : paths)
    {
        if (!manager->LoadStream(path, path, 0, 0, -1))
        {
            manager->Unlock();
            SetResult(kLoadResultIncompatible);
            undo();
            return false;
        }
    }
    if (m_CheckCompatibility)
    {
        for (const std::string& path : paths)
        {
            SerializedFile* file = manager->GetSerializedFile(path);
            if (file != nullptr && !CheckSerializedFileTypeHashes(*file))
            {
                manager->Unlock();
                undo();
                return false;
            }
        }
    }
    manager->Unlock();
    return FindOrCreateAssetBundle(paths[0]);
}

bool AssetBundleLoadOperation::FindOrCreateAssetBundle(const std::string& firstPath)
{
    PersistentObjectManager* manager = GetPersistentObjectManager();
    AssetBundle* bundle = nullptr;
    for (int64_t localID : {int64_t(1), int64_t(2)})
    {
        const ClassRecord* stored = manager->GetStoredClass(firstPath, localID);
        if (stored == nullptr || !stored->IsDerivedFrom(g_AssetBundleClassRecord))
            continue;
        Object* object = Object::FindByInstanceID(manager->InstanceIDFromPathAndFileID(firstPath, localID));
        if (object != nullptr && object->IsDerivedFrom(g_AssetBundleClassRecord))
            bundle = static_cast<AssetBundle*>(object);
        break;
    }
    if (bundle == nullptr)
    {
        bundle = static_cast<AssetBundle*>(
            Object::CreateByFactory(&g_AssetBundleClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        if (bundle == nullptr)
        {
            // No bundle object can be made: an internal error.
            SetResult(kLoadResultDecompressFailed + 1);
            return false;
        }
        bundle->ResetToDefaults();
        bundle->AfterLoad(kAfterLoadCreatedByCode);
        bundle->m_RuntimeCompatibility = 0;
    }

    bundle->m_ArchiveReader = m_ArchiveReader;
    m_ArchiveReader = nullptr;
    bundle->m_BackingFolder = m_BackingFolder;
    bundle->m_BackingFolderIsCacheEntry = m_BackingFolderIsCacheEntry;
    m_BackingFolder.clear();
    // A memory folder keeps its use of the memory file system until the bundle's unload.
    m_UsesMemoryFileSystem = false;

    if (m_CheckCompatibility && bundle->m_RuntimeCompatibility == 0)
    {
        const std::string message = FormatString(kNewerVersionFormat, m_DisplayName.c_str());
        SetResult(kLoadResultIncompatible, message.c_str());
        UnloadAssetBundle(bundle, true);
        DestroyObjectNow(bundle);
        return false;
    }

    GetAssetBundleManager().AddAssetBundle(*bundle);
    m_AssetBundleInstanceID.store(bundle->GetInstanceID(), std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return true;
}

void AssetBundleLoadOperation::IntegrateMainThread()
{
    if (GetResult() == kLoadResultNone && m_ArchiveReader != nullptr)
        RegisterArchiveFiles();
    else if (GetResult() != kLoadResultNone)
        ReleaseArchiveReader();
    const int32_t result = GetResult();
    if (result != kLoadResultNone && result != kLoadResultCancelled)
        LogError(GetErrorMessage());
}

void AssetBundleLoadOperation::CompleteSynchronously()
{
    IntegrateMainThread();
    Release();
}

void AssetBundleLoadOperation::QueueForIntegration()
{
    GetPreloadManager().QueueOperation(this);
    Release();
}

AssetBundle* AssetBundleLoadOperation::GetAssetBundle() const
{
    const int32_t id = GetAssetBundleInstanceID();
    if (id == 0)
        return nullptr;
    Object* object = Object::FindByInstanceID(id);
    return object != nullptr && object->IsDerivedFrom(g_AssetBundleClassRecord) ? static_cast<AssetBundle*>(object)
                                                                                : nullptr;
}

// The converting load.

AssetBundleLoadFromStreamOperation::AssetBundleLoadFromStreamOperation(MemoryLabel label, const char* displayName)
    : AssetBundleLoadOperation(label, displayName), m_Converter(nullptr), m_ConversionProgress(0.0f),
      m_LockFile(nullptr), m_ThreadedConversion(false)
{
}

AssetBundleLoadFromStreamOperation::~AssetBundleLoadFromStreamOperation()
{
    if (m_Converter != nullptr)
        ZANTH_DELETE(m_Converter, kMemFile);
    m_Converter = nullptr;
    ReleaseLockFile();
}

void AssetBundleLoadFromStreamOperation::ReleaseLockFile()
{
    if (m_LockFile == nullptr)
        return;
    m_LockFile->Lock(kFileLockUnlock, nullptr);
    ZANTH_DELETE(m_LockFile, kMemFile);
    m_LockFile = nullptr;
}

bool AssetBundleLoadFromStreamOperation::UseCacheDestination(ArchiveStorageConverter& converter)
{
    if (m_CacheFolderName.empty())
        return false;
    Cache& cache = GetCachingManager().GetCurrentCache();
    const std::string entry = cache.GetFolderPath(m_CacheFolderName.c_str(), false);
    if (DirectoryExists(entry) && !DeletePathRecursive(entry))
    {
        LogWarning(FormatString("Couldn't remove existing cached file '%s'.", entry.c_str()));
        return false;
    }
    const uint64_t needed = converter.GetOutputSizeEstimate();
    if (cache.GetSpaceFree() >= static_cast<int64_t>(needed) || cache.MakeRoomForFree(static_cast<uint32_t>(needed)))
    {
        const std::string staging = GetCacheTempFolder();
        if (!staging.empty() && (DirectoryExists(staging) || CreateDirectoryAt(staging.c_str(), false)))
        {
            m_BackingFolder.assign(staging.c_str(), staging.size());
            m_BackingFolderIsCacheEntry = true;
            return true;
        }
        LogWarning(FormatString("Couldn't create temporary cache directory '%s'!", staging.c_str()));
        return false;
    }
    LogWarning("Not enough space in cache to write file.");
    return false;
}

bool AssetBundleLoadFromStreamOperation::CommitToCache()
{
    if (m_CacheFolderName.empty())
        return true;
    const std::string staging(m_BackingFolder.c_str(), m_BackingFolder.size());
    const size_t infoBytes = CacheFolder::WriteInfoFileNow(staging, {"__data"});
    if (infoBytes == 0)
    {
        const std::string message =
            FormatString("Couldn't write cache header file when caching AssetBundle '%s'.", m_DisplayName.c_str());
        SetResult(kLoadResultCacheInitFailed, message.c_str());
        return false;
    }
    const uint64_t dataBytes = QueryFileSize(JoinPath(staging, "__data"));
    ReleaseLockFile();
    DeletePath(JoinPath(staging, "__lock"));
    Cache& cache = GetCachingManager().GetCurrentCache();
    if (cache.GetFolderPath(std::string(), true).empty())
    {
        const std::string message = FormatString("Couldn't create cache folder '%s' when caching AssetBundle '%s'.",
                                                 staging.c_str(), m_DisplayName.c_str());
        SetResult(kLoadResultCacheInitFailed, message.c_str());
        return false;
    }
    const std::string entry = cache.GetFolderPath(m_CacheFolderName.c_str(), false);
    if (!MoveCacheFolder(staging, entry))
    {
        const std::string message =
            FormatString("Couldn't move cache data '%s' into place '%s' when caching AssetBundle '%s'.", staging.c_str(),
                         entry.c_str(), m_DisplayName.c_str());
        SetResult(kLoadResultCacheInitFailed, message.c_str());
        return false;
    }
    cache.LockFolder(entry);
    cache.AddEntry(entry, static_cast<uint32_t>(infoBytes + dataBytes));
    m_BackingFolder.assign(entry.c_str(), entry.size());
    m_BackingFolderIsCacheEntry = true;
    return true;
}

bool AssetBundleLoadFromStreamOperation::TryLoadFromCache()
{
    if (m_CacheFolderName.empty())
        return false;
    Cache& cache = GetCachingManager().GetCurrentCache();
    const std::string entry = cache.GetFolderPath(m_CacheFolderName.c_str(), false);
    std::vector<std::string> names;
    if (CacheFolder::ReadInfoFile(entry, nullptr, &names))
    {
        const int64_t now = static_cast<int64_t>(time(nullptr));
        CacheFolder::WriteInfoFile(entry, names, now);
        cache.TouchEntry(entry, now);
        // A damaged entry is not this load's failure: it is removed and the bundle fetched again.
        m_QuietOpenFailures = true;
        const int opened = OpenArchive(JoinPath(entry, "__data").c_str(), 0);
        m_QuietOpenFailures = false;
        if (opened == 0)
        {
            cache.LockFolder(entry);
            m_BackingFolder.assign(entry.c_str(), entry.size());
            m_BackingFolderIsCacheEntry = true;
            return true;
        }
    }
    DeletePathRecursive(entry);
    return false;
}

float AssetBundleLoadFromStreamOperation::GetProgress() const
{
    if (GetAssetBundleInstanceID() != 0)
        return 1.0f;
    return 0.9f * GetConversionProgress() + 0.1f * AsyncOperation::GetProgress();
}

void AssetBundleLoadFromStreamOperation::SetPriority(int32_t priority)
{
    AsyncOperation::SetPriority(priority);
    if (m_Converter != nullptr)
        m_Converter->SetThreadPriority(priority);
}

uint64_t AssetBundleLoadFromStreamOperation::GetArchiveTotalSize() const
{
    return m_Converter != nullptr ? m_Converter->GetTotalSize() : 0;
}

bool AssetBundleLoadFromStreamOperation::FeedData(const void* bytes, uint64_t count)
{
    if (GetResult() != kLoadResultNone || m_ArchiveReader != nullptr)
        return false;
    if (m_Converter == nullptr)
    {
        m_Converter = ZANTH_NEW(ArchiveStorageConverter, kMemFile)(this, m_ThreadedConversion);
        m_Converter->SetThreadPriority(GetPriority());
    }
    if (bytes != nullptr && count > 0 && m_Converter->FeedData(bytes, count) < 0)
    {
        SetResult(kLoadResultDecompressFailed);
        return false;
    }
    m_ConversionProgress.store(m_Converter->GetProgress(), std::memory_order_release);
    return true;
}

bool AssetBundleLoadFromStreamOperation::OnHeaderParsed(ArchiveStorageConverter& converter, ArchiveStorageReader& reader)
{
    (void)reader;
    if (!UseCacheDestination(converter))
    {
        m_CacheFolderName.clear();
        FileSystem* files = GetFileSystem();
        if (files == nullptr)
        {
            SetResult(kLoadResultCacheInitFailed);
            return false;
        }
        files->AcquireMemoryFileSystem();
        m_UsesMemoryFileSystem = true;
        const char* firstNode = FirstNodeName(converter.GetNodes());
        const std::string base = JoinPath("mem:/", firstNode != nullptr ? firstNode : "ZanthAssetBundle");
        const std::string folder = CreateTemporaryCacheFolder(base, kTemporaryFolderAttempts);
        if (folder.empty())
        {
            SetResult(kLoadResultCacheInitFailed);
            return false;
        }
        m_BackingFolder.assign(folder.c_str(), folder.size());
        m_BackingFolderIsCacheEntry = false;
    }
    const std::string folder(m_BackingFolder.c_str(), m_BackingFolder.size());
    SetFileFlags(folder, 3, 3);

    const std::string lockPath = JoinPath(folder, "__lock");
    {
        File lockFile;
        if (!lockFile.Open(lockPath.c_str(), kFileOpenWrite, 0))
        {
            SetResult(kLoadResultCacheInitFailed);
            return false;
        }
        lockFile.Close();
    }
    // Whether the lock was granted is not asked.
    m_LockFile = ZANTH_NEW(FileEntry, kMemFile)(lockPath.c_str());
    m_LockFile->Lock(kFileLockExclusive, nullptr);

    // Without a caching manager its default holds: recompressed.
    CachingManager* caching = GetCachingManagerIfExists();
    const uint32_t kind = caching == nullptr || caching->m_CompressionEnabled ? 2 : 0;
    const std::string dataPath = JoinPath(folder, "__data");
    if (!converter.BeginOutput(dataPath.c_str(), kind, kConvertedChunkSize))
    {
        SetResult(kLoadResultDecompressFailed);
        return false;
    }
    return true;
}

bool AssetBundleLoadFromStreamOperation::OnDirectoryParsed(ArchiveStorageConverter& converter,
                                                           ArchiveStorageReader& reader)
{
    (void)reader;
    const StorageNodeList* nodes = converter.GetNodes();
    if (nodes != nullptr && ArchiveHasSerializedFile(*nodes))
        return true;
    SetResult(kLoadResultNotAnAssetBundle);
    return false;
}

bool AssetBundleLoadFromStreamOperation::FinishConversion()
{
    if (GetResult() != kLoadResultNone || m_ArchiveReader != nullptr)
        return false;
    bool ok = false;
    if (m_Converter != nullptr)
    {
        uint32_t crc = 0;
        ok = m_Converter->Finish(&crc);
        ZANTH_DELETE(m_Converter, kMemFile);
        m_Converter = nullptr;
        const std::string dataPath = JoinPath(m_BackingFolder.c_str(), "__data");
        if (ok && m_ExpectedCRC != 0)
        {
            if (crc == 0)
            {
                // The converted data is checked by the open.
                ok = OpenArchive(dataPath.c_str(), 0) == 0;
                ReleaseArchiveReader();
            }
            else if (crc != m_ExpectedCRC)
            {
                const std::string message = FormatString(kCrcMismatchFormat, m_ExpectedCRC, crc, m_DisplayName.c_str());
                SetResult(kLoadResultInvalidCRC, message.c_str());
                ok = false;
            }
            if (ok)
                m_ExpectedCRC = 0;
        }
        ok = ok && CommitToCache();
        ok = ok && OpenArchive(JoinPath(m_BackingFolder.c_str(), "__data").c_str(), 0) == 0;
    }
    if (!ok)
    {
        SetResult(kLoadResultDecompressFailed);
        return false;
    }
    m_ConversionProgress.store(1.0f, std::memory_order_release);
    return true;
}

// Memory loads.

AssetBundleLoadFromMemoryOperation::AssetBundleLoadFromMemoryOperation(MemoryLabel label)
    : AssetBundleLoadFromStreamOperation(label, "Memory")
{
    m_ThreadedConversion = true;
}

void AssetBundleLoadFromMemoryOperation::LoadSync(const void* bytes, uint64_t size)
{
    if (FeedData(bytes, size))
        FinishConversion();
    CompleteSynchronously();
}

void AssetBundleLoadFromMemoryOperation::LoadAsync(const void* bytes, uint64_t size)
{
    if (FeedData(bytes, size))
        GetBackgroundWorker().ScheduleJob(&FinishJob, this);
    else
        QueueForIntegration();
}

void AssetBundleLoadFromMemoryOperation::FinishJob(void* operation)
{
    AssetBundleLoadFromMemoryOperation* self = static_cast<AssetBundleLoadFromMemoryOperation*>(operation);
    if (self->GetResult() != kLoadResultCancelled)
        self->FinishConversion();
    self->QueueForIntegration();
}

// Cache lookups.

AssetBundleLoadFromCacheOperation::AssetBundleLoadFromCacheOperation(MemoryLabel label, const char* url,
                                                                     const Hash128& version)
    : AssetBundleLoadFromStreamOperation(label, url), m_VersionHash(version), m_URL(url != nullptr ? url : "")
{
    m_ThreadedConversion = true;
}

void AssetBundleLoadFromCacheOperation::StartLookup()
{
    SetCacheFolderName(GetCacheEntryFolderName(m_URL.c_str(), m_VersionHash));
    GetBackgroundWorker().ScheduleJob(&LookupJob, this);
}

void AssetBundleLoadFromCacheOperation::LookupSynchronously()
{
    SetCacheFolderName(GetCacheEntryFolderName(m_URL.c_str(), m_VersionHash));
    TryLoadFromCache();
    CompleteSynchronously();
}

void AssetBundleLoadFromCacheOperation::LookupJob(void* operation)
{
    AssetBundleLoadFromCacheOperation* self = static_cast<AssetBundleLoadFromCacheOperation*>(operation);
    if (self->GetResult() != kLoadResultCancelled)
        self->TryLoadFromCache();
    self->QueueForIntegration();
}

// File loads.

AssetBundleLoadFromFileOperation::AssetBundleLoadFromFileOperation(MemoryLabel label, const char* path, uint64_t offset)
    : AssetBundleLoadFromStreamOperation(label, path), m_FilePath(path != nullptr ? path : ""), m_FileOffset(offset)
{
}

void AssetBundleLoadFromFileOperation::StartAsync()
{
    GetBackgroundWorker().ScheduleJob(&OpenJob, this);
}

void AssetBundleLoadFromFileOperation::OpenJob(void* operation)
{
    AssetBundleLoadFromFileOperation* self = static_cast<AssetBundleLoadFromFileOperation*>(operation);
    if (self->GetResult() == kLoadResultCancelled || self->OpenArchive(self->m_FilePath.c_str(), self->m_FileOffset) != 1)
    {
        self->QueueForIntegration();
        return;
    }
    GetBackgroundWorker().ScheduleJob(&ConvertJob, self);
}

void AssetBundleLoadFromFileOperation::ConvertJob(void* operation)
{
    AssetBundleLoadFromFileOperation* self = static_cast<AssetBundleLoadFromFileOperation*>(operation);
    if (self->GetResult() != kLoadResultCancelled)
        self->ConvertFile();
    self->QueueForIntegration();
}

void AssetBundleLoadFromFileOperation::LoadSynchronously()
{
    if (OpenArchive(m_FilePath.c_str(), m_FileOffset) == 1)
        ConvertFile();
    CompleteSynchronously();
}

bool AssetBundleLoadFromFileOperation::ConvertFile()
{
    FileHandle file;
    if (!file.Open(m_FilePath.c_str(), kFileOpenRead, 0))
        return false;
    if (!file.Seek(static_cast<int64_t>(m_FileOffset), kFileSeekBegin))
    {
        file.Close();
        return false;
    }
    const uint64_t fileSize = file.Size();
    const uint64_t chunk = fileSize < kFileReadPieceSize ? fileSize : kFileReadPieceSize;
    uint8_t* buffer = chunk > 0 ? static_cast<uint8_t*>(ZANTH_MALLOC(kMemTempAlloc, chunk)) : nullptr;
    m_ThreadedConversion = false;
    bool result = false;
    for (;;)
    {
        uint64_t got = 0;
        if (buffer != nullptr && file.Read(chunk, buffer, &got) && got > 0)
        {
            if (!FeedData(buffer, got))
                break;
            continue;
        }
        result = FinishConversion();
        break;
    }
    if (buffer != nullptr)
        ZANTH_FREE(kMemTempAlloc, buffer);
    file.Close();
    return result;
}

// The whole loads.

AssetBundle* LoadAssetBundleFromFile(const char* path, uint32_t crc, uint64_t offset)
{
    AssetBundleLoadFromFileOperation* operation =
        ZANTH_NEW(AssetBundleLoadFromFileOperation, kMemTempAlloc)(kMemTempAlloc, path, offset);
    operation->SetExpectedCRC(crc);
    operation->LoadSynchronously();
    AssetBundle* bundle = operation->GetAssetBundle();
    operation->Release();
    return bundle;
}

AssetBundleLoadFromFileOperation* LoadAssetBundleFromFileAsync(const char* path, uint32_t crc, uint64_t offset)
{
    AssetBundleLoadFromFileOperation* operation =
        ZANTH_NEW(AssetBundleLoadFromFileOperation, kMemFile)(kMemFile, path, offset);
    operation->SetExpectedCRC(crc);
    operation->StartAsync();
    return operation;
}

AssetBundle* LoadAssetBundleFromMemory(const void* bytes, uint64_t size, uint32_t crc)
{
    AssetBundleLoadFromMemoryOperation* operation =
        ZANTH_NEW(AssetBundleLoadFromMemoryOperation, kMemTempAlloc)(kMemTempAlloc);
    operation->SetExpectedCRC(crc);
    operation->LoadSync(bytes, size);
    AssetBundle* bundle = operation->GetAssetBundle();
    operation->Release();
    return bundle;
}

AssetBundleLoadFromMemoryOperation* LoadAssetBundleFromMemoryAsync(const void* bytes, uint64_t size, uint32_t crc)
{
    AssetBundleLoadFromMemoryOperation* operation =
        ZANTH_NEW(AssetBundleLoadFromMemoryOperation, kMemFile)(kMemFile);
    operation->SetExpectedCRC(crc);
    operation->LoadAsync(bytes, size);
    return operation;
}

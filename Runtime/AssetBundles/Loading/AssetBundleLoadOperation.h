#pragma once
// The operations through which every asset bundle enters the running game. A load opens the
// bundle's archive, checks its CRC, mounts it under "archive:/", loads its serialized files into the
// persistent manager, finds or creates the bundle's AssetBundle object and registers it with the
// registry of loaded bundles. A bundle that cannot be read in place (its blocks compressed as one
// stream, the older "ZanthWeb" layout, or bytes arriving in pieces) is first converted into an
// archive "__data" in a folder of the memory file system and opened from there.
//
// Threads: the caller creates an operation and, for memory loads, feeds it; background-worker jobs
// open archives, check CRCs and convert files; in threaded mode (memory loads, streamed downloads)
// the converter runs on a worker thread of its own. Registration runs on the main thread during the
// preload manager's integration, or on the calling thread of a synchronous load. The first failure
// wins: its code is set with one compare-and-swap and its message stored with it under one mutex.
//
// Ownership: an operation is created with two references, the caller's and the background work's
// (released by QueueForIntegration or CompleteSynchronously). It owns the archive reader and the
// backing folder until the loaded bundle takes both over.

#include "Runtime/AssetBundles/Archive/ArchiveStorageConverter.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/LabelledString.h"

#include <atomic>
#include <cstdint>
#include <string>

class ArchiveStorageReader;
class AssetBundle;
class SerializedFile;

enum AssetBundleLoadResult : int32_t
{
    kLoadResultNone = 0,
    kLoadResultCancelled = 1,
    kLoadResultInvalidCRC = 2,
    kLoadResultCacheInitFailed = 3,
    kLoadResultNotAnAssetBundle = 4,
    kLoadResultNoSerializedData = 5,
    kLoadResultIncompatible = 6,
    kLoadResultDuplicateFiles = 7,
    kLoadResultReadFailed = 8,
    kLoadResultDecompressFailed = 9,
};

// The default text of a result, with the display name in place of its placeholder.
std::string GetAssetBundleLoadResultMessage(int32_t result, const char* displayName);

// Whether any node of the directory is a serialized file.
bool ArchiveHasSerializedFile(const StorageNodeList& nodes);

class AssetBundleLoadOperation : public AsyncOperation
{
public:
    AssetBundleLoadOperation(MemoryLabel label, const char* displayName);
    ~AssetBundleLoadOperation() override;

    // Done as soon as a result is set, else when the integration finished.
    bool IsDone() const override;
    void Execute() override {}
    bool IntegrateSlice(int32_t budgetMs) override;

    // The first code and its text (or the code's default text) win; later calls change nothing.
    void SetResult(int32_t code, const char* text = nullptr);
    void Cancel() { SetResult(kLoadResultCancelled); }
    int32_t GetResult() const { return m_Result.load(std::memory_order_acquire); }
    std::string GetErrorMessage() const;

    // 0: ready to be read in place; 1: must be converted first; -1: failed (a CRC mismatch sets its
    // result; a file that cannot be opened or read sets none and the reader said why; a damaged
    // archive sets kLoadResultReadFailed).
    int OpenArchive(const char* path, uint64_t offset);
    bool VerifyCRC();
    void ReleaseArchiveReader();
    // Mounts the archive, loads its serialized files, checks them and finds or creates the bundle.
    bool RegisterArchiveFiles();
    bool FindOrCreateAssetBundle(const std::string& firstPath);

    // The registration (or the deletion of the reader after a failure), then the error log.
    void IntegrateMainThread();
    // IntegrateMainThread on the calling thread, then the background work's reference goes.
    void CompleteSynchronously();
    // Hands the operation to the preload manager (which takes its own reference), then drops the
    // background work's reference.
    void QueueForIntegration();

    // 0 until the bundle is registered; a thread that reads a non-zero id sees a registered bundle.
    int32_t GetAssetBundleInstanceID() const { return m_AssetBundleInstanceID.load(std::memory_order_acquire); }
    AssetBundle* GetAssetBundle() const;
    void SetExpectedCRC(uint32_t crc) { m_ExpectedCRC = crc; }
    uint32_t GetExpectedCRC() const { return m_ExpectedCRC; }
    void DisableCompatibilityChecks() { m_CheckCompatibility = false; }
    const char* GetDisplayName() const { return m_DisplayName.c_str(); }
    ArchiveStorageReader* GetArchiveReader() const { return m_ArchiveReader; }
    const LabelledString& GetBackingFolder() const { return m_BackingFolder; }

protected:
    bool CheckSerializedFileTypeHashes(SerializedFile& file);

    LabelledString m_BackingFolder;
    bool m_BackingFolderIsCacheEntry;
    ArchiveStorageReader* m_ArchiveReader;
    std::atomic<int32_t> m_AssetBundleInstanceID;
    uint32_t m_ExpectedCRC;
    std::atomic<int32_t> m_Result;
    LabelledString m_ErrorMessage;
    mutable Mutex m_ErrorMutex;
    LabelledString m_DisplayName;
    bool m_CheckCompatibility;
    // A damaged archive or a CRC mismatch fails the open without setting a result (a cache lookup
    // that falls back to the download).
    bool m_QuietOpenFailures;
    // A backing folder in the memory file system holds a use of it.
    bool m_UsesMemoryFileSystem;
};

// The converting load: fed bytes are converted into "__data" of a backing folder, which is then
// opened. Streamed downloads use it directly; memory and file loads derive from it.
class AssetBundleLoadFromStreamOperation : public AssetBundleLoadOperation, public ArchiveStorageConverterListener
{
public:
    AssetBundleLoadFromStreamOperation(MemoryLabel label, const char* displayName);
    ~AssetBundleLoadFromStreamOperation() override;

    float GetProgress() const override;
    void SetPriority(int32_t priority) override;

    // Converts the next piece; false once the load failed or the archive is already open.
    bool FeedData(const void* bytes, uint64_t count);
    // Ends the input and opens the converted bundle.
    bool FinishConversion();
    // The input archive's total size; 0 before its header is parsed.
    uint64_t GetArchiveTotalSize() const;

    bool OnHeaderParsed(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) override;
    bool OnDirectoryParsed(ArchiveStorageConverter& converter, ArchiveStorageReader& reader) override;

    // Opens the bundle from its entry of the current cache: true with the archive open and the
    // entry locked; an entry that cannot be read or opened (its CRC included) is deleted, and the
    // answer is false without a result, so that the caller downloads instead.
    bool TryLoadFromCache();

    void SetThreadedConversion(bool threaded) { m_ThreadedConversion = threaded; }
    // The entry folder name in the current cache (GetCacheEntryFolderName); empty: do not cache.
    void SetCacheFolderName(const std::string& name) { m_CacheFolderName.assign(name.c_str(), name.size()); }
    float GetConversionProgress() const { return m_ConversionProgress.load(std::memory_order_acquire); }
    bool IsBackingFolderCacheEntry() const { return m_BackingFolderIsCacheEntry; }

protected:
    // The cache's staging folder for the conversion; false (warned) when the cache cannot take it.
    bool UseCacheDestination(ArchiveStorageConverter& converter);
    bool CommitToCache();
    void ReleaseLockFile();

    ArchiveStorageConverter* m_Converter;
    std::atomic<float> m_ConversionProgress;
    // The backing folder's "__lock" while the conversion writes; the entry holds the lock.
    FileEntry* m_LockFile;
    LabelledString m_CacheFolderName;
    bool m_ThreadedConversion;
};

// A bundle held in memory, named "Memory" in every message and converted on the converter's worker.
class AssetBundleLoadFromMemoryOperation : public AssetBundleLoadFromStreamOperation
{
public:
    explicit AssetBundleLoadFromMemoryOperation(MemoryLabel label);
    // Feeds everything, finishes the conversion and completes on the calling thread.
    void LoadSync(const void* bytes, uint64_t size);
    // Feeds everything on the calling thread; the conversion finishes on a background job, which
    // hands the operation to the preload manager.
    void LoadAsync(const void* bytes, uint64_t size);

private:
    static void FinishJob(void* operation);
};

// A bundle file, read in place when it can be, else converted into the memory file system (file
// loads never use the cache).
class AssetBundleLoadFromFileOperation : public AssetBundleLoadFromStreamOperation
{
public:
    AssetBundleLoadFromFileOperation(MemoryLabel label, const char* path, uint64_t offset);
    // The open (and, when needed, the conversion) on background jobs, then the integration.
    void StartAsync();
    // Everything on the calling thread.
    void LoadSynchronously();
    bool ConvertFile();

private:
    static void OpenJob(void* operation);
    static void ConvertJob(void* operation);

    LabelledString m_FilePath;
    uint64_t m_FileOffset;
};

// The first step of a cached download: the bundle straight from its cache entry, on a background
// job. Not found, the operation ends without result and without bundle.
class AssetBundleLoadFromCacheOperation : public AssetBundleLoadFromStreamOperation
{
public:
    AssetBundleLoadFromCacheOperation(MemoryLabel label, const char* url, const Hash128& version);
    void StartLookup();
    // The lookup and the completion on the calling thread.
    void LookupSynchronously();

private:
    static void LookupJob(void* operation);

    Hash128 m_VersionHash;
    LabelledString m_URL;
};

// The whole loads: the bundle, or null (the failure was logged). Synchronous ones run on the
// calling thread; asynchronous ones answer the operation, which the caller releases.
AssetBundle* LoadAssetBundleFromFile(const char* path, uint32_t crc, uint64_t offset);
AssetBundleLoadFromFileOperation* LoadAssetBundleFromFileAsync(const char* path, uint32_t crc, uint64_t offset);
AssetBundle* LoadAssetBundleFromMemory(const void* bytes, uint64_t size, uint32_t crc);
AssetBundleLoadFromMemoryOperation* LoadAssetBundleFromMemoryAsync(const void* bytes, uint64_t size, uint32_t crc);

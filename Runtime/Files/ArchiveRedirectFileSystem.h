#pragma once
// The backend (name "ArchiveRedirect") that claims every path beginning with "archive:/", the
// paths of files inside loaded asset bundles. It never serves a file itself: attaching an entry
// hands it on, to the target of a redirect when the path has one, else to the archive backend it
// owns (into which asset bundles mount their archives), else to the local disk. It is in the file
// system's mounted list exactly while it has redirects or mounted archives.
//
// One process-wide instance, made on first use and destroyed at shutdown by the runtime cleanup
// table. Mounts, unmounts and redirect changes come from the main thread; Attach reads the redirect
// table from whatever thread makes an entry.

#include "Runtime/Files/FileSystemBackend.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class ArchiveFileSystemHandler;
class ArchiveStorageReaderInterface;
struct ArchiveRedirectTable;

class ArchiveRedirectFileSystem : public FileSystemBackend
{
public:
    explicit ArchiveRedirectFileSystem(const char* prefix);
    ~ArchiveRedirectFileSystem() override;

    // Mounts into the archive backend (made on the first mount), mounting this backend in the file
    // system first; the archive backend's answer. A failed mount may unmount this backend again.
    bool MountArchive(ArchiveStorageReaderInterface* reader);
    bool MountArchiveFile(const char* path);
    void UnmountArchive(ArchiveStorageReaderInterface* reader);
    // False without an archive backend or when nothing was mounted from the path.
    bool UnmountArchiveFile(const char* path);

    // Entries for the path are attached to the target's backend with the target path instead.
    void AddRedirect(const char* path, const char* targetPath);
    void RemoveRedirect(const char* path);
    // Mounts this backend in the file system when it is not mounted.
    void Register();
    // Unmounts it when no redirect and no archive is left.
    void UnregisterIfUnused();
    // The key of a path: the text after a leading "archive:/" and the "/" characters after it; the
    // path itself when it does not begin with the prefix.
    const char* StripPrefix(const char* path) const;

    ArchiveFileSystemHandler* GetArchiveFileSystem() const { return m_Archive; }
    bool IsMounted() const { return m_Mounted; }
    size_t GetRedirectCount() const;

    // Every file operation answers false or 0: no entry stays attached to this backend.
    bool Open(FileEntry& file, FileOpenMode mode, uint32_t options) override;
    bool ReadAt(FileEntry& file, uint64_t position, uint64_t length, void* buffer, uint64_t* bytesRead) override;
    bool Read(FileEntry& file, uint64_t length, void* buffer, uint64_t* bytesRead) override;
    bool WriteAt(FileEntry& file, uint64_t position, uint64_t length, const void* data, uint64_t* bytesWritten) override;
    bool Write(FileEntry& file, uint64_t length, const void* data, uint64_t* bytesWritten) override;
    bool Close(FileEntry& file) override;
    bool Seek(FileEntry& file, int64_t offset, FileSeekOrigin origin) override;
    uint64_t Position(FileEntry& file) override;
    bool SetSize(FileEntry& file, uint64_t size) override;
    uint64_t Size(FileEntry& file) override;

    // The path begins with the prefix.
    bool CanHandlePath(const char* path) override;
    // The path when absolute, else the prefix and the path joined.
    std::string ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    // Hands the entry on; it ends up attached to the target, never to this backend.
    void Attach(FileEntry& file) override;
    void Detach(FileEntry& file) override;
    const char* GetName() override;
    bool IsDirectory(FileEntry& file) override;
    bool CreateDirectory(FileEntry& file) override;
    bool Delete(FileEntry& file, bool recursive) override;
    bool Enumerate(FileEntry& file, FileInfoList& list, bool recursive, uint32_t filter) override;
    bool Exists(FileEntry& file) override;

private:
    void MountInFileSystem();
    // Unmounts this backend when it is mounted, has no live redirect and no mounted archive.
    void ApplyUnmountRule();
    FileSystemBackend* FallbackBackend() const;

    ArchiveRedirectTable* m_Redirects;
    ArchiveFileSystemHandler* m_Archive;
    std::string m_Prefix;
    bool m_Mounted;
};

// The instance, made on the first call with the prefix "archive:/".
ArchiveRedirectFileSystem* GetArchiveRedirectFileSystem();
// Destroys the instance (unmounting it from the file system first) and clears the pointer; the
// runtime cleanup table calls it at shutdown.
void DestroyArchiveRedirectFileSystem();

// The redirect table's hash of a key: h = 5381, then h = (h * 33) xor b for every byte b taken as
// a signed 8-bit value, in 32-bit arithmetic.
uint32_t ArchiveRedirectKeyHash(std::string_view key);

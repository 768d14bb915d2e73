// The packed data archive of the data folder: once mounted, every path below the data folder is
// read from the archive when the archive holds it and from the disk otherwise.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Files/ArchiveFileSystemHandler.h"
#include "Runtime/Files/ChainFileSystem.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemBackend.h"
#include "Runtime/Logging/Log.h"

namespace
{
const char kDataArchiveAlreadyMountedMessage[] = "Player data archive is already mounted!\n";
const char kDataArchiveMountFailedFormat[] = "Failed to install Player data archive: %s!\n";
} // namespace

// Runs once during start-up on the main thread, before other threads use the file system, so the
// default backend is replaced without a lock.
bool FileSystem::MountDataArchive(const char* dataFolder, const char* archivePath)
{
    if (dataFolder == nullptr || archivePath == nullptr)
        return false;
    // A missing archive is no error: the data folder is then read from disk alone.
    FileEntry archive(archivePath);
    if (archive.GetBackend() == nullptr || !archive.Exists())
        return false;
    if (m_DataArchiveBackend != nullptr)
    {
        ConsolePrintf("%s", kDataArchiveAlreadyMountedMessage);
        return false;
    }

    ArchiveFileSystemHandler* archiveBackend = ZANTH_NEW(ArchiveFileSystemHandler, kMemFile)(dataFolder);
    if (!archiveBackend->MountFile(archivePath, 0))
    {
        ConsolePrintf(kDataArchiveMountFailedFormat, archivePath);
        ZANTH_DELETE(archiveBackend, kMemFile);
        return false;
    }

    // The member added last is asked first: the archive before the disk.
    ChainFileSystem* chain = ZANTH_NEW(ChainFileSystem, kMemFile)();
    chain->Add(m_LocalBackend);
    chain->Add(archiveBackend);
    m_DataArchiveBackend = archiveBackend;
    m_ChainBackend = chain;
    m_DefaultBackend = chain;
    return true;
}

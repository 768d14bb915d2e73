#include "Runtime/AssetBundles/Loading/AssetBundleUnload.h"

#include "Runtime/AssetBundles/Archive/ArchiveStorageReader.h"
#include "Runtime/AssetBundles/Cache/AssetBundleCache.h"
#include "Runtime/AssetBundles/Manager/AssetBundle.h"
#include "Runtime/AssetBundles/Manager/AssetBundleManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Files/ArchiveRedirectFileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Utilities/PathUtilities.h"

#include <cstring>
#include <string>

void ReleaseAssetBundleBackingFolder(const char* folder, bool isCacheEntry)
{
    if (folder == nullptr || *folder == 0)
        return;
    if (isCacheEntry)
    {
        // A cache entry stays in the cache; only its lock goes. A staging folder that never became
        // an entry is removed by the next clean-up of the staging folder.
        if (CachingManager* caching = GetCachingManagerIfExists())
            caching->GetCurrentCache().UnlockFolder(folder);
        return;
    }
    DeletePathRecursive(folder);
    if (strncmp(folder, "mem:/", 5) == 0 && GetFileSystem() != nullptr)
        GetFileSystem()->ReleaseMemoryFileSystem();
}

void UnloadAssetBundle(AssetBundle* bundle, bool destroyLoadedObjects)
{
    if (bundle == nullptr)
        return;
    if (AssetBundleManager* registry = GetAssetBundleManagerIfExists())
        registry->RemoveAssetBundle(bundle);
    ArchiveStorageReader* reader = bundle->m_ArchiveReader;
    if (reader == nullptr)
    {
        EmitLogMessage("Resource file has already been unloaded.", 0, "", 0, kLogModeError, 0, bundle->GetInstanceID(), 0);
        return;
    }

    PersistentObjectManager* manager = GetPersistentObjectManager();
    const std::string mountPath = GetArchiveMountPathOfReader(reader);
    const size_t nodeCount = reader->GetNodeCount();
    for (size_t i = 0; i < nodeCount && manager != nullptr; ++i)
    {
        const StorageNode& node = reader->GetNode(i);
        if ((node.flags & kStorageNodeSerializedFile) == 0)
            continue;
        const std::string path = JoinPath(mountPath, node.path.c_str());
        if (destroyLoadedObjects)
        {
            PersistentObjectManager::InstanceIDSet loaded;
            manager->GetLoadedInstanceIDsOfStream(path, loaded);
            for (int32_t instanceID : loaded)
            {
                // The bundle object is its caller's to destroy (a script's stays alive), yet it must
                // not stay the file's: a later load of the file would take it up again, and it names
                // its assets by the ids that went with their destruction.
                if (instanceID == bundle->GetInstanceID())
                {
                    manager->MakeObjectUnpersistent(instanceID, false);
                    continue;
                }
                if (Object* object = Object::FindByInstanceIDLocked(instanceID, false))
                    DestroyObjectNow(object);
            }
        }
        manager->UnloadStream(path, true);
    }

    if (ArchiveRedirectFileSystem* archives = GetArchiveRedirectFileSystem())
        archives->UnmountArchive(reader);
    bundle->m_ArchiveReader = nullptr;
    reader->Release();
    if (!bundle->m_BackingFolder.empty())
    {
        ReleaseAssetBundleBackingFolder(bundle->m_BackingFolder.c_str(), bundle->m_BackingFolderIsCacheEntry);
        bundle->m_BackingFolder.clear();
        bundle->m_BackingFolderIsCacheEntry = false;
    }
}

#include "Runtime/Serialize/FileReference.h"

#include "Runtime/Serialize/PersistentManager.h"

// The pairing of (file, local id) with instance ids belongs to the persistent object manager: these
// run on the reading or writing thread, which holds its file lock. Without a manager no file is open,
// so nothing has a stored reference.

void InstanceIDToFileReference(int32_t instanceID, FileReference& reference)
{
    PersistentObjectManager* manager = GetPersistentObjectManager();
    if (manager == nullptr)
    {
        reference.fileID = 0;
        reference.localID = 0;
        return;
    }
    reference = manager->InstanceIDToFileReference(instanceID);
}

void FileReferenceToInstanceID(const FileReference& reference, int32_t& instanceID)
{
    PersistentObjectManager* manager = GetPersistentObjectManager();
    instanceID = manager != nullptr ? manager->FileReferenceToInstanceID(reference) : 0;
}

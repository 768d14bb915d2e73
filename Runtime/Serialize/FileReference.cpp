#include "Runtime/Serialize/FileReference.h"

// The pairing of (file, local id) with instance ids belongs to the persistent object manager, which
// takes over these two translations. Until a manager exists no serialized file is open for reading
// or writing, so no instance id has a stored reference and no stored reference names an object.

void InstanceIDToFileReference(int32_t instanceID, FileReference& reference)
{
    (void)instanceID;
    reference.fileID = 0;
    reference.localID = 0;
}

void FileReferenceToInstanceID(const FileReference& reference, int32_t& instanceID)
{
    (void)reference;
    instanceID = 0;
}

#include "Runtime/Serialize/FileReference.h"

namespace
{
FileReferenceTranslator* g_FileReferenceTranslator = nullptr;
}

void SetFileReferenceTranslator(FileReferenceTranslator* translator)
{
    g_FileReferenceTranslator = translator;
}

FileReferenceTranslator* GetFileReferenceTranslator()
{
    return g_FileReferenceTranslator;
}

void InstanceIDToFileReference(int32_t instanceID, FileReference& reference)
{
    FileReferenceTranslator* translator = g_FileReferenceTranslator;
    if (translator == nullptr)
    {
        reference.fileID = 0;
        reference.localID = 0;
        return;
    }
    reference = translator->InstanceIDToFileReference(instanceID);
}

void FileReferenceToInstanceID(const FileReference& reference, int32_t& instanceID)
{
    FileReferenceTranslator* translator = g_FileReferenceTranslator;
    instanceID = translator != nullptr ? translator->FileReferenceToInstanceID(reference) : 0;
}

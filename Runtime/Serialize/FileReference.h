#pragma once
// How a stored object reference names its object, and the two translations between that form and
// instance ids that the transfer kinds use under kTransferFlagFileReferences.
//
// Inside a serialized file an object is named by a file id (0 for the file itself, k for the file's
// k-th external reference) and its local id in that file; at run time by its instance id. The
// translations are relative to the file being read and the file being written, which the persistent
// object manager tracks; they run on the thread that reads or writes and holds its file lock.

#include <cstdint>

struct FileReference
{
    int32_t fileID;
    int64_t localID;
};

// What tracks the files being read and written: the persistent object manager, which sits above
// the serialization core and installs itself while it exists.
class FileReferenceTranslator
{
public:
    virtual FileReference InstanceIDToFileReference(int32_t instanceID) = 0;
    virtual int32_t FileReferenceToInstanceID(const FileReference& reference) = 0;

protected:
    ~FileReferenceTranslator() = default;
};

// Null clears it. Set on the main thread while no file is read or written.
void SetFileReferenceTranslator(FileReferenceTranslator* translator);
FileReferenceTranslator* GetFileReferenceTranslator();

// The reference under which the object is stored, for writing; (0, 0) for instance id 0, for an
// id that belongs to no serialized file and while no translator is installed.
void InstanceIDToFileReference(int32_t instanceID, FileReference& reference);
// The instance id of a stored reference, for reading; 0 when the reference names no object or no
// translator is installed.
void FileReferenceToInstanceID(const FileReference& reference, int32_t& instanceID);

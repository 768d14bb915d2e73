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

// The reference under which the object is stored, for writing; (0, 0) for instance id 0 and for an
// id that belongs to no serialized file.
void InstanceIDToFileReference(int32_t instanceID, FileReference& reference);
// The instance id of a stored reference, for reading; 0 when the reference names no object.
void FileReferenceToInstanceID(const FileReference& reference, int32_t& instanceID);

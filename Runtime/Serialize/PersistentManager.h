#pragma once
// The persistent object manager: the one process-wide owner of what ties live objects to
// serialized files. The object model asks it to load objects by instance id, to translate
// instance ids to and from references inside files, whether an id names an object that can be
// loaded, and to forget the file entry of a destroyed object.
//
// This is the manager's core with no serialized file open yet: it holds no files, so it loads
// nothing and every id without a live object names nothing. Created once by engine initialisation,
// destroyed at shutdown; any thread (the file lock guards its state).

#include "Runtime/Serialize/FileReference.h"
#include "Runtime/Threads/Mutex.h"

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/ClassRecord.h"

#include <cstdint>

class Object;

class PersistentObjectManager
{
public:
    PersistentObjectManager();
    ~PersistentObjectManager();
    PersistentObjectManager(const PersistentObjectManager&) = delete;
    PersistentObjectManager& operator=(const PersistentObjectManager&) = delete;

    // The file lock: callers that run several operations as one unit hold it around them.
    void Lock() { m_FileLock.Lock(); }
    void Unlock() { m_FileLock.Unlock(); }

    // Slot 0 is the file being read, slot 1 the file being written; clearing stores -1.
    void SetActiveFile(int slot, int32_t serializedFileIndex);
    void ClearActiveFile(int slot);

    // The object of an id of 1 and above, read from its file when it is not in memory; null when it
    // cannot be produced. While the manager is already reading, the recursion is refused with an
    // error and null.
    Object* LoadObjectByInstanceID(int32_t instanceID);
    // For threads other than the main thread: the live object, else one the manager produces for
    // the id; null when neither exists.
    Object* GetOrProduceObject(int32_t instanceID);
    // The object read for the id and not yet registered; never loads.
    Object* FindReadPendingObject(int32_t instanceID);
    // True when the id names a stored object of a loaded file that can still be read.
    bool IsObjectAvailable(int32_t instanceID);

    // The reference of the id in the file being written; {0, 0} for id 0 or an id without a file.
    FileReference InstanceIDToFileReference(int32_t instanceID);
    // The id of a reference of the file being read; 0 when it cannot be resolved.
    int32_t FileReferenceToInstanceID(const FileReference& reference);

    // Makes the object of a stored class id with its factory: given the id, its type set, registered
    // by mode (loading passes kCreateUnregistered). A class id the registry does not know, or one
    // whose class makes nothing, is refused: "Could not produce class with ID %d." and null.
    Object* ProduceObject(int32_t classID, int32_t instanceID, MemoryLabel label, ObjectCreationMode mode);

    // Nothing when the id maps to a live object that is not persistent. Otherwise, under the file
    // lock: records the object as destroyed in its file when asked, forgets the id's file entry and
    // clears the live object's persistent flag.
    void MakeObjectUnpersistent(int32_t instanceID, bool recordDestroyed);

private:
    Mutex m_FileLock;
    // -1 while no object is being read or no file written.
    int32_t m_ReadingFileIndex;
    int32_t m_WritingFileIndex;
};

// The global manager; null before CreatePersistentObjectManager and after its destruction.
PersistentObjectManager* GetPersistentObjectManager();
// Allocates the manager (label Manager, alignment 16) and publishes it; nothing when it exists.
void CreatePersistentObjectManager();
void DestroyPersistentObjectManager();

#pragma once
// What the object model asks of the persistent object manager, which sits above it (it produces
// objects of the registered classes from their files): stored objects that are not in memory yet,
// and stored objects being destroyed. The manager installs itself while it exists; without one,
// nothing outside memory is found and destroying an object tells no one.
//
// Installed on the main thread before any file is read; the calls come from the threads the
// manager's own functions allow.

#include <cstdint>

class Object;

class ObjectPersistence
{
public:
    // Reads the stored object into memory on the calling thread; null when nothing is stored under
    // the id.
    virtual Object* LoadObjectByInstanceID(int32_t instanceID) = 0;
    // The object from memory or the pending table, producing it when it is only stored; for finds
    // made off the main thread.
    virtual Object* GetOrProduceObject(int32_t instanceID) = 0;
    // An object read but not yet handed to the engine; null otherwise.
    virtual Object* FindReadPendingObject(int32_t instanceID) = 0;
    // The id is stored in a file that can be read.
    virtual bool IsObjectAvailable(int32_t instanceID) = 0;
    // Forgets the id's place in its file; with recordDestroyed the stored object is never read again.
    virtual void MakeObjectUnpersistent(int32_t instanceID, bool recordDestroyed) = 0;

protected:
    ~ObjectPersistence() = default;
};

// Null clears it.
void SetObjectPersistence(ObjectPersistence* persistence);
ObjectPersistence* GetObjectPersistence();

#pragma once
// What loading the game managers needs of the persistent object manager beyond its core: the
// instance id of the object with a local file id in a named file, loading a list of instance ids,
// and loading a whole file. The manager's core opens no serialized file yet, so a file is the set of
// (local file id -> instance id) entries that were registered for its path here, and loading one of
// them produces the object only when it is already in memory. Once the manager reads serialized files
// these three answer from the files themselves.
//
// Main thread, like the start-up stages that use them.

#include <cstddef>
#include <cstdint>

// 0 when the file or the local id is unknown.
int32_t InstanceIDFromPathAndFileID(const char* path, int64_t localID);
// Produces every listed object that is not in memory yet; ids below 1 are passed over.
void LoadPersistentObjects(const int32_t* instanceIDs, size_t count);
// Produces every object of the file; 0 when the file is known and all its objects could be had.
int LoadFileCompletely(const char* path);

// Enters one object of a file (a later entry of the same local id replaces the earlier one). False
// for an instance id below 1 or a missing path.
bool RegisterPersistentFileObject(const char* path, int64_t localID, int32_t instanceID);
// Forgets every entry of the file.
void ForgetPersistentFile(const char* path);

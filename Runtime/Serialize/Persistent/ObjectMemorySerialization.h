#pragma once
// The in-memory operations on engine objects: writing an object's fields into a byte array,
// reading them back, describing them as a type tree, and copying one object's state onto another of
// the same class. They run the object's own transfer slots, so an object copies exactly what it
// stores. With the default flags references travel as instance ids and the links that tie an
// object into its hierarchy are neither written nor read: a copy keeps its place.
//
// Calling thread only; the caller keeps other threads away from the objects involved.

#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class Object;
class TypeTree;

// Empties the array (releasing owned storage) and writes the object into it. False, with "Error
// while writing serialized data." logged, when the writer could not complete or wrote a different
// number of bytes than the array holds.
bool WriteObjectToVector(Object& object, dynamic_array<uint8_t>& data, uint32_t flags = kTransferFlagCopyInMemory);
// Reads the object from the whole array; containers it fills take the object's label. False, with
// "Error while reading serialized data." logged, when the object needed more bytes than the array
// holds (the missing bytes read as zeros).
bool ReadObjectFromVector(Object& object, const dynamic_array<uint8_t>& data, uint32_t flags = kTransferFlagCopyInMemory);
// Resets the tree to a single fresh root and describes the object's fields under it; byte offsets
// are relative to the object, whose size is its class record's.
void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t flags = kTransferFlagCopyInMemory);

// Copies the source's serialized state onto the destination, then runs the destination's
// consistency check and its after-load hook with mode 0. Objects of different classes, and objects
// whose classes keep a layout per instance with unequal type trees, log "Source and Destination
// Types do not match" and leave the destination untouched. False when nothing was copied or the
// copy failed.
bool CopySerialized(Object& source, Object& destination);
// Writes both objects and copies only when the two byte arrays differ. True when a copy was made.
bool CopySerializedIfChanged(Object& source, Object& destination);

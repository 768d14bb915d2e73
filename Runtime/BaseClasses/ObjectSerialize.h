#pragma once
// For the source file that defines a class's transfer routine: the class's serialization slots,
// each calling the routine with its transfer kind, and the routine's instantiation for every kind.
// The type-tree and checked-read slots wrap the fields in the root field "Base" typed with the class
// name, as stored type trees expect.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TransferFunctions.h"

// The serialized-file reader's entry for an object whose stored tree differs from its class's own:
// reads it through its checked-read slot (Object::SerializeCheckedRead) by name, with containers
// under the object's own memory label. False when the tree or the data proved damaged.
bool SafeReadObject(Object& object, TypeTreeIterator storedRoot, CacheReaderBase& cache, uint32_t start,
                    uint32_t byteSize, uint32_t flags);

#define IMPLEMENT_OBJECT_SERIALIZE(Class)                                                                \
    void Class::SerializeWrite(StreamedBinaryWriter& transfer) { Transfer(transfer); }                   \
    void Class::SerializeRead(StreamedBinaryReader& transfer) { Transfer(transfer); }                    \
    void Class::SerializeReadSwapped(StreamedBinaryReaderSwapped& transfer) { Transfer(transfer); }      \
    void Class::SerializeTypeTree(TypeTreeGenerator& transfer)                                           \
    {                                                                                                    \
        transfer.BeginField("Base", #Class, this, 0);                                                    \
        Transfer(transfer);                                                                              \
        transfer.EndField();                                                                             \
    }                                                                                                    \
    void Class::SerializeCheckedRead(SafeBinaryReader& transfer) { SafeReadRootFields(transfer, *this, #Class); } \
    ZANTH_INSTANTIATE_TRANSFER(Class)

#pragma once
// For the source file that defines a class's transfer routine: the class's serialization slots,
// each calling the routine with its transfer kind, and the routine's instantiation for every kind.
// The type-tree and checked-read slots wrap the fields in the root field "Base" typed with the class
// name, as stored type trees expect.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/TransferFunctions.h"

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

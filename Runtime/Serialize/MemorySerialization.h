#pragma once
// Writing state into memory, reading it back and copying it between two values, with the same
// transfer routines that read and write files: the value is written with the streamed writer into a
// byte array (through a MemoryCacheWriter) and read back with the streamed reader (through a
// MemoryCacheReader). Everything runs on the calling thread; the caller keeps other threads away
// from the values involved.
//
// The core takes the routine as a function, so that the object model can pass its objects'
// serialization slots; the templates below serve any type with SerializeTraits (a class with a
// Transfer routine), whose field routine is called directly, as the object slots do.

#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/SerializationMessages.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

#include <type_traits>

typedef void (*SerializedWriteFunction)(StreamedBinaryWriter& writer, void* object);
typedef void (*SerializedReadFunction)(StreamedBinaryReader& reader, void* object);

// Empties the array (releasing owned storage), writes the object with the flags and trims the array to
// the bytes written. False, with "Error while writing serialized data." logged, when the cache could
// not complete or the written length differs from the array's size.
bool WriteSerializedDataToVector(void* object, SerializedWriteFunction write, dynamic_array<uint8_t>& data, uint32_t flags);
// Reads the object from the whole array with the flags; containers the object fills take the label.
// False, with "Error while reading serialized data." logged, when the read needed more bytes than the
// array holds (the missing bytes read as zeros) or ended beyond it.
bool ReadSerializedDataFromVector(void* object, SerializedReadFunction read, const dynamic_array<uint8_t>& data,
                                  uint32_t flags, MemoryLabel label);

// Logs "Source and Destination Types do not match".
void LogSerializedTypesDoNotMatch();
// True when both arrays hold the same bytes.
bool SerializedBytesEqual(const dynamic_array<uint8_t>& a, const dynamic_array<uint8_t>& b);

template<class T>
bool WriteValueToVector(T& value, dynamic_array<uint8_t>& data, uint32_t flags = kTransferFlagCopyInMemory)
{
    return WriteSerializedDataToVector(
        &value, [](StreamedBinaryWriter& writer, void* object) { SerializeTraits<T>::Transfer(*static_cast<T*>(object), writer); },
        data, flags);
}

template<class T>
bool ReadValueFromVector(T& value, const dynamic_array<uint8_t>& data, uint32_t flags = kTransferFlagCopyInMemory,
                         MemoryLabel label = kMemDefault)
{
    return ReadSerializedDataFromVector(
        &value, [](StreamedBinaryReader& reader, void* object) { SerializeTraits<T>::Transfer(*static_cast<T*>(object), reader); },
        data, flags, label);
}

// Resets the tree to a single fresh root and describes the value under a root field "Base" typed
// with the value's type name; byte offsets are relative to the value.
template<class T>
void GenerateValueTypeTree(T& value, TypeTree& tree, uint32_t flags = kTransferFlagCopyInMemory)
{
    tree.Reset();
    TypeTreeGenerator generator(tree, flags, &value, sizeof(T));
    generator.Transfer(value, "Base");
}

// Copies the source's serialized state onto the destination through memory (transfer flags
// kTransferFlagCopyInMemory, so references travel as instance ids). Values of different types, and
// values whose layout varies from value to value (`bool HasVariableSerializedLayout() const`) with
// unequal type trees, log "Source and Destination Types do not match" and leave the destination
// untouched. After the copy the destination's `CheckConsistency()` and `AfterLoad(0)` run, for types
// that have them. False when nothing was copied or the copy failed.
template<class Source, class Destination>
bool CopySerializedValue(Source& source, Destination& destination)
{
    if constexpr (!std::is_same<Source, Destination>::value)
    {
        (void)source;
        (void)destination;
        LogSerializedTypesDoNotMatch();
        return false;
    }
    else
    {
        if constexpr (requires { source.HasVariableSerializedLayout(); })
        {
            if (source.HasVariableSerializedLayout())
            {
                TypeTree sourceTree(kMemTypeTree);
                TypeTree destinationTree(kMemTypeTree);
                GenerateValueTypeTree(source, sourceTree, kTransferFlagCopyInMemory);
                GenerateValueTypeTree(destination, destinationTree, kTransferFlagCopyInMemory);
                if (!TypeTreeEqual(sourceTree.Root(), destinationTree.Root()))
                {
                    LogSerializedTypesDoNotMatch();
                    return false;
                }
            }
        }
        dynamic_array<uint8_t> data(kMemTempAlloc);
        bool copied = WriteValueToVector(source, data, kTransferFlagCopyInMemory);
        copied = ReadValueFromVector(destination, data, kTransferFlagCopyInMemory) && copied;
        if constexpr (requires { destination.CheckConsistency(); })
            destination.CheckConsistency();
        if constexpr (requires { destination.AfterLoad(0); })
            destination.AfterLoad(0);
        return copied;
    }
}

// Writes both values and copies only when the two byte arrays differ in length or content. True when
// a copy was made.
template<class T>
bool CopySerializedValueIfChanged(T& source, T& destination)
{
    dynamic_array<uint8_t> sourceData(kMemTempAlloc);
    dynamic_array<uint8_t> destinationData(kMemTempAlloc);
    WriteValueToVector(source, sourceData, kTransferFlagCopyInMemory);
    WriteValueToVector(destination, destinationData, kTransferFlagCopyInMemory);
    if (SerializedBytesEqual(sourceData, destinationData))
        return false;
    return CopySerializedValue(source, destination);
}

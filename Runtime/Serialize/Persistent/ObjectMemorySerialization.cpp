#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"

#include "Runtime/BaseClasses/ClassRecord.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

bool WriteObjectToVector(Object& object, dynamic_array<uint8_t>& data, uint32_t flags)
{
    return WriteSerializedDataToVector(
        &object, [](StreamedBinaryWriter& writer, void* target) { static_cast<Object*>(target)->SerializeWrite(writer); },
        data, flags);
}

bool ReadObjectFromVector(Object& object, const dynamic_array<uint8_t>& data, uint32_t flags)
{
    return ReadSerializedDataFromVector(
        &object, [](StreamedBinaryReader& reader, void* target) { static_cast<Object*>(target)->SerializeRead(reader); },
        data, flags, object.GetMemoryLabel());
}

void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t flags)
{
    tree.Reset();
    const ClassRecord* record = object.GetClassRecord();
    size_t size = record != nullptr && record->size > 0 ? static_cast<size_t>(record->size) : 0;
    TypeTreeGenerator generator(tree, flags, &object, size);
    object.SerializeTypeTree(generator);
}

bool CopySerialized(Object& source, Object& destination)
{
    if (source.GetRuntimeTypeIndex() != destination.GetRuntimeTypeIndex())
    {
        LogSerializedTypesDoNotMatch();
        return false;
    }
    if (source.IsTypeTreePerInstance())
    {
        TypeTree sourceTree(kMemTypeTree);
        TypeTree destinationTree(kMemTypeTree);
        GenerateTypeTree(source, sourceTree, kTransferFlagCopyInMemory);
        GenerateTypeTree(destination, destinationTree, kTransferFlagCopyInMemory);
        if (!TypeTreeEqual(sourceTree.Root(), destinationTree.Root()))
        {
            LogSerializedTypesDoNotMatch();
            return false;
        }
    }
    dynamic_array<uint8_t> data(kMemTempAlloc);
    bool copied = WriteObjectToVector(source, data, kTransferFlagCopyInMemory);
    copied = ReadObjectFromVector(destination, data, kTransferFlagCopyInMemory) && copied;
    destination.CheckConsistency();
    destination.AfterLoad(0);
    return copied;
}

bool CopySerializedIfChanged(Object& source, Object& destination)
{
    dynamic_array<uint8_t> sourceData(kMemTempAlloc);
    dynamic_array<uint8_t> destinationData(kMemTempAlloc);
    WriteObjectToVector(source, sourceData, kTransferFlagCopyInMemory);
    WriteObjectToVector(destination, destinationData, kTransferFlagCopyInMemory);
    if (SerializedBytesEqual(sourceData, destinationData))
        return false;
    return CopySerialized(source, destination);
}

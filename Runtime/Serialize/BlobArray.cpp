#include "Runtime/Serialize/BlobArray.h"

void TransferBlobUIntArray(SafeBinaryReader& reader, BlobArrayRef<uint32_t> array)
{
    SafeReadBlobArray(reader, array);
}

void TransferBlobFloatArray(SafeBinaryReader& reader, BlobArrayRef<float> array)
{
    SafeReadBlobArray(reader, array);
}

void TransferBlobIntArray(SafeBinaryReader& reader, BlobArrayRef<int32_t> array)
{
    SafeReadBlobArray(reader, array);
}

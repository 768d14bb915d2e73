#include "Runtime/Mono/Serialization/ScriptFieldSafeReads.h"

#include "Runtime/Serialize/SafeBinaryReader.h"

namespace
{
template<class T>
void TransferFourBytes(SafeBinaryReader& reader, T* value, const char* name, const char* typeName)
{
    ConversionFunction converter = nullptr;
    const int result = reader.BeginField(name, typeName, &converter, false);
    // Not stored: nothing was opened.
    if (result == kSafeReadNotFound)
        return;
    if (result == kSafeReadConvert)
    {
        if (converter != nullptr)
            converter(value, reader);
    }
    else
        reader.ReadStoredValue(*value);
    reader.EndField();
}
} // namespace

void SafeBinaryReaderTransferInt32(SafeBinaryReader& reader, int32_t* value, const char* name)
{
    TransferFourBytes(reader, value, name, "int");
}

void SafeBinaryReaderTransferFloat(SafeBinaryReader& reader, float* value, const char* name)
{
    TransferFourBytes(reader, value, name, "float");
}

void SafeBinaryReaderTransferVector3f(SafeBinaryReader& reader, float* value, const char* name)
{
    ConversionFunction converter = nullptr;
    const int result = reader.BeginField(name, "Vector3f", &converter, false);
    if (result == kSafeReadNotFound)
        return;
    if (result == kSafeReadConvert)
    {
        if (converter != nullptr)
            converter(value, reader);
    }
    else
    {
        SafeBinaryReaderTransferFloat(reader, &value[0], "x");
        SafeBinaryReaderTransferFloat(reader, &value[1], "y");
        SafeBinaryReaderTransferFloat(reader, &value[2], "z");
    }
    reader.EndField();
}

#include "Runtime/Serialize/NamedFieldReads.h"

#include "Runtime/Serialize/SafeBinaryReader.h"

namespace
{
template<class T>
void ReadNamed(SafeBinaryReader& reader, T& destination, const char* name, const char* typeName)
{
    ConversionFunction converter = nullptr;
    const int result = reader.BeginField(name, typeName, &converter, false);
    if (result == kSafeReadNotFound)
        return;
    if (result == kSafeReadConvert)
    {
        if (converter != nullptr)
            converter(&destination, reader);
    }
    else
    {
        // Reads at the stored position, loading the block that holds it when the value straddles
        // the current one, and reverses the bytes of a stream of the other order.
        reader.ReadStoredValue(destination);
    }
    reader.EndField();
}
} // namespace

void ReadNamedUIntChecked(SafeBinaryReader& reader, uint32_t& destination, const char* name, uint32_t)
{
    ReadNamed(reader, destination, name, "unsigned int");
}

void ReadNamedFloatChecked(SafeBinaryReader& reader, float& destination, const char* name, uint32_t)
{
    ReadNamed(reader, destination, name, "float");
}

void ReadNamedIntChecked(SafeBinaryReader& reader, int32_t& destination, const char* name, uint32_t)
{
    ReadNamed(reader, destination, name, "int");
}

void ReadPathIDChecked(SafeBinaryReader& reader, int64_t& destination)
{
    // A full reversal of the 8 bytes is the same as reversing each half and exchanging them.
    ReadNamed(reader, destination, "m_PathID", "SInt64");
}

void ReadNamedValueChecked(SafeBinaryReader& reader, uint32_t& destination, const char* name, const char* typeName)
{
    ReadNamed(reader, destination, name, typeName);
}

void ReadNamedValueChecked(SafeBinaryReader& reader, int32_t& destination, const char* name, const char* typeName)
{
    ReadNamed(reader, destination, name, typeName);
}

void ReadNamedBoolChecked(SafeBinaryReader& reader, bool& destination, const char* name)
{
    ConversionFunction converter = nullptr;
    const int result = reader.BeginField(name, "bool", &converter, false);
    if (result == kSafeReadNotFound)
        return;
    if (result == kSafeReadConvert)
    {
        if (converter != nullptr)
            converter(&destination, reader);
    }
    else
    {
        uint8_t byte;
        if (reader.ReadStoredValue(byte))
            destination = byte != 0;
    }
    reader.EndField();
}

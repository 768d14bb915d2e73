#include "Runtime/Serialize/ConversionTable.h"

#include "Runtime/Serialize/SafeBinaryReader.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace
{
// A stored bool is read as its raw byte, an unsigned value like the unsigned integers.
typedef uint8_t SafeReadStoredBool;

template<class Requested>
void StoreSafeReadConversion(void* destination, Requested value)
{
    // Through memcpy: the destination may be another type of the same width (long and long long).
    memcpy(destination, &value, sizeof(Requested));
}

template<class Stored, class Requested>
bool ConvertStoredInteger(void* destination, SafeBinaryReader& reader)
{
    Stored stored;
    if (!reader.ReadStoredValue(stored))
        return true;
    if constexpr (std::is_same<Requested, bool>::value)
        StoreSafeReadConversion<bool>(destination, stored != 0);
    else
    {
        // Sign extension from a signed stored type, zero extension from an unsigned one, then the low
        // bits of the requested width.
        uint64_t widened = static_cast<uint64_t>(stored);
        StoreSafeReadConversion<Requested>(destination, static_cast<Requested>(widened));
    }
    return true;
}

template<class Stored, class Requested>
bool ConvertStoredFloatingPoint(void* destination, SafeBinaryReader& reader)
{
    Stored stored;
    if (reader.ReadStoredValue(stored))
        StoreSafeReadConversion<Requested>(destination, static_cast<Requested>(stored));
    return true;
}

// The stored types of the integer rows and the requested types of their columns, in registration
// order. The identical pairs are registered too, though equal names never ask for a conversion.
template<class Stored>
void RegisterStoredIntegerRow(const char* storedName)
{
    RegisterTypeConverter(storedName, "UInt64", &ConvertStoredInteger<Stored, uint64_t>);
    RegisterTypeConverter(storedName, "SInt64", &ConvertStoredInteger<Stored, int64_t>);
    RegisterTypeConverter(storedName, "int", &ConvertStoredInteger<Stored, int32_t>);
    RegisterTypeConverter(storedName, "unsigned int", &ConvertStoredInteger<Stored, uint32_t>);
    RegisterTypeConverter(storedName, "UInt16", &ConvertStoredInteger<Stored, uint16_t>);
    RegisterTypeConverter(storedName, "SInt16", &ConvertStoredInteger<Stored, int16_t>);
    RegisterTypeConverter(storedName, "UInt8", &ConvertStoredInteger<Stored, uint8_t>);
    RegisterTypeConverter(storedName, "SInt8", &ConvertStoredInteger<Stored, int8_t>);
    RegisterTypeConverter(storedName, "bool", &ConvertStoredInteger<Stored, bool>);
}
} // namespace

void RegisterSafeReadConversions()
{
    RegisterTypeConverter("float", "double", &ConvertStoredFloatingPoint<float, double>);
    RegisterTypeConverter("double", "float", &ConvertStoredFloatingPoint<double, float>);
    RegisterTypeConverter("int", "float", &ConvertStoredFloatingPoint<int32_t, float>);

    RegisterStoredIntegerRow<uint64_t>("UInt64");
    RegisterStoredIntegerRow<int32_t>("int");
    RegisterStoredIntegerRow<uint32_t>("unsigned int");
    RegisterStoredIntegerRow<uint16_t>("UInt16");
    RegisterStoredIntegerRow<int16_t>("SInt16");
    RegisterStoredIntegerRow<uint8_t>("UInt8");
    RegisterStoredIntegerRow<int8_t>("SInt8");
    RegisterStoredIntegerRow<SafeReadStoredBool>("bool");
}

void UnregisterSafeReadConversions()
{
    ClearTypeConverters();
}

#include "Runtime/BaseClasses/ClassIDConversions.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/SafeBinaryReader.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace
{
template<class Stored>
bool ConvertStoredClassID(void* destination, SafeBinaryReader& reader)
{
    typedef std::make_unsigned_t<Stored> Bits;
    Stored stored;
    if (!reader.ReadStoredValue(stored))
        return true;
    const ClassRecord* record = nullptr;
    // All bits set in the stored width means no class.
    if (static_cast<Bits>(stored) != static_cast<Bits>(~Bits(0)))
    {
        int32_t classID = static_cast<int32_t>(stored);
        record = FindClassByID(classID);
        if (record == nullptr)
            record = FindClassByIDOrPlaceholder(classID);
    }
    // Through memcpy, as the numeric conversions store theirs.
    memcpy(destination, &record, sizeof(record));
    return true;
}
} // namespace

void RegisterClassIDConversions()
{
    RegisterTypeConverter("SInt16", "Type*", &ConvertStoredClassID<int16_t>);
    RegisterTypeConverter("UInt16", "Type*", &ConvertStoredClassID<uint16_t>);
    RegisterTypeConverter("int", "Type*", &ConvertStoredClassID<int32_t>);
    RegisterTypeConverter("unsigned int", "Type*", &ConvertStoredClassID<uint32_t>);
}

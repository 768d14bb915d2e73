#pragma once
// GUID: the engine's 128-bit identifier: four 32-bit words, stored in serialized data under the type
// name "GUID" and the source of unique names for temporary files and folders. The all-zero value is
// the empty GUID. A plain value; every function here may be called on any thread.
//
// Text form: 32 lower-case hex digits; characters 8w to 8w+7 describe word w, least significant
// nibble first, so the word 0x12345678 reads "87654321".

#include <cstddef>
#include <cstdint>
#include <iosfwd>

struct GUID
{
    uint32_t data[4];

    GUID() : data{0, 0, 0, 0} {}
    GUID(uint32_t a, uint32_t b, uint32_t c, uint32_t d) : data{a, b, c, d} {}

    bool IsValid() const { return (data[0] | data[1] | data[2] | data[3]) != 0; }

    bool operator==(const GUID& other) const
    {
        return data[0] == other.data[0] && data[1] == other.data[1] && data[2] == other.data[2] &&
               data[3] == other.data[3];
    }
    bool operator!=(const GUID& other) const { return !(*this == other); }
    // True when this GUID's text sorts before the other's, comparing characters as bytes.
    bool operator<(const GUID& other) const;
};

static_assert(sizeof(GUID) == 16, "a GUID is its four words");

// A new random version-4 identifier: 16 bytes from the kernel's random source, then the version
// nibble and the variant bits set. Never touches the C library's rand() sequence.
void CreateRandomGUID(GUID& guid);

std::string GUIDToString(const GUID& guid);
// The 32 characters into the caller's buffer, no terminator.
void GUIDToString(const GUID& guid, char* out32);
// The text cut into 8, 4, 4, 4 and 12 characters joined by "-".
std::string GUIDToDashedString(const GUID& guid);

// The empty GUID unless the text is exactly 32 hex digits (either case).
GUID StringToGUID(const char* text, size_t length);
GUID StringToGUID(const std::string& text);

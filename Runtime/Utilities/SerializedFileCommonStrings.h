#pragma once
// The serialized-file format's common strings: 100 type and field names, each followed by its NUL,
// then one empty string, 1,052 bytes of read-only program data. Type trees store a name from this
// block as its offset into the block (with bit 31 set), so the content and order are part of the
// file format and never change. Interned strings treat any pointer within the two bounds as
// permanent text and reuse these names instead of copying them.

#include <cstdint>

enum
{
    kSerializedFileCommonStringsSize = 1052,
    kSerializedFileCommonStringCount = 100,
};

extern const char SerializedFileCommonStrings[kSerializedFileCommonStringsSize];

// The block's first byte.
inline const char* GetSerializedFileCommonStringsBegin()
{
    return SerializedFileCommonStrings;
}

// Just past the NUL of the final empty string, so the empty string itself lies within the bounds.
inline const char* GetSerializedFileCommonStringsEnd()
{
    return SerializedFileCommonStrings + kSerializedFileCommonStringsSize;
}

inline bool IsSerializedFileCommonString(const char* text)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(text);
    return address >= reinterpret_cast<uintptr_t>(GetSerializedFileCommonStringsBegin()) &&
           address < reinterpret_cast<uintptr_t>(GetSerializedFileCommonStringsEnd());
}

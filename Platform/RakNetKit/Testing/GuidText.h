#pragma once
// A GUID read back from its decimal text, for tests that take a peer's GUID from what another
// process printed. The kit itself only writes the text (RakNetGUID::ToString).

#include "Platform/RakNetKit/RakNetTypes.h"

#include <cerrno>
#include <cstdlib>

namespace RakNetKitTesting
{
// Decimal text only; false, with the GUID unchanged, otherwise.
inline bool RakNetGUIDFromString(RakNetKit::RakNetGUID& guid, const char* text)
{
    if (text == nullptr || text[0] < '0' || text[0] > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = strtoull(text, &end, 10);
    if (*end != '\0' || errno != 0)
        return false;
    guid.value = parsed;
    return true;
}
} // namespace RakNetKitTesting

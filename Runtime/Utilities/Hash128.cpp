#include "Runtime/Utilities/Hash128.h"

#include "Runtime/Utilities/StringUtilities.h"

#include <cstring>
#include <string>

namespace
{
int Hash128HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}
}

void Hash128::CopyBytes(Hash128& destination, const void* source, size_t size)
{
    if (size > sizeof(destination.hashData.bytes))
        size = sizeof(destination.hashData.bytes);
    if (size != 0)
        memcpy(destination.hashData.bytes, source, size);
}

std::string BytesToHexStringPrintf(const Hash128& hash)
{
    return BytesToHexString(hash.hashData.bytes, sizeof(hash.hashData.bytes));
}

std::string Hash128WordsToString(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
    const uint32_t words[4] = {w0, w1, w2, w3};
    uint8_t bytes[16];
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b)
            bytes[4 * w + b] = static_cast<uint8_t>(words[w] >> (8 * b));
    return BytesToHexString(bytes, sizeof(bytes));
}

Hash128 HexStringToHash128(const char* text, size_t length)
{
    Hash128 hash;
    if (text == nullptr || length < 2)
        return hash;
    if (length > 32)
        length = 32;
    const size_t byteCount = length / 2;
    for (size_t k = 0; k < byteCount; ++k)
        hash.hashData.bytes[k] =
            static_cast<uint8_t>(16 * Hash128HexValue(text[2 * k]) + Hash128HexValue(text[2 * k + 1]));
    return hash;
}

Hash128 HexStringToHash128(const char* text)
{
    return HexStringToHash128(text, text != nullptr ? strlen(text) : 0);
}

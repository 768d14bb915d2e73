#include "Runtime/Platform/Linux/PlatformUtilities.h"

#include <openssl/evp.h>

#include <istream>

namespace
{
// The one-shot digest; EVP_Digest fails only when the library cannot allocate its context, and
// the digest is then all zero.
void Digest(const EVP_MD* type, const void* bytes, size_t length, uint8_t* digest, unsigned int size)
{
    unsigned int written = 0;
    static const uint8_t kEmpty = 0;
    if (EVP_Digest(length != 0 ? bytes : &kEmpty, length, digest, &written, type, nullptr) != 1 || written != size)
    {
        for (unsigned int i = 0; i < size; ++i)
            digest[i] = 0;
    }
}

// Leading and trailing blanks and tabs.
std::string TrimBlanksAndTabs(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}
} // namespace

bool ComputeMD5(const void* bytes, size_t length, uint8_t digest[16])
{
    Digest(EVP_md5(), bytes, length, digest, 16);
    return true;
}

bool ComputeSHA1(const void* bytes, size_t length, uint8_t digest[20])
{
    Digest(EVP_sha1(), bytes, length, digest, 20);
    return true;
}

std::string ComputeSHA1Hex(const void* bytes, size_t length)
{
    static const char kHexDigits[] = "0123456789abcdef";
    uint8_t digest[20];
    ComputeSHA1(bytes, length, digest);
    std::string text(40, '0');
    for (int i = 0; i < 20; ++i)
    {
        text[2 * i] = kHexDigits[digest[i] >> 4];
        text[2 * i + 1] = kHexDigits[digest[i] & 15];
    }
    return text;
}

void ReadKeyValueLines(std::istream& input, std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::string line;
    while (std::getline(input, line))
    {
        const size_t colon = line.find(':');
        // No ':' on the line, or nothing after it: no pair.
        if (colon == std::string::npos || colon + 1 >= line.size())
            continue;
        pairs.emplace_back(TrimBlanksAndTabs(line.substr(0, colon)), TrimBlanksAndTabs(line.substr(colon + 1)));
    }
}

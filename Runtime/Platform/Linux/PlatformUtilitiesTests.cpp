#include "Runtime/Platform/Linux/PlatformUtilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace
{
std::string HexOf(const uint8_t* bytes, size_t count)
{
    std::string text;
    char pair[3];
    for (size_t i = 0; i < count; ++i)
    {
        snprintf(pair, sizeof(pair), "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

// Digests of the standards' own test vectors (RFC 1321, FIPS 180-1).
TEST(PlatformDigests, MD5AndSHA1MatchTheStandardVectors)
{
    const struct
    {
        const char* input;
        const char* md5;
        const char* sha1;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    };
    for (const auto& c : cases)
    {
        uint8_t md5[16];
        uint8_t sha1[20];
        EXPECT_TRUE(ComputeMD5(c.input, strlen(c.input), md5));
        EXPECT_TRUE(ComputeSHA1(c.input, strlen(c.input), sha1));
        EXPECT_EQ(c.md5, HexOf(md5, 16)) << c.input;
        EXPECT_EQ(c.sha1, HexOf(sha1, 20)) << c.input;
        EXPECT_EQ(c.sha1, ComputeSHA1Hex(c.input, strlen(c.input))) << c.input;
    }
    // An empty range may come without bytes.
    EXPECT_EQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", ComputeSHA1Hex(nullptr, 0));
    const std::string hex = ComputeSHA1Hex("\xff\x00\x10", 3);
    EXPECT_EQ(40u, hex.size());
    EXPECT_EQ(std::string::npos, hex.find_first_not_of("0123456789abcdef"));
}

TEST(PlatformKeyValueLines, KeysEndAtTheFirstColonAndLinesWithoutValuesAreSkipped)
{
    std::istringstream input("cpu MHz\t\t: 2394.458\n"
                             "no colon here\n"
                             "a: b: c\n"
                             "  padded key \t:\t padded value  \n"
                             "empty value:\n"
                             "processor\t: 0\n"
                             "processor\t: 1\n"
                             "last: line without newline");
    std::vector<std::pair<std::string, std::string>> pairs = {{"kept", "before"}};
    ReadKeyValueLines(input, pairs);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"kept", "before"},   {"cpu MHz", "2394.458"}, {"a", "b: c"}, {"padded key", "padded value"},
        {"processor", "0"},   {"processor", "1"},      {"last", "line without newline"},
    };
    EXPECT_EQ(expected, pairs);
}
} // namespace

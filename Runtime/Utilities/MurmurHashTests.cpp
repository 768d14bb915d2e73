#include "Runtime/Utilities/MurmurHash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
typedef void (*MurmurVerificationHash)(const void* key, int length, uint32_t seed, void* out);

// The published verification procedure of the hash test suites (see SpookyHashTests.cpp).
uint32_t MurmurVerificationValue(MurmurVerificationHash hash, int hashBytes)
{
    uint8_t key[256] = {};
    std::vector<uint8_t> hashes(hashBytes * 256, 0);
    uint8_t final[16] = {};
    for (int i = 0; i < 256; ++i)
    {
        key[i] = static_cast<uint8_t>(i);
        hash(key, i, 256 - i, &hashes[i * hashBytes]);
    }
    hash(hashes.data(), hashBytes * 256, 0, final);
    return final[0] | (final[1] << 8) | (final[2] << 16) | (static_cast<uint32_t>(final[3]) << 24);
}

template<uint32_t (*Hash)(const void*, int, uint32_t)>
void Murmur32ForVerification(const void* key, int length, uint32_t seed, void* out)
{
    const uint32_t h = Hash(key, length, seed);
    memcpy(out, &h, 4);
}

template<uint64_t (*Hash)(const void*, int, uint64_t)>
void Murmur64ForVerification(const void* key, int length, uint32_t seed, void* out)
{
    const uint64_t h = Hash(key, length, seed);
    memcpy(out, &h, 8);
}

void Murmur3x86_32ForVerification(const void* key, int length, uint32_t seed, void* out)
{
    MurmurHash3_x86_32(key, length, seed, out);
}

struct MurmurVerificationCase
{
    const char* name;
    MurmurVerificationHash hash;
    int hashBytes;
    uint32_t expected;
};

TEST(MurmurHash, EveryVariantMatchesItsPublishedVerificationValue)
{
    const MurmurVerificationCase cases[] = {
        {"MurmurHash1", Murmur32ForVerification<MurmurHash1>, 4, 0x9EA7D056},
        {"MurmurHash1Aligned", Murmur32ForVerification<MurmurHash1Aligned>, 4, 0x9EA7D056},
        {"MurmurHash2", Murmur32ForVerification<MurmurHash2>, 4, 0x27864C1E},
        {"MurmurHashNeutral2", Murmur32ForVerification<MurmurHashNeutral2>, 4, 0x27864C1E},
        {"MurmurHashAligned2", Murmur32ForVerification<MurmurHashAligned2>, 4, 0x27864C1E},
        {"MurmurHash2A", Murmur32ForVerification<MurmurHash2A>, 4, 0x7FBD4396},
        {"MurmurHash64A", Murmur64ForVerification<MurmurHash64A>, 8, 0x1F0D3804},
        {"MurmurHash64B", Murmur64ForVerification<MurmurHash64B>, 8, 0xDD537C05},
        {"MurmurHash3_x86_32", Murmur3x86_32ForVerification, 4, 0xB0F57EE3},
        {"MurmurHash3_x86_128", MurmurHash3_x86_128, 16, 0xB3ECE62A},
        {"MurmurHash3_x64_128", MurmurHash3_x64_128, 16, 0x6384BA69},
    };
    for (const MurmurVerificationCase& c : cases)
        EXPECT_EQ(c.expected, MurmurVerificationValue(c.hash, c.hashBytes)) << c.name;
}

TEST(MurmurHash, AlignedAndNeutralFormsAgreeAtEveryStartAlignment)
{
    std::mt19937 random(7);
    alignas(16) uint8_t storage[96 + 4];
    for (uint8_t& byte : storage)
        byte = static_cast<uint8_t>(random());
    for (int alignment = 0; alignment < 4; ++alignment)
    {
        const uint8_t* data = storage + alignment;
        for (int length = 0; length <= 96; ++length)
        {
            for (uint32_t seed : {0u, 0x9747B28Cu})
            {
                EXPECT_EQ(MurmurHash1(data, length, seed), MurmurHash1Aligned(data, length, seed))
                    << "alignment " << alignment << " length " << length;
                const uint32_t reference = MurmurHash2(data, length, seed);
                EXPECT_EQ(reference, MurmurHashAligned2(data, length, seed))
                    << "alignment " << alignment << " length " << length;
                EXPECT_EQ(reference, MurmurHashNeutral2(data, length, seed))
                    << "alignment " << alignment << " length " << length;
            }
        }
    }
}

TEST(MurmurHash, MurmurHash2AValuesOfTheEngineSeeds)
{
    // Computed apart from the engine from the published steps: tail word, then length, mixed in last.
    EXPECT_EQ(0xE37C4F59u, MurmurHash2A("", 0, 0x9747B28C));
    EXPECT_EQ(0u, MurmurHash2A("", 0, 0));
    EXPECT_EQ(0xF78AB527u, MurmurHash2A("hello", 5, 0x9747B28C));
    EXPECT_EQ(0xF9BB6262u, MurmurHash2A("Start", 5, 0xD00DD00D));
}

TEST(MurmurHash, MurmurHash64AOfAParticleVoxelKey)
{
    // Voxel (1, -2, 7) as three little-endian 32-bit words, with the collision cache's seed.
    const uint8_t key[12] = {1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0};
    const uint64_t seed = (static_cast<uint64_t>(0xDEADBEEFu) << 32) | 0x186726FEu;
    EXPECT_EQ(0xA382AF98EE4DC147ull, MurmurHash64A(key, sizeof(key), seed));
}

TEST(MurmurHash, NegativeLengthHashesLikeAnEmptyInput)
{
    const char data[] = "abcdefgh";
    EXPECT_EQ(MurmurHash1(data, 0, 5), MurmurHash1(data, -3, 5));
    EXPECT_EQ(MurmurHash1Aligned(data + 1, 0, 5), MurmurHash1Aligned(data + 1, -3, 5));
    EXPECT_EQ(MurmurHash2(data, 0, 5), MurmurHash2(data, -1, 5));
    EXPECT_EQ(MurmurHashAligned2(data + 1, 0, 5), MurmurHashAligned2(data + 1, -7, 5));
    EXPECT_EQ(MurmurHash2A(data, 0, 5), MurmurHash2A(data, -1, 5));
    EXPECT_EQ(MurmurHash64A(data, 0, 5), MurmurHash64A(data, -9, 5));
    EXPECT_EQ(MurmurHash64B(data, 0, 5), MurmurHash64B(data, -9, 5));
    uint32_t a[4], b[4];
    EXPECT_EQ(MurmurHash3_x86_32(data, 0, 5, a), MurmurHash3_x86_32(data, -4, 5, b));
    MurmurHash3_x86_128(data, 0, 5, a);
    MurmurHash3_x86_128(data, -20, 5, b);
    EXPECT_EQ(0, memcmp(a, b, sizeof(a)));
    MurmurHash3_x64_128(data, 0, 5, a);
    MurmurHash3_x64_128(data, -20, 5, b);
    EXPECT_EQ(0, memcmp(a, b, sizeof(a)));
}
}

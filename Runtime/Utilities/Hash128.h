#pragma once
// Hash128: the engine's 128-bit digest (asset-bundle hashes, type-tree hashes of serialized files,
// content hashes of textures, shaders and global illumination, the managed Hash128 value). It is
// made by SpookyHash128 into its two 64-bit halves and written as text of 32 lower-case hex digits.
// A plain value: any thread.
//
// The same 16 bytes are read as bytes (text form, serialization), as two little-endian 64-bit halves
// (the seeds and result of SpookyHash128) and as four little-endian 32-bit words (the managed value).

#include <cstddef>
#include <cstdint>
#include <iosfwd>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "Hash128 reads its halves and words little-endian");

struct Hash128
{
    union
    {
        uint8_t bytes[16];
        uint64_t u64[2];
        uint32_t u32[4];
    } hashData;

    Hash128() : hashData{} {}
    Hash128(uint64_t half1, uint64_t half2) { hashData.u64[0] = half1; hashData.u64[1] = half2; }

    // word0 ^ word1 ^ word2 ^ word3: the digest as a hash-table hash.
    uint32_t Fold32() const { return hashData.u32[0] ^ hashData.u32[1] ^ hashData.u32[2] ^ hashData.u32[3]; }

    // Copies min(size, 16) bytes of the source into the destination's first bytes; the rest keep
    // their values.
    static void CopyBytes(Hash128& destination, const void* source, size_t size);

    bool operator==(const Hash128& other) const
    {
        return hashData.u64[0] == other.hashData.u64[0] && hashData.u64[1] == other.hashData.u64[1];
    }
    bool operator!=(const Hash128& other) const { return !(*this == other); }
    // Bytes 0-7 as an unsigned little-endian number first, then bytes 8-15: the order of the digest
    // keys in stored maps.
    bool operator<(const Hash128& other) const
    {
        if (hashData.u64[0] != other.hashData.u64[0])
            return hashData.u64[0] < other.hashData.u64[0];
        return hashData.u64[1] < other.hashData.u64[1];
    }
};

static_assert(sizeof(Hash128) == 16, "Hash128 is 16 bytes and nothing else");

// Exactly 32 characters: bytes[0] to bytes[15], each as two lower-case hex digits.
std::string BytesToHexStringPrintf(const Hash128& hash);
// The same text for the Hash128 whose little-endian words are w0 to w3.
std::string Hash128WordsToString(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3);

// Reads up to 32 hex digits, two per byte, never past length. Fewer than 2 characters give the zero
// value, an odd last character is ignored, bytes not given stay 0 and a character that is no hex
// digit counts as 0: the parse never fails.
Hash128 HexStringToHash128(const char* text, size_t length);
// The same for a NUL-terminated text.
Hash128 HexStringToHash128(const char* text);

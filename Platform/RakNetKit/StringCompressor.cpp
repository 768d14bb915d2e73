#include "Platform/RakNetKit/StringCompressor.h"

#include "Platform/RakNetKit/BitStream.h"

#include <cstring>

namespace RakNetKit
{
namespace
{
constexpr int kSymbolCount = 256;
constexpr int kMaximumCodeLength = 32;

// Relative frequencies of bytes in the texts the engine sends: English words, identifiers and
// numbers. Every byte has a code, so any text can be sent.
constexpr uint32_t ByteWeight(int byte)
{
    constexpr uint16_t lowercase[26] = {812, 149, 271, 432, 1202, 230, 203, 592, 731, 10,  69, 398, 261,
                                        695, 768, 182, 11,  602,  628, 910, 288, 111, 209, 17, 211, 7};
    if (byte >= 'a' && byte <= 'z')
        return lowercase[byte - 'a'];
    if (byte >= 'A' && byte <= 'Z')
        return lowercase[byte - 'A'] / 6 + 8;
    if (byte >= '0' && byte <= '9')
        return 60;
    switch (byte)
    {
    case ' ': return 1800;
    case '.': return 80;
    case ',': return 70;
    case '_': return 60;
    case '-': return 30;
    case ':': return 20;
    case '/': return 20;
    case '\'': return 15;
    case '"': return 15;
    case '(': return 10;
    case ')': return 10;
    case '\n': return 40;
    case '\t': return 20;
    case '\r': return 10;
    default: break;
    }
    if (byte > ' ' && byte < 127)
        return 5;
    if (byte >= 128)
        return 2;
    return 1;
}

struct HuffmanTables
{
    uint8_t lengths[kSymbolCount];
    uint32_t codes[kSymbolCount];
    // Canonical decoding: symbols sorted by (length, value), and per length the first code and
    // the index of its first symbol.
    uint8_t sortedSymbols[kSymbolCount];
    uint32_t countOfLength[kMaximumCodeLength + 1];
    uint32_t firstCode[kMaximumCodeLength + 1];
    uint32_t firstIndex[kMaximumCodeLength + 1];
};

constexpr HuffmanTables BuildHuffmanTables()
{
    HuffmanTables tables{};
    constexpr int kNodeCount = 2 * kSymbolCount - 1;
    uint64_t weight[kNodeCount] = {};
    int parent[kNodeCount] = {};
    bool alive[kNodeCount] = {};
    for (int i = 0; i < kSymbolCount; ++i)
    {
        weight[i] = ByteWeight(i);
        alive[i] = true;
        parent[i] = -1;
    }
    for (int next = kSymbolCount; next < kNodeCount; ++next)
    {
        // The two lightest live nodes, the lower index first among equals, so the table is fixed.
        int first = -1;
        int second = -1;
        for (int i = 0; i < next; ++i)
        {
            if (!alive[i])
                continue;
            if (first < 0 || weight[i] < weight[first])
            {
                second = first;
                first = i;
            }
            else if (second < 0 || weight[i] < weight[second])
                second = i;
        }
        weight[next] = weight[first] + weight[second];
        alive[first] = alive[second] = false;
        alive[next] = true;
        parent[next] = -1;
        parent[first] = parent[second] = next;
    }
    for (int i = 0; i < kSymbolCount; ++i)
    {
        int depth = 0;
        for (int node = i; parent[node] >= 0; node = parent[node])
            ++depth;
        tables.lengths[i] = static_cast<uint8_t>(depth);
        ++tables.countOfLength[depth];
    }

    // Canonical codes: shorter codes first, and within a length in byte order.
    uint32_t code = 0;
    uint32_t index = 0;
    for (int length = 1; length <= kMaximumCodeLength; ++length)
    {
        tables.firstCode[length] = code;
        tables.firstIndex[length] = index;
        for (int symbol = 0; symbol < kSymbolCount; ++symbol)
        {
            if (tables.lengths[symbol] != length)
                continue;
            tables.codes[symbol] = code++;
            tables.sortedSymbols[index++] = static_cast<uint8_t>(symbol);
        }
        code <<= 1;
    }
    return tables;
}

constexpr HuffmanTables kTables = BuildHuffmanTables();

static_assert(kTables.lengths[uint8_t{' '}] < kTables.lengths[uint8_t{'q'}], "frequent bytes get the shorter codes");
static_assert(kTables.countOfLength[0] == 0, "every byte has a code");

// Decodes one byte; false when the code would run past `bitsLeft`.
bool DecodeSymbol(BitStream& input, uint32_t& bitsLeft, uint8_t& symbol)
{
    uint32_t code = 0;
    for (int length = 1; length <= kMaximumCodeLength && bitsLeft > 0; ++length)
    {
        bool bit = false;
        input.ReadBit(bit);
        --bitsLeft;
        code = (code << 1) | (bit ? 1u : 0u);
        const uint32_t offset = code - kTables.firstCode[length];
        if (code >= kTables.firstCode[length] && offset < kTables.countOfLength[length])
        {
            symbol = kTables.sortedSymbols[kTables.firstIndex[length] + offset];
            return true;
        }
    }
    return false;
}
} // namespace

void StringCompressor::EncodeString(const char* text, uint32_t limit, BitStream& output)
{
    size_t length = text != nullptr ? strlen(text) : 0;
    const size_t maximum = limit > 0 ? limit - 1 : 0;
    if (length > maximum)
        length = maximum;

    uint64_t bitCount = 0;
    for (size_t i = 0; i < length; ++i)
        bitCount += kTables.lengths[static_cast<uint8_t>(text[i])];
    output.Write(static_cast<uint32_t>(bitCount));
    for (size_t i = 0; i < length; ++i)
    {
        const uint8_t symbol = static_cast<uint8_t>(text[i]);
        const uint32_t codeLength = kTables.lengths[symbol];
        // The code's bits, most significant first, right-aligned in four big-endian bytes.
        const uint32_t code = kTables.codes[symbol] << (32 - codeLength);
        const uint8_t bytes[4] = {static_cast<uint8_t>(code >> 24), static_cast<uint8_t>(code >> 16),
                                  static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
        output.WriteBits(bytes, codeLength, false);
    }
}

bool StringCompressor::DecodeString(char* output, uint32_t limit, BitStream& input)
{
    if (limit == 0)
        return false;
    output[0] = '\0';
    const uint32_t start = input.GetReadOffset();
    uint32_t bitCount = 0;
    if (!input.Read(bitCount))
        return false;
    if (bitCount > input.GetNumberOfUnreadBits())
    {
        input.SetReadOffset(start);
        return false;
    }

    const uint32_t end = input.GetReadOffset() + bitCount;
    uint32_t bitsLeft = bitCount;
    uint32_t written = 0;
    while (bitsLeft > 0 && written + 1 < limit)
    {
        uint8_t symbol = 0;
        if (!DecodeSymbol(input, bitsLeft, symbol))
        {
            input.SetReadOffset(start);
            output[0] = '\0';
            return false;
        }
        output[written++] = static_cast<char>(symbol);
    }
    output[written] = '\0';
    // Text past the limit is skipped unread.
    input.SetReadOffset(end);
    return true;
}
} // namespace RakNetKit

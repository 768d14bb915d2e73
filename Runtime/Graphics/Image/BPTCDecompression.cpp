#include "Runtime/Graphics/Image/BPTCDecompression.h"

#include "Runtime/Graphics/Image/HalfFloatTables.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/HalfConversion.h"

#include <cstring>

namespace
{
// The published partition tables: subset of each pixel, 64 shapes of 16 pixels.
const uint8_t kPartitions2[64][16] = {
    {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1},
    {0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1}, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 1}, {0, 0, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1}, {0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1},
    {0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1},
    {0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1, 1}, {0, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0}, {0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0},
    {0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0}, {0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 1},
    {0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0},
    {0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0}, {0, 0, 1, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0},
    {0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0},
    {0, 1, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 0}, {0, 0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 0},
    {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1},
    {0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0}, {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0},
    {0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0}, {0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0},
    {0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1}, {0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1},
    {0, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 0}, {0, 0, 0, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0},
    {0, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0}, {0, 0, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0},
    {0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0}, {0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1},
    {0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1}, {0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0},
    {0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 1, 0, 0, 1, 0, 0},
    {0, 1, 1, 0, 1, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1}, {0, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 0, 1, 0, 0, 1},
    {0, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0}, {0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 0},
    {0, 1, 1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 1}, {0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1},
    {0, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1},
    {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1}, {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0},
    {0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0}, {0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 1, 1, 1},
};

const uint8_t kPartitions3[64][16] = {
    {0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 1, 2, 2, 2, 2}, {0, 0, 0, 1, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 2, 0, 0, 1, 2, 2, 1, 1, 2, 2, 1, 1}, {0, 2, 2, 2, 0, 0, 2, 2, 0, 0, 1, 1, 0, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2}, {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 2, 2},
    {0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2},
    {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2},
    {0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2}, {0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2},
    {0, 0, 1, 1, 0, 1, 1, 2, 1, 1, 2, 2, 1, 2, 2, 2}, {0, 0, 1, 1, 2, 0, 0, 1, 2, 2, 0, 0, 2, 2, 2, 0},
    {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 2, 1, 1, 2, 2}, {0, 1, 1, 1, 0, 0, 1, 1, 2, 0, 0, 1, 2, 2, 0, 0},
    {0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2}, {0, 0, 2, 2, 0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 1, 1},
    {0, 1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2, 0, 2, 2, 2}, {0, 0, 0, 1, 0, 0, 0, 1, 2, 2, 2, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 2, 0, 1, 2, 2}, {0, 0, 0, 0, 1, 1, 0, 0, 2, 2, 1, 0, 2, 2, 1, 0},
    {0, 1, 2, 2, 0, 1, 2, 2, 0, 0, 1, 1, 0, 0, 0, 0}, {0, 0, 1, 2, 0, 0, 1, 2, 1, 1, 2, 2, 2, 2, 2, 2},
    {0, 1, 1, 0, 1, 2, 2, 1, 1, 2, 2, 1, 0, 1, 1, 0}, {0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 2, 1, 1, 2, 2, 1},
    {0, 0, 2, 2, 1, 1, 0, 2, 1, 1, 0, 2, 0, 0, 2, 2}, {0, 1, 1, 0, 0, 1, 1, 0, 2, 0, 0, 2, 2, 2, 2, 2},
    {0, 0, 1, 1, 0, 1, 2, 2, 0, 1, 2, 2, 0, 0, 1, 1}, {0, 0, 0, 0, 2, 0, 0, 0, 2, 2, 1, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 2, 2, 2}, {0, 2, 2, 2, 0, 0, 2, 2, 0, 0, 1, 2, 0, 0, 1, 1},
    {0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 2, 2, 0, 2, 2, 2}, {0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0},
    {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0}, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0},
    {0, 1, 2, 0, 2, 0, 1, 2, 1, 2, 0, 1, 0, 1, 2, 0}, {0, 0, 1, 1, 2, 2, 0, 0, 1, 1, 2, 2, 0, 0, 1, 1},
    {0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0, 1, 1}, {0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2},
    {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1}, {0, 0, 2, 2, 1, 1, 2, 2, 0, 0, 2, 2, 1, 1, 2, 2},
    {0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 1, 1}, {0, 2, 2, 0, 1, 2, 2, 1, 0, 2, 2, 0, 1, 2, 2, 1},
    {0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 1, 0, 1}, {0, 0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1},
    {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 2, 2}, {0, 2, 2, 2, 0, 1, 1, 1, 0, 2, 2, 2, 0, 1, 1, 1},
    {0, 0, 0, 2, 1, 1, 1, 2, 0, 0, 0, 2, 1, 1, 1, 2}, {0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2},
    {0, 2, 2, 2, 0, 1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2}, {0, 0, 0, 2, 1, 1, 1, 2, 1, 1, 1, 2, 0, 0, 0, 2},
    {0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 1, 2},
    {0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 2, 2},
    {0, 0, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 0, 0, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2},
    {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1}, {0, 2, 2, 2, 1, 2, 2, 2, 0, 2, 2, 2, 1, 2, 2, 2},
    {0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 1, 1, 1, 2, 0, 1, 1, 2, 2, 0, 1, 2, 2, 2, 0},
};

// Anchor (fix-up) pixels: of subset 1 in the two-subset shapes, of subsets 1 and 2 in the
// three-subset shapes. Pixel 0 anchors subset 0 everywhere.
const uint8_t kAnchors2[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2, 8, 2, 2, 8, 8, 15, 2, 8, 2, 2, 8, 8, 2, 2,
    15, 15, 6, 8, 2, 8, 15, 15, 2, 8, 2, 2, 2, 15, 15, 6, 6, 2, 6, 8, 15, 15, 2, 2, 15, 15, 15, 15, 15, 2, 2, 15,
};
const uint8_t kAnchors3Second[64] = {
    3, 3, 15, 15, 8, 3, 15, 15, 8, 8, 6, 6, 6, 5, 3, 3, 3, 3, 8, 15, 3, 3, 6, 10, 5, 8, 8, 6, 8, 5, 15, 15,
    8, 15, 3, 5, 6, 10, 8, 15, 15, 3, 15, 5, 15, 15, 15, 15, 3, 15, 5, 5, 5, 8, 5, 10, 5, 10, 8, 13, 15, 12, 3, 3,
};
const uint8_t kAnchors3Third[64] = {
    15, 8, 8, 3, 15, 15, 3, 8, 15, 15, 15, 15, 15, 15, 15, 8, 15, 8, 15, 3, 15, 8, 15, 8, 3, 15, 6, 10, 15, 15, 10, 8,
    15, 3, 15, 10, 10, 8, 9, 10, 6, 15, 8, 15, 3, 6, 6, 8, 15, 3, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3, 15, 15, 8,
};

const uint8_t kWeights2[4] = {0, 21, 43, 64};
const uint8_t kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
const uint8_t kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

const uint8_t* WeightsForBits(int bits)
{
    return bits == 2 ? kWeights2 : bits == 3 ? kWeights3 : kWeights4;
}

inline uint32_t Interpolate(uint32_t e0, uint32_t e1, uint32_t weight)
{
    return (e0 * (64 - weight) + e1 * weight + 32) >> 6;
}

// The block as a 128-bit little-endian bit string read from bit 0 upward.
class BlockBitReader
{
public:
    explicit BlockBitReader(const uint8_t block[16])
    {
        memcpy(&m_Low, block, 8);
        memcpy(&m_High, block + 8, 8);
    }

    uint32_t Read(int count)
    {
        if (count == 0)
            return 0;
        const uint64_t mask = (uint64_t(1) << count) - 1;
        uint64_t value;
        if (m_Position >= 64)
            value = m_High >> (m_Position - 64);
        else if (m_Position + count <= 64)
            value = m_Low >> m_Position;
        else
            value = (m_Low >> m_Position) | (m_High << (64 - m_Position));
        m_Position += count;
        return static_cast<uint32_t>(value & mask);
    }

    int GetPosition() const { return m_Position; }
    void SetPosition(int position) { m_Position = position; }

private:
    uint64_t m_Low;
    uint64_t m_High;
    int m_Position = 0;
};

// ---- BC6H -------------------------------------------------------------------------------------

// The header layouts use short field names; they live in a namespace of their own so that no other
// file of a unity batch sees them.
namespace BC6HHeader
{
// Endpoint fields of the header: the shape index, then red, green and blue of endpoint A0 (w),
// B0 (x), A1 (y) and B1 (z).
enum Field : uint8_t
{
    D,
    RW, GW, BW,
    RX, GX, BX,
    RY, GY, BY,
    RZ, GZ, BZ,
};

// A run of header bits: `count` bits of `field` from bit `first` up; a reversed run fills the field
// from its highest bit down.
struct BC6HRun
{
    uint8_t field;
    uint8_t first;
    uint8_t count;
    uint8_t reversed;
};

struct BC6HModeInfo
{
    uint8_t modeValue;
    uint8_t regionsMinusOne;
    uint8_t transformed;
    uint8_t indexBits;
    uint8_t endpointBits;
    // Precisions of B0, A1 and B1 per channel (deltas in transformed modes).
    uint8_t deltaBits[3];
    uint8_t runCount;
    BC6HRun runs[32];
};

constexpr BC6HRun R(Field field, int first, int count, bool reversed = false)
{
    return {static_cast<uint8_t>(field), static_cast<uint8_t>(first), static_cast<uint8_t>(count), static_cast<uint8_t>(reversed)};
}

// The published header layouts, in the order of the mode values 0, 1, 2, 6, 10, 14, 18, 22, 26,
// 30, 3, 7, 11, 15. Each list starts after the mode bits.
const BC6HModeInfo kModes[14] = {
    {0, 1, 1, 3, 10, {5, 5, 5}, 20,
     {R(GY, 4, 1), R(BY, 4, 1), R(BZ, 4, 1), R(RW, 0, 10), R(GW, 0, 10), R(BW, 0, 10), R(RX, 0, 5), R(GZ, 4, 1), R(GY, 0, 4),
      R(GX, 0, 5), R(BZ, 0, 1), R(GZ, 0, 4), R(BX, 0, 5), R(BZ, 1, 1), R(BY, 0, 4), R(RY, 0, 5), R(BZ, 2, 1), R(RZ, 0, 5),
      R(BZ, 3, 1), R(D, 0, 5)}},
    {1, 1, 1, 3, 7, {6, 6, 6}, 24,
     {R(GY, 5, 1), R(GZ, 4, 1), R(GZ, 5, 1), R(RW, 0, 7), R(BZ, 0, 1), R(BZ, 1, 1), R(BY, 4, 1), R(GW, 0, 7), R(BY, 5, 1),
      R(BZ, 2, 1), R(GY, 4, 1), R(BW, 0, 7), R(BZ, 3, 1), R(BZ, 5, 1), R(BZ, 4, 1), R(RX, 0, 6), R(GY, 0, 4), R(GX, 0, 6),
      R(GZ, 0, 4), R(BX, 0, 6), R(BY, 0, 4), R(RY, 0, 6), R(RZ, 0, 6), R(D, 0, 5)}},
    {2, 1, 1, 3, 11, {5, 4, 4}, 19,
     {R(RW, 0, 10), R(GW, 0, 10), R(BW, 0, 10), R(RX, 0, 5), R(RW, 10, 1), R(GY, 0, 4), R(GX, 0, 4), R(GW, 10, 1), R(BZ, 0, 1),
      R(GZ, 0, 4), R(BX, 0, 4), R(BW, 10, 1), R(BZ, 1, 1), R(BY, 0, 4), R(RY, 0, 5), R(BZ, 2, 1), R(RZ, 0, 5), R(BZ, 3, 1),
      R(D, 0, 5)}},
    {6, 1, 1, 3, 11, {4, 5, 4}, 21,
     {R(RW, 0, 10), R(GW, 0, 10), R(BW, 0, 10), R(RX, 0, 4), R(RW, 10, 1), R(GZ, 4, 1), R(GY, 0, 4), R(GX, 0, 5), R(GW, 10, 1),
      R(GZ, 0, 4), R(BX, 0, 4), R(BW, 10, 1), R(BZ, 1, 1), R(BY, 0, 4), R(RY, 0, 4), R(BZ, 0, 1), R(BZ, 2, 1), R(RZ, 0, 4),
      R(GY, 4, 1), R(BZ, 3, 1), R(D, 0, 5)}},
    {10, 1, 1, 3, 11, {4, 4, 5}, 21,
     {R(RW, 0, 10), R(GW, 0, 10), R(BW, 0, 10), R(RX, 0, 4), R(RW, 10, 1), R(BY, 4, 1), R(GY, 0, 4), R(GX, 0, 4), R(GW, 10, 1),
      R(BZ, 0, 1), R(GZ, 0, 4), R(BX, 0, 5), R(BW, 10, 1), R(BY, 0, 4), R(RY, 0, 4), R(BZ, 1, 1), R(BZ, 2, 1), R(RZ, 0, 4),
      R(BZ, 4, 1), R(BZ, 3, 1), R(D, 0, 5)}},
    {14, 1, 1, 3, 9, {5, 5, 5}, 20,
     {R(RW, 0, 9), R(BY, 4, 1), R(GW, 0, 9), R(GY, 4, 1), R(BW, 0, 9), R(BZ, 4, 1), R(RX, 0, 5), R(GZ, 4, 1), R(GY, 0, 4),
      R(GX, 0, 5), R(BZ, 0, 1), R(GZ, 0, 4), R(BX, 0, 5), R(BZ, 1, 1), R(BY, 0, 4), R(RY, 0, 5), R(BZ, 2, 1), R(RZ, 0, 5),
      R(BZ, 3, 1), R(D, 0, 5)}},
    {18, 1, 1, 3, 8, {6, 5, 5}, 20,
     {R(RW, 0, 8), R(GZ, 4, 1), R(BY, 4, 1), R(GW, 0, 8), R(BZ, 2, 1), R(GY, 4, 1), R(BW, 0, 8), R(BZ, 3, 1), R(BZ, 4, 1),
      R(RX, 0, 6), R(GY, 0, 4), R(GX, 0, 5), R(BZ, 0, 1), R(GZ, 0, 4), R(BX, 0, 5), R(BZ, 1, 1), R(BY, 0, 4), R(RY, 0, 6),
      R(RZ, 0, 6), R(D, 0, 5)}},
    {22, 1, 1, 3, 8, {5, 6, 5}, 22,
     {R(RW, 0, 8), R(BZ, 0, 1), R(BY, 4, 1), R(GW, 0, 8), R(GY, 5, 1), R(GY, 4, 1), R(BW, 0, 8), R(GZ, 5, 1), R(BZ, 4, 1),
      R(RX, 0, 5), R(GZ, 4, 1), R(GY, 0, 4), R(GX, 0, 6), R(GZ, 0, 4), R(BX, 0, 5), R(BZ, 1, 1), R(BY, 0, 4), R(RY, 0, 5),
      R(BZ, 2, 1), R(RZ, 0, 5), R(BZ, 3, 1), R(D, 0, 5)}},
    {26, 1, 1, 3, 8, {5, 5, 6}, 22,
     {R(RW, 0, 8), R(BZ, 1, 1), R(BY, 4, 1), R(GW, 0, 8), R(BY, 5, 1), R(GY, 4, 1), R(BW, 0, 8), R(BZ, 5, 1), R(BZ, 4, 1),
      R(RX, 0, 5), R(GZ, 4, 1), R(GY, 0, 4), R(GX, 0, 5), R(BZ, 0, 1), R(GZ, 0, 4), R(BX, 0, 6), R(BY, 0, 4), R(RY, 0, 5),
      R(BZ, 2, 1), R(RZ, 0, 5), R(BZ, 3, 1), R(D, 0, 5)}},
    {30, 1, 0, 3, 6, {6, 6, 6}, 24,
     {R(RW, 0, 6), R(GZ, 4, 1), R(BZ, 0, 1), R(BZ, 1, 1), R(BY, 4, 1), R(GW, 0, 6), R(GY, 5, 1), R(BY, 5, 1), R(BZ, 2, 1),
      R(GY, 4, 1), R(BW, 0, 6), R(GZ, 5, 1), R(BZ, 3, 1), R(BZ, 5, 1), R(BZ, 4, 1), R(RX, 0, 6), R(GY, 0, 4), R(GX, 0, 6),
      R(GZ, 0, 4), R(BX, 0, 6), R(BY, 0, 4), R(RY, 0, 6), R(RZ, 0, 6), R(D, 0, 5)}},
    {3, 0, 0, 4, 10, {10, 10, 10}, 6, {R(RW, 0, 10), R(GW, 0, 10), R(BW, 0, 10), R(RX, 0, 10), R(GX, 0, 10), R(BX, 0, 10)}},
    {7, 0, 1, 4, 11, {9, 9, 9}, 9,
     {R(RW, 0, 10), R(GW, 0, 10), R(BW, 0, 10), R(RX, 0, 9), R(RW, 10, 1), R(GX, 0, 9), R(GW, 10, 1), R(BX, 0, 9), R(BW, 10, 1)}},
    {11, 0, 1, 4, 12, {8, 8, 8}, 9,
     {R(RW, 0, 10), R(GW, 0, 10), R(BW, 0, 10), R(RX, 0, 8), R(RW, 10, 2, true), R(GX, 0, 8), R(GW, 10, 2, true), R(BX, 0, 8),
      R(BW, 10, 2, true)}},
    {15, 0, 1, 4, 16, {4, 4, 4}, 9,
     {R(RW, 0, 10), R(GW, 0, 10), R(BW, 0, 10), R(RX, 0, 4), R(RW, 10, 6, true), R(GX, 0, 4), R(GW, 10, 6, true), R(BX, 0, 4),
      R(BW, 10, 6, true)}},
};
}

// Mode value (5 bits) to its row; -1 for the reserved values 19, 23, 27, 31 and the 2-bit-only ones.
constexpr int8_t kBC6HModeRow[32] = {
    0, 1, 2, 10, -1, -1, 3, 11, -1, -1, 4, 12, -1, -1, 5, 13,
    -1, -1, 6, -1, -1, -1, 7, -1, -1, -1, 8, -1, -1, -1, 9, -1,
};

inline uint32_t ReverseBits(uint32_t value, int count)
{
    uint32_t result = 0;
    for (int i = 0; i < count; ++i)
        result |= ((value >> i) & 1u) << (count - 1 - i);
    return result;
}

inline int32_t SignExtend(uint32_t value, int bits)
{
    const uint32_t sign = 1u << (bits - 1);
    return static_cast<int32_t>((value ^ sign) - sign);
}

inline uint32_t UnquantizeBC6H(uint32_t value, int bits)
{
    if (bits >= 15)
        return value;
    if (value == 0)
        return 0;
    if (value == (1u << bits) - 1u)
        return 65535;
    return ((value << 16) + 32768) >> bits;
}

inline float HalfBitsToFloat(uint32_t half)
{
    return HalfToFloatByTable(static_cast<uint16_t>(half));
}

void FillBlock(ColorRGBA pixels[16], const ColorRGBA& color)
{
    for (int i = 0; i < 16; ++i)
        pixels[i] = color;
}

// ---- BC7 --------------------------------------------------------------------------------------

struct BC7ModeInfo
{
    uint8_t subsetsMinusOne;
    uint8_t partitionBits;
    uint8_t pBits;
    uint8_t rotationBits;
    uint8_t indexSelectionBits;
    uint8_t primaryIndexBits;
    uint8_t secondaryIndexBits;
    uint8_t colorBits;
    uint8_t colorBitsWithP;
    uint8_t alphaBits;
    uint8_t alphaBitsWithP;
};

// The published mode table.
const BC7ModeInfo kBC7Modes[8] = {
    {2, 4, 6, 0, 0, 3, 0, 4, 5, 0, 0},
    {1, 6, 2, 0, 0, 3, 0, 6, 7, 0, 0},
    {2, 6, 0, 0, 0, 2, 0, 5, 5, 0, 0},
    {1, 6, 4, 0, 0, 2, 0, 7, 8, 0, 0},
    {0, 0, 0, 2, 1, 2, 3, 5, 5, 6, 6},
    {0, 0, 0, 2, 0, 2, 2, 7, 7, 8, 8},
    {0, 0, 2, 0, 0, 4, 0, 7, 8, 7, 8},
    {1, 6, 4, 0, 0, 2, 0, 5, 6, 5, 6},
};

int SubsetOf(int subsets, int shape, int pixel)
{
    if (subsets == 2)
        return kPartitions2[shape][pixel];
    if (subsets == 3)
        return kPartitions3[shape][pixel];
    return 0;
}

bool IsAnchor(int subsets, int shape, int pixel)
{
    if (pixel == 0)
        return true;
    if (subsets == 2)
        return pixel == kAnchors2[shape];
    if (subsets == 3)
        return pixel == kAnchors3Second[shape] || pixel == kAnchors3Third[shape];
    return false;
}

inline uint32_t UnquantizeBC7(uint32_t value, int bits)
{
    if (bits == 0)
        return 255;
    const uint32_t shifted = value << (8 - bits);
    return (shifted | (shifted >> bits)) & 0xFFu;
}

const float kByteToFloat = 0.003921568859368563f;

inline int TargetPixelBytes(int targetFormat)
{
    return targetFormat == 17 ? 8 : targetFormat == 20 ? 16 : 4;
}

void StoreBC6HPixel(uint8_t* out, const ColorRGBA& color, int targetFormat)
{
    if (targetFormat == 17)
    {
        const uint16_t halves[4] = {FloatToHalf(color.r), FloatToHalf(color.g), FloatToHalf(color.b), FloatToHalf(color.a)};
        memcpy(out, halves, sizeof(halves));
    }
    else if (targetFormat == 20)
        memcpy(out, &color, sizeof(color));
    else
    {
        const uint32_t word = FloatColorToRGBA32(color);
        memcpy(out, &word, sizeof(word));
    }
}

inline uint8_t SaturatingByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value > 1.0f)
        value = 1.0f;
    return static_cast<uint8_t>(static_cast<int>(value * 255.0f + 0.001f));
}
}

void DecodeBC6HBlock(const uint8_t block[16], ColorRGBA pixels[16])
{
    BlockBitReader bits(block);
    int modeValue = static_cast<int>(bits.Read(2));
    if (modeValue >= 2)
    {
        bits.SetPosition(0);
        modeValue = static_cast<int>(bits.Read(5));
    }
    const int row = kBC6HModeRow[modeValue];
    if (row < 0)
    {
        FillBlock(pixels, ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
        return;
    }
    const BC6HHeader::BC6HModeInfo& mode = BC6HHeader::kModes[row];
    const bool twoRegions = mode.regionsMinusOne == 1;

    uint32_t fields[13] = {};
    for (int i = 0; i < mode.runCount; ++i)
    {
        const BC6HHeader::BC6HRun& run = mode.runs[i];
        uint32_t value = bits.Read(run.count);
        if (run.reversed)
            value = ReverseBits(value, run.count);
        fields[run.field] |= value << run.first;
    }
    const int shape = static_cast<int>(fields[BC6HHeader::D]);

    // endpoints[e][c]: e = A0, B0, A1, B1; c = red, green, blue.
    uint32_t endpoints[4][3];
    for (int e = 0; e < 4; ++e)
        for (int c = 0; c < 3; ++c)
            endpoints[e][c] = fields[BC6HHeader::RW + e * 3 + c];
    const int endpointCount = twoRegions ? 4 : 2;
    if (mode.transformed)
    {
        const uint32_t mask = (1u << mode.endpointBits) - 1u;
        for (int e = 1; e < endpointCount; ++e)
            for (int c = 0; c < 3; ++c)
                endpoints[e][c] = static_cast<uint32_t>(static_cast<int32_t>(endpoints[0][c]) + SignExtend(endpoints[e][c], mode.deltaBits[c])) & mask;
    }
    for (int e = 0; e < endpointCount; ++e)
        for (int c = 0; c < 3; ++c)
            endpoints[e][c] = UnquantizeBC6H(endpoints[e][c], mode.endpointBits);

    bits.SetPosition(twoRegions ? 82 : 65);
    const uint8_t* weights = WeightsForBits(mode.indexBits);
    for (int pixel = 0; pixel < 16; ++pixel)
    {
        const bool anchor = pixel == 0 || (twoRegions && pixel == kAnchors2[shape]);
        const uint32_t index = bits.Read(mode.indexBits - (anchor ? 1 : 0));
        const int region = twoRegions ? kPartitions2[shape][pixel] : 0;
        const uint32_t* e0 = endpoints[region * 2];
        const uint32_t* e1 = endpoints[region * 2 + 1];
        float channels[3];
        for (int c = 0; c < 3; ++c)
            channels[c] = HalfBitsToFloat((Interpolate(e0[c], e1[c], weights[index]) * 31) >> 6);
        pixels[pixel] = ColorRGBA(channels[0], channels[1], channels[2], 1.0f);
    }
}

void DecodeBC7Block(const uint8_t block[16], ColorRGBA pixels[16])
{
    if (block[0] == 0)
    {
        FillBlock(pixels, ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
        return;
    }
    const int modeIndex = __builtin_ctz(block[0]);
    const BC7ModeInfo& mode = kBC7Modes[modeIndex];
    BlockBitReader bits(block);
    bits.SetPosition(modeIndex + 1);

    const int subsets = mode.subsetsMinusOne + 1;
    const int shape = static_cast<int>(bits.Read(mode.partitionBits));
    const int rotation = static_cast<int>(bits.Read(mode.rotationBits));
    const int indexSelection = static_cast<int>(bits.Read(mode.indexSelectionBits));

    const int endpointCount = subsets * 2;
    uint32_t endpoints[6][4] = {};
    for (int c = 0; c < 3; ++c)
        for (int e = 0; e < endpointCount; ++e)
            endpoints[e][c] = bits.Read(mode.colorBits);
    for (int e = 0; e < endpointCount; ++e)
        endpoints[e][3] = bits.Read(mode.alphaBits);
    uint32_t pBits[6] = {};
    for (int p = 0; p < mode.pBits; ++p)
        pBits[p] = bits.Read(1);

    for (int e = 0; e < endpointCount; ++e)
    {
        const uint32_t pBit = mode.pBits > 0 ? pBits[(e * mode.pBits) / endpointCount] : 0;
        for (int c = 0; c < 4; ++c)
        {
            const int without = c < 3 ? mode.colorBits : mode.alphaBits;
            const int with = c < 3 ? mode.colorBitsWithP : mode.alphaBitsWithP;
            uint32_t value = endpoints[e][c];
            if (with > without)
                value = (value << 1) | pBit;
            endpoints[e][c] = UnquantizeBC7(value, with);
        }
    }

    uint32_t primary[16];
    for (int pixel = 0; pixel < 16; ++pixel)
        primary[pixel] = bits.Read(mode.primaryIndexBits - (IsAnchor(subsets, shape, pixel) ? 1 : 0));
    uint32_t secondary[16] = {};
    if (mode.secondaryIndexBits > 0)
        for (int pixel = 0; pixel < 16; ++pixel)
            secondary[pixel] = bits.Read(mode.secondaryIndexBits - (pixel == 0 ? 1 : 0));

    const uint8_t* primaryWeights = WeightsForBits(mode.primaryIndexBits);
    const uint8_t* secondaryWeights = WeightsForBits(mode.secondaryIndexBits);
    for (int pixel = 0; pixel < 16; ++pixel)
    {
        const int subset = SubsetOf(subsets, shape, pixel);
        const uint32_t* e0 = endpoints[subset * 2];
        const uint32_t* e1 = endpoints[subset * 2 + 1];
        uint32_t colorWeight = primaryWeights[primary[pixel]];
        uint32_t alphaWeight = colorWeight;
        if (mode.secondaryIndexBits > 0)
        {
            alphaWeight = secondaryWeights[secondary[pixel]];
            if (indexSelection == 1)
            {
                colorWeight = secondaryWeights[secondary[pixel]];
                alphaWeight = primaryWeights[primary[pixel]];
            }
        }
        uint32_t channel[4];
        for (int c = 0; c < 3; ++c)
            channel[c] = Interpolate(e0[c], e1[c], colorWeight);
        channel[3] = Interpolate(e0[3], e1[3], alphaWeight);
        if (rotation >= 1 && rotation <= 3)
        {
            const uint32_t swapped = channel[rotation - 1];
            channel[rotation - 1] = channel[3];
            channel[3] = swapped;
        }
        pixels[pixel] = ColorRGBA(channel[0] * kByteToFloat, channel[1] * kByteToFloat, channel[2] * kByteToFloat,
                                  channel[3] * kByteToFloat);
    }
}

uint32_t FloatColorToRGBA32(const ColorRGBA& color)
{
    return static_cast<uint32_t>(SaturatingByte(color.r)) | (static_cast<uint32_t>(SaturatingByte(color.g)) << 8) |
           (static_cast<uint32_t>(SaturatingByte(color.b)) << 16) | (static_cast<uint32_t>(SaturatingByte(color.a)) << 24);
}

void DecodeBC6HBlocks(int blocksX, int blocksY, int destinationRowPixels, const uint8_t* source, void* destination, int targetFormat)
{
    const size_t pixelBytes = static_cast<size_t>(TargetPixelBytes(targetFormat));
    const size_t rowBytes = static_cast<size_t>(destinationRowPixels) * pixelBytes;
    uint8_t* output = static_cast<uint8_t*>(destination);
    ColorRGBA pixels[16];
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx, source += 16)
        {
            DecodeBC6HBlock(source, pixels);
            for (int y = 0; y < 4; ++y)
            {
                uint8_t* row = output + (static_cast<size_t>(by) * 4 + y) * rowBytes + static_cast<size_t>(bx) * 4 * pixelBytes;
                for (int x = 0; x < 4; ++x)
                    StoreBC6HPixel(row + x * pixelBytes, pixels[y * 4 + x], targetFormat);
            }
        }
}

void DecodeBC7Blocks(int blocksX, int blocksY, int destinationRowPixels, const uint8_t* source, void* destination)
{
    const size_t rowBytes = static_cast<size_t>(destinationRowPixels) * 4;
    uint8_t* output = static_cast<uint8_t*>(destination);
    ColorRGBA pixels[16];
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx, source += 16)
        {
            DecodeBC7Block(source, pixels);
            for (int y = 0; y < 4; ++y)
            {
                uint8_t* row = output + (static_cast<size_t>(by) * 4 + y) * rowBytes + static_cast<size_t>(bx) * 16;
                for (int x = 0; x < 4; ++x)
                {
                    const uint32_t word = FloatColorToRGBA32(pixels[y * 4 + x]);
                    memcpy(row + x * 4, &word, 4);
                }
            }
        }
}

int GetBPTCPartitionSubset(int subsetCount, int shape, int pixel)
{
    if (shape < 0 || shape >= 64 || pixel < 0 || pixel >= 16)
        return -1;
    return SubsetOf(subsetCount, shape, pixel);
}

int GetBPTCAnchorIndex(int subsetCount, int shape, int subset)
{
    if (shape < 0 || shape >= 64 || subset < 0 || subset >= subsetCount)
        return -1;
    if (subset == 0)
        return 0;
    if (subsetCount == 2)
        return kAnchors2[shape];
    if (subsetCount == 3)
        return subset == 1 ? kAnchors3Second[shape] : kAnchors3Third[shape];
    return -1;
}

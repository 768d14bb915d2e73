#pragma once
// What the kit's linker, engine and node code share: the bounded reader of its containers, the
// checks of node parameters, the node evaluators and the output encoders. Only the kit's own
// sources include it.

#include "Platform/ProceduralKit/ProceduralKit.h"
#include "Platform/ProceduralKit/ProceduralKitFormat.h"
#include "Runtime/Allocator/MemoryManager.h"

#include <cstring>
#include <string>
#include <vector>

namespace ProceduralKit
{
namespace Detail
{
// The linker's containers, under the "Substance" label.
template<class T>
struct SubstanceAllocator
{
    typedef T value_type;
    SubstanceAllocator() = default;
    template<class U>
    SubstanceAllocator(const SubstanceAllocator<U>&)
    {
    }
    T* allocate(size_t count)
    {
        return static_cast<T*>(MallocWithLabel(count * sizeof(T), alignof(T) > 16 ? alignof(T) : 16, kMemSubstance, 0,
                                               __FILE__, __LINE__));
    }
    void deallocate(T* block, size_t) { FreeWithLabel(block, kMemSubstance); }
    template<class U>
    bool operator==(const SubstanceAllocator<U>&) const
    {
        return true;
    }
    template<class U>
    bool operator!=(const SubstanceAllocator<U>&) const
    {
        return false;
    }
};
template<class T>
using KitVector = std::vector<T, SubstanceAllocator<T>>;
typedef std::basic_string<char, std::char_traits<char>, SubstanceAllocator<char>> KitString;

// Reads 32-bit little-endian words and strings from a byte range; the first read that does not fit
// fails this and every later read.
class WordReader
{
public:
    WordReader(const void* bytes, size_t size) : m_Bytes(static_cast<const uint8_t*>(bytes)), m_Size(size) {}

    bool Word(uint32_t& value)
    {
        if (m_Failed || m_Size - m_Position < 4)
            return Fail();
        memcpy(&value, m_Bytes + m_Position, 4);
        m_Position += 4;
        return true;
    }
    bool Float(float& value)
    {
        uint32_t bits;
        if (!Word(bits))
            return false;
        memcpy(&value, &bits, 4);
        return true;
    }
    // The text stays in the reader's bytes.
    bool String(const char*& text, uint32_t& length)
    {
        if (!Word(length))
            return false;
        if (m_Size - m_Position < length)
            return Fail();
        text = reinterpret_cast<const char*>(m_Bytes + m_Position);
        m_Position += length;
        return true;
    }
    bool Magic(const char magic[4])
    {
        if (m_Failed || m_Size - m_Position < 4 || memcmp(m_Bytes + m_Position, magic, 4) != 0)
            return Fail();
        m_Position += 4;
        return true;
    }
    // A count of records that each take at least minimumBytes must fit in what remains.
    bool Count(uint32_t& count, size_t minimumBytes)
    {
        if (!Word(count))
            return false;
        if (minimumBytes != 0 && uint64_t(count) * minimumBytes > m_Size - m_Position)
            return Fail();
        return true;
    }
    bool AtEnd() const { return !m_Failed && m_Position == m_Size; }
    bool Failed() const { return m_Failed; }

private:
    bool Fail()
    {
        m_Failed = true;
        return false;
    }

    const uint8_t* m_Bytes;
    size_t m_Size;
    size_t m_Position = 0;
    bool m_Failed = false;
};

inline uint32_t FloatBits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}
inline float BitsFloat(uint32_t bits)
{
    float value;
    memcpy(&value, &bits, 4);
    return value;
}

bool IsInputType(uint32_t type);
// Components of a value of the type: 1-4 for floats and integers, 0 for images.
uint32_t InputComponentCount(uint32_t type);
bool IsFloatInputType(uint32_t type);
bool IsImagePixelFormat(uint32_t format);
bool IsOutputPixelFormat(uint32_t format);

// Which parameter of the op (if any) names an input, and the types that input may have.
// kNoInput when the op reads no input.
uint32_t NodeInputParameter(uint32_t op);
bool NodeAcceptsInputType(uint32_t op, uint32_t type);
// The op's parameters apart from its input reference (channels, tiles, floats) are within limits.
bool NodeParametersValid(uint32_t op, const uint32_t* parameters);

// Whether nodes form no cycle: operands[4 i ...] holds node i's operand indices (each below
// nodeCount). Iterative, so depth costs no stack.
bool NodesAreAcyclic(uint32_t nodeCount, const uint32_t* operandCounts, const uint32_t* operands);

// --- evaluation ---
// A node's result: W x H values of 1 (grey) or 4 (RGBA) floats.
struct NodeImage
{
    float* values;
    uint32_t channels;
};

// What an evaluator reads besides its operands: resolved input values and the image of an image
// input.
struct NodeArguments
{
    const uint32_t* parameters;
    // The referenced input's value words, or null.
    const uint32_t* inputValue;
    uint32_t inputType;
    const SubstanceTextureInput* image;
    const NodeImage* operands[4];
    // NodeScratchBytes of working memory.
    void* scratch;
};

// 1 or 4 for the op with its operands' channel counts.
uint32_t NodeResultChannels(uint32_t op, const NodeImage* const* operands);
// Working memory an evaluator needs beside its result (0 for most ops).
size_t NodeScratchBytes(uint32_t op, uint32_t width, uint32_t height);
// Fills result (channels as NodeResultChannels said) for a W x H segment.
void EvaluateNode(uint32_t op, const NodeArguments& arguments, uint32_t width, uint32_t height, NodeImage& result);

// One channel of a node's result at pixel index p.
inline float NodeChannel(const NodeImage& image, size_t pixel, uint32_t channel)
{
    if (image.channels == 1)
        return channel == 3 ? 1.0f : image.values[pixel];
    return image.values[pixel * 4 + channel];
}

// The output byte of a value.
inline uint8_t QuantizeUnit(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    return static_cast<uint8_t>(value * 255.0f + 0.5f);
}

struct ChannelSource
{
    const NodeImage* image;
    uint32_t channel;
    float levelMinimum;
    float levelMaximum;
};
// Level 0 of an output as RGBA8 bytes.
void WriteOutputTexels(const ChannelSource sources[4], bool levels, size_t pixelCount, uint8_t* rgba);
// The box-filtered level below an RGBA8 level.
void DownsampleLevel(const uint8_t* source, uint32_t width, uint32_t height, uint8_t* destination);
// An RGBA8 level as DXT1 (dxt5 false) or DXT5 blocks.
void CompressLevelDXT(const uint8_t* rgba, uint32_t width, uint32_t height, bool dxt5, uint8_t* destination);
// Bytes of one level in the output format.
size_t LevelByteSize(uint32_t format, uint32_t width, uint32_t height);
uint32_t FullMipCount(uint32_t width, uint32_t height);
}
}

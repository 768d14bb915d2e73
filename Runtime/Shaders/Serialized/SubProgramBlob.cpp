#include "Runtime/Shaders/Serialized/SubProgramBlob.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"

#include <cstring>

namespace
{
enum { kReservedWordCount = 4 };
// A sampler word at or above it means the texture has no sampler.
constexpr uint32_t kNoSamplerExtra = 0xFFFFFF00u;

uint64_t PaddedOffset(uint64_t offset)
{
    return (offset + 3) & ~uint64_t(3);
}

// The fields of one blob in order; false at the first read that fails.
bool ReadBlobFields(BlobReader& reader, SerializedSubProgram& program)
{
    uint32_t magic;
    uint32_t type;
    if (!reader.ReadUInt32(magic) || magic != kSubProgramBlobMagic || !reader.ReadUInt32(type))
        return false;
    program.m_GpuProgramType = static_cast<int32_t>(type);
    for (int i = 0; i < kReservedWordCount; ++i)
    {
        uint32_t reserved;
        if (!reader.ReadUInt32(reserved))
            return false;
    }

    uint32_t keywordCount;
    if (!reader.ReadUInt32(keywordCount))
        return false;
    program.m_KeywordSet.Reset();
    for (uint32_t i = 0; i < keywordCount; ++i)
    {
        const char* text;
        uint32_t length;
        if (!reader.ReadString(text, length))
            return false;
        const InlineString keyword(text, length, kMemTempAlloc);
        int index;
        // A keyword the full table gives no index of its own sets no bit: 255 is another's.
        if (ShaderKeyword::TryCreate(keyword.c_str(), &index))
            program.m_KeywordSet.Enable(index);
    }

    uint32_t codeSize;
    if (!reader.ReadUInt32(codeSize) || reader.GetRemaining() < codeSize)
        return false;
    const uint8_t* code = reader.GetCursor();
    program.m_Code.assign(code, code + codeSize);
    if (program.m_Code.size() != codeSize || !reader.SkipPadded(codeSize))
        return false;

    uint32_t sourceMap;
    uint32_t channelCount;
    if (!reader.ReadUInt32(sourceMap) || !reader.ReadUInt32(channelCount))
        return false;
    for (uint32_t i = 0; i < channelCount; ++i)
    {
        uint32_t source;
        uint32_t target;
        if (!reader.ReadUInt32(source) || !reader.ReadUInt32(target))
            return false;
        program.m_Channels.Bind(static_cast<int32_t>(source), static_cast<int32_t>(target));
    }
    program.m_Channels.m_SourceMap |= sourceMap;

    uint32_t bufferCount;
    if (!reader.ReadUInt32(bufferCount))
        return false;
    for (uint32_t record = 0; record < bufferCount; ++record)
    {
        const char* text;
        uint32_t length;
        uint32_t size;
        uint32_t parameterCount;
        if (!reader.ReadString(text, length) || !reader.ReadUInt32(size))
            return false;
        // Record 0 holds the global parameters and makes no buffer.
        if (record != 0)
            program.AddConstantBuffer(InlineString(text, length, kMemTempAlloc).c_str(), static_cast<int32_t>(size));
        if (!reader.ReadUInt32(parameterCount))
            return false;
        for (uint32_t i = 0; i < parameterCount; ++i)
        {
            uint32_t words[6];
            if (!reader.ReadString(text, length))
                return false;
            for (uint32_t& word : words)
                if (!reader.ReadUInt32(word))
                    return false;
            const uint32_t parameterType = words[0];
            const uint32_t rowCount = words[1];
            const uint32_t columnCount = words[2];
            const uint32_t isMatrix = words[3];
            const uint32_t arraySize = words[4];
            const uint32_t index = words[5];
            const InlineString parameterName(text, length, kMemTempAlloc);
            if (isMatrix != 0)
                program.AddMatrixParam(parameterName.c_str(), static_cast<int32_t>(index),
                                       static_cast<int32_t>(arraySize), static_cast<int32_t>(parameterType),
                                       static_cast<int32_t>(rowCount));
            else
                program.AddVectorParam(parameterName.c_str(), static_cast<int32_t>(index),
                                       static_cast<int32_t>(arraySize), static_cast<int32_t>(parameterType),
                                       static_cast<int32_t>(columnCount));
        }
    }

    uint32_t bindingCount;
    if (!reader.ReadUInt32(bindingCount))
        return false;
    for (uint32_t i = 0; i < bindingCount; ++i)
    {
        const char* text;
        uint32_t length;
        uint32_t kind;
        uint32_t index;
        uint32_t extra;
        if (!reader.ReadString(text, length) || !reader.ReadUInt32(kind) || !reader.ReadUInt32(index) ||
            !reader.ReadUInt32(extra))
            return false;
        const InlineString bindingName(text, length, kMemTempAlloc);
        const int32_t slot = static_cast<int32_t>(index);
        switch (kind)
        {
            case kBlobBindingTexture:
            {
                const int32_t sampler = extra >= kNoSamplerExtra ? -1 : static_cast<int32_t>(extra >> 8);
                program.AddTextureParam(bindingName.c_str(), slot, sampler, static_cast<int32_t>(extra & 0xFFu));
                break;
            }
            case kBlobBindingConstantBuffer: program.AddConstantBufferBinding(bindingName.c_str(), slot); break;
            case kBlobBindingBuffer: program.AddBufferParam(bindingName.c_str(), slot); break;
            case kBlobBindingRandomWrite:
                program.AddUAVParam(bindingName.c_str(), slot, static_cast<int32_t>(extra));
                break;
            default: break;
        }
    }
    return true;
}
} // namespace

bool BlobReader::ReadUInt32(uint32_t& value)
{
    if (GetRemaining() < 4)
        return false;
    memcpy(&value, m_Cursor, 4);
    m_Cursor += 4;
    return true;
}

bool BlobReader::ReadString(const char*& text, uint32_t& length)
{
    if (GetRemaining() < 4)
        return false;
    uint32_t stored;
    memcpy(&stored, m_Cursor, 4);
    const uint64_t textOffset = static_cast<uint64_t>(m_Cursor - m_Begin) + 4;
    const uint64_t next = PaddedOffset(textOffset + stored);
    if (next > static_cast<uint64_t>(m_End - m_Begin))
        return false;
    text = reinterpret_cast<const char*>(m_Begin + textOffset);
    length = stored;
    m_Cursor = m_Begin + next;
    return true;
}

bool BlobReader::SkipPadded(uint64_t count)
{
    if (GetRemaining() < count)
        return false;
    const uint64_t size = static_cast<uint64_t>(m_End - m_Begin);
    const uint64_t next = PaddedOffset(static_cast<uint64_t>(m_Cursor - m_Begin) + count);
    // Padding past the end leaves nothing to read.
    m_Cursor = m_Begin + (next < size ? next : size);
    return true;
}

uint32_t PeekSubProgramBlobType(const uint8_t* begin, const uint8_t* end)
{
    BlobReader reader(begin, end);
    uint32_t magic;
    uint32_t type;
    if (!reader.ReadUInt32(magic) || magic != kSubProgramBlobMagic || !reader.ReadUInt32(type))
        return 0;
    return type;
}

SerializedSubProgram* ReadSubProgramBlob(const uint8_t* begin, const uint8_t* end)
{
    if (begin == nullptr || end < begin)
        return nullptr;
    SerializedSubProgram* program = ZANTH_NEW(SerializedSubProgram, kMemShader)();
    if (program == nullptr)
        return nullptr;
    BlobReader reader(begin, end);
    if (!ReadBlobFields(reader, *program))
    {
        ZANTH_DELETE(program, kMemShader);
        return nullptr;
    }
    return program;
}

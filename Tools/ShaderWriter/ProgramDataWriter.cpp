#include "Tools/ShaderWriter/ProgramDataWriter.h"

#include "Runtime/Shaders/Serialized/SubProgramBlob.h"

#include <lz4hc.h>

#include <cstring>

namespace
{
void PutWord(std::vector<uint8_t>& bytes, uint32_t value)
{
    const size_t at = bytes.size();
    bytes.resize(at + 4);
    memcpy(bytes.data() + at, &value, 4);
}

void PadToWord(std::vector<uint8_t>& bytes)
{
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
}

void PutString(std::vector<uint8_t>& bytes, const std::string& text)
{
    PutWord(bytes, static_cast<uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    PadToWord(bytes);
}
} // namespace

std::vector<uint8_t> WriteSubProgramBlob(const SubProgramBlobDescription& description)
{
    std::vector<uint8_t> bytes;
    PutWord(bytes, kSubProgramBlobMagic);
    PutWord(bytes, description.programType);
    for (uint32_t word : description.reserved)
        PutWord(bytes, word);
    PutWord(bytes, static_cast<uint32_t>(description.keywords.size()));
    for (const std::string& keyword : description.keywords)
        PutString(bytes, keyword);
    PutString(bytes, description.code);
    PutWord(bytes, description.sourceMap);
    PutWord(bytes, static_cast<uint32_t>(description.channels.size()));
    for (const auto& channel : description.channels)
    {
        PutWord(bytes, channel.first);
        PutWord(bytes, channel.second);
    }
    PutWord(bytes, static_cast<uint32_t>(description.constantBuffers.size()));
    for (const SubProgramBlobConstantBuffer& buffer : description.constantBuffers)
    {
        PutString(bytes, buffer.name);
        PutWord(bytes, buffer.size);
        PutWord(bytes, static_cast<uint32_t>(buffer.parameters.size()));
        for (const SubProgramBlobParameter& parameter : buffer.parameters)
        {
            PutString(bytes, parameter.name);
            PutWord(bytes, parameter.type);
            PutWord(bytes, parameter.rowCount);
            PutWord(bytes, parameter.columnCount);
            PutWord(bytes, parameter.isMatrix ? 1 : 0);
            PutWord(bytes, parameter.arraySize);
            PutWord(bytes, parameter.index);
        }
    }
    PutWord(bytes, static_cast<uint32_t>(description.bindings.size()));
    for (const SubProgramBlobBinding& binding : description.bindings)
    {
        PutString(bytes, binding.name);
        PutWord(bytes, binding.kind);
        PutWord(bytes, binding.index);
        PutWord(bytes, binding.extra);
    }
    return bytes;
}

std::vector<uint8_t> WriteProgramData(const std::vector<std::vector<uint8_t>>& blobs)
{
    std::vector<uint8_t> bytes;
    PutWord(bytes, static_cast<uint32_t>(blobs.size()));
    bytes.resize(4 + 8 * blobs.size());
    for (size_t i = 0; i < blobs.size(); ++i)
    {
        PadToWord(bytes);
        const uint32_t offset = static_cast<uint32_t>(bytes.size());
        const uint32_t length = static_cast<uint32_t>(blobs[i].size());
        memcpy(bytes.data() + 4 + 8 * i, &offset, 4);
        memcpy(bytes.data() + 8 + 8 * i, &length, 4);
        bytes.insert(bytes.end(), blobs[i].begin(), blobs[i].end());
    }
    return bytes;
}

std::vector<uint8_t> CompressProgramData(const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> compressed(static_cast<size_t>(LZ4_compressBound(static_cast<int>(data.size()))));
    const int written = LZ4_compress_HC(reinterpret_cast<const char*>(data.data()),
                                        reinterpret_cast<char*>(compressed.data()), static_cast<int>(data.size()),
                                        static_cast<int>(compressed.size()), LZ4HC_CLEVEL_MAX);
    compressed.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return compressed;
}

dynamic_array<uint8_t> ToDynamicArray(const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> array(kMemDynamicArray);
    array.assign(bytes.begin(), bytes.end());
    return array;
}

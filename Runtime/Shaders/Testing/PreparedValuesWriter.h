#pragma once
// Test support: writes a prepared parameter buffer by hand, record by record, in the layout the
// shader runtime prepares and the devices read (little-endian, no padding):
//   value lists (global, then one per constant buffer): int16 position, uint16 count, then count
//     elements of 4 (scalar), 16 (vector) or 64 (matrix) bytes; each list ends with (-1, 0);
//   the texture section: uint32 count, then count records of texture index, sampler index, handle;
//   the buffer section: (int32 position, uint32 handle) pairs, ended by -1.
// A device test builds exactly the records it means, including ones the runtime never writes
// (counts beyond a parameter's array, positions of missing parameters).

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

class PreparedValuesWriter
{
public:
    struct Texture
    {
        int32_t textureIndex;
        int32_t samplerIndex;
        uint32_t handle;
    };

    // count elements of one float each.
    PreparedValuesWriter& Scalars(int16_t position, std::initializer_list<float> values)
    {
        Header(position, static_cast<uint16_t>(values.size()));
        for (float value : values)
            Append(&value, 4);
        return *this;
    }
    // Elements of four floats; the initializer holds 4 x count floats.
    PreparedValuesWriter& Vectors(int16_t position, std::initializer_list<float> components)
    {
        Header(position, static_cast<uint16_t>(components.size() / 4));
        for (float value : components)
            Append(&value, 4);
        return *this;
    }
    // count column-major 4x4 matrices from matrices (16 x count floats).
    PreparedValuesWriter& Matrices(int16_t position, const float* matrices, uint16_t count)
    {
        Header(position, count);
        Append(matrices, 64u * count);
        return *this;
    }
    // A header with any count and the given data bytes as they are.
    PreparedValuesWriter& Record(int16_t position, uint16_t count, const void* data, size_t bytes)
    {
        Header(position, count);
        Append(data, bytes);
        return *this;
    }
    PreparedValuesWriter& EndList()
    {
        Header(-1, 0);
        return *this;
    }
    PreparedValuesWriter& Textures(std::initializer_list<Texture> textures)
    {
        const uint32_t count = static_cast<uint32_t>(textures.size());
        Append(&count, 4);
        for (const Texture& texture : textures)
        {
            Append(&texture.textureIndex, 4);
            Append(&texture.samplerIndex, 4);
            Append(&texture.handle, 4);
        }
        return *this;
    }
    PreparedValuesWriter& Buffer(int32_t position, uint32_t handle)
    {
        Append(&position, 4);
        Append(&handle, 4);
        return *this;
    }
    PreparedValuesWriter& EndBuffers()
    {
        const int32_t end = -1;
        Append(&end, 4);
        return *this;
    }

    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
    const uint8_t* Data() const { return m_Bytes.data(); }
    size_t Size() const { return m_Bytes.size(); }

private:
    void Header(int16_t position, uint16_t count)
    {
        Append(&position, 2);
        Append(&count, 2);
    }
    void Append(const void* data, size_t bytes)
    {
        const size_t start = m_Bytes.size();
        m_Bytes.resize(start + bytes);
        if (bytes != 0)
            memcpy(m_Bytes.data() + start, data, bytes);
    }

    std::vector<uint8_t> m_Bytes;
};

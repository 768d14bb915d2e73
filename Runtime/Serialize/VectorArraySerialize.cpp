#include "Runtime/Serialize/VectorArraySerialize.h"

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/SafeBinaryReader.h"

namespace VectorArraySerializeDetail
{
void ReadComponents(SafeBinaryReader& reader, Vector2f& element)
{
    reader.TransferFloat(element.x, "x");
    reader.TransferFloat(element.y, "y");
}

void ReadComponents(SafeBinaryReader& reader, Vector4f& element)
{
    reader.TransferFloat(element.x, "x");
    reader.TransferFloat(element.y, "y");
    reader.TransferFloat(element.z, "z");
    reader.TransferFloat(element.w, "w");
}

template<class Vector>
void ReadVectorArray(SafeBinaryReader& reader, dynamic_array<Vector>& data, const char* name, const char* elementType)
{
    if (reader.BeginField(name, "vector", nullptr, true) == kSafeReadNotFound)
        return;
    int32_t stored = static_cast<int32_t>(data.size());
    if (reader.BeginArray("Array", "Array", stored))
    {
        uint32_t count = 0;
        if (reader.AcceptStoredCount(stored, count))
        {
            AdoptTransferMemoryLabel(data, reader.GetMemoryLabel());
            data.resize(count);
            // Out of memory (already reported): only the elements that have room are read.
            const uint32_t held = data.size() < count ? static_cast<uint32_t>(data.size()) : count;
            if (held != 0)
            {
                const int found = reader.ProbeArrayElements(elementType, true);
                if (found == kSafeReadFixedSize)
                {
                    // Elements of the expected layout lie one stored size apart.
                    for (uint32_t i = 0; i < held && reader.SeekFixedSizeElement(i); ++i)
                        ReadComponents(reader, data[i]);
                    reader.EndField();
                }
                else if (found != kSafeReadNotFound)
                {
                    for (uint32_t i = 0; i < held; ++i)
                    {
                        if (reader.BeginField("data", elementType, nullptr, true) == kSafeReadNotFound)
                            break;
                        ReadComponents(reader, data[i]);
                        reader.EndField();
                    }
                }
            }
        }
        reader.EndArray();
    }
    reader.EndField();
}
} // namespace VectorArraySerializeDetail

void SerializeVectorArray(SafeBinaryReader& reader, dynamic_array<Vector2f>& data, const char* name)
{
    VectorArraySerializeDetail::ReadVectorArray(reader, data, name, "Vector2f");
}

void SerializeVector4Array(SafeBinaryReader& reader, dynamic_array<Vector4f>& data, const char* name)
{
    VectorArraySerializeDetail::ReadVectorArray(reader, data, name, "Vector4f");
}

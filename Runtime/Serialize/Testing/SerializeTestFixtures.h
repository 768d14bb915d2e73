#pragma once
// Test-only types for the serialization tests: a record with every kind of field the transfer kinds
// handle, and a small in-memory cache that records what the cursors ask of it.

#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/StdSerializeTraits.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

// Stands in for the object model's persistent pointer: an instance id stored as a reference.
struct TestReference
{
    int32_t instanceID = 0;

    static const char* GetTypeName() { return "PPtr<GameObject>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferReference(instanceID);
    }
    bool operator==(const TestReference& other) const { return instanceID == other.instanceID; }
};

// The struct element of arrays: scalars, a bool that needs alignment, and a string.
struct TestElement
{
    int32_t id = 0;
    float weight = 0.0f;
    bool enabled = false;
    InlineString label;

    static const char* GetTypeName() { return "TestElement"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "id");
        transfer.Transfer(weight, "weight");
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(label, "label");
    }
    bool operator==(const TestElement& other) const
    {
        return id == other.id && weight == other.weight && enabled == other.enabled && label == other.label;
    }
};

// A nested struct with a declared version and value types.
struct TestNested
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    ColorRGBA32 tint = ColorRGBA32(0, 0, 0, 0);

    static const char* GetTypeName() { return "TestNested"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(position, "position");
        transfer.Transfer(rotation, "rotation");
        transfer.Transfer(tint, "tint");
    }
    bool operator==(const TestNested& other) const
    {
        return position == other.position && rotation.x == other.rotation.x && rotation.y == other.rotation.y &&
               rotation.z == other.rotation.z && rotation.w == other.rotation.w && tint == other.tint;
    }
};

// Every kind of field, in one record.
struct TestRecord
{
    bool m_Flag = false;
    uint8_t m_Byte = 0;
    int16_t m_Short = 0;
    uint16_t m_UShort = 0;
    int32_t m_Int = 0;
    uint32_t m_UInt = 0;
    int64_t m_Long = 0;
    uint64_t m_ULong = 0;
    float m_Float = 0.0f;
    double m_Double = 0.0;
    char m_Char = 0;
    int8_t m_SByte = 0;
    InlineString m_Name;
    dynamic_array<int32_t> m_Ints;
    dynamic_array<TestElement> m_Elements;
    std::vector<float> m_Floats;
    std::string m_StdName;
    TestNested m_Nested;
    std::map<InlineString, int32_t> m_Map;
    TestReference m_Reference;
    Rectf m_Rect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    AABB m_Bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    Matrix4x4f m_Matrix;
    ColorRGBA m_Color = ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
    BitField m_Mask = BitField(0);
    Hash128 m_Hash;
    GUID m_Guid;
    Vector2f m_Vector2 = Vector2f(0.0f, 0.0f);
    Vector4f m_Vector4 = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    dynamic_array<uint8_t> m_Raw;
    StreamingInfo m_Streaming;

    TestRecord()
    {
        for (float& element : m_Matrix.m_Data)
            element = 0.0f;
    }

    static const char* GetTypeName() { return "TestRecord"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Flag, "m_Flag");
        transfer.Transfer(m_Byte, "m_Byte");
        transfer.Align();
        transfer.Transfer(m_Short, "m_Short");
        transfer.Transfer(m_UShort, "m_UShort");
        transfer.Transfer(m_Int, "m_Int");
        transfer.Transfer(m_UInt, "m_UInt");
        transfer.Transfer(m_Long, "m_Long");
        transfer.Transfer(m_ULong, "m_ULong");
        transfer.Transfer(m_Float, "m_Float");
        transfer.Transfer(m_Double, "m_Double");
        transfer.Transfer(m_Char, "m_Char");
        transfer.Transfer(m_SByte, "m_SByte");
        transfer.Align();
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Ints, "m_Ints");
        transfer.Transfer(m_Elements, "m_Elements");
        transfer.Transfer(m_Floats, "m_Floats");
        transfer.Transfer(m_StdName, "m_StdName");
        transfer.Transfer(m_Nested, "m_Nested");
        transfer.Transfer(m_Map, "m_Map");
        transfer.Transfer(m_Reference, "m_Reference", kMetaFlagStructuralReference);
        transfer.Transfer(m_Rect, "m_Rect");
        transfer.Transfer(m_Bounds, "m_Bounds");
        transfer.Transfer(m_Matrix, "m_Matrix");
        transfer.Transfer(m_Color, "m_Color");
        transfer.Transfer(m_Mask, "m_Mask");
        transfer.Transfer(m_Hash, "m_Hash");
        transfer.Transfer(m_Guid, "m_Guid");
        transfer.Transfer(m_Vector2, "m_Vector2");
        transfer.Transfer(m_Vector4, "m_Vector4");
        uint32_t rawSize = static_cast<uint32_t>(m_Raw.size());
        transfer.TransferTypeless(&rawSize, "m_Raw", kMetaFlagHidden);
        if constexpr (TransferFunction::kIsReading)
            m_Raw.resize(rawSize);
        transfer.TransferTypelessData(rawSize, m_Raw.data());
        transfer.Transfer(m_Streaming, "m_Streaming");
    }
};

// A record filled with distinct values in every field.
inline TestRecord MakeFilledTestRecord()
{
    TestRecord record;
    record.m_Flag = true;
    record.m_Byte = 0xAB;
    record.m_Short = -12345;
    record.m_UShort = 54321;
    record.m_Int = -123456789;
    record.m_UInt = 0xDEADBEEFu;
    record.m_Long = -1234567890123456789LL;
    record.m_ULong = 0xFEDCBA9876543210ULL;
    record.m_Float = 3.25f;
    record.m_Double = -2.0e-300;
    record.m_Char = 'z';
    record.m_SByte = -7;
    record.m_Name = "a name longer than fifteen characters";
    record.m_Ints = {1, -2, 3, 0x7FFFFFFF};
    TestElement first;
    first.id = 11;
    first.weight = 0.5f;
    first.enabled = true;
    first.label = "first";
    TestElement second;
    second.id = 22;
    second.weight = -1.5f;
    second.enabled = false;
    second.label = "second element";
    record.m_Elements.push_back(first);
    record.m_Elements.push_back(second);
    record.m_Floats = {1.0f, 2.5f, -0.125f};
    record.m_StdName = "std";
    record.m_Nested.position = Vector3f(1.0f, 2.0f, 3.0f);
    record.m_Nested.rotation = Quaternionf(0.5f, -0.5f, 0.25f, 0.75f);
    record.m_Nested.tint = ColorRGBA32(1, 2, 3, 4);
    record.m_Map[InlineString("alpha")] = 1;
    record.m_Map[InlineString("beta")] = -2;
    record.m_Reference.instanceID = -42;
    record.m_Rect = Rectf(1.0f, 2.0f, 30.0f, 40.0f);
    record.m_Bounds = AABB(Vector3f(1.0f, 1.5f, 2.0f), Vector3f(0.5f, 0.25f, 0.125f));
    for (int i = 0; i < 16; ++i)
        record.m_Matrix.m_Data[i] = static_cast<float>(i) + 0.5f;
    record.m_Color = ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f);
    record.m_Mask = BitField(0x80000021u);
    for (int i = 0; i < 16; ++i)
        record.m_Hash.hashData.bytes[i] = static_cast<uint8_t>(0xF0 + i);
    record.m_Guid = GUID(1u, 2u, 0xFFFFFFFFu, 4u);
    record.m_Vector2 = Vector2f(-1.0f, 1.0f);
    record.m_Vector4 = Vector4f(1.0f, 2.0f, 3.0f, 4.0f);
    record.m_Raw = {9, 8, 7, 6, 5};
    record.m_Streaming.offset = 4096;
    record.m_Streaming.size = 100;
    record.m_Streaming.path = "archive:/data.resS";
    return record;
}

inline bool TestRecordsEqual(const TestRecord& a, const TestRecord& b)
{
    auto sameArray = [](const auto& x, const auto& y) {
        if (x.size() != y.size())
            return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (!(x[i] == y[i]))
                return false;
        return true;
    };
    return a.m_Flag == b.m_Flag && a.m_Byte == b.m_Byte && a.m_Short == b.m_Short && a.m_UShort == b.m_UShort &&
           a.m_Int == b.m_Int && a.m_UInt == b.m_UInt && a.m_Long == b.m_Long && a.m_ULong == b.m_ULong &&
           a.m_Float == b.m_Float && a.m_Double == b.m_Double && a.m_Char == b.m_Char && a.m_SByte == b.m_SByte &&
           a.m_Name == b.m_Name && sameArray(a.m_Ints, b.m_Ints) && sameArray(a.m_Elements, b.m_Elements) &&
           a.m_Floats == b.m_Floats && a.m_StdName == b.m_StdName && a.m_Nested == b.m_Nested && a.m_Map == b.m_Map &&
           a.m_Reference == b.m_Reference && a.m_Rect == b.m_Rect && a.m_Bounds.m_Center == b.m_Bounds.m_Center &&
           a.m_Bounds.m_Extent == b.m_Bounds.m_Extent && memcmp(a.m_Matrix.m_Data, b.m_Matrix.m_Data, 64) == 0 &&
           a.m_Color == b.m_Color && a.m_Mask == b.m_Mask && a.m_Hash == b.m_Hash && a.m_Guid == b.m_Guid &&
           a.m_Vector2 == b.m_Vector2 && a.m_Vector4.x == b.m_Vector4.x && a.m_Vector4.w == b.m_Vector4.w &&
           sameArray(a.m_Raw, b.m_Raw) && a.m_Streaming.offset == b.m_Streaming.offset &&
           a.m_Streaming.size == b.m_Streaming.size && a.m_Streaming.path == b.m_Streaming.path;
}

// A cache over a byte vector with a chosen block size that records every lock, unlock and direct
// read, so that tests can see which path a cursor took.
class RecordingCacheReader : public CacheReaderBase
{
public:
    RecordingCacheReader(std::vector<uint8_t> bytes, int blockSize) : m_Bytes(std::move(bytes)), m_BlockSize(blockSize) {}

    void DirectRead(void* buffer, uint32_t position, uint32_t size) override
    {
        m_DirectReads.push_back({position, size});
        memcpy(buffer, m_Bytes.data() + position, size);
    }
    void LockCacheBlock(int block, const uint8_t** begin, const uint8_t** end) override
    {
        m_Locks.push_back(block);
        ++m_LockedCount;
        size_t offset = static_cast<size_t>(block) * m_BlockSize;
        if (offset >= m_Bytes.size())
        {
            *begin = *end = nullptr;
            return;
        }
        size_t length = m_Bytes.size() - offset < size_t(m_BlockSize) ? m_Bytes.size() - offset : size_t(m_BlockSize);
        auto shortened = m_ShortBlocks.find(block);
        if (shortened != m_ShortBlocks.end() && shortened->second == 0)
        {
            *begin = *end = nullptr;
            return;
        }
        if (shortened != m_ShortBlocks.end() && shortened->second < length)
            length = shortened->second;
        *begin = m_Bytes.data() + offset;
        *end = *begin + length;
    }
    void UnlockCacheBlock(int block) override
    {
        m_Unlocks.push_back(block);
        --m_LockedCount;
    }
    int GetCacheBlockSize() const override { return m_BlockSize; }
    std::string GetPathName() const override { return "recorded"; }
    uint32_t GetFileLength() const override { return static_cast<uint32_t>(m_Bytes.size()); }

    struct DirectReadRecord
    {
        uint32_t position;
        uint32_t size;
    };
    std::vector<uint8_t> m_Bytes;
    int m_BlockSize;
    std::vector<int> m_Locks;
    std::vector<int> m_Unlocks;
    std::vector<DirectReadRecord> m_DirectReads;
    int m_LockedCount = 0;
    // Blocks given shorter than the block size although the contents go on after them, as a cache
    // may give a block it could read only in part; a length of 0 gives the block as null pointers.
    std::map<int, size_t> m_ShortBlocks;
};

// Bytes 0, 1, 2, ... (mod 251, so that no block repeats another).
inline std::vector<uint8_t> PatternBytes(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i % 251);
    return bytes;
}

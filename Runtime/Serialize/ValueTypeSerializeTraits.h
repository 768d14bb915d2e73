#pragma once
// SerializeTraits of the foundation's value types, with the stored names other subsystems expect:
//   "Vector2f", "Vector3f", "Vector4f", "Quaternionf" (x, y, z, w) and "ColorRGBA" (r, g, b, a floats),
//       each marked kMetaFlagVectorValue in type trees;
//   "ColorRGBA" version 2 of the 32-bit colour: one "unsigned int" "rgba" whose bytes keep the stored
//       order r, g, b, a in both byte orders;
//   "Matrix4x4f": sixteen "float" fields "e00" .. "e33" row by row (first digit the row), although
//       the matrix keeps its elements column by column;
//   "AABB" ("m_Center", "m_Extent"), "Rectf" version 2 (x, y, width, height), "BitField" version 2
//       ("m_Bits"), "Hash128" ("bytes[0]" .. "bytes[15]", "UInt8") and "GUID" ("data[0]" ..
//       "data[3]", "unsigned int").

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/BitField.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/Hash128.h"

#include <type_traits>

class SafeBinaryReader;

// The checked read of a layer mask's "m_Bits", inside its open "BitField" field (declared version
// 2): masks of version 1 knew 16 layers, so their bit 5 stood for all the upper ones and widens to
// bits 16 to 31. Every class that stores a layer mask reads it through this.
void ReadBitFieldBitsChecked(uint32_t& bits, SafeBinaryReader& transfer, uint32_t metaFlags = 0);

// Value types whose stored fields are their members in memory order, with nothing between them, so
// that arrays of them are read and written natively as one block.
template<class T, uint32_t StoredSize>
struct PackedValueSerializeTraits
{
    static_assert(sizeof(T) == StoredSize, "the value's memory is exactly its stored fields");
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = true;
    static constexpr uint32_t kMinimumStoredSize = StoredSize;
};

template<>
struct SerializeTraits<Vector2f> : PackedValueSerializeTraits<Vector2f, 8>
{
    static const char* GetTypeName() { return "Vector2f"; }
    template<class TransferFunction>
    static void Transfer(Vector2f& data, TransferFunction& transfer)
    {
        MarkVectorValueField(transfer);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
    }
};

template<>
struct SerializeTraits<Vector3f> : PackedValueSerializeTraits<Vector3f, 12>
{
    static const char* GetTypeName() { return "Vector3f"; }
    template<class TransferFunction>
    static void Transfer(Vector3f& data, TransferFunction& transfer)
    {
        MarkVectorValueField(transfer);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
    }
};

// Four floats stored as "x", "y", "z", "w".
template<class T>
struct XYZWSerializeTraits : PackedValueSerializeTraits<T, 16>
{
    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer)
    {
        MarkVectorValueField(transfer);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

template<>
struct SerializeTraits<Vector4f> : XYZWSerializeTraits<Vector4f>
{
    static const char* GetTypeName() { return "Vector4f"; }
};

template<>
struct SerializeTraits<Quaternionf> : XYZWSerializeTraits<Quaternionf>
{
    static const char* GetTypeName() { return "Quaternionf"; }
};

template<>
struct SerializeTraits<ColorRGBA> : PackedValueSerializeTraits<ColorRGBA, 16>
{
    static const char* GetTypeName() { return "ColorRGBA"; }
    template<class TransferFunction>
    static void Transfer(ColorRGBA& data, TransferFunction& transfer)
    {
        MarkVectorValueField(transfer);
        transfer.Transfer(data.r, "r");
        transfer.Transfer(data.g, "g");
        transfer.Transfer(data.b, "b");
        transfer.Transfer(data.a, "a");
    }
};

template<>
struct SerializeTraits<ColorRGBA32> : PackedValueSerializeTraits<ColorRGBA32, 4>
{
    static const char* GetTypeName() { return "ColorRGBA"; }
    template<class TransferFunction>
    static void Transfer(ColorRGBA32& data, TransferFunction& transfer)
    {
        MarkVectorValueField(transfer);
        transfer.SetVersion(2);
        if constexpr (TransferFunction::kGeneratesTypeTree)
        {
            // The generator only records where the word lies; it never reads or writes it.
            transfer.Transfer(*reinterpret_cast<uint32_t*>(&data), "rgba");
        }
        else
        {
            // The word is swapped once more around a byte-swapping transfer, so that its bytes keep
            // the stored order r, g, b, a whatever the file's byte order.
            uint32_t word = data.GetUInt32();
            if (transfer.ConvertsByteOrder())
                word = SwapEndianBytes(word);
            transfer.Transfer(word, "rgba");
            if constexpr (TransferFunction::kIsReading)
            {
                if (transfer.ConvertsByteOrder())
                    word = SwapEndianBytes(word);
                data.SetUInt32(word);
            }
        }
    }
};

template<>
struct SerializeTraits<Matrix4x4f>
{
    static_assert(sizeof(Matrix4x4f) == 64, "a matrix is its sixteen floats");
    static const char* GetTypeName() { return "Matrix4x4f"; }
    static constexpr bool kIsBasicType = false;
    // Stored row by row but kept column by column: never copied as a block.
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 64;

    template<class TransferFunction>
    static void Transfer(Matrix4x4f& data, TransferFunction& transfer)
    {
        static const char* const kNames[4][4] = {
            {"e00", "e01", "e02", "e03"},
            {"e10", "e11", "e12", "e13"},
            {"e20", "e21", "e22", "e23"},
            {"e30", "e31", "e32", "e33"},
        };
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(data.Get(row, column), kNames[row][column]);
    }
};

template<>
struct SerializeTraits<AABB> : PackedValueSerializeTraits<AABB, 24>
{
    static const char* GetTypeName() { return "AABB"; }
    template<class TransferFunction>
    static void Transfer(AABB& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Center, "m_Center");
        transfer.Transfer(data.m_Extent, "m_Extent");
    }
};

template<>
struct SerializeTraits<Rectf> : PackedValueSerializeTraits<Rectf, 16>
{
    static const char* GetTypeName() { return "Rectf"; }
    template<class TransferFunction>
    static void Transfer(Rectf& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.width, "width");
        transfer.Transfer(data.height, "height");
    }
};

template<>
struct SerializeTraits<BitField> : PackedValueSerializeTraits<BitField, 4>
{
    static const char* GetTypeName() { return "BitField"; }
    template<class TransferFunction>
    static void Transfer(BitField& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
            ReadBitFieldBitsChecked(data.m_Bits, transfer);
        else
            transfer.Transfer(data.m_Bits, "m_Bits");
    }
};

template<>
struct SerializeTraits<Hash128> : PackedValueSerializeTraits<Hash128, 16>
{
    static const char* GetTypeName() { return "Hash128"; }
    template<class TransferFunction>
    static void Transfer(Hash128& data, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {
            "bytes[0]", "bytes[1]", "bytes[2]",  "bytes[3]",  "bytes[4]",  "bytes[5]",  "bytes[6]",  "bytes[7]",
            "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]",
        };
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(data.hashData.bytes[i], kNames[i]);
    }
};

template<>
struct SerializeTraits<GUID> : PackedValueSerializeTraits<GUID, 16>
{
    static const char* GetTypeName() { return "GUID"; }
    template<class TransferFunction>
    static void Transfer(GUID& data, TransferFunction& transfer)
    {
        static const char* const kNames[4] = {"data[0]", "data[1]", "data[2]", "data[3]"};
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(data.data[i], kNames[i]);
    }
};

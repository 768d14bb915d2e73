#pragma once
// SerializeTraits of the animation curves and the colour gradient:
//   "AnimationCurve" version 2: "m_Curve" (a "vector" of "Keyframe" version 2 with "time", "value",
//       "inSlope", "outSlope" of the curve's value type), then "m_PreInfinity", "m_PostInfinity" and
//       "m_RotationOrder" as "int"; the wrap modes are stored as their internal numbers, and a read
//       curve forgets what its caches held;
//   "Gradient": "key0" .. "key7" ("ColorRGBA" version 2), "ctime0" .. "ctime7" and "atime0" ..
//       "atime7" ("UInt16"), "m_Mode" ("int"), "m_NumColorKeys" and "m_NumAlphaKeys" ("UInt8"),
//       aligned at the end, every field hidden; a read gradient has both key sets repaired.

#include "Runtime/Curves/AnimationCurve.h"
#include "Runtime/Curves/Gradient.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"

class SafeBinaryReader;
class StreamedBinaryReader;
class StreamedBinaryReaderSwapped;
class StreamedBinaryWriter;
class TypeTreeGenerator;

template<class T>
struct SerializeTraits<KeyframeTpl<T>>
{
    static const char* GetTypeName() { return "Keyframe"; }
    static constexpr bool kIsBasicType = false;
    // Four fields of floats with nothing between them: arrays of keys copy as one block.
    static constexpr bool kIsBlockCopyable = sizeof(KeyframeTpl<T>) == sizeof(float) + 3 * sizeof(T);
    static constexpr uint32_t kMinimumStoredSize = sizeof(float) + 3 * sizeof(T);

    template<class TransferFunction>
    static void Transfer(KeyframeTpl<T>& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.time, "time");
        transfer.Transfer(data.value, "value");
        transfer.Transfer(data.inSlope, "inSlope");
        transfer.Transfer(data.outSlope, "outSlope");
    }
};

template<class T>
struct SerializeTraits<AnimationCurveTpl<T>>
{
    static const char* GetTypeName() { return "AnimationCurve"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 16;

    template<class TransferFunction>
    static void Transfer(AnimationCurveTpl<T>& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.m_Curve, "m_Curve");
        transfer.Transfer(data.m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(data.m_PostInfinity, "m_PostInfinity");
        transfer.Transfer(data.m_RotationOrder, "m_RotationOrder");
        if constexpr (TransferFunction::kIsReading)
            data.InvalidateCache();
    }
};

template<>
struct SerializeTraits<Gradient>
{
    static const char* GetTypeName() { return "Gradient"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = false;
    static constexpr uint32_t kMinimumStoredSize = 8 * 4 + 16 * 2 + 4 + 2;

    template<class TransferFunction>
    static void Transfer(Gradient& data, TransferFunction& transfer)
    {
        static const char* const kKeyNames[Gradient::kMaxKeyCount] = {"key0", "key1", "key2", "key3",
                                                                      "key4", "key5", "key6", "key7"};
        static const char* const kColorTimeNames[Gradient::kMaxKeyCount] = {
            "ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
        static const char* const kAlphaTimeNames[Gradient::kMaxKeyCount] = {
            "atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};
        for (int i = 0; i < Gradient::kMaxKeyCount; ++i)
            transfer.Transfer(data.m_Keys[i], kKeyNames[i], kMetaFlagHidden);
        for (int i = 0; i < Gradient::kMaxKeyCount; ++i)
            transfer.Transfer(data.m_ColorTimes[i], kColorTimeNames[i], kMetaFlagHidden);
        for (int i = 0; i < Gradient::kMaxKeyCount; ++i)
            transfer.Transfer(data.m_AlphaTimes[i], kAlphaTimeNames[i], kMetaFlagHidden);
        transfer.Transfer(data.m_Mode, "m_Mode", kMetaFlagHidden);
        transfer.Transfer(data.m_NumColorKeys, "m_NumColorKeys", kMetaFlagHidden);
        transfer.Transfer(data.m_NumAlphaKeys, "m_NumAlphaKeys", kMetaFlagHidden);
        transfer.Align();
        if constexpr (TransferFunction::kIsReading)
        {
            data.ValidateColorKeys();
            data.ValidateAlphaKeys();
        }
    }
};

// One route per transfer kind into the traits above, for owners that store a gradient or a curve
// by hand inside a routine of their own (so every owner reads and writes the one way).
// The gradient's routines cover its children: the caller has opened the "Gradient" field.
struct GradientSerialize
{
    static void SerializeTypeTree(Gradient& gradient, TypeTreeGenerator& transfer);
    static void SerializeWrite(Gradient& gradient, StreamedBinaryWriter& transfer);
    static void SerializeRead(Gradient& gradient, StreamedBinaryReader& transfer);
    static void SerializeReadSwapped(Gradient& gradient, StreamedBinaryReaderSwapped& transfer);
    static void SerializeCheckedRead(Gradient& gradient, SafeBinaryReader& transfer);
};

// A whole curve from data of the other byte order: key count, keys, the three integers, then the
// evaluation cache is forgotten.
void ReadKeyframeArraySwapped(AnimationCurve& curve, StreamedBinaryReaderSwapped& transfer);
// The keys of a curve whose "m_Curve" field the caller has opened (and closes, reading the three
// integers itself): resized to the stored count, each key read by name, a missing one keeping 0.
void ReadKeyframeArrayChecked(dynamic_array<AnimationCurve::Keyframe>& keys, SafeBinaryReader& transfer);

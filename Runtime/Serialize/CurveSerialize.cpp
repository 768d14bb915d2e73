#include "Runtime/Serialize/CurveSerializeTraits.h"

#include "Runtime/Serialize/SafeBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

void GradientSerialize::SerializeTypeTree(Gradient& gradient, TypeTreeGenerator& transfer)
{
    SerializeTraits<Gradient>::Transfer(gradient, transfer);
}

void GradientSerialize::SerializeWrite(Gradient& gradient, StreamedBinaryWriter& transfer)
{
    SerializeTraits<Gradient>::Transfer(gradient, transfer);
}

void GradientSerialize::SerializeRead(Gradient& gradient, StreamedBinaryReader& transfer)
{
    SerializeTraits<Gradient>::Transfer(gradient, transfer);
}

void GradientSerialize::SerializeReadSwapped(Gradient& gradient, StreamedBinaryReaderSwapped& transfer)
{
    SerializeTraits<Gradient>::Transfer(gradient, transfer);
}

void GradientSerialize::SerializeCheckedRead(Gradient& gradient, SafeBinaryReader& transfer)
{
    SerializeTraits<Gradient>::Transfer(gradient, transfer);
}

void ReadKeyframeArraySwapped(AnimationCurve& curve, StreamedBinaryReaderSwapped& transfer)
{
    SerializeTraits<AnimationCurve>::Transfer(curve, transfer);
}

void ReadKeyframeArrayChecked(dynamic_array<AnimationCurve::Keyframe>& keys, SafeBinaryReader& transfer)
{
    int32_t storedCount = static_cast<int32_t>(keys.size());
    if (!transfer.BeginArray("Array", "Array", storedCount))
        return;
    uint32_t count;
    if (transfer.AcceptStoredCount(storedCount, count))
    {
        keys.resize(count);
        // Out of memory (already reported): only the keys that have room are read. Every key starts
        // from zeros, so a part the stored key lacks reads 0 rather than what the array held before.
        const uint32_t held = keys.size() < count ? static_cast<uint32_t>(keys.size()) : count;
        transfer.ReadArrayElementsFromZeros(keys.data(), held);
    }
    transfer.EndArray();
}

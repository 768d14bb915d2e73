// The input section of the cluster frame message: the axis configuration, the joystick table, the
// three key arrays, the mouse values and the two reserved words, little-endian.
#include "Runtime/Input/InputManager.h"

#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"

namespace
{
const int32_t kKeyArrayByteCount = InputKeyBits::kBlockCount * 4;
// Bits 570 to 575 of the last block.
const uint32_t kLastBlockMask = (1u << (InputKeyBits::kBitCount % 32)) - 1u;
// The fixed part of a stored axis after its seven strings: three floats, two flags and their pad,
// three integers.
const uint32_t kAxisTailBytes = 28;
const uint32_t kAxisStringCount = 7;

template<class T>
void Put(StreamedBinaryWriter& writer, T value)
{
    writer.Transfer(value, "value");
}

void PutKeyArray(StreamedBinaryWriter& writer, const InputKeyBits& bits)
{
    Put<int32_t>(writer, InputKeyBits::kBitCount);
    Put<int32_t>(writer, kKeyArrayByteCount);
    for (uint32_t block : bits.blocks)
        Put(writer, block);
}

// Walks the section without changing anything; false when a count does not fit in the bytes left,
// or a key array is not the 570 bits the queries assume.
bool SectionFits(CachedReader& cache)
{
    auto fits = [&cache](uint64_t size) { return cache.GetBytesRemaining() >= size; };
    int32_t count = 0;
    if (!fits(4))
        return false;
    cache.ReadValue(count);
    if (count < 0 || static_cast<uint64_t>(count) * (kAxisStringCount * 4 + kAxisTailBytes) > cache.GetBytesRemaining())
        return false;
    for (int32_t axis = 0; axis < count; ++axis)
    {
        for (uint32_t text = 0; text < kAxisStringCount; ++text)
        {
            int32_t length = 0;
            if (!fits(4))
                return false;
            cache.ReadValue(length);
            const uint64_t padded = (static_cast<uint64_t>(static_cast<uint32_t>(length)) + 3) & ~uint64_t(3);
            if (length < 0 || !fits(padded))
                return false;
            cache.Skip(static_cast<uint32_t>(length));
            cache.Align();
        }
        if (!fits(kAxisTailBytes))
            return false;
        cache.Skip(kAxisTailBytes);
    }
    int32_t rows = 0;
    if (!fits(4))
        return false;
    cache.ReadValue(rows);
    if (rows < 0 || static_cast<uint64_t>(rows) * 4 > cache.GetBytesRemaining())
        return false;
    for (int32_t row = 0; row < rows; ++row)
    {
        int32_t values = 0;
        if (!fits(4))
            return false;
        cache.ReadValue(values);
        if (values < 0 || !fits(static_cast<uint64_t>(values) * 4))
            return false;
        cache.Skip(static_cast<uint32_t>(values) * 4);
    }
    for (int array = 0; array < 3; ++array)
    {
        int32_t bits = 0, bytes = 0;
        if (!fits(8))
            return false;
        cache.ReadValue(bits);
        cache.ReadValue(bytes);
        if (bits != InputKeyBits::kBitCount || bytes != kKeyArrayByteCount || !fits(kKeyArrayByteCount))
            return false;
        cache.Skip(kKeyArrayByteCount);
    }
    return fits(8 * 4);
}

void ReadKeyArray(CachedReader& cache, InputKeyBits& bits)
{
    int32_t bitCount = 0, byteCount = 0;
    cache.ReadValue(bitCount);
    cache.ReadValue(byteCount);
    cache.Read(bits.blocks, sizeof(bits.blocks));
    bits.blocks[InputKeyBits::kBlockCount - 1] &= kLastBlockMask;
}
} // namespace

void InputManager::WriteSyncState(StreamedBinaryWriter& writer)
{
    writer.Transfer(m_Axes, "m_Axes");
    Put(writer, static_cast<int32_t>(m_JoystickPositions.size()));
    for (const dynamic_array<float>& row : m_JoystickPositions)
    {
        Put(writer, static_cast<int32_t>(row.size()));
        for (float v : row)
            Put(writer, v);
    }
    PutKeyArray(writer, m_CurrentKeyState);
    PutKeyArray(writer, m_ThisFrameKeyDown);
    PutKeyArray(writer, m_ThisFrameKeyUp);
    for (float v : {mouseDelta[0], mouseDelta[1], mouseScrollDelta[0], mouseScrollDelta[1], mousePosition[0],
                    mousePosition[1]})
        Put(writer, v);
    Put(writer, reservedWords[0]);
    Put(writer, reservedWords[1]);
}

bool InputManager::ReadSyncState(StreamedBinaryReader& reader)
{
    CachedReader& cache = reader.GetCachedReader();
    const uint32_t start = cache.GetPosition();
    const bool fits = SectionFits(cache);
    cache.SetAbsolutePosition(start);
    if (!fits)
        return false;

    m_AxisNamesValid = false;
    reader.Transfer(m_Axes, "m_Axes");
    int32_t rows = 0;
    cache.ReadValue(rows);
    m_JoystickPositions.resize(static_cast<size_t>(rows), dynamic_array<float>(kMemInput));
    for (dynamic_array<float>& row : m_JoystickPositions)
    {
        int32_t values = 0;
        cache.ReadValue(values);
        row.resize(static_cast<size_t>(values), 0.0f);
        if (values > 0)
            cache.Read(row.data(), static_cast<uint32_t>(values) * 4);
    }
    ReadKeyArray(cache, m_CurrentKeyState);
    ReadKeyArray(cache, m_ThisFrameKeyDown);
    ReadKeyArray(cache, m_ThisFrameKeyUp);
    for (float* v : {&mouseDelta[0], &mouseDelta[1], &mouseScrollDelta[0], &mouseScrollDelta[1], &mousePosition[0],
                     &mousePosition[1]})
        cache.ReadValue(*v);
    cache.ReadValue(reservedWords[0]);
    cache.ReadValue(reservedWords[1]);
    return true;
}

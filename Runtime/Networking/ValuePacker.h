#pragma once
// The one object through which typed values travel over the kit's bit stream: the same call writes
// the variable into the stream or reads it back into the variable, as the packer's direction says,
// so one routine describes a message for both sides.
//
// Plain mode: every value goes whole (bool 1 bit, char 8, short 16, int 32, float 32 IEEE, all
// big-endian; Vector3 x y z, Quaternion x y z w; view ids in their compact form; strings through
// the string compressor, at most 4095 bytes; bytes as they lie).
// Delta mode (a new-state array is given): each value is compared with the previous state and only
// changes travel, behind a 1 bit (an unchanged value costs a 0 bit, a bool always its bit); floats
// count as changed when they differ by more than the maximum delta, compared in single precision,
// and an unchanged float keeps its previous value in the new state, so small changes add up against
// a fixed base. The new state receives every value in its stored form (host order: bool and char 1
// byte, short 2, int and float 4, Vector3 12, Quaternion 16, view id 12, string a 4-byte length and
// the bytes), so both peers keep the same state value for value. The array grows, never shrinks.
//
// A pass reads `HasChanged` (something must be sent) and `IsOK` (everything could be read).
// Reads past the stream's end clear ok and keep the previous value (delta) or the variable (plain).
// Main thread only; the packer owns nothing.

#include "Runtime/Utilities/LabelledString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

namespace RakNetKit
{
class BitStream;
}
struct NetworkViewID;
struct Quaternionf;
struct Vector3f;

class ValuePacker
{
public:
    ValuePacker();

    // Delta-capable set-up: delta mode when `newState` is given; the previous state may be null.
    void Init(RakNetKit::BitStream* stream, dynamic_array<uint8_t>* newState, const uint8_t* previousState,
              uint32_t previousSize, bool reading);
    void InitPlain(RakNetKit::BitStream* stream, bool reading);

    void SerializeBool(bool& value);
    void SerializeChar(char& value);
    void SerializeShort(int16_t& value);
    void SerializeInt(int32_t& value);
    void SerializeFloat(float& value, float maximumDelta);
    void SerializeVector3(Vector3f& value, float maximumDelta);
    void SerializeQuaternion(Quaternionf& value, float maximumDelta);
    void SerializeViewID(NetworkViewID& value);
    void SerializeString(LabelledString& value);
    // Plain mode only: the bytes at the current bit position, without a count.
    void SerializeBytes(uint8_t* bytes, uint32_t count);

    bool HasChanged() const { return m_Changed; }
    bool IsOK() const { return m_OK; }
    bool IsReading() const { return m_Reading; }
    bool IsDeltaMode() const { return m_NewState != nullptr; }
    // Bytes written into the new state in this pass.
    uint32_t GetNewStateSize() const { return m_NewWritePosition; }
    RakNetKit::BitStream* GetStream() const { return m_Stream; }

private:
    template<class T>
    void SerializeInteger(T& value);
    // The previous value of `size` bytes (zero when it does not lie within the previous state).
    void TakePrevious(void* value, uint32_t size);
    void TakePreviousString(LabelledString& value);
    void AppendToNewState(const void* value, uint32_t size);
    void AppendStringToNewState(const LabelledString& value);
    bool ReadChangeBit(bool& changed);
    // Plain writing: the floats as one block in network order; false in the other modes.
    bool WritePlainFloats(const float* values, uint32_t count);

    RakNetKit::BitStream* m_Stream;
    uint32_t m_PreviousReadPosition;
    const uint8_t* m_PreviousState;
    uint32_t m_PreviousSize;
    dynamic_array<uint8_t>* m_NewState;
    uint32_t m_NewWritePosition;
    bool m_Changed;
    bool m_Reading;
    bool m_OK;
};

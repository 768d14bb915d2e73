#pragma once
// A clip's rotation curve in packed form: key times in hundredths of a second (as differences to
// the previous key), key rotations in 32 bits each and key slopes in 6 bits over their range.
// Lossy; the clip converts its rotation curves to and from it.

#include "Runtime/Curves/AnimationCurve.h"
#include "Runtime/Mesh/Asset/PackedBitVector.h"
#include "Runtime/Utilities/InlineString.h"

// The clip's record of one animated rotation: its path and curve.
struct RotationCurve
{
    QuaternionCurve curve;
    InlineString path;
    // The legacy animation binder's key hash, 0 until it is computed.
    uint32_t hash = 0;
};

struct CompressedAnimationCurve
{
    PackedBitVectorInt m_Times;
    PackedBitVectorQuat m_Values;
    PackedBitVectorFloat m_Slopes;
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;
    InlineString m_Path;

    void Encode(const RotationCurve& source);
    // Replaces the curve's keys, wrap modes and path. The keys are those of the stored times; a key
    // keeps a zero value or slope where the stored values or slopes do not reach it. A vector whose
    // bytes do not hold its count gives nothing (times that do not: no keys), and times of zero bits
    // give no more keys than there are stored rotations.
    void Decode(RotationCurve& out) const;

    static const char* GetTypeName() { return "CompressedAnimationCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Path, "m_Path");
        transfer.Transfer(m_Times, "m_Times");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Slopes, "m_Slopes");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    }
};

// Key times into m_Times, and back into the curve's keys: the key array holds the stored count, at
// most keyLimit, and no key when the times' bytes do not hold their count.
void EncodeKeyTimes(const QuaternionCurve& curve, PackedBitVectorInt& times);
void DecodeKeyTimes(const PackedBitVectorInt& times, uint32_t keyLimit, QuaternionCurve& curve);

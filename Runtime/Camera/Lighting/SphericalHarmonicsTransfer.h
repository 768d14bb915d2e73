#pragma once
// The stored form of a SphericalHarmonicsL2, shared by the render settings' ambient probe and the
// light probes' baked coefficients: 27 "float" fields "sh[ 0]" .. "sh[ 9]", "sh[10]" .. "sh[26]"
// (a space pads the single digits; tools match the names).

#include "Runtime/Math/SphericalHarmonics.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>

inline const char* SphericalHarmonicsCoefficientName(int index)
{
    static const char* const kNames[SphericalHarmonicsL2::kFloatCount] = {
        "sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]", "sh[ 7]", "sh[ 8]",
        "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
        "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]"};
    return kNames[index];
}

template<>
struct SerializeTraits<SphericalHarmonicsL2>
{
    static const char* GetTypeName() { return "SphericalHarmonicsL2"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kIsBlockCopyable = true;
    static constexpr uint32_t kMinimumStoredSize = 108;

    template<class TransferFunction>
    static void Transfer(SphericalHarmonicsL2& data, TransferFunction& transfer)
    {
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            transfer.Transfer(data.sh[i], SphericalHarmonicsCoefficientName(i));
    }
};

#pragma once
// The particle system's colour that may change with a normalised time and differ between
// particles: two gradients, two fixed colours and a mode (`minMaxState`). Start colour, colour over
// lifetime and colour by speed keep one each. Colours stay 8-bit RGBA from the gradient to the
// vertex; blends run on the bytes with the rule of `LerpColor`.
//
// The value keeps no derived state: consumers build the merged fast form (`OptimizedGradient`)
// into their own storage each update. Read by particle jobs on workers, changed on the main thread
// after the jobs have been waited for.

#include "Runtime/Curves/Gradient.h"
#include "Runtime/Serialize/CurveSerializeTraits.h"

#include <cstdint>
#include <type_traits>

class SafeBinaryReader;

// Which parts of a MinMaxGradient count; values above kMinMaxGradientRandomColor behave as it.
enum MinMaxGradientState : int16_t
{
    kMinMaxGradientColor = 0,
    kMinMaxGradientGradient = 1,
    kMinMaxGradientTwoColors = 2,
    kMinMaxGradientTwoGradients = 3,
    // maxGradient at time r: a random colour of the gradient.
    kMinMaxGradientRandomColor = 4,
};

// Per channel: the low 8 bits of lower + floor(((upper - lower) * weight + 128) / 256), weight
// 0..255. Weight 255 lands within one step of upper, not always on it.
ColorRGBA32 LerpColor(ColorRGBA32 lower, ColorRGBA32 upper, int weight);
// trunc(r * 255), the weight a random value 0..1 gives.
int RandomToColorWeight(float r);

// The fast form at time t: blending for a gradient of mode 0, stepping for any other. A time at or
// past the last entry gives the last entry's colour.
ColorRGBA32 EvaluateOptimizedGradientBlend(const OptimizedGradient& form, float t);
ColorRGBA32 EvaluateOptimizedGradientStepped(const OptimizedGradient& form, float t);
// Four times at once; entries that all four times have passed are skipped together.
void EvaluateOptimizedGradient4(const OptimizedGradient& form, bool stepped, const float t[4], ColorRGBA32 out[4]);

// Each channel of the colour word times the tint's over 255, rounded to nearest (c * g + 128, then
// x + x / 256 over 256): the tint of a whole system's drawing colours.
inline uint32_t MultiplyColorRounded(uint32_t color, ColorRGBA32 tint)
{
    const uint32_t g[4] = {tint.r, tint.g, tint.b, tint.a};
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
    {
        const uint32_t x = ((color >> (8 * c)) & 0xFFu) * g[c] + 128u;
        out |= (((x + (x >> 8)) >> 8) & 0xFFu) << (8 * c);
    }
    return out;
}

struct MinMaxGradient
{
    Gradient maxGradient;
    Gradient minGradient;
    ColorRGBA32 minColor;
    ColorRGBA32 maxColor;
    int16_t minMaxState;

    // Both gradients white and opaque, both colours white, mode 0.
    MinMaxGradient();

    static const char* GetTypeName() { return "MinMaxGradient"; }

    // The first slot from maxGradient; in mode 3, and only then, the second from minGradient.
    void BuildOptimizedGradients(OptimizedGradient& forMax, OptimizedGradient& forMin) const;

    // The colour at normalised time t with random value r, each gradient in its own mode.
    ColorRGBA32 Evaluate(float t, float r) const;
    // Four particles at once, each gradient in its own mode. Times are not clamped (past either end
    // a gradient holds its end key), so within 0..1 this equals four Evaluate calls.
    void Evaluate4(const float t[4], const float r[4], ColorRGBA32 out[4]) const;
    // Mode 3 on four lanes: both gradients at t, blended from minGradient towards maxGradient by
    // the weights of r.
    void EvaluateTwoGradients4(const float t[4], const float r[4], ColorRGBA32 out[4]) const;

    // "maxGradient", "minGradient", "minColor", "maxColor" (float colours), "minMaxState", aligned;
    // version 2. The checked read of version 1 takes the colours as 32-bit "ColorRGBA" words.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    template<class TransferFunction>
    static void TransferColor(ColorRGBA32& color, const char* name, TransferFunction& transfer);
};

// A stored float channel back to its byte: trunc(clamp(v, 0, 1) * 255 + 0.5), NaN read as 0.
uint8_t ColorChannelToByte(float v);

template<class TransferFunction>
void MinMaxGradient::TransferColor(ColorRGBA32& color, const char* name, TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryReader>)
    {
        if (transfer.IsStoredVersionAtMost(1))
        {
            transfer.Transfer(color, name);
            return;
        }
    }
    // An absent field reads back the bytes the value held.
    ColorRGBA stored(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
    transfer.Transfer(stored, name);
    if constexpr (TransferFunction::kIsReading)
        color = ColorRGBA32(ColorChannelToByte(stored.r), ColorChannelToByte(stored.g), ColorChannelToByte(stored.b),
                            ColorChannelToByte(stored.a));
}

template<class TransferFunction>
void MinMaxGradient::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(maxGradient, "maxGradient");
    transfer.Transfer(minGradient, "minGradient");
    TransferColor(minColor, "minColor", transfer);
    TransferColor(maxColor, "maxColor", transfer);
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
}

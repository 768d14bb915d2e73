#include "Runtime/Math/ColorSpaceConversion.h"

#include "Runtime/Math/Color.h"

#include <cmath>

namespace
{
// 1 / 2.4 and 1 / 2.2 as single-precision literals; computing them as quotients gives floats one
// step lower, which moves results of the curve.
const float kInverse2_4 = 0.41666669f;
const float kInverse2_2 = 0.45454547f;
} // namespace

float GammaToLinearSpace(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return powf((value + 0.055f) / 1.055f, 2.4f);
    if (value == 1.0f)
        return 1.0f;
    return powf(value, 2.2f);
}

float LinearToGammaSpace(float value)
{
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return 12.92f * value;
    if (value < 1.0f)
        return 1.055f * powf(value, kInverse2_4) - 0.055f;
    if (value == 1.0f)
        return 1.0f;
    return powf(value, kInverse2_2);
}

void GammaToLinearColor(const ColorRGBA& in, ColorRGBA& out)
{
    out.r = GammaToLinearSpace(in.r);
    out.g = GammaToLinearSpace(in.g);
    out.b = GammaToLinearSpace(in.b);
    out.a = in.a;
}

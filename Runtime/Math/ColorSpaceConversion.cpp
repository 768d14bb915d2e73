#include "Runtime/Math/ColorSpaceConversion.h"

#include <cmath>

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
        return 1.055f * powf(value, 1.0f / 2.4f) - 0.055f;
    if (value == 1.0f)
        return 1.0f;
    return powf(value, 1.0f / 2.2f);
}

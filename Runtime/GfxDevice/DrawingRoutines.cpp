#include "Runtime/GfxDevice/DrawingRoutines.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>

namespace
{
// The largest float below 1: taken off negative left edges so that truncation rounds them down.
constexpr float kJustBelowOne = 0.99999994f;
constexpr float kTwoToThe63 = 9223372036854775808.0f;

// Truncation toward zero through a 64-bit conversion, keeping its low 32 bits as the device's
// integer conversion does; out-of-range values and NaN saturate, where a plain cast would be
// undefined.
int32_t TruncateTowardZero(float value)
{
    if (!(value == value))
        return 0;
    if (value >= kTwoToThe63)
        return INT32_MAX;
    if (value <= -kTwoToThe63)
        return INT32_MIN;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value))));
}

int32_t RoundLowEdge(float edge)
{
    float shifted = edge + 0.5f;
    if (shifted < 0.0f)
        shifted -= kJustBelowOne;
    return TruncateTowardZero(shifted);
}
} // namespace

GfxRectInt RectToIntRect(const Rectf& rect)
{
    const int32_t x = RoundLowEdge(rect.x);
    const int32_t y = RoundLowEdge(rect.y);
    const int32_t right = TruncateTowardZero((rect.x + rect.width) + 0.5f);
    const int32_t top = TruncateTowardZero((rect.y + rect.height) + 0.5f);
    // Differences in 32-bit unsigned arithmetic, as the edges are: wraps rather than overflows.
    return GfxRectInt{x, y, static_cast<int32_t>(static_cast<uint32_t>(right) - static_cast<uint32_t>(x)),
                      static_cast<int32_t>(static_cast<uint32_t>(top) - static_cast<uint32_t>(y))};
}

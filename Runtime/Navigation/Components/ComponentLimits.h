#pragma once
// The floor the navigation components clamp their sizes to, and the clamp they share.

namespace NavigationComponentLimits
{
inline constexpr float kMinimumSize = 0.00001f;

// Kept when greater than the floor, otherwise the floor (a NaN too).
inline float AtLeast(float value, float floor)
{
    return value > floor ? value : floor;
}
} // namespace NavigationComponentLimits

#pragma once
// A float rectangle: viewports, texture regions, canvas and GUI layout. x, y is the minimum corner.
// Serialized as "Rectf", version 2, four "float" fields "x", "y", "width", "height". A plain value.

struct Rectf
{
    float x, y, width, height;

    Rectf() = default;
    constexpr Rectf(float inX, float inY, float inWidth, float inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    float GetXMax() const { return x + width; }
    float GetYMax() const { return y + height; }
};

inline bool operator==(const Rectf& a, const Rectf& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
inline bool operator!=(const Rectf& a, const Rectf& b) { return !(a == b); }

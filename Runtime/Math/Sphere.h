#pragma once
// A sphere as four floats, centre then radius: culling groups, light ranges and shadow cascades
// pass them in this layout. 16-byte aligned so that the four-wide tests load it in one step.

#include "Runtime/Math/Vector3.h"

struct alignas(16) Sphere
{
    Vector3f m_Center;
    float m_Radius;

    Sphere() = default;
    constexpr Sphere(const Vector3f& center, float radius) : m_Center(center), m_Radius(radius) {}
};

static_assert(sizeof(Sphere) == 4 * sizeof(float), "Sphere is four packed floats");

#pragma once
// A 3-row, 4-column float matrix: an affine map whose bottom row is implied (light-probe
// tetrahedra store one each). Column-major like the other matrices: element (row r, column c) at
// index c * 3 + r, column 3 the constant term. Serialized as twelve "float" fields "e00" .. "e23"
// written row by row (first digit the row). A plain value.

#include "Runtime/Math/Vector3.h"

struct Matrix3x4f
{
    float m_Data[12];

    float& Get(int row, int column) { return m_Data[column * 3 + row]; }
    float Get(int row, int column) const { return m_Data[column * 3 + row]; }

    // The left 3x3 times p plus column 3.
    Vector3f MultiplyPoint3(const Vector3f& p) const
    {
        return Vector3f(m_Data[0] * p.x + m_Data[3] * p.y + m_Data[6] * p.z + m_Data[9],
                        m_Data[1] * p.x + m_Data[4] * p.y + m_Data[7] * p.z + m_Data[10],
                        m_Data[2] * p.x + m_Data[5] * p.y + m_Data[8] * p.z + m_Data[11]);
    }
    // The left 3x3 times v.
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                        m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
};

static_assert(sizeof(Matrix3x4f) == 12 * sizeof(float), "Matrix3x4f is twelve packed floats");

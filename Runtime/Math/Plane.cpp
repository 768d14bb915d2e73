#include "Runtime/Math/Plane.h"

#include "Runtime/Math/Matrix4x4.h"

void PlanesFromMatrix(const Matrix4x4f& m, Plane planes[6])
{
    // Row 3 plus or minus rows 0, 1, 2: left, right, bottom, top, near, far.
    for (int i = 0; i < 6; ++i)
    {
        const int row = i >> 1;
        const float sign = (i & 1) ? -1.0f : 1.0f;
        const float a = m.Get(3, 0) + sign * m.Get(row, 0);
        const float b = m.Get(3, 1) + sign * m.Get(row, 1);
        const float c = m.Get(3, 2) + sign * m.Get(row, 2);
        const float d = m.Get(3, 3) + sign * m.Get(row, 3);
        const float s = 1.0f / Sqrt(a * a + b * b + c * c);
        planes[i] = Plane(a * s, b * s, c * s, d * s);
    }
}

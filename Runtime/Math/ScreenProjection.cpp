#include "Runtime/Math/ScreenProjection.h"

#include "Runtime/Math/Matrix4x4.h"

#include <cmath>

namespace
{
float RowDot(const Matrix4x4f& m, int row, float x, float y, float z, float w)
{
    return m.Get(row, 0) * x + m.Get(row, 1) * y + m.Get(row, 2) * z + m.Get(row, 3) * w;
}

// Unless |w| > limit; a NaN fails too.
bool Degenerate(float w, float limit)
{
    return !(std::fabs(w) > limit);
}
} // namespace

bool ProjectPointToScreen(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                          const GfxRectInt& viewport, Vector3f& out)
{
    const float w = RowDot(worldToClip, 3, p.x, p.y, p.z, 1.0f);
    if (Degenerate(w, 1e-7f))
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    const float inverseW = 1.0f / w;
    const float vx = static_cast<float>(viewport.x);
    const float vy = static_cast<float>(viewport.y);
    const float vw = static_cast<float>(viewport.width);
    const float vh = static_cast<float>(viewport.height);
    out.x = vx + (RowDot(worldToClip, 0, p.x, p.y, p.z, 1.0f) * inverseW + 1.0f) * vw * 0.5f;
    out.y = vy + (RowDot(worldToClip, 1, p.x, p.y, p.z, 1.0f) * inverseW + 1.0f) * vh * 0.5f;
    const Vector3f position = cameraToWorld.GetPosition();
    const Vector3f axisZ = cameraToWorld.GetAxisZ();
    out.z = -Dot(p - position, axisZ);
    return true;
}

bool UnprojectScreenPoint(const Vector3f& s, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                          const GfxRectInt& viewport, Vector3f& out)
{
    const float nx = (s.x - static_cast<float>(viewport.x)) * 2.0f / static_cast<float>(viewport.width) - 1.0f;
    const float ny = (s.y - static_cast<float>(viewport.y)) * 2.0f / static_cast<float>(viewport.height) - 1.0f;
    const float nz = 0.95f;
    const float w = RowDot(clipToWorld, 3, nx, ny, nz, 1.0f);
    if (Degenerate(w, 1e-7f))
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    const float inverseW = 1.0f / w;
    const Vector3f onRay(RowDot(clipToWorld, 0, nx, ny, nz, 1.0f) * inverseW,
                         RowDot(clipToWorld, 1, nx, ny, nz, 1.0f) * inverseW,
                         RowDot(clipToWorld, 2, nx, ny, nz, 1.0f) * inverseW);
    const Vector3f forward = -cameraToWorld.GetAxisZ();
    const Vector3f position = cameraToWorld.GetPosition();
    const float depth = Dot(onRay - position, forward);
    if (std::fabs(depth) < 1e-6f)
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    const bool affine = clipToWorld.Get(3, 0) == 0.0f && clipToWorld.Get(3, 1) == 0.0f &&
                        clipToWorld.Get(3, 2) == 0.0f && clipToWorld.Get(3, 3) == 1.0f;
    if (affine)
        out = onRay - forward * (depth - s.z);
    else
        out = position + (onRay - position) * (s.z / depth);
    return true;
}

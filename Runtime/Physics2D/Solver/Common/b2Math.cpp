#include "Runtime/Physics2D/Solver/Common/b2Math.h"

namespace
{
// The inverse of (a b; c d) as its two columns.
void InvertTwoByTwo(float a, float b, float c, float d, b2Vec2* ex, b2Vec2* ey)
{
    float det = a * d - b * c;
    if (det != 0.0f)
        det = 1.0f / det;
    ex->x = det * d;
    ey->x = -det * b;
    ex->y = -det * c;
    ey->y = det * a;
}
} // namespace

b2Mat22 b2Mat22::GetInverse() const
{
    b2Mat22 B;
    InvertTwoByTwo(ex.x, ey.x, ex.y, ey.y, &B.ex, &B.ey);
    return B;
}

b2Vec3 b2Mat33::Solve33(const b2Vec3& b) const
{
    float det = b2Dot(ex, b2Cross(ey, ez));
    if (det != 0.0f)
        det = 1.0f / det;
    b2Vec3 x;
    x.x = det * b2Dot(b, b2Cross(ey, ez));
    x.y = det * b2Dot(ex, b2Cross(b, ez));
    x.z = det * b2Dot(ex, b2Cross(ey, b));
    return x;
}

void b2Mat33::GetInverse22(b2Mat33* M) const
{
    b2Vec2 columnX, columnY;
    InvertTwoByTwo(ex.x, ey.x, ex.y, ey.y, &columnX, &columnY);
    M->ex.Set(columnX.x, columnX.y, 0.0f);
    M->ey.Set(columnY.x, columnY.y, 0.0f);
    M->ez.SetZero();
}

void b2Mat33::GetSymInverse33(b2Mat33* M) const
{
    float det = b2Dot(ex, b2Cross(ey, ez));
    if (det != 0.0f)
        det = 1.0f / det;
    float a11 = ex.x, a12 = ey.x, a13 = ez.x;
    float a22 = ey.y, a23 = ez.y;
    float a33 = ez.z;

    M->ex.x = det * (a22 * a33 - a23 * a23);
    M->ex.y = det * (a13 * a23 - a12 * a33);
    M->ex.z = det * (a12 * a23 - a13 * a22);

    M->ey.x = M->ex.y;
    M->ey.y = det * (a11 * a33 - a13 * a13);
    M->ey.z = det * (a13 * a12 - a11 * a23);

    M->ez.x = M->ex.z;
    M->ez.y = M->ey.z;
    M->ez.z = det * (a11 * a22 - a12 * a12);
}

void b2Sweep::GetTransform(b2Transform* xf, float beta) const
{
    xf->p = (1.0f - beta) * c0 + beta * c;
    float angle = (1.0f - beta) * a0 + beta * a;
    xf->q.Set(angle);
    xf->p -= b2Mul(xf->q, localCenter);
}

void b2Sweep::Advance(float alpha)
{
    float beta = (alpha - alpha0) / (1.0f - alpha0);
    c0 += beta * (c - c0);
    a0 += beta * (a - a0);
    alpha0 = alpha;
}

void b2Sweep::Normalize()
{
    float d = b2_twoPi * floorf(a0 / b2_twoPi);
    a0 -= d;
    a -= d;
}

#pragma once
// The solver's value types: vectors, rotations, transforms, sweeps and the 3x3 matrix of the joint
// solvers. All 32-bit floats, passed and copied by value. Every operation computes in single
// precision in the order written, so equal inputs give equal bits on every run.

#include "Runtime/Physics2D/Solver/Common/b2Settings.h"

#include <cmath>

inline bool b2IsValid(float x)
{
    return std::isfinite(x);
}

// A point or vector. The default constructor leaves it uninitialised, as arrays of them are
// filled right after.
struct b2Vec2
{
    b2Vec2() {}
    constexpr b2Vec2(float xIn, float yIn) : x(xIn), y(yIn) {}

    void SetZero()
    {
        x = 0.0f;
        y = 0.0f;
    }
    void Set(float xIn, float yIn)
    {
        x = xIn;
        y = yIn;
    }

    b2Vec2 operator-() const { return b2Vec2(-x, -y); }
    void operator+=(const b2Vec2& v)
    {
        x += v.x;
        y += v.y;
    }
    void operator-=(const b2Vec2& v)
    {
        x -= v.x;
        y -= v.y;
    }
    void operator*=(float a)
    {
        x *= a;
        y *= a;
    }

    float Length() const { return sqrtf(x * x + y * y); }
    float LengthSquared() const { return x * x + y * y; }

    // Divides the vector by its length when that length is at least b2_epsilon; a shorter vector
    // is left unchanged. Returns the length it had.
    float Normalize()
    {
        float length = Length();
        if (length < b2_epsilon)
            return length;
        x = x / length;
        y = y / length;
        return length;
    }

    bool IsValid() const { return b2IsValid(x) && b2IsValid(y); }

    // The vector turned a quarter turn counter-clockwise: (-y, x).
    b2Vec2 Skew() const { return b2Vec2(-y, x); }

    float x, y;
};

constexpr b2Vec2 b2Vec2_zero(0.0f, 0.0f);

struct b2Vec3
{
    b2Vec3() {}
    constexpr b2Vec3(float xIn, float yIn, float zIn) : x(xIn), y(yIn), z(zIn) {}

    void SetZero()
    {
        x = 0.0f;
        y = 0.0f;
        z = 0.0f;
    }
    void Set(float xIn, float yIn, float zIn)
    {
        x = xIn;
        y = yIn;
        z = zIn;
    }
    b2Vec3 operator-() const { return b2Vec3(-x, -y, -z); }
    void operator+=(const b2Vec3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
    }
    void operator-=(const b2Vec3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
    }
    void operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
    }

    float x, y, z;
};

// Cramer's rule for the 2x2 matrix (a11 a12; a21 a22); a zero determinant gives zeros. Inline, as
// the joints solve one such system per joint and pass.
inline b2Vec2 b2SolveTwoByTwo(float a11, float a12, float a21, float a22, const b2Vec2& b)
{
    float det = a11 * a22 - a12 * a21;
    if (det != 0.0f)
        det = 1.0f / det;
    b2Vec2 x;
    x.x = det * (a22 * b.x - a12 * b.y);
    x.y = det * (a11 * b.y - a21 * b.x);
    return x;
}

// Two column vectors. The contact solver's two-point block and the joints' point constraints use
// it; like b2Mat33 it inverts no zero determinant, so a singular matrix yields zeros.
struct b2Mat22
{
    b2Mat22() {}
    constexpr b2Mat22(const b2Vec2& c1, const b2Vec2& c2) : ex(c1), ey(c2) {}

    void SetZero()
    {
        ex.SetZero();
        ey.SetZero();
    }
    b2Mat22 GetInverse() const;
    // The solution x of A·x = b by Cramer's rule.
    b2Vec2 Solve(const b2Vec2& b) const { return b2SolveTwoByTwo(ex.x, ey.x, ex.y, ey.y, b); }

    b2Vec2 ex, ey;
};

// Three column vectors; the upper-left 2x2 block is (ex.x, ey.x; ex.y, ey.y). The solvers use
// Cramer's rule and invert no zero determinant, so a singular system yields zeros.
struct b2Mat33
{
    b2Mat33() {}
    constexpr b2Mat33(const b2Vec3& c1, const b2Vec3& c2, const b2Vec3& c3) : ex(c1), ey(c2), ez(c3) {}

    void SetZero()
    {
        ex.SetZero();
        ey.SetZero();
        ez.SetZero();
    }

    b2Vec3 Solve33(const b2Vec3& b) const;
    // Uses the upper-left 2x2 block only.
    b2Vec2 Solve22(const b2Vec2& b) const { return b2SolveTwoByTwo(ex.x, ey.x, ex.y, ey.y, b); }
    // The inverse of the upper-left 2x2 block; the third column and row are zero.
    void GetInverse22(b2Mat33* M) const;
    // The inverse of the symmetric matrix; only the symmetric part of this one is read.
    void GetSymInverse33(b2Mat33* M) const;

    b2Vec3 ex, ey, ez;
};

// Sine and cosine of an angle; the identity is s = 0, c = 1.
struct b2Rot
{
    b2Rot() {}
    explicit b2Rot(float angle) { Set(angle); }

    // One sine-and-cosine evaluation.
    void Set(float angle) { sincosf(angle, &s, &c); }
    void SetIdentity()
    {
        s = 0.0f;
        c = 1.0f;
    }
    float GetAngle() const { return atan2f(s, c); }
    b2Vec2 GetXAxis() const { return b2Vec2(c, s); }
    b2Vec2 GetYAxis() const { return b2Vec2(-s, c); }

    float s, c;
};

// Maps a local point v to q·v + p.
struct b2Transform
{
    b2Transform() {}
    b2Transform(const b2Vec2& position, const b2Rot& rotation) : p(position), q(rotation) {}

    void SetIdentity()
    {
        p.SetZero();
        q.SetIdentity();
    }
    void Set(const b2Vec2& position, float angle)
    {
        p = position;
        q.Set(angle);
    }

    b2Vec2 p;
    b2Rot q;
};

// A body's motion over one step: the centre of mass in the body frame, the world centre and angle
// at the fraction alpha0 of the step (c0, a0) and at its end (c, a).
struct b2Sweep
{
    // The transform at fraction beta in [0, 1].
    void GetTransform(b2Transform* xf, float beta) const;
    // Moves the start to fraction alpha (alpha > alpha0).
    void Advance(float alpha);
    // Brings a0 into [0, 2π), moving a by the same amount.
    void Normalize();

    b2Vec2 localCenter;
    b2Vec2 c0, c;
    float a0, a;
    float alpha0;
};

inline float b2Dot(const b2Vec2& a, const b2Vec2& b)
{
    return a.x * b.x + a.y * b.y;
}
inline float b2Cross(const b2Vec2& a, const b2Vec2& b)
{
    return a.x * b.y - a.y * b.x;
}
inline b2Vec2 b2Cross(const b2Vec2& a, float s)
{
    return b2Vec2(s * a.y, -s * a.x);
}
inline b2Vec2 b2Cross(float s, const b2Vec2& a)
{
    return b2Vec2(-s * a.y, s * a.x);
}
inline b2Vec2 operator+(const b2Vec2& a, const b2Vec2& b)
{
    return b2Vec2(a.x + b.x, a.y + b.y);
}
inline b2Vec2 operator-(const b2Vec2& a, const b2Vec2& b)
{
    return b2Vec2(a.x - b.x, a.y - b.y);
}
inline b2Vec2 operator*(float s, const b2Vec2& a)
{
    return b2Vec2(s * a.x, s * a.y);
}
inline bool operator==(const b2Vec2& a, const b2Vec2& b)
{
    return a.x == b.x && a.y == b.y;
}
inline bool operator!=(const b2Vec2& a, const b2Vec2& b)
{
    return !(a == b);
}
inline float b2DistanceSquared(const b2Vec2& a, const b2Vec2& b)
{
    b2Vec2 c = a - b;
    return b2Dot(c, c);
}

inline b2Vec2 b2Mul(const b2Mat22& A, const b2Vec2& v)
{
    return b2Vec2(A.ex.x * v.x + A.ey.x * v.y, A.ex.y * v.x + A.ey.y * v.y);
}

inline b2Vec3 operator+(const b2Vec3& a, const b2Vec3& b)
{
    return b2Vec3(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline b2Vec3 operator-(const b2Vec3& a, const b2Vec3& b)
{
    return b2Vec3(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline b2Vec3 operator*(float s, const b2Vec3& a)
{
    return b2Vec3(s * a.x, s * a.y, s * a.z);
}
inline float b2Dot(const b2Vec3& a, const b2Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline b2Vec3 b2Cross(const b2Vec3& a, const b2Vec3& b)
{
    return b2Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline b2Vec3 b2Mul(const b2Mat33& A, const b2Vec3& v)
{
    return v.x * A.ex + v.y * A.ey + v.z * A.ez;
}
// The upper-left 2x2 block times v.
inline b2Vec2 b2Mul22(const b2Mat33& A, const b2Vec2& v)
{
    return b2Vec2(A.ex.x * v.x + A.ey.x * v.y, A.ex.y * v.x + A.ey.y * v.y);
}

// Rotating v by q: (c·x − s·y, s·x + c·y).
inline b2Vec2 b2Mul(const b2Rot& q, const b2Vec2& v)
{
    return b2Vec2(q.c * v.x - q.s * v.y, q.s * v.x + q.c * v.y);
}
// The inverse rotation: (c·x + s·y, −s·x + c·y).
inline b2Vec2 b2MulT(const b2Rot& q, const b2Vec2& v)
{
    return b2Vec2(q.c * v.x + q.s * v.y, -q.s * v.x + q.c * v.y);
}
// q·r: r first, then q.
inline b2Rot b2Mul(const b2Rot& q, const b2Rot& r)
{
    b2Rot qr;
    qr.s = q.s * r.c + q.c * r.s;
    qr.c = q.c * r.c - q.s * r.s;
    return qr;
}
// The inverse of q composed with r.
inline b2Rot b2MulT(const b2Rot& q, const b2Rot& r)
{
    b2Rot qr;
    qr.s = q.c * r.s - q.s * r.c;
    qr.c = q.c * r.c + q.s * r.s;
    return qr;
}
inline b2Vec2 b2Mul(const b2Transform& T, const b2Vec2& v)
{
    return b2Vec2((T.q.c * v.x - T.q.s * v.y) + T.p.x, (T.q.s * v.x + T.q.c * v.y) + T.p.y);
}
// The inverse transform of a point: the inverse rotation of (v − p).
inline b2Vec2 b2MulT(const b2Transform& T, const b2Vec2& v)
{
    float px = v.x - T.p.x;
    float py = v.y - T.p.y;
    return b2Vec2(T.q.c * px + T.q.s * py, -T.q.s * px + T.q.c * py);
}
// A·B: B first, then A.
inline b2Transform b2Mul(const b2Transform& A, const b2Transform& B)
{
    b2Transform C;
    C.q = b2Mul(A.q, B.q);
    C.p = b2Mul(A.q, B.p) + A.p;
    return C;
}
// inverse(A)·B: B's frame seen from A's.
inline b2Transform b2MulT(const b2Transform& A, const b2Transform& B)
{
    b2Transform C;
    C.q = b2MulT(A.q, B.q);
    C.p = b2MulT(A.q, B.p - A.p);
    return C;
}

inline b2Vec2 b2Abs(const b2Vec2& a)
{
    return b2Vec2(fabsf(a.x), fabsf(a.y));
}
inline b2Vec2 b2Min(const b2Vec2& a, const b2Vec2& b)
{
    return b2Vec2(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y);
}
inline b2Vec2 b2Max(const b2Vec2& a, const b2Vec2& b)
{
    return b2Vec2(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y);
}

template<typename T>
inline T b2Min(T a, T b)
{
    return a < b ? a : b;
}
template<typename T>
inline T b2Max(T a, T b)
{
    return a > b ? a : b;
}
template<typename T>
inline T b2Clamp(T a, T low, T high)
{
    return b2Max(low, b2Min(a, high));
}
template<typename T>
inline void b2Swap(T& a, T& b)
{
    T t = a;
    a = b;
    b = t;
}

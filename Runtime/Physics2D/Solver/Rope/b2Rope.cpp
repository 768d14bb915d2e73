#include "Runtime/Physics2D/Solver/Rope/b2Rope.h"

#include "Runtime/Physics2D/Solver/Common/b2Draw.h"

#include <cmath>

namespace
{
constexpr b2Color kRopeDrawColor(0.4f, 0.5f, 0.7f);

template<typename T>
T* AllocateRopeArray(int32_t count)
{
    return static_cast<T*>(b2Alloc(count * static_cast<int32_t>(sizeof(T))));
}

void FreeRopeArray(void* array)
{
    if (array != nullptr)
        b2Free(array);
}

// The signed turn from d1 to d2.
float TurnAngle(const b2Vec2& d1, const b2Vec2& d2)
{
    return atan2f(b2Cross(d1, d2), b2Dot(d1, d2));
}
} // namespace

b2Rope::b2Rope()
{
    m_count = 0;
    m_ps = nullptr;
    m_p0s = nullptr;
    m_vs = nullptr;
    m_ims = nullptr;
    m_Ls = nullptr;
    m_as = nullptr;
    m_gravity.SetZero();
    // Set only by Initialize.
    m_damping = 0.0f;
    m_k2 = 1.0f;
    m_k3 = 0.1f;
}

b2Rope::~b2Rope()
{
    Release();
}

void b2Rope::Release()
{
    FreeRopeArray(m_ps);
    FreeRopeArray(m_p0s);
    FreeRopeArray(m_vs);
    FreeRopeArray(m_ims);
    FreeRopeArray(m_Ls);
    FreeRopeArray(m_as);
    m_ps = nullptr;
    m_p0s = nullptr;
    m_vs = nullptr;
    m_ims = nullptr;
    m_Ls = nullptr;
    m_as = nullptr;
    m_count = 0;
}

void b2Rope::Initialize(const b2RopeDef* def)
{
    // A second initialisation replaces the first rope instead of leaking it.
    Release();

    // Below 3 particles the rest-angle array would have no size or a negative one.
    if (def->count < 3 || def->vertices == nullptr || def->masses == nullptr)
        return;

    m_count = def->count;
    m_ps = AllocateRopeArray<b2Vec2>(m_count);
    m_p0s = AllocateRopeArray<b2Vec2>(m_count);
    m_vs = AllocateRopeArray<b2Vec2>(m_count);
    m_ims = AllocateRopeArray<float>(m_count);

    for (int32_t i = 0; i < m_count; ++i)
    {
        m_ps[i] = def->vertices[i];
        m_p0s[i] = def->vertices[i];
        m_vs[i].SetZero();
        float m = def->masses[i];
        m_ims[i] = m > 0.0f ? 1.0f / m : 0.0f;
    }

    int32_t count2 = m_count - 1;
    int32_t count3 = m_count - 2;
    m_Ls = AllocateRopeArray<float>(count2);
    m_as = AllocateRopeArray<float>(count3);

    for (int32_t i = 0; i < count2; ++i)
    {
        b2Vec2 p1 = m_ps[i];
        b2Vec2 p2 = m_ps[i + 1];
        m_Ls[i] = (p1 - p2).Length();
    }

    for (int32_t i = 0; i < count3; ++i)
    {
        b2Vec2 p1 = m_ps[i];
        b2Vec2 p2 = m_ps[i + 1];
        b2Vec2 p3 = m_ps[i + 2];
        m_as[i] = TurnAngle(p2 - p1, p3 - p2);
    }

    m_gravity = def->gravity;
    m_damping = def->damping;
    m_k2 = def->k2;
    m_k3 = def->k3;
}

void b2Rope::Step(float h, int32_t iterations)
{
    if (h == 0.0f)
        return;

    float d = expf(-h * m_damping);

    for (int32_t i = 0; i < m_count; ++i)
    {
        m_p0s[i] = m_ps[i];
        if (m_ims[i] > 0.0f)
            m_vs[i] += h * m_gravity;
        m_vs[i] *= d;
        m_ps[i] += h * m_vs[i];
    }

    for (int32_t i = 0; i < iterations; ++i)
    {
        SolveStretch();
        SolveBend();
        SolveStretch();
    }

    float inv_h = 1.0f / h;
    for (int32_t i = 0; i < m_count; ++i)
        m_vs[i] = inv_h * (m_ps[i] - m_p0s[i]);
}

void b2Rope::SolveStretch()
{
    int32_t count2 = m_count - 1;
    for (int32_t i = 0; i < count2; ++i)
    {
        b2Vec2 p1 = m_ps[i];
        b2Vec2 p2 = m_ps[i + 1];

        b2Vec2 d = p2 - p1;
        float L = d.Normalize();
        if (L < b2_epsilon)
            L = 0.0f;

        float im1 = m_ims[i];
        float im2 = m_ims[i + 1];
        if (im1 + im2 == 0.0f)
            continue;

        float s1 = im1 / (im1 + im2);
        float s2 = im2 / (im1 + im2);

        p1 -= m_k2 * s1 * (m_Ls[i] - L) * d;
        p2 += m_k2 * s2 * (m_Ls[i] - L) * d;

        m_ps[i] = p1;
        m_ps[i + 1] = p2;
    }
}

void b2Rope::SolveBend()
{
    if (m_count < 3)
        return;

    int32_t count3 = m_count - 2;
    for (int32_t i = 0; i < count3; ++i)
    {
        b2Vec2 p1 = m_ps[i];
        b2Vec2 p2 = m_ps[i + 1];
        b2Vec2 p3 = m_ps[i + 2];

        float m1 = m_ims[i];
        float m2 = m_ims[i + 1];
        float m3 = m_ims[i + 2];

        b2Vec2 d1 = p2 - p1;
        b2Vec2 d2 = p3 - p2;

        float L1sqr = d1.LengthSquared();
        float L2sqr = d2.LengthSquared();
        if (L1sqr * L2sqr == 0.0f)
            continue;

        float angle = TurnAngle(d1, d2);

        b2Vec2 Jd1 = (-1.0f / L1sqr) * d1.Skew();
        b2Vec2 Jd2 = (1.0f / L2sqr) * d2.Skew();

        b2Vec2 J1 = -Jd1;
        b2Vec2 J2 = Jd1 - Jd2;
        b2Vec2 J3 = Jd2;

        float mass = m1 * b2Dot(J1, J1) + m2 * b2Dot(J2, J2) + m3 * b2Dot(J3, J3);
        if (mass == 0.0f)
            continue;
        mass = 1.0f / mass;

        // The error is taken the short way round. A rest angle that is not a number has no error to
        // correct; one so far out that whole turns no longer change a float is wrapped at once, as
        // turning one turn at a time would never get there.
        float C = angle - m_as[i];
        if (!b2IsValid(C))
            continue;
        if (fabsf(C) > 4.0f * b2_twoPi)
            C = remainderf(C, b2_twoPi);
        while (C > b2_pi)
        {
            angle -= b2_twoPi;
            C = angle - m_as[i];
        }
        while (C < -b2_pi)
        {
            angle += b2_twoPi;
            C = angle - m_as[i];
        }

        float impulse = -m_k3 * mass * C;

        p1 += (m1 * impulse) * J1;
        p2 += (m2 * impulse) * J2;
        p3 += (m3 * impulse) * J3;

        m_ps[i] = p1;
        m_ps[i + 1] = p2;
        m_ps[i + 2] = p3;
    }
}

void b2Rope::SetAngle(float angle)
{
    int32_t count3 = m_count - 2;
    for (int32_t i = 0; i < count3; ++i)
        m_as[i] = angle;
}

void b2Rope::Draw(b2Draw* draw) const
{
    for (int32_t i = 0; i < m_count - 1; ++i)
        draw->DrawSegment(m_ps[i], m_ps[i + 1], kRopeDrawColor);
}

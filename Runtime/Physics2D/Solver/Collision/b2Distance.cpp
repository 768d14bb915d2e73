#include "Runtime/Physics2D/Solver/Collision/b2Distance.h"

#include "Runtime/Physics2D/Solver/Collision/b2CapsuleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2ChainShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2CircleShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2EdgeShape.h"
#include "Runtime/Physics2D/Solver/Collision/b2PolygonShape.h"

constinit int32_t b2_gjkCalls = 0;
constinit int32_t b2_gjkIters = 0;
constinit int32_t b2_gjkMaxIters = 0;

void b2DistanceProxy::Set(const b2Shape* shape, int32_t index)
{
    switch (shape->GetType())
    {
    case b2Shape::e_circle:
    {
        const b2CircleShape* circle = static_cast<const b2CircleShape*>(shape);
        m_vertices = &circle->m_p;
        m_count = 1;
        m_radius = circle->m_radius;
        break;
    }

    case b2Shape::e_polygon:
    {
        const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(shape);
        m_vertices = polygon->m_vertices;
        m_count = polygon->m_count;
        m_radius = polygon->m_radius;
        break;
    }

    case b2Shape::e_chain:
    {
        const b2ChainShape* chain = static_cast<const b2ChainShape*>(shape);
        int32_t next = index + 1 < chain->m_count ? index + 1 : 0;
        SetSegment(chain->m_vertices[index], chain->m_vertices[next], chain->m_radius);
        break;
    }

    case b2Shape::e_edge:
    {
        const b2EdgeShape* edge = static_cast<const b2EdgeShape*>(shape);
        SetSegment(edge->m_vertex1, edge->m_vertex2, edge->m_radius);
        break;
    }

    case b2Shape::e_capsule:
    {
        const b2CapsuleShape* capsule = static_cast<const b2CapsuleShape*>(shape);
        SetSegment(capsule->m_vertex1, capsule->m_vertex2, capsule->m_radius);
        break;
    }

    default:
        m_vertices = nullptr;
        m_count = 0;
        m_radius = 0.0f;
        break;
    }
}

void b2DistanceProxy::SetSegment(const b2Vec2& v1, const b2Vec2& v2, float radius)
{
    m_buffer[0] = v1;
    m_buffer[1] = v2;
    m_vertices = m_buffer;
    m_count = 2;
    m_radius = radius;
}

b2DistanceProxy::b2DistanceProxy(const b2DistanceProxy& other)
{
    *this = other;
}

b2DistanceProxy& b2DistanceProxy::operator=(const b2DistanceProxy& other)
{
    m_buffer[0] = other.m_buffer[0];
    m_buffer[1] = other.m_buffer[1];
    // Points held in the proxy's own buffer move with the copy.
    m_vertices = other.m_vertices == other.m_buffer ? m_buffer : other.m_vertices;
    m_count = other.m_count;
    m_radius = other.m_radius;
    return *this;
}

int32_t b2DistanceProxy::GetSupport(const b2Vec2& d) const
{
    int32_t bestIndex = 0;
    float bestValue = b2Dot(m_vertices[0], d);
    for (int32_t i = 1; i < m_count; ++i)
    {
        float value = b2Dot(m_vertices[i], d);
        if (value > bestValue)
        {
            bestIndex = i;
            bestValue = value;
        }
    }
    return bestIndex;
}

namespace
{
struct b2SimplexVertex
{
    // Support point of proxy A, world.
    b2Vec2 wA;
    // Support point of proxy B, world.
    b2Vec2 wB;
    // wB − wA.
    b2Vec2 w;
    // Barycentric weight of the closest point.
    float a;
    int32_t indexA;
    int32_t indexB;
};

struct b2Simplex
{
    void ReadCache(const b2SimplexCache* cache, const b2DistanceProxy* proxyA, const b2Transform& transformA,
                   const b2DistanceProxy* proxyB, const b2Transform& transformB);
    void WriteCache(b2SimplexCache* cache) const;
    b2Vec2 GetSearchDirection() const;
    void GetWitnessPoints(b2Vec2* pA, b2Vec2* pB) const;
    float GetMetric() const;
    void Solve2();
    void Solve3();

    b2SimplexVertex m_v[3];
    int32_t m_count;
};

void SetSimplexVertex(b2SimplexVertex* v, int32_t indexA, int32_t indexB, const b2DistanceProxy* proxyA,
                      const b2Transform& transformA, const b2DistanceProxy* proxyB, const b2Transform& transformB)
{
    v->indexA = indexA;
    v->indexB = indexB;
    v->wA = b2Mul(transformA, proxyA->GetVertex(indexA));
    v->wB = b2Mul(transformB, proxyB->GetVertex(indexB));
    v->w = v->wB - v->wA;
    v->a = 0.0f;
}

void b2Simplex::ReadCache(const b2SimplexCache* cache, const b2DistanceProxy* proxyA, const b2Transform& transformA,
                          const b2DistanceProxy* proxyB, const b2Transform& transformB)
{
    // A cache from elsewhere (a script's query) may name vertices these proxies do not have.
    bool usable = cache->count <= 3;
    for (int32_t i = 0; usable && i < cache->count; ++i)
        usable = cache->indexA[i] < proxyA->m_count && cache->indexB[i] < proxyB->m_count;

    m_count = usable ? cache->count : 0;
    for (int32_t i = 0; i < m_count; ++i)
        SetSimplexVertex(m_v + i, cache->indexA[i], cache->indexB[i], proxyA, transformA, proxyB, transformB);

    // A simplex whose shape changed much since it was cached starts over.
    if (m_count > 1)
    {
        float metric1 = cache->metric;
        float metric2 = GetMetric();
        if (metric2 < 0.5f * metric1 || 2.0f * metric1 < metric2 || metric2 < b2_epsilon)
            m_count = 0;
    }

    if (m_count == 0)
    {
        SetSimplexVertex(m_v, 0, 0, proxyA, transformA, proxyB, transformB);
        m_v[0].a = 1.0f;
        m_count = 1;
    }
}

void b2Simplex::WriteCache(b2SimplexCache* cache) const
{
    cache->metric = GetMetric();
    cache->count = static_cast<uint16_t>(m_count);
    for (int32_t i = 0; i < m_count; ++i)
    {
        cache->indexA[i] = static_cast<uint8_t>(m_v[i].indexA);
        cache->indexB[i] = static_cast<uint8_t>(m_v[i].indexB);
    }
}

b2Vec2 b2Simplex::GetSearchDirection() const
{
    if (m_count == 1)
        return -m_v[0].w;
    b2Vec2 e12 = m_v[1].w - m_v[0].w;
    float sign = b2Cross(e12, -m_v[0].w);
    // Towards the origin: the left normal when the origin lies left of the segment.
    if (sign > 0.0f)
        return b2Vec2(-e12.y, e12.x);
    return b2Vec2(e12.y, -e12.x);
}

void b2Simplex::GetWitnessPoints(b2Vec2* pA, b2Vec2* pB) const
{
    switch (m_count)
    {
    case 1:
        *pA = m_v[0].wA;
        *pB = m_v[0].wB;
        break;
    case 2:
        *pA = m_v[0].a * m_v[0].wA + m_v[1].a * m_v[1].wA;
        *pB = m_v[0].a * m_v[0].wB + m_v[1].a * m_v[1].wB;
        break;
    case 3:
        *pA = m_v[0].a * m_v[0].wA + m_v[1].a * m_v[1].wA + m_v[2].a * m_v[2].wA;
        *pB = *pA;
        break;
    default:
        pA->SetZero();
        pB->SetZero();
        break;
    }
}

float b2Simplex::GetMetric() const
{
    switch (m_count)
    {
    case 2:
        return (m_v[1].w - m_v[0].w).Length();
    case 3:
        return b2Cross(m_v[1].w - m_v[0].w, m_v[2].w - m_v[0].w);
    default:
        return 0.0f;
    }
}

// The closest point of the segment w1–w2 to the origin, by barycentric coordinates.
void b2Simplex::Solve2()
{
    b2Vec2 w1 = m_v[0].w;
    b2Vec2 w2 = m_v[1].w;
    b2Vec2 e12 = w2 - w1;

    float d12_2 = -b2Dot(w1, e12);
    if (d12_2 <= 0.0f)
    {
        // w1's region.
        m_v[0].a = 1.0f;
        m_count = 1;
        return;
    }

    float d12_1 = b2Dot(w2, e12);
    if (d12_1 <= 0.0f)
    {
        // w2's region.
        m_v[1].a = 1.0f;
        m_count = 1;
        m_v[0] = m_v[1];
        return;
    }

    float denominator = d12_1 + d12_2;
    m_v[0].a = d12_1 / denominator;
    m_v[1].a = d12_2 / denominator;
    m_count = 2;
}

// The closest point of the triangle w1–w2–w3 to the origin: the vertex, edge or interior region
// it falls in, tested in a fixed order.
void b2Simplex::Solve3()
{
    b2Vec2 w1 = m_v[0].w;
    b2Vec2 w2 = m_v[1].w;
    b2Vec2 w3 = m_v[2].w;

    b2Vec2 e12 = w2 - w1;
    float d12_1 = b2Dot(w2, e12);
    float d12_2 = -b2Dot(w1, e12);

    b2Vec2 e13 = w3 - w1;
    float d13_1 = b2Dot(w3, e13);
    float d13_2 = -b2Dot(w1, e13);

    b2Vec2 e23 = w3 - w2;
    float d23_1 = b2Dot(w3, e23);
    float d23_2 = -b2Dot(w2, e23);

    float n123 = b2Cross(e12, e13);
    float d123_1 = n123 * b2Cross(w2, w3);
    float d123_2 = n123 * b2Cross(w3, w1);
    float d123_3 = n123 * b2Cross(w1, w2);

    if (d12_2 <= 0.0f && d13_2 <= 0.0f)
    {
        m_v[0].a = 1.0f;
        m_count = 1;
        return;
    }

    if (d12_1 > 0.0f && d12_2 > 0.0f && d123_3 <= 0.0f)
    {
        float denominator = d12_1 + d12_2;
        m_v[0].a = d12_1 / denominator;
        m_v[1].a = d12_2 / denominator;
        m_count = 2;
        return;
    }

    if (d13_1 > 0.0f && d13_2 > 0.0f && d123_2 <= 0.0f)
    {
        float denominator = d13_1 + d13_2;
        m_v[0].a = d13_1 / denominator;
        m_v[2].a = d13_2 / denominator;
        m_count = 2;
        m_v[1] = m_v[2];
        return;
    }

    if (d12_1 <= 0.0f && d23_2 <= 0.0f)
    {
        m_v[1].a = 1.0f;
        m_count = 1;
        m_v[0] = m_v[1];
        return;
    }

    if (d13_1 <= 0.0f && d23_1 <= 0.0f)
    {
        m_v[2].a = 1.0f;
        m_count = 1;
        m_v[0] = m_v[2];
        return;
    }

    if (d23_1 > 0.0f && d23_2 > 0.0f && d123_1 <= 0.0f)
    {
        float denominator = d23_1 + d23_2;
        m_v[1].a = d23_1 / denominator;
        m_v[2].a = d23_2 / denominator;
        m_count = 2;
        m_v[0] = m_v[1];
        m_v[1] = m_v[2];
        return;
    }

    float denominator = d123_1 + d123_2 + d123_3;
    m_v[0].a = d123_1 / denominator;
    m_v[1].a = d123_2 / denominator;
    m_v[2].a = d123_3 / denominator;
    m_count = 3;
}

// GJK gives up after this many support evaluations.
constexpr int32_t kMaxDistanceIterations = 20;
} // namespace

void b2Distance(b2DistanceOutput* output, b2SimplexCache* cache, const b2DistanceInput* input)
{
    ++b2_gjkCalls;

    const b2DistanceProxy* proxyA = &input->proxyA;
    const b2DistanceProxy* proxyB = &input->proxyB;
    b2Transform transformA = input->transformA;
    b2Transform transformB = input->transformB;

    b2Simplex simplex;
    simplex.ReadCache(cache, proxyA, transformA, proxyB, transformB);

    int32_t saveA[3], saveB[3];
    int32_t iter = 0;
    while (iter < kMaxDistanceIterations)
    {
        int32_t saveCount = simplex.m_count;
        for (int32_t i = 0; i < saveCount; ++i)
        {
            saveA[i] = simplex.m_v[i].indexA;
            saveB[i] = simplex.m_v[i].indexB;
        }

        if (simplex.m_count == 2)
            simplex.Solve2();
        else if (simplex.m_count == 3)
            simplex.Solve3();

        // The origin lies inside the triangle: the shapes overlap.
        if (simplex.m_count == 3)
            break;

        b2Vec2 d = simplex.GetSearchDirection();
        // The origin is on the simplex; no direction tells which way to grow it.
        if (d.LengthSquared() < b2_epsilonSquared)
            break;

        b2SimplexVertex* vertex = simplex.m_v + simplex.m_count;
        vertex->indexA = proxyA->GetSupport(b2MulT(transformA.q, -d));
        vertex->wA = b2Mul(transformA, proxyA->GetVertex(vertex->indexA));
        vertex->indexB = proxyB->GetSupport(b2MulT(transformB.q, d));
        vertex->wB = b2Mul(transformB, proxyB->GetVertex(vertex->indexB));
        vertex->w = vertex->wB - vertex->wA;

        ++iter;
        ++b2_gjkIters;

        // A support point seen before: no progress is possible.
        bool duplicate = false;
        for (int32_t i = 0; i < saveCount; ++i)
        {
            if (vertex->indexA == saveA[i] && vertex->indexB == saveB[i])
            {
                duplicate = true;
                break;
            }
        }
        if (duplicate)
            break;

        ++simplex.m_count;
    }

    b2_gjkMaxIters = b2Max(b2_gjkMaxIters, iter);

    simplex.GetWitnessPoints(&output->pointA, &output->pointB);
    output->distance = (output->pointB - output->pointA).Length();
    output->iterations = iter;

    simplex.WriteCache(cache);

    if (input->useRadii)
    {
        float rA = proxyA->m_radius;
        float rB = proxyB->m_radius;
        if (output->distance > rA + rB && output->distance > b2_epsilon)
        {
            // The core points move onto the surfaces.
            output->distance -= rA + rB;
            b2Vec2 normal = output->pointB - output->pointA;
            normal.Normalize();
            output->pointA += rA * normal;
            output->pointB -= rB * normal;
        }
        else
        {
            // The shapes overlap: both points at the middle.
            b2Vec2 p = 0.5f * (output->pointA + output->pointB);
            output->pointA = p;
            output->pointB = p;
            output->distance = 0.0f;
        }
    }
}

bool b2TestOverlap(const b2Shape* shapeA, int32_t indexA, const b2Shape* shapeB, int32_t indexB,
                   const b2Transform& xfA, const b2Transform& xfB)
{
    b2DistanceInput input;
    input.proxyA.Set(shapeA, indexA);
    input.proxyB.Set(shapeB, indexB);
    input.transformA = xfA;
    input.transformB = xfB;
    input.useRadii = true;

    b2SimplexCache cache;
    cache.count = 0;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    return output.distance < 10.0f * b2_epsilon;
}

#include "Runtime/Physics2D/Solver/Collision/b2Collision.h"

void b2WorldManifold::Initialize(const b2Manifold* manifold, const b2Transform& xfA, float radiusA,
                                 const b2Transform& xfB, float radiusB)
{
    if (manifold->pointCount == 0)
        return;

    switch (manifold->type)
    {
    case b2Manifold::e_circles:
    {
        normal.Set(1.0f, 0.0f);
        b2Vec2 pointA = b2Mul(xfA, manifold->localPoint);
        b2Vec2 pointB = b2Mul(xfB, manifold->points[0].localPoint);
        if (b2DistanceSquared(pointA, pointB) > b2_epsilonSquared)
        {
            normal = pointB - pointA;
            normal.Normalize();
        }
        b2Vec2 cA = pointA + radiusA * normal;
        b2Vec2 cB = pointB - radiusB * normal;
        points[0] = 0.5f * (cA + cB);
        separations[0] = b2Dot(cB - cA, normal);
        break;
    }

    case b2Manifold::e_faceA:
    {
        normal = b2Mul(xfA.q, manifold->localNormal);
        b2Vec2 planePoint = b2Mul(xfA, manifold->localPoint);
        for (int32_t i = 0; i < manifold->pointCount; ++i)
        {
            b2Vec2 clipPoint = b2Mul(xfB, manifold->points[i].localPoint);
            b2Vec2 cA = clipPoint + (radiusA - b2Dot(clipPoint - planePoint, normal)) * normal;
            b2Vec2 cB = clipPoint - radiusB * normal;
            points[i] = 0.5f * (cA + cB);
            separations[i] = b2Dot(cB - cA, normal);
        }
        break;
    }

    case b2Manifold::e_faceB:
    {
        normal = b2Mul(xfB.q, manifold->localNormal);
        b2Vec2 planePoint = b2Mul(xfB, manifold->localPoint);
        for (int32_t i = 0; i < manifold->pointCount; ++i)
        {
            b2Vec2 clipPoint = b2Mul(xfA, manifold->points[i].localPoint);
            b2Vec2 cB = clipPoint + (radiusB - b2Dot(clipPoint - planePoint, normal)) * normal;
            b2Vec2 cA = clipPoint - radiusA * normal;
            points[i] = 0.5f * (cA + cB);
            separations[i] = b2Dot(cA - cB, normal);
        }
        // The normal points from A to B.
        normal = -normal;
        break;
    }

    default:
        break;
    }
}

void b2GetPointStates(b2PointState state1[b2_maxManifoldPoints], b2PointState state2[b2_maxManifoldPoints],
                      const b2Manifold* manifold1, const b2Manifold* manifold2)
{
    for (int32_t i = 0; i < b2_maxManifoldPoints; ++i)
    {
        state1[i] = b2_nullState;
        state2[i] = b2_nullState;
    }

    for (int32_t i = 0; i < manifold1->pointCount; ++i)
    {
        uint32_t key = manifold1->points[i].id.GetKey();
        state1[i] = b2_removeState;
        for (int32_t j = 0; j < manifold2->pointCount; ++j)
        {
            if (manifold2->points[j].id.GetKey() == key)
            {
                state1[i] = b2_persistState;
                break;
            }
        }
    }

    for (int32_t i = 0; i < manifold2->pointCount; ++i)
    {
        uint32_t key = manifold2->points[i].id.GetKey();
        state2[i] = b2_addState;
        for (int32_t j = 0; j < manifold1->pointCount; ++j)
        {
            if (manifold1->points[j].id.GetKey() == key)
            {
                state2[i] = b2_persistState;
                break;
            }
        }
    }
}

bool b2AABB::RayCast(b2RayCastOutput* output, const b2RayCastInput& input) const
{
    float tmin = -b2_maxFloat;
    float tmax = b2_maxFloat;

    b2Vec2 p = input.p1;
    b2Vec2 d = input.p2 - input.p1;
    b2Vec2 absD = b2Abs(d);
    const float pAxes[2] = {p.x, p.y};
    const float dAxes[2] = {d.x, d.y};
    const float absAxes[2] = {absD.x, absD.y};
    const float lowerAxes[2] = {lowerBound.x, lowerBound.y};
    const float upperAxes[2] = {upperBound.x, upperBound.y};
    float normalAxes[2] = {0.0f, 0.0f};

    for (int32_t i = 0; i < 2; ++i)
    {
        if (absAxes[i] < b2_epsilon)
        {
            // Parallel to this slab: a miss unless the ray runs inside it.
            if (pAxes[i] < lowerAxes[i] || upperAxes[i] < pAxes[i])
                return false;
        }
        else
        {
            float t1 = (lowerAxes[i] - pAxes[i]) / dAxes[i];
            float t2 = (upperAxes[i] - pAxes[i]) / dAxes[i];
            float s = -1.0f;
            if (t1 > t2)
            {
                b2Swap(t1, t2);
                s = 1.0f;
            }
            if (t1 > tmin)
            {
                normalAxes[0] = 0.0f;
                normalAxes[1] = 0.0f;
                normalAxes[i] = s;
                tmin = t1;
            }
            tmax = b2Min(tmax, t2);
            if (tmin > tmax)
                return false;
        }
    }

    if (tmin < 0.0f || input.maxFraction < tmin)
        return false;
    output->fraction = tmin;
    output->normal.Set(normalAxes[0], normalAxes[1]);
    return true;
}

int32_t b2ClipSegmentToLine(b2ClipVertex vOut[2], const b2ClipVertex vIn[2], const b2Vec2& normal, float offset,
                            int32_t vertexIndexA)
{
    int32_t count = 0;
    float distance0 = b2Dot(normal, vIn[0].v) - offset;
    float distance1 = b2Dot(normal, vIn[1].v) - offset;

    if (distance0 <= 0.0f)
        vOut[count++] = vIn[0];
    if (distance1 <= 0.0f)
        vOut[count++] = vIn[1];

    // The points lie on opposite sides: the crossing point joins them.
    if (distance0 * distance1 < 0.0f)
    {
        float interp = distance0 / (distance0 - distance1);
        vOut[count].v = vIn[0].v + interp * (vIn[1].v - vIn[0].v);
        vOut[count].id.cf.indexA = static_cast<uint8_t>(vertexIndexA);
        vOut[count].id.cf.indexB = vIn[0].id.cf.indexB;
        vOut[count].id.cf.typeA = b2ContactFeature::e_vertex;
        vOut[count].id.cf.typeB = b2ContactFeature::e_face;
        ++count;
    }
    return count;
}

b2Vec2 b2ClosestPointOnSegment(const b2Vec2& p, const b2Vec2& a, const b2Vec2& b)
{
    b2Vec2 e = b - a;
    float ee = b2Dot(e, e);
    if (ee < b2_epsilonSquared)
        return a;
    float t = b2Dot(p - a, e) / ee;
    t = b2Clamp(t, 0.0f, 1.0f);
    return a + t * e;
}

bool b2TestSegment(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& s1, const b2Vec2& s2)
{
    const float k_slop = 100.0f * b2_epsilon;
    b2Vec2 s = input.p1;
    b2Vec2 d = input.p2 - s;
    b2Vec2 e = s2 - s1;
    b2Vec2 n(e.y, -e.x);

    float denom = -b2Dot(d, n);
    // Rays from behind and parallel rays miss.
    if (!(denom > k_slop))
        return false;

    b2Vec2 b = s - s1;
    float a = b2Dot(b, n);
    if (0.0f <= a && a <= input.maxFraction * denom)
    {
        float mu = d.y * b.x - d.x * b.y;
        if (-k_slop * denom <= mu && mu <= (1.0f + k_slop) * denom)
        {
            output->fraction = a / denom;
            n.Normalize();
            output->normal = n;
            return true;
        }
    }
    return false;
}

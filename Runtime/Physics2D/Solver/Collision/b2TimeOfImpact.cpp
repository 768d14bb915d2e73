#include "Runtime/Physics2D/Solver/Collision/b2TimeOfImpact.h"

#include "Runtime/Physics2D/Solver/Common/b2Timer.h"

constinit int32_t b2_toiCalls = 0;
constinit int32_t b2_toiIters = 0;
constinit int32_t b2_toiMaxIters = 0;
constinit int32_t b2_toiRootIters = 0;
constinit int32_t b2_toiMaxRootIters = 0;
constinit float b2_toiTime = 0.0f;
constinit float b2_toiMaxTime = 0.0f;

namespace
{
// The fixed slop 0.005 and the distance it keeps between the shapes: three slops inside their
// summed radii, at least one slop, with a quarter slop either way counted as there.
constexpr float kToiTargetInset = 0.015f;
constexpr float kToiMinimumTarget = 0.005f;
constexpr float kToiTolerance = 0.00125f;
constexpr int32_t kToiMaxIterations = 20;
constexpr int32_t kToiMaxPushBackIterations = b2_maxPolygonVertices;
constexpr int32_t kToiMaxRootIterations = 50;

// The separation of the two shapes along one axis, as a function of time: from two points, or
// from a face of one shape and a point of the other.
struct b2SeparationFunction
{
    enum Type
    {
        e_points = 0,
        e_faceA = 1,
        e_faceB = 2
    };

    void Initialize(const b2SimplexCache* cache, const b2DistanceProxy* proxyA, const b2Sweep& sweepA,
                    const b2DistanceProxy* proxyB, const b2Sweep& sweepB, float t1);
    // The deepest points along the axis at time t and their separation.
    float FindMinSeparation(int32_t* indexA, int32_t* indexB, float t) const;
    // The separation of the given points at time t.
    float Evaluate(int32_t indexA, int32_t indexB, float t) const;

    const b2DistanceProxy* m_proxyA;
    const b2DistanceProxy* m_proxyB;
    b2Sweep m_sweepA, m_sweepB;
    Type m_type;
    b2Vec2 m_localPoint;
    b2Vec2 m_axis;
};

void b2SeparationFunction::Initialize(const b2SimplexCache* cache, const b2DistanceProxy* proxyA,
                                      const b2Sweep& sweepA, const b2DistanceProxy* proxyB, const b2Sweep& sweepB,
                                      float t1)
{
    m_proxyA = proxyA;
    m_proxyB = proxyB;
    m_sweepA = sweepA;
    m_sweepB = sweepB;

    b2Transform xfA, xfB;
    m_sweepA.GetTransform(&xfA, t1);
    m_sweepB.GetTransform(&xfB, t1);

    if (cache->count == 1)
    {
        m_type = e_points;
        b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(cache->indexA[0]));
        b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(cache->indexB[0]));
        m_localPoint.SetZero();
        m_axis = pointB - pointA;
        m_axis.Normalize();
        return;
    }

    if (cache->indexA[0] == cache->indexA[1])
    {
        // Two points on B, one on A: a face of B.
        m_type = e_faceB;
        b2Vec2 localPointB1 = proxyB->GetVertex(cache->indexB[0]);
        b2Vec2 localPointB2 = proxyB->GetVertex(cache->indexB[1]);
        b2Vec2 e = localPointB2 - localPointB1;
        m_axis.Set(e.y, -e.x);
        m_axis.Normalize();
        b2Vec2 normal = b2Mul(xfB.q, m_axis);
        m_localPoint = 0.5f * (localPointB1 + localPointB2);
        b2Vec2 pointB = b2Mul(xfB, m_localPoint);
        b2Vec2 pointA = b2Mul(xfA, proxyA->GetVertex(cache->indexA[0]));
        if (b2Dot(pointA - pointB, normal) < 0.0f)
            m_axis = -m_axis;
        return;
    }

    // Two points on A: a face of A.
    m_type = e_faceA;
    b2Vec2 localPointA1 = m_proxyA->GetVertex(cache->indexA[0]);
    b2Vec2 localPointA2 = m_proxyA->GetVertex(cache->indexA[1]);
    b2Vec2 e = localPointA2 - localPointA1;
    m_axis.Set(e.y, -e.x);
    m_axis.Normalize();
    b2Vec2 normal = b2Mul(xfA.q, m_axis);
    m_localPoint = 0.5f * (localPointA1 + localPointA2);
    b2Vec2 pointA = b2Mul(xfA, m_localPoint);
    b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(cache->indexB[0]));
    if (b2Dot(pointB - pointA, normal) < 0.0f)
        m_axis = -m_axis;
}

float b2SeparationFunction::FindMinSeparation(int32_t* indexA, int32_t* indexB, float t) const
{
    b2Transform xfA, xfB;
    m_sweepA.GetTransform(&xfA, t);
    m_sweepB.GetTransform(&xfB, t);

    // The deepest point of each shape that has no face in the function, along the axis.
    *indexA = -1;
    *indexB = -1;
    switch (m_type)
    {
    case e_points:
        *indexA = m_proxyA->GetSupport(b2MulT(xfA.q, m_axis));
        *indexB = m_proxyB->GetSupport(b2MulT(xfB.q, -m_axis));
        break;
    case e_faceA:
        *indexB = m_proxyB->GetSupport(b2MulT(xfB.q, -b2Mul(xfA.q, m_axis)));
        break;
    case e_faceB:
        *indexA = m_proxyA->GetSupport(b2MulT(xfA.q, -b2Mul(xfB.q, m_axis)));
        break;
    }
    return Evaluate(*indexA, *indexB, t);
}

float b2SeparationFunction::Evaluate(int32_t indexA, int32_t indexB, float t) const
{
    b2Transform xfA, xfB;
    m_sweepA.GetTransform(&xfA, t);
    m_sweepB.GetTransform(&xfB, t);

    switch (m_type)
    {
    case e_points:
    {
        b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(indexA));
        b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(indexB));
        return b2Dot(pointB - pointA, m_axis);
    }

    case e_faceA:
    {
        b2Vec2 normal = b2Mul(xfA.q, m_axis);
        b2Vec2 pointA = b2Mul(xfA, m_localPoint);
        b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(indexB));
        return b2Dot(pointB - pointA, normal);
    }

    case e_faceB:
    {
        b2Vec2 normal = b2Mul(xfB.q, m_axis);
        b2Vec2 pointB = b2Mul(xfB, m_localPoint);
        b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(indexA));
        return b2Dot(pointA - pointB, normal);
    }
    }
    return 0.0f;
}
} // namespace

void b2TimeOfImpact(b2TOIOutput* output, const b2TOIInput* input)
{
    b2Timer timer;
    ++b2_toiCalls;

    output->state = b2TOIOutput::e_unknown;
    output->t = input->tMax;

    const b2DistanceProxy* proxyA = &input->proxyA;
    const b2DistanceProxy* proxyB = &input->proxyB;

    b2Sweep sweepA = input->sweepA;
    b2Sweep sweepB = input->sweepB;
    // Large angles would cost the rotations their precision.
    sweepA.Normalize();
    sweepB.Normalize();

    float tMax = input->tMax;
    float totalRadius = proxyA->m_radius + proxyB->m_radius;
    float target = b2Max(kToiMinimumTarget, totalRadius - kToiTargetInset);
    float tolerance = kToiTolerance;

    float t1 = 0.0f;
    int32_t iter = 0;

    // The simplex of each distance call warm-starts the next.
    b2SimplexCache cache;
    cache.count = 0;
    b2DistanceInput distanceInput;
    distanceInput.proxyA = input->proxyA;
    distanceInput.proxyB = input->proxyB;
    distanceInput.useRadii = false;

    // Advance t1 along the separating axis of the closest points until the shapes are within the
    // target, can be shown never to get there, or the iterations run out.
    for (;;)
    {
        b2Transform xfA, xfB;
        sweepA.GetTransform(&xfA, t1);
        sweepB.GetTransform(&xfB, t1);

        distanceInput.transformA = xfA;
        distanceInput.transformB = xfB;
        b2DistanceOutput distanceOutput;
        b2Distance(&distanceOutput, &cache, &distanceInput);

        if (distanceOutput.distance <= 0.0f)
        {
            output->state = b2TOIOutput::e_overlapped;
            output->t = 0.0f;
            break;
        }

        if (distanceOutput.distance < target + tolerance)
        {
            output->state = b2TOIOutput::e_touching;
            output->t = t1;
            break;
        }

        b2SeparationFunction fcn;
        fcn.Initialize(&cache, proxyA, sweepA, proxyB, sweepB, t1);

        // Push the end of the interval back until the deepest points on the axis are at the target
        // there, or the interval can be given an answer.
        bool done = false;
        float t2 = tMax;
        int32_t pushBackIter = 0;
        for (;;)
        {
            int32_t indexA = -1, indexB = -1;
            float s2 = fcn.FindMinSeparation(&indexA, &indexB, t2);

            if (s2 > target + tolerance)
            {
                output->state = b2TOIOutput::e_separated;
                output->t = tMax;
                done = true;
                break;
            }

            if (s2 > target - tolerance)
            {
                t1 = t2;
                break;
            }

            float s1 = fcn.Evaluate(indexA, indexB, t1);

            // The points are closer than the target at t1: the root finder cannot help.
            if (s1 < target - tolerance)
            {
                output->state = b2TOIOutput::e_failed;
                output->t = t1;
                done = true;
                break;
            }

            if (s1 <= target + tolerance)
            {
                output->state = b2TOIOutput::e_touching;
                output->t = t1;
                done = true;
                break;
            }

            // The time in [t1, t2] at which the separation reaches the target: bisection and the
            // secant rule in turn.
            int32_t rootIterCount = 0;
            float a1 = t1, a2 = t2;
            for (;;)
            {
                float t;
                if (rootIterCount & 1)
                    t = a1 + (target - s1) * (a2 - a1) / (s2 - s1);
                else
                    t = 0.5f * (a1 + a2);

                ++rootIterCount;
                ++b2_toiRootIters;

                float s = fcn.Evaluate(indexA, indexB, t);
                if (fabsf(s - target) < tolerance)
                {
                    t2 = t;
                    break;
                }

                if (s > target)
                {
                    a1 = t;
                    s1 = s;
                }
                else
                {
                    a2 = t;
                    s2 = s;
                }

                if (rootIterCount == kToiMaxRootIterations)
                    break;
            }
            b2_toiMaxRootIters = b2Max(b2_toiMaxRootIters, rootIterCount);

            ++pushBackIter;
            if (pushBackIter == kToiMaxPushBackIterations)
                break;
        }

        ++iter;
        ++b2_toiIters;
        if (done)
            break;

        if (iter == kToiMaxIterations)
        {
            output->state = b2TOIOutput::e_failed;
            output->t = t1;
            break;
        }
    }

    b2_toiMaxIters = b2Max(b2_toiMaxIters, iter);

    float time = timer.GetMilliseconds();
    b2_toiMaxTime = b2Max(b2_toiMaxTime, time);
    b2_toiTime += time;
}

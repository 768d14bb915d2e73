#pragma once
// Closest points and crossings of two segments, computed apart from the solver's shapes, for tests
// that check the distance and collision routines against plain geometry.

#include "Runtime/Physics2D/Solver/Collision/b2Collision.h"
#include "Runtime/Physics2D/Solver/Common/b2Math.h"
#include "Runtime/Physics2D/Solver/Common/b2Settings.h"

#include <cmath>

// The closest points of segments a1–a2 and b1–b2 (parameters clamped to [0, 1]).
inline void b2ClosestPointsOfSegments(const b2Vec2& a1, const b2Vec2& a2, const b2Vec2& b1, const b2Vec2& b2,
                                      b2Vec2* pointA, b2Vec2* pointB)
{
    b2Vec2 d1 = a2 - a1;
    b2Vec2 d2 = b2 - b1;
    float aa = b2Dot(d1, d1);
    float bb = b2Dot(d2, d2);

    // Degenerate segments reduce to a point against a segment.
    if (aa < b2_epsilonSquared && bb < b2_epsilonSquared)
    {
        *pointA = a1;
        *pointB = b1;
        return;
    }
    if (aa < b2_epsilonSquared)
    {
        *pointA = a1;
        *pointB = b2ClosestPointOnSegment(a1, b1, b2);
        return;
    }
    if (bb < b2_epsilonSquared)
    {
        *pointB = b1;
        *pointA = b2ClosestPointOnSegment(b1, a1, a2);
        return;
    }

    b2Vec2 r = a1 - b1;
    float ab = b2Dot(d1, d2);
    float c = b2Dot(d1, r);
    float f = b2Dot(d2, r);
    float denominator = aa * bb - ab * ab;
    float s;
    if (fabsf(denominator) < b2_epsilon)
    {
        // Nearly parallel: the middle of the range where the segments overlap along the first.
        float t1 = b2Dot(b1 - a1, d1) / aa;
        float t2 = b2Dot(b2 - a1, d1) / aa;
        float low = b2Max(0.0f, b2Min(t1, t2));
        float high = b2Min(1.0f, b2Max(t1, t2));
        if (low <= high)
            s = 0.5f * (low + high);
        else
            s = b2Max(t1, t2) < 0.0f ? 0.0f : 1.0f;
        *pointA = a1 + s * d1;
        *pointB = b2ClosestPointOnSegment(*pointA, b1, b2);
        return;
    }

    s = b2Clamp((ab * f - c * bb) / denominator, 0.0f, 1.0f);
    float t = (ab * s + f) / bb;
    if (t < 0.0f)
    {
        t = 0.0f;
        s = b2Clamp(-c / aa, 0.0f, 1.0f);
    }
    else if (t > 1.0f)
    {
        t = 1.0f;
        s = b2Clamp((ab - c) / aa, 0.0f, 1.0f);
    }
    *pointA = a1 + s * d1;
    *pointB = b1 + t * d2;
}

// Whether segments a1–a2 and b1–b2 cross strictly; on a crossing, the parameter on a1–a2 and the
// point.
inline bool b2SegmentsCross(const b2Vec2& a1, const b2Vec2& a2, const b2Vec2& b1, const b2Vec2& b2, float* t,
                            b2Vec2* point)
{
    b2Vec2 da = a2 - a1;
    b2Vec2 db = b2 - b1;
    float areaB1 = b2Cross(da, b1 - a1);
    float areaB2 = b2Cross(da, b2 - a1);
    float areaA1 = b2Cross(db, a1 - b1);
    float areaA2 = b2Cross(db, a2 - b1);
    bool bOnOppositeSides = (areaB1 > 0.0f && areaB2 < 0.0f) || (areaB1 < 0.0f && areaB2 > 0.0f);
    bool aOnOppositeSides = (areaA1 > 0.0f && areaA2 < 0.0f) || (areaA1 < 0.0f && areaA2 > 0.0f);
    if (!bOnOppositeSides || !aOnOppositeSides)
        return false;
    *t = areaA1 / (areaA1 - areaA2);
    *point = a1 + *t * da;
    return true;
}

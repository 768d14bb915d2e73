#include "Runtime/Navigation/NavMesh/Crowd/AvoidanceSampler.h"

#include "Runtime/Math/Vector2.h"
#include "Runtime/Navigation/NavMesh/NavMeshAllocation.h"
#include "Runtime/Navigation/NavMesh/NavMeshGeometry.h"
#include "Runtime/Navigation/NavMesh/ObstacleShapeGeometry.h"

#include <cfloat>
#include <cmath>
#include <new>

namespace
{
// Below this squared distance the agent counts as touching a wall or an obstacle edge.
const float kAvoidanceTouchDistanceSq = 0.0025f;
const float kAvoidanceEpsilon = 0.000001f;

// The overlap rule: already inside a body counts as meeting it soon, sooner the deeper.
float AvoidanceOverlapTime(float t0, float t1)
{
    return (t0 < 0.0f && t1 > 0.0f) ? -2.0f * t0 / t1 : t0;
}

// Times at which a point moving with (vx, vz) from the origin enters and leaves the circle; false
// when it never meets it or barely moves.
bool AvoidanceSweepCircle(float sx, float sz, float radius, float vx, float vz, float* t0, float* t1)
{
    const float a = vx * vx + vz * vz;
    if (a < 0.0001f)
        return false;
    const float b = vx * sx + vz * sz;
    const float c = sx * sx + sz * sz - radius * radius;
    const float disc = b * b - a * c;
    if (disc < 0.0f)
        return false;
    const float root = sqrtf(disc);
    *t0 = (b - root) / a;
    *t1 = (b + root) / a;
    return true;
}
} // namespace

AvoidanceSampler* CreateAvoidanceSampler()
{
    void* block = NavAlloc(sizeof(AvoidanceSampler));
    return block != nullptr ? new (block) AvoidanceSampler() : nullptr;
}

void DestroyAvoidanceSampler(AvoidanceSampler* sampler)
{
    if (sampler == nullptr)
        return;
    sampler->~AvoidanceSampler();
    NavFree(sampler);
}

AvoidanceSampler::AvoidanceSampler()
    : m_Preset(), m_Position(0.0f, 0.0f, 0.0f), m_Radius(0.0f), m_Height(0.0f), m_Horizon(0.0f), m_InverseHorizon(0.0f),
      m_InverseSpeedLimit(0.0f), m_DiscCount(0), m_WallCount(0), m_RectCount(0)
{
}

void AvoidanceSampler::Begin(const Vector3f& position, float radius, float height)
{
    m_DiscCount = 0;
    m_WallCount = 0;
    m_RectCount = 0;
    m_Position = position;
    m_Radius = radius;
    m_Height = height;
}

void AvoidanceSampler::AddDisc(const Vector3f& position, float radius, float weight, const Vector3f& velocity)
{
    if (m_DiscCount >= kMaxEntries)
        return;
    AvoidanceDisc& disc = m_Discs[m_DiscCount++];
    disc.x = position.x;
    disc.z = position.z;
    disc.velocityX = velocity.x;
    disc.velocityZ = velocity.z;
    disc.radius = radius + m_Radius;
    disc.weight = weight;
}

void AvoidanceSampler::AddRect(float px, float pz, float qx, float qz, float halfWidth, const Vector3f& velocity)
{
    if (m_RectCount >= kMaxEntries)
        return;
    AvoidanceRect& rect = m_Rects[m_RectCount++];
    rect.px = px;
    rect.pz = pz;
    rect.qx = qx;
    rect.qz = qz;
    rect.velocityX = velocity.x;
    rect.velocityZ = velocity.z;
    rect.centreX = rect.centreZ = rect.directionX = rect.directionZ = rect.halfLength = 0.0f;
    rect.halfWidth = halfWidth;
    rect.weight = 1.0f;
}

void AvoidanceSampler::AddWall(const Vector3f& p, const Vector3f& q)
{
    if (m_WallCount >= kMaxEntries)
        return;
    float t = 0.0f;
    const float distanceSq = NavMeshGeometry::SegmentDistanceSq2D(m_Position, p, q, &t);
    const bool touching = distanceSq < kAvoidanceTouchDistanceSq;
    if (!touching && (q.z - p.z) * (m_Position.x - p.x) - (m_Position.z - p.z) * (q.x - p.x) < 0.0f)
        return;
    AvoidanceWall& wall = m_Walls[m_WallCount++];
    wall.px = p.x;
    wall.pz = p.z;
    wall.qx = q.x;
    wall.qz = q.z;
    wall.timeScale = 0.5f;
    wall.touching = touching ? 1 : 0;
}

void AvoidanceSampler::AddCapsuleObstacle(const CrowdObstacleRecord& obstacle, const Vector3f& halfExtents,
                                          const Vector3f& upAxis, const Vector3f& velocity)
{
    Vector2f points[2];
    float radius = 0.0f;
    const int n = SliceCapsule(points, &radius, obstacle.position, halfExtents, upAxis, m_Position.y, m_Position.y + m_Height);
    for (int i = 0; i < n; ++i)
        AddDisc(Vector3f(points[i].x, 0.0f, points[i].y), radius, 1.0f, velocity);
    if (n == 2)
        AddRect(points[0].x, points[0].y, points[1].x, points[1].y, radius + m_Radius, velocity);
}

void AvoidanceSampler::AddBoxObstacle(const CrowdObstacleRecord& obstacle, const Vector3f& halfExtents,
                                      const Vector3f& axisX, const Vector3f& axisY, const Vector3f& axisZ,
                                      const Vector3f& velocity)
{
    Vector3f corners[8];
    NavMeshGeometry::BoxCorners(corners, obstacle.position, halfExtents, axisX, axisY, axisZ);
    float edges[12 * 4];
    Vector2f v[12];
    const int n = SliceBoxOffsetEdges(edges, v, corners, m_Position.y, m_Position.y + m_Height, m_Radius);
    if (n <= 0)
        return;
    bool relevant[12];
    for (int j = 0; j < n; ++j)
    {
        const Vector2f& a = v[j];
        const Vector2f& b = v[(j + 1) % n];
        float t = 0.0f;
        const float* edge = edges + j * 4;
        const float distanceSq = NavMeshGeometry::SegmentDistanceSq2D(m_Position, Vector3f(edge[0], 0.0f, edge[1]),
                                                                     Vector3f(edge[2], 0.0f, edge[3]), &t);
        relevant[j] = distanceSq < kAvoidanceTouchDistanceSq ||
                      (b.y - a.y) * (m_Position.x - a.x) - (b.x - a.x) * (m_Position.z - a.y) <= 0.0f;
    }
    for (int i = 0; i < n; ++i)
    {
        const int prev = i == 0 ? n - 1 : i - 1;
        if (relevant[prev])
            AddRect(v[prev].x, v[prev].y, v[i].x, v[i].y, m_Radius, velocity);
        if (relevant[prev] || relevant[i])
            AddDisc(Vector3f(v[i].x, 0.0f, v[i].y), 0.0f, 1.0f, velocity);
    }
}

void AvoidanceSampler::PrepareScoring(const Vector3f& /*desiredVelocity*/, float /*radius*/, float /*height*/,
                                      float speedLimit, float horizon, const AvoidancePreset& preset)
{
    for (int32_t i = 0; i < m_RectCount; ++i)
    {
        AvoidanceRect& rect = m_Rects[i];
        rect.centreX = (rect.px + rect.qx) * 0.5f;
        rect.centreZ = (rect.pz + rect.qz) * 0.5f;
        const float dx = rect.qx - rect.px;
        const float dz = rect.qz - rect.pz;
        const float length = sqrtf(dx * dx + dz * dz);
        if (length < kAvoidanceEpsilon)
        {
            rect.halfLength = 0.0f;
            rect.directionX = 0.0f;
            rect.directionZ = 0.0f;
        }
        else
        {
            rect.halfLength = length * 0.5f;
            rect.directionX = dx / length;
            rect.directionZ = dz / length;
        }
    }
    m_Preset = preset;
    m_Horizon = horizon;
    m_InverseHorizon = 1.0f / horizon;
    m_InverseSpeedLimit = 1.0f / speedLimit;
}

float AvoidanceSampler::ScoreCandidate(float vcx, float vcz, float posX, float posZ, float curX, float curZ,
                                       float desX, float desZ) const
{
    float tmin = m_Horizon;

    for (int32_t i = 0; i < m_DiscCount; ++i)
    {
        const AvoidanceDisc& disc = m_Discs[i];
        const float w = disc.weight;
        const float vx = vcx - ((1.0f - w) * curX + w * disc.velocityX);
        const float vz = vcz - ((1.0f - w) * curZ + w * disc.velocityZ);
        // The sweep written out here: the disc loop is the hottest of a choice.
        const float a = vx * vx + vz * vz;
        if (a < 0.0001f)
            continue;
        const float sx = disc.x - posX, sz = disc.z - posZ;
        const float b = vx * sx + vz * sz;
        const float d = b * b - a * (sx * sx + sz * sz - disc.radius * disc.radius);
        if (d < 0.0f)
            continue;
        const float root = sqrtf(d);
        const float t0 = AvoidanceOverlapTime((b - root) / a, (b + root) / a);
        if (t0 >= 0.0f && t0 < tmin)
            tmin = t0;
    }

    for (int32_t i = 0; i < m_RectCount; ++i)
    {
        const AvoidanceRect& rect = m_Rects[i];
        const float w = rect.weight;
        const float vx = vcx - ((1.0f - w) * curX + w * rect.velocityX);
        const float vz = vcz - ((1.0f - w) * curZ + w * rect.velocityZ);
        float t0 = 0.0f, t1 = 0.0f;
        if (rect.halfLength < kAvoidanceEpsilon)
        {
            if (!AvoidanceSweepCircle(rect.centreX - posX, rect.centreZ - posZ, rect.halfWidth, vx, vz, &t0, &t1))
                continue;
        }
        else
        {
            bool hit = false;
            const float relX = posX - rect.centreX;
            const float relZ = posZ - rect.centreZ;
            const float den = vx * rect.directionX + vz * rect.directionZ;
            if (fabsf(den) > kAvoidanceEpsilon)
            {
                const float k = relX * rect.directionX + relZ * rect.directionZ;
                const float ta = -(rect.halfLength + k) / den;
                const float tb = (rect.halfLength - k) / den;
                if (den > 0.0f)  // the sign of 1 / den, without the division
                {
                    t0 = ta;
                    t1 = tb;
                }
                else
                {
                    t0 = tb;
                    t1 = ta;
                }
                hit = true;
            }
            else
            {
                t0 = -FLT_MAX;
                t1 = FLT_MAX;
            }
            const float nx = -rect.directionZ;
            const float nz = rect.directionX;
            const float den2 = vx * nx + vz * nz;
            if (fabsf(den2) > kAvoidanceEpsilon)
            {
                const float k2 = relX * nx + relZ * nz;
                const float tc = -(rect.halfWidth + k2) / den2;
                const float td = (rect.halfWidth - k2) / den2;
                if (den2 > 0.0f)
                {
                    t0 = t0 > tc ? t0 : tc;
                    t1 = t1 < td ? t1 : td;
                }
                else
                {
                    t0 = t0 > td ? t0 : td;
                    t1 = t1 < tc ? t1 : tc;
                }
                hit = true;
            }
            if (t0 > t1 || !hit)
                continue;
        }
        t0 = AvoidanceOverlapTime(t0, t1);
        const float ex = rect.qx - rect.px;
        const float ez = rect.qz - rect.pz;
        const float lengthSq = ex * ex + ez * ez;
        float u = 0.0f;
        if (lengthSq != 0.0f)
        {
            u = ((posX + vx * t0 - rect.px) * ex + (posZ + vz * t0 - rect.pz) * ez) / lengthSq;
            u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
        }
        // A hit near the middle of an edge counts as half as far away as one at its end.
        const float centred = (1.0f - 2.0f * u) * (1.0f - 2.0f * u);
        const float t = (centred * 0.5f + 0.5f) * t0;
        if (t >= 0.0f && t < tmin)
            tmin = t;
    }

    for (int32_t i = 0; i < m_WallCount; ++i)
    {
        const AvoidanceWall& wall = m_Walls[i];
        const float ex = wall.qx - wall.px;
        const float ez = wall.qz - wall.pz;
        if (wall.touching)
        {
            if (ez * vcx - ex * vcz <= 0.0f)
            {
                tmin = 0.0f;
                break;
            }
            continue;
        }
        float time = FLT_MAX;
        const float den = ex * vcz - vcx * ez;
        if (fabsf(den) >= kAvoidanceEpsilon)
        {
            const float wx = posX - wall.px;
            const float wz = posZ - wall.pz;
            const float s = (ez * wx - ex * wz) / den;
            const float u = (vcz * wx - wz * vcx) / den;
            if (s >= 0.0f && u >= 0.0f && u <= 1.0f)
                time = s;
        }
        const float scaled = time / wall.timeScale;
        if (scaled <= tmin)
            tmin = scaled;
    }

    const float toDesiredX = vcx - desX, toDesiredZ = vcz - desZ;
    const float toCurrentX = vcx - curX, toCurrentZ = vcz - curZ;
    const float deviation = m_Preset.desiredVelocityWeight * sqrtf(toDesiredX * toDesiredX + toDesiredZ * toDesiredZ) +
                            m_Preset.currentVelocityWeight * sqrtf(toCurrentX * toCurrentX + toCurrentZ * toCurrentZ);
    return m_InverseSpeedLimit * deviation + m_Preset.impactTimeWeight / (0.1f + tmin * m_InverseHorizon);
}

int32_t AvoidanceSampler::ChooseVelocity(const Vector3f& currentVelocity, const Vector3f& desiredVelocity, float radius,
                                         float height, float speedLimit, Vector3f* newVelocity, float horizon,
                                         const AvoidancePreset& preset)
{
    if (horizon < 0.00001f || (m_DiscCount == 0 && m_WallCount == 0))
    {
        *newVelocity = desiredVelocity;
        return 0;
    }
    *newVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    if (speedLimit < 0.00001f)
        return 0;
    PrepareScoring(desiredVelocity, radius, height, speedLimit, horizon, preset);

    const int directions = preset.directionCount == 0 ? 1 : (preset.directionCount > 7 ? 7 : preset.directionCount);
    const int rings = preset.ringCount == 0 ? 1 : (preset.ringCount > 3 ? 3 : preset.ringCount);
    const float step = 6.2831855f / float(directions);
    float patternX[kMaxPatternPoints];
    float patternZ[kMaxPatternPoints];
    int points = 1;
    patternX[0] = 0.0f;
    patternZ[0] = 0.0f;
    const float base = atan2f(desiredVelocity.z, desiredVelocity.x);
    for (int j = 0; j < rings; ++j)
    {
        const float ringRadius = float(rings - j) / float(rings);
        float angle = base + ((j & 1) != 0 ? step * 0.5f : 0.0f);
        for (int k = 0; k < directions; ++k)
        {
            patternX[points] = ringRadius * cosf(angle);
            patternZ[points] = ringRadius * sinf(angle);
            ++points;
            angle += step;
        }
    }

    // The desired velocity scaled by the bias and turned a little, always to the same side, so
    // that two agents meeting head-on pass each other instead of mirroring.
    float centreX = preset.sampleBias * desiredVelocity.x + 0.04f * desiredVelocity.z;
    float centreZ = preset.sampleBias * desiredVelocity.z - 0.04f * desiredVelocity.x;
    const float limit = speedLimit + 0.001f;
    const float limitSq = limit * limit;
    int32_t scored = 0;
    if (preset.refineDepth != 0)
    {
        float spread = (1.0f - preset.sampleBias) * speedLimit;
        for (int level = 0; level < preset.refineDepth; ++level)
        {
            float best = FLT_MAX;
            float bestX = 0.0f, bestZ = 0.0f;
            for (int k = 0; k < points; ++k)
            {
                float cx, cz;
                if (level == 0 && k == 0)
                {
                    cx = desiredVelocity.x;
                    cz = desiredVelocity.z;
                }
                else
                {
                    cx = centreX + spread * patternX[k];
                    cz = centreZ + spread * patternZ[k];
                    if (cx * cx + cz * cz > limitSq)
                        continue;
                }
                const float score = ScoreCandidate(cx, cz, m_Position.x, m_Position.z, currentVelocity.x,
                                                   currentVelocity.z, desiredVelocity.x, desiredVelocity.z);
                ++scored;
                if (score < best)
                {
                    best = score;
                    bestX = cx;
                    bestZ = cz;
                }
            }
            centreX = bestX;
            centreZ = bestZ;
            spread *= 0.5f;
        }
    }
    *newVelocity = Vector3f(centreX, 0.0f, centreZ);
    return scored;
}

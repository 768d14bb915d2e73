#pragma once
// Chooses one crowd agent's velocity for the next moments: candidates laid out on rings around a
// point near the desired velocity are scored by their distance from the desired and the current
// velocity and by how soon they would meet a moving disc, rectangle or wall, and the search is
// refined around the cheapest with a halved ring size. All in the ground plane (x and z); heights
// only select which slice of an obstacle counts.
//
// One sampler serves a whole avoidance job, as a stack object of about 10 KiB: its three lists are
// fixed arrays and nothing is allocated per agent or frame. One thread at a time.

#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/NavMesh/Crowd/CrowdTypes.h"

#include <cstdint>

struct AvoidanceDisc
{
    float x, z;
    float velocityX, velocityZ;
    float radius;  // the other body's radius plus the agent's
    float weight;  // the share of the avoidance this agent takes on
};

struct AvoidanceWall
{
    float px, pz, qx, qz;
    float timeScale;
    uint8_t touching;
};

struct AvoidanceRect
{
    float px, pz, qx, qz;
    float velocityX, velocityZ;
    float centreX, centreZ;
    float directionX, directionZ;
    float halfLength;
    float halfWidth;
    float weight;
};

class AvoidanceSampler
{
public:
    enum
    {
        kMaxEntries = 104,
        kMaxPatternPoints = 1 + 3 * 7,
    };

    AvoidanceSampler();

    void Begin(const Vector3f& position, float radius, float height);
    void AddDisc(const Vector3f& position, float radius, float weight, const Vector3f& velocity);
    // Kept only when touching or seen from its front side.
    void AddWall(const Vector3f& p, const Vector3f& q);
    void AddCapsuleObstacle(const CrowdObstacleRecord& obstacle, const Vector3f& halfExtents, const Vector3f& upAxis,
                            const Vector3f& velocity);
    void AddBoxObstacle(const CrowdObstacleRecord& obstacle, const Vector3f& halfExtents, const Vector3f& axisX,
                        const Vector3f& axisY, const Vector3f& axisZ, const Vector3f& velocity);
    // The number of candidates scored (0 for the early answers).
    int32_t ChooseVelocity(const Vector3f& currentVelocity, const Vector3f& desiredVelocity, float radius, float height,
                           float speedLimit, Vector3f* newVelocity, float horizon, const AvoidancePreset& preset);

    // The two steps of a choice, open for tests and benchmarks that score single candidates.
    void PrepareScoring(const Vector3f& desiredVelocity, float radius, float height, float speedLimit, float horizon,
                        const AvoidancePreset& preset);
    float ScoreCandidate(float candidateX, float candidateZ, float positionX, float positionZ, float currentX,
                         float currentZ, float desiredX, float desiredZ) const;

    int32_t GetDiscCount() const { return m_DiscCount; }
    int32_t GetWallCount() const { return m_WallCount; }
    int32_t GetRectCount() const { return m_RectCount; }
    const AvoidanceDisc& GetDisc(int32_t i) const { return m_Discs[i]; }
    const AvoidanceWall& GetWall(int32_t i) const { return m_Walls[i]; }
    const AvoidanceRect& GetRect(int32_t i) const { return m_Rects[i]; }

private:
    void AddRect(float px, float pz, float qx, float qz, float halfWidth, const Vector3f& velocity);

    AvoidanceDisc m_Discs[kMaxEntries];
    AvoidanceWall m_Walls[kMaxEntries];
    AvoidanceRect m_Rects[kMaxEntries];
    AvoidancePreset m_Preset;
    Vector3f m_Position;
    float m_Radius;
    float m_Height;
    float m_Horizon;
    float m_InverseHorizon;
    float m_InverseSpeedLimit;
    int32_t m_DiscCount;
    int32_t m_WallCount;
    int32_t m_RectCount;
};

// Null when memory cannot be had.
AvoidanceSampler* CreateAvoidanceSampler();
// Null is allowed.
void DestroyAvoidanceSampler(AvoidanceSampler* sampler);

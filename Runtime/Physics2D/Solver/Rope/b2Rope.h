#pragma once
// A standalone 2D rope: a chain of point particles moved by position-based dynamics. Each step
// predicts the positions from the velocities, projects the length and bend constraints onto them
// and derives the velocities from the change of position. It has no bodies, world or joints; its
// owner calls Initialize once and Step once per frame, and may draw it through b2Draw. Nothing in
// the player makes one. Single-threaded; it touches only its own arrays.

#include "Runtime/Physics2D/Solver/Common/b2Math.h"

#include <cstdint>

class b2Draw;

struct b2RopeDef
{
    // count initial particle positions.
    const b2Vec2* vertices = nullptr;
    // At least 3.
    int32_t count = 0;
    // count masses; 0 or less fixes the particle.
    const float* masses = nullptr;
    // The acceleration of every free particle.
    b2Vec2 gravity = b2Vec2_zero;
    // The velocity damping rate per second.
    float damping = 0.0f;
    // The fraction of a length error removed per projection (1 removes it fully).
    float k2 = 1.0f;
    // The fraction of an angle error removed per projection.
    float k3 = 0.1f;
};

class b2Rope
{
public:
    b2Rope();
    ~b2Rope();
    b2Rope(const b2Rope&) = delete;
    b2Rope& operator=(const b2Rope&) = delete;

    // Fills the rope from the definition; the arrays of an earlier call are freed first. Fewer
    // than 3 particles (or missing arrays) leave the rope empty: Step and Draw then do nothing.
    void Initialize(const b2RopeDef* def);
    // Advances the rope by h seconds with `iterations` rounds of constraint projection; h of 0
    // changes nothing.
    void Step(float h, int32_t iterations);
    // Every rest angle becomes `angle`: the rope curls by it at every interior particle.
    void SetAngle(float angle);
    // One segment per pair of neighbouring particles.
    void Draw(b2Draw* draw) const;

    int32_t GetVertexCount() const { return m_count; }
    const b2Vec2* GetVertices() const { return m_ps; }

    // One projection pass over the length constraints, then over the bend constraints.
    void SolveStretch();
    void SolveBend();

private:
    // Frees the six arrays and empties the rope.
    void Release();

    int32_t m_count;
    b2Vec2* m_ps;
    b2Vec2* m_p0s;
    b2Vec2* m_vs;
    // 0 for fixed particles.
    float* m_ims;
    // Segment i joins particles i and i + 1.
    float* m_Ls;
    // Angle i is the signed turn at particle i + 1 between segments i and i + 1.
    float* m_as;

    b2Vec2 m_gravity;
    float m_damping;
    float m_k2;
    float m_k3;
};

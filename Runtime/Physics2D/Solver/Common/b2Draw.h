#pragma once
// The drawing interface of the solver's debug pictures: the world's debug drawing and the rope
// draw through one the caller implements and installs. Nothing in the player installs one. Main
// thread only.

#include "Runtime/Physics2D/Solver/Common/b2Math.h"

#include <cstdint>

// Red, green and blue, each 0 to 1.
struct b2Color
{
    b2Color() {}
    constexpr b2Color(float rIn, float gIn, float bIn) : r(rIn), g(gIn), b(bIn) {}
    void Set(float rIn, float gIn, float bIn)
    {
        r = rIn;
        g = gIn;
        b = bIn;
    }

    float r, g, b;
};

class b2Draw
{
public:
    // What the world's debug drawing draws.
    enum
    {
        e_shapeBit = 0x0001,
        e_jointBit = 0x0002,
        // The broad phase's fat boxes.
        e_aabbBit = 0x0004,
        // Accepted, but nothing is drawn for it.
        e_pairBit = 0x0008,
        e_centerOfMassBit = 0x0010
    };

    b2Draw() : m_drawFlags(0) {}
    virtual ~b2Draw() {}

    void SetFlags(uint32_t flags) { m_drawFlags = flags; }
    uint32_t GetFlags() const { return m_drawFlags; }
    void AppendFlags(uint32_t flags) { m_drawFlags |= flags; }
    void ClearFlags(uint32_t flags) { m_drawFlags &= ~flags; }

    // A closed outline of `vertexCount` vertices.
    virtual void DrawPolygon(const b2Vec2* vertices, int32_t vertexCount, const b2Color& color) = 0;
    virtual void DrawSolidPolygon(const b2Vec2* vertices, int32_t vertexCount, const b2Color& color) = 0;
    virtual void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) = 0;
    // The axis marks the circle's turn.
    virtual void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) = 0;
    // The world never calls it; solid capsules come through DrawSolidCapsule.
    virtual void DrawCapsule(const b2Vec2& p1, const b2Vec2& p2, float radius, const b2Color& color) = 0;
    virtual void DrawSolidCapsule(const b2Vec2& p1, const b2Vec2& p2, float radius, const b2Color& color) = 0;
    virtual void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) = 0;
    // A frame: its position and axes.
    virtual void DrawTransform(const b2Transform& xf) = 0;

protected:
    uint32_t m_drawFlags;
};

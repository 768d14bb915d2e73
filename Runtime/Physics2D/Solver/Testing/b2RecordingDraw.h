#pragma once
// Test support: a drawing interface that records every call in order, with its points, radius
// and colour, so that tests read back what the world's debug drawing and the rope drew.

#include "Runtime/Physics2D/Solver/Common/b2Draw.h"

#include <string>
#include <vector>

namespace b2testing
{
struct DrawCall
{
    enum Kind
    {
        kPolygon,
        kSolidPolygon,
        kCircle,
        kSolidCircle,
        kCapsule,
        kSolidCapsule,
        kSegment,
        kTransform
    };
    Kind kind;
    // The vertices, centre (and axis), end points or the transform's position.
    std::vector<b2Vec2> points;
    float radius = 0.0f;
    b2Color color = b2Color(0.0f, 0.0f, 0.0f);
    // DrawTransform's rotation.
    b2Rot rotation;
};

class RecordingDraw : public b2Draw
{
public:
    void DrawPolygon(const b2Vec2* vertices, int32_t vertexCount, const b2Color& color) override
    {
        Record(DrawCall::kPolygon, std::vector<b2Vec2>(vertices, vertices + vertexCount), 0.0f, color);
    }
    void DrawSolidPolygon(const b2Vec2* vertices, int32_t vertexCount, const b2Color& color) override
    {
        Record(DrawCall::kSolidPolygon, std::vector<b2Vec2>(vertices, vertices + vertexCount), 0.0f, color);
    }
    void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) override
    {
        Record(DrawCall::kCircle, {center}, radius, color);
    }
    void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) override
    {
        Record(DrawCall::kSolidCircle, {center, axis}, radius, color);
    }
    void DrawCapsule(const b2Vec2& p1, const b2Vec2& p2, float radius, const b2Color& color) override
    {
        Record(DrawCall::kCapsule, {p1, p2}, radius, color);
    }
    void DrawSolidCapsule(const b2Vec2& p1, const b2Vec2& p2, float radius, const b2Color& color) override
    {
        Record(DrawCall::kSolidCapsule, {p1, p2}, radius, color);
    }
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override
    {
        Record(DrawCall::kSegment, {p1, p2}, 0.0f, color);
    }
    void DrawTransform(const b2Transform& xf) override
    {
        Record(DrawCall::kTransform, {xf.p}, 0.0f, b2Color(0.0f, 0.0f, 0.0f));
        calls.back().rotation = xf.q;
    }

    int32_t Count(DrawCall::Kind kind) const
    {
        int32_t count = 0;
        for (const DrawCall& call : calls)
            count += call.kind == kind ? 1 : 0;
        return count;
    }
    // One letter per call: P polygon, Q solid polygon, C circle, D solid circle, K capsule,
    // L solid capsule, S segment, T transform.
    std::string Letters() const
    {
        static const char kLetters[] = {'P', 'Q', 'C', 'D', 'K', 'L', 'S', 'T'};
        std::string text;
        for (const DrawCall& call : calls)
            text += kLetters[call.kind];
        return text;
    }

    std::vector<DrawCall> calls;

private:
    void Record(DrawCall::Kind kind, std::vector<b2Vec2> points, float radius, const b2Color& color)
    {
        DrawCall call;
        call.kind = kind;
        call.points = std::move(points);
        call.radius = radius;
        call.color = color;
        call.rotation.SetIdentity();
        calls.push_back(std::move(call));
    }
};

inline bool SameColor(const b2Color& a, const b2Color& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}
} // namespace b2testing

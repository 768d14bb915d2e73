#include "Runtime/Sprites/Polygon2D.h"

#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteMessages.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
const Vector2f kPolygonDefaultSquare[4] = {Vector2f(-1, -1), Vector2f(-1, 1), Vector2f(1, 1), Vector2f(1, -1)};

bool IsNonFinite(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x7F800000u) == 0x7F800000u;
}

float PolygonDistance(const Vector2f& a, const Vector2f& b)
{
    return sqrtf((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}
} // namespace

Polygon2D::Polygon2D() : m_Paths(kMemDynamicArray)
{
    Reset();
}

template<class TransferFunction>
void Polygon2D::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Paths, "m_Paths");
}

ZANTH_INSTANTIATE_TRANSFER(Polygon2D);

int32_t Polygon2D::GetTotalPointCount() const
{
    int32_t total = 0;
    for (const Polygon2DPath& path : m_Paths)
        total += static_cast<int32_t>(path.size());
    return total;
}

void Polygon2D::SetPathCount(int32_t count)
{
    m_Paths.resize(count > 0 ? static_cast<size_t>(count) : 0u, Polygon2DPath(kMemDynamicArray));
}

void Polygon2D::SetPath(int32_t index, const Polygon2DPath& points)
{
    if (index == 0 && m_Paths.empty())
        m_Paths.push_back(Polygon2DPath(kMemDynamicArray));
    if (index < 0 || index >= GetPathCount())
    {
        EmitLogMessage(SpriteMessages::kPolygonPathOutOfBounds, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
        return;
    }
    Polygon2DPath& path = m_Paths[static_cast<size_t>(index)];
    if (&path == &points)
        return;
    path.assign(points.begin(), points.end());
}

void Polygon2D::SetPoints(const Vector2f* points, uint32_t count)
{
    if (m_Paths.empty())
        m_Paths.push_back(Polygon2DPath(kMemPhysics));
    m_Paths.resize(1, Polygon2DPath(kMemDynamicArray));
    Polygon2DPath& path = m_Paths[0];
    path.free_memory();
    path.assign(points, points + count);
}

void Polygon2D::CopyFrom(const Polygon2D& other)
{
    if (other.m_Paths.empty())
    {
        m_Paths.clear();
        return;
    }
    SetPathCount(other.GetPathCount());
    for (size_t i = 0; i < m_Paths.size(); ++i)
        m_Paths[i].assign(other.m_Paths[i].begin(), other.m_Paths[i].end());
}

void Polygon2D::Reset()
{
    SetPathCount(1);
    Polygon2DPath& path = m_Paths[0];
    path.free_memory();
    path.reserve(4);
    path.assign(kPolygonDefaultSquare, kPolygonDefaultSquare + 4);
}

void Polygon2D::GenerateFromSprite(Sprite& sprite, const Vector2f& offset, float detail, uint8_t alphaTolerance,
                                   bool holeDetection)
{
    m_Paths.clear();
    sprite.GenerateOutline(detail, alphaTolerance, holeDetection, m_Paths, 0);
    if (offset.x == 0.0f && offset.y == 0.0f)
        return;
    for (Polygon2DPath& path : m_Paths)
        for (Vector2f& point : path)
            point = Vector2f(point.x + offset.x, point.y + offset.y);
}

void Polygon2D::GenerateEllipse(int32_t count, const Vector2f& radii, const Vector2f& centre)
{
    SetPathCount(1);
    Polygon2DPath& path = m_Paths[0];
    // No count of sides makes a polygon: one empty path rather than a size taken from a negative.
    path.resize(count > 0 ? static_cast<size_t>(count) : 0u);
    if (count <= 0)
        return;
    const float step = 6.2831855f / static_cast<float>(count);
    float angle = 0.0f;
    for (int32_t k = 0; k < count; ++k)
    {
        path[static_cast<size_t>(k)] = Vector2f(sinf(angle) * radii.x + centre.x, cosf(angle) * radii.y + centre.y);
        angle += step;
    }
}

void Polygon2D::ZeroNonFinitePoints()
{
    for (Polygon2DPath& path : m_Paths)
        for (Vector2f& point : path)
            if (IsNonFinite(point.x) || IsNonFinite(point.y))
                point = Vector2f(0, 0);
}

bool Polygon2D::FindNearestVertex(const Vector2f& point, int32_t& pathIndex, int32_t& vertexIndex,
                                  float& distance) const
{
    float best = FLT_MAX;
    for (size_t p = 0; p < m_Paths.size(); ++p)
        for (size_t v = 0; v < m_Paths[p].size(); ++v)
        {
            const Vector2f& candidate = m_Paths[p][v];
            const float squared = (candidate.x - point.x) * (candidate.x - point.x) +
                                  (candidate.y - point.y) * (candidate.y - point.y);
            if (squared < best)
            {
                best = squared;
                pathIndex = static_cast<int32_t>(p);
                vertexIndex = static_cast<int32_t>(v);
            }
        }
    if (!(best < FLT_MAX))
        return false;
    distance = sqrtf(best);
    return true;
}

bool Polygon2D::FindNearestEdge(const Vector2f& point, bool closed, int32_t& pathIndex, int32_t& startIndex,
                                int32_t& endIndex, float& distance) const
{
    float best = FLT_MAX;
    for (size_t p = 0; p < m_Paths.size(); ++p)
    {
        const Polygon2DPath& path = m_Paths[p];
        const size_t c = path.size();
        const size_t edges = closed ? c : (c > 0 ? c - 1 : 0);
        for (size_t j = 0; j < edges; ++j)
        {
            const size_t next = (j + 1) % c;
            const float d = PolygonDistance(ClosestPointOnSegment(point, path[j], path[next]), point);
            if (d < best)
            {
                best = d;
                pathIndex = static_cast<int32_t>(p);
                startIndex = static_cast<int32_t>(j);
                endIndex = static_cast<int32_t>(next);
            }
        }
    }
    if (!(best < FLT_MAX))
        return false;
    distance = best;
    return true;
}

Vector2f ClosestPointOnSegment(const Vector2f& point, const Vector2f& a, const Vector2f& b)
{
    float dx = b.x - a.x;
    float dy = b.y - a.y;
    const float length = sqrtf(dx * dx + dy * dy);
    if (length > 1e-5f)
    {
        dx /= length;
        dy /= length;
    }
    float s = (point.x - a.x) * dx + (point.y - a.y) * dy;
    s = s < 0.0f ? 0.0f : (s > length ? length : s);
    return Vector2f(a.x + dx * s, a.y + dy * s);
}

void MakeShapePoints(int32_t sides, Polygon2DPath& points, int32_t width, int32_t height)
{
    if (sides != 0)
    {
        Polygon2D shape;
        shape.GenerateEllipse(sides, Vector2f(0.5f, 0.5f), Vector2f(0, 0));
        points.assign(shape.GetPath(0).begin(), shape.GetPath(0).end());
    }
    else
    {
        const Vector2f box[4] = {Vector2f(-0.5f, -0.5f), Vector2f(-0.5f, 0.5f), Vector2f(0.5f, 0.5f),
                                 Vector2f(0.5f, -0.5f)};
        points.assign(box, box + 4);
    }
    for (Vector2f& point : points)
        point = Vector2f(point.x * static_cast<float>(width), point.y * static_cast<float>(height));
}

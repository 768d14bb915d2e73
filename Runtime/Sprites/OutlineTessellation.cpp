#include "Runtime/Sprites/OutlineTessellation.h"

#include "Platform/Tess2/Tess2.h"
#include "Runtime/Logging/Core/LogCore.h"
#include "Runtime/Sprites/SpriteMessages.h"
#include "Runtime/Utilities/OpenHashMap.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr float kCollinearTolerance = 1e-4f;
constexpr float kWeldTolerance = 1e-5f;

bool WithinCollinearTolerance(const OutlineVertex& p, const OutlineVertex& a, const OutlineVertex& b)
{
    return DistancePointToSegment(Vector2f(p.x, p.y), Vector2f(a.x, a.y), Vector2f(b.x, b.y)) <= kCollinearTolerance;
}

// Finds the first mesh vertex within the weld tolerance on both axes, as a search from the first
// vertex would, without visiting every vertex: vertices are filed by cells wider than the tolerance,
// so a match lies in one of the nine cells around the query.
class OutlineWeldIndex
{
public:
    OutlineWeldIndex() : m_Heads(kEmptyCell, kDeletedCell, kMemTempAlloc), m_Next(kMemTempAlloc) {}

    int64_t Find(const dynamic_array<Vector2f>& vertices, float x, float y) const
    {
        const int64_t cx = Cell(x);
        const int64_t cy = Cell(y);
        int64_t best = -1;
        for (int64_t dy = -1; dy <= 1; ++dy)
            for (int64_t dx = -1; dx <= 1; ++dx)
            {
                auto found = m_Heads.find(Key(cx + dx, cy + dy));
                if (found == m_Heads.end())
                    continue;
                for (int32_t i = found->second; i >= 0; i = m_Next[static_cast<size_t>(i)])
                    if ((best < 0 || i < best) && fabsf(vertices[static_cast<size_t>(i)].x - x) <= kWeldTolerance &&
                        fabsf(vertices[static_cast<size_t>(i)].y - y) <= kWeldTolerance)
                        best = i;
            }
        return best;
    }

    void Add(int32_t index, float x, float y)
    {
        const uint64_t key = Key(Cell(x), Cell(y));
        auto inserted = m_Heads.insert(key, index);
        m_Next.push_back(inserted.second ? -1 : inserted.first->second);
        inserted.first->second = index;
    }

private:
    static constexpr uint64_t kEmptyCell = ~uint64_t(0);
    static constexpr uint64_t kDeletedCell = ~uint64_t(0) - 1;
    static constexpr float kCellSize = 4.0f * kWeldTolerance;

    static int64_t Cell(float value) { return static_cast<int64_t>(floor(static_cast<double>(value) / kCellSize)); }
    static uint64_t Key(int64_t cx, int64_t cy)
    {
        return (static_cast<uint64_t>(static_cast<uint32_t>(cx)) << 32) | static_cast<uint32_t>(cy);
    }

    OpenHashMap<uint64_t, int32_t> m_Heads;
    dynamic_array<int32_t> m_Next;
};
} // namespace

float DistancePointToSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const float abx = b.x - a.x;
    const float aby = b.y - a.y;
    const float s = (p.x - a.x) * abx + (p.y - a.y) * aby;
    if (s <= 0.0f)
        return sqrtf((p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y));
    const float lengthSquared = abx * abx + aby * aby;
    if (s >= lengthSquared)
        return sqrtf((p.x - b.x) * (p.x - b.x) + (p.y - b.y) * (p.y - b.y));
    const float t = s / lengthSquared;
    const float cx = a.x + t * abx;
    const float cy = a.y + t * aby;
    return sqrtf((p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy));
}

void RemoveCollinearVertices(dynamic_array<OutlineVertex>& points)
{
    size_t i = 0;
    while (i + 2 < points.size())
    {
        if (WithinCollinearTolerance(points[i + 1], points[i], points[i + 2]))
            points.erase(points.begin() + static_cast<ptrdiff_t>(i + 1));
        else
            ++i;
    }
    if (points.size() >= 3 && WithinCollinearTolerance(points[0], points[points.size() - 1], points[1]))
        points.erase(points.begin());
    if (points.size() >= 3 &&
        WithinCollinearTolerance(points[points.size() - 1], points[points.size() - 2], points[0]))
        points.pop_back();
}

OutlineContour CopyContourForOutput(const OutlineGenerator& generator, int i)
{
    OutlineContour copy = generator.GetContours()[static_cast<size_t>(i)];
    RemoveCollinearVertices(copy.points);
    return copy;
}

bool GetOutlineBounds(const dynamic_array<OutlineContour>& contours, Rectf& rect)
{
    if (contours.empty())
        return false;
    float minX = contours[0].minX;
    float minY = contours[0].minY;
    float maxX = contours[0].maxX;
    float maxY = contours[0].maxY;
    for (const OutlineContour& contour : contours)
    {
        minX = contour.minX < minX ? contour.minX : minX;
        minY = contour.minY < minY ? contour.minY : minY;
        maxX = contour.maxX > maxX ? contour.maxX : maxX;
        maxY = contour.maxY > maxY ? contour.maxY : maxY;
    }
    rect = Rectf(minX, minY, maxX - minX, maxY - minY);
    return true;
}

void TessellateOutlines(const dynamic_array<OutlineContour>& contours, dynamic_array<Vector2f>& vertices,
                        dynamic_array<uint16_t>& indices, bool snapToWhole)
{
    if (contours.empty())
        return;
    vertices.free_memory();
    indices.free_memory();
    TessTesselator* tess = tessNewTess(nullptr);
    if (tess == nullptr)
        return;
    dynamic_array<OutlineVertex> points(kMemTempAlloc);
    for (const OutlineContour& contour : contours)
    {
        points = contour.points;
        RemoveCollinearVertices(points);
        if (!points.empty())
            tessAddContour(tess, 2, points.data(), static_cast<int>(sizeof(OutlineVertex)),
                           static_cast<int>(points.size()));
    }
    tessTesselate(tess, TESS_WINDING_NONZERO, TESS_POLYGONS, 3, 2, nullptr);
    const int elementCount = tessGetElementCount(tess);
    const int32_t* elements = tessGetElements(tess);
    const float* outputVertices = tessGetVertices(tess);
    OutlineWeldIndex weld;
    for (int corner = 0; corner < elementCount * 3; ++corner)
    {
        const int32_t source = elements[corner];
        if (source == TESS_UNDEF)
            continue;
        const float x = outputVertices[source * 2];
        const float y = outputVertices[source * 2 + 1];
        const int64_t welded = weld.Find(vertices, x, y);
        if (welded >= 0)
        {
            indices.push_back(static_cast<uint16_t>(welded));
            continue;
        }
        // A vertex past the 16-bit range would wrap to an earlier one and tear the mesh: give up
        // on the whole mesh instead, so that the sprite keeps what it had.
        if (vertices.size() >= kMaxSpriteMeshVertices)
        {
            char message[256];
            snprintf(message, sizeof(message), SpriteMessages::kTooManyTessellatedVertices,
                     static_cast<unsigned>(vertices.size() + 1), static_cast<unsigned>(kMaxSpriteMeshVertices));
            EmitLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
            vertices.free_memory();
            indices.free_memory();
            tessDeleteTess(tess);
            return;
        }
        weld.Add(static_cast<int32_t>(vertices.size()), x, y);
        indices.push_back(static_cast<uint16_t>(vertices.size()));
        vertices.push_back(Vector2f(x, y));
    }
    if (snapToWhole)
        for (Vector2f& vertex : vertices)
        {
            vertex.x = floorf(vertex.x + 0.5f);
            vertex.y = floorf(vertex.y + 0.5f);
        }
    tessDeleteTess(tess);
}

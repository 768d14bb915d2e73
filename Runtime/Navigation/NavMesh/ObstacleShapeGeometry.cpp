#include "Runtime/Navigation/NavMesh/ObstacleShapeGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const int kObstacleBoxEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7}, {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

// a x b in x-z.
inline float ObstacleCross2D(const Vector2f& a, const Vector2f& b)
{
    return a.x * b.y - a.y * b.x;
}

inline float ObstacleClamp01(float value)
{
    if (!(value > 0.0f))
        return 0.0f;
    return value < 1.0f ? value : 1.0f;
}

// The turn test of the chain: at or below 0 the middle point goes.
inline bool ObstacleDropsLast(const Vector2f& a, const Vector2f& b, const Vector2f& s)
{
    return (b.y - a.y) * (s.x - a.x) - (b.x - a.x) * (s.y - a.y) <= 0.0f;
}

template<class PointList>
void ObstacleHull(PointList& points, PointList& output)
{
    const size_t n = points.size();
    output.reserve(n + 1);
    std::sort(points.data(), points.data() + n, ComparePoints2D);
    for (size_t i = 0; i < n; ++i)
    {
        while (output.size() >= 2 && ObstacleDropsLast(output[output.size() - 2], output[output.size() - 1], points[i]))
            output.pop_back();
        output.push_back(points[i]);
    }
    const size_t lower = output.size();
    for (size_t i = n >= 2 ? n - 1 : 0; i-- > 0;)
    {
        while (output.size() >= lower + 1 && ObstacleDropsLast(output[output.size() - 2], output[output.size() - 1], points[i]))
            output.pop_back();
        output.push_back(points[i]);
    }
    if (!output.empty())
        output.pop_back();
}

template<class PointList>
void ObstacleSliceBox(PointList& output, const Vector3f* corners, float lo, float hi)
{
    for (int i = 0; i < 8; ++i)
    {
        if (lo < corners[i].y && corners[i].y < hi)
            output.push_back(Vector2f(corners[i].x, corners[i].z));
    }
    for (int e = 0; e < 12; ++e)
    {
        const Vector3f& first = corners[kObstacleBoxEdges[e][0]];
        const Vector3f& second = corners[kObstacleBoxEdges[e][1]];
        const Vector3f& a = second.y <= first.y ? second : first;
        const Vector3f& b = second.y <= first.y ? first : second;
        const float planes[2] = {hi, lo};
        for (float plane : planes)
        {
            if (a.y < plane && plane < b.y)
            {
                const float t = (plane - a.y) / (b.y - a.y);
                output.push_back(Vector2f((1.0f - t) * a.x + t * b.x, (1.0f - t) * a.z + t * b.z));
            }
        }
    }
}

int ObstacleSliceHull(ObstaclePointArray& hull, const Vector3f* corners, float lo, float hi)
{
    ObstaclePointArray points;
    ObstacleSliceBox(points, corners, lo, hi);
    ComputeConvexHull2D(points, hull);
    return int(hull.size());
}

float ObstacleDistance2D(const Vector2f& a, const Vector2f& b)
{
    return Magnitude(a - b);
}
} // namespace

ObstaclePointArray::~ObstaclePointArray()
{
    if (m_Data != m_Inline)
        FreeWithLabel(m_Data, kMemDynamicArray);
}

bool ObstaclePointArray::reserve(size_t count)
{
    if (count <= m_Capacity)
        return true;
    Vector2f* grown = static_cast<Vector2f*>(MallocWithLabel(sizeof(Vector2f) * count, 16, kMemDynamicArray, 0, __FILE__, __LINE__));
    if (grown == nullptr)
        return false;
    memcpy(grown, m_Data, sizeof(Vector2f) * m_Size);
    if (m_Data != m_Inline)
        FreeWithLabel(m_Data, kMemDynamicArray);
    m_Data = grown;
    m_Capacity = count;
    return true;
}

void ObstaclePointArray::push_back(const Vector2f& point)
{
    if (m_Size == m_Capacity && !reserve(m_Capacity * 2))
        return;
    m_Data[m_Size++] = point;
}

void GetCapsuleRadiusAndHalfHeight(const Vector3f& extents, float* radius, float* halfHeight)
{
    *radius = extents.z > extents.x ? extents.z : extents.x;
    const float straight = extents.y - *radius;
    *halfHeight = straight > 0.0f ? straight : 0.0f;
}

Vector3f GetCapsuleWorldHalfExtents(const Vector3f& extents, const Vector3f&, const Vector3f& axisY)
{
    float radius, halfHeight;
    GetCapsuleRadiusAndHalfHeight(extents, &radius, &halfHeight);
    return Vector3f(fabsf(axisY.x) * halfHeight + radius, fabsf(axisY.y) * halfHeight + radius, fabsf(axisY.z) * halfHeight + radius);
}

Vector3f GetBoxWorldHalfExtents(const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY, const Vector3f& axisZ)
{
    return Vector3f(fabsf(axisX.x) * extents.x + fabsf(axisY.x) * extents.y + fabsf(axisZ.x) * extents.z,
                    fabsf(axisX.y) * extents.x + fabsf(axisY.y) * extents.y + fabsf(axisZ.y) * extents.z,
                    fabsf(axisX.z) * extents.x + fabsf(axisY.z) * extents.y + fabsf(axisZ.z) * extents.z);
}

bool ComparePoints2D(const Vector2f& a, const Vector2f& b)
{
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

void ComputeConvexHull2D(dynamic_array<Vector2f>& points, dynamic_array<Vector2f>& output)
{
    output.clear();
    ObstacleHull(points, output);
}

void ComputeConvexHull2D(ObstaclePointArray& points, ObstaclePointArray& output)
{
    ObstacleHull(points, output);
}

void SliceBoxPoints(dynamic_array<Vector2f>& output, const Vector3f* corners, size_t cornerCount, float lo, float hi)
{
    output.clear();
    if (cornerCount != 8)
        return;
    ObstacleSliceBox(output, corners, lo, hi);
}

void SliceBoxPoints(ObstaclePointArray& output, const Vector3f* corners, float lo, float hi)
{
    ObstacleSliceBox(output, corners, lo, hi);
}

int SliceBoxOutline(Vector3f* outline, const Vector3f* corners, float lo, float hi)
{
    ObstaclePointArray hull;
    const int count = ObstacleSliceHull(hull, corners, lo, hi);
    for (int i = 0; i < count; ++i)
        outline[i] = Vector3f(hull[i].x, lo, hull[i].y);
    return count;
}

int SliceBoxOffsetEdges(float* edges, Vector2f* points, const Vector3f* corners, float lo, float hi, float offset)
{
    ObstaclePointArray hull;
    const int count = ObstacleSliceHull(hull, corners, lo, hi);
    if (count < 3)
        return 0;
    for (int k = 0; k < count; ++k)
    {
        const Vector2f& point = hull[k];
        const Vector2f& next = hull[(k + 1) % count];
        const Vector2f direction = next - point;
        const float length = Magnitude(direction);
        Vector2f normal(0.0f, 0.0f);
        if (length > 1e-5f)
            normal = Vector2f(-direction.y, direction.x) / length;
        float* edge = edges + k * 4;
        edge[0] = point.x + normal.x * offset;
        edge[1] = point.y + normal.y * offset;
        edge[2] = next.x + normal.x * offset;
        edge[3] = next.y + normal.y * offset;
        points[k] = point;
    }
    return count;
}

int CircleConvexPolygonPenetration(float* depth, const Vector2f* outline, int count, const Vector2f& center, float radius)
{
    *depth = 0.0f;
    if (count <= 0)
        return 0;
    Vector2f centroid(0.0f, 0.0f);
    for (int i = 0; i < count; ++i)
        centroid = centroid + outline[i];
    centroid = centroid * (1.0f / float(count));

    const Vector2f toCenter = center - centroid;
    int edgeStart = -1;
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        if (ObstacleCross2D(outline[j] - centroid, toCenter) <= 0.0f && ObstacleCross2D(outline[i] - centroid, toCenter) >= 0.0f)
        {
            edgeStart = j;
            break;
        }
    }
    if (edgeStart < 0)
        return 0;
    const Vector2f& h = outline[edgeStart];
    const Vector2f& f = outline[(edgeStart + 1) % count];

    const Vector2f edge = f - h;
    const float lengthSq = Dot(edge, edge);
    float q;
    const float t = lengthSq > 0.0f ? Dot(center - h, edge) / lengthSq : 0.0f;
    if (lengthSq == 0.0f || t <= 0.0f)
        q = ObstacleDistance2D(center, h);
    else if (t >= 1.0f)
        q = ObstacleDistance2D(center, f);
    else
        q = ObstacleDistance2D(center, h + edge * t);

    if (ObstacleCross2D(edge, center - h) < 0.0f)
    {
        *depth = q + radius;
        return 1;
    }
    if (q * q >= radius * radius)
        return 0;
    *depth = radius - q;
    return 1;
}

int BoxSlabCirclePenetration(float* depth, const Vector3f* corners, const Vector3f& center, float radius, float lo, float hi)
{
    ObstaclePointArray hull;
    const int count = ObstacleSliceHull(hull, corners, lo, hi);
    if (count <= 2)
    {
        *depth = 0.0f;
        return 0;
    }
    return CircleConvexPolygonPenetration(depth, hull.data(), count, Vector2f(center.x, center.z), radius);
}

int SliceCapsule(Vector2f* points, float* radius, const Vector3f& center, const Vector3f& extents, const Vector3f& axisY, float lo, float hi)
{
    float r, e;
    GetCapsuleRadiusAndHalfHeight(extents, &r, &e);
    const float m = fabsf(axisY.y);
    const float s = axisY.y < 0.0f ? -1.0f : 1.0f;
    const float fx = e * s * axisY.x;
    const float fz = e * s * axisY.z;
    const Vector3f top(center.x + fx, center.y + m * e, center.z + fz);
    const Vector3f bottom(center.x - fx, center.y - m * e, center.z - fz);
    const float slack = (1.0f - m) * r;
    const float rise = top.y - bottom.y;
    auto along = [&](float w) { return Vector2f(bottom.x + w * (top.x - bottom.x), bottom.z + w * (top.z - bottom.z)); };

    if (hi < bottom.y)
    {
        const float g = bottom.y - hi;
        if (r < g)
            return 0;
        points[0] = Vector2f(bottom.x, bottom.z);
        *radius = sqrtf(r * r - g * g);
        if (m > 0.99f)
            return 1;
        if (r > top.y - hi)
            points[1] = Vector2f(top.x, top.z);
        else
            points[1] = along(ObstacleClamp01((slack + g) / rise));
        return 2;
    }
    if (lo <= top.y)
    {
        points[0] = lo > bottom.y ? along(ObstacleClamp01((lo - bottom.y - slack) / rise)) : Vector2f(bottom.x, bottom.z);
        points[1] = hi < top.y ? along(ObstacleClamp01((hi - bottom.y + slack) / rise)) : Vector2f(top.x, top.z);
        *radius = r;
        return 2;
    }
    const float g = lo - top.y;
    if (r < g)
        return 0;
    points[0] = Vector2f(top.x, top.z);
    *radius = sqrtf(r * r - g * g);
    if (m > 0.99f)
        return 1;
    if (r > lo - bottom.y)
        points[1] = Vector2f(bottom.x, bottom.z);
    else
        points[1] = along(ObstacleClamp01((lo - bottom.y - slack) / rise));
    return 2;
}

int CapsuleSlabCirclePenetration(float* depth, const Vector3f& center, const Vector3f& extents, const Vector3f& axisY,
                                 const Vector3f& circleCenter, float radius, float lo, float hi)
{
    *depth = 0.0f;
    Vector2f points[2];
    float sliceRadius = 0.0f;
    const int kind = SliceCapsule(points, &sliceRadius, center, extents, axisY, lo, hi);
    if (kind == 0)
        return 0;
    const Vector2f c(circleCenter.x, circleCenter.z);
    float q;
    if (kind == 1)
    {
        q = ObstacleDistance2D(c, points[0]);
    }
    else
    {
        Vector2f direction = points[1] - points[0];
        const float length = Magnitude(direction);
        if (length > 1e-5f)
            direction = direction / length;
        float v = Dot(c - points[0], direction);
        v = v < 0.0f ? 0.0f : (v > length ? length : v);
        q = ObstacleDistance2D(c, points[0] + direction * v);
    }
    const float overlap = q - sliceRadius - radius;
    if (overlap > 0.0f)
        return 0;
    *depth = -overlap;
    return 1;
}

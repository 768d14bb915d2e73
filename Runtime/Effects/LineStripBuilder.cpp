#include "Runtime/Effects/LineStripBuilder.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Effects/LineParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cmath>
#include <utility>

namespace
{
constexpr float kShortSegmentSquared = 1e-6f;
constexpr float kMinimumTotalLength = 1e-6f;
constexpr float kSlopeLimit = 100000.0f;
constexpr float kMaxCornerOffsetSquared = 16.0f;
constexpr float kMaxCornerOffset = 4.0f;
constexpr float kPi = 3.14159265358979323846f;
constexpr size_t kStripDataAlignment = 16;

size_t AlignUp16(size_t bytes)
{
    return (bytes + 15) & ~size_t(15);
}

Vector4f Difference(const Vector4f& a, const Vector4f& b)
{
    return Vector4f(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}

float LengthSquared(const Vector4f& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w;
}

float SignedAtLeast(float value, float minimum)
{
    const float magnitude = std::fabs(value) > minimum ? std::fabs(value) : minimum;
    return value < 0.0f ? -magnitude : magnitude;
}

Vector2f Rotate(const Vector2f& n, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return Vector2f(n.x * c - n.y * s, n.x * s + n.y * c);
}

float ClampSlope(float slope)
{
    // NaN (a zero side direction) fails both tests and stays; the caller's fade then decides.
    return slope < -kSlopeLimit ? -kSlopeLimit : (slope > kSlopeLimit ? kSlopeLimit : slope);
}

Vector3f Offset(const Vector4f& p, const Vector2f& direction, float scale)
{
    return Vector3f(p.x + direction.x * scale, p.y + direction.y * scale, p.z);
}

// The strip's shared state while its vertices are written.
struct StripWriter
{
    LineVertex*& write;
    const LineStripData& data;
    const Matrix4x4f& output;

    void Emit(const Vector3f& position, uint32_t color, float u, float v) const
    {
        EmitLineVertex(write, output, position, color, u, v);
    }

    // A half disc of numCapVertices + 2 rim steps around the end point, fanned from its centre; it
    // turns the other way at the far end and when the point lies behind the alignment space's origin
    // (so that the strip's winding stays the same).
    void Cap(uint32_t k, bool end, float halfWidth, uint32_t color, float u) const
    {
        const Vector4f& p = data.points[k];
        const bool flipped = end != (p.z > 0.0f);
        const int32_t caps = data.numCapVertices;
        const float step = (flipped ? -kPi : kPi) / static_cast<float>(caps + 1);
        const Vector2f n = data.sideNormals[k];
        const Vector3f centre(p.x, p.y, p.z);
        for (int32_t i = 0; i <= caps + 1; ++i)
        {
            const Vector3f rim = Offset(p, Rotate(n, static_cast<float>(i) * step), halfWidth);
            const float v = static_cast<float>(i) / static_cast<float>(caps + 1);
            if (flipped)
            {
                Emit(centre, color, u, 0.5f);
                Emit(rim, color, u, v);
            }
            else
            {
                Emit(rim, color, u, v);
                Emit(centre, color, u, 0.5f);
            }
        }
    }

    // A fan of numCornerVertices + 1 pairs around the joint's inner apex, sweeping from the side
    // direction before the joint to the one after it.
    void RoundCorner(uint32_t k, float halfWidth, uint32_t color, float u) const
    {
        const Vector4f& p = data.points[k];
        const Vector2f n = data.sideNormals[k];
        const Vector2f next = data.sideNormals[k + 1];
        float delta = std::atan2(next.y, next.x) - std::atan2(n.y, n.x);
        if (delta < -kPi)
            delta += 2.0f * kPi;
        else if (delta > kPi)
            delta -= 2.0f * kPi;
        const float step = delta / static_cast<float>(data.numCornerVertices);
        float side = delta >= 0.0f ? -1.0f : 1.0f;
        if (p.z > 0.0f)
            side = -side;
        const Vector2f& corner = data.cornerOffsets[k - 1];
        const Vector3f apex = Offset(p, corner, side * halfWidth);
        const float radius = 2.0f * halfWidth * side;
        const Vector4f apex4(apex.x, apex.y, apex.z, 1.0f);
        for (int32_t i = 0; i <= data.numCornerVertices; ++i)
        {
            const Vector3f rim = Offset(apex4, Rotate(n, static_cast<float>(i) * step), radius);
            if (radius < 0.0f)
            {
                Emit(rim, color, u, 1.0f);
                Emit(apex, color, u, 0.0f);
            }
            else
            {
                Emit(apex, color, u, 1.0f);
                Emit(rim, color, u, 0.0f);
            }
        }
    }
};
} // namespace

uint64_t LineStripVertexCount(uint32_t count, int32_t numCornerVertices, int32_t numCapVertices)
{
    const uint64_t points = count;
    const uint64_t corners = numCornerVertices > 0 ? static_cast<uint64_t>(numCornerVertices) : 0;
    const uint64_t interior = points >= 2 ? points - 2 : 0;
    const uint64_t caps = numCapVertices > 0 ? 4 * static_cast<uint64_t>(numCapVertices) + 8 : 0;
    return 2 * points + 2 * corners * interior + caps;
}

size_t LineStripDataBytes(uint32_t count)
{
    const size_t points = count;
    const size_t interior = count >= 2 ? count - 2 : 0;
    return AlignUp16(points * sizeof(Vector4f)) + AlignUp16(points * sizeof(float)) +
           AlignUp16(points * sizeof(Vector2f)) + AlignUp16(interior * sizeof(Vector2f));
}

void LayOutLineStripData(LineStripData& data, void* block, uint32_t count)
{
    const size_t points = count;
    uint8_t* cursor = static_cast<uint8_t*>(block);
    data.points = reinterpret_cast<Vector4f*>(cursor);
    cursor += AlignUp16(points * sizeof(Vector4f));
    data.segmentLengths = reinterpret_cast<float*>(cursor);
    cursor += AlignUp16(points * sizeof(float));
    data.sideNormals = reinterpret_cast<Vector2f*>(cursor);
    cursor += AlignUp16(points * sizeof(Vector2f));
    data.cornerOffsets = reinterpret_cast<Vector2f*>(cursor);
    data.count = count;
}

Vector2f ComputeCornerOffset(const Vector2f& a, const Vector2f& b)
{
    const float sumX = a.x + b.x, sumY = a.y + b.y;
    const float diffX = a.x - b.x, diffY = a.y - b.y;
    float fade = 50.0f * (sumX * sumX + sumY * sumY);
    const float fadeDifference = 50.0f * (diffX * diffX + diffY * diffY);
    if (fadeDifference < fade)
        fade = fadeDifference;
    if (fade > 1.0f)
        fade = 1.0f;
    const float slopeA = ClampSlope(a.x / -a.y);
    const float slopeB = ClampSlope(-b.x / b.y);
    const float interceptA = a.y - slopeA * a.x;
    const float interceptB = b.y - slopeB * b.x;
    if (!(std::fabs(slopeA - slopeB) >= 1e-5f))
        return a;
    const float x = (interceptB - interceptA) / (slopeA - slopeB);
    const float y = slopeA * x + interceptA;
    return Vector2f(a.x + fade * (x - a.x), a.y + fade * (y - a.y));
}

float PrepareLineStripData(LineStripData& data, float totalLength[4], const Matrix4x4f& alignmentMatrix,
                           const Vector3f* points)
{
    const uint32_t count = data.count;
    const float* m = alignmentMatrix.GetPtr();
    for (uint32_t i = 0; i < count; ++i)
    {
        const Vector3f& p = points[i];
        data.points[i] = Vector4f(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                                  m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14], m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15]);
    }

    float total = 0.0f;
    Vector4f lastGood(1.0f, 0.0f, 0.0f, 0.0f);
    for (uint32_t k = 0; k < count; ++k)
    {
        const uint32_t j = k > 1 ? k : 1;
        const Vector4f d = Difference(data.points[j - 1], data.points[j]);
        const float lengthSquared = LengthSquared(d);
        data.segmentLengths[k] = k == 0 ? 0.0f : std::sqrt(lengthSquared);
        total += data.segmentLengths[k];

        Vector4f direction = lastGood;
        if (lengthSquared >= kShortSegmentSquared)
            direction = lastGood = d;
        else if (j < count - 1)
        {
            const Vector4f ahead = Difference(data.points[j], data.points[j + 1]);
            if (LengthSquared(ahead) >= kShortSegmentSquared)
                direction = lastGood = ahead;
        }

        Vector2f side;
        if (data.alignment == 1)
            side = Vector2f(direction.y, -direction.x);
        else
        {
            const Vector4f& p = data.points[k];
            const float ax = SignedAtLeast(p.x, 0.01f), ay = SignedAtLeast(p.y, 0.01f), az = SignedAtLeast(p.z, 0.01f);
            side = Vector2f(ay * direction.z - az * direction.y, az * direction.x - ax * direction.z);
        }
        const float sideLength = std::sqrt(side.x * side.x + side.y * side.y);
        if (sideLength > 0.0f)
            data.sideNormals[k] = Vector2f(side.x / sideLength, side.y / sideLength);
        else
            // A segment along the viewing ray (or the local Z axis) has no side: keep the previous
            // point's, so the ribbon does not twist, or face up at the first point.
            data.sideNormals[k] = k > 0 ? data.sideNormals[k - 1] : Vector2f(0.0f, 1.0f);
    }

    for (uint32_t j = 0; count >= 3 && j <= count - 3; ++j)
    {
        const Vector2f a(-data.sideNormals[j + 1].x, -data.sideNormals[j + 1].y);
        const Vector2f b(-data.sideNormals[j + 2].x, -data.sideNormals[j + 2].y);
        Vector2f corner = ComputeCornerOffset(a, b);
        const float lengthSquared = corner.x * corner.x + corner.y * corner.y;
        if (lengthSquared > kMaxCornerOffsetSquared)
        {
            const float scale = kMaxCornerOffset / std::sqrt(lengthSquared);
            corner = Vector2f(corner.x * scale, corner.y * scale);
        }
        data.cornerOffsets[j] = corner;
    }

    const float clamped = total > kMinimumTotalLength ? total : kMinimumTotalLength;
    for (int lane = 0; lane < 4; ++lane)
        totalLength[lane] = clamped;
    return clamped;
}

void EmitLineVertex(LineVertex*& write, const Matrix4x4f& matrix, const Vector3f& position, uint32_t color, float u,
                    float v)
{
    LineVertex& vertex = *write;
    vertex.position = matrix.MultiplyPoint3(position);
    vertex.color = color;
    vertex.u = u;
    vertex.v = v;
    ++write;
}

void BuildLineStrip(LineVertex*& write, const LineParameters& parameters, const Matrix4x4f& alignmentMatrix,
                    const Matrix4x4f& outputMatrix, const Vector3f* points, uint32_t count)
{
    if (count < 2)
        return;
    LineStripData data;
    void* block = ZANTH_MALLOC_ALIGNED(kMemTempAlloc, LineStripDataBytes(count), kStripDataAlignment);
    if (block == nullptr)
        return;
    LayOutLineStripData(data, block, count);
    data.numCornerVertices = parameters.numCornerVertices;
    data.numCapVertices = parameters.numCapVertices;
    data.alignment = parameters.alignment;

    float lanes[4];
    const float total = PrepareLineStripData(data, lanes, alignmentMatrix, points);
    const float textureScale = parameters.textureMode == 1 ? total : 1.0f;
    // Workers build strips of one record at once: the curve's own cache is not theirs to fill.
    AnimationCurve::Cache widthCache;
    const StripWriter writer{write, data, outputMatrix};

    // Devices that take their vertex colours blue first get the red and blue bytes exchanged.
    const bool swapRedAndBlue = GetGraphicsCaps()->hasBGRAVertexColors;
    float distance = 0.0f;
    for (uint32_t k = 0; k < count; ++k)
    {
        distance += data.segmentLengths[k];
        float t = distance / total;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        ColorRGBA32 pointColor = parameters.colorGradient.Evaluate(t);
        if (swapRedAndBlue)
            std::swap(pointColor.r, pointColor.b);
        const uint32_t color = pointColor.GetUInt32();
        const float width = parameters.widthCurve.Evaluate(t, &widthCache) * parameters.widthMultiplier;
        const float h = width * 0.5f;
        const float u = t * textureScale;
        const Vector4f& p = data.points[k];

        if (k == 0 || k == count - 1)
        {
            const bool end = k == count - 1;
            if (!end && data.numCapVertices > 0)
                writer.Cap(k, false, h, color, u);
            const Vector2f& n = data.sideNormals[end ? count - 1 : 1];
            writer.Emit(Offset(p, n, -h), color, u, 1.0f);
            writer.Emit(Offset(p, n, h), color, u, 0.0f);
            if (end && data.numCapVertices > 0)
                writer.Cap(k, true, h, color, u);
        }
        else if (data.numCornerVertices > 0)
            writer.RoundCorner(k, h, color, u);
        else
        {
            // A joint whose neighbouring segment is shorter than the half width would spike: average
            // its mitre with the neighbour's.
            Vector2f o = data.cornerOffsets[k - 1];
            if (data.segmentLengths[k + 1] < h && k < count - 2)
            {
                const Vector2f& next = data.cornerOffsets[k];
                o = Vector2f((o.x + next.x) * 0.5f, (o.y + next.y) * 0.5f);
            }
            else if (data.segmentLengths[k] < h && k != 1)
            {
                const Vector2f& previous = data.cornerOffsets[k - 2];
                o = Vector2f((o.x + previous.x) * 0.5f, (o.y + previous.y) * 0.5f);
            }
            writer.Emit(Offset(p, o, h), color, u, 1.0f);
            writer.Emit(Offset(p, o, -h), color, u, 0.0f);
        }
    }
    ZANTH_FREE(kMemTempAlloc, block);
}

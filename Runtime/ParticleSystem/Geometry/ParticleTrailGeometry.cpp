#include "Runtime/ParticleSystem/Geometry/ParticleTrailGeometry.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Random.h"
#include "Runtime/ParticleSystem/Geometry/ParticleGeometryJobs.h"
#include "Runtime/ParticleSystem/Core/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Core/MinMaxGradient.h"
#include "Runtime/ParticleSystem/Modules/ColorBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include "Runtime/ParticleSystem/Modules/SizeBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/SizeModule.h"
#include "Runtime/ParticleSystem/Modules/TrailModule.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"

#include <cmath>
#include <cstring>

namespace
{
// The per-particle random offsets of the width curve, the colour over lifetime (the colour module's)
// and the colour over the trail.
constexpr uint32_t kTrailWidthRandomOffset = 0u - 19123109u;
constexpr uint32_t kTrailColorRandomOffset = 0x591BC05Cu;
constexpr uint32_t kTrailColorOverTrailRandomOffset = 0x6CF2AC20u;
constexpr float kCubeRoot = 0.33333334f;
// Point lists up to this many bytes (plus 3) live on the stack: 165 stored points and the head.
constexpr size_t kStackPointBytes = 1996;
constexpr size_t kBuilderAlignment = 16;

// Each channel (a + 1) b >> 8 with the weights of a.
uint32_t Weigh(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
        out |= (((((a >> (8 * c)) & 0xFFu) + 1u) * ((b >> (8 * c)) & 0xFFu)) >> 8) << (8 * c);
    return out;
}

uint32_t GradientAt(const MinMaxGradient& gradient, float t, float r)
{
    const float ts[4] = {t, t, t, t};
    const float rs[4] = {r, r, r, r};
    ColorRGBA32 out[4];
    gradient.Evaluate4(ts, rs, out);
    return out[0].GetUInt32();
}

Vector3f Offset(const Vector4f& p, const Vector2f& direction, float scale)
{
    return Vector3f(p.x + direction.x * scale, p.y + direction.y * scale, p.z);
}

size_t RoundUp(size_t value, size_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// The point list: on the stack for short rings, else from "TempAlloc".
class TrailPointList
{
public:
    explicit TrailPointList(size_t count) : m_Points(reinterpret_cast<Vector3f*>(m_Stack))
    {
        if (count * sizeof(Vector3f) > kStackPointBytes)
            m_Points = static_cast<Vector3f*>(ZANTH_MALLOC_ALIGNED(kMemTempAlloc, count * sizeof(Vector3f), alignof(float)));
    }
    ~TrailPointList()
    {
        if (m_Points != reinterpret_cast<Vector3f*>(m_Stack))
            ZANTH_FREE(kMemTempAlloc, m_Points);
    }
    TrailPointList(const TrailPointList&) = delete;
    TrailPointList& operator=(const TrailPointList&) = delete;
    Vector3f* Get() { return m_Points; }

private:
    alignas(16) unsigned char m_Stack[kStackPointBytes];
    Vector3f* m_Points;
};

// The width factor of one particle: its size (scaled by the size modules) when size affects the
// width, times the system's scale factor.
float WidthFactor(const ParticleTrailJobRecord& job, const ParticleStreams& streams, const ParticleSystemParticle& particle,
                  float scaleFactor)
{
    if (!job.sizeAffectsWidth)
        return scaleFactor;
    float size[3] = {particle.size[0], particle.size[1], particle.size[2]};
    const SizeModule* sizeModule = job.modules.size;
    if (sizeModule != nullptr && sizeModule->enabled)
        sizeModule->ScaleParticleSize(particle, streams.has3DSize, size);
    const SizeBySpeedModule* bySpeed = job.modules.sizeBySpeed;
    if (bySpeed != nullptr && bySpeed->enabled)
        bySpeed->ScaleParticleSize(particle, streams.has3DSize, size);
    float value = size[0];
    if (streams.has3DSize)
        value = job.meshMode ? std::pow(size[0] * size[1] * size[2], kCubeRoot) : std::sqrt(size[0] * size[1]);
    return value * scaleFactor;
}

uint32_t TrailColor(const ParticleTrailJobRecord& job, const TrailModule& trail, const ParticleSystemParticle& particle)
{
    uint32_t base = 0xFFFFFFFFu;
    if (job.inheritParticleColor)
    {
        ColorRGBA32 color(particle.color);
        const ColorModule* colorModule = job.modules.color;
        if (colorModule != nullptr && colorModule->enabled)
            colorModule->UpdateParticle(particle, color);
        const ColorBySpeedModule* bySpeed = job.modules.colorBySpeed;
        if (bySpeed != nullptr && bySpeed->enabled)
            bySpeed->ScaleParticleColor(particle, color);
        base = color.GetUInt32();
    }
    const float life = particle.startLifetime;
    const float age = life != 0.0f ? (life - particle.remainingLifetime) / life : 0.0f;
    const float r = Random01FromSeed(particle.randomSeed + kTrailColorRandomOffset);
    return Weigh(GradientAt(trail.colorOverLifetime, age, r), base);
}
} // namespace

void WriteParticleTrailVertices(LineVertex* vertices, LineStripData& builder, const TrailVertexParams& params,
                                const Matrix4x4f& toCamera, const Matrix4x4f& fromCamera, const Vector3f* points,
                                uint32_t count)
{
    builder.count = count;
    builder.alignment = 0;
    float lanes[4];
    const float total = PrepareLineStripData(builder, lanes, toCamera, points);
    const float inverseLength = 1.0f / total;
    const float uScale = params.textureMode == 1 ? total : 1.0f;
    const bool swapRedAndBlue = GetGraphicsCaps() != nullptr && GetGraphicsCaps()->hasBGRAVertexColors;
    // Workers build several systems' trails at once: the curves' own caches are not theirs to fill.
    MinMaxCurveCaches widthCaches;

    LineVertex* write = vertices;
    float distance = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        distance += builder.segmentLengths[i];
        float t = distance * inverseLength;
        t = t > 1.0f ? 1.0f : (t > 0.0f ? t : 0.0f);
        uint32_t color = Weigh(params.trailColor, GradientAt(*params.colorOverTrail, t, params.colorRandom));
        if (swapRedAndBlue)
            color = (color & 0xFF00FF00u) | ((color & 0xFFu) << 16) | ((color >> 16) & 0xFFu);
        const float h = params.widthOverTrail->Evaluate(t, params.widthRandom, widthCaches) * params.widthFactor * 0.5f;
        const float u = t * uScale;
        const Vector4f& p = builder.points[i];
        if (i == 0)
        {
            const Vector2f& n = builder.sideNormals[count > 1 ? 1 : 0];
            EmitLineVertex(write, fromCamera, Offset(p, n, h), color, u, 1.0f);
            EmitLineVertex(write, fromCamera, Offset(p, n, h), color, u, 1.0f);
            EmitLineVertex(write, fromCamera, Offset(p, n, -h), color, u, 0.0f);
        }
        else if (i == count - 1)
        {
            const Vector2f& n = builder.sideNormals[count - 1];
            EmitLineVertex(write, fromCamera, Offset(p, n, h), color, u, 1.0f);
            EmitLineVertex(write, fromCamera, Offset(p, n, -h), color, u, 0.0f);
            EmitLineVertex(write, fromCamera, Offset(p, n, -h), color, u, 0.0f);
        }
        else
        {
            // The corner offsets come from the negated side normals: the v = 1 edge keeps its side.
            const Vector2f& o = builder.cornerOffsets[i - 1];
            EmitLineVertex(write, fromCamera, Offset(p, o, -h), color, u, 1.0f);
            EmitLineVertex(write, fromCamera, Offset(p, o, h), color, u, 0.0f);
        }
    }
}

void WriteParticleTrails(const ParticleTrailJobRecord& job, const GeometryJobRecord& record)
{
    if (job.streams == nullptr || record.vertices == nullptr || record.vertexCount == 0 || job.modules.trail == nullptr)
        return;
    const ParticleStreams& streams = *job.streams;
    const uint32_t capacity = streams.trailLength;
    const uint32_t count = streams.GetParticleCount();
    const uint32_t particles = streams.hasTrails ? (count < streams.trailParticles ? count : streams.trailParticles) : 0;
    if (particles == 0 || capacity == 0)
    {
        memset(record.vertices, 0, sizeof(LineVertex) * record.vertexCount);
        return;
    }
    const TrailModule& trail = *job.modules.trail;

    TrailPointList pointList(size_t(capacity) + 1);
    Vector3f* points = pointList.Get();
    const size_t recordBytes = RoundUp(sizeof(LineStripData), kBuilderAlignment);
    unsigned char* block = static_cast<unsigned char*>(
        ZANTH_MALLOC_ALIGNED(kMemTempAlloc, recordBytes + LineStripDataBytes(capacity + 1), kBuilderAlignment));
    if (points == nullptr || block == nullptr)
    {
        if (block != nullptr)
            ZANTH_FREE(kMemTempAlloc, block);
        memset(record.vertices, 0, sizeof(LineVertex) * record.vertexCount);
        return;
    }
    LineStripData* builder = new (block) LineStripData();
    LayOutLineStripData(*builder, block + recordBytes, capacity + 1);
    builder->numCornerVertices = 0;
    builder->numCapVertices = 0;

    const Vector3f& scale = job.systemScale;
    const float scaleFactor = std::pow(std::fabs(scale.x * scale.y * scale.z), kCubeRoot);
    TrailVertexParams params;
    params.widthOverTrail = &trail.widthOverTrail;
    params.colorOverTrail = &trail.colorOverTrail;
    params.textureMode = trail.textureMode;

    LineVertex* write = static_cast<LineVertex*>(record.vertices);
    uint32_t room = record.vertexCount;
    for (uint32_t i = 0; i < particles; ++i)
    {
        const uint32_t n = streams.trailCount[i];
        if (n == 0)
            continue;
        // The count was taken after the update; should the rings say more now, the trail that no
        // longer fits is not written, nor any after it.
        if (n > capacity || 2u * n + 4u > room)
            break;
        const ParticleTrailPoint* ring = streams.trailPoints.data() + size_t(i) * capacity;
        const uint32_t oldest = streams.trailStart[i];
        for (uint32_t k = 1; k <= n; ++k)
        {
            const ParticleTrailPoint& point = ring[(oldest + n - k) % capacity];
            points[k] = Vector3f(point.x, point.y, point.z);
        }
        if (job.worldSpaceTrails && streams.agePercent[i] > 100.0f)
            points[0] = points[1];
        else
        {
            points[0] = Vector3f(streams.position.x[i], streams.position.y[i], streams.position.z[i]);
            if (job.worldSpaceTrails)
                points[0] = job.particleSpaceToWorld.MultiplyPoint3(points[0]);
        }

        ParticleSystemParticle particle;
        streams.ReadParticles(&particle, 1, i);
        params.widthFactor = WidthFactor(job, streams, particle, scaleFactor);
        params.widthRandom = Random01FromSeed(particle.randomSeed + kTrailWidthRandomOffset);
        params.trailColor = TrailColor(job, trail, particle);
        params.colorRandom = Random01FromSeed(particle.randomSeed + kTrailColorOverTrailRandomOffset);
        WriteParticleTrailVertices(write, *builder, params, job.particleToCamera, job.cameraToWorld, points, n + 1);
        write += 2 * n + 4;
        room -= 2 * n + 4;
    }
    // Room the trails did not take draws nothing rather than the reservation's old bytes.
    if (room > 0)
        memset(static_cast<void*>(write), 0, sizeof(LineVertex) * room);
    builder->~LineStripData();
    ZANTH_FREE(kMemTempAlloc, block);
}

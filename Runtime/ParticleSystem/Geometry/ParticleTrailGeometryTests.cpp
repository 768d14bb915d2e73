// The trail ribbon writer over hand-made points, and the trail job's body over hand-made rings.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/Geometry/ParticleGeometryJobs.h"
#include "Runtime/ParticleSystem/Geometry/ParticleTrailGeometry.h"
#include "Runtime/ParticleSystem/Core/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Core/MinMaxGradient.h"
#include "Runtime/ParticleSystem/Modules/TrailModule.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace trailgeometry
{
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The builder's arrays for count points, and the writer's settings: width 1, white colours.
class RibbonCase
{
public:
    explicit RibbonCase(uint32_t count) : m_Block(LineStripDataBytes(count) + 16)
    {
        memset(static_cast<void*>(&builder), 0, sizeof(builder));
        void* aligned = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(m_Block.data()) + 15) & ~uintptr_t(15));
        LayOutLineStripData(builder, aligned, count);
        width.SetScalar(1.0f);
        colors.minMaxState = kMinMaxGradientColor;
        colors.maxColor = ColorRGBA32(kWhite);
        params = TrailVertexParams{&width, &colors, 0.5f, 0.5f, 1.0f, kWhite, 0};
    }
    const std::vector<LineVertex>& Write(const std::vector<Vector3f>& points)
    {
        vertices.assign(2 * points.size() + 3, LineVertex{Vector3f(-7, -7, -7), 0xCDCDCDCDu, -7.0f, -7.0f});
        WriteParticleTrailVertices(vertices.data(), builder, params, Matrix4x4f::kIdentity, Matrix4x4f::kIdentity,
                                   points.data(), uint32_t(points.size()));
        return vertices;
    }

    LineStripData builder;
    MinMaxCurve width;
    MinMaxGradient colors;
    TrailVertexParams params;
    std::vector<LineVertex> vertices;

private:
    std::vector<unsigned char> m_Block;
};

TEST(ParticleTrailRibbon, ABuilderLeftLaidFlatStillWritesARibbonThatFacesTheViewer)
{
    // A segment that climbs as it goes away from the camera: laid in the view plane its side would
    // be straight along x; facing the viewer it tilts.
    const std::vector<Vector3f> points = {Vector3f(2, 0, -10), Vector3f(2, 4, -14)};
    RibbonCase facing(2);
    const std::vector<LineVertex> expected = facing.Write(points);
    RibbonCase reused(2);
    reused.builder.alignment = 1;
    const std::vector<LineVertex>& v = reused.Write(points);
    EXPECT_EQ(0, reused.builder.alignment);
    for (size_t k = 0; k < 6; ++k)
        EXPECT_EQ(expected[k].position, v[k].position) << k;
    EXPECT_GT(std::fabs(v[0].position.y - v[2].position.y), 0.01f) << "the edges are not level: the ribbon faces the viewer";
}

TEST(ParticleTrailRibbon, TwoPointsWriteSixVerticesWithTheEndsRepeated)
{
    RibbonCase c(2);
    const std::vector<LineVertex>& v = c.Write({Vector3f(0, 0, -10), Vector3f(4, 0, -10)});
    EXPECT_EQ(-7.0f, v[6].u) << "exactly six vertices";
    const float expectedV[6] = {1, 1, 0, 1, 0, 0};
    const float expectedU[6] = {0, 0, 0, 1, 1, 1};
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_EQ(expectedV[k], v[size_t(k)].v) << k;
        EXPECT_EQ(expectedU[k], v[size_t(k)].u) << k;
        EXPECT_EQ(kWhite, v[size_t(k)].color) << "white on white stays white";
        EXPECT_EQ(-10.0f, v[size_t(k)].position.z) << k;
    }
    // Width 1 across a segment along x: the two edges lie 0.5 either side in y, the v = 1 edge on
    // one side all along.
    EXPECT_EQ(v[0].position.y, v[1].position.y);
    EXPECT_NEAR(1.0f, std::fabs(v[0].position.y - v[2].position.y), 1e-6f);
    EXPECT_NEAR(v[0].position.y, v[3].position.y, 1e-6f);
    EXPECT_NEAR(4.0f, v[4].position.x, 1e-6f);
    EXPECT_EQ(v[4].position.y, v[5].position.y);
}

TEST(ParticleTrailRibbon, TextureModeTilesAlongTheLengthAndColoursWeighByTheTrailColour)
{
    RibbonCase c(3);
    const std::vector<Vector3f> points = {Vector3f(0, 0, -10), Vector3f(2, 0, -10), Vector3f(5, 0, -10)};
    struct Row
    {
        int32_t textureMode;
        float lastU;
    };
    for (const Row& row : {Row{1, 5.0f}, Row{0, 1.0f}, Row{2, 1.0f}})
    {
        c.params.textureMode = row.textureMode;
        const std::vector<LineVertex>& v = c.Write(points);
        EXPECT_EQ(0.0f, v[0].u) << row.textureMode;
        EXPECT_NEAR(row.lastU * 0.4f, v[3].u, 1e-5f) << row.textureMode;
        EXPECT_NEAR(row.lastU, v[7].u, 1e-5f) << row.textureMode;
    }

    // Weights (c + 1) / 256: a black gradient gives 0, a white one keeps the trail colour.
    c.params.textureMode = 0;
    c.params.trailColor = 0x80402010u;
    EXPECT_EQ(0x80402010u, c.Write(points)[4].color);
    c.colors.maxColor = ColorRGBA32(0xFF000000u);
    EXPECT_EQ(0x80000000u, c.Write(points)[4].color);

    // A width of 0 puts both edges on the centre line, still 2n + 2 vertices.
    c.width.SetScalar(0.0f);
    const std::vector<LineVertex>& flat = c.Write(points);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(0.0f, flat[size_t(k)].position.y) << k;
    EXPECT_EQ(-7.0f, flat[8].u);
}

// Storage with trail rings of the given length, and a trail job record over it.
class TrailJobCase
{
public:
    TrailJobCase(uint32_t particles, uint32_t ringLength) : streams(ParticleStreams::Create())
    {
        streams->Reserve(32);
        streams->trailLength = ringLength;
        streams->RequireTrails();
        streams->Resize(particles);
        streams->trailParticles = particles;
        for (uint32_t i = 0; i < particles; ++i)
        {
            streams->position.x[i] = float(i);
            streams->position.y[i] = 0.0f;
            streams->position.z[i] = -10.0f;
            streams->size.x[i] = 1.0f;
            streams->color[i] = kWhite;
            streams->randomSeed[i] = 11u * i;
            streams->agePercent[i] = 50.0f;
            streams->invStartLifetime[i] = 0.5f;
            streams->trailCount[i] = 0;
            streams->trailStart[i] = 0;
            streams->trailHead[i] = 0;
        }
        trail.Reset();
        trail.widthOverTrail.SetScalar(1.0f);
        trail.colorOverLifetime.minMaxState = kMinMaxGradientColor;
        trail.colorOverLifetime.maxColor = ColorRGBA32(kWhite);
        trail.colorOverTrail.minMaxState = kMinMaxGradientColor;
        trail.colorOverTrail.maxColor = ColorRGBA32(kWhite);
        memset(static_cast<void*>(&job), 0, sizeof(job));
        job.streams = streams;
        job.modules.trail = &trail;
        job.particleToCamera = Matrix4x4f::kIdentity;
        job.cameraToWorld = Matrix4x4f::kIdentity;
        job.particleSpaceToWorld = Matrix4x4f::kIdentity;
        job.systemScale = Vector3f(1, 1, 1);
        job.inheritParticleColor = 1;
        job.sizeAffectsWidth = 1;
    }
    ~TrailJobCase() { streams->Release(); }
    TrailJobCase(const TrailJobCase&) = delete;
    TrailJobCase& operator=(const TrailJobCase&) = delete;

    // Particle i's ring holds the points given, oldest first, along -x from the particle.
    void Points(uint32_t i, uint32_t n)
    {
        ParticleTrailPoint* ring = streams->trailPoints.data() + size_t(i) * streams->trailLength;
        const uint32_t start = streams->trailLength - 1;
        for (uint32_t k = 0; k < n; ++k)
        {
            const float x = streams->position.x[i] - float(n - k);
            ring[(start + k) % streams->trailLength] = ParticleTrailPoint{x, 0.0f, -10.0f, 0.0f};
        }
        streams->trailStart[i] = start;
        streams->trailHead[i] = (start + n - 1) % streams->trailLength;
        streams->trailCount[i] = n;
    }
    // Runs the job's body over a reservation of room vertices with room for more, as sentinels.
    const std::vector<LineVertex>& Run(uint32_t room)
    {
        vertices.assign(room + 4, LineVertex{Vector3f(-7, -7, -7), 0xCDCDCDCDu, -7.0f, -7.0f});
        const GeometryJobRecord record = {vertices.data(), nullptr, room, 0, kParticleTrailVertexBytes};
        WriteParticleTrails(job, record);
        return vertices;
    }
    float EdgeGap(size_t vertex) const { return std::fabs(vertices[vertex].position.y - vertices[vertex + 2].position.y); }

    ParticleStreams* streams;
    TrailModule trail;
    ParticleTrailJobRecord job;
    std::vector<LineVertex> vertices;
};

TEST(ParticleTrailJob, EachTrailTakesTwoVerticesPerPointPlusFourAndStopsAtTheReservation)
{
    TrailJobCase c(3, 8);
    c.Points(0, 1);
    c.Points(2, 2);
    c.trail.ComputeVertexCount(*c.streams);
    ASSERT_EQ(6u + 8u, c.trail.vertexTotal);
    const std::vector<LineVertex>& v = c.Run(14);
    // Particle 0 at x = 0 with its point at -1, then particle 2 from byte 144: its head at x = 2.
    EXPECT_NEAR(0.0f, v[0].position.x, 1e-6f);
    EXPECT_NEAR(-1.0f, v[5].position.x, 1e-6f);
    EXPECT_NEAR(2.0f, v[6].position.x, 1e-6f) << "the second trail starts 144 bytes on";
    EXPECT_NEAR(0.0f, v[13].position.x, 1e-6f) << "its oldest point";
    EXPECT_EQ(-7.0f, v[14].u) << "nothing past the reservation";

    // A reservation too small for the second trail leaves it out and zeroes the rest.
    const std::vector<LineVertex>& shortRoom = c.Run(10);
    EXPECT_NEAR(-1.0f, shortRoom[5].position.x, 1e-6f);
    for (size_t k = 6; k < 10; ++k)
        EXPECT_EQ(0.0f, shortRoom[k].u + shortRoom[k].position.x + float(shortRoom[k].color)) << k;
    EXPECT_EQ(-7.0f, shortRoom[10].u);

    // One vertex holds no trail: it is zeroed; no vertex at all is nothing to write.
    const std::vector<LineVertex>& oneVertex = c.Run(1);
    EXPECT_EQ(0.0f, oneVertex[0].u + oneVertex[0].position.x + float(oneVertex[0].color));
    EXPECT_EQ(-7.0f, oneVertex[1].u);
    const std::vector<LineVertex>& none = c.Run(0);
    EXPECT_EQ(-7.0f, none[0].u);
    EXPECT_EQ(0xCDCDCDCDu, none[0].color);
}

TEST(ParticleTrailJob, ColourAndWidthComeFromTheParticleAndTheSystemScale)
{
    TrailJobCase c(1, 8);
    c.Points(0, 1);
    // Without inheritance the trail colour is the colour over lifetime exactly.
    c.trail.colorOverLifetime.maxColor = ColorRGBA32(0x28201408u);
    c.job.inheritParticleColor = 0;
    c.streams->color[0] = 0x10101010u;
    EXPECT_EQ(0x28201408u, c.Run(6)[0].color);
    // The colour over lifetime at the part of its life the particle has used: a grey ramp from
    // black at birth to white at death gives a quarter, a half and three quarters of 255.
    const GradientColorKey ramp[2] = {{ColorRGBA(0, 0, 0, 1), 0.0f}, {ColorRGBA(1, 1, 1, 1), 1.0f}};
    const GradientAlphaKey opaque[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    c.trail.colorOverLifetime.minMaxState = kMinMaxGradientGradient;
    c.trail.colorOverLifetime.maxGradient.SetKeys(ramp, 2, opaque, 2);
    for (const float used : {25.0f, 50.0f, 75.0f})
    {
        c.streams->agePercent[0] = used;
        EXPECT_NEAR(255.0f * used / 100.0f, float(ColorRGBA32(c.Run(6)[0].color).r), 1.5f) << used << "% of its life";
    }

    struct Row
    {
        const char* what;
        bool sizeAffectsWidth, sizes3D, meshMode;
        Vector3f scale;
        float width;
    };
    const Row rows[] = {
        {"size off, scale 2", false, false, false, {2, 2, 2}, 2.0f},
        {"size off, scale -1, 1, 1", false, false, false, {-1, 1, 1}, 1.0f},
        // The square root of size x times size y for quads, the cube root of all three for meshes.
        {"3D size, billboards", true, true, false, {1, 1, 1}, 2.0f},
        {"3D size, meshes", true, true, true, {1, 1, 1}, 4.0f},
        {"size 1.5", true, false, false, {1, 1, 1}, 1.5f},
    };
    for (const Row& row : rows)
    {
        TrailJobCase w(1, 8);
        if (row.sizes3D)
        {
            w.streams->Require3DSize();
            w.streams->size.x[0] = 1.0f;
            w.streams->size.y[0] = 4.0f;
            w.streams->size.z[0] = 16.0f;
        }
        else
            w.streams->size.x[0] = 1.5f;
        w.Points(0, 1);
        w.job.sizeAffectsWidth = uint8_t(row.sizeAffectsWidth);
        w.job.meshMode = uint8_t(row.meshMode);
        w.job.systemScale = row.scale;
        w.Run(6);
        EXPECT_NEAR(row.width, w.EdgeGap(0), 1e-4f) << row.what;
    }
}

// Counts the "TempAlloc" blocks of one size, failing none.
size_t g_WatchedBytes = 0;
int g_WatchedCount = 0;
bool CountWatched(size_t size, MemoryLabel label)
{
    if (label == kMemTempAlloc && size == g_WatchedBytes)
        ++g_WatchedCount;
    return false;
}

TEST(ParticleTrailJob, LongRingsTakeThePointListFromTheHeapAndNoReservationWritesNothing)
{
    for (uint32_t ring : {165u, 166u})
    {
        TrailJobCase c(1, ring);
        c.Points(0, 3);
        g_WatchedBytes = sizeof(Vector3f) * (ring + 1);
        g_WatchedCount = 0;
        SetAllocationFailureInjection(&CountWatched);
        c.Run(10);
        SetAllocationFailureInjection(nullptr);
        EXPECT_EQ(ring > 165 ? 1 : 0, g_WatchedCount) << ring;
        EXPECT_NEAR(0.0f, c.vertices[0].position.x, 1e-6f) << ring;
        EXPECT_NEAR(-3.0f, c.vertices[9].position.x, 1e-6f) << ring;
    }

    // Without reserved vertices the job skips the system and still drops its reference.
    TrailJobCase c(1, 8);
    c.Points(0, 2);
    c.streams->AddRef();
    GeometryJobRecord record = {nullptr, nullptr, 0, 0, kParticleTrailVertexBytes};
    alignas(16) unsigned char block[sizeof(ParticleGeometryBatch)];
    ParticleGeometryBatch* batch = reinterpret_cast<ParticleGeometryBatch*>(block);
    batch->records = &record;
    batch->jobs = &c.job;
    batch->handle = 0;
    ParticleTrailGeometryJob(batch, 0);
    EXPECT_EQ(nullptr, c.job.streams);
    EXPECT_EQ(1, c.streams->refCount.load());
}
} // namespace trailgeometry

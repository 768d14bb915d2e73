// The mesh particle writers over hand-made vertex data and storage, and the job's mesh branch
// against the scheduler's batches.
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Mesh/Asset/Mesh.h"
#include "Runtime/Mesh/Asset/SharedMeshData.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"
#include "Runtime/ParticleSystem/Geometry/ParticleMeshVertices.h"
#include "Runtime/ParticleSystem/ParticleRenderPreparation.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Testing/ParticleSystemTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace meshvertices
{
// Vertex data of count vertices with the channels of mask (default formats unless given), every
// channel's bytes filled by the caller through At().
class MeshData
{
public:
    MeshData(uint32_t count, uint32_t channelMask, const VertexChannelFormatInfo* formats = nullptr)
        : m_Shared(ZANTH_NEW(SharedMeshData, kMemVertexData)())
    {
        const VertexChannelFormatInfo* f = formats != nullptr ? formats : GetDefaultVertexChannelFormats();
        EXPECT_TRUE(m_Shared->vertexData.Resize(count, channelMask, 0, kDefaultStreamMasks, f));
        entry.vertexData = m_Shared;
        entry.indices = nullptr;
        entry.indexCount = 0;
    }
    ~MeshData() { m_Shared->Release(); }
    MeshData(const MeshData&) = delete;
    MeshData& operator=(const MeshData&) = delete;

    template<class T>
    void Set(int channel, uint32_t v, std::initializer_list<T> values)
    {
        memcpy(m_Shared->vertexData.GetChannelPointer(channel, v), values.begin(), sizeof(T) * values.size());
    }

    MeshParticleBatches::BatchMesh entry;

private:
    SharedMeshData* m_Shared;
};

// One or more particles with 2D size and rotation; the values a case reads are set on it.
class Particles
{
public:
    explicit Particles(uint32_t n) : streams(ParticleStreams::Create())
    {
        streams->Reserve(32);
        streams->Resize(n);
        for (uint32_t i = 0; i < n; ++i)
        {
            streams->size.x[i] = 1.5f;
            streams->rotation.z[i] = 0.25f;
            streams->agePercent[i] = 40.0f;
            streams->invStartLifetime[i] = 0.5f;
            streams->randomSeed[i] = 77u + i;
            streams->velocity.x[i] = 1.0f;
            streams->velocity.y[i] = 0.0f;
            streams->velocity.z[i] = 0.0f;
            streams->animatedVelocity.x[i] = 2.0f;
            streams->animatedVelocity.y[i] = 0.0f;
            streams->animatedVelocity.z[i] = 0.0f;
        }
    }
    ~Particles() { streams->Release(); }
    Particles(const Particles&) = delete;
    Particles& operator=(const Particles&) = delete;
    ParticleStreams* streams;
};

ParticleRendererSettings SettingsFor(int32_t mask, uint16_t sets)
{
    ParticleRendererSettings s;
    memset(static_cast<void*>(&s), 0, sizeof(s));
    s.m_RenderMode = kParticleRenderModeMesh;
    s.m_LayoutStreamMask = mask;
    s.m_TexCoordSetCount = sets;
    return s;
}

std::vector<float> Floats(const std::vector<uint8_t>& bytes, size_t from, size_t count)
{
    std::vector<float> out(count);
    memcpy(out.data(), bytes.data() + from, sizeof(float) * count);
    return out;
}

uint32_t Word(const std::vector<uint8_t>& bytes, size_t from)
{
    uint32_t w;
    memcpy(&w, bytes.data() + from, sizeof(w));
    return w;
}

// A quarter turn about z, translated to (10, 20, 30) and scaled (2, 3, 4) per axis: mesh x goes to
// vertex y, mesh y to vertex -x.
struct Transform
{
    Transform()
    {
        R.SetIdentity();
        R.Get(0, 0) = 0.0f;
        R.Get(1, 0) = 1.0f;
        R.Get(0, 1) = -1.0f;
        R.Get(1, 1) = 0.0f;
        M = Matrix4x4f::kIdentity;
        const float scale[3] = {2, 3, 4};
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                M.Get(row, column) = R.Get(row, column) * scale[column];
        M.Get(0, 3) = 10.0f;
        M.Get(1, 3) = 20.0f;
        M.Get(2, 3) = 30.0f;
    }
    Matrix4x4f M;
    Matrix3x3f R;
};

TEST(ParticleMeshVertices, TheDefaultStreamsGiveSixtyEightByteVerticesMovedIntoPlace)
{
    MeshData mesh(2, 0xFFu & ~0x60u); // position, normal, colour, sets 0 and 1, tangent
    for (uint32_t v = 0; v < 2; ++v)
    {
        mesh.Set<float>(kVertexChannelVertex, v, {1.0f + float(v), 0.5f, -1.0f});
        mesh.Set<float>(kVertexChannelNormal, v, {1.0f, 0.0f, 0.0f});
        mesh.Set<uint8_t>(kVertexChannelColor, v, {255, 77, 0, 128});
        mesh.Set<float>(kVertexChannelTexCoord0, v, {0.25f, 0.75f});
        mesh.Set<float>(kVertexChannelTexCoord1, v, {0.5f, 0.125f});
        mesh.Set<float>(kVertexChannelTangent, v, {0.0f, 1.0f, 0.0f, -1.0f});
    }
    Particles particles(1);
    const Transform t;
    const ParticleRendererSettings settings = SettingsFor(15, 2);
    std::vector<uint8_t> out(2 * 68 + 16, 0xCD);
    uint8_t* cursor = out.data();
    const uint32_t particleColor = 33u | (255u << 8) | (200u << 16) | (128u << 24);
    WriteParticleMeshVerticesWithNormal(mesh.entry, 0, particleColor, settings, t.M, t.R, Vector3f(0, 0, 1),
                                        *particles.streams, cursor);
    ASSERT_EQ(out.data() + 2 * 68, cursor);
    EXPECT_EQ(0xCD, out[2 * 68]) << "nothing past the last vertex";

    // Vertex 1: (2, 0.5, -1) plus the pivot (0, 0, 1), scaled (4, 1.5, 0), turned to (-1.5, 4, 0).
    const std::vector<float> v1 = Floats(out, 68, 6);
    const float expected[6] = {8.5f, 24.0f, 30.0f, 0.0f, 1.0f, 0.0f};
    for (int k = 0; k < 6; ++k)
        EXPECT_FLOAT_EQ(expected[k], v1[size_t(k)]) << k;
    // Mesh 255 keeps the particle's 33, particle 255 keeps the mesh's 77, mesh 0 gives 0, 128 x 128 is 64.
    EXPECT_EQ(33u | (77u << 8) | (0u << 16) | (64u << 24), Word(out, 68 + 24));
    const std::vector<float> sets = Floats(out, 68 + 28, 6);
    const float expectedSets[6] = {0.25f, 0.75f, 0.5f, 0.125f, 0.0f, 0.0f};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(expectedSets[k], sets[size_t(k)]) << "set value " << k;
    // The tangent is turned, not scaled, and its w copied.
    const std::vector<float> tangent = Floats(out, 68 + 52, 4);
    EXPECT_FLOAT_EQ(-1.0f, tangent[0]);
    EXPECT_FLOAT_EQ(0.0f, tangent[1]);
    EXPECT_EQ(-1.0f, tangent[3]);
}

TEST(ParticleMeshVertices, MissingOrUnreadableChannelsGiveConstants)
{
    Particles particles(1);
    const Transform t;
    const uint32_t particleColor = 0x80402010u;
    struct Row
    {
        const char* what;
        uint32_t channels;
        VertexChannelFormatInfo position;
    };
    const VertexChannelFormatInfo* defaults = GetDefaultVertexChannelFormats();
    const Row rows[] = {
        {"positions and set 0 only", 0x9u, defaults[0]},
        // Half-float positions cannot be read as floats: every vertex takes the pivot point.
        {"half positions", 0x9u, {kVertexFormatFloat16, 3}},
    };
    for (const Row& row : rows)
    {
        VertexChannelFormatInfo formats[kVertexChannelCount];
        memcpy(formats, defaults, sizeof(formats));
        formats[0] = row.position;
        MeshData mesh(3, row.channels, formats);
        for (uint32_t v = 0; v < 3; ++v)
            mesh.Set<float>(kVertexChannelTexCoord0, v, {0.1f * float(v), 0.9f});
        const bool half = row.position.format == kVertexFormatFloat16;
        if (!half)
            for (uint32_t v = 0; v < 3; ++v)
                mesh.Set<float>(kVertexChannelVertex, v, {float(v), 0.0f, 0.0f});
        // Normal, tangent, colour and three sets: 12 + 12 + 4 + 8 + 16 + 8 + 16.
        const ParticleRendererSettings settings = SettingsFor(15, 3);
        const size_t stride = 76;
        std::vector<uint8_t> out(3 * stride, 0xCD);
        uint8_t* cursor = out.data();
        WriteParticleMeshVerticesWithNormal(mesh.entry, 0, particleColor, settings, t.M, t.R, Vector3f(0, 0, 0),
                                            *particles.streams, cursor);
        ASSERT_EQ(out.data() + out.size(), cursor) << row.what;
        for (uint32_t v = 0; v < 3; ++v)
        {
            const size_t at = stride * v;
            const std::vector<float> position = Floats(out, at, 3);
            EXPECT_FLOAT_EQ(10.0f, position[0]) << row.what;
            EXPECT_FLOAT_EQ(half ? 20.0f : 20.0f + 2.0f * float(v), position[1]) << row.what << " vertex " << v;
            for (float n : Floats(out, at + 12, 3))
                EXPECT_EQ(0.0f, n) << row.what;
            EXPECT_EQ(particleColor, Word(out, at + 24)) << row.what;
            // Sets 1 and 2 repeat set 0, set 1 in its four-float form.
            const std::vector<float> sets = Floats(out, at + 28, 8);
            const float expected[8] = {0.1f * float(v), 0.9f, 0.1f * float(v), 0.9f, 0, 0, 0.1f * float(v), 0.9f};
            for (int k = 0; k < 8; ++k)
                EXPECT_EQ(expected[k], sets[size_t(k)]) << row.what << " vertex " << v << " value " << k;
            for (float x : Floats(out, at + 60, 4))
                EXPECT_EQ(0.0f, x) << row.what << ": tangent";
        }
    }

    // No texture coordinates at all: every set reads (0, 0).
    MeshData bare(1, 0x1u);
    const ParticleRendererSettings settings = SettingsFor(1, 2);
    std::vector<uint8_t> out(12 + 8 + 16, 0xCD);
    uint8_t* cursor = out.data();
    WriteParticleMeshVerticesNoNormal(bare.entry, 0, 0, settings, t.M, t.R, Vector3f(0, 0, 0), *particles.streams, cursor);
    ASSERT_EQ(out.data() + out.size(), cursor);
    for (float x : Floats(out, 12, 6))
        EXPECT_EQ(0.0f, x);
}

TEST(ParticleMeshVertices, SheetFramesMapTheMeshOntoOneTile)
{
    MeshData mesh(1, 0x1u | 0x8u | 0x10u);
    mesh.Set<float>(kVertexChannelVertex, 0, {0.0f, 0.0f, 0.0f});
    mesh.Set<float>(kVertexChannelTexCoord0, 0, {0.5f, 0.5f});
    mesh.Set<float>(kVertexChannelTexCoord1, 0, {0.5f, 0.5f});
    Particles particles(1);
    const Transform t;
    struct Row
    {
        const char* what;
        uint32_t tilesX, channels;
        float fraction;
        float expected[6];
    };
    const Row rows[] = {
        // J 4.8: set 0 shows frame 4 (column 0, row 1), set 1 frame 5 with blend 0.8 and J.
        {"4 x 4 at 0.3", 4, 3, 0.3f, {0.125f, 0.625f, 0.375f, 0.625f, 0.8f, 4.8f}},
        {"set 0 only", 4, 1, 0.3f, {0.125f, 0.625f, 0.5f, 0.5f, 0.0f, 0.0f}},
        {"set 1 only", 4, 2, 0.3f, {0.5f, 0.5f, 0.375f, 0.625f, 0.8f, 4.8f}},
        {"on a whole frame", 4, 3, 0.25f, {0.125f, 0.625f, 0.375f, 0.625f, 0.0f, 4.0f}},
        // The next frame of the last one is frame 16: the row below the sheet.
        {"last frame", 4, 3, 15.0f / 16.0f, {0.875f, 0.125f, 0.125f, -0.125f, 0.0f, 15.0f}},
        // A column count of 0 reads as one column.
        {"no columns", 0, 3, 0.5f, {0.5f, 0.875f, 0.5f, 0.625f, 0.0f, 0.0f}},
    };
    for (const Row& row : rows)
    {
        ParticleRenderJobData job;
        memset(static_cast<void*>(&job), 0, sizeof(job));
        job.tileWord = row.tilesX | (4u << 12) | ((row.channels | kParticleRenderFrameArray) << 24);
        job.tileCount = float(row.tilesX * 4);
        job.tileScaleX = 1.0f / float(row.tilesX);
        job.tileScaleY = 0.25f;
        float frames[4] = {row.fraction, row.fraction, row.fraction, row.fraction};
        ParticleGeometryScratch scratch = {};
        scratch.sheetFrames = frames;
        const ParticleRendererSettings settings = SettingsFor(0x1 | 0x10 | 0x20, 2);
        std::vector<uint8_t> out(12 + 8 + 16, 0xCD);
        uint8_t* cursor = out.data();
        WriteParticleMeshVerticesAnimatedUV(mesh.entry, 0, job, scratch, 0, settings, t.M, t.R, Vector3f(0, 0, 0),
                                            *particles.streams, cursor);
        ASSERT_EQ(out.data() + out.size(), cursor) << row.what;
        const std::vector<float> sets = Floats(out, 12, 6);
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(row.expected[k], sets[size_t(k)], 1e-5f) << row.what << " value " << k;
    }

    // The next-frame stream without the sheet stream: the one set takes the four-float form.
    ParticleRenderJobData job;
    memset(static_cast<void*>(&job), 0, sizeof(job));
    job.tileWord = 4u | (4u << 12) | ((1u | kParticleRenderFrameArray) << 24);
    job.tileCount = 16.0f;
    job.tileScaleX = 0.25f;
    job.tileScaleY = 0.25f;
    float frames[4] = {0.3f, 0.3f, 0.3f, 0.3f};
    ParticleGeometryScratch scratch = {};
    scratch.sheetFrames = frames;
    std::vector<uint8_t> out(12 + 16, 0xCD);
    uint8_t* cursor = out.data();
    WriteParticleMeshVerticesAnimatedUV(mesh.entry, 0, job, scratch, 0, SettingsFor(0x1 | 0x20, 1), t.M, t.R,
                                        Vector3f(0, 0, 0), *particles.streams, cursor);
    ASSERT_EQ(out.data() + out.size(), cursor);
    const std::vector<float> wide = Floats(out, 12, 4);
    EXPECT_NEAR(0.375f, wide[0], 1e-6f);
    EXPECT_NEAR(0.8f, wide[2], 1e-5f);
    EXPECT_NEAR(4.8f, wide[3], 1e-5f);
}

TEST(ParticleMeshVertices, PerParticleStreamsFollowTheSetsAndComeOncePerParticle)
{
    MeshData mesh(2, 0x1u);
    Particles particles(1);
    ParticleStreams& s = *particles.streams;
    const Transform t;
    const int32_t mask = 0x1 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x2000;
    const size_t stride = 12 + 16 + 12 + 12 + 12 + 8 + 16 + 16;
    std::vector<uint8_t> first(2 * stride), later(2 * stride);
    uint8_t* cursor = first.data();
    WriteParticleMeshVerticesNoNormal(mesh.entry, 0, 0, SettingsFor(mask, 0), t.M, t.R, Vector3f(0, 0, 0), s, cursor);
    ASSERT_EQ(first.data() + first.size(), cursor);
    s.agePercent[0] = 80.0f;
    cursor = later.data();
    WriteParticleMeshVerticesNoNormal(mesh.entry, 0, 0, SettingsFor(mask, 0), t.M, t.R, Vector3f(0, 0, 0), s, cursor);

    for (uint32_t v = 0; v < 2; ++v)
    {
        const std::vector<float> f = Floats(first, stride * v, stride / 4);
        const float center[4] = {10, 20, 30, float(v)};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(center[k], f[size_t(3 + k)]) << "centre and vertex number " << k;
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(1.5f, f[size_t(7 + k)]) << "2D size three times";
            EXPECT_EQ(0.25f, f[size_t(10 + k)]) << "rotation z three times";
        }
        // The velocity with its animated part, turned by the rotation alone: (3, 0, 0) to (0, 3, 0).
        EXPECT_FLOAT_EQ(0.0f, f[13]);
        EXPECT_FLOAT_EQ(3.0f, f[14]);
        EXPECT_FLOAT_EQ(40.0f * 0.0099999998f, f[16]);
        EXPECT_EQ(0.5f, f[17]);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(0.0f, f[size_t(18 + k)]) << "custom data without storage";
        const std::vector<float> g = Floats(later, stride * v, stride / 4);
        const uint32_t seed = s.randomSeed[0];
        const uint32_t seeds[4] = {seed, seed + 1u, seed + 2u, seed + uint32_t(int32_t(40.0f * 100000.0f))};
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(Random01FromSeed(seeds[k]), f[size_t(22 + k)]) << "random lane " << k;
            if (k < 3)
            {
                EXPECT_EQ(f[size_t(22 + k)], g[size_t(22 + k)]) << "lane " << k << " keeps its value for life";
            }
        }
        EXPECT_NE(f[25], g[25]) << "the age lane changes with age";
    }
}

// The first outputs the job's choice formula gives: r from the 23 bits times 0x34000001's float,
// bounds as j times 1/m.
uint32_t JobMeshChoice(uint32_t bits, uint32_t m, bool& found)
{
    const float r = float(bits) * 1.1920930376163597e-07f;
    const float step = 1.0f / float(m);
    for (uint32_t j = 0; j < m; ++j)
        if (float(j) * step <= r && r <= float(j + 1) * step)
        {
            found = true;
            return j;
        }
    found = false;
    return 0;
}

TEST(ParticleMeshChoice, TheBatchesAndTheJobChooseAlikeForEveryValue)
{
    for (uint32_t m = 1; m <= 4; ++m)
        for (uint32_t bits = 0; bits < (1u << 23); ++bits)
        {
            bool found = false;
            const uint32_t job = JobMeshChoice(bits, m, found);
            const uint32_t shared = ParticleMeshForRandom(float(bits) / 8388607.0f, m);
            if (!found || job != shared)
            {
                ADD_FAILURE() << "value " << bits << " of " << m << " meshes: job " << job << " (found " << found
                              << "), shared " << shared;
                return;
            }
        }
    EXPECT_EQ(0u, ParticleMeshForRandom(1.0f / 3.0f, 3)) << "a value on the first bound takes the lower mesh";
    EXPECT_EQ(0u, ParticleMeshForRandom(std::nanf(""), 3)) << "no bound holds: mesh 0";
}

class ParticleMeshJobTest : public ParticleSystemTest
{
protected:
    // A mesh of count vertices at x = 0, 1, 2 ... whose indices are the given list.
    static void MakeMesh(Mesh& mesh, uint32_t count, const std::vector<uint16_t>& indices)
    {
        std::vector<Vector3f> positions(count);
        for (uint32_t v = 0; v < count; ++v)
            positions[v] = Vector3f(float(v), 0, 0);
        mesh.SetVertices(positions.data(), count);
        if (!indices.empty())
        {
            ASSERT_TRUE(mesh.SetTriangles16(indices.data(), uint32_t(indices.size()), 0, kTopologyTriangles, false));
        }
    }

    // The job's mesh branch over the renderer's batches, as the scheduler lays the record out.
    struct Written
    {
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
        MeshParticleBatches batches;
    };
    // systemScale and tileFlags are the job's system scale and its flag byte.
    Written Run(ParticleSystem& system, const std::vector<Mesh*>& meshes, ParticleStreams& streams,
                const Vector3f& systemScale = Vector3f(1, 1, 1), uint32_t tileFlags = 0)
    {
        ParticleSystemRenderer& renderer = *system.GetRenderer();
        renderer.m_RenderMode = kParticleRenderModeMesh;
        for (size_t k = 0; k < meshes.size(); ++k)
            renderer.m_Mesh[k].instanceID = meshes[k]->GetInstanceID();
        renderer.UpdateCachedMeshes();
        renderer.UpdateVertexLayout();
        Written w;
        memset(static_cast<void*>(&w.batches), 0, sizeof(w.batches));
        BuildMeshBatches(renderer, w.batches, streams);
        const uint32_t chunks = w.batches.batchCount;
        const uint32_t vertexCount = chunks > 0 ? w.batches.batchEndVertex[chunks - 1] : 0;
        const uint32_t indexCount = chunks > 0 ? w.batches.batchEndIndex[chunks - 1] : 0;
        w.vertices.assign(size_t(vertexCount) * renderer.vertexStride + 64, 0xCD);
        w.indices.assign(indexCount + 8, 0xCDCD);

        ParticleGeometryJobRecord job;
        memset(static_cast<void*>(&job), 0, sizeof(job));
        job.streams = &streams;
        job.meshTable = w.batches;
        job.settings = CopyParticleRendererSettings(renderer, &system);
        job.data.systemScale = systemScale;
        job.data.tileWord = tileFlags << 24;
        const uint32_t n = streams.GetParticleCount();
        ParticleGeometryScratch scratch;
        EXPECT_TRUE(AllocateParticleGeometryScratch(scratch, n, false, false, false));
        for (uint32_t i = 0; i < n; ++i)
        {
            scratch.colors[i] = 0xFFFFFFFFu;
            scratch.sizeX[i] = 1.0f;
        }
        const GeometryJobRecord record = {w.vertices.data(), w.indices.data(), vertexCount, indexCount, renderer.vertexStride};
        WriteParticleMeshes(job, record, scratch);
        FreeParticleGeometryScratch(scratch);
        // The batch ends stay for the case to read; only the references go.
        const MeshParticleBatches ends = w.batches;
        ReleaseMeshBatches(w.batches);
        w.batches = ends;
        for (MeshParticleBatches::BatchMesh& entry : w.batches.meshes)
            entry = MeshParticleBatches::BatchMesh{0, nullptr, nullptr};
        for (size_t k = 0; k < meshes.size(); ++k)
            renderer.m_Mesh[k].instanceID = 0;
        renderer.UpdateCachedMeshes();
        return w;
    }

    static ParticleStreams* NewStreams(uint32_t n)
    {
        ParticleStreams* s = ParticleStreams::Create();
        s->RequireAxisOfRotation();
        s->Reserve((n + 31u) & ~31u);
        s->Resize(n);
        for (uint32_t i = 0; i < n; ++i)
        {
            s->position.x[i] = float(i);
            s->position.y[i] = 0.0f;
            s->position.z[i] = 0.0f;
            s->rotation.z[i] = 0.0f;
            s->axisOfRotation.x[i] = 0.0f;
            s->axisOfRotation.y[i] = 0.0f;
            s->axisOfRotation.z[i] = 1.0f;
            s->size.x[i] = 1.0f;
            s->agePercent[i] = 10.0f;
            s->randomSeed[i] = i * 2654435761u;
        }
        return s;
    }
};

TEST_F(ParticleMeshJobTest, ChunksRebaseTheIndicesWhereTheBatchesEnd)
{
    ParticleSystem* system = NewSystem(true);
    std::mt19937 random(132);
    for (int round = 0; round < 6; ++round)
    {
        NewMesh a, b;
        const uint32_t sizeA = 3 + random() % 10000, sizeB = 3 + random() % 30000;
        MakeMesh(*a, sizeA, {0, 1, 2});
        MakeMesh(*b, sizeB, {0, 2, 1});
        ParticleStreams* s = NewStreams(20);
        const Written w = Run(*system, {&*a, &*b}, *s);
        // Each copy's first index is its chunk's vertex base: 0 where a batch starts.
        uint32_t batch = 0;
        for (uint32_t i = 0; i < w.batches.batchEndParticle[w.batches.batchCount - 1]; ++i)
        {
            const bool starts = i == 0 || (batch < w.batches.batchCount && i == w.batches.batchEndParticle[batch]);
            if (i > 0 && starts)
                ++batch;
            EXPECT_EQ(starts, w.indices[3 * i] == 0) << "round " << round << ", particle " << i;
        }
        const uint32_t end = w.batches.batchEndIndex[w.batches.batchCount - 1];
        EXPECT_EQ(0xCDCD, w.indices[end]) << "nothing past the reserved indices";
        s->Release();
    }

    // Three copies of a mesh of 21845 vertices make 65535: the third starts a chunk of its own.
    NewMesh third;
    MakeMesh(*third, 21845, {0, 1, 2});
    ParticleStreams* s = NewStreams(3);
    const Written w = Run(*system, {&*third}, *s);
    const uint16_t expected[9] = {0, 1, 2, 21845, 21846, 21847, 0, 1, 2};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(expected[k], w.indices[size_t(k)]) << k;
    s->Release();
}

TEST_F(ParticleMeshJobTest, TheJobWritesEveryStreamSetsLayoutStrideRatherThanRefusingIt)
{
    // The job refuses a stride other than its writers' own; each stream alone beside the position,
    // texture sets of both widths among them, must come out written at the stride the layout gives.
    ParticleSystem* system = NewSystem(true);
    ParticleSystemRenderer& renderer = *system->GetRenderer();
    renderer.m_UseCustomVertexStreams = true;
    NewMesh mesh;
    MakeMesh(*mesh, 3, {0, 1, 2});
    for (int bit = 0; bit < 15; ++bit)
    {
        renderer.m_VertexStreamMask = 1 | (1 << bit);
        ParticleStreams* s = NewStreams(1);
        const Written w = Run(*system, {&*mesh}, *s);
        EXPECT_EQ(1u, w.indices[1]) << "stream bit " << bit;
        EXPECT_EQ(2u, w.indices[2]) << "stream bit " << bit;
        float x = 0.0f;
        memcpy(&x, w.vertices.data() + renderer.vertexStride, sizeof(float));
        EXPECT_EQ(1.0f, x) << "vertex 1 in place, stream bit " << bit;
        s->Release();
    }
}

// A mesh particle of a world simulation carries the system's scale; one whose meshes are local to
// the system leaves it to the system's transform.
TEST_F(ParticleMeshJobTest, OnlyWorldMeshesTakeTheSystemScale)
{
    ParticleSystem* system = NewSystem(true);
    NewMesh mesh;
    MakeMesh(*mesh, 3, {0, 1, 2});
    for (const bool local : {false, true})
    {
        ParticleStreams* s = NewStreams(1);
        const Written w = Run(*system, {&*mesh}, *s, Vector3f(2, 3, 4), local ? kParticleRenderLocalMeshes : 0u);
        const uint32_t stride = system->GetRenderer()->vertexStride;
        float x = 0.0f;
        memcpy(&x, w.vertices.data() + 2 * stride, sizeof(float));
        EXPECT_EQ(local ? 2.0f : 4.0f, x) << (local ? "local" : "world") << ": vertex 2 of the mesh at x = 2";
        s->Release();
    }
}

TEST_F(ParticleMeshJobTest, DeadParticlesShrinkAndShortIndexListsEndOnWholeTriangles)
{
    ParticleSystem* system = NewSystem(true);
    struct Row
    {
        std::vector<uint16_t> indices;
        std::vector<uint16_t> expected;
    };
    // Two particles: the second copy's vertices start at 4.
    const Row rows[] = {
        {{}, {}},
        {{0, 1, 2, 3}, {0, 1, 2, 0, 4, 5, 6, 4}},
    };
    for (const Row& row : rows)
    {
        NewMesh mesh;
        MakeMesh(*mesh, 4, {});
        if (!row.indices.empty())
        {
            // Four indices as a line strip, which keeps its count.
            ASSERT_TRUE(mesh->SetTriangles16(row.indices.data(), uint32_t(row.indices.size()), 0, kTopologyLineStrip, false));
        }
        ParticleStreams* s = NewStreams(2);
        s->agePercent[1] = 100.0f;
        const Written w = Run(*system, {&*mesh}, *s);
        for (size_t k = 0; k < row.expected.size(); ++k)
            EXPECT_EQ(row.expected[k], w.indices[k]) << k;
        // The dead particle's copy collapses onto its position (1, 0, 0).
        const size_t stride = w.vertices.size() > 64 ? (w.vertices.size() - 64) / 8 : 0;
        ASSERT_NE(0u, stride);
        for (uint32_t v = 4; v < 8; ++v)
        {
            const std::vector<float> p = Floats(w.vertices, stride * v, 3);
            EXPECT_EQ(1.0f, p[0]) << v;
            EXPECT_EQ(0.0f, p[1]) << v;
        }
        EXPECT_EQ(2.0f, Floats(w.vertices, stride * 2, 1)[0]) << "the live copy keeps its size";
        s->Release();
    }
}

TEST_F(ParticleMeshJobTest, EveryStreamSetWritesTheLayoutStride)
{
    ParticleSystem* system = NewSystem(true);
    ParticleSystemRenderer& renderer = *system->GetRenderer();
    NewMesh mesh;
    MakeMesh(*mesh, 1, {});
    renderer.m_RenderMode = kParticleRenderModeMesh;
    renderer.m_Mesh[0].instanceID = mesh->GetInstanceID();
    renderer.UpdateCachedMeshes();
    renderer.m_UseCustomVertexStreams = true;
    Particles particles(1);
    MeshParticleBatches::BatchMesh entry = {0, nullptr, mesh->AcquireSharedData()};
    const Transform t;
    for (int32_t mask = 0; mask < 0x8000; ++mask)
    {
        renderer.m_VertexStreamMask = mask;
        renderer.UpdateVertexLayout();
        const ParticleRendererSettings settings = CopyParticleRendererSettings(renderer, system);
        std::vector<uint8_t> out(size_t(renderer.vertexStride) + 64);
        uint8_t* cursor = out.data();
        if (settings.m_LayoutStreamMask & kParticleStreamNormal)
            WriteParticleMeshVerticesWithNormal(entry, 0, 0, settings, t.M, t.R, Vector3f(0, 0, 0), *particles.streams, cursor);
        else
            WriteParticleMeshVerticesNoNormal(entry, 0, 0, settings, t.M, t.R, Vector3f(0, 0, 0), *particles.streams, cursor);
        ASSERT_EQ(size_t(renderer.vertexStride), size_t(cursor - out.data())) << "mask " << mask;
    }
    entry.vertexData->Release();
    renderer.m_Mesh[0].instanceID = 0;
    renderer.UpdateCachedMeshes();
}
} // namespace meshvertices

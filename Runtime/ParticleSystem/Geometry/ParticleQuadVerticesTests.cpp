// The quad writers over hand-made storage and job records: world alignment with an identity basis
// unless a case says otherwise, so that corner positions can be written out by hand.
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Rotations.h"
#include "Runtime/ParticleSystem/Geometry/ParticleFourLane.h"
#include "Runtime/ParticleSystem/Geometry/ParticleGeometryJobs.h"
#include "Runtime/ParticleSystem/Geometry/ParticleQuadVertices.h"
#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Core/Testing/CustomDataStreams.h"
#include "Runtime/ParticleSystem/Testing/ParticleSystemTestFixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace quadvertices
{
constexpr float kHalfPi = 1.5707964f;
constexpr uint32_t kSentinel = 0xCDu;

struct StandardVertex
{
    float position[3];
    float normal[3];
    uint32_t color;
    float uv[2];
};
static_assert(sizeof(StandardVertex) == kParticleStandardVertexBytes, "the standard vertex is 36 bytes");

struct Particle
{
    Vector3f position = Vector3f(0, 0, 0);
    float sizeX = 2.0f;
    float sizeY = 2.0f;
    Vector3f rotation = Vector3f(0, 0, 0);
    float age = 10.0f;
    uint32_t seed = 1;
};

// Storage, job record, settings and scratch for a list of particles, and the bytes a call writes.
class QuadCase
{
public:
    explicit QuadCase(const std::vector<Particle>& particles, bool rotation3D = false, bool sizes3D = false)
        : m_Streams(ParticleStreams::Create())
    {
        const uint32_t n = uint32_t(particles.size());
        if (rotation3D)
            m_Streams->Require3DRotation();
        if (sizes3D)
            m_Streams->Require3DSize();
        m_Streams->Reserve(32);
        m_Streams->Resize(n);
        const uint32_t padded = (n + 3) & ~3u;
        for (uint32_t i = 0; i < padded; ++i)
        {
            // The padding repeats the last particle, as the storage keeps it.
            const Particle& p = particles[i < n ? i : n - 1];
            m_Streams->position.x[i] = p.position.x;
            m_Streams->position.y[i] = p.position.y;
            m_Streams->position.z[i] = p.position.z;
            m_Streams->velocity.x[i] = 1.0f;
            m_Streams->velocity.y[i] = 2.0f;
            m_Streams->velocity.z[i] = 3.0f;
            m_Streams->animatedVelocity.x[i] = 0.5f;
            m_Streams->animatedVelocity.y[i] = 0.0f;
            m_Streams->animatedVelocity.z[i] = 0.0f;
            m_Streams->rotation.z[i] = p.rotation.z;
            if (rotation3D)
            {
                m_Streams->rotation.x[i] = p.rotation.x;
                m_Streams->rotation.y[i] = p.rotation.y;
            }
            m_Streams->agePercent[i] = p.age;
            m_Streams->invStartLifetime[i] = 0.25f;
            m_Streams->randomSeed[i] = p.seed;
            m_Streams->color[i] = 0xFF0000FFu;
        }
        memset(static_cast<void*>(&job), 0, sizeof(job));
        job.cameraToWorld = Matrix4x4f::kIdentity;
        job.particleToWorld = Matrix4x4f::kIdentity;
        job.systemRotation = Matrix4x4f::kIdentity;
        job.viewMatrix = Matrix4x4f::kIdentity;
        job.particleToView = Matrix4x4f::kIdentity;
        job.depthPlane[2] = -1.0f;
        job.maxSizeOrtho = -1.0f;
        job.systemScale = Vector3f(1, 1, 1);
        job.tileWord = 1u | (1u << 12);
        job.tileCount = 1.0f;
        job.tileScaleX = 1.0f;
        job.tileScaleY = 1.0f;
        job.cornerNormalWeight = 1.0f;
        memset(static_cast<void*>(&settings), 0, sizeof(settings));
        settings.m_RenderAlignment = 1;
        settings.m_LayoutStreamMask = kParticleStandardStreams;
        uv.flipU = 0.0f;
        uv.flipV = 0.0f;
        m_Sizes = particles;
    }
    ~QuadCase()
    {
        FreeParticleGeometryScratch(scratch);
        m_Streams->Release();
    }
    ParticleStreams& Streams() { return *m_Streams; }
    // Draw order: the particle indices in drawing order.
    void SortAs(const std::vector<uint32_t>& order) { m_Order = order; }
    void WithFrames(float frame) { m_Frame = frame; }

    // Runs the member; the buffer has room for one group more than needed, filled with a sentinel.
    const std::vector<uint8_t>& Write(ParticleQuadMember member)
    {
        const uint32_t n = m_Streams->GetParticleCount();
        const uint32_t padded = (n + 3) & ~3u;
        FreeParticleGeometryScratch(scratch);
        EXPECT_TRUE(AllocateParticleGeometryScratch(scratch, n, m_Frame >= 0.0f, m_Streams->has3DSize, !m_Order.empty()));
        for (uint32_t i = 0; i < padded; ++i)
        {
            const Particle& p = m_Sizes[i < n ? i : n - 1];
            scratch.colors[i] = 0x11223344u + i;
            scratch.sizeX[i] = p.sizeX;
            if (m_Streams->has3DSize)
            {
                scratch.sizeY[i] = p.sizeY;
                scratch.sizeZ[i] = p.sizeX;
            }
            if (scratch.sheetFrames != nullptr)
                scratch.sheetFrames[i] = m_Frame;
        }
        if (!m_Order.empty())
            for (uint32_t i = 0; i < padded; ++i)
                scratch.sortOrder[i] = ParticleSortItem{m_Order[i < m_Order.size() ? i : m_Order.size() - 1], 0};
        const uint32_t stride = ParticleVertexBytes(uint32_t(settings.m_LayoutStreamMask));
        bytes.assign(size_t(stride) * 16 * (padded / 4 + 1), uint8_t(kSentinel));
        EXPECT_TRUE(WriteParticleQuadVertices(member, bytes.data(), job, settings, uv, *m_Streams, scratch));
        return bytes;
    }
    const StandardVertex& Vertex(size_t v) const { return reinterpret_cast<const StandardVertex*>(bytes.data())[v]; }
    Vector3f Position(size_t v) const
    {
        const StandardVertex& x = Vertex(v);
        return Vector3f(x.position[0], x.position[1], x.position[2]);
    }
    // Bytes written before the sentinel starts (the written range is never the sentinel throughout).
    size_t WrittenBytes() const
    {
        size_t end = bytes.size();
        while (end > 0 && bytes[end - 1] == kSentinel)
            --end;
        return end;
    }

    ParticleRenderJobData job;
    ParticleRendererSettings settings;
    UVModule uv;
    ParticleGeometryScratch scratch = {};
    std::vector<uint8_t> bytes;

private:
    ParticleStreams* m_Streams;
    std::vector<Particle> m_Sizes;
    std::vector<uint32_t> m_Order;
    float m_Frame = -1.0f;
};

::testing::AssertionResult Near(const Vector3f& expected, const Vector3f& actual, float tolerance = 2e-5f)
{
    if (std::fabs(expected.x - actual.x) <= tolerance && std::fabs(expected.y - actual.y) <= tolerance &&
        std::fabs(expected.z - actual.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected (" << expected.x << ", " << expected.y << ", " << expected.z
                                         << ") got (" << actual.x << ", " << actual.y << ", " << actual.z << ")";
}

// A seed whose flip-u value is exactly 1.0 (its 23 bits all ones).
uint32_t SeedWithRandomOfOne(uint32_t offset)
{
    for (uint32_t seed = 0; seed < (1u << 28); ++seed)
        if (Random01FromSeed(seed + offset) == 1.0f)
            return seed;
    return 0;
}

// The scalar form of the four-lane sine: the same instructions on one lane.
float ScalarQuarterTurnSine(float y)
{
    const float y2 = y * y;
    const float y4 = y2 * y2;
    const float y8 = y4 * y4;
    return y * (39.657032f * y8 + ((81.60182f - 76.56862f * y2) * y4 + (6.283185f - 41.34166f * y2)));
}

float ScalarRound(float v)
{
    return float(_mm_cvtss_si32(_mm_set_ss(v)));
}

void ScalarSinCos(float angle, float& sine, float& cosine)
{
    const float t = angle * 0.15915494f;
    cosine = ScalarQuarterTurnSine(0.25f - std::fabs(t - ScalarRound(t)));
    const float ts = t - 0.25f;
    sine = ScalarQuarterTurnSine(0.25f - std::fabs(ts - ScalarRound(ts)));
}

float Lane0(__m128 v)
{
    return _mm_cvtss_f32(v);
}

TEST(ParticleFourLane, RoutinesMatchTheirOneLaneModelsAndTheLibrary)
{
    const float angles[] = {0.0f, 0.5f, -0.5f, kHalfPi, 3.14159265f, -2.5f, 100.0f, 12345.678f, 2e9f, 1.3e10f, 5e10f};
    for (float a : angles)
    {
        __m128 s, c;
        ParticleFourLane::FastSinCos(_mm_set1_ps(a), s, c);
        float ms, mc;
        ScalarSinCos(a, ms, mc);
        // Bit for bit, NaNs included: past 2^31 turns both take the conversion's out-of-range value.
        const float lanes[2] = {Lane0(s), Lane0(c)};
        const float model[2] = {ms, mc};
        EXPECT_EQ(0, memcmp(lanes, model, sizeof(lanes))) << a;
        if (std::fabs(a) < 1000.0f)
        {
            EXPECT_NEAR(std::sin(a), Lane0(s), 2e-6f) << a;
            EXPECT_NEAR(std::cos(a), Lane0(c), 2e-6f) << a;
        }
    }
    for (float x : {1.0f, 3.0f, 0.1f, 7.5f, 1e-3f})
    {
        const float estimate = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
        const float r1 = (2.0000005f - x * estimate) * estimate;
        const float r2 = (2.0f - x * r1) * r1;
        EXPECT_EQ(r2, Lane0(ParticleFourLane::FastReciprocal(_mm_set1_ps(x)))) << x;
        EXPECT_NEAR(1.0f / x, r2, 1e-6f / x) << x;
    }
    __m128 x = _mm_setr_ps(3.0f, 0.0f, 1e-20f, 1.0f), y = _mm_setr_ps(4.0f, 0.0f, 0.0f, 1.0f), z = _mm_setzero_ps();
    ParticleFourLane::FastNormalize(x, y, z);
    alignas(16) float nx[4], ny[4];
    _mm_store_ps(nx, x);
    _mm_store_ps(ny, y);
    EXPECT_NEAR(0.6f, nx[0], 1e-6f);
    EXPECT_NEAR(0.8f, ny[0], 1e-6f);
    EXPECT_EQ(0.0f, nx[1]) << "a zero vector stays zero, not NaN";
    EXPECT_EQ(0.0f, ny[1]);
    EXPECT_NEAR(0.70710677f, nx[3], 1e-6f);

    const uint32_t seeds[4] = {0u, 1u, 0xFFFFFFFFu, 123456789u};
    alignas(16) float randoms[4];
    _mm_store_ps(randoms, ParticleFourLane::Float01FromSeeds(_mm_loadu_si128(reinterpret_cast<const __m128i*>(seeds))));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(Random01FromSeed(seeds[k]), randoms[k]) << seeds[k];
}

TEST(ParticleQuadVertices, TheFrameCollapsesClampsAndWritesWholeGroups)
{
    // 1 to 3 particles write one whole group of four particles.
    for (uint32_t n = 1; n <= 3; ++n)
    {
        QuadCase c{std::vector<Particle>(n)};
        c.Write(kQuadCameraAlignedPerParticle);
        EXPECT_EQ(16u * kParticleStandardVertexBytes, c.WrittenBytes()) << n;
    }

    struct Row
    {
        const char* what;
        Particle particle;
        float minSizeFactor, maxSizeOrtho;
        Vector3f corner0, corner2;
    };
    Particle dead;
    dead.position = Vector3f(1, 2, -3);
    dead.age = 100.0f;
    Particle behind;
    behind.position = Vector3f(0, 0, -5);
    Particle wide;
    wide.sizeX = 2.0f;
    wide.sizeY = 1.0f;
    Particle zeroSized;
    zeroSized.sizeX = 0.0f;
    zeroSized.sizeY = 0.0f;
    zeroSized.position = Vector3f(0, 1, 0);
    const Row rows[] = {
        {"dead", dead, 0.0f, -1.0f, Vector3f(1, 2, -3), Vector3f(1, 2, -3)},
        // View depth +5 lies behind the camera: the perspective minimum size makes lo negative there.
        {"behind the camera", behind, -0.1f, -1.0f, Vector3f(0, 0, -5), Vector3f(0, 0, -5)},
        {"clamped to 1, aspect kept", wide, 0.0f, 1.0f, Vector3f(-0.5f, 0.25f, 0), Vector3f(0.5f, -0.25f, 0)},
        {"unclamped", wide, 0.0f, -1.0f, Vector3f(-1, 0.5f, 0), Vector3f(1, -0.5f, 0)},
        {"both sizes 0", zeroSized, 0.0f, -1.0f, Vector3f(0, 1, 0), Vector3f(0, 1, 0)},
    };
    for (const Row& row : rows)
    {
        QuadCase c({row.particle}, false, true);
        c.job.minSizeFactor = row.minSizeFactor;
        c.job.maxSizeOrtho = row.maxSizeOrtho;
        c.settings.m_LayoutStreamMask = 0x1 | kParticleStreamQuadSize;
        c.Write(kQuadCameraAlignedPerParticle);
        const float* v0 = reinterpret_cast<const float*>(c.bytes.data());
        const float* v2 = v0 + 2 * 6;
        EXPECT_TRUE(Near(row.corner0, Vector3f(v0[0], v0[1], v0[2]))) << row.what;
        EXPECT_TRUE(Near(row.corner2, Vector3f(v2[0], v2[1], v2[2]))) << row.what;
        EXPECT_FALSE(std::isnan(v0[3])) << row.what;
        EXPECT_FLOAT_EQ(row.corner2.x * 2 - row.particle.position.x * 2, v0[3]) << row.what << ": quad width";
    }
}

TEST(ParticleQuadVertices, FlipsAndSheetFramesPermuteAndAnimateTheCoordinates)
{
    const uint32_t one = SeedWithRandomOfOne(693089735u);
    ASSERT_EQ(1.0f, Random01FromSeed(one + 693089735u));
    std::vector<Particle> particles(4);
    particles[2].seed = one;
    {
        // flipU 1.0 flips every particle except the one whose value is exactly 1.0; without a sheet
        // the default coordinates are permuted, so a flipped corner 0 shows (1, 1).
        QuadCase c(particles);
        c.job.tileWord |= (kParticleRenderFlipUV | 0x1u) << 24;
        c.uv.flipU = 1.0f;
        c.Write(kQuadCameraAlignedPerParticle);
        for (int p = 0; p < 4; ++p)
        {
            const StandardVertex& v = c.Vertex(size_t(4 * p));
            EXPECT_EQ(p == 2 ? 0.0f : 1.0f, v.uv[0]) << p;
            EXPECT_EQ(1.0f, v.uv[1]) << p;
        }
        c.uv.flipU = 0.0f;
        c.Write(kQuadCameraAlignedPerParticle);
        EXPECT_EQ(0.0f, c.Vertex(0).uv[0]) << "flipU 0 never flips";
    }

    // A 2 x 2 sheet at frame position 0.25: tile 1 (top right) now, tile 2 (bottom left) next.
    struct Row
    {
        uint32_t channelMask;
        float uv0[2];
        float next0[4];
    };
    const Row rows[] = {
        {0x1, {0.5f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f}},
        {0x2, {0.0f, 1.0f}, {0.0f, 0.5f, 0.0f, 1.0f}},
        {0x3, {0.5f, 1.0f}, {0.0f, 0.5f, 0.0f, 1.0f}},
    };
    for (const Row& row : rows)
    {
        QuadCase c(particles);
        c.WithFrames(0.25f);
        c.job.tileWord = 2u | (2u << 12) | ((kParticleRenderFrameArray | row.channelMask) << 24);
        c.job.tileCount = 4.0f;
        c.job.tileScaleX = 0.5f;
        c.job.tileScaleY = 0.5f;
        c.settings.m_LayoutStreamMask = 0x1 | kParticleStreamSheetUV | kParticleStreamSheetNextFrame;
        c.Write(kQuadCameraAlignedPerParticle);
        const float* v0 = reinterpret_cast<const float*>(c.bytes.data());
        EXPECT_EQ(row.uv0[0], v0[3]) << row.channelMask;
        EXPECT_EQ(row.uv0[1], v0[4]) << row.channelMask;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(row.next0[k], v0[5 + k]) << row.channelMask << " next-frame value " << k;
        // Corner 2 of tile 1 is its bottom right: (1, 0.5).
        const float* v2 = v0 + 2 * 9;
        if (row.channelMask & 1)
        {
            EXPECT_EQ(1.0f, v2[3]);
            EXPECT_EQ(0.5f, v2[4]);
        }
    }
}

TEST(ParticleQuadVertices, CustomStreamsAndTheirBytes)
{
    std::vector<Particle> particles(2);
    particles[1].age = 50.0f;
    QuadCase c(particles);

    // Mask 0x1 alone: 12 bytes a vertex, 192 a group.
    c.settings.m_LayoutStreamMask = 0x1;
    c.Write(kQuadCameraAlignedPerParticle);
    EXPECT_EQ(192u, c.WrittenBytes());

    // Every stream: 176 bytes a vertex; custom data 1 without storage writes zeros, custom data 2
    // with storage its values.
    RequireCustomData(c.Streams(), 1);
    for (uint32_t i = 0; i < 2; ++i)
        c.Streams().customData[1][i] = Vector4f(1.0f + float(i), 2, 3, 4);
    c.settings.m_LayoutStreamMask = kParticleStreamAll;
    c.Write(kQuadCameraAlignedPerParticle);
    ASSERT_EQ(176u, ParticleVertexBytes(kParticleStreamAll));
    ASSERT_EQ(176u * 16, c.WrittenBytes());
    const float* v = reinterpret_cast<const float*>(c.bytes.data() + 176 * 5);  // particle 1, corner 1
    // Position 3, normal 3, colour 1, uv 2, next frame 4, centre and corner 4, quad size 3, rotation 3,
    // velocity 3, age 2, custom 1 4, custom 2 4, random 4, tangent 4.
    uint32_t color;
    memcpy(&color, v + 6, 4);
    EXPECT_EQ(0x11223345u, color);
    EXPECT_EQ(1.0f, v[7 + 0]) << "corner 1's u";
    EXPECT_EQ(1.0f, v[13 + 3]) << "the corner number";
    EXPECT_EQ(2.0f, v[17]) << "quad width";
    EXPECT_EQ(0.0f, v[19]);
    EXPECT_EQ(1.5f, v[23]) << "velocity plus animated velocity";
    EXPECT_EQ(0.5f, v[26]) << "age as a fraction";
    EXPECT_EQ(0.25f, v[27]) << "inverse start lifetime";
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(0.0f, v[28 + k]) << "custom data 1 without storage";
    EXPECT_EQ(2.0f, v[32]) << "custom data 2 of particle 1";
    EXPECT_EQ(Random01FromSeed(1u + 1068538453u), v[36]);
    EXPECT_EQ(Random01FromSeed(1u + 1068538453u + 5000000u), v[39]) << "the ageing random value";
    EXPECT_FLOAT_EQ(1.0f, v[40]) << "the tangent runs from corner 0 to corner 1";
    EXPECT_EQ(-1.0f, v[43]);
}

class ParticleQuadLayoutTest : public ParticleSystemTest
{
};

TEST_F(ParticleQuadLayoutTest, TheWrittenBytesEqualTheLayoutStrideForEveryMask)
{
    ParticleSystem* system = NewSystem(true);
    ParticleSystemRenderer* renderer = system->GetRenderer();
    ASSERT_NE(nullptr, renderer);
    renderer->m_UseCustomVertexStreams = true;
    QuadCase c({Particle{}});
    // Every mask, those without the position and with unknown bits above the random values too.
    for (int32_t mask = 0; mask < 0x8000; ++mask)
    {
        renderer->m_VertexStreamMask = mask;
        renderer->UpdateVertexLayout();
        ASSERT_NE(0, renderer->layoutStreamMask & 1) << mask;
        c.settings.m_LayoutStreamMask = renderer->layoutStreamMask;
        c.Write(kQuadCameraAlignedPerParticle);
        ASSERT_EQ(size_t(renderer->vertexStride) * 16, c.WrittenBytes()) << "mask " << mask;
    }
}

// Vertices 0 to 3 of particle 0 as a case expects them.
struct CornerRow
{
    const char* what;
    Vector3f rotation;
    Vector3f pivot;
    float sizeX, sizeY, age;
    Vector3f corners[4];
};

void ExpectCorners(QuadCase& c, ParticleQuadMember member, const CornerRow& row)
{
    c.settings.m_Pivot = row.pivot;
    c.Write(member);
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(Near(row.corners[k], c.Position(size_t(k)), 1e-5f)) << row.what << ", member " << int(member)
                                                                        << ", corner " << k;
}

TEST(ParticleBillboards, CameraAlignedCornersTurnAboutTheThirdAxis)
{
    const CornerRow rows[] = {
        {"no rotation", {0, 0, 0}, {0, 0, 0}, 2, 2, 10, {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}}},
        // A quarter turn: corner 0 takes corner 1's place.
        {"quarter turn", {0, 0, kHalfPi}, {0, 0, 0}, 2, 2, 10, {{1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {-1, 1, 0}}},
        {"pivot", {0, 0, 0}, {0.5f, 0.25f, 1}, 4, 1, 10, {{0, 0.75f, 4}, {4, 0.75f, 4}, {4, -0.25f, 4}, {0, -0.25f, 4}}},
        {"dead with pivot", {0, 0, 0}, {0.5f, 0.25f, 1}, 4, 1, 100, {{2, 0.25f, 4}, {2, 0.25f, 4}, {2, 0.25f, 4}, {2, 0.25f, 4}}},
    };
    for (const CornerRow& row : rows)
    {
        Particle p;
        p.rotation = row.rotation;
        p.sizeX = row.sizeX;
        p.sizeY = row.sizeY;
        p.age = row.age;
        QuadCase c({p}, false, true);
        for (ParticleQuadMember member : {kQuadCameraAlignedUniformPivot, kQuadCameraAlignedPerParticlePivot})
            ExpectCorners(c, member, row);
        if (row.pivot.x == 0.0f)
        {
            QuadCase plain({p});
            for (ParticleQuadMember member : {kQuadCameraAlignedUniform, kQuadCameraAlignedPerParticle})
                ExpectCorners(plain, member, row);
        }
    }
}

TEST(ParticleBillboards, WorldAlignmentScalesTheUpAxisByTheDepthScale)
{
    struct Row
    {
        Vector3f scale;
        float height;
    };
    const Row rows[] = {{{1, 2, 1}, 2.0f}, {{1, 1, 2}, 4.0f}};
    for (const Row& row : rows)
    {
        QuadCase c({Particle{}});
        c.job.systemScale = row.scale;
        c.Write(kQuadCameraAlignedPerParticle);
        EXPECT_FLOAT_EQ(row.height, c.Position(0).y - c.Position(3).y) << row.scale.y << ", " << row.scale.z;
        EXPECT_FLOAT_EQ(2.0f, c.Position(1).x - c.Position(0).x);
    }
    // View alignment follows the camera's basis, local alignment the system's rotation.
    QuadCase c({Particle{}});
    Matrix4x4f turned = Matrix4x4f::kIdentity;
    turned.Get(0, 0) = 0.0f;
    turned.Get(2, 0) = -1.0f;
    turned.Get(0, 2) = 1.0f;
    turned.Get(2, 2) = 0.0f;
    c.job.cameraToWorld = turned;
    c.settings.m_RenderAlignment = 0;
    c.Write(kQuadCameraAlignedPerParticle);
    EXPECT_TRUE(Near(Vector3f(0, 1, 1), c.Position(0)));
    c.job.cameraToWorld = Matrix4x4f::kIdentity;
    c.job.systemRotation = turned;
    c.settings.m_RenderAlignment = 2;
    c.Write(kQuadCameraAlignedPerParticle);
    EXPECT_TRUE(Near(Vector3f(0, 1, 1), c.Position(0)));
}

TEST(ParticleBillboards, UniformMembersTakeTheRotationOfTheParticleStoredFirst)
{
    std::vector<Particle> particles(2);
    particles[0].rotation = Vector3f(0, 0, kHalfPi);
    particles[1].position = Vector3f(10, 0, 0);
    for (bool rotation3D : {false, true})
    {
        QuadCase c(particles, rotation3D);
        c.SortAs({1, 0});
        c.Write(rotation3D ? kQuadRotated3DUniform : kQuadCameraAlignedUniform);
        // Particle 1 is drawn first, turned by particle 0's quarter turn.
        EXPECT_TRUE(Near(Vector3f(11, 1, 0), c.Position(0))) << rotation3D;
        c.Write(rotation3D ? kQuadRotated3DPerParticle : kQuadCameraAlignedPerParticle);
        EXPECT_TRUE(Near(Vector3f(9, 1, 0), c.Position(0))) << rotation3D << ": its own rotation";
        EXPECT_TRUE(Near(Vector3f(1, 1, 0), c.Position(4), 1e-5f)) << rotation3D;
    }
}

TEST(ParticleBillboards, ThreeAxisRotationTurnsTheWholeBasis)
{
    const CornerRow rows[] = {
        {"x", {kHalfPi, 0, 0}, {0, 0, 0}, 2, 2, 10, {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}},
        {"y", {0, kHalfPi, 0}, {0, 0, 0}, 2, 2, 10, {{0, 1, -1}, {0, 1, 1}, {0, -1, 1}, {0, -1, -1}}},
        {"z", {0, 0, kHalfPi}, {0, 0, 0}, 2, 2, 10, {{1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {-1, 1, 0}}},
        {"x and z", {kHalfPi, 0, kHalfPi}, {0, 0, 0}, 2, 2, 10, {{1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {-1, 0, -1}}},
        {"x and y", {kHalfPi, kHalfPi, 0}, {0, 0, 0}, 2, 2, 10, {{1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {-1, 0, -1}}},
        {"pivot", {0, 0, 0}, {0.5f, 0.25f, 1}, 4, 1, 10, {{0, 0.75f, 4}, {4, 0.75f, 4}, {4, -0.25f, 4}, {0, -0.25f, 4}}},
        {"pivot, x", {kHalfPi, 0, 0}, {0.5f, 0.25f, 1}, 4, 1, 10, {{0, 4, -0.75f}, {4, 4, -0.75f}, {4, 4, 0.25f}, {0, 4, 0.25f}}},
        {"pivot, x, dead", {kHalfPi, 0, 0}, {0.5f, 0.25f, 1}, 4, 1, 100, {{2, 4, -0.25f}, {2, 4, -0.25f}, {2, 4, -0.25f}, {2, 4, -0.25f}}},
    };
    for (const CornerRow& row : rows)
    {
        Particle p;
        p.rotation = row.rotation;
        p.sizeX = row.sizeX;
        p.sizeY = row.sizeY;
        p.age = row.age;
        // Sizes are per axis for the pivot rows.
        QuadCase c({p}, true, true);
        for (ParticleQuadMember member : {kQuadRotated3DUniformPivot, kQuadRotated3DPerParticlePivot})
            ExpectCorners(c, member, row);
        if (row.pivot.x == 0.0f)
        {
            QuadCase plain({p}, true);
            for (ParticleQuadMember member : {kQuadRotated3DUniform, kQuadRotated3DPerParticle})
                ExpectCorners(plain, member, row);
        }
    }
}

TEST(ParticleBillboards, AZeroPivotWithSizesPerAxisGivesTheMirroredCorners)
{
    std::vector<Particle> particles(3);
    for (size_t i = 0; i < particles.size(); ++i)
    {
        particles[i].position = Vector3f(float(i), 1.0f, -2.0f);
        particles[i].rotation = Vector3f(0.3f * float(i), 0.7f, 1.1f * float(i));
        particles[i].sizeX = 1.0f + float(i);
        particles[i].sizeY = 0.5f;
    }
    const ParticleQuadMember pairs[][2] = {{kQuadCameraAlignedPerParticlePivot, kQuadCameraAlignedPerParticle},
                                           {kQuadRotated3DPerParticlePivot, kQuadRotated3DPerParticle},
                                           {kQuadRotated3DUniformPivot, kQuadRotated3DUniform}};
    for (const auto& pair : pairs)
    {
        QuadCase c(particles, true, true);
        const std::vector<uint8_t> withPivot = c.Write(pair[0]);
        const std::vector<uint8_t> without = c.Write(pair[1]);
        for (size_t v = 0; v < 12; ++v)
        {
            const float* a = reinterpret_cast<const float*>(withPivot.data() + 36 * v);
            const float* b = reinterpret_cast<const float*>(without.data() + 36 * v);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(b[k], a[k] + 0.0f) << int(pair[0]) << " vertex " << v;
        }
    }
}

// A camera-to-world matrix with the given position and axes (its columns).
Matrix4x4f CameraAt(const Vector3f& position, const Vector3f& right, const Vector3f& up, const Vector3f& third)
{
    Matrix4x4f m = Matrix4x4f::kIdentity;
    const Vector3f* columns[4] = {&right, &up, &third, &position};
    for (int c = 0; c < 4; ++c)
    {
        m.Get(0, c) = columns[c]->x;
        m.Get(1, c) = columns[c]->y;
        m.Get(2, c) = columns[c]->z;
    }
    return m;
}

Particle At(const Vector3f& position, float size = 2.0f)
{
    Particle p;
    p.position = position;
    p.sizeX = size;
    p.sizeY = size;
    return p;
}

TEST(ParticleBillboards, FacingQuadsLieAcrossTheLineFromTheCamera)
{
    struct Row
    {
        const char* what;
        Vector3f camera, up, center;
        Vector3f corners[4];
    };
    const Vector3f zero(0, 0, 0), yUp(0, 1, 0), rolled(0.6f, 0.8f, 0);
    const Row rows[] = {
        {"ahead", zero, yUp, {0, 0, 10}, {{-1, 1, 10}, {1, 1, 10}, {1, -1, 10}, {-1, -1, 10}}},
        {"off axis", {1, 2, 3}, yUp, {4, 2, 7}, {{3.2f, 3, 7.6f}, {4.8f, 3, 6.4f}, {4.8f, 1, 6.4f}, {3.2f, 1, 7.6f}}},
        {"at the camera", zero, yUp, zero, {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, -1, 0}}},
        {"0.003 away still falls back", {1, 2, 3}, yUp, {1.003f, 2, 3}, {{0.003f, 3, 3}, {2.003f, 3, 3}, {2.003f, 1, 3}, {0.003f, 1, 3}}},
        {"0.004 away faces along x", {1, 2, 3}, yUp, {1.004f, 2, 3}, {{1.004f, 3, 4}, {1.004f, 3, 2}, {1.004f, 1, 2}, {1.004f, 1, 4}}},
        {"straight above", zero, yUp, {0, 10, 0}, {{-1, 10, -1}, {1, 10, -1}, {1, 10, 1}, {-1, 10, 1}}},
        {"straight below", zero, yUp, {0, -10, 0}, {{-1, -10, 1}, {1, -10, 1}, {1, -10, -1}, {-1, -10, -1}}},
        {"rolled camera", zero, rolled, {0, 0, 10}, {{-0.2f, 1.4f, 10}, {1.4f, 0.2f, 10}, {0.2f, -1.4f, 10}, {-1.4f, -0.2f, 10}}},
        // The right axis falls back to world x and the up axis keeps only 0.8 of its length.
        {"along the rolled up axis", zero, rolled, {6, 8, 0}, {{5, 8, -0.8f}, {7, 8, -0.8f}, {7, 8, 0.8f}, {5, 8, 0.8f}}},
    };
    for (const Row& row : rows)
    {
        QuadCase c({At(row.center)});
        const Vector3f right(row.up.y, -row.up.x, 0);
        c.job.cameraToWorld = CameraAt(row.camera, right, row.up, Vector3f(0, 0, 1));
        // The alignment setting does not reach facing quads.
        c.settings.m_RenderAlignment = 1;
        for (ParticleQuadMember member : {kQuadFacing, kQuadFacingPivot})
            for (int k = 0; k < 4; ++k)
            {
                c.Write(member);
                EXPECT_TRUE(Near(row.corners[k], c.Position(size_t(k)), 2e-4f)) << row.what << ", corner " << k;
            }
    }
}

TEST(ParticleBillboards, FacingQuadsTurnAndTakeThePivotAlongTheFacingAxes)
{
    struct Row
    {
        const char* what;
        bool rotation3D;
        Vector3f rotation, pivot;
        float sizeX, sizeY, age;
        std::vector<Vector3f> corners;
    };
    const Row rows[] = {
        {"quarter turn", false, {0, 0, kHalfPi}, {0, 0, 0}, 2, 2, 10, {{1, 1, 10}, {1, -1, 10}, {-1, -1, 10}, {-1, 1, 10}}},
        {"three axes: x", true, {kHalfPi, 0, 0}, {0, 0, 0}, 2, 2, 10, {{-1, 0, 9}}},
        {"three axes: y", true, {0, kHalfPi, 0}, {0, 0, 0}, 2, 2, 10, {{0, 1, 9}}},
        {"three axes: x and z", true, {kHalfPi, 0, kHalfPi}, {0, 0, 0}, 2, 2, 10, {{1, 0, 9}}},
        {"three axes: x and y", true, {kHalfPi, kHalfPi, 0}, {0, 0, 0}, 2, 2, 10, {{1, 0, 9}}},
        // The third pivot term moves the quad along the facing axis, away from the camera.
        {"pivot", false, {0, 0, 0}, {0.5f, 0.25f, 1}, 4, 1, 10, {{0, 0.75f, 14}, {4, 0.75f, 14}, {4, -0.25f, 14}, {0, -0.25f, 14}}},
        {"pivot, dead", false, {0, 0, 0}, {0.5f, 0.25f, 1}, 2, 2, 100, {{1, 0.5f, 12}, {1, 0.5f, 12}, {1, 0.5f, 12}, {1, 0.5f, 12}}},
        {"pivot turns with the particle", false, {0, 0, kHalfPi}, {0.5f, 0.25f, 1}, 2, 2, 10, {{1.5f, 0, 12}}},
    };
    for (const Row& row : rows)
    {
        Particle p = At(Vector3f(0, 0, 10));
        p.rotation = row.rotation;
        p.sizeX = row.sizeX;
        p.sizeY = row.sizeY;
        p.age = row.age;
        QuadCase c({p}, row.rotation3D, true);
        c.settings.m_Pivot = row.pivot;
        const ParticleQuadMember members[2] = {row.rotation3D ? kQuadFacing3DPivot : kQuadFacingPivot,
                                               row.rotation3D ? kQuadFacing3D : kQuadFacing};
        // Both pivot groups take the same corners, a non-zero pivot included.
        for (ParticleQuadMember member : members)
        {
            c.Write(member);
            for (size_t k = 0; k < row.corners.size(); ++k)
                EXPECT_TRUE(Near(row.corners[k], c.Position(k), 2e-4f)) << row.what << ", member " << int(member) << ", corner " << k;
        }
    }

    // Without x and y angles the three-axis writer gives the single-axis writer's vertices.
    std::vector<Particle> particles(5);
    for (size_t i = 0; i < particles.size(); ++i)
    {
        particles[i] = At(Vector3f(float(i) - 2.0f, 1.0f + 0.5f * float(i), 6.0f), 1.0f + float(i));
        particles[i].rotation = Vector3f(0, 0, 0.9f * float(i) - 1.3f);
    }
    QuadCase c(particles, true);
    c.job.cameraToWorld = CameraAt(Vector3f(0.5f, -1, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
    const std::vector<uint8_t> single = c.Write(kQuadFacing);
    const std::vector<uint8_t> threeAxis = c.Write(kQuadFacing3D);
    for (size_t v = 0; v < 4 * particles.size(); ++v)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(reinterpret_cast<const float*>(single.data() + 36 * v)[k],
                        reinterpret_cast<const float*>(threeAxis.data() + 36 * v)[k], 1e-6f)
                << "vertex " << v;
}

// One particle moving with velocity (without animated velocity), and the stretch settings.
void MoveAll(QuadCase& c, const Vector3f& velocity)
{
    ParticleStreams& s = c.Streams();
    for (uint32_t i = 0; i < 4; ++i)
    {
        s.velocity.x[i] = velocity.x;
        s.velocity.y[i] = velocity.y;
        s.velocity.z[i] = velocity.z;
        s.animatedVelocity.x[i] = 0.0f;
        s.animatedVelocity.y[i] = 0.0f;
        s.animatedVelocity.z[i] = 0.0f;
    }
}

TEST(ParticleBillboards, StretchedQuadsTrailBehindTheMotionAcrossTheScreen)
{
    struct Row
    {
        const char* what;
        Vector3f velocity;
        float lengthScale, velocityScale;
        Vector3f pivot;
        Vector3f corners[4];
        float tolerance;
    };
    // The length carries the error of the unrefined reciprocal square root (about 1 in 4096).
    const float estimate = 2e-3f, exact = 1e-5f;
    const Row rows[] = {
        {"orientation", {1, 0, 0}, 2, 0, {0, 0, 0}, {{0, -0.5f, -10}, {-2, -0.5f, -10}, {-2, 0.5f, -10}, {0, 0.5f, -10}}, estimate},
        // The length term drops out below the speed threshold; the velocity term is all that is left.
        {"slow: velocity term only", {0.001f, 0, 0}, 2, 0.5f, {0, 0, 0},
         {{0, -0.5f, -10}, {-0.0005f, -0.5f, -10}, {-0.0005f, 0.5f, -10}, {0, 0.5f, -10}}, exact},
        // A zero side axis leaves every corner on the segment between the two ends.
        {"at rest", {0, 0, 0}, 2, 0, {0, 0, 0}, {{0, 0, -10}, {0, 0, -10}, {0, 0, -10}, {0, 0, -10}}, exact},
        {"along the line of sight", {0, 0, -1}, 2, 0, {0, 0, 0}, {{0, 0, -10}, {0, 0, -8}, {0, 0, -8}, {0, 0, -10}}, estimate},
        // A negative stretch puts the trailing end ahead and the +W side on the other side.
        {"negative stretch", {1, 0, 0}, -2, 0, {0, 0, 0}, {{0, 0.5f, -10}, {2, 0.5f, -10}, {2, -0.5f, -10}, {0, -0.5f, -10}}, estimate},
        {"pivot along the motion", {1, 0, 0}, 2, 0, {0, 1, 0}, {{1, -0.5f, -10}, {-1, -0.5f, -10}, {-1, 0.5f, -10}, {1, 0.5f, -10}}, estimate},
        {"pivot across the motion", {1, 0, 0}, 2, 0, {1, 0, 0}, {{0, -1.5f, -10}, {-2, -1.5f, -10}, {-2, -0.5f, -10}, {0, -0.5f, -10}}, estimate},
        {"pivot depth has no effect", {1, 0, 0}, 2, 0, {0, 0, 3}, {{0, -0.5f, -10}, {-2, -0.5f, -10}, {-2, 0.5f, -10}, {0, 0.5f, -10}}, estimate},
    };
    for (const Row& row : rows)
    {
        QuadCase c({At(Vector3f(0, 0, -10), 1.0f)}, false, true);
        MoveAll(c, row.velocity);
        c.settings.m_LengthScale = row.lengthScale;
        c.settings.m_VelocityScale = row.velocityScale;
        c.settings.m_Pivot = row.pivot;
        const bool pivot = row.pivot.x != 0.0f || row.pivot.y != 0.0f || row.pivot.z != 0.0f;
        for (ParticleQuadMember member : {kQuadStretchedPivot, kQuadStretched})
        {
            if (pivot && member == kQuadStretched)
                continue;
            c.Write(member);
            for (int k = 0; k < 4; ++k)
            {
                const Vector3f v = c.Position(size_t(k));
                EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << row.what;
                EXPECT_TRUE(Near(row.corners[k], v, row.tolerance)) << row.what << ", member " << int(member) << ", corner " << k;
            }
        }
    }

    // The normals bend across the trail only: the +W side's two vertices share one normal.
    QuadCase c({At(Vector3f(0, 0, -10), 1.0f)});
    MoveAll(c, Vector3f(1, 0, 0));
    c.settings.m_LengthScale = 2.0f;
    c.Write(kQuadStretched);
    const Vector3f expected[4] = {{0, -1, 0}, {0, -1, 0}, {0, 1, 0}, {0, 1, 0}};
    for (int k = 0; k < 4; ++k)
    {
        const StandardVertex& v = c.Vertex(size_t(k));
        EXPECT_TRUE(Near(expected[k], Vector3f(v.normal[0], v.normal[1], v.normal[2]), 1e-4f)) << "normal " << k;
    }

    // The camera's own motion is taken off, scaled by the camera velocity scale and the system's x scale.
    QuadCase moving({At(Vector3f(0, 0, -10), 1.0f)});
    MoveAll(moving, Vector3f(2, 0, 0));
    moving.settings.m_LengthScale = 2.0f;
    moving.settings.m_CameraVelocityScale = 0.5f;
    moving.job.cameraVelocity = Vector3f(-2, 0, 0);
    moving.Write(kQuadStretched);
    EXPECT_TRUE(Near(Vector3f(-2, -0.5f, -10), moving.Position(1), estimate)) << "relative velocity (3, 0, 0): still 2 long";

    // With the velocity scale alone the trail is as long as the relative velocity, which shows its
    // size and its direction: particle velocity minus camera velocity times its scale and the system's x scale.
    struct CameraRow
    {
        float particleX, cameraX, cameraScale, systemScaleX;
        Vector3f trailingCorner;
    };
    const CameraRow cameraRows[] = {
        {2, -2, 0.5f, 1, {-3, -0.5f, -10}}, // 2 - (-1): the camera moving away lengthens the trail
        {1, 4, 0.5f, 1, {1, 0.5f, -10}},    // 1 - 2: a camera overtaking the particle turns the trail round
        {2, -2, 0.0f, 1, {-2, -0.5f, -10}}, // no camera term
        {2, -2, 0.5f, 2, {-4, -0.5f, -10}}, // 2 - (-2)
    };
    for (const CameraRow& row : cameraRows)
    {
        QuadCase c({At(Vector3f(0, 0, -10), 1.0f)});
        MoveAll(c, Vector3f(row.particleX, 0, 0));
        c.settings.m_LengthScale = 0.0f;
        c.settings.m_VelocityScale = 1.0f;
        c.settings.m_CameraVelocityScale = row.cameraScale;
        c.job.cameraVelocity = Vector3f(row.cameraX, 0, 0);
        c.job.systemScale = Vector3f(row.systemScaleX, 1, 1);
        c.Write(kQuadStretched);
        EXPECT_TRUE(Near(row.trailingCorner, c.Position(1), exact))
            << "particle " << row.particleX << " camera " << row.cameraX << " scale " << row.cameraScale << " x scale "
            << row.systemScaleX;
    }
}

// The alignment axes the job prepares for horizontal (mode 2) and vertical (mode 3) quads, in camera
// space, from the view matrix.
void SetFlatAxes(QuadCase& c, int mode)
{
    const Matrix4x4f& view = c.job.viewMatrix;
    if (mode == 2)
    {
        c.job.basisA = view.MultiplyVector3(Vector3f(-1, 0, 0));
        c.job.basisB = view.MultiplyVector3(Vector3f(0, 0, 1));
        return;
    }
    const Vector3f f = view.MultiplyVector3(Vector3f(0, 0, 1));
    Vector3f r(f.z, 0, -f.x);
    const float length = std::sqrt(r.x * r.x + r.z * r.z);
    r = length > 1e-5f ? r / length : Vector3f(0, 0, 0);
    c.job.basisA = view.MultiplyVector3(r);
    c.job.basisB = view.MultiplyVector3(Vector3f(0, 1, 0));
}

TEST(ParticleBillboards, HorizontalAndVerticalQuadsLieOnTheWorldAxes)
{
    const float d = 0.35355339f;
    struct Row
    {
        const char* what;
        int mode;
        float rotation;
        Vector3f corners[4];
    };
    const Row rows[] = {
        {"horizontal", 2, 0.0f, {{-d, 0, d}, {d, 0, d}, {d, 0, -d}, {-d, 0, -d}}},
        {"vertical", 3, 0.0f, {{-d, d, 0}, {d, d, 0}, {d, -d, 0}, {-d, -d, 0}}},
        {"horizontal diamond", 2, 0.7853981f, {{0, 0, 0.5f}, {0.5f, 0, 0}, {0, 0, -0.5f}, {-0.5f, 0, 0}}},
    };
    const Matrix4x4f flipZ = CameraAt(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1));
    const Vector3f center(1, 2, 3);
    for (const Row& row : rows)
    {
        Particle p = At(center, 1.0f);
        p.rotation = Vector3f(0, 0, row.rotation);
        QuadCase c({p}, false, true);
        c.job.viewMatrix = flipZ;
        c.job.cameraToWorld = flipZ;
        SetFlatAxes(c, row.mode);
        const ParticleQuadMember members[2] = {row.mode == 2 ? kQuadHorizontalPivot : kQuadVerticalPivot,
                                               row.mode == 2 ? kQuadHorizontal : kQuadVertical};
        // The alignment setting changes nothing; a zero pivot gives the plain member's corners.
        for (int32_t alignment : {0, 1, 3})
            for (ParticleQuadMember member : members)
            {
                c.settings.m_RenderAlignment = alignment;
                c.Write(member);
                for (int k = 0; k < 4; ++k)
                    EXPECT_TRUE(Near(center + row.corners[k], c.Position(size_t(k)), 1e-4f))
                        << row.what << ", member " << int(member) << ", corner " << k;
            }
    }

    // Looking straight down, vertical quads have no horizontal axis: zero width, upright.
    QuadCase down({At(center, 1.0f)});
    down.job.cameraToWorld = CameraAt(Vector3f(0, 10, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0));
    Matrix4x4f::InvertAffine(down.job.cameraToWorld, down.job.viewMatrix);
    SetFlatAxes(down, 3);
    down.Write(kQuadVertical);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_NEAR(center.x, down.Position(size_t(k)).x, 1e-6f) << k;
        EXPECT_NEAR(center.z, down.Position(size_t(k)).z, 1e-6f) << k;
    }
    EXPECT_NEAR(2 * d, down.Position(0).y - down.Position(3).y, 1e-4f);
}

TEST(ParticleBillboards, FlatQuadPivotsMoveAlongTheCameraAxesAndAnglesRepeatRotationZ)
{
    // A camera turned a quarter about y, so that its axes differ from the world's.
    const Matrix4x4f turned = CameraAt(Vector3f(0, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0), Vector3f(1, 0, 0));
    struct Row
    {
        int mode;
        ParticleQuadMember plain, withPivot;
        Vector3f shift;
    };
    // Pivot y of 1.5 turned by -0.3: mode 2 lays it in the camera's y-z plane (its z axis is world +x
    // here), mode 3 in its x-y plane (its x axis is world -z).
    const float along = 1.5f * std::cos(0.3f), across = 1.5f * std::sin(0.3f);
    const Row rows[] = {{2, kQuadHorizontal, kQuadHorizontalPivot, {along, -across, 0}},
                        {3, kQuadVertical, kQuadVerticalPivot, {0, along, -across}}};
    for (const Row& row : rows)
    {
        Particle p = At(Vector3f(0, 0, 0), 1.5f);
        p.rotation = Vector3f(0.4f, 0.8f, 0.3f);
        QuadCase c({p}, true, true);
        c.job.cameraToWorld = turned;
        Matrix4x4f::InvertAffine(turned, c.job.viewMatrix);
        SetFlatAxes(c, row.mode);
        c.settings.m_LayoutStreamMask = kParticleStreamPosition | kParticleStreamNormal | kParticleStreamRotationAngles;
        const std::vector<uint8_t> plain = c.Write(row.plain);
        c.settings.m_Pivot = Vector3f(0, 1, 0);
        const std::vector<uint8_t> moved = c.Write(row.withPivot);
        for (int k = 0; k < 4; ++k)
        {
            const float* a = reinterpret_cast<const float*>(plain.data() + 36 * k);
            const float* b = reinterpret_cast<const float*>(moved.data() + 36 * k);
            EXPECT_TRUE(Near(row.shift, Vector3f(b[0] - a[0], b[1] - a[1], b[2] - a[2]), 1e-4f)) << row.mode << ", corner " << k;
            // The normals follow the half-diagonals alone, not the pivot.
            EXPECT_TRUE(Near(Vector3f(a[3], a[4], a[5]), Vector3f(b[3], b[4], b[5]), 1e-6f)) << row.mode << ", normal " << k;
            EXPECT_TRUE(Near(Vector3f(0.3f, 0.3f, 0.3f), Vector3f(b[6], b[7], b[8]), 0.0f)) << row.mode << ", angles " << k;
        }
    }
}
} // namespace quadvertices

namespace quadchoice
{
TEST(ParticleQuadChoice, APivotPastTheThresholdOrThreeSizesTakeThePivotMember)
{
    struct Row
    {
        const char* what;
        Vector3f pivot;
        bool sizes3D;
        bool pivotMember;
    };
    const Row rows[] = {
        {"no pivot, one size", Vector3f(0, 0, 0), false, false},
        {"a pivot just inside the threshold", Vector3f(0, 0.003f, 0), false, false}, // 9e-6
        // The float whose square rounds to the threshold itself: still no pivot.
        {"a pivot exactly at the threshold", Vector3f(0, std::bit_cast<float>(0x3b4f3e37u), 0), false, false},
        {"a pivot just past it", Vector3f(0, 0, 0.004f), false, true},                // 1.6e-5
        {"three sizes without a pivot", Vector3f(0, 0, 0), true, true},
        {"both", Vector3f(0.5f, 0, 0), true, true},
    };
    for (const Row& row : rows)
    {
        ParticleStreams* streams = ParticleStreams::Create();
        if (row.sizes3D)
            streams->Require3DSize();
        ParticleGeometryJobRecord job;
        memset(static_cast<void*>(&job), 0, sizeof(job));
        job.settings.m_Pivot = row.pivot;
        job.settings.m_RenderMode = kParticleRenderModeHorizontal;
        EXPECT_EQ(row.pivotMember ? kQuadHorizontalPivot : kQuadHorizontal, SelectParticleQuadMember(job, *streams))
            << row.what;
        job.settings.m_RenderMode = kParticleRenderModeStretch;
        EXPECT_EQ(row.pivotMember ? kQuadStretchedPivot : kQuadStretched, SelectParticleQuadMember(job, *streams))
            << row.what;
        streams->Release();
    }
}

// A billboard takes the facing quads under the facing alignment only; under every other alignment
// the rotated quads with three rotations, the camera-aligned ones without, each uniform or per
// particle by the job's flag. The vertical mode has its own quads and a mesh none.
TEST(ParticleQuadChoice, ABillboardFacesOnlyUnderTheFacingAlignment)
{
    struct Row
    {
        uint16_t mode;
        int32_t alignment;
        bool rotation3D;
        bool uniform;
        ParticleQuadMember member;
    };
    const Row rows[] = {
        {kParticleRenderModeBillboard, 3, false, false, kQuadFacing},
        {kParticleRenderModeBillboard, 3, true, true, kQuadFacing3D},
        {kParticleRenderModeBillboard, 0, false, false, kQuadCameraAlignedPerParticle},
        {kParticleRenderModeBillboard, 1, false, true, kQuadCameraAlignedUniform},
        {kParticleRenderModeBillboard, 2, true, false, kQuadRotated3DPerParticle},
        {kParticleRenderModeBillboard, 4, true, true, kQuadRotated3DUniform},
        {kParticleRenderModeVertical, 3, false, false, kQuadVertical},
        {kParticleRenderModeMesh, 3, false, false, kQuadNone},
    };
    for (const Row& row : rows)
    {
        ParticleStreams* streams = ParticleStreams::Create();
        if (row.rotation3D)
            streams->Require3DRotation();
        ParticleGeometryJobRecord job;
        memset(static_cast<void*>(&job), 0, sizeof(job));
        job.settings.m_RenderMode = row.mode;
        job.settings.m_RenderAlignment = row.alignment;
        job.data.tileWord = row.uniform ? uint32_t(kParticleRenderUniformRotation) << 24 : 0u;
        EXPECT_EQ(row.member, SelectParticleQuadMember(job, *streams))
            << "mode " << row.mode << ", alignment " << row.alignment << ", 3D " << row.rotation3D << ", uniform " << row.uniform;
        streams->Release();
    }
}
} // namespace quadchoice

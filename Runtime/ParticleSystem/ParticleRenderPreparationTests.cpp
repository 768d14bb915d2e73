#include "Runtime/Camera/Rendering/Camera.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/Modules/RotationBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/RotationModule.h"
#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include "Runtime/Mesh/Asset/Testing/MeshTestSupport.h"
#include "Runtime/ParticleSystem/ParticleRenderPreparation.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Testing/ParticleSystemTestFixture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// Storage with n particles of the given positions (z only) and ages, released with the holder.
class SortStreams
{
public:
    explicit SortStreams(uint32_t n) : m_Streams(ParticleStreams::Create())
    {
        m_Streams->Reserve((n + 31u) & ~31u);
        m_Streams->Resize(n);
        for (uint32_t i = 0; i < n; ++i)
        {
            m_Streams->position.x[i] = 0.0f;
            m_Streams->position.y[i] = 0.0f;
            m_Streams->position.z[i] = 0.0f;
            m_Streams->agePercent[i] = 0.0f;
            m_Streams->randomSeed[i] = i;
        }
    }
    ~SortStreams() { m_Streams->Release(); }
    SortStreams(const SortStreams&) = delete;
    SortStreams& operator=(const SortStreams&) = delete;
    ParticleStreams& operator*() const { return *m_Streams; }
    ParticleStreams* operator->() const { return m_Streams; }

private:
    ParticleStreams* m_Streams;
};

std::vector<uint32_t> SortedIndices(const ParticleStreams& streams, uint16_t mode, const Matrix4x4f& view)
{
    Matrix4x4f inverse;
    EXPECT_TRUE(Matrix4x4f::InvertAffine(view, inverse));
    std::vector<ParticleSortItem> items(ParticleSortCapacity(streams.GetParticleCount()) + 1, ParticleSortItem{~0u, 0});
    const uint32_t count = SortParticles(view, inverse, streams, mode, items.data());
    EXPECT_EQ(~0u, items.back().index) << "nothing is written past the padded count";
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < count; ++i)
        order.push_back(items[i].index);
    return order;
}

TEST(ParticleSort, DepthOrdersFarToNearAndAgeModesOrderByLifeLeftOrAge)
{
    // A camera at z = 5 looking down -z, and one turned to look down -x from x = 5: the same
    // particles lie at view depths -10, -2 and +3 (behind the camera) either way.
    Matrix4x4f alongZ;
    alongZ.MakeTranslation(Vector3f(0, 0, -5));
    Matrix4x4f alongX;
    alongX.MakeTRInverse(Vector3f(5, 0, 0), Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f));
    struct Case
    {
        const Matrix4x4f* view;
        int axis;
    };
    for (const Case& c : {Case{&alongZ, 2}, Case{&alongX, 0}})
    {
        SortStreams s(3);
        // Stored +3, -10, -2 so that the order has to change.
        const float depths[3] = {3.0f, -10.0f, -2.0f};
        for (uint32_t i = 0; i < 3; ++i)
        {
            ParticleStream<float>& along = c.axis == 2 ? s->position.z : s->position.x;
            along[i] = depths[i] + 5.0f;
        }
        EXPECT_EQ((std::vector<uint32_t>{1, 2, 0, 0}), SortedIndices(*s, kParticleSortByDepth, *c.view)) << c.axis;
    }

    SortStreams aged(3);
    const float ages[3] = {10.0f, 90.0f, 50.0f};
    for (uint32_t i = 0; i < 3; ++i)
        aged->agePercent[i] = ages[i];
    const Matrix4x4f& identity = Matrix4x4f::kIdentity;
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 1, 1}), SortedIndices(*aged, kParticleSortYoungestFirst, identity));
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 0, 0}), SortedIndices(*aged, kParticleSortOldestFirst, identity));
    // An age past the end keys 0 life left, not a negative float (which would sort first).
    aged->agePercent[2] = 100.00001f;
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 2}), SortedIndices(*aged, kParticleSortYoungestFirst, identity));
}

TEST(ParticleSort, PaddingRepeatsTheLastItemAndUnknownModesKeepStorageOrder)
{
    const Matrix4x4f& identity = Matrix4x4f::kIdentity;
    SortStreams seven(7);
    for (uint32_t i = 0; i < 7; ++i)
        seven->agePercent[i] = float(i * 10 % 7);
    const std::vector<uint32_t> order = SortedIndices(*seven, kParticleSortOldestFirst, identity);
    ASSERT_EQ(8u, order.size());
    EXPECT_EQ(order[6], order[7]);
    EXPECT_EQ(0u, order[6]) << "age 0 comes last";

    SortStreams none(0);
    EXPECT_TRUE(SortedIndices(*none, kParticleSortByDepth, identity).empty());

    SortStreams five(5);
    for (uint16_t mode : {uint16_t(0), uint16_t(4), uint16_t(0xFFFF)})
        EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 4, 4, 4}), SortedIndices(*five, mode, identity)) << mode;
}

TEST(ParticleSort, OrdersEveryItemOnceForKeyPatternsThatStressThePivots)
{
    std::mt19937 random(126);
    struct Pattern
    {
        const char* name;
        uint32_t (*key)(uint32_t i, uint32_t n, std::mt19937& random);
    };
    const Pattern patterns[] = {
        {"random", [](uint32_t, uint32_t, std::mt19937& r) { return uint32_t(r()); }},
        {"few distinct", [](uint32_t, uint32_t, std::mt19937& r) { return uint32_t(r() % 3); }},
        {"all equal", [](uint32_t, uint32_t, std::mt19937&) { return 7u; }},
        {"ascending", [](uint32_t i, uint32_t, std::mt19937&) { return i; }},
        {"descending", [](uint32_t i, uint32_t n, std::mt19937&) { return n - i; }},
        {"organ pipe", [](uint32_t i, uint32_t n, std::mt19937&) { return i < n / 2 ? i : n - i; }},
        {"sawtooth", [](uint32_t i, uint32_t, std::mt19937&) { return i % 64; }},
        {"top bit", [](uint32_t i, uint32_t, std::mt19937&) { return (i & 1) != 0 ? 0x80000000u + i : i; }},
    };
    for (const Pattern& pattern : patterns)
        for (uint32_t n : {1u, 2u, 31u, 32u, 65u, 66u, 1000u, 20011u})
        {
            std::vector<ParticleSortItem> items(n);
            for (uint32_t i = 0; i < n; ++i)
                items[i] = ParticleSortItem{i, pattern.key(i, n, random)};
            std::vector<ParticleSortItem> expected = items;
            SortParticleItems(items.data(), n);
            std::vector<bool> seen(n, false);
            bool once = true;
            bool descending = true;
            for (uint32_t i = 0; i < n; ++i)
            {
                once = once && items[i].index < n && !seen[items[i].index] &&
                       items[i].key == expected[items[i].index].key;
                if (items[i].index < n)
                    seen[items[i].index] = true;
                descending = descending && (i == 0 || items[i - 1].key >= items[i].key);
            }
            EXPECT_TRUE(once) << pattern.name << " " << n;
            EXPECT_TRUE(descending) << pattern.name << " " << n;
        }
}

// The mesh choice's random value written out from its definition: one xorshift128 step of a
// generator seeded with seed - 1135456673.
float MeshChoiceValue(uint32_t seed)
{
    const uint32_t x = seed - 1135456673u;
    const uint32_t w = x * 1790253981u + 1900727103u;
    const uint32_t t = x ^ (x << 11);
    const uint32_t result = w ^ (w >> 19) ^ t ^ (t >> 8);
    return float(result & 0x7FFFFFu) / 8388607.0f;
}

TEST(ParticleMeshChoice, EachParticleTakesTheMeshWhoseShareHoldsItsValue)
{
    int taken[2][3] = {};
    for (uint32_t seed = 0; seed < 3000; ++seed)
    {
        const float r = MeshChoiceValue(seed * 2654435761u);
        const int32_t two = ChooseParticleMesh(seed * 2654435761u, 2);
        EXPECT_EQ(r <= 0.5f ? 0 : 1, two) << seed;
        const int32_t three = ChooseParticleMesh(seed * 2654435761u, 3);
        EXPECT_EQ(r <= 1.0f / 3.0f ? 0 : (r <= 2.0f / 3.0f ? 1 : 2), three) << seed;
        if (two >= 0 && three >= 0)
        {
            ++taken[0][two];
            ++taken[1][three];
        }
        EXPECT_EQ(0, ChooseParticleMesh(seed, 1));
    }
    for (int k = 0; k < 2; ++k)
        EXPECT_GT(taken[0][k], 1300) << k;
    for (int k = 0; k < 3; ++k)
        EXPECT_GT(taken[1][k], 850) << k;
}

// A mesh of the given vertex count whose one submesh is two triangles.
void MakeBatchMesh(Mesh& mesh, uint32_t vertexCount)
{
    std::vector<Vector3f> positions(vertexCount, Vector3f(0, 0, 0));
    mesh.SetVertices(positions.data(), vertexCount);
    const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_TRUE(mesh.SetTriangles16(triangles, 6, 0, kTopologyTriangles, false));
}

class ParticleMeshBatchTest : public ParticleSystemTest
{
protected:
    ParticleSystemRenderer* NewRenderer(std::initializer_list<Mesh*> meshes)
    {
        NewSystem(true);
        ParticleSystemRenderer* renderer = static_cast<ParticleSystemRenderer*>(
            m_GameObjects.back()->FindComponentOfType(g_ParticleSystemRendererClassRecord));
        int slot = 0;
        for (Mesh* mesh : meshes)
            renderer->m_Mesh[slot++].instanceID = mesh->GetInstanceID();
        renderer->UpdateCachedMeshes();
        return renderer;
    }
};

TEST_F(ParticleMeshBatchTest, BatchesKeepEachDrawWithinSixteenBitIndicesAndWarnPastEight)
{
    const std::string warning = "Mesh particle system has too many vertices - some particles will be ignored";
    struct Case
    {
        uint32_t vertices;
        uint32_t particles;
        std::vector<uint32_t> ends;
        const char* asked;
    };
    const Case cases[] = {
        {10000, 30, {6, 12, 18, 24, 30}, nullptr},
        {65534, 8, {1, 2, 3, 4, 5, 6, 7, 8}, nullptr},
        {65534, 9, {1, 2, 3, 4, 5, 6, 7, 8}, "589806"},
        // A mesh above the ceiling closes an empty batch before the first particle.
        {65535, 7, {0, 1, 2, 3, 4, 5, 6, 7}, nullptr},
        {65535, 8, {0, 1, 2, 3, 4, 5, 6, 7}, "524281"},
        {4, 0, {0}, nullptr},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        NewMesh mesh;
        MakeBatchMesh(*mesh, c.vertices);
        ParticleSystemRenderer* renderer = NewRenderer({&*mesh});
        SortStreams s(c.particles);
        MeshParticleBatches& batches = renderer->renderData.meshBatches;
        BuildMeshBatches(*renderer, batches, *s);
        EXPECT_EQ(1, batches.meshCount);
        EXPECT_EQ(int32_t(c.vertices), batches.maxMeshVertexCount);
        ASSERT_EQ(c.ends.size(), size_t(batches.batchCount)) << c.vertices << " x " << c.particles;
        for (size_t b = 0; b < c.ends.size(); ++b)
        {
            EXPECT_EQ(c.ends[b], batches.batchEndParticle[b]) << b;
            EXPECT_EQ(c.ends[b] * c.vertices, batches.batchEndVertex[b]) << b;
            EXPECT_EQ(c.ends[b] * 6, batches.batchEndIndex[b]) << b;
            const uint32_t start = b == 0 ? 0 : batches.batchEndVertex[b - 1];
            EXPECT_TRUE(batches.batchEndVertex[b] - start <= 65534 || c.vertices > 65534) << b;
        }
        const std::vector<CapturedLogEntry> entries = log.Entries();
        if (c.asked == nullptr)
            EXPECT_TRUE(entries.empty()) << c.vertices << " x " << c.particles;
        else
        {
            ASSERT_EQ(1u, entries.size());
            EXPECT_EQ(warning + " (" + c.asked + " exceeds limit of 524280)", entries[0].message);
            EXPECT_NE(0u, entries[0].mode & kLogModeWarning);
        }
        ReleaseMeshBatches(batches);
        renderer->m_Mesh[0].instanceID = 0;
        renderer->UpdateCachedMeshes();
    }
}

TEST_F(ParticleMeshBatchTest, SeveralMeshesAddUpTheMeshEachParticleTakes)
{
    NewMesh small, large;
    MakeBatchMesh(*small, 4);
    MakeBatchMesh(*large, 30000);
    ParticleSystemRenderer* renderer = NewRenderer({&*small, &*large});
    SortStreams s(10);
    uint32_t vertices[8] = {};
    uint32_t b = 0;
    uint32_t total = 0;
    uint32_t start = 0;
    for (uint32_t i = 0; i < 10; ++i)
    {
        s->randomSeed[i] = i * 7919u;
        const uint32_t v = MeshChoiceValue(s->randomSeed[i]) <= 0.5f ? 4 : 30000;
        if (total + v - start > 65534)
        {
            vertices[b++] = total;
            start = total;
        }
        total += v;
    }
    vertices[b++] = total;
    MeshParticleBatches& batches = renderer->renderData.meshBatches;
    BuildMeshBatches(*renderer, batches, *s);
    EXPECT_EQ(2, batches.meshCount);
    EXPECT_EQ(30000, batches.maxMeshVertexCount);
    ASSERT_EQ(b, batches.batchCount);
    EXPECT_GT(b, 1u) << "the fixture needs more than one batch";
    for (uint32_t k = 0; k < b; ++k)
        EXPECT_EQ(vertices[k], batches.batchEndVertex[k]) << k;
    EXPECT_EQ(10u * 6u, batches.batchEndIndex[b - 1]);
    EXPECT_EQ(6, batches.meshes[1].indexCount);
    EXPECT_NE(nullptr, batches.meshes[1].vertexData);

    // A rebuild without meshes holds nothing.
    renderer->m_Mesh[0].instanceID = 0;
    renderer->m_Mesh[1].instanceID = 0;
    renderer->UpdateCachedMeshes();
    BuildMeshBatches(*renderer, batches, *s);
    EXPECT_EQ(0, batches.meshCount);
    EXPECT_EQ(0, batches.batchCount);
    EXPECT_EQ(nullptr, batches.meshes[0].vertexData);
}
} // namespace

namespace
{
const bool g_CameraClassForParticlePreparation = AddCoreClassHookInstallerForTests(&Camera::InstallClassHooks);

// n particles at the origin, unturned, with the padding of the last group set alike.
void FillPreparedParticles(ParticleSystem& system, uint32_t n)
{
    ParticleStreams& s = system.GetStreams();
    s.Reserve(32);
    s.Resize(n);
    for (uint32_t i = 0; i < ParticleSortCapacity(n); ++i)
    {
        s.position.x[i] = s.position.y[i] = s.position.z[i] = 0.0f;
        s.rotation.z[i] = 0.0f;
        s.agePercent[i] = float(i);
        s.randomSeed[i] = i;
    }
}

bool Near(const Vector3f& a, const Vector3f& b)
{
    return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
}

class ParticleRenderPreparationTest : public ParticleSystemTest
{
protected:
    void SetUp() override
    {
        ParticleSystemTest::SetUp();
        m_OwnsManager = GetCameraManager() == nullptr;
        if (m_OwnsManager)
            CreateRenderManager();
    }
    void TearDown() override
    {
        ParticleSystemTest::TearDown();
        if (m_OwnsManager)
            DestroyRenderManager();
    }
    static ParticleGeometryModules ModulesOf(const ParticleSystem& s)
    {
        return ParticleGeometryModules{s.initialModule,       s.sizeModule,          s.rotationModule,
                                       s.colorModule,         s.uvModule,            s.sizeBySpeedModule,
                                       s.rotationBySpeedModule, s.colorBySpeedModule, s.trailModule};
    }
    // A camera on its own game object at position, turned by rotation.
    Camera* NewCamera(const Vector3f& position, const Quaternionf& rotation = Quaternionf(0, 0, 0, 1))
    {
        Transform* transform = TransformTestFixtures::NewTransform(position, rotation, Vector3f(1, 1, 1));
        GameObject* gameObject = TransformTestFixtures::Attach(*transform, "Camera");
        transform->AfterLoad(kAfterLoadFromSerializedFile);
        m_GameObjects.push_back(gameObject);
        std::string error;
        Camera* camera = static_cast<Camera*>(AddComponent(*gameObject, g_CameraClassRecord.classID, nullptr, &error));
        EXPECT_NE(nullptr, camera) << error;
        return camera;
    }
    bool m_OwnsManager = false;
};

TEST_F(ParticleRenderPreparationTest, JobDataTakesTheCamerasPlaneSizeLimitsAndTheTiles)
{
    ParticleSystem* system = NewSystem(true, Vector3f(0, 0, 3));
    system->UpdateTransformInfo();
    ParticleSystemRenderer* renderer = system->GetRenderer();
    renderer->m_MinParticleSize = 0.1f;
    renderer->m_MaxParticleSize = 0.5f;
    Camera* camera = NewCamera(Vector3f(0, 0, 10));
    ASSERT_NE(nullptr, camera);
    camera->SetFar(200.0f);
    Matrix4x4f view = camera->GetWorldToCameraMatrix();

    ParticleRenderJobData job = {};
    job.tileWord = 0xA5000000u;
    system->uvModule->enabled = true;
    system->uvModule->tilesX = 4;
    system->uvModule->tilesY = 2;
    PrepareJobData(*renderer, *system, *camera, view, 20.0f, system->GetStreams(), job);
    // A local-space system at z = 3 seen by a camera at z = 10 looking along +z: its origin lies
    // 7 behind the camera.
    EXPECT_FLOAT_EQ(-1.0f, job.depthPlane[2]);
    EXPECT_FLOAT_EQ(7.0f, job.depthPlane[3]);
    EXPECT_FLOAT_EQ(-(20.0f * 0.1f) / 200.0f, job.minSizeFactor);
    EXPECT_FLOAT_EQ(-(20.0f * 0.5f) / 200.0f, job.maxSizeFactor);
    EXPECT_EQ(0.0f, job.minSizeOrtho);
    EXPECT_EQ(0xA5000000u | 4u | (2u << 12), job.tileWord) << "the flags byte stays";
    EXPECT_TRUE(Near(Vector3f(0, 0, 3), job.particleToWorld.GetPosition()));
    EXPECT_TRUE(Near(view.MultiplyPoint3(Vector3f(0, 0, 3)), job.particleToView.GetPosition()));
    EXPECT_TRUE(Near(Vector3f(0, 0, 10), job.cameraToWorld.GetPosition()));
    EXPECT_FALSE(system->GetStreams().hasAxisOfRotation);

    // World space, an orthographic camera, mesh particles and no texture sheet.
    system->GetMainState().moveWithTransform = kSimulationSpaceWorld;
    camera->SetOrthographic(true);
    renderer->m_RenderMode = kParticleRenderModeMesh;
    system->uvModule->enabled = false;
    PrepareJobData(*renderer, *system, *camera, view, 20.0f, system->GetStreams(), job);
    EXPECT_TRUE(job.particleToWorld.IsIdentity(0.0f));
    EXPECT_FLOAT_EQ(2.0f, job.minSizeOrtho);
    EXPECT_FLOAT_EQ(10.0f, job.maxSizeOrtho);
    EXPECT_EQ(0.0f, job.minSizeFactor);
    EXPECT_EQ(0.0f, job.maxSizeFactor);
    EXPECT_EQ(0xA5000000u | 1u | (1u << 12), job.tileWord);
    EXPECT_TRUE(system->GetStreams().hasAxisOfRotation) << "mesh particles turn about their own axes";

    // Limits that come out infinite fall back to 0 and -1.
    camera->SetOrthographic(false);
    renderer->m_MaxParticleSize = std::numeric_limits<float>::infinity();
    PrepareJobData(*renderer, *system, *camera, view, 20.0f, system->GetStreams(), job);
    EXPECT_FLOAT_EQ(-(20.0f * 0.1f) / 200.0f, job.minSizeFactor);
    EXPECT_EQ(-1.0f, job.maxSizeFactor);
}

TEST_F(ParticleRenderPreparationTest, TheJobDerivesTheBasisNormalBendingAndFlags)
{
    ParticleSystem* system = NewSystem(true);
    FillPreparedParticles(*system, 5);
    const ParticleGeometryModules modules = ModulesOf(*system);
    std::vector<ParticleSortItem> items(8);
    // A camera looking straight down the world y axis.
    Matrix4x4f down;
    down.MakeTRInverse(Vector3f(0, 10, 0), Quaternionf(-0.70710677f, 0.0f, 0.0f, 0.70710677f));
    auto prepared = [&](const Matrix4x4f& view, uint16_t mode, float normal, uint32_t tiles = 1u | (1u << 12)) {
        ParticleRenderJobData job = {};
        job.viewMatrix = view;
        Matrix4x4f::InvertAffine(view, job.cameraToWorld);
        job.particleToView = view;
        job.renderMode = mode;
        job.normalDirection = normal;
        job.tileWord = tiles;
        job.cameraVelocity = Vector3f(0, 0, 1);
        PrepareGeometryInJob(modules, items.data(), system->GetStreams(), true, job);
        return job;
    };

    const ParticleRenderJobData flat = prepared(Matrix4x4f::kIdentity, kParticleRenderModeBillboard, 0.0f, 2u | (3u << 12));
    EXPECT_FLOAT_EQ(6.0f, flat.tileCount);
    EXPECT_FLOAT_EQ(0.5f, flat.tileScaleX);
    EXPECT_FLOAT_EQ(1.0f / 3.0f, flat.tileScaleY);
    EXPECT_FLOAT_EQ(0.70710677f, flat.cornerNormalWeight) << "billboard corners lean by half";
    EXPECT_TRUE(Near(Vector3f(0, 0, 0), flat.facingNormal));
    EXPECT_TRUE(Near(Vector3f(-1, 0, 0), flat.basisA));
    EXPECT_TRUE(Near(Vector3f(0, 0, 1), flat.basisB));

    const ParticleRenderJobData bent = prepared(Matrix4x4f::kIdentity, kParticleRenderModeStretch, 1.0f);
    EXPECT_NEAR(0.0f, bent.cornerNormalWeight, 1e-6f);
    EXPECT_TRUE(Near(Vector3f(0, 0, 1), bent.facingNormal)) << "the full facing normal";

    const ParticleRenderJobData vertical = prepared(down, kParticleRenderModeVertical, 0.0f);
    EXPECT_TRUE(Near(Vector3f(0, 0, 0), vertical.basisA)) << "no horizontal axis when looking straight down";
    EXPECT_TRUE(Near(down.MultiplyVector3(Vector3f(0, 1, 0)), vertical.basisB));
    EXPECT_TRUE(Near(down.MultiplyVector3(Vector3f(0, 0, 1)), vertical.cameraVelocity));
    EXPECT_FLOAT_EQ(1.0f, vertical.cornerNormalWeight);
}

TEST_F(ParticleRenderPreparationTest, RenderFlagsFollowTheTextureSheetAndTheRotations)
{
    ParticleSystem* system = NewSystem(true);
    FillPreparedParticles(*system, 5);
    ParticleStreams& s = system->GetStreams();
    for (uint32_t i = 0; i < 8; ++i)
        s.rotation.z[i] = 0.25f;
    const ParticleGeometryModules modules = ModulesOf(*system);
    std::vector<ParticleSortItem> items(8);
    auto flags = [&](bool frames, uint32_t before = 0) {
        ParticleRenderJobData job = {};
        job.viewMatrix = Matrix4x4f::kIdentity;
        job.cameraToWorld = Matrix4x4f::kIdentity;
        job.particleToView = Matrix4x4f::kIdentity;
        job.tileWord = (1u | (1u << 12)) | (before << 24);
        PrepareGeometryInJob(modules, items.data(), s, frames, job);
        return ParticleRenderFlagsOf(job.tileWord);
    };
    UVModule& uv = *system->uvModule;
    uv.uvChannelMask = 0x13;
    uv.flipU = 1.0f;
    uv.enabled = false;
    EXPECT_EQ(0x03u | 0x10u | 0x40u, flags(true)) << "the mask whether or not the sheet is on; no flip while off";
    uv.enabled = true;
    EXPECT_EQ(0x03u | 0x20u | 0x40u, flags(false));
    EXPECT_EQ(0x03u | 0x20u | 0x40u | 0x80u, flags(false, 0x80u)) << "the mesh-space bit stays";
    uv.uvChannelMask = 0;
    EXPECT_EQ(0x40u, flags(true, 0x3Fu)) << "no channels, no frames and no flip";

    struct Case
    {
        const char* change;
        void (*apply)(ParticleSystem&);
    };
    const Case breakers[] = {
        {"one particle turned", [](ParticleSystem& p) { p.GetStreams().rotation.z[3] = 0.5f; }},
        {"a padding entry turned", [](ParticleSystem& p) { p.GetStreams().rotation.z[7] = 0.5f; }},
        {"a curve of start rotations", [](ParticleSystem& p) { p.initialModule->startRotation.minMaxState = kMinMaxStateCurve; }},
        {"the rotation module", [](ParticleSystem& p) { p.rotationModule->enabled = true; }},
        {"rotation by speed", [](ParticleSystem& p) { p.rotationBySpeedModule->enabled = true; }},
    };
    for (const Case& c : breakers)
    {
        ParticleSystem* other = NewSystem(true);
        FillPreparedParticles(*other, 5);
        for (uint32_t i = 0; i < 8; ++i)
            other->GetStreams().rotation.z[i] = 0.25f;
        c.apply(*other);
        ParticleRenderJobData job = {};
        job.viewMatrix = job.cameraToWorld = job.particleToView = Matrix4x4f::kIdentity;
        job.tileWord = 1u | (1u << 12);
        PrepareGeometryInJob(ModulesOf(*other), items.data(), other->GetStreams(), false, job);
        EXPECT_EQ(0u, ParticleRenderFlagsOf(job.tileWord) & kParticleRenderUniformRotation) << c.change;
    }
}
} // namespace

TEST(UVModule, RenderPreparationWritesThePositionsLast)
{
    UVModule module;
    module.tilesX = 2;
    module.tilesY = 2;
    ParticleStreams* streams = ParticleStreams::Create();
    streams->Reserve(64);
    streams->Resize(3);
    ParticleGeometryModules modules{};
    modules.uv = &module;
    uint32_t colors[4];
    float sizes[4];
    alignas(16) float positions[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    for (uint32_t i = 0; i < 3; ++i)
    {
        streams->agePercent[i] = 60.0f;
        streams->randomSeed[i] = 0x9E3779B9u * (i + 11);
        streams->color[i] = 0xFFFFFFFFu;
        streams->size.x[i] = 1.0f;
    }
    module.enabled = false;
    ParticleSystem::PrepareRenderData(modules, *streams, ParticleRenderArrays{colors, sizes, nullptr, nullptr, positions});
    EXPECT_EQ(-1.0f, positions[0]) << "a disabled module writes nothing";
    module.enabled = true;
    ParticleSystem::PrepareRenderData(modules, *streams, ParticleRenderArrays{colors, sizes, nullptr, nullptr, positions});
    EXPECT_NEAR(0.59994f, positions[0], 1e-5f);
    EXPECT_EQ(positions[0], positions[2]);
    streams->Release();
}

// The drawing colours and sizes are the particles' own for every particle there is, one as for
// several, and nothing past the count is written.
TEST(ParticleRenderPreparation, RenderDataTakesEveryParticleAndNothingPastTheCount)
{
    ParticleStreams* streams = ParticleStreams::Create();
    streams->Reserve(32);
    const ParticleGeometryModules modules{};
    for (const uint32_t n : {0u, 1u, 3u})
    {
        streams->Resize(n);
        for (uint32_t i = 0; i < n; ++i)
        {
            // Bytes 0 and 2 alike, so that a device taking its colours the other way round sees the same.
            streams->color[i] = 0x80000000u + (i + 1) * 0x00010001u;
            streams->size.x[i] = 2.0f + float(i);
        }
        uint32_t colors[4] = {7u, 7u, 7u, 7u};
        float sizes[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
        ParticleSystem::PrepareRenderData(modules, *streams, ParticleRenderArrays{colors, sizes, nullptr, nullptr, nullptr});
        for (uint32_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(i < n ? 0x80000000u + (i + 1) * 0x00010001u : 7u, colors[i]) << n << " particles, " << i;
            EXPECT_EQ(i < n ? 2.0f + float(i) : -1.0f, sizes[i]) << n << " particles, " << i;
        }
    }
    streams->Release();
}

namespace
{
// What the render loop's particle entry handed to the scheduler, and how many syncs came before.
struct ScheduledGeometry
{
    int calls = 0;
    RendererBase** renderers = nullptr;
    int count = 0;
    Camera* camera = nullptr;
    Matrix4x4f view;
    size_t syncsBefore = 0;
};
ScheduledGeometry g_Scheduled;
size_t g_Syncs = 0;

void CountSync(bool)
{
    ++g_Syncs;
}

void RecordGeometry(RendererBase** renderers, int count, Camera& camera, const Matrix4x4f& view)
{
    ++g_Scheduled.calls;
    g_Scheduled.renderers = renderers;
    g_Scheduled.count = count;
    g_Scheduled.camera = &camera;
    g_Scheduled.view = view;
    g_Scheduled.syncsBefore = g_Syncs;
}

TEST_F(ParticleRenderPreparationTest, TheRenderLoopEntryHandsTheVisibleRenderersToTheInstalledScheduler)
{
    const ParticleGeometryScheduler installed = GetParticleGeometryScheduler();
    Camera* camera = NewCamera(Vector3f(0, 0, 10));
    ASSERT_NE(nullptr, camera);
    ParticleSystem* system = NewSystem(true);
    RendererBase* renderers[1] = {system->GetRenderer()};
    Matrix4x4f view = Matrix4x4f::kIdentity;
    view.Get(2, 3) = -10.0f;
    g_Scheduled = ScheduledGeometry();
    g_Syncs = 0;
    SetParticleJobSyncObserver(&CountSync);

    SetParticleGeometryScheduler(nullptr);
    ParticleRendererBatchCallback(renderers, 1, camera, &view);
    EXPECT_EQ(1u, g_Syncs) << "without a scheduler the entry still synchronises";
    EXPECT_EQ(0, g_Scheduled.calls);

    SetParticleGeometryScheduler(&RecordGeometry);
    ParticleRendererBatchCallback(renderers, 1, camera, &view);
    ASSERT_EQ(1, g_Scheduled.calls);
    EXPECT_EQ(2u, g_Scheduled.syncsBefore) << "the particles are synchronised first";
    EXPECT_EQ(renderers, g_Scheduled.renderers);
    EXPECT_EQ(1, g_Scheduled.count);
    EXPECT_EQ(camera, g_Scheduled.camera);
    EXPECT_EQ(-10.0f, g_Scheduled.view.Get(2, 3));
    // Nothing to draw for: no camera or no matrix schedules nothing.
    ParticleRendererBatchCallback(renderers, 1, nullptr, &view);
    ParticleRendererBatchCallback(renderers, 1, camera, nullptr);
    EXPECT_EQ(1, g_Scheduled.calls);

    SetParticleJobSyncObserver(nullptr);
    SetParticleGeometryScheduler(installed);
}
} // namespace

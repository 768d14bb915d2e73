// The cloth component over the real kit: defaults and the setters' range checks, construction from
// a skinned grid (welding, degenerate triangles, coefficients, refusals with their messages), the
// late update's fade and accelerations, the colliders' spheres and capsules, and a skinned quad
// that hangs, drapes over a sphere and blends with its skinned pose.

#include "Platform/PhysicsKit/ClothKit.h"
#include "Runtime/Cloth/Testing/ClothWorldTest.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using namespace PhysicsKit;
using ClothTesting::MakeGridMesh;

const float kFree = 3.4028235e38f;
const float kFrame = 1.0f / 60.0f;

class ClothTest : public ClothWorldTest
{
protected:
    // The renderer's skinning output for the cloth: positions and normals interleaved.
    struct SkinnedOutput
    {
        std::vector<Vector3f> data;
        int stride = 2 * sizeof(Vector3f);
        explicit SkinnedOutput(const std::vector<Vector3f>& positions)
        {
            for (const Vector3f& p : positions)
                data.insert(data.end(), {p, Vector3f(0.0f, 0.0f, 1.0f)});
        }
        Vector3f Position(size_t i) const { return data[2 * i]; }
        void* Positions() { return data.data(); }
        void* Normals() { return data.data() + 1; }
    };

    // One frame of the cloth pass for one cloth: the skinned pose in, a step, the write-back.
    static void Frame(Cloth& cloth, SkinnedOutput& skinned, const std::vector<Vector3f>& pose, bool normals = false)
    {
        for (size_t i = 0; i < pose.size(); ++i)
            skinned.data[2 * i] = pose[i];
        cloth.AdvanceLateUpdate(kFrame);
        GetClothInterface()->ProcessSkinnedVertices(cloth, skinned.Positions(), normals ? skinned.Normals() : nullptr,
                                                    nullptr, skinned.stride, 0);
        UpdateClothScene(kFrame);
    }
};

TEST_F(ClothTest, ANewComponentHasTheDefaultsAndResetKeepsTheLists)
{
    Cloth& cloth = ClothOf(MakeClothObject(nullptr, false));
    EXPECT_EQ(1.0f, cloth.GetStretchingStiffness());
    EXPECT_EQ(0.0f, cloth.GetBendingStiffness());
    EXPECT_TRUE(cloth.GetUseTethers());
    EXPECT_TRUE(cloth.GetUseGravity());
    EXPECT_EQ(0.0f, cloth.GetDamping());
    EXPECT_EQ(Vector3f(0, 0, 0), cloth.GetExternalAcceleration());
    EXPECT_EQ(Vector3f(0, 0, 0), cloth.GetRandomAcceleration());
    EXPECT_EQ(0.5f, cloth.GetWorldVelocityScale());
    EXPECT_EQ(1.0f, cloth.GetWorldAccelerationScale());
    EXPECT_EQ(0.5f, cloth.GetFriction());
    EXPECT_EQ(0.0f, cloth.GetCollisionMassScale());
    EXPECT_TRUE(cloth.GetUseContinuousCollision());
    EXPECT_TRUE(cloth.GetUseVirtualParticles());
    EXPECT_EQ(120.0f, cloth.GetSolverFrequency());
    EXPECT_EQ(0.1f, cloth.GetSleepThreshold());
    EXPECT_EQ(0.0f, cloth.GetCurrentBlend());
    EXPECT_EQ(1.0f, cloth.GetTargetBlend());
    cloth.GetCapsuleColliders().push_back(7);
    cloth.SetDamping(0.5f);
    cloth.ResetToDefaults();
    EXPECT_EQ(0.0f, cloth.GetDamping());
    EXPECT_EQ(1u, cloth.GetCapsuleColliders().size());
    cloth.GetCapsuleColliders().clear();
}

TEST_F(ClothTest, SettersReplaceOutOfRangeValuesByTheBoundAndSayWhich)
{
    Cloth& cloth = ClothOf(MakeClothObject(nullptr, false));
    struct Case
    {
        void (Cloth::*set)(float);
        float (Cloth::*get)() const;
        float value;
        float stored;
        const char* message;
    };
    const Case cases[] = {
        {&Cloth::SetStretchingStiffness, &Cloth::GetStretchingStiffness, 0.0f, 0.0f, "value must be greater than 0"},
        {&Cloth::SetStretchingStiffness, &Cloth::GetStretchingStiffness, 1.5f, 1.0f, "value must be smaller than or equal to 1"},
        {&Cloth::SetBendingStiffness, &Cloth::GetBendingStiffness, -0.5f, 0.0f, "value must be greater than or equal to 0"},
        {&Cloth::SetDamping, &Cloth::GetDamping, 2.0f, 1.0f, "value must be smaller than or equal to 1"},
        {&Cloth::SetFriction, &Cloth::GetFriction, -1.0f, 0.0f, "value must be greater than or equal to 0"},
        {&Cloth::SetCollisionMassScale, &Cloth::GetCollisionMassScale, -3.0f, 0.0f, "value must be greater than or equal to 0"},
        {&Cloth::SetSolverFrequency, &Cloth::GetSolverFrequency, 0.5f, 1.0f, "value must be greater than or equal to 1"},
        {&Cloth::SetSleepThreshold, &Cloth::GetSleepThreshold, -1.0f, 0.0f, "value must be greater than or equal to 0"},
        {&Cloth::SetSolverFrequency, &Cloth::GetSolverFrequency, 300.0f, 300.0f, nullptr},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        (cloth.*c.set)(c.value);
        EXPECT_EQ(c.stored, (cloth.*c.get)()) << c.value;
        if (c.message != nullptr)
            EXPECT_EQ(1, log.Count(c.message)) << c.message;
        else
            EXPECT_TRUE(log.Entries().empty());
    }
    // A NaN passes the ordinary comparisons and is stored.
    cloth.SetDamping(NAN);
    EXPECT_TRUE(std::isnan(cloth.GetDamping()));
}

TEST_F(ClothTest, AccelerationsRequestAWakeOnlyWhenTheyChange)
{
    Cloth& cloth = ClothOf(MakeClothObject(nullptr, false));
    cloth.AdvanceLateUpdate(kFrame);
    cloth.SetExternalAcceleration(Vector3f(1, 0, 0));
    EXPECT_TRUE(cloth.IsWakeRequested());
    cloth.AdvanceLateUpdate(kFrame);
    cloth.SetExternalAcceleration(Vector3f(1, 0, 0));
    EXPECT_FALSE(cloth.IsWakeRequested());
    const Vector3f withNaN(NAN, 0, 0);
    cloth.SetRandomAcceleration(withNaN);
    cloth.AdvanceLateUpdate(kFrame);
    cloth.SetRandomAcceleration(withNaN);
    EXPECT_TRUE(cloth.IsWakeRequested());
}

TEST_F(ClothTest, ConstructionNeedsASkinnedMeshRenderer)
{
    LogCapture log;
    Cloth& cloth = ClothOf(MakeClothObject(nullptr, false));
    EXPECT_TRUE(log.Contains("Cannot initialize Cloth: Missing SkinnedMeshRenderer component"));
    EXPECT_EQ(nullptr, cloth.GetPhysicsCloth());
    EXPECT_EQ(0u, cloth.GetParticleCount());
}

TEST_F(ClothTest, AGridWithADuplicatedSeamWeldsToOneParticlePerPosition)
{
    const ClothTesting::GridMesh grid = MakeGridMesh(4, 1.0f, true);
    ASSERT_EQ(20u, grid.positions.size());
    Mesh& mesh = MakeMesh(grid);
    GameObject& object = MakeClothObject(&mesh);
    Cloth& cloth = ClothOf(object);
    ASSERT_NE(nullptr, cloth.GetPhysicsCloth());
    EXPECT_EQ(16u, cloth.GetParticleCount());
    EXPECT_EQ(20u, cloth.GetMeshVertexCount());
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(cloth.GetVertexToParticle()[row * 4 + 2], cloth.GetVertexToParticle()[16 + row]) << row;
    ASSERT_EQ(16u, cloth.GetCoefficients().size());
    for (const ClothConstrainCoefficients& c : cloth.GetCoefficients())
    {
        EXPECT_EQ(kFree, c.maxDistance);
        EXPECT_EQ(kFree, c.collisionSphereDistance);
    }
    EXPECT_FALSE(cloth.HasFixedParticles());
    EXPECT_EQ(&cloth, RendererOf(object).GetAttachedCloth());
    // The normals of a flat grid face +z or -z whole.
    for (const Vector3f& normal : cloth.GetNormals())
        EXPECT_NEAR(1.0f, std::fabs(normal.z), 1e-5f);
}

TEST_F(ClothTest, ADestroyedClothIsForgottenByItsRenderer)
{
    Mesh& mesh = MakeMesh(MakeGridMesh(3, 1.0f));
    GameObject& object = MakeClothObject(&mesh);
    ASSERT_EQ(&ClothOf(object), RendererOf(object).GetAttachedCloth());
    DestroyObjectWithRules(&ClothOf(object), false);
    EXPECT_EQ(nullptr, RendererOf(object).GetAttachedCloth());
}

TEST_F(ClothTest, ReleasingWithTheRendererLinkForgetsItAndWithoutKeepsIt)
{
    Mesh& mesh = MakeMesh(MakeGridMesh(3, 1.0f));
    GameObject& object = MakeClothObject(&mesh);
    Cloth& cloth = ClothOf(object);
    cloth.ReleasePhysicsCloth(false);
    EXPECT_EQ(nullptr, cloth.GetPhysicsCloth());
    EXPECT_EQ(&cloth, RendererOf(object).GetAttachedCloth());
    cloth.CreatePhysicsCloth();
    ASSERT_NE(nullptr, cloth.GetPhysicsCloth());
    cloth.ReleasePhysicsCloth(true);
    EXPECT_EQ(nullptr, RendererOf(object).GetAttachedCloth());
}

TEST_F(ClothTest, DegenerateTrianglesAreReplacedByTheLastOne)
{
    struct Case
    {
        std::vector<uint16_t> in;
        std::vector<uint16_t> out;
    };
    const Case cases[] = {
        {{5, 5, 7}, {}},
        {{0, 1, 2, 5, 5, 7, 3, 4, 6}, {0, 1, 2, 3, 4, 6}},
        {{0, 1, 2, 3, 4, 6, 1, 2, 1}, {0, 1, 2, 3, 4, 6}},
        {{1, 1, 2, 2, 3, 3, 4, 5, 6}, {4, 5, 6}},
        {{0, 1, 0, 7, 8, 9}, {7, 8, 9}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint16_t> triangles(kMemTempAlloc);
        triangles.assign(c.in.begin(), c.in.end());
        Cloth::RemoveDegenerateTriangles(triangles);
        EXPECT_EQ(c.out, std::vector<uint16_t>(triangles.begin(), triangles.end()));
    }
}

TEST_F(ClothTest, CoefficientsDecideTheFixedParticlesAtConstruction)
{
    Mesh& mesh = MakeMesh(MakeGridMesh(3, 1.0f));
    Cloth& cloth = ClothOf(MakeClothObject(&mesh));
    ASSERT_EQ(9u, cloth.GetCoefficients().size());
    std::vector<ClothConstrainCoefficients> fixed(9, ClothConstrainCoefficients{0.0f, kFree});
    cloth.SetCoefficients(fixed.data());
    {
        LogCapture log;
        cloth.CreatePhysicsCloth();
        EXPECT_EQ(1, log.Count("All cloth particles are fixed so the Cloth component is not initialized"));
        EXPECT_EQ(nullptr, cloth.GetPhysicsCloth());
    }
    // Painted coefficients survive a rebuild on the same mesh; one free particle is enough.
    fixed[4].maxDistance = 0.25f;
    cloth.SetCoefficients(fixed.data());
    cloth.CreatePhysicsCloth();
    ASSERT_NE(nullptr, cloth.GetPhysicsCloth());
    EXPECT_TRUE(cloth.HasFixedParticles());
    EXPECT_EQ(0.25f, cloth.GetCoefficients()[4].maxDistance);
    // Another mesh discards them.
    Mesh& other = MakeMesh(MakeGridMesh(4, 1.0f));
    GameObject* owner = cloth.GetGameObject();
    RendererOf(*owner).SetMesh(&other);
    cloth.CreatePhysicsCloth();
    ASSERT_EQ(16u, cloth.GetCoefficients().size());
    EXPECT_EQ(kFree, cloth.GetCoefficients()[4].maxDistance);
}

TEST_F(ClothTest, ASkinningInputAfterFewerCoefficientsWereLoadedReadsNothingPastThem)
{
    const ClothTesting::GridMesh grid = MakeGridMesh(3, 1.0f);
    Mesh& mesh = MakeMesh(grid);
    Cloth& cloth = ClothOf(MakeClothObject(&mesh));
    ASSERT_NE(nullptr, cloth.GetPhysicsCloth());
    // What a load of stored data with two records does to a built cloth.
    dynamic_array<ClothConstrainCoefficients>& coefficients =
        const_cast<dynamic_array<ClothConstrainCoefficients>&>(cloth.GetCoefficients());
    coefficients.resize(2);
    SkinnedOutput skinned(grid.positions);
    GetClothInterface()->ProcessSkinnedVertices(cloth, skinned.Positions(), nullptr, nullptr, skinned.stride, 1);
    ASSERT_EQ(9u, cloth.GetCoefficients().size());
    EXPECT_EQ(kFree, cloth.GetCoefficients()[8].maxDistance);
}

TEST_F(ClothTest, ASkinningInputWithoutPositionsOrWithoutAMeshIsIgnored)
{
    const ClothTesting::GridMesh grid = MakeGridMesh(3, 1.0f);
    Mesh& mesh = MakeMesh(grid);
    Cloth& cloth = ClothOf(MakeClothObject(&mesh));
    ASSERT_NE(nullptr, cloth.GetPhysicsCloth());
    // Two loaded records over nine particles: any input that is read makes them nine again.
    dynamic_array<ClothConstrainCoefficients>& coefficients =
        const_cast<dynamic_array<ClothConstrainCoefficients>&>(cloth.GetCoefficients());
    coefficients.resize(2);
    SkinnedOutput skinned(grid.positions);
    GetClothInterface()->ProcessSkinnedVertices(cloth, nullptr, skinned.Normals(), nullptr, skinned.stride, 0);
    EXPECT_EQ(2u, cloth.GetCoefficients().size());

    SkinnedMeshRenderer& renderer = RendererOf(*cloth.GetGameObject());
    renderer.SetMesh(nullptr);
    GetClothInterface()->ProcessSkinnedVertices(cloth, skinned.Positions(), skinned.Normals(), nullptr, skinned.stride, 0);
    EXPECT_EQ(2u, cloth.GetCoefficients().size());

    renderer.SetMesh(&mesh);
    GetClothInterface()->ProcessSkinnedVertices(cloth, skinned.Positions(), skinned.Normals(), nullptr, skinned.stride, 0);
    EXPECT_EQ(9u, cloth.GetCoefficients().size());
}

TEST_F(ClothTest, MeshesThatCannotBeExtractedAreRefused)
{
    ClothTesting::GridMesh grid = MakeGridMesh(3, 1.0f);
    grid.positions[4].x = NAN;
    Mesh& mesh = MakeMesh(grid);
    LogCapture log;
    Cloth& cloth = ClothOf(MakeClothObject(&mesh));
    EXPECT_TRUE(log.Contains("Cannot initialize Cloth: Unable to extract collision mesh"));
    EXPECT_EQ(nullptr, cloth.GetPhysicsCloth());
}

TEST_F(ClothTest, SmoothedStepFollowsTheFrames)
{
    const float frames[] = {0.02f, 0.02f, 0.05f};
    const float steps[] = {0.02f, 0.02f, 0.041f};
    for (int i = 0; i < 3; ++i)
    {
        UpdateClothScene(frames[i]);
        EXPECT_FLOAT_EQ(steps[i], GetClothSmoothedStep()) << i;
    }
}

TEST_F(ClothTest, AFadeOutReachesZeroInItsTimeAndThenDisablesTheComponent)
{
    Mesh& mesh = MakeMesh(MakeGridMesh(3, 1.0f));
    Cloth& cloth = ClothOf(MakeClothObject(&mesh));
    // The fade-in of the construction first.
    for (int i = 0; i < 6; ++i)
        cloth.AdvanceLateUpdate(kFrame);
    ASSERT_EQ(1.0f, cloth.GetCurrentBlend());
    cloth.SetEnabledFading(false, 0.5f);
    int updates = 0;
    while (cloth.GetCurrentBlend() > 0.0f && updates < 100)
    {
        cloth.AdvanceLateUpdate(kFrame);
        ++updates;
        EXPECT_TRUE(cloth.GetEnabled());
    }
    EXPECT_EQ(30, updates);
    cloth.AdvanceLateUpdate(kFrame);
    EXPECT_FALSE(cloth.GetEnabled());
    EXPECT_EQ(1, cloth.GetSuspensionCount());
    // Fading in enables it again from blend 0.
    cloth.SetEnabledFading(true, 0.0f);
    EXPECT_TRUE(cloth.GetEnabled());
    EXPECT_EQ(0.0f, cloth.GetCurrentBlend());
    cloth.AdvanceLateUpdate(kFrame);
    EXPECT_EQ(1.0f, cloth.GetCurrentBlend());
}

TEST_F(ClothTest, RootMotionDragsOnlyClothsWithFixedParticles)
{
    Mesh& mesh = MakeMesh(MakeGridMesh(3, 1.0f));
    GameObject& object = MakeClothObject(&mesh);
    Cloth& cloth = ClothOf(object);
    std::vector<ClothConstrainCoefficients> coefficients(9, ClothConstrainCoefficients{kFree, kFree});
    coefficients[0].maxDistance = 0.0f;
    cloth.SetCoefficients(coefficients.data());
    cloth.CreatePhysicsCloth();
    ASSERT_TRUE(cloth.HasFixedParticles());
    Transform& transform = *TransformOf(object);
    const float dt = 0.5f;
    transform.SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    cloth.AdvanceLateUpdate(dt);
    // 2 units a second along +x at scale 0.5: (-2) * 2 * 0.5.
    EXPECT_FLOAT_EQ(-2.0f, cloth.GetPhysicsCloth()->getExternalAcceleration().x);
    // Cleared motion leaves no drag.
    transform.SetPosition(Vector3f(11.0f, 0.0f, 0.0f));
    cloth.ClearTransformMotion();
    cloth.AdvanceLateUpdate(dt);
    EXPECT_FLOAT_EQ(0.0f, cloth.GetPhysicsCloth()->getExternalAcceleration().x);
}

TEST_F(ClothTest, SpherePairsAndCapsulesBecomeSpheresAndCapsulePairs)
{
    Mesh& mesh = MakeMesh(MakeGridMesh(3, 1.0f));
    Cloth& cloth = ClothOf(MakeClothObject(&mesh));
    auto sphereAt = [&](const Vector3f& position, float radius) {
        GameObject& object = *Keep(CreateGameObjectWithComponents("Sphere", "Transform", "SphereCollider", nullptr));
        TransformOf(object)->SetPosition(position);
        SphereCollider& collider = *static_cast<SphereCollider*>(object.FindComponentOfType(g_SphereColliderClassRecord));
        collider.SetRadius(radius);
        return collider.GetInstanceID();
    };
    const int32_t s1 = sphereAt(Vector3f(1, 0, 0), 0.1f);
    const int32_t s2 = sphereAt(Vector3f(2, 0, 0), 0.2f);
    const int32_t s3 = sphereAt(Vector3f(3, 0, 0), 0.3f);
    GameObject& capsuleObject = *Keep(CreateGameObjectWithComponents("Capsule", "Transform", "CapsuleCollider", nullptr));
    CapsuleCollider& capsule =
        *static_cast<CapsuleCollider*>(capsuleObject.FindComponentOfType(g_CapsuleColliderClassRecord));
    capsule.SetRadius(0.5f);
    capsule.SetHeight(3.0f);
    capsule.SetDirection(0);
    const ClothSphereColliderPair pairsIn[] = {{s1, s2}, {s2, s3}, {s1, s1}, {s3, 0}};
    cloth.GetSphereColliders().assign(std::begin(pairsIn), std::end(pairsIn));
    cloth.GetCapsuleColliders().push_back(capsule.GetInstanceID());
    cloth.UpdateColliders();

    const dynamic_array<KitClothCollisionSphere>& spheres = cloth.GetCollisionSpheres();
    ASSERT_EQ(5u, spheres.size());
    const float radii[] = {0.1f, 0.2f, 0.3f, 0.5f, 0.5f};
    const float xs[] = {1.0f, 2.0f, 3.0f, 1.0f, -1.0f};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ(radii[i], spheres[i].radius) << i;
        EXPECT_NEAR(xs[i], spheres[i].pos.x, 1e-5f) << i;
    }
    KitCloth& kit = *cloth.GetPhysicsCloth();
    ASSERT_EQ(3u, kit.getNbCollisionCapsules());
    const uint32_t pairs[3][2] = {{0, 1}, {1, 2}, {3, 4}};
    for (uint32_t i = 0; i < 3; ++i)
    {
        uint32_t first = 0;
        uint32_t second = 0;
        ASSERT_TRUE(kit.getCollisionCapsule(i, first, second));
        EXPECT_EQ(pairs[i][0], first) << i;
        EXPECT_EQ(pairs[i][1], second) << i;
    }
}

TEST_F(ClothTest, ASkinnedQuadHeldByItsTopRowHangsAtItsLength)
{
    const ClothTesting::GridMesh grid = MakeGridMesh(10, 1.0f);
    Mesh& mesh = MakeMesh(grid);
    Cloth& cloth = ClothOf(MakeClothObject(&mesh));
    std::vector<ClothConstrainCoefficients> coefficients(100, ClothConstrainCoefficients{kFree, kFree});
    for (int column = 0; column < 10; ++column)
        coefficients[column].maxDistance = 0.0f;
    cloth.SetCoefficients(coefficients.data());
    cloth.CreatePhysicsCloth();
    ASSERT_NE(nullptr, cloth.GetPhysicsCloth());
    // The skinned pose swings the free rows out towards +z: the cloth must fall back under its row.
    std::vector<Vector3f> pose = grid.positions;
    for (Vector3f& p : pose)
        p.z = -p.y;
    SkinnedOutput skinned(pose);
    for (int frame = 0; frame < 120; ++frame)
        Frame(cloth, skinned, grid.positions);
    for (int column = 0; column < 10; ++column)
    {
        const float below = skinned.Position(column).y - skinned.Position(90 + column).y;
        EXPECT_GE(below, 0.95f) << column;
        EXPECT_LE(below, 1.05f) << column;
        EXPECT_NEAR(0.0f, skinned.Position(column).y, 1e-5f);
    }
}

TEST_F(ClothTest, ASphereColliderUnderTheClothKeepsEveryParticleOutside)
{
    ClothTesting::GridMesh grid = MakeGridMesh(10, 1.0f);
    // Flat in x-z, centred over the origin, half a unit up.
    for (Vector3f& p : grid.positions)
        p = Vector3f(p.x - 0.5f, 0.5f, p.y + 0.5f);
    Mesh& mesh = MakeMesh(grid);
    Cloth& cloth = ClothOf(MakeClothObject(&mesh));
    GameObject& sphere = *Keep(CreateGameObjectWithComponents("Sphere", "Transform", "SphereCollider", nullptr));
    SphereCollider& collider = *static_cast<SphereCollider*>(sphere.FindComponentOfType(g_SphereColliderClassRecord));
    collider.SetRadius(0.3f);
    cloth.GetSphereColliders().push_back(ClothSphereColliderPair{collider.GetInstanceID(), 0});
    cloth.UpdateColliders();
    SkinnedOutput skinned(grid.positions);
    float closest = 1e9f;
    for (int frame = 0; frame < 120; ++frame)
    {
        Frame(cloth, skinned, grid.positions);
        for (size_t i = 0; i < grid.positions.size(); ++i)
            closest = std::min(closest, Magnitude(skinned.Position(i)));
    }
    EXPECT_GE(closest, 0.29f);
    EXPECT_LT(closest, 0.35f);
}

// A particle hangs its max distance below its pose, beside the normal; its separation sphere lies
// behind the pose along the normal, of radius the smaller of twice the max distance and the mesh's
// half diagonal, and sunk by the sphere distance. A small sphere reaches less far sideways than a
// large one: at depth s a sphere of radius r reaches sqrt(2 r s - s * s) from the normal. Each case
// hangs the particles just past the reach of the right sphere (and within that of the other side's),
// then sinks the sphere deeper so that it reaches them.
struct SeparationCase
{
    float side;  // of the grid, whose half diagonal is side * sqrt(2) / 2
    float maxDistance;
    float shallowDepth;
    float deepDepth;
};

class ClothSeparationTest : public ClothTest, public testing::WithParamInterface<SeparationCase>
{
};

TEST_P(ClothSeparationTest, TheSphereIsTheSmallerOfTwiceTheMaxDistanceAndTheMeshDiagonal)
{
    const SeparationCase& c = GetParam();
    const ClothTesting::GridMesh grid = MakeGridMesh(4, c.side);
    Mesh& mesh = MakeMesh(grid);
    Cloth& cloth = ClothOf(MakeClothObject(&mesh));
    cloth.SetSleepThreshold(0.0f);
    std::vector<ClothConstrainCoefficients> coefficients(16, ClothConstrainCoefficients{c.maxDistance, kFree});
    SkinnedOutput skinned(grid.positions);
    auto settle = [&](float sphereDistance) {
        for (ClothConstrainCoefficients& coefficient : coefficients)
            coefficient.collisionSphereDistance = sphereDistance;
        cloth.SetCoefficients(coefficients.data());
        // The skinning gives the pose's normals afresh each frame, over the simulated ones written back.
        for (int frame = 0; frame < 60; ++frame)
        {
            for (size_t i = 0; i < grid.positions.size(); ++i)
                skinned.data[2 * i + 1] = Vector3f(0.0f, 0.0f, 1.0f);
            Frame(cloth, skinned, grid.positions, true);
        }
        std::vector<Vector3f> offsets;
        KitClothParticleData* data = cloth.GetPhysicsCloth()->lockParticleData(false);
        for (size_t i = 0; i < grid.positions.size(); ++i)
            offsets.push_back(data->particles[cloth.GetVertexToParticle()[i]].pos - grid.positions[i]);
        data->unlock();
        return offsets;
    };
    // Without a sphere the sheet falls in its plane until each particle hangs its max distance low.
    for (const Vector3f& offset : settle(kFree))
    {
        EXPECT_NEAR(-c.maxDistance, offset.y, 1e-3f);
        EXPECT_NEAR(0.0f, offset.z, 1e-5f);
    }
    for (const Vector3f& offset : settle(-c.shallowDepth))
        EXPECT_NEAR(0.0f, offset.z, 1e-4f);
    // Deeper, the sphere pushes each particle out along the normal, to where the two spheres meet.
    for (const Vector3f& offset : settle(-c.deepDepth))
    {
        EXPECT_GT(offset.z, 0.01f);
        EXPECT_LE(offset.z, c.maxDistance);
    }
}

INSTANTIATE_TEST_SUITE_P(
    BothSidesOfTheSmaller, ClothSeparationTest,
    testing::Values(
        // 2 * 0.1 below the half diagonal 0.707: r = 0.2 reaches 0.087 at 0.02 (0.167 at r = 0.707).
        SeparationCase{1.0f, 0.1f, 0.02f, 0.05f},
        // The half diagonal 0.0707 below 2 * 0.05: r = 0.0707 reaches 0.047 at 0.018 (0.057 at r = 0.1).
        SeparationCase{0.1f, 0.05f, 0.018f, 0.04f}));

TEST_F(ClothTest, DuringAFadeTheWrittenVerticesLieBetweenSkinnedAndSimulated)
{
    const ClothTesting::GridMesh grid = MakeGridMesh(4, 1.0f);
    Mesh& mesh = MakeMesh(grid);
    Cloth& cloth = ClothOf(MakeClothObject(&mesh));
    // The renderer's buffer holds an entry past the mesh's vertices, which the cloth leaves alone.
    std::vector<Vector3f> padded = grid.positions;
    const Vector3f pastTheLast(7.0f, 7.0f, 7.0f);
    padded.push_back(pastTheLast);
    SkinnedOutput skinned(padded);
    for (int frame = 0; frame < 20; ++frame)
        Frame(cloth, skinned, grid.positions);
    // Blend 0.5 exactly: a fade from 1 to 0 over 2 frames' time, stopped after one.
    cloth.SetEnabledFading(false, 2.0f * kFrame);
    cloth.AdvanceLateUpdate(kFrame);
    ASSERT_FLOAT_EQ(0.5f, cloth.GetCurrentBlend());
    for (size_t i = 0; i < grid.positions.size(); ++i)
        skinned.data[2 * i] = grid.positions[i];
    GetClothInterface()->ProcessSkinnedVertices(cloth, skinned.Positions(), nullptr, nullptr, skinned.stride, 0);
    SimulateClothScene(*GetClothScene(), kFrame);
    KitClothParticleData* data = cloth.GetPhysicsCloth()->lockParticleData(false);
    for (size_t i = 0; i < grid.positions.size(); ++i)
    {
        const uint16_t j = cloth.GetVertexToParticle()[i];
        const Vector3f halfway = (grid.positions[i] + data->particles[j].pos) * 0.5f;
        EXPECT_NEAR(halfway.y, skinned.Position(i).y, 1e-5f) << i;
        EXPECT_NEAR(halfway.z, skinned.Position(i).z, 1e-5f) << i;
    }
    data->unlock();
    EXPECT_EQ(pastTheLast, skinned.Position(grid.positions.size()));
}

TEST_F(ClothTest, AFrameOfNoTimeDoesNotStepTheClothAndTheNextFrameDoes)
{
    const ClothTesting::GridMesh grid = MakeGridMesh(3, 1.0f);
    Mesh& mesh = MakeMesh(grid);
    Cloth& cloth = ClothOf(MakeClothObject(&mesh));
    std::vector<ClothConstrainCoefficients> coefficients(9, ClothConstrainCoefficients{kFree, kFree});
    cloth.SetCoefficients(coefficients.data());
    cloth.CreatePhysicsCloth();
    ASSERT_NE(nullptr, cloth.GetPhysicsCloth());
    SkinnedOutput skinned(grid.positions);
    for (int frame = 0; frame < 3; ++frame)
        Frame(cloth, skinned, grid.positions);
    // The smoothed step stays positive, so only the frame's own length can hold the step back.
    ASSERT_GT(GetClothSmoothedStep(), 0.0f);
    auto particles = [&cloth] {
        std::vector<Vector3f> positions;
        KitClothParticleData* data = cloth.GetPhysicsCloth()->lockParticleData(false);
        for (uint32_t i = 0; data != nullptr && i < cloth.GetParticleCount(); ++i)
            positions.push_back(data->particles[i].pos);
        if (data != nullptr)
            data->unlock();
        return positions;
    };
    const std::vector<Vector3f> before = particles();
    ASSERT_EQ(9u, before.size());
    SimulateClothScene(*GetClothScene(), 0.0f);
    EXPECT_EQ(before, particles());
    SimulateClothScene(*GetClothScene(), kFrame);
    EXPECT_NE(before, particles());
}

TEST_F(ClothTest, ReleasingThePhysicsSceneLeavesNoClothSceneBehind)
{
    Mesh& mesh = MakeMesh(MakeGridMesh(3, 1.0f));
    Cloth& cloth = ClothOf(MakeClothObject(&mesh));
    ASSERT_NE(nullptr, GetClothScene());
    cloth.ReleasePhysicsCloth(true);
    ReleasePhysicsScene();
    EXPECT_EQ(nullptr, GetClothScene());
    // Made again in the next physics scene.
    ASSERT_TRUE(CreatePhysicsScene(false, true));
    cloth.CreatePhysicsCloth();
    EXPECT_NE(nullptr, GetClothScene());
    EXPECT_NE(nullptr, cloth.GetPhysicsCloth());
}

TEST_F(ClothTest, ASceneWithoutClothsIsReleasedAndMadeAgainWithTheCurrentGravity)
{
    Mesh& mesh = MakeMesh(MakeGridMesh(3, 1.0f));
    Cloth& cloth = ClothOf(MakeClothObject(&mesh));
    ASSERT_NE(nullptr, GetClothScene());
    m_Manager->SetGravity(Vector3f(0.0f, -3.0f, 0.0f));
    EXPECT_EQ(Vector3f(0.0f, -3.0f, 0.0f), GetClothScene()->getGravity());
    cloth.ReleasePhysicsCloth(true);
    UpdateClothScene(kFrame);
    EXPECT_EQ(nullptr, GetClothScene());
    cloth.CreatePhysicsCloth();
    ASSERT_NE(nullptr, GetClothScene());
    EXPECT_EQ(Vector3f(0.0f, -3.0f, 0.0f), GetClothScene()->getGravity());
}

// The cloth's own fields read back through the checked reader, as a file's type tree drives it.
struct CheckedClothRead
{
    Cloth* cloth;
    static const char* GetTypeName() { return "Cloth"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        cloth->Transfer(transfer);
    }
};

TEST_F(ClothTest, TheStoredFormKeepsEverySettingCoefficientAndColliderInBothReaders)
{
    GameObject& object = MakeClothObject(nullptr);
    Cloth& cloth = ClothOf(object);
    cloth.SetStretchingStiffness(0.25f);
    cloth.SetBendingStiffness(0.5f);
    cloth.SetUseTethers(false);
    cloth.SetUseGravity(false);
    cloth.SetDamping(0.125f);
    cloth.SetExternalAcceleration(Vector3f(1.0f, -2.0f, 3.0f));
    cloth.SetRandomAcceleration(Vector3f(0.5f, 0.25f, -4.0f));
    cloth.SetWorldVelocityScale(0.75f);
    cloth.SetWorldAccelerationScale(0.375f);
    cloth.SetFriction(0.625f);
    cloth.SetCollisionMassScale(2.5f);
    cloth.SetUseContinuousCollision(true);
    cloth.SetUseVirtualParticles(true);
    cloth.SetSolverFrequency(300.0f);
    cloth.SetSleepThreshold(0.0625f);
    dynamic_array<ClothConstrainCoefficients>& coefficients =
        const_cast<dynamic_array<ClothConstrainCoefficients>&>(cloth.GetCoefficients());
    coefficients.resize(3);
    for (size_t i = 0; i < 3; ++i)
        coefficients[i] = ClothConstrainCoefficients{float(i) * 0.5f, i == 1 ? kFree : float(i) + 0.25f};
    cloth.GetCapsuleColliders().push_back(41);
    cloth.GetCapsuleColliders().push_back(-7);
    cloth.GetSphereColliders().push_back(ClothSphereColliderPair{11, 12});
    cloth.GetSphereColliders().push_back(ClothSphereColliderPair{13, 0});

    auto expectSame = [&cloth](Cloth& copy) {
        EXPECT_EQ(0.25f, copy.GetStretchingStiffness());
        EXPECT_EQ(0.5f, copy.GetBendingStiffness());
        EXPECT_FALSE(copy.GetUseTethers());
        EXPECT_FALSE(copy.GetUseGravity());
        EXPECT_EQ(0.125f, copy.GetDamping());
        EXPECT_EQ(Vector3f(1.0f, -2.0f, 3.0f), copy.GetExternalAcceleration());
        EXPECT_EQ(Vector3f(0.5f, 0.25f, -4.0f), copy.GetRandomAcceleration());
        EXPECT_EQ(0.75f, copy.GetWorldVelocityScale());
        EXPECT_EQ(0.375f, copy.GetWorldAccelerationScale());
        EXPECT_EQ(0.625f, copy.GetFriction());
        EXPECT_EQ(2.5f, copy.GetCollisionMassScale());
        EXPECT_TRUE(copy.GetUseContinuousCollision());
        EXPECT_TRUE(copy.GetUseVirtualParticles());
        EXPECT_EQ(300.0f, copy.GetSolverFrequency());
        EXPECT_EQ(0.0625f, copy.GetSleepThreshold());
        ASSERT_EQ(3u, copy.GetCoefficients().size());
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(cloth.GetCoefficients()[i].maxDistance, copy.GetCoefficients()[i].maxDistance) << i;
            EXPECT_EQ(cloth.GetCoefficients()[i].collisionSphereDistance, copy.GetCoefficients()[i].collisionSphereDistance) << i;
        }
        ASSERT_EQ(2u, copy.GetCapsuleColliders().size());
        EXPECT_EQ(41, copy.GetCapsuleColliders()[0]);
        EXPECT_EQ(-7, copy.GetCapsuleColliders()[1]);
        ASSERT_EQ(2u, copy.GetSphereColliders().size());
        EXPECT_EQ(11, copy.GetSphereColliders()[0].first);
        EXPECT_EQ(12, copy.GetSphereColliders()[0].second);
        EXPECT_EQ(13, copy.GetSphereColliders()[1].first);
        EXPECT_EQ(0, copy.GetSphereColliders()[1].second);
    };

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    auto write = [](StreamedBinaryWriter& writer, void* target) { static_cast<Object*>(target)->SerializeWrite(writer); };
    auto read = [](StreamedBinaryReader& reader, void* target) { static_cast<Object*>(target)->SerializeRead(reader); };
    ASSERT_TRUE(WriteSerializedDataToVector(&cloth, write, bytes, 0));
    Cloth* copy = static_cast<Cloth*>(Object::CreateByFactory(&g_ClothClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_TRUE(ReadSerializedDataFromVector(copy, read, bytes, 0, kMemBaseObject));
    {
        SCOPED_TRACE("streamed");
        expectSame(*copy);
    }
    DestroyObjectNow(copy);

    CheckedClothRead source{&cloth};
    const StoredObject file = StoreLikeAFile(source);
    Cloth* checked = static_cast<Cloth*>(Object::CreateByFactory(&g_ClothClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    CheckedClothRead target{checked};
    ASSERT_TRUE(SafeReadStored(target, file));
    {
        SCOPED_TRACE("checked");
        expectSame(*checked);
    }
    DestroyObjectNow(checked);
}

TEST(ClothModule, TheActorListStaysOnTheStackWhileItsBytesFit)
{
    // n pointers and 3 bytes of alignment within 1999 bytes.
    const uint32_t largest = static_cast<uint32_t>((1999 - 3) / sizeof(void*));
    EXPECT_TRUE(ClothActorListFitsOnStack(largest));
    EXPECT_FALSE(ClothActorListFitsOnStack(largest + 1));
}

TEST(ClothModule, RandomDrawsFollowXorshift128)
{
    ResetClothRandom();
    // The generator by hand from its seed.
    uint32_t x = 1, y = 1812433254u, z = 1900727103u, w = 3690981084u;
    for (int i = 0; i < 5; ++i)
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        EXPECT_EQ(w, DrawClothRandom()) << i;
    }
    ResetClothRandom();
    for (int i = 0; i < 1000; ++i)
    {
        const float u = DrawClothRandomUnit();
        EXPECT_GE(u, 0.0f);
        EXPECT_LT(u, 1.0f);
    }
}
} // namespace

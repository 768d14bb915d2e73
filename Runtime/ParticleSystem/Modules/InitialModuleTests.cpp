#include "Runtime/ParticleSystem/Modules/InitialModule.h"

#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/Testing/ChildProcessTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char kGravityWarning[] = "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using "
                               "a default value  of 9.81m/sec/sec for gravity. Disable stripping in Player Settings to "
                               "fix this.";

// A physics module that reports one gravity and counts how often it is asked.
class GravityPhysics : public PhysicsInterface
{
public:
    PhysicsMeshShape* CreateKitMeshFromBytes(bool, const void*, uint32_t) override { return nullptr; }
    bool CookMeshToBytes(Mesh&, bool, bool, bool, dynamic_array<uint8_t>&) override { return false; }
    PhysicsMeshShape* CreateKitMeshFromMesh(Mesh&, bool, bool, const Matrix4x4f&, int32_t, float) override { return nullptr; }
    void ReleaseKitConvexMesh(PhysicsMeshShape*) override {}
    void ReleaseKitTriangleMesh(PhysicsMeshShape*) override {}
    void GetGravity(float out[3]) override
    {
        ++queries;
        out[0] = gravity.x;
        out[1] = gravity.y;
        out[2] = gravity.z;
    }
    Vector3f gravity = Vector3f(0.0f, -9.81f, 0.0f);
    int queries = 0;
};

class ScopedGravityPhysics
{
public:
    ScopedGravityPhysics() : m_Previous(GetPhysicsInterface()) { SetPhysicsInterface(&physics); }
    ~ScopedGravityPhysics() { SetPhysicsInterface(m_Previous); }
    GravityPhysics physics;

private:
    PhysicsInterface* m_Previous;
};

// Eight particles at rest with velocity (1, 2, 3), animated velocity (4, 5, 6), angular velocity 7
// on every axis present, and seeds 0, 1, 2, 3 twice over.
struct InitialModuleStreams
{
    explicit InitialModuleStreams(bool angular3D = false)
    {
        streams = ParticleStreams::Create();
        if (angular3D)
            streams->Require3DRotation();
        streams->RequireAngularVelocity();
        streams->Reserve(32);
        streams->Resize(kCount);
        for (uint32_t i = 0; i < kCount; ++i)
        {
            streams->velocity.x[i] = 1.0f;
            streams->velocity.y[i] = 2.0f;
            streams->velocity.z[i] = 3.0f;
            streams->animatedVelocity.x[i] = 4.0f;
            streams->animatedVelocity.y[i] = 5.0f;
            streams->animatedVelocity.z[i] = 6.0f;
            streams->angularVelocity.z[i] = 7.0f;
            if (angular3D)
                streams->angularVelocity.x[i] = streams->angularVelocity.y[i] = 7.0f;
            streams->randomSeed[i] = i % 4 * 977u;
        }
    }
    ~InitialModuleStreams() { streams->Release(); }
    static constexpr uint32_t kCount = 8;
    ParticleStreams* streams;
};

struct InitialModuleRig
{
    InitialModuleRig()
    {
        mainState.Reset();
        mainState.moveWithTransform = kSimulationSpaceWorld;
        mainState.lengthInSec = 5.0f;
        module.gravityModifier.SetScalar(1.0f);
    }
    void Step(InitialModuleStreams& particles, float dt, bool rotationModules = false)
    {
        const float deltaTime[4] = {dt, dt, dt, dt};
        module.Update(mainState, state, *particles.streams, 0, InitialModuleStreams::kCount, deltaTime, rotationModules);
    }
    ParticleSystemMainState mainState;
    ParticleSystemState state;
    InitialModule module;
};

// A stored initial module of version 2: the gravity modifier one float, left out on request.
struct InitialModuleVersion2
{
    bool withGravity = true;
    float gravity = 0.5f;
    float lifetime = 0.0f;
    int32_t maxNumParticles = -5;
    static const char* GetTypeName() { return "InitialModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        bool enabled = false;
        MinMaxCurve lifetimeCurve;
        lifetimeCurve.SetScalar(lifetime);
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(lifetimeCurve, "startLifetime");
        transfer.Transfer(maxNumParticles, "maxNumParticles");
        if (withGravity)
            transfer.Transfer(gravity, "gravityModifier");
    }
};
} // namespace

TEST(InitialModule, GravityWithoutPhysicsFallsBackAndWarnsOncePerProcess)
{
    // In a child, so that the process-wide warning flag of this test program stays clear.
    const ChildProcessResult result = RunInChildProcess([] {
        LogCapture log;
        InitialModuleRig first, second;
        InitialModuleStreams a, b;
        first.Step(a, 0.5f);
        second.Step(b, 0.5f);
        std::printf("gravity: %d %.6f %.6f %.6f\n", log.Count(kGravityWarning), a.streams->velocity.x[3],
                    a.streams->velocity.y[3], b.streams->velocity.y[7]);
    });
    ASSERT_TRUE(result.exited);
    int warnings = -1;
    float vx = 0.0f, vy = 0.0f, otherVy = 0.0f;
    // The log prints too; the child's figures follow their own tag.
    const size_t tag = result.standardOutput.find("gravity: ");
    ASSERT_NE(std::string::npos, tag) << result.standardOutput << result.standardError;
    ASSERT_EQ(4, std::sscanf(result.standardOutput.c_str() + tag, "gravity: %d %f %f %f", &warnings, &vx, &vy, &otherVy))
        << result.standardOutput << result.standardError;
    EXPECT_EQ(1, warnings) << "two systems, one warning";
    EXPECT_FLOAT_EQ(1.0f, vx);
    EXPECT_FLOAT_EQ(2.0f - 9.81f * 0.5f, vy);
    EXPECT_FLOAT_EQ(2.0f - 9.81f * 0.5f, otherVy);
}

TEST(InitialModule, GravityFollowsThePhysicsWorldAndTheSimulationSpace)
{
    ScopedGravityPhysics physics;
    LogCapture log;
    InitialModuleRig rig;
    InitialModuleStreams particles;

    // Local space with the emitter turned +90 degrees about z: world down is local -x; the
    // emitter's translation does not count.
    rig.mainState.moveWithTransform = kSimulationSpaceLocal;
    const float worldToLocal[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    rig.state.worldToLocal = Matrix4x4f(worldToLocal);
    rig.Step(particles, 1.0f);
    for (uint32_t i = 0; i < InitialModuleStreams::kCount; ++i)
    {
        EXPECT_FLOAT_EQ(1.0f - 9.81f, particles.streams->velocity.x[i]) << i;
        EXPECT_FLOAT_EQ(2.0f, particles.streams->velocity.y[i]) << i;
        EXPECT_FLOAT_EQ(3.0f, particles.streams->velocity.z[i]) << i;
        EXPECT_EQ(0.0f, particles.streams->animatedVelocity.x[i]);
        EXPECT_EQ(0.0f, particles.streams->animatedVelocity.z[i]);
        EXPECT_EQ(7.0f, particles.streams->angularVelocity.z[i]) << "no rotation module";
    }
    EXPECT_FALSE(log.Contains(kGravityWarning)) << "physics answered";

    // World space, a curve modifier at the normalised system time, one step share per lane.
    rig.mainState.moveWithTransform = kSimulationSpaceWorld;
    physics.physics.gravity = Vector3f(0.0f, 0.0f, -2.0f);
    MinMaxCurve& modifier = rig.module.gravityModifier;
    modifier.minMaxState = kMinMaxStateCurve;
    modifier.scalar = 3.0f;
    modifier.maxCurve.m_Curve.clear();
    modifier.maxCurve.m_Curve.push_back(AnimationCurve::Keyframe{0.0f, 0.0f, 1.0f, 1.0f});
    modifier.maxCurve.m_Curve.push_back(AnimationCurve::Keyframe{1.0f, 1.0f, 1.0f, 1.0f});
    modifier.maxCurve.InvalidateCache();
    modifier.Rebuild();
    rig.state.time = 2.5f;
    const float lanes[4] = {0.0f, 0.5f, 1.0f, 2.0f};
    InitialModuleStreams curved;
    rig.module.Update(rig.mainState, rig.state, *curved.streams, 0, 8, lanes, true);
    for (uint32_t i = 0; i < InitialModuleStreams::kCount; ++i)
    {
        EXPECT_FLOAT_EQ(3.0f - 2.0f * 1.5f * lanes[i % 4], curved.streams->velocity.z[i]) << i;
        EXPECT_EQ(0.0f, curved.streams->angularVelocity.z[i]) << "cleared for the rotation modules";
    }
}

TEST(InitialModule, GravityThatCannotMoveAnythingLeavesVelocities)
{
    ScopedGravityPhysics physics;
    struct Case
    {
        const char* name;
        float modifier;
        Vector3f gravity;
        int queries;
    };
    const Case cases[] = {
        {"modifier 0", 0.0f, Vector3f(0.0f, -9.81f, 0.0f), 0},
        {"negligible gravity", 1.0f, Vector3f(0.0f, 9e-5f, 0.0f), 1},
    };
    for (const Case& c : cases)
    {
        physics.physics.queries = 0;
        physics.physics.gravity = c.gravity;
        InitialModuleRig rig;
        rig.module.gravityModifier.SetScalar(c.modifier);
        InitialModuleStreams particles(true);
        rig.Step(particles, 1.0f, true);
        EXPECT_EQ(c.queries, physics.physics.queries) << c.name;
        for (uint32_t i = 0; i < InitialModuleStreams::kCount; ++i)
        {
            EXPECT_EQ(2.0f, particles.streams->velocity.y[i]) << c.name;
            EXPECT_EQ(0.0f, particles.streams->animatedVelocity.y[i]) << c.name << ": still cleared";
            EXPECT_EQ(0.0f, particles.streams->angularVelocity.x[i]) << c.name << ": all three axes";
            EXPECT_EQ(0.0f, particles.streams->angularVelocity.y[i]) << c.name;
        }
    }
}

TEST(InitialModule, TwoConstantModifiersGiveEachParticleItsOwnLastingFactor)
{
    ScopedGravityPhysics physics;
    InitialModuleRig rig;
    MinMaxCurve& modifier = rig.module.gravityModifier;
    modifier.minMaxState = kMinMaxStateTwoScalars;
    modifier.scalar = 2.0f;
    SetCurveConstant(modifier.minCurve, modifier.optimizedMin, 0.0f);
    SetCurveConstant(modifier.maxCurve, modifier.optimizedMax, 1.0f);
    modifier.Rebuild();
    InitialModuleStreams particles;
    rig.Step(particles, 1.0f);
    rig.Step(particles, 1.0f);
    std::vector<float> fell;
    for (uint32_t i = 0; i < InitialModuleStreams::kCount; ++i)
    {
        const float r = ParticleRandom01(particles.streams->randomSeed[i], kGravityModifierRandomOffset);
        EXPECT_FLOAT_EQ(2.0f - 2.0f * 9.81f * (2.0f * r), particles.streams->velocity.y[i]) << i;
        fell.push_back(particles.streams->velocity.y[i]);
    }
    EXPECT_EQ(fell[1], fell[5]) << "one seed, one fall";
    EXPECT_NE(fell[1], fell[2]);
}

TEST(InitialModule, StoredFormsUpgradeClampAndAlwaysSayEnabled)
{
    // Version 2: one float for the modifier, the clamps after the read.
    InitialModuleVersion2 old;
    InitialModule read;
    read.gravityModifier.minMaxState = kMinMaxStateCurve;
    ASSERT_TRUE(SafeReadStored(read, StoreLikeAFile(old)));
    read.CheckConsistency();
    EXPECT_EQ(kMinMaxStateScalar, read.gravityModifier.minMaxState);
    EXPECT_EQ(0.5f, read.gravityModifier.scalar);
    EXPECT_TRUE(read.gravityModifier.isOptimized);
    EXPECT_EQ(0.05f, read.startLifetime.scalar);
    EXPECT_EQ(0, read.maxNumParticles);
    EXPECT_FALSE(read.enabled) << "a read stores what the data holds";

    old.withGravity = false;
    InitialModule kept;
    kept.gravityModifier.SetScalar(0.25f);
    ASSERT_TRUE(SafeReadStored(kept, StoreLikeAFile(old)));
    EXPECT_EQ(0.25f, kept.gravityModifier.scalar) << "no stored modifier";

    // The clamps, a NaN passing them.
    struct Clamp
    {
        float lifetime, speed, size, gravity, flip;
        int32_t limit;
        float wantLifetime, wantSpeed, wantSize, wantGravity, wantFlip;
        int32_t wantLimit;
    };
    const float nan = std::nanf("");
    const Clamp clamps[] = {
        {0.0f, -2e5f, -1.0f, 2e5f, 1.5f, -5, 0.05f, -1e5f, 0.0f, 1e5f, 1.0f, 0},
        {2e5f, 2e5f, 2e5f, -2e5f, -0.5f, 7, 1e5f, 1e5f, 1e5f, -1e5f, 0.0f, 7},
        {nan, nan, nan, nan, nan, 0, nan, nan, nan, nan, nan, 0},
    };
    for (const Clamp& c : clamps)
    {
        InitialModule module;
        module.startLifetime.scalar = c.lifetime;
        module.startSpeed.scalar = c.speed;
        module.startSizeZ.scalar = c.size;
        module.gravityModifier.scalar = c.gravity;
        module.randomizeRotationDirection = c.flip;
        module.maxNumParticles = c.limit;
        module.CheckConsistency();
        const auto same = [](float want, float got) { return std::isnan(want) ? std::isnan(got) : want == got; };
        EXPECT_TRUE(same(c.wantLifetime, module.startLifetime.scalar)) << module.startLifetime.scalar;
        EXPECT_TRUE(same(c.wantSpeed, module.startSpeed.scalar)) << module.startSpeed.scalar;
        EXPECT_TRUE(same(c.wantSize, module.startSizeZ.scalar)) << module.startSizeZ.scalar;
        EXPECT_TRUE(same(c.wantGravity, module.gravityModifier.scalar)) << module.gravityModifier.scalar;
        EXPECT_TRUE(same(c.wantFlip, module.randomizeRotationDirection)) << module.randomizeRotationDirection;
        EXPECT_EQ(c.wantLimit, module.maxNumParticles);
    }

    // Written as enabled, in the stored order with the modifier last.
    InitialModule disabled;
    disabled.enabled = false;
    InitialModule back;
    back.enabled = false;
    ASSERT_TRUE(SafeReadStored(back, StoreLikeAFile(disabled)));
    EXPECT_TRUE(back.enabled);
    TypeTree tree(kMemTypeTree);
    GenerateValueTypeTree(disabled, tree);
    std::vector<std::string> names;
    for (int i = 0; i < tree.GetNodeCount(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        if (node.GetNode().m_Depth == 1)
            names.push_back(node.Name());
    }
    ASSERT_EQ(15u, names.size());
    EXPECT_EQ("rotation3D", names[13]);
    EXPECT_EQ("gravityModifier", names[14]);
}

TEST(InitialModule, SeedAndEmitOverrides)
{
    ParticleSystemMainState mainState;
    mainState.Reset();
    mainState.randomSeed = -1;
    InitialModule module;
    module.ResetSeed(mainState);
    SimdRandom expected;
    const uint32_t seed = 0xFFFFFFFFu;
    expected.SetSeed(seed);
    EXPECT_EQ(0, std::memcmp(&expected, &module.random, sizeof(SimdRandom)));

    module.SetEmitOverrides(0x11223344u, Vector3f(2, 2, 2), Vector3f(1, 0, 0), Vector3f(0, 1, 0));
    module.Reset();
    EXPECT_EQ(0xFFFFFFFFu, module.emitColor);
    EXPECT_EQ(1.0f, module.emitSizeMultiplier.y);
    EXPECT_EQ(0.0f, module.emitRotationOffset.x);
    EXPECT_EQ(0.0f, module.emitAxisOfRotation.y);
    EXPECT_EQ(0, std::memcmp(&expected, &module.random, sizeof(SimdRandom))) << "reset leaves the generator";
}

namespace
{
// Eight new particles from a module seeded with seed, emitted at the frame's origin (1, 2, 3).
struct StartValueRig
{
    explicit StartValueRig(uint32_t seed = 42, bool sizeStreams = false, bool rotationStreams = false)
    {
        mainState.Reset();
        mainState.lengthInSec = 5.0f;
        mainState.randomSeed = int32_t(seed);
        module.ResetSeed(mainState);
        streams = ParticleStreams::Create();
        if (sizeStreams)
            streams->Require3DSize();
        if (rotationStreams)
            streams->Require3DRotation();
        streams->RequireAxisOfRotation();
        streams->Reserve(32);
        streams->Resize(8);
    }
    ~StartValueRig() { streams->Release(); }
    void Emit(float time = 1.0f)
    {
        const float frame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
        module.InitParticles(mainState, *streams, Matrix4x4f(frame), 0, time);
    }
    ParticleSystemMainState mainState;
    InitialModule module;
    ParticleStreams* streams;
};

template<class T>
bool SameStream(const ParticleStream<T>& a, const ParticleStream<T>& b, uint32_t n)
{
    return std::memcmp(a.data, b.data, n * sizeof(T)) == 0;
}
} // namespace

TEST(InitialModuleStartValues, DefaultParticles)
{
    StartValueRig rig;
    rig.Emit();
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(1.0f, rig.streams->position.x[i]);
        EXPECT_EQ(3.0f, rig.streams->position.z[i]);
        EXPECT_EQ(0.0f, rig.streams->velocity.x[i]);
        EXPECT_EQ(1.0f, rig.streams->velocity.z[i]);
        EXPECT_EQ(0.0f, rig.streams->agePercent[i]);
        EXPECT_FLOAT_EQ(0.2f, rig.streams->invStartLifetime[i]);
        EXPECT_EQ(1.0f, rig.streams->size.x[i]);
        EXPECT_EQ(0.0f, rig.streams->rotation.z[i]);
        EXPECT_EQ(0xFFFFFFFFu, rig.streams->color[i]);
        EXPECT_EQ(1.0f, rig.streams->axisOfRotation.z[i]);
    }
    EXPECT_NE(rig.streams->randomSeed[0], rig.streams->randomSeed[1]);
}

TEST(InitialModuleStartValues, DrawsPerGroupFollowTheStreamsAndFlags)
{
    struct Case
    {
        bool sizeStreams, size3D, rotationStreams, rotation3D;
        int draws;
    };
    const Case cases[] = {
        {false, false, false, false, 5}, {true, false, false, false, 5}, {false, true, false, true, 5},
        {true, true, false, false, 7},   {false, false, true, true, 7},  {true, true, true, true, 9},
    };
    for (const Case& c : cases)
    {
        StartValueRig rig(7, c.sizeStreams, c.rotationStreams);
        rig.module.size3D = c.size3D;
        rig.module.rotation3D = c.rotation3D;
        rig.Emit();
        SimdRandom expected;
        const uint32_t seed = 7;
        expected.SetSeed(seed);
        uint32_t word[4];
        for (int d = 0; d < 2 * c.draws; ++d)
            expected.Get(word);
        EXPECT_EQ(0, std::memcmp(&expected, &rig.module.random, sizeof(SimdRandom)))
            << c.sizeStreams << c.size3D << c.rotationStreams << c.rotation3D;
    }
}

TEST(InitialModuleStartValues, OneSeedGivesEqualStreamsAndAnotherDrawShiftsLaterValues)
{
    const auto randomised = [](StartValueRig& rig) {
        rig.module.startLifetime.minMaxState = kMinMaxStateTwoScalars;
        rig.module.startLifetime.scalar = 4.0f;
        SetCurveConstant(rig.module.startLifetime.minCurve, rig.module.startLifetime.optimizedMin, 0.5f);
        SetCurveConstant(rig.module.startLifetime.maxCurve, rig.module.startLifetime.optimizedMax, 1.0f);
        rig.module.startLifetime.Rebuild();
        rig.module.startColor.minMaxState = kMinMaxGradientTwoColors;
        rig.module.startColor.minColor = ColorRGBA32(0, 0, 0, 0);
    };
    StartValueRig a(11, true), b(11, true), c(11, true);
    randomised(a);
    randomised(b);
    randomised(c);
    c.module.size3D = true;
    a.Emit();
    b.Emit();
    c.Emit();
    EXPECT_TRUE(SameStream(a.streams->randomSeed, b.streams->randomSeed, 8));
    EXPECT_TRUE(SameStream(a.streams->invStartLifetime, b.streams->invStartLifetime, 8));
    EXPECT_TRUE(SameStream(a.streams->color, b.streams->color, 8));
    EXPECT_TRUE(SameStream(a.streams->size.z, b.streams->size.z, 8));
    // Same first lifetimes, different colours and every value of the second group.
    EXPECT_EQ(a.streams->invStartLifetime[0], c.streams->invStartLifetime[0]);
    EXPECT_FALSE(SameStream(a.streams->color, c.streams->color, 4));
    EXPECT_NE(a.streams->randomSeed[4], c.streams->randomSeed[4]);
    EXPECT_NE(a.streams->invStartLifetime[4], c.streams->invStartLifetime[4]);
}

TEST(InitialModuleStartValues, BadCurvesAndTheEmissionOverrides)
{
    StartValueRig rig(3, true, true);
    rig.module.startLifetime.SetScalar(std::nanf(""));
    rig.module.startSize.SetScalar(-2.0f);
    rig.module.startRotation.SetScalar(1.0f);
    rig.module.randomizeRotationDirection = 1.0f;
    rig.Emit();
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(100000.0f, rig.streams->invStartLifetime[i]) << "a NaN lifetime still ends";
        EXPECT_EQ(0.0f, rig.streams->size.x[i]);
        EXPECT_EQ(0.0f, rig.streams->size.z[i]);
        EXPECT_EQ(-1.0f, rig.streams->rotation.z[i]) << "every direction flipped";
        EXPECT_EQ(0.0f, rig.streams->rotation.x[i]) << "rotation3D off";
    }

    StartValueRig overridden(3, true, true);
    overridden.module.size3D = false;
    overridden.module.startSize.SetScalar(1.5f);
    overridden.module.SetEmitOverrides(ColorRGBA32(255, 255, 255, 128).GetUInt32(), Vector3f(2, 3, 4), Vector3f(0, 0, 0.5f), Vector3f(0, 0, 0.001f));
    overridden.Emit();
    EXPECT_EQ(3.0f, overridden.streams->size.x[2]);
    EXPECT_EQ(4.5f, overridden.streams->size.y[2]);
    EXPECT_EQ(6.0f, overridden.streams->size.z[2]);
    EXPECT_EQ(0.5f, overridden.streams->rotation.z[2]);
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 128).GetUInt32(), overridden.streams->color[2]) << "alpha halved, rounded";
    EXPECT_EQ(1.0f, overridden.streams->axisOfRotation.z[2]) << "a negligible axis is none";
    overridden.module.SetEmitOverrides(0xFFFFFFFFu, Vector3f(1, 1, 1), Vector3f(0, 0, 0), Vector3f(0, 2, 0));
    overridden.Emit();
    EXPECT_EQ(2.0f, overridden.streams->axisOfRotation.y[6]);
    EXPECT_EQ(0.0f, overridden.streams->axisOfRotation.z[6]);
}

TEST(InitialModuleStartValues, BatchesDropGroupsBornDeadAndAgeTheRest)
{
    const float frame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    {
        StartValueRig rig(5);
        rig.module.startLifetime.SetScalar(0.25f);
        // Spaced particles 0 to 3 are born 0.3 to 0.6 s ago, past their lifetime; 4 and 5 now.
        const EmissionBatch batch = {1.0f, 0.0f, 3.0f, 0.1f, 6, 4};
        uint32_t running = 2;
        rig.module.EmitBatch(rig.mainState, *rig.streams, Matrix4x4f(frame), Vector3f(0, 0, 0), batch, running);
        EXPECT_EQ(4u, running);
        EXPECT_EQ(0.0f, rig.streams->agePercent[2]);
        EXPECT_EQ(1.0f, rig.streams->velocity.z[2]) << "the direction normalised";
        SimdRandom expected;
        const uint32_t seed = 5;
        expected.SetSeed(seed);
        uint32_t word[4];
        for (int d = 0; d < 6; ++d)
            expected.Get(word);
        EXPECT_EQ(0, std::memcmp(&expected, &rig.module.random, sizeof(SimdRandom))) << "the dropped group drew once";
    }
    {
        StartValueRig rig(5);
        rig.streams->RequireInitialVelocity();
        rig.streams->Resize(12);
        rig.module.startLifetime.SetScalar(0.25f);
        rig.module.SetEmitOverrides(ColorRGBA32(255, 255, 255, 128).GetUInt32(), Vector3f(2, 2, 2), Vector3f(0, 0, 1),
                                    Vector3f(0, 1, 0));
        const EmissionBatch batch = {1.0f, 0.1f, 0.0f, 0.0f, 6, 0};
        uint32_t running = 3;
        rig.module.EmitBatch(rig.mainState, *rig.streams, Matrix4x4f(frame), Vector3f(7, 8, 9), batch, running);
        EXPECT_EQ(9u, running) << "4, then 2";
        for (uint32_t i = 3; i < 9; ++i)
        {
            EXPECT_FLOAT_EQ(40.0f, rig.streams->agePercent[i]) << i;
            EXPECT_FLOAT_EQ(4.0f, rig.streams->invStartLifetime[i]);
            EXPECT_EQ(8.0f, rig.streams->initialVelocity.y[i]);
            EXPECT_EQ(0xFFFFFFFFu, rig.streams->color[i]) << "no overrides in continuous emission";
            EXPECT_EQ(1.0f, rig.streams->size.x[i]);
            EXPECT_EQ(0.0f, rig.streams->rotation.z[i]);
            EXPECT_EQ(1.0f, rig.streams->axisOfRotation.z[i]);
        }
    }
}

namespace
{
// A curve of two constants lo and hi, so that each value shows the draw it blended with.
void SetTwoConstants(MinMaxCurve& curve, float lo, float hi)
{
    curve.minMaxState = kMinMaxStateTwoScalars;
    curve.scalar = 1.0f;
    SetCurveConstant(curve.minCurve, curve.optimizedMin, lo);
    SetCurveConstant(curve.maxCurve, curve.optimizedMax, hi);
    curve.Rebuild();
}

// Five script records with every value marked, in a frame at (4, 5, 6) whose third column (0, 2, 0)
// is not of unit length.
struct ScriptFillRig
{
    explicit ScriptFillRig(bool threeD) : rig(21, threeD, threeD)
    {
        for (MinMaxCurve* curve : {&rig.module.startRotation, &rig.module.startRotationX, &rig.module.startRotationY})
            SetTwoConstants(*curve, 0.0f, 1.0f);
        SetTwoConstants(rig.module.startSize, -1.0f, 3.0f);
        SetTwoConstants(rig.module.startSizeY, 10.0f, 20.0f);
        SetTwoConstants(rig.module.startSizeZ, 30.0f, 40.0f);
        SetTwoConstants(rig.module.startLifetime, 1.0f, 2.0f);
        rig.module.startColor.minMaxState = kMinMaxGradientTwoColors;
        rig.module.startColor.minColor = ColorRGBA32(0, 0, 0, 0);
        rig.module.randomizeRotationDirection = 1.0f; // would flip every sign if one applied
        for (ParticleSystemParticle& p : records)
        {
            std::memset(&p, 0x5A, sizeof(p));
            p.startLifetime = 7.0f;
        }
        std::memset(&emit, 0, sizeof(emit));
    }
    void Fill()
    {
        const float frame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 4, 5, 6, 1};
        rig.module.FillScriptParticles(*rig.streams, Matrix4x4f(frame), emit, records, 5);
    }
    StartValueRig rig;
    ScriptEmitRecord emit;
    ParticleSystemParticle records[8];
};
} // namespace

TEST(InitialModuleStartValues, ScriptRecordsTakeUnsetValuesFieldByField)
{
    for (bool threeD : {false, true})
    {
        ScriptFillRig fill(threeD);
        SimdRandom reference = fill.rig.module.random;
        fill.Fill();
        const InitialModule& m = fill.rig.module;
        // Each field's draws, all groups of it before the next field.
        float r[2][4];
        const auto drawGroups = [&]() {
            reference.GetFloat(r[0]);
            reference.GetFloat(r[1]);
        };
        float rotation[3][2][4], size[3][2][4];
        const int rotationAxes[3] = {2, 1, 0};
        for (int g = 0; g < 2; ++g)
        {
            // Per group: z, then y and x with 3D rotation.
            reference.GetFloat(r[g]);
            for (int k = 0; k < 4; ++k)
                rotation[2][g][k] = m.startRotation.Evaluate(0.0f, r[g][k]);
            for (int axis = 1; axis < 3 && threeD; ++axis)
            {
                float extra[4];
                reference.GetFloat(extra);
                const MinMaxCurve& curve = rotationAxes[axis] == 1 ? m.startRotationY : m.startRotationX;
                for (int k = 0; k < 4; ++k)
                    rotation[rotationAxes[axis]][g][k] = curve.Evaluate(0.0f, extra[k]);
            }
            if (!threeD)
            {
                for (int k = 0; k < 4; ++k)
                    rotation[0][g][k] = rotation[1][g][k] = 0.0f;
            }
        }
        for (int g = 0; g < 2; ++g)
        {
            // Per group: z, y, x with 3D size streams, else one draw for all three.
            const MinMaxCurve* order[3] = {&m.startSizeZ, &m.startSizeY, &m.startSize};
            for (int axis = 0; axis < (threeD ? 3 : 1); ++axis)
            {
                float draw[4];
                reference.GetFloat(draw);
                const MinMaxCurve& curve = threeD ? *order[axis] : m.startSize;
                for (int k = 0; k < 4; ++k)
                {
                    const float value = std::max(curve.Evaluate(0.0f, draw[k]), 0.0f);
                    if (threeD)
                        size[2 - axis][g][k] = value;
                    else
                        size[0][g][k] = size[1][g][k] = size[2][g][k] = value;
                }
            }
        }
        drawGroups();
        uint32_t colors[2][4];
        for (int g = 0; g < 2; ++g)
            for (int k = 0; k < 4; ++k)
                colors[g][k] = m.startColor.Evaluate(0.0f, r[g][k]).GetUInt32();
        uint32_t seeds[2][4];
        reference.Get(seeds[0]);
        reference.Get(seeds[1]);
        drawGroups();

        for (uint32_t i = 0; i < 8; ++i)
        {
            const ParticleSystemParticle& p = fill.records[i];
            const int g = int(i / 4), k = int(i % 4);
            EXPECT_EQ(4.0f, p.position[0]);
            EXPECT_EQ(6.0f, p.position[2]);
            EXPECT_EQ(2.0f, p.velocity[1]) << "the frame's direction as it is";
            EXPECT_EQ(1.0f, p.axisOfRotation[2]);
            for (int axis = 0; axis < 3; ++axis)
            {
                EXPECT_EQ(rotation[axis][g][k], p.rotation[axis]) << threeD << " record " << i << " axis " << axis;
                EXPECT_EQ(size[axis][g][k], p.size[axis]) << threeD << " record " << i << " axis " << axis;
                EXPECT_EQ(0.0f, p.angularVelocity[axis]);
            }
            EXPECT_EQ(colors[g][k], p.color) << i;
            EXPECT_EQ(seeds[g][k], p.randomSeed) << i;
            const float lifetime = m.startLifetime.Evaluate(0.0f, r[g][k]);
            EXPECT_EQ(lifetime, p.startLifetime) << i;
            EXPECT_EQ(lifetime, p.remainingLifetime) << i;
        }
        EXPECT_EQ(0, std::memcmp(&reference, &fill.rig.module.random, sizeof(SimdRandom))) << "no further draws";
        EXPECT_NE(fill.records[0].startLifetime, fill.records[4].startLifetime) << "each record its own lane";
    }
}

TEST(InitialModuleStartValues, ScriptRecordsKeepWhatTheScriptGave)
{
    ScriptFillRig fill(true);
    for (bool* flag : {&fill.emit.positionSet, &fill.emit.velocitySet, &fill.emit.axisOfRotationSet, &fill.emit.rotationSet,
                       &fill.emit.angularVelocitySet, &fill.emit.sizeSet, &fill.emit.colorSet, &fill.emit.randomSeedSet,
                       &fill.emit.startLifetimeSet})
        *flag = true;
    ParticleSystemParticle before[8];
    std::memcpy(before, fill.records, sizeof(before));
    const SimdRandom generator = fill.rig.module.random;
    fill.Fill();
    for (uint32_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(7.0f, fill.records[i].remainingLifetime) << "the given start lifetime is what remains";
        fill.records[i].remainingLifetime = before[i].remainingLifetime;
    }
    EXPECT_EQ(0, std::memcmp(before, fill.records, sizeof(before)));
    EXPECT_EQ(0, std::memcmp(&generator, &fill.rig.module.random, sizeof(SimdRandom)));

    // Without the axis stream an unset axis is left alone; a negative start size reads 0.
    ScriptFillRig plain(false);
    plain.rig.streams->hasAxisOfRotation = false;
    plain.emit.sizeSet = false;
    plain.Fill();
    EXPECT_EQ(before[0].axisOfRotation[2], plain.records[0].axisOfRotation[2]);
    bool someZero = false;
    for (const ParticleSystemParticle& p : plain.records)
        someZero |= p.size[0] == 0.0f;
    EXPECT_TRUE(someZero) << "sizes from -1..3 clamp at 0";
}

TEST(InitialModuleStartValues, TheColourMultiplierRoundsEveryChannelToNearest)
{
    // c * o / 255 rounded to nearest, written out in double precision.
    const auto multiplied = [](uint32_t c, uint32_t o) {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8)
        {
            const double exact = double((c >> shift) & 0xFFu) * double((o >> shift) & 0xFFu) / 255.0;
            out |= uint32_t(std::floor(exact + 0.5)) << shift;
        }
        return out;
    };
    Rand words(9);
    for (int trial = 0; trial < 200; ++trial)
    {
        StartValueRig rig{uint32_t(trial)};
        const uint32_t start = words.Get();
        const uint32_t multiplier = trial == 0 ? 0u : (trial == 1 ? 0xFFFFFFFFu : words.Get());
        rig.module.startColor.maxColor = ColorRGBA32(start);
        rig.module.SetEmitOverrides(multiplier, Vector3f(1, 1, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        rig.Emit();
        for (uint32_t i = 0; i < 8; ++i)
            ASSERT_EQ(multiplied(start, multiplier), rig.streams->color[i]) << std::hex << start << " x " << multiplier;
    }
}

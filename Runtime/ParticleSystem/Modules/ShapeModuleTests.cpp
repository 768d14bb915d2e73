#include "Runtime/ParticleSystem/Modules/ShapeModule.h"

#include "Runtime/ParticleSystem/Modules/EmissionShapes.h"
#include "Runtime/ParticleSystem/Core/ParticleStreams.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemState.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
constexpr uint32_t kShapeCount = 64;

// kShapeCount new particles at position (10, 20, 30) with velocity (0, 0, 2), as the start values
// leave them before the shape runs.
struct ShapeStreams
{
    ShapeStreams()
    {
        streams = ParticleStreams::Create();
        streams->RequireAxisOfRotation();
        streams->Require3DRotation();
        streams->Reserve(kShapeCount);
        streams->Resize(kShapeCount);
        for (uint32_t i = 0; i < kShapeCount; ++i)
        {
            streams->position.x[i] = 10.0f;
            streams->position.y[i] = 20.0f;
            streams->position.z[i] = 30.0f;
            streams->velocity.x[i] = 0.0f;
            streams->velocity.y[i] = 0.0f;
            streams->velocity.z[i] = 2.0f;
            streams->rotation.x[i] = streams->rotation.y[i] = streams->rotation.z[i] = 0.0f;
            streams->axisOfRotation.x[i] = streams->axisOfRotation.y[i] = streams->axisOfRotation.z[i] = 7.0f;
        }
    }
    ~ShapeStreams() { ParticleStreams::Destroy(streams); }
    ShapeStreams(const ShapeStreams&) = delete;
    ShapeStreams& operator=(const ShapeStreams&) = delete;

    Vector3f Offset(uint32_t i) const
    {
        return Vector3f(streams->position.x[i] - 10.0f, streams->position.y[i] - 20.0f, streams->position.z[i] - 30.0f);
    }
    Vector3f Velocity(uint32_t i) const
    {
        return Vector3f(streams->velocity.x[i], streams->velocity.y[i], streams->velocity.z[i]);
    }
    Vector3f Axis(uint32_t i) const
    {
        return Vector3f(streams->axisOfRotation.x[i], streams->axisOfRotation.y[i], streams->axisOfRotation.z[i]);
    }
    ParticleStreams* streams;
};

float Length(const Vector3f& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

void EmitAll(ShapeModule& module, ShapeStreams& particles, const Matrix4x4f& frame = Matrix4x4f::kIdentity,
             bool writeAxis = false)
{
    ParticleSystemMainState mainState;
    ParticleSystemState state;
    module.Emit(mainState, state, *particles.streams, frame, 0, writeAxis);
}

// A quarter turn about z: x goes to y, y to -x.
Matrix4x4f QuarterTurnZ()
{
    Matrix4x4f m = Matrix4x4f::kIdentity;
    m.Get(0, 0) = 0.0f;
    m.Get(1, 0) = 1.0f;
    m.Get(0, 1) = -1.0f;
    m.Get(1, 1) = 0.0f;
    return m;
}
} // namespace

TEST(ShapeModule, NewAndResetModulesTakeTheDefaultsAndResetKeepsTheMeshes)
{
    ShapeModule module;
    EXPECT_TRUE(module.enabled);
    EXPECT_EQ(ShapeModule::kConeBase, module.type);
    EXPECT_EQ(1.0f, module.radius);
    EXPECT_EQ(25.0f, module.angle);
    EXPECT_EQ(5.0f, module.length);
    EXPECT_EQ(1.0f, module.boxX);
    EXPECT_EQ(1.0f, module.boxY);
    EXPECT_EQ(1.0f, module.boxZ);
    EXPECT_EQ(360.0f, module.arc);
    EXPECT_EQ(0, module.placementMode);
    EXPECT_EQ(1.0f, module.m_MeshScale);
    EXPECT_TRUE(module.m_UseMeshColors);
    EXPECT_FALSE(module.m_UseMeshMaterialIndex);
    // Seed 0 in every lane.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(0u, module.random.x[i]);
        EXPECT_EQ(1u, module.random.y[i]);
        EXPECT_EQ(1812433254u, module.random.z[i]);
        EXPECT_EQ(1900727103u, module.random.w[i]);
    }

    module.type = ShapeModule::kBoxEdges;
    module.radius = 7.0f;
    module.m_UseMeshColors = false;
    module.m_Mesh.instanceID = 42;
    module.m_MeshRenderer.instanceID = 43;
    module.m_SkinnedMeshRenderer.instanceID = 44;
    module.Reset();
    EXPECT_EQ(ShapeModule::kConeBase, module.type);
    EXPECT_EQ(1.0f, module.radius);
    EXPECT_TRUE(module.m_UseMeshColors);
    EXPECT_EQ(42, module.m_Mesh.instanceID);
    EXPECT_EQ(43, module.m_MeshRenderer.instanceID);
    EXPECT_EQ(44, module.m_SkinnedMeshRenderer.instanceID);
}

TEST(ShapeModule, ConsistencyClampsStoredValuesAndNaNLengthsTakeTheirFloor)
{
    const float nan = std::nanf("");
    struct Case
    {
        const char* what;
        std::function<void(ShapeModule&)> set;
        std::function<bool(const ShapeModule&)> holds;
    };
    const Case cases[] = {
        {"angle 120", [](ShapeModule& m) { m.angle = 120.0f; }, [](const ShapeModule& m) { return m.angle == 90.0f; }},
        {"angle -3", [](ShapeModule& m) { m.angle = -3.0f; }, [](const ShapeModule& m) { return m.angle == 0.0f; }},
        {"arc -5", [](ShapeModule& m) { m.arc = -5.0f; }, [](const ShapeModule& m) { return m.arc == 0.0f; }},
        {"arc 400", [](ShapeModule& m) { m.arc = 400.0f; }, [](const ShapeModule& m) { return m.arc == 360.0f; }},
        {"radius 0", [](ShapeModule& m) { m.radius = 0.0f; }, [](const ShapeModule& m) { return m.radius == 0.01f; }},
        {"radius 0.01", [](ShapeModule& m) { m.radius = 0.01f; }, [](const ShapeModule& m) { return m.radius == 0.01f; }},
        {"radius NaN", [nan](ShapeModule& m) { m.radius = nan; }, [](const ShapeModule& m) { return m.radius == 0.01f; }},
        {"length -1", [](ShapeModule& m) { m.length = -1.0f; }, [](const ShapeModule& m) { return m.length == 0.0f; }},
        {"length NaN", [nan](ShapeModule& m) { m.length = nan; }, [](const ShapeModule& m) { return m.length == 0.0f; }},
        {"box NaN and negative",
         [nan](ShapeModule& m) { m.boxX = nan, m.boxY = -2.0f, m.boxZ = 3.0f; },
         [](const ShapeModule& m) { return m.boxX == 0.0f && m.boxY == 0.0f && m.boxZ == 3.0f; }},
        {"amounts 2 and -1",
         [](ShapeModule& m) { m.randomDirectionAmount = 2.0f, m.sphericalDirectionAmount = -1.0f; },
         [](const ShapeModule& m) { return m.randomDirectionAmount == 1.0f && m.sphericalDirectionAmount == 0.0f; }},
        {"angle NaN passes", [nan](ShapeModule& m) { m.angle = nan; },
         [](const ShapeModule& m) { return std::isnan(m.angle); }},
        {"type 20, placement -1",
         [](ShapeModule& m) { m.type = 20, m.placementMode = -1; },
         [](const ShapeModule& m) { return m.type == 16 && m.placementMode == 0; }},
        {"type -4, placement 9",
         [](ShapeModule& m) { m.type = -4, m.placementMode = 9; },
         [](const ShapeModule& m) { return m.type == 0 && m.placementMode == 2; }},
    };
    for (const Case& c : cases)
    {
        ShapeModule module;
        c.set(module);
        module.CheckConsistency();
        EXPECT_TRUE(c.holds(module)) << c.what;
    }
}

namespace
{
// The stored form before version 3, when the random direction was a switch.
struct ShapeModuleVersion2
{
    bool withRandomDirection = true;
    bool randomDirection = true;
    float radius = 4.0f;
    static const char* GetTypeName() { return "ShapeModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        bool enabled = true;
        int32_t type = 0;
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(type, "type");
        transfer.Transfer(radius, "radius");
        if (withRandomDirection)
            transfer.Transfer(randomDirection, "randomDirection");
    }
};

struct ShapeModuleVersion3WithSwitch : ShapeModuleVersion2
{
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        bool enabled = true;
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(randomDirection, "randomDirection");
    }
};
} // namespace

TEST(ShapeModule, OlderStoredFormsTurnTheRandomDirectionSwitchIntoAnAmount)
{
    struct Case
    {
        bool stored, value;
        float want;
    };
    for (const Case c : {Case{true, true, 1.0f}, Case{true, false, 0.0f}, Case{false, false, 0.0f}})
    {
        ShapeModuleVersion2 old;
        old.withRandomDirection = c.stored;
        old.randomDirection = c.value;
        ShapeModule read;
        read.randomDirectionAmount = 0.5f;
        read.angle = 33.0f;
        ASSERT_TRUE(SafeReadStored(read, StoreLikeAFile(old)));
        EXPECT_EQ(c.want, read.randomDirectionAmount) << c.stored << c.value;
        EXPECT_EQ(4.0f, read.radius);
        EXPECT_EQ(0, read.type);
        EXPECT_EQ(33.0f, read.angle) << "a field the data lacks keeps its value";
    }
    ShapeModuleVersion3WithSwitch newer;
    ShapeModule read;
    read.randomDirectionAmount = 0.25f;
    ASSERT_TRUE(SafeReadStored(read, StoreLikeAFile(newer)));
    EXPECT_EQ(0.25f, read.randomDirectionAmount) << "version 3 ignores the switch";

    ShapeModule written;
    written.type = ShapeModule::kBoxSurface;
    written.randomDirectionAmount = 0.75f;
    written.sphericalDirectionAmount = 0.5f;
    written.alignToDirection = true;
    written.m_MeshMaterialIndex = 3;
    ShapeModule back;
    ASSERT_TRUE(SafeReadStored(back, StoreLikeAFile(written)));
    EXPECT_EQ(ShapeModule::kBoxSurface, back.type);
    EXPECT_EQ(0.75f, back.randomDirectionAmount);
    EXPECT_EQ(0.5f, back.sphericalDirectionAmount);
    EXPECT_TRUE(back.alignToDirection);
    EXPECT_EQ(3, back.m_MeshMaterialIndex);
}

TEST(EmissionShapes, PolynomialsFollowTheExactFunctions)
{
    for (float x = -20.0f; x <= 20.0f; x += 0.01f)
    {
        ASSERT_NEAR(std::sin(x), EmissionShapes::Sin(x), 2e-5f) << x;
        ASSERT_NEAR(std::cos(x), EmissionShapes::Cos(x), 2e-5f) << x;
    }
    for (float y = -3.0f; y <= 3.0f; y += 0.25f)
        for (float x = -3.0f; x <= 3.0f; x += 0.25f)
            ASSERT_NEAR(std::atan2(y, x), EmissionShapes::Atan2(y, x), 2e-6f) << y << ", " << x;
    EXPECT_EQ(0.0f, EmissionShapes::Atan2(0.0f, 0.0f));
    for (float v : {0.005f, 0.01f, 0.125f, 0.3f, 0.5f, 0.999f, 1.0f, 8.0f, 1e-30f})
        EXPECT_NEAR(1.0f, EmissionShapes::Cbrt(v) / std::cbrt(v), 6e-3f) << v;
}

TEST(EmissionShapes, RangeIntStepsOnlyWhenTheEndsDiffer)
{
    SimdRandom a, b;
    a.SetSeed(5);
    b.SetSeed(5);
    int32_t out[4];
    EmissionShapes::RangeInt(a, 2, 2, out);
    for (int32_t v : out)
        EXPECT_EQ(2, v);
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof(a))) << "equal ends take no step";
    for (int k = 0; k < 50; ++k)
    {
        EmissionShapes::RangeInt(a, 0, 3, out);
        for (int32_t v : out)
            EXPECT_TRUE(v >= 0 && v < 3) << v;
        EmissionShapes::RangeInt(a, 5, 2, out);
        for (int32_t v : out)
            EXPECT_TRUE(v > 2 && v <= 5) << v;
    }
}

TEST(ShapeModule, EachShapeBornsWhereItsFormulaSaysAndTurnsTheVelocityKeepingTheSpeed)
{
    const float minSphere = std::cbrt(0.005f);
    struct Case
    {
        const char* what;
        std::function<void(ShapeModule&)> set;
        // Checks one particle's offset and velocity; returns false on a fault.
        std::function<bool(const Vector3f& p, const Vector3f& v)> holds;
    };
    const Case cases[] = {
        {"box (2, 4, 6)",
         [](ShapeModule& m) { m.type = ShapeModule::kBoxVolume, m.boxX = 2, m.boxY = 4, m.boxZ = 6; },
         [](const Vector3f& p, const Vector3f& v) {
             return std::fabs(p.x) <= 1 && std::fabs(p.y) <= 2 && std::fabs(p.z) <= 3 && v.x == 0 && v.y == 0 &&
                    std::fabs(v.z - 2.0f) < 1e-5f;
         }},
        {"line radius 3",
         [](ShapeModule& m) { m.type = ShapeModule::kLineSegment, m.radius = 3; },
         [](const Vector3f& p, const Vector3f& v) {
             return std::fabs(p.x) <= 3 && p.y == 0 && p.z == 0 && v.x == 0 && std::fabs(v.y - 2.0f) < 1e-5f && v.z == 0;
         }},
        {"sphere surface radius 2",
         [](ShapeModule& m) { m.type = ShapeModule::kSphereSurface, m.radius = 2; },
         [](const Vector3f& p, const Vector3f& v) {
             return std::fabs(Length(p) - 2.0f) < 2e-5f && Length(p - v) < 1e-4f;
         }},
        {"sphere volume radius 2",
         [](ShapeModule& m) { m.type = ShapeModule::kSphereVolume, m.radius = 2; },
         [minSphere](const Vector3f& p, const Vector3f& v) {
             return Length(p) <= 2.0f * 1.006f && Length(p) >= 2.0f * minSphere * 0.994f &&
                    std::fabs(Length(v) - 2.0f) < 1e-5f;
         }},
        {"hemisphere surface", [](ShapeModule& m) { m.type = ShapeModule::kHemisphereSurface, m.radius = 1; },
         [](const Vector3f& p, const Vector3f& v) { return p.z >= 0 && v.z >= 0 && std::fabs(Length(p) - 1) < 2e-5f; }},
        {"hemisphere volume", [](ShapeModule& m) { m.type = ShapeModule::kHemisphereVolume, m.radius = 1; },
         [](const Vector3f& p, const Vector3f&) { return p.z >= 0 && Length(p) <= 1.006f; }},
        {"cone angle 0", [](ShapeModule& m) { m.type = ShapeModule::kConeBase, m.angle = 0, m.radius = 1; },
         [](const Vector3f& p, const Vector3f& v) {
             return p.z == 0 && Length(p) <= 1.0001f && std::fabs(v.x) < 1e-6f && std::fabs(v.y) < 1e-6f &&
                    std::fabs(v.z - 2) < 1e-5f;
         }},
        {"cone angle 90", [](ShapeModule& m) { m.type = ShapeModule::kConeBase, m.angle = 90, m.radius = 1; },
         [](const Vector3f&, const Vector3f& v) { return std::fabs(v.z) < 1e-4f && std::fabs(Length(v) - 2) < 1e-4f; }},
        {"cone rim", [](ShapeModule& m) { m.type = ShapeModule::kConeBaseRim, m.angle = 25, m.radius = 1.5f; },
         [](const Vector3f& p, const Vector3f& v) {
             const float lean = std::sqrt(v.x * v.x + v.y * v.y) / v.z;
             return std::fabs(Length(p) - 1.5f) < 1e-4f && p.z == 0 && std::fabs(lean - std::tan(0.4363323f)) < 1e-4f;
         }},
        {"cone volume length 5",
         [](ShapeModule& m) { m.type = ShapeModule::kConeVolume, m.angle = 25, m.radius = 1, m.length = 5; },
         [](const Vector3f& p, const Vector3f& v) {
             const float reach = 1.0f + 5.0f * std::sin(0.4363323f);
             // Along the normalized direction, so a birth near the axis climbs up to the full length.
             return p.z >= 0 && p.z <= 5.0f + 1e-4f &&
                    std::sqrt(p.x * p.x + p.y * p.y) <= reach + 1e-4f && v.z > 0;
         }},
        {"circle sector arc 90",
         [](ShapeModule& m) { m.type = ShapeModule::kCircleSector, m.arc = 90, m.radius = 2; },
         [](const Vector3f& p, const Vector3f& v) {
             return p.x >= -1e-6f && p.y >= -1e-6f && p.z == 0 && Length(p) <= 2.0001f &&
                    Length(p * (2.0f / Length(p)) - v) < 1e-4f;
         }},
        {"circle arc 180", [](ShapeModule& m) { m.type = ShapeModule::kCircleArc, m.arc = 180, m.radius = 2; },
         [](const Vector3f& p, const Vector3f&) { return p.y >= -1e-5f && std::fabs(Length(p) - 2) < 1e-4f; }},
        {"box surface", [](ShapeModule& m) { m.type = ShapeModule::kBoxSurface, m.boxX = 2, m.boxY = 4, m.boxZ = 6; },
         [](const Vector3f& p, const Vector3f&) {
             const int faces = (std::fabs(p.x) == 1) + (std::fabs(p.y) == 2) + (std::fabs(p.z) == 3);
             return faces >= 1 && std::fabs(p.x) <= 1 && std::fabs(p.y) <= 2 && std::fabs(p.z) <= 3;
         }},
        {"box edges", [](ShapeModule& m) { m.type = ShapeModule::kBoxEdges, m.boxX = 2, m.boxY = 4, m.boxZ = 6; },
         [](const Vector3f& p, const Vector3f&) {
             return (std::fabs(p.x) == 1) + (std::fabs(p.y) == 2) + (std::fabs(p.z) == 3) >= 2;
         }},
        {"spherical amount 1 on a zero box",
         [](ShapeModule& m) {
             m.type = ShapeModule::kBoxVolume, m.boxX = m.boxY = m.boxZ = 0, m.sphericalDirectionAmount = 1;
         },
         [](const Vector3f& p, const Vector3f& v) { return Length(p) == 0 && v.x == 2 && v.y == 0 && v.z == 0; }},
        {"spherical amount 1 on a box",
         [](ShapeModule& m) { m.type = ShapeModule::kBoxVolume, m.boxX = 2, m.sphericalDirectionAmount = 1; },
         [](const Vector3f& p, const Vector3f& v) { return Length(p * (2.0f / Length(p)) - v) < 1e-4f; }},
        {"random amount 1 in a cone stays inside it",
         [](ShapeModule& m) { m.type = ShapeModule::kConeBase, m.angle = 20, m.randomDirectionAmount = 1; },
         [](const Vector3f&, const Vector3f& v) {
             return v.z > 0 && std::sqrt(v.x * v.x + v.y * v.y) / v.z <= std::tan(0.34906584f) + 1e-4f;
         }},
        {"mesh shape without a source", [](ShapeModule& m) { m.type = ShapeModule::kMeshShape; },
         [](const Vector3f& p, const Vector3f& v) { return Length(p) == 0 && v.x == 0 && v.y == 0 && v.z == 2; }},
        {"type out of range", [](ShapeModule& m) { m.type = 17; },
         [](const Vector3f& p, const Vector3f& v) { return Length(p) == 0 && v.z == 2; }},
    };
    for (const Case& c : cases)
    {
        ShapeModule module;
        module.random.SetSeed(11);
        c.set(module);
        ShapeStreams particles;
        EmitAll(module, particles);
        for (uint32_t i = 0; i < kShapeCount; ++i)
        {
            const Vector3f p = particles.Offset(i);
            const Vector3f v = particles.Velocity(i);
            ASSERT_TRUE(c.holds(p, v)) << c.what << " particle " << i << ": p (" << p.x << ", " << p.y << ", " << p.z
                                       << ") v (" << v.x << ", " << v.y << ", " << v.z << ")";
        }
    }
}

// A volume fills its solid and a surface stays on its shell, for the sphere and its half alike:
// both would pass the containment checks above. A volume birth's radius is the cube root of a draw
// uniform on [0.005, 1], so it lies within 0.8 R with chance (0.512 - 0.005) / 0.995 = 0.51: of 64
// births 33 expected, one deviation sqrt(64 * 0.51 * 0.49) = 4, and 16 to 50 is four deviations
// either way. A surface birth lies at R, never within 0.8 R.
TEST(ShapeModule, VolumeShapesFillTheirSolidAndSurfaceShapesStayOnTheirShell)
{
    struct Case
    {
        const char* what;
        int type;
        bool volume;
    };
    const Case cases[] = {
        {"sphere volume", ShapeModule::kSphereVolume, true},
        {"hemisphere volume", ShapeModule::kHemisphereVolume, true},
        {"sphere surface", ShapeModule::kSphereSurface, false},
        {"hemisphere surface", ShapeModule::kHemisphereSurface, false},
    };
    for (const Case& c : cases)
    {
        ShapeModule module;
        module.random.SetSeed(5);
        module.type = c.type;
        module.radius = 2.0f;
        ShapeStreams particles;
        EmitAll(module, particles);
        int inner = 0;
        for (uint32_t i = 0; i < kShapeCount; ++i)
            inner += Length(particles.Offset(i)) < 0.8f * 2.0f ? 1 : 0;
        if (c.volume)
        {
            EXPECT_GE(inner, 16) << c.what;
            EXPECT_LE(inner, 50) << c.what;
        }
        else
            EXPECT_EQ(0, inner) << c.what;
    }
}

TEST(ShapeModule, DrawsSpreadOverTheWholeShape)
{
    // A shape that only ever reached one side or one face would still pass the containment checks.
    ShapeModule module;
    module.type = ShapeModule::kLineSegment;
    module.radius = 3.0f;
    ShapeStreams particles;
    EmitAll(module, particles);
    float lo = 0.0f, hi = 0.0f;
    for (uint32_t i = 0; i < kShapeCount; ++i)
    {
        lo = std::min(lo, particles.Offset(i).x);
        hi = std::max(hi, particles.Offset(i).x);
    }
    EXPECT_LT(lo, -2.0f);
    EXPECT_GT(hi, 2.0f);

    module.type = ShapeModule::kBoxSurface;
    module.boxX = 2.0f, module.boxY = 4.0f, module.boxZ = 6.0f;
    ShapeStreams faces;
    EmitAll(module, faces);
    int onAxis[3] = {};
    for (uint32_t i = 0; i < kShapeCount; ++i)
    {
        const Vector3f p = faces.Offset(i);
        onAxis[0] += std::fabs(p.x) == 1.0f;
        onAxis[1] += std::fabs(p.y) == 2.0f;
        onAxis[2] += std::fabs(p.z) == 3.0f;
    }
    int negative = 0;
    for (uint32_t i = 0; i < kShapeCount; ++i)
        negative += faces.Offset(i).x == -1.0f;
    for (int a = 0; a < 3; ++a)
        EXPECT_GT(onAxis[a], 5) << a;
    EXPECT_GT(negative, 0) << "both faces of an axis";
    EXPECT_LT(negative, onAxis[0]);
}

TEST(ShapeModule, DrawsComeInTheShapesOrderOneLanePerParticle)
{
    // The box draws z, then y, then x; a sphere surface draws its height, then its angle. Replaying
    // the primitives on a copy of the generator must give the very same offsets.
    ShapeModule module;
    module.random.SetSeed(77);
    module.type = ShapeModule::kBoxVolume;
    module.boxX = 2.0f, module.boxY = 4.0f, module.boxZ = 6.0f;
    SimdRandom replay = module.random;
    ShapeStreams box;
    ParticleSystemMainState mainState;
    ParticleSystemState state;
    module.Emit(mainState, state, *box.streams, Matrix4x4f::kIdentity, 0, false);
    for (uint32_t group = 0; group < kShapeCount; group += 4)
    {
        float x[4], y[4], z[4];
        EmissionShapes::Range(replay, -3.0f, 3.0f, z);
        EmissionShapes::Range(replay, -2.0f, 2.0f, y);
        EmissionShapes::Range(replay, -1.0f, 1.0f, x);
        for (uint32_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(10.0f + x[i], box.streams->position.x[group + i]) << group + i;
            EXPECT_EQ(20.0f + y[i], box.streams->position.y[group + i]) << group + i;
            EXPECT_EQ(30.0f + z[i], box.streams->position.z[group + i]) << group + i;
        }
    }
    EXPECT_EQ(0, std::memcmp(&replay, &module.random, sizeof(replay))) << "three steps a group, no more";

    module.type = ShapeModule::kSphereSurface;
    module.radius = 1.0f;
    module.randomDirectionAmount = 0.5f;
    replay = module.random;
    ShapeStreams sphere;
    module.Emit(mainState, state, *sphere.streams, Matrix4x4f::kIdentity, 0, false);
    for (uint32_t group = 0; group < kShapeCount; group += 4)
    {
        float x[4], y[4], z[4], rx[4], ry[4], rz[4];
        EmissionShapes::OnSphere(replay, x, y, z);
        // The finishing step's random direction comes after the shape's own draws.
        EmissionShapes::OnSphere(replay, rx, ry, rz);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(30.0f + z[i], sphere.streams->position.z[group + i]) << group + i;
    }
    EXPECT_EQ(0, std::memcmp(&replay, &module.random, sizeof(replay)));
}

TEST(ShapeModule, TheFrameTurnsOffsetsAndDirectionsAndTheScaleOnlyOffsets)
{
    ShapeModule module;
    module.type = ShapeModule::kLineSegment;
    module.radius = 3.0f;
    ShapeStreams particles;
    ParticleSystemMainState mainState;
    ParticleSystemState state;
    state.emitterScale = Vector3f(2.0f, 1.0f, 1.0f);
    module.Emit(mainState, state, *particles.streams, QuarterTurnZ(), 0, false);
    for (uint32_t i = 0; i < kShapeCount; ++i)
    {
        const Vector3f p = particles.Offset(i);
        const Vector3f v = particles.Velocity(i);
        // Along x of the shape, doubled, lands on y; the shape's +y direction lands on -x.
        EXPECT_EQ(0.0f, p.x) << i;
        EXPECT_LE(std::fabs(p.y), 6.0f) << i;
        EXPECT_NEAR(-2.0f, v.x, 1e-6f) << i;
        EXPECT_NEAR(0.0f, v.y, 1e-6f) << i;
    }

    // A particle at rest stays at rest whatever the shape's direction.
    ShapeStreams resting;
    for (uint32_t i = 0; i < kShapeCount; ++i)
        resting.streams->velocity.z[i] = 0.0f;
    module.type = ShapeModule::kSphereSurface;
    EmitAll(module, resting);
    for (uint32_t i = 0; i < kShapeCount; ++i)
        EXPECT_EQ(0.0f, Length(resting.Velocity(i))) << i;
}

TEST(ShapeModule, AxisAndAlignmentFollowTheDirection)
{
    // Straight up from the shape's origin: the axis has nothing to lean on and takes y.
    ShapeModule module;
    module.type = ShapeModule::kBoxVolume;
    module.boxX = module.boxY = module.boxZ = 0.0f;
    ShapeStreams particles;
    EmitAll(module, particles, Matrix4x4f::kIdentity, true);
    for (uint32_t i = 0; i < kShapeCount; ++i)
    {
        const Vector3f a = particles.Axis(i);
        EXPECT_EQ(0.0f, a.x);
        EXPECT_EQ(1.0f, a.y);
        EXPECT_EQ(0.0f, a.z);
    }
    // Without the flag the axis streams stay untouched.
    ShapeStreams kept;
    EmitAll(module, kept, Matrix4x4f::kIdentity, false);
    EXPECT_EQ(7.0f, kept.Axis(0).x);

    // Sideways along +y from a line: the axis is (-1, 0, 0), the cross of +z with +y.
    module.type = ShapeModule::kLineSegment;
    module.alignToDirection = true;
    ShapeStreams line;
    EmitAll(module, line, Matrix4x4f::kIdentity, true);
    for (uint32_t i = 0; i < kShapeCount; ++i)
    {
        EXPECT_NEAR(-1.0f, line.Axis(i).x, 1e-6f);
        EXPECT_NEAR(0.0f, line.Axis(i).y, 1e-6f);
        // d = (0, 1, 0): no horizontal part, so g1 = 1, g2 = 0; x turns by atan2(-1, 0), y by atan2(-1, 0).
        EXPECT_NEAR(-1.5707964f, line.streams->rotation.x[i], 1e-5f);
        EXPECT_NEAR(-1.5707964f, line.streams->rotation.y[i], 1e-5f);
        EXPECT_EQ(0.0f, line.streams->rotation.z[i]);
    }
    // Straight along +z: no turn at all about x, half a turn about y.
    module.type = ShapeModule::kBoxVolume;
    ShapeStreams up;
    EmitAll(module, up);
    EXPECT_NEAR(0.0f, up.streams->rotation.x[0], 1e-6f);
    EXPECT_NEAR(3.1415927f, std::fabs(up.streams->rotation.y[0]), 1e-5f);
}

TEST(ShapeModule, OneSeedGivesOneBirthStreamAndReseedingRepeatsIt)
{
    auto emit = [](ShapeModule& module, std::vector<float>& out) {
        ShapeStreams particles;
        EmitAll(module, particles);
        out.clear();
        for (uint32_t i = 0; i < kShapeCount; ++i)
        {
            const Vector3f p = particles.Offset(i), v = particles.Velocity(i);
            out.insert(out.end(), {p.x, p.y, p.z, v.x, v.y, v.z});
        }
    };
    ParticleSystemMainState mainState;
    mainState.randomSeed = 1234;
    ShapeModule a, b;
    a.type = b.type = ShapeModule::kSphereVolume;
    a.randomDirectionAmount = b.randomDirectionAmount = 0.5f;
    a.ResetSeed(mainState);
    b.ResetSeed(mainState);
    std::vector<float> first, second, again;
    emit(a, first);
    emit(b, second);
    EXPECT_EQ(first, second);
    emit(a, again);
    EXPECT_NE(first, again) << "the generator moves on";
    a.ResetSeed(mainState);
    emit(a, again);
    EXPECT_EQ(first, again);
    mainState.randomSeed = 1235;
    a.ResetSeed(mainState);
    emit(a, again);
    EXPECT_NE(first, again);
}

TEST(ShapeModule, EmissionBoundsHoldTheShapeAndTheReach)
{
    struct Case
    {
        int32_t type;
        float radius, box;
        float d0, d1;
        Vector3f wantMin, wantMax;
    };
    const Case cases[] = {
        {ShapeModule::kSphereVolume, 2.0f, 1.0f, 0.0f, 3.0f, Vector3f(-5, -5, -5), Vector3f(5, 5, 5)},
        {ShapeModule::kBoxVolume, 1.0f, 2.0f, 0.0f, 3.0f, Vector3f(-1, -1, -1), Vector3f(1, 1, 4)},
        {ShapeModule::kLineSegment, 2.0f, 1.0f, 0.0f, 3.0f, Vector3f(-2, -0.1f, -0.1f), Vector3f(2, 3.1f, 0.1f)},
        // Every particle moving at least 10: the near reach does not shrink the box's own extent.
        {ShapeModule::kBoxVolume, 1.0f, 2.0f, 10.0f, 10.0f, Vector3f(-1, -1, -1), Vector3f(1, 1, 11)},
        {ShapeModule::kMeshShape, 1.0f, 1.0f, 0.0f, 1.0f, Vector3f(-1, -1, -1), Vector3f(1, 1, 1)},
    };
    for (const Case& c : cases)
    {
        ShapeModule module;
        module.type = c.type;
        module.radius = c.radius;
        module.boxX = module.boxY = module.boxZ = c.box;
        Vector3f lo(99, 99, 99), hi(-99, -99, -99);
        module.GetEmissionBounds(lo, hi, Vector3f(1, 1, 1), c.d0, c.d1);
        EXPECT_TRUE(Length(lo - c.wantMin) < 1e-5f && Length(hi - c.wantMax) < 1e-5f)
            << c.type << ": (" << lo.x << ", " << lo.y << ", " << lo.z << ") to (" << hi.x << ", " << hi.y << ", "
            << hi.z << ")";
    }
    // A random direction reaches every way, with the distances' magnitudes.
    ShapeModule module;
    module.type = ShapeModule::kBoxVolume;
    module.boxX = module.boxY = module.boxZ = 2.0f;
    module.randomDirectionAmount = 0.5f;
    Vector3f lo, hi;
    module.GetEmissionBounds(lo, hi, Vector3f(1, 1, 1), 0.0f, -3.0f);
    EXPECT_TRUE(Length(lo - Vector3f(-4, -4, -4)) < 1e-5f && Length(hi - Vector3f(4, 4, 4)) < 1e-5f);
}

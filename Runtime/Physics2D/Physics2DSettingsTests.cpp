// The 2D settings over the real solver record: the layer matrix and its errors, the setters' clamps,
// every float setter rewriting the whole tuning record, gravity waking sleeping bodies, the stored
// form with its older names and a matrix stored shorter than 32 rows.

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Solver/Common/b2Settings.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Solver/Dynamics/b2World.h"
#include "Runtime/Physics2D/Testing/Physics2DWorldTest.h"
#include "Runtime/Serialize/MemorySerialization.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/StdSerializeTraits.h"
#include "Runtime/Serialize/Testing/SafeReadTestSupport.h"
#include "Runtime/Serialize/ValueTypeSerializeTraits.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
class Physics2DSettingsTest : public Physics2DWorldTest
{
};

const char* const kLayerErrors[] = {
    "Failed IgnoreLayerCollision : layer numbers must be between 0 and 31",
    "Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31",
    "Failed SetLayerCollisionMask : layer numbers must be between 0 and 31",
    "Failed GetLayerCollisionMask : layer numbers must be between 0 and 31",
};

TEST_F(Physics2DSettingsTest, TheLayerMatrixKeepsIgnoredPairsSymmetricAndMasksOneRow)
{
    ASSERT_EQ(32u, m_Settings->GetLayerCollisionMatrix().size());
    for (int a = 0; a < 32; ++a)
    {
        EXPECT_EQ(0xFFFFFFFFu, m_Settings->GetLayerCollisionMask(a));
        for (int b = 0; b < 32; ++b)
            ASSERT_FALSE(m_Settings->GetIgnoreLayerCollision(a, b)) << a << " " << b;
    }
    m_Settings->IgnoreLayerCollision(3, 5, true);
    EXPECT_EQ(0xFFFFFFFFu & ~(1u << 5), m_Settings->GetLayerCollisionMask(3));
    EXPECT_EQ(0xFFFFFFFFu & ~(1u << 3), m_Settings->GetLayerCollisionMask(5));
    EXPECT_TRUE(m_Settings->GetIgnoreLayerCollision(5, 3));
    m_Settings->IgnoreLayerCollision(3, 3, true);
    EXPECT_EQ(0xFFFFFFFFu & ~(1u << 5) & ~(1u << 3), m_Settings->GetLayerCollisionMask(3));
    m_Settings->IgnoreLayerCollision(3, 5, false);
    m_Settings->IgnoreLayerCollision(3, 3, false);
    EXPECT_EQ(0xFFFFFFFFu, m_Settings->GetLayerCollisionMask(3));

    // One row only: the pair reads differently from its two sides.
    m_Settings->SetLayerCollisionMask(3, 0);
    EXPECT_EQ(0xFFFFFFFFu, m_Settings->GetLayerCollisionMask(5));
    EXPECT_TRUE(m_Settings->GetIgnoreLayerCollision(3, 5));
    EXPECT_FALSE(m_Settings->GetIgnoreLayerCollision(5, 3));
}

TEST_F(Physics2DSettingsTest, LayersOutsideTheRangeLogTheirErrorAndChangeNothing)
{
    const std::vector<uint32_t> before = m_Settings->GetLayerCollisionMatrix();
    struct Case
    {
        std::function<void()> call;
        const char* message;
    };
    bool ignoreAnswer = true;
    uint32_t maskAnswer = 0;
    const Case cases[] = {
        {[&] { m_Settings->IgnoreLayerCollision(-1, 0, true); }, kLayerErrors[0]},
        {[&] { m_Settings->IgnoreLayerCollision(0, 32, true); }, kLayerErrors[0]},
        {[&] { ignoreAnswer = m_Settings->GetIgnoreLayerCollision(32, 0); }, kLayerErrors[1]},
        {[&] { m_Settings->SetLayerCollisionMask(-1, 0); }, kLayerErrors[2]},
        {[&] { m_Settings->SetLayerCollisionMask(32, 0); }, kLayerErrors[2]},
        {[&] { maskAnswer = m_Settings->GetLayerCollisionMask(32); }, kLayerErrors[3]},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        c.call();
        EXPECT_EQ(1, log.Count(c.message)) << c.message;
    }
    EXPECT_FALSE(ignoreAnswer);
    EXPECT_EQ(0xFFFFFFFFu, maskAnswer);
    EXPECT_EQ(before, m_Settings->GetLayerCollisionMatrix());
}

TEST_F(Physics2DSettingsTest, SettersClampTheirValues)
{
    struct Case
    {
        const char* name;
        std::function<void()> set;
        std::function<float()> get;
        float expected;
    };
    Physics2DSettings& s = *m_Settings;
    const Case cases[] = {
        {"velocity iterations 0", [&] { s.SetVelocityIterations(0); }, [&] { return float(s.GetVelocityIterations()); }, 1},
        {"velocity iterations -4", [&] { s.SetVelocityIterations(-4); }, [&] { return float(s.GetVelocityIterations()); }, 1},
        {"position iterations 0", [&] { s.SetPositionIterations(0); }, [&] { return float(s.GetPositionIterations()); }, 1},
        {"min penetration 5", [&] { s.SetMinPenetrationForPenalty(5); }, [&] { return s.GetMinPenetrationForPenalty(); }, 1},
        {"time to sleep 0", [&] { s.SetTimeToSleep(0); }, [&] { return s.GetTimeToSleep(); }, 0.0001f},
        {"contact arrow 0", [&] { s.SetContactArrowScale(0); }, [&] { return s.GetContactArrowScale(); }, 0.1f},
        {"contact arrow 3", [&] { s.SetContactArrowScale(3); }, [&] { return s.GetContactArrowScale(); }, 1},
        {"translation 2e6", [&] { s.SetMaxTranslationSpeed(2e6f); }, [&] { return s.GetMaxTranslationSpeed(); }, 1e6f},
        {"baumgarte -1", [&] { s.SetBaumgarteScale(-1); }, [&] { return s.GetBaumgarteScale(); }, 0.0001f},
        {"velocity threshold 3", [&] { s.SetVelocityThreshold(3); }, [&] { return s.GetVelocityThreshold(); }, 3},
    };
    for (const Case& c : cases)
    {
        c.set();
        EXPECT_EQ(c.expected, c.get()) << c.name;
    }
}

TEST_F(Physics2DSettingsTest, EveryFloatSetterRewritesTheWholeTuningRecord)
{
    // Reset wrote its constants.
    const b2SolverSettings& record = b2GetSolverSettings();
    EXPECT_EQ(6.2831855f, record.maxRotationSpeed);
    EXPECT_EQ(0.13962634f, record.maxAngularCorrection);
    EXPECT_EQ(0.034906585f, record.angularSleepTolerance);
    EXPECT_EQ(10000.0f, b2GetMaxTranslationSpeedSquared());

    // A record scribbled over is rewritten from the settings by any one setter.
    b2SolverSettings scribbled = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 0.5f};
    b2SetSolverSettings(scribbled);
    m_Settings->SetMaxRotationSpeed(180.0f);
    EXPECT_EQ(3.1415927f, record.maxRotationSpeed);
    EXPECT_EQ(3.1415927f * 3.1415927f, b2GetMaxRotationSpeedSquared());
    EXPECT_EQ(0.01f, record.minPenetrationForPenalty);
    EXPECT_EQ(1.0f, record.velocityThreshold);
    EXPECT_EQ(0.2f, record.maxLinearCorrection);
    EXPECT_EQ(8.0f * 0.017453292f, record.maxAngularCorrection);
    EXPECT_EQ(100.0f, record.maxTranslationSpeed);
    EXPECT_EQ(10000.0f, b2GetMaxTranslationSpeedSquared());
    EXPECT_EQ(0.2f, record.baumgarteScale);
    EXPECT_EQ(0.75f, record.baumgarteTimeOfImpactScale);
    EXPECT_EQ(0.5f, record.timeToSleep);
    EXPECT_EQ(0.01f, record.linearSleepTolerance);
    EXPECT_EQ(2.0f * 0.017453292f, record.angularSleepTolerance);

    m_Settings->SetMinPenetrationForPenalty(0.05f);
    EXPECT_EQ(0.05f, b2GetSkinRadius());
    EXPECT_EQ(3.1415927f, record.maxRotationSpeed);
    m_Settings->ResetToDefaults();
    EXPECT_EQ(0.01f, b2GetSkinRadius());
}

TEST_F(Physics2DSettingsTest, GravityWakesSleepingDynamicBodiesUnlessItIsZero)
{
    b2World* world = GetPhysics2DWorld();
    EXPECT_EQ(-9.81f, world->GetGravity().y);
    struct BodyCase
    {
        b2BodyType type;
        float gravityScale;
        bool wakes;
    };
    const BodyCase bodies[] = {{b2_dynamicBody, 1, true}, {b2_dynamicBody, 0, false}, {b2_kinematicBody, 1, false}};
    std::vector<b2Body*> made;
    for (const BodyCase& c : bodies)
    {
        b2BodyDef def;
        def.type = c.type;
        def.awake = false;
        def.gravityScale = c.gravityScale;
        made.push_back(world->CreateBody(&def));
        ASSERT_FALSE(made.back()->IsAwake());
    }
    m_Settings->SetGravity(Vector2f(0, 0));
    for (b2Body* body : made)
        EXPECT_FALSE(body->IsAwake());
    EXPECT_EQ(0.0f, world->GetGravity().y);
    // The same non-zero gravity as before still wakes.
    m_Settings->SetGravity(Vector2f(0, -9.81f));
    m_Settings->SetGravity(Vector2f(0, -9.81f));
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(bodies[i].wakes, made[i]->IsAwake()) << i;
    for (b2Body* body : made)
        world->DestroyBody(body);
}

// Version 1 of the stored settings as far as the checked read needs it.
struct StoredSettingsV1
{
    Vector2f m_Gravity = Vector2f(1, -2);
    bool m_RaycastsHitTriggers = false;
    bool m_RaycastsStartInColliders = false;
    bool m_DeleteStopsCallbacks = true;
    std::vector<uint32_t> m_LayerCollisionMatrix = {0x0Fu, 0xF0u, 0x1u};
    static const char* GetTypeName() { return "Physics2DSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Gravity, "m_Gravity");
        transfer.Transfer(m_RaycastsHitTriggers, "m_RaycastsHitTriggers");
        transfer.Transfer(m_RaycastsStartInColliders, "m_RaycastsStartInColliders");
        transfer.Transfer(m_DeleteStopsCallbacks, "m_DeleteStopsCallbacks");
        transfer.Align();
        transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
    }
};
struct CheckedSettingsRead
{
    Physics2DSettings* settings;
    static const char* GetTypeName() { return "Physics2DSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        settings->Transfer(transfer);
    }
};

TEST_F(Physics2DSettingsTest, OlderStoredNamesAndAShortMatrixReadSafely)
{
    StoredSettingsV1 old;
    StoredObject stored = StoreLikeAFile(old);
    CheckedSettingsRead target{m_Settings};
    ASSERT_TRUE(SafeReadStored(target, stored));
    EXPECT_FALSE(m_Settings->GetQueriesHitTriggers());
    EXPECT_FALSE(m_Settings->GetQueriesStartInColliders());
    EXPECT_TRUE(m_Settings->GetChangeStopsCallbacks());
    EXPECT_EQ(-2.0f, m_Settings->GetGravity().y);
    // Three rows stored: they stand, the missing ones collide with everything.
    ASSERT_EQ(3u, m_Settings->GetLayerCollisionMatrix().size());
    EXPECT_EQ(0xF0u, m_Settings->GetLayerCollisionMask(1));
    EXPECT_EQ(0xFFFFFFFFu, m_Settings->GetLayerCollisionMask(3));
    EXPECT_EQ(0xFFFFFFFFu, m_Settings->GetLayerCollisionMask(31));
    EXPECT_TRUE(m_Settings->GetIgnoreLayerCollision(0, 4));
    EXPECT_FALSE(m_Settings->GetIgnoreLayerCollision(30, 4));
    m_Settings->IgnoreLayerCollision(0, 20, true);
    EXPECT_EQ(32u, m_Settings->GetLayerCollisionMatrix().size());
    EXPECT_EQ(0xFFFFFFFFu & ~1u, m_Settings->GetLayerCollisionMask(20));

    // After the load the world takes the stored gravity.
    m_Settings->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(1.0f, GetPhysics2DWorld()->GetGravity().x);
}

// Out-of-range values as a file may hold them.
struct StoredOutOfRangeSettings
{
    int32_t m_VelocityIterations = -3;
    float m_TimeToSleep = 0;
    float m_MinPenetrationForPenalty = 5;
    static const char* GetTypeName() { return "Physics2DSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
        transfer.Transfer(m_MinPenetrationForPenalty, "m_MinPenetrationForPenalty");
        transfer.Transfer(m_TimeToSleep, "m_TimeToSleep");
    }
};

TEST_F(Physics2DSettingsTest, LoadedValuesReachTheSolverUnclampedUntilTheConsistencyCheck)
{
    StoredOutOfRangeSettings stored;
    CheckedSettingsRead target{m_Settings};
    ASSERT_TRUE(SafeReadStored(target, StoreLikeAFile(stored)));
    m_Settings->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_EQ(-3, m_Settings->GetVelocityIterations());
    EXPECT_EQ(5.0f, b2GetSkinRadius());
    m_Settings->CheckConsistency();
    EXPECT_EQ(1, m_Settings->GetVelocityIterations());
    EXPECT_EQ(0.0001f, m_Settings->GetTimeToSleep());
    EXPECT_EQ(1.0f, m_Settings->GetMinPenetrationForPenalty());
    m_Settings->ApplySolverSettings();
    EXPECT_EQ(1.0f, b2GetSkinRadius());
}

struct StoredMaterial
{
    std::string m_Name = "Ice";
    float friction = -3;
    float bounciness = 7;
    static const char* GetTypeName() { return "PhysicsMaterial2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(friction, "friction");
        transfer.Transfer(bounciness, "bounciness");
    }
};
struct CheckedMaterialRead
{
    PhysicsMaterial2D* material;
    static const char* GetTypeName() { return "PhysicsMaterial2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        material->Transfer(transfer);
    }
};

TEST(PhysicsMaterial2DTest, ValuesClampIntoTheirRangeOnSetAndOnTheCheck)
{
    PhysicsMaterial2D* material = static_cast<PhysicsMaterial2D*>(
        Object::CreateByFactory(&g_PhysicsMaterial2DClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, material);
    material->ResetToDefaults();
    EXPECT_EQ(0.4f, material->GetFriction());
    EXPECT_EQ(0.0f, material->GetBounciness());
    struct Case
    {
        float value;
        float expected;
    };
    const Case cases[] = {{-1, 0}, {250000, 100000}, {0.7f, 0.7f}, {100000, 100000}};
    for (const Case& c : cases)
    {
        material->SetFriction(c.value);
        material->SetBounciness(c.value);
        EXPECT_EQ(c.expected, material->GetFriction()) << c.value;
        EXPECT_EQ(c.expected, material->GetBounciness()) << c.value;
    }

    // A loaded friction of -3 stands until the consistency check.
    StoredMaterial stored;
    CheckedMaterialRead target{material};
    ASSERT_TRUE(SafeReadStored(target, StoreLikeAFile(stored)));
    EXPECT_EQ(-3.0f, material->GetFriction());
    EXPECT_EQ(7.0f, material->GetBounciness());
    EXPECT_STREQ("Ice", material->GetName());
    material->CheckConsistency();
    EXPECT_EQ(0.0f, material->GetFriction());
    EXPECT_EQ(7.0f, material->GetBounciness());
    DestroyObjectNow(material);
}
} // namespace

// ZanthEngine.Physics2D's settings and collision switches under the real scripting runtime (the
// readers in Testing/Physics2DSettingsBindingScripts.cs): clamps as scripts read them back and as the
// solver's tuning holds them, the layer matrix and its messages, ignored pairs in either order, and
// contacts that end once their layers stop colliding.
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Solver/Common/b2Settings.h"
#include "Runtime/Physics2D/Testing/Physics2DBindingTest.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class Physics2DSettingsBindingTest : public Physics2DBindingTest
{
protected:
    static std::string CallSettings(const char* method, std::initializer_list<ScriptingObjectPtr> objects = {},
                                    std::initializer_list<float> numbers = {})
    {
        return Call("Physics2DSettingsCalls", method, objects, numbers);
    }

    // A box resting on a wide ground box, touching it after a few steps.
    void MakeRestingPair()
    {
        m_Ground = MakeAt("Ground", Vector3f(0, -1, 0), "BoxCollider2D");
        ComponentOf<BoxCollider2D>(*m_Ground, g_BoxCollider2DClassRecord)->SetSize(Vector2f(10, 1));
        m_Box = MakeAt("Box", Vector3f(0, 0.005f, 0), "Rigidbody2D", "BoxCollider2D");
        for (int step = 0; step < 10; ++step)
            m_Manager->SimulateStep(0.02f);
    }

    ScriptingObjectPtr ColliderWrapper(GameObject& gameObject)
    {
        return GetManagedWrapper(gameObject.FindComponentOfType(g_Collider2DClassRecord));
    }

    GameObject* m_Ground = nullptr;
    GameObject* m_Box = nullptr;
};

TEST_F(Physics2DSettingsBindingTest, SettingsReadBackClampedAndTheSolverTakesTheWholeTuningInRadians)
{
    EXPECT_EQ("1 1 1 180 0.0001 8 1000000 0.1 (1 -2) 1 1 True 0.1 0.2 0.3 0.4", CallSettings("RoundTrip"));
    EXPECT_EQ(1, m_Settings->GetVelocityIterations());
    EXPECT_EQ(Vector2f(1, -2), m_Settings->GetGravity());
    const b2SolverSettings& tuning = b2GetSolverSettings();
    EXPECT_EQ(3.1415927f, tuning.maxRotationSpeed);
    EXPECT_EQ(1.0f, tuning.minPenetrationForPenalty);
    EXPECT_EQ(0.0001f, tuning.maxTranslationSpeed);
    EXPECT_EQ(0.0001f * 0.0001f, b2GetMaxTranslationSpeedSquared());
    EXPECT_EQ(8.0f * 0.017453292f, tuning.maxAngularCorrection);
    EXPECT_EQ(1000000.0f, tuning.timeToSleep);
}

TEST_F(Physics2DSettingsBindingTest, AZeroLayerRowIgnoresOnlyFromItsOwnSide)
{
    EXPECT_EQ("True False 0 -1", CallSettings("LayerMasks"));
    // The same pair ignored both ways, then made to collide again; a layer with itself is one bit.
    EXPECT_EQ("True True", CallSettings("IgnoreLayers", {}, {3, 7, 1}));
    EXPECT_EQ("False False", CallSettings("IgnoreLayers", {}, {3, 7, 0}));
    EXPECT_EQ("True True", CallSettings("IgnoreLayers", {}, {5, 5, 1}));
    EXPECT_EQ(~(1u << 5), m_Settings->GetLayerCollisionMask(5));
}

TEST_F(Physics2DSettingsBindingTest, LayersOutsideTheMatrixLogTheirBindingsErrorAndChangeNothing)
{
    const std::vector<uint32_t> before = m_Settings->GetLayerCollisionMatrix();
    LogCapture log;
    EXPECT_EQ("False -1", CallSettings("BadLayers"));
    for (const char* message : {"Failed IgnoreLayerCollision : layer numbers must be between 0 and 31",
                                "Failed SetLayerCollisionMask : layer numbers must be between 0 and 31",
                                "Failed GetIgnoreLayerCollision : layer numbers must be between 0 and 31",
                                "Failed GetLayerCollisionMask : layer numbers must be between 0 and 31"})
        EXPECT_EQ(1, log.Count(message)) << message;
    EXPECT_EQ(before, m_Settings->GetLayerCollisionMatrix());
}

TEST_F(Physics2DSettingsBindingTest, AnIgnoredPairAnswersInEitherOrderAndNoColliderIsNeverIgnored)
{
    GameObject* a = MakeAt("A", Vector3f(0, 0, 0), "CircleCollider2D");
    GameObject* b = MakeAt("B", Vector3f(5, 0, 0), "CircleCollider2D");
    EXPECT_EQ("True True False False", CallSettings("IgnorePair", {ColliderWrapper(*a), ColliderWrapper(*b)}, {1}));
    EXPECT_EQ(1u, m_Manager->GetIgnoredPairCount());
    EXPECT_EQ("False False False False", CallSettings("IgnorePair", {ColliderWrapper(*b), ColliderWrapper(*a)}, {0}));
    EXPECT_EQ(0u, m_Manager->GetIgnoredPairCount());
}

TEST_F(Physics2DSettingsBindingTest, TouchingAnswersForThePairItsLayersAndNeverForNoCollider)
{
    MakeRestingPair();
    m_Ground->SetLayer(9);
    const ScriptingObjectPtr box = ColliderWrapper(*m_Box);
    const ScriptingObjectPtr ground = ColliderWrapper(*m_Ground);
    EXPECT_EQ("True True False False True False", CallSettings("Touching", {box, ground}, {1 << 9}));
    EXPECT_EQ("True True False False False False", CallSettings("Touching", {box, ground}, {1 << 8}));
    // A destroyed collider's wrapper counts as no collider, with no exception.
    DestroyObjectWithRules(m_Ground->FindComponentOfType(g_Collider2DClassRecord), true);
    EXPECT_EQ("False False False False False False", CallSettings("Touching", {box, ground}, {-1}));
}

TEST_F(Physics2DSettingsBindingTest, IgnoringTheLayersOfATouchingPairEndsItsContactAtTheNextStep)
{
    MakeRestingPair();
    m_Box->SetLayer(8);
    m_Ground->SetLayer(9);
    const ScriptingObjectPtr box = ColliderWrapper(*m_Box);
    const ScriptingObjectPtr ground = ColliderWrapper(*m_Ground);
    ASSERT_EQ("True True False False True False", CallSettings("Touching", {box, ground}, {1 << 9}));
    EXPECT_EQ("True True", CallSettings("IgnoreLayers", {}, {8, 9, 1}));
    m_Manager->SimulateStep(0.02f);
    EXPECT_EQ("False False False False False False", CallSettings("Touching", {box, ground}, {1 << 9}));
}

TEST_F(Physics2DSettingsBindingTest, IgnoringATouchingPairEndsItsContactAtTheNextStep)
{
    MakeRestingPair();
    const ScriptingObjectPtr box = ColliderWrapper(*m_Box);
    const ScriptingObjectPtr ground = ColliderWrapper(*m_Ground);
    EXPECT_EQ("True True False False", CallSettings("IgnorePair", {ground, box}, {1}));
    m_Manager->SimulateStep(0.02f);
    EXPECT_EQ("False False False False False False", CallSettings("Touching", {box, ground}, {-1}));
}
} // namespace

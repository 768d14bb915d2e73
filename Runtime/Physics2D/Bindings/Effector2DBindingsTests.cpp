// The effectors' script members under the real scripting runtime (the readers in
// Testing/Effector2DBindingScripts.cs): the design queries of each kind, every kind's values as read
// back, the buoyancy density waking the bodies in the fluid, and the empty exception of every member
// once the effectors are gone.
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/Physics2D/Effectors/BuoyancyEffector2D.h"
#include "Runtime/Physics2D/Effectors/ContactEffectors2D.h"
#include "Runtime/Physics2D/Effectors/ForceEffectors2D.h"
#include "Runtime/Physics2D/Testing/Effector2DWorldTest.h"
#include "Runtime/Physics2D/Testing/Physics2DBindingTest.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace
{
class Effector2DBindingTest : public Physics2DBindingTest
{
protected:
    template<class T>
    T* Effector(const char* kind, const ClassRecord& record)
    {
        GameObject* gameObject = MakeAt(kind, Vector3f(0, 0, 0), "BoxCollider2D", kind);
        return ComponentOf<T>(*gameObject, record);
    }

    static std::string CallEffectors(const char* method, std::initializer_list<ScriptingObjectPtr> objects,
                                     std::initializer_list<float> numbers = {})
    {
        return Call("Effector2DCalls", method, objects, numbers);
    }
};

TEST_F(Effector2DBindingTest, EachKindAnswersWhatItIsDesignedFor)
{
    struct Case
    {
        const char* kind;
        const ClassRecord& record;
        const char* design;
    };
    const Case cases[] = {
        {"AreaEffector2D", g_AreaEffector2DClassRecord, "True True False"},
        {"BuoyancyEffector2D", g_BuoyancyEffector2DClassRecord, "True True False"},
        {"PointEffector2D", g_PointEffector2DClassRecord, "True True False"},
        {"PlatformEffector2D", g_PlatformEffector2DClassRecord, "True False True"},
        {"SurfaceEffector2D", g_SurfaceEffector2DClassRecord, "True False True"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.design, CallEffectors("Design", {GetManagedWrapper(Effector<Effector2D>(c.kind, c.record))})) << c.kind;
}

TEST_F(Effector2DBindingTest, TheMaskAndTheSurfaceValuesReadBackClampedWithBooleansOfOne)
{
    Effector2D* area = Effector<Effector2D>("AreaEffector2D", g_AreaEffector2DClassRecord);
    EXPECT_EQ("1 5", CallEffectors("Mask", {GetManagedWrapper(area)}, {255}));
    EXPECT_EQ("0 5", CallEffectors("Mask", {GetManagedWrapper(area)}, {0}));
    SurfaceEffector2D* surface = Effector<SurfaceEffector2D>("SurfaceEffector2D", g_SurfaceEffector2DClassRecord);
    EXPECT_EQ("-1000000 1000000 1 0 1 1 1", CallEffectors("Surface", {GetManagedWrapper(surface)}, {2}));
    EXPECT_EQ("-1000000 1000000 1 0 0 0 0", CallEffectors("Surface", {GetManagedWrapper(surface)}, {0}));
}

TEST_F(Effector2DBindingTest, TheSingleSettersStoreAsTheirKindsDo)
{
    AreaEffector2D* area = Effector<AreaEffector2D>("AreaEffector2D", g_AreaEffector2DClassRecord);
    BuoyancyEffector2D* buoyancy = Effector<BuoyancyEffector2D>("BuoyancyEffector2D", g_BuoyancyEffector2DClassRecord);
    PointEffector2D* point = Effector<PointEffector2D>("PointEffector2D", g_PointEffector2DClassRecord);
    PlatformEffector2D* platform = Effector<PlatformEffector2D>("PlatformEffector2D", g_PlatformEffector2DClassRecord);
    EXPECT_EQ("set", CallEffectors("Setters", {GetManagedWrapper(area), GetManagedWrapper(buoyancy), GetManagedWrapper(point),
                                               GetManagedWrapper(platform)}));
    EXPECT_EQ(7, area->GetForceTarget());
    EXPECT_EQ(1000000.0f, buoyancy->GetFlowVariation());
    EXPECT_EQ(9, point->GetForceMode());
    EXPECT_EQ(359.9999f, platform->GetRotationalOffset());
}

TEST_F(Effector2DBindingTest, EveryMemberOfDestroyedEffectorsRaisesAnEmptyNullReferenceException)
{
    const ScriptingObjectPtr wrappers[] = {
        GetManagedWrapper(Effector<Effector2D>("SurfaceEffector2D", g_SurfaceEffector2DClassRecord)),
        GetManagedWrapper(Effector<Effector2D>("AreaEffector2D", g_AreaEffector2DClassRecord)),
        GetManagedWrapper(Effector<Effector2D>("BuoyancyEffector2D", g_BuoyancyEffector2DClassRecord)),
        GetManagedWrapper(Effector<Effector2D>("PointEffector2D", g_PointEffector2DClassRecord)),
        GetManagedWrapper(Effector<Effector2D>("PlatformEffector2D", g_PlatformEffector2DClassRecord)),
        GetManagedWrapper(Effector<Effector2D>("SurfaceEffector2D", g_SurfaceEffector2DClassRecord))};
    for (ScriptingObjectPtr wrapper : wrappers)
    {
        Object* effector = GetScriptingObjectNativePointer(wrapper);
        if (effector != nullptr)
            DestroyObjectWithRules(effector, false);
    }
    std::string expected = "23 ";
    for (int i = 0; i < 23; ++i)
        expected += "NullReferenceException:empty;";
    EXPECT_EQ(expected, CallEffectors("AfterDestroy", {wrappers[0], wrappers[1], wrappers[2], wrappers[3], wrappers[4],
                                                       wrappers[5]}));
}
TEST_F(Effector2DBindingTest, TheForceAndContactKindsReadBackWhatTheirSettersKept)
{
    const ScriptingObjectPtr area = GetManagedWrapper(Effector<Effector2D>("AreaEffector2D", g_AreaEffector2DClassRecord));
    EXPECT_EQ("359.9999 -359.9999 1 1000000 -10 0 1000000 7", CallEffectors("Area", {area}));
    const ScriptingObjectPtr buoyancy =
        GetManagedWrapper(Effector<Effector2D>("BuoyancyEffector2D", g_BuoyancyEffector2DClassRecord));
    EXPECT_EQ("-1000000 0 1000000 0.25 359.9999 -5 3", CallEffectors("Buoyancy", {buoyancy}));
    const ScriptingObjectPtr point = GetManagedWrapper(Effector<Effector2D>("PointEffector2D", g_PointEffector2DClassRecord));
    EXPECT_EQ("-1000000 1000000 0.0001 0 1000000 5 -1 InverseSquared", CallEffectors("Point", {point}));
    const ScriptingObjectPtr platform =
        GetManagedWrapper(Effector<Effector2D>("PlatformEffector2D", g_PlatformEffector2DClassRecord));
    EXPECT_EQ("1 1 1 1 360 0 -30", CallEffectors("Platform", {platform}, {2}));
    EXPECT_EQ("0 0 0 0 360 0 -30", CallEffectors("Platform", {platform}, {0}));
    for (const auto& [arc, stored] : {std::pair{-10.0f, "0"}, std::pair{360.0f, "360"}, std::pair{45.5f, "45.5"}})
        EXPECT_EQ(stored, CallEffectors("SurfaceArc", {platform}, {arc})) << arc;
}

// Every extern each effector class declares, called on a destroyed effector of that class.
TEST_F(Effector2DBindingTest, EveryExternOfEachEffectorClassRaisesOnADestroyedEffector)
{
    ExpectEveryExternRaisesOnDestroyed(
        {
            {"Effector2D", "AreaEffector2D", g_AreaEffector2DClassRecord, "7"},
            {"AreaEffector2D", "AreaEffector2D", g_AreaEffector2DClassRecord, "14"},
            {"BuoyancyEffector2D", "BuoyancyEffector2D", g_BuoyancyEffector2DClassRecord, "14"},
            {"PointEffector2D", "PointEffector2D", g_PointEffector2DClassRecord, "16"},
            {"PlatformEffector2D", "PlatformEffector2D", g_PlatformEffector2DClassRecord, "14"},
            {"SurfaceEffector2D", "SurfaceEffector2D", g_SurfaceEffector2DClassRecord, "12"},
        },
        [this](const char* kind, const ClassRecord& record) { return Effector<Effector2D>(kind, record); });
}

// The buoyancy fixture: a fluid 10 units wide around the origin with a box asleep in it.
class BuoyancyBindingTest : public Effector2DWorldTest
{
protected:
    static void SetUpTestSuite()
    {
        Effector2DWorldTest::SetUpTestSuite();
        RegisterPhysics2DBindingsOnce();
    }

    void SetUp() override
    {
        Effector2DWorldTest::SetUp();
        m_Fluid = MakeEffector<BuoyancyEffector2D>("Fluid", "BuoyancyEffector2D", Vector3f(0, 0, 0), Vector2f(10, 10), true);
        m_Box = MakeBox("Box", Vector3f(0, 0, 0));
        Simulate(1);
        ASSERT_EQ(1u, m_Fluid->GetContacts().size());
        m_Box->GetBody()->SetAwake(false);
    }

    BuoyancyEffector2D* m_Fluid = nullptr;
    Rigidbody2D* m_Box = nullptr;
};

TEST_F(BuoyancyBindingTest, SettingTheSameDensityStillWakesTheBodiesInTheFluid)
{
    EXPECT_EQ("2", CallPhysics2DScript("Effector2DCalls", "SameDensity", {GetManagedWrapper(m_Fluid)}));
    EXPECT_TRUE(m_Box->GetBody()->IsAwake());
}

TEST_F(BuoyancyBindingTest, MovingTheSurfaceWakesNoBody)
{
    EXPECT_EQ("-5", CallPhysics2DScript("Effector2DCalls", "SurfaceLevel", {GetManagedWrapper(m_Fluid)}, {-5}));
    EXPECT_FALSE(m_Box->GetBody()->IsAwake());
}
} // namespace

// The effectors' script members under the real scripting runtime (the readers in
// Testing/Effector2DBindingScripts.cs): the design queries of each kind, the mask and the surface
// effector's values as read back, the single setters of the other kinds as stored, and the empty
// exception of every member once the effectors are gone.
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/Physics2D/Effectors/BuoyancyEffector2D.h"
#include "Runtime/Physics2D/Effectors/ContactEffectors2D.h"
#include "Runtime/Physics2D/Effectors/ForceEffectors2D.h"
#include "Runtime/Physics2D/Testing/Physics2DBindingTest.h"

#include <gtest/gtest.h>

#include <string>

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
} // namespace

// The cloth's script members under the real scripting runtime (readers in
// Bindings/Testing/ClothScripts.cs): the 42 names in the table's order, the solver frequency, the boolean and
// the float-typed flags, coefficient arrays with their count check, the collider lists with their
// null-array messages, and what a destroyed cloth still answers.

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/Cloth/Bindings/ClothBindings.h"
#include "Runtime/Cloth/Testing/ClothWorldTest.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/ScriptClasses/Testing/ScriptClassTestSupport.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/Testing/ScriptTextCalls.h"
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Tools/Testing/LogCapture.h"
#include "Tools/Testing/TestEnvironments.h"

#include <gtest/gtest.h>

#include <string>

namespace ClothBindingsTesting
{
class ClothScriptEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (ScriptingTestData::IsChildProcess())
            return;
        MonoRuntimeFunctions& runtime = GetMonoRuntimeFunctions();
        const std::string path = ScriptingTestData::DataFolder() + "/Cloth/ClothScripts.dll";
        ASSERT_NE(nullptr, runtime.mono_domain_assembly_open(runtime.mono_domain_get(), path.c_str()));
        ScriptClassRegistry* registry = ScriptClassTestSupport::NewTestScriptClassRegistry();
        ASSERT_NE(nullptr, registry);
        SetupCommonScriptingClasses(registry->m_CommonClasses);
        RebuildScriptClassTables(*registry);
        RegisterClothBindings();
    }
};

ZANTH_TEST_ENVIRONMENT(ClothScriptEnvironment);

class ClothScriptTest : public ClothWorldTest
{
protected:
    static std::string Call(const char* method, std::initializer_list<ScriptingObjectPtr> objects,
                            std::initializer_list<float> numbers = {})
    {
        return CallTestScriptForText("ClothScripts.dll", "ClothCalls", method, objects, numbers);
    }
    Cloth& MakeGridCloth()
    {
        return ClothOf(MakeClothObject(&MakeMesh(ClothTesting::MakeGridMesh(3, 1.0f))));
    }
};

TEST_F(ClothScriptTest, SettingsCrossAsTheirManagedTypes)
{
    Cloth& cloth = MakeGridCloth();
    // 300 passes whole; 0.5 switches continuous collision on and reads back exactly 1.
    EXPECT_EQ("300 1 2 False 9 0.5", Call("Settings", {GetManagedWrapper(&cloth)}, {300.0f, 0.5f}));
    Call("Settings", {GetManagedWrapper(&cloth)}, {120.0f, -0.0f});
    EXPECT_FALSE(cloth.GetUseContinuousCollision());
    cloth.SetSolverFrequency(120.9f);
    EXPECT_EQ("120", Call("Frequency", {GetManagedWrapper(&cloth)}));
}

TEST_F(ClothScriptTest, BooleanSettingsCrossBothWays)
{
    Cloth& cloth = MakeGridCloth();
    EXPECT_EQ("False True False True", Call("Flags", {GetManagedWrapper(&cloth)}));
    EXPECT_TRUE(cloth.GetUseGravity());
    EXPECT_TRUE(cloth.GetEnabled());
}

TEST_F(ClothScriptTest, CoefficientArraysMustMatchTheVertexCount)
{
    Cloth& cloth = MakeGridCloth();
    LogCapture log;
    EXPECT_EQ("9 0.25 3.402823E+38", Call("Coefficients", {GetManagedWrapper(&cloth)}));
    EXPECT_EQ(1, log.Count("Number of coefficients must match number of vertices!"));
    EXPECT_EQ(0.25f, cloth.GetCoefficients()[0].maxDistance);
}

TEST_F(ClothScriptTest, ColliderListsAreReplacedAndNullArraysRaise)
{
    Cloth& cloth = MakeGridCloth();
    GameObject& sphere = *Keep(CreateGameObjectWithComponents("Sphere", "Transform", "SphereCollider", nullptr));
    GameObject& capsule = *Keep(CreateGameObjectWithComponents("Capsule", "Transform", "CapsuleCollider", nullptr));
    EXPECT_EQ("1 True True 2 True True NullReferenceException:capsuleColliders array is null;"
              "NullReferenceException:sphereColliders array is null",
              Call("Colliders", {GetManagedWrapper(&cloth),
                                 GetManagedWrapper(sphere.FindComponentOfType(g_SphereColliderClassRecord)),
                                 GetManagedWrapper(capsule.FindComponentOfType(g_CapsuleColliderClassRecord))}));
    ASSERT_EQ(2u, cloth.GetCapsuleColliders().size());
    EXPECT_EQ(0, cloth.GetCapsuleColliders()[1]);
    // The sphere and the capsule's two end spheres.
    EXPECT_EQ(3u, cloth.GetCollisionSpheres().size());
}

TEST_F(ClothScriptTest, AClothWithoutCollidersReadsEmptyLists)
{
    Cloth& cloth = MakeGridCloth();
    EXPECT_EQ("0 0", Call("EmptyColliders", {GetManagedWrapper(&cloth)}));
}

TEST_F(ClothScriptTest, ADestroyedClothRaisesButSelfCollisionStillAnswers)
{
    Cloth& cloth = MakeGridCloth();
    ScriptingObjectPtr wrapper = GetManagedWrapper(&cloth);
    DestroyObjectWithRules(&cloth, false);
    EXPECT_EQ("NullReferenceException:empty;False;none;NullReferenceException:capsuleColliders array is null;"
              "NullReferenceException:empty;NullReferenceException:empty",
              Call("AfterDestroy", {wrapper}));
}

TEST_F(ClothScriptTest, ALookupBetweenCleanupAndInitBuildsTheClassesWithoutRegisteringAgain)
{
    ScriptClassRegistry* registry = GetScriptClassRegistry();
    ASSERT_NE(nullptr, registry);
    GetClothScriptingClasses();
    const int initCount = GetScriptingInitCallbackCount();
    const int cleanupCount = GetScriptingCleanupCallbackCount();
    const ScriptingClassPtr coefficient = LookupManagedClass("ZanthEngine.dll", "ZanthEngine", "ClothSkinningCoefficient");
    ASSERT_NE(nullptr, coefficient);
    // Twice: the second reload must find the pair registered once, as the first did.
    for (int reload = 0; reload < 2; ++reload)
    {
        ClearCommonScriptingClasses(registry->m_CommonClasses);
        EXPECT_EQ(coefficient, GetClothScriptingClasses().clothSkinningCoefficient) << reload;
        SetupCommonScriptingClasses(registry->m_CommonClasses);
        EXPECT_EQ(initCount, GetScriptingInitCallbackCount()) << reload;
        EXPECT_EQ(cleanupCount, GetScriptingCleanupCallbackCount()) << reload;
    }
}

// In a process where nothing has looked the classes up yet (no runtime: the lookups come back
// null, which the record keeps).
TEST(ClothClassesInAFreshProcess, Child_TheFirstLookupRegistersTheRebuildAndReleaseOnce)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    const int initCount = GetScriptingInitCallbackCount();
    const int cleanupCount = GetScriptingCleanupCallbackCount();
    for (int lookup = 0; lookup < 2; ++lookup)
    {
        EXPECT_EQ(nullptr, GetClothScriptingClasses().clothSkinningCoefficient) << lookup;
        EXPECT_EQ(initCount + 1, GetScriptingInitCallbackCount()) << lookup;
        EXPECT_EQ(cleanupCount + 1, GetScriptingCleanupCallbackCount()) << lookup;
    }
}

TEST(ClothClassesInAFreshProcess, TheFirstLookupRegistersTheRebuildAndReleaseOnce)
{
    const ScriptingTestData::ChildResult child = ScriptingTestData::RunChildCase(
        "ClothClassesInAFreshProcess.Child_TheFirstLookupRegistersTheRebuildAndReleaseOnce");
    EXPECT_TRUE(ScriptingTestData::ChildPassed(child));
}

TEST_F(ClothScriptTest, TheTableRegistersFortyTwoNamesInOrder)
{
    const char* const names[] = {
        "get_sleepThreshold", "set_sleepThreshold", "get_bendingStiffness", "set_bendingStiffness",
        "get_stretchingStiffness", "set_stretchingStiffness", "get_damping", "set_damping",
        "INTERNAL_get_externalAcceleration", "INTERNAL_set_externalAcceleration", "INTERNAL_get_randomAcceleration",
        "INTERNAL_set_randomAcceleration", "get_useGravity", "set_useGravity", "get_selfCollision",
        "set_selfCollision", "get_enabled", "set_enabled", "get_vertices", "get_normals", "get_friction",
        "set_friction", "get_collisionMassScale", "set_collisionMassScale", "get_useContinuousCollision",
        "set_useContinuousCollision", "get_useVirtualParticles", "set_useVirtualParticles",
        "INTERNAL_CALL_ClearTransformMotion", "get_coefficients", "set_coefficients", "get_worldVelocityScale",
        "set_worldVelocityScale", "get_worldAccelerationScale", "set_worldAccelerationScale", "SetEnabledFading",
        "get_solverFrequency", "set_solverFrequency", "get_capsuleColliders", "set_capsuleColliders",
        "get_sphereColliders", "set_sphereColliders"};
    const ScriptingBindingArea* area = FindInstalledScriptingBindingArea(70);
    ASSERT_NE(nullptr, area);
    EXPECT_STREQ("Cloth", area->name);
    for (int i = 0; i < 42; ++i)
    {
        ASSERT_NE(nullptr, area->names[i]) << i;
        EXPECT_EQ(std::string("ZanthEngine.Cloth::") + names[i], area->names[i]) << i;
        EXPECT_NE(nullptr, area->functions[i]) << i;
    }
    EXPECT_EQ(nullptr, area->names[42]);
}
} // namespace ClothBindingsTesting

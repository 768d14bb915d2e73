#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"

#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/ManagedAttributeManager.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassServices.h"
#include "Runtime/Mono/ScriptClasses/Testing/ScriptClassTestSupport.h"
#include "Runtime/Mono/ScriptingObjectModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ScriptClassTestSupport;

namespace
{
enum : int32_t
{
    kWrappedBehaviourClassID = 90121,
};
ClassRecord g_WrappedBehaviourClassRecord = {};

// A class the engine assembly has no managed class for, below Behaviour, which it has.
class WrappedBehaviour : public Object
{
public:
    WrappedBehaviour(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_WrappedBehaviourClassRecord; }
};

// Stands for a script behaviour: its record is MonoBehaviour's.
class StandInBehaviour : public Object
{
public:
    StandInBehaviour(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_MonoBehaviourClassRecord; }
};

void RegisterWrapperTestClasses(TypeRegistry& registry)
{
    RegisterClass(registry, ClassRegistration{&g_BehaviourClassRecord, &ObjectFactory<WrappedBehaviour>, "WrappedBehaviour", "",
                                              kWrappedBehaviourClassID, 32, kClassRecordUnnumbered, 0, false, false, false,
                                              false, false, &g_WrappedBehaviourClassRecord, nullptr, nullptr, nullptr});
}
const bool g_WrapperTestClasses = ObjectTestFixtures::AddTestClassRegistration(&RegisterWrapperTestClasses);

template<class T>
T* NewRegistered()
{
    Object* object = ObjectFactory<T>(kMemBaseObject, kCreateAndRegister);
    Object::AssignInstanceID(object);
    return static_cast<T*>(object);
}

ScriptingClassPtr Engine(const char* name)
{
    return ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", name);
}

ScriptingClassPtr Tests(const char* name)
{
    return ScriptingFindClass("ScriptClassTests.dll", "ZanthTests", name);
}

class ManagedWrappersTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Registry = NewTestScriptClassRegistry();
        SetupCommonScriptingClasses(m_Registry->m_CommonClasses);
        RebuildScriptClassTables(*m_Registry);
    }
    void TearDown() override { DestroyObjectNow(m_Registry); }
    ScriptClassRegistry* m_Registry = nullptr;
};

TEST_F(ManagedWrappersTest, AnObjectGetsOneWrapperOfItsNearestManagedBaseClass)
{
    Object* object = Object::CreateByFactory(&g_WrappedBehaviourClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    ASSERT_NE(nullptr, object);
    ScriptingObjectPtr wrapper = GetManagedWrapper(object);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(Engine("Behaviour"), ScriptingObjectGetClass(wrapper));
    EXPECT_EQ(wrapper, GetManagedWrapper(object));
    EXPECT_EQ(wrapper, GetManagedWrapperFromInstanceID(object->GetInstanceID()));
    EXPECT_EQ(object, GetScriptingObjectNativePointer(wrapper));
    EXPECT_EQ(object->GetInstanceID(), GetInstanceIDOfManagedObject(wrapper));

    const int32_t id = object->GetInstanceID();
    DestroyObjectNow(object);
    EXPECT_EQ(0, GetInstanceIDOfManagedObject(wrapper));
    EXPECT_EQ(nullptr, GetManagedWrapperFromInstanceID(id));
    EXPECT_EQ(nullptr, GetManagedWrapperFromInstanceID(0));
    EXPECT_EQ(0, GetInstanceIDOfManagedObject(nullptr));
    EXPECT_EQ(nullptr, GetManagedWrapper(nullptr));
}

TEST_F(ManagedWrappersTest, ScriptBehavioursAndClassesWithoutAnyManagedClassGetNoWrapper)
{
    // Every class's chain reaches Object, which the engine's Object stands for.
    Object* plain = Object::CreateByFactory(&ObjectTestFixtures::g_TestObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    ScriptingObjectPtr wrapper = GetManagedWrapper(plain);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(Engine("Object"), ScriptingObjectGetClass(wrapper));

    StandInBehaviour* behaviour = NewRegistered<StandInBehaviour>();
    EXPECT_EQ(nullptr, GetManagedWrapper(behaviour));
    EXPECT_EQ(nullptr, behaviour->GetCachedScriptingObject());

    // Without class tables (no scripting manager) no class has a managed class.
    Object* other = Object::CreateByFactory(&ObjectTestFixtures::g_TestObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    DestroyObjectNow(m_Registry);
    m_Registry = nullptr;
    EXPECT_EQ(nullptr, GetManagedWrapper(other));
    EXPECT_EQ(nullptr, other->GetCachedScriptingObject());
    // A cached wrapper is still answered.
    EXPECT_EQ(wrapper, GetManagedWrapper(plain));
    DestroyObjectNow(plain);
    DestroyObjectNow(other);
    DestroyObjectNow(behaviour);
}

TEST_F(ManagedWrappersTest, ManagedClassesMapToTheNativeClassTheyStandFor)
{
    struct Case
    {
        ScriptingClassPtr klass;
        const ClassRecord* expected;
        const char* what;
    };
    const Case kCases[] = {
        {Tests("PlainBehaviour"), &g_MonoBehaviourClassRecord, "a script behaviour"},
        {Tests("Settings"), &g_MonoBehaviourClassRecord, "a scriptable object"},
        {Tests("Transform"), &g_MonoBehaviourClassRecord, "a script named like an engine component"},
        {Engine("ScriptableObject"), &g_MonoBehaviourClassRecord, "ScriptableObject itself"},
        {Engine("MonoBehaviour"), &g_MonoBehaviourClassRecord, "MonoBehaviour itself"},
        {Engine("Transform"), &g_TransformClassRecord, "an engine component"},
        {Engine("Camera"), &g_CameraClassRecord, "an engine behaviour"},
        {Engine("Object"), &g_ObjectClassRecord, "the engine's Object"},
        {Tests("NotAScript"), nullptr, "a class outside the engine's Object"},
        {m_Registry->m_CommonClasses.systemObject, nullptr, "System.Object"},
        {nullptr, nullptr, "no class"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, NativeTypeForManagedClass(c.klass));
    }
    EXPECT_EQ(Engine("Behaviour"), ManagedClassForNativeType(&g_WrappedBehaviourClassRecord));
    EXPECT_EQ(Engine("Transform"), ManagedClassForNativeType(&g_TransformClassRecord));
    EXPECT_EQ(nullptr, ManagedClassForNativeType(nullptr));
}

TEST_F(ManagedWrappersTest, ATrackedRecordKeepsItsWrapperWhileItLives)
{
    TrackedManagedRecord record;
    ScriptingObjectPtr first = GetOrCreateTrackedManagedWrapper(&record, Engine("Object"));
    ASSERT_NE(nullptr, first);
    EXPECT_NE(0u, record.handle);
    EXPECT_EQ(first, GetOrCreateTrackedManagedWrapper(&record, Engine("Object")));
    EXPECT_EQ(Engine("Object"), ScriptingObjectGetClass(first));
    // The wrapper points at the record itself.
    EXPECT_EQ(static_cast<void*>(&record), static_cast<void*>(GetScriptingObjectNativePointer(first)));
    EXPECT_EQ(nullptr, GetOrCreateTrackedManagedWrapper(nullptr, Engine("Object")));
    ReleaseTrackedManagedWrapper(&record);
    EXPECT_EQ(0u, record.handle);
    // A class without the pointer field gets its wrapper untouched.
    ScriptingObjectPtr second = GetOrCreateTrackedManagedWrapper(&record, Engine("AnimationCurve"));
    EXPECT_NE(nullptr, second);
    EXPECT_NE(first, second);
    ReleaseTrackedManagedWrapper(&record);
    // Objects made right after it find their memory as the collector left it.
    for (int i = 0; i < 64; ++i)
        ASSERT_NE(nullptr, ScriptingObjectNew(Engine("AnimationCurve")));
}

class ManagedAttributesTest : public testing::Test
{
protected:
    void SetUp() override { CreateManagedAttributeManager(); }
    void TearDown() override { DestroyManagedAttributeManager(); }
};

TEST_F(ManagedAttributesTest, TheQueriesAnswerWhatTheClassesAttributesSay)
{
    const ManagedAttributeManager* manager = GetManagedAttributeManager();
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(Tests("AttributedBehaviour"), manager->GetParentTypeDisallowingMultipleInclusion(Tests("DerivedFromAttributed")));
    EXPECT_EQ(Tests("AttributedBehaviour"), manager->GetParentTypeDisallowingMultipleInclusion(Tests("AttributedBehaviour")));
    EXPECT_EQ(nullptr, manager->GetParentTypeDisallowingMultipleInclusion(Tests("PlainBehaviour")));

    ScriptingArrayPtr required = manager->GetRequiredComponents(Tests("DerivedFromAttributed"));
    ASSERT_EQ(2u, GetScriptingArraySize(required));
    EXPECT_EQ(Engine("Transform"), ScriptingClassFromReflectionType(GetScriptingArrayElementRef(required, 0)));
    EXPECT_EQ(Engine("Camera"), ScriptingClassFromReflectionType(GetScriptingArrayElementRef(required, 1)));
    EXPECT_EQ(nullptr, manager->GetRequiredComponents(Tests("PlainBehaviour")));

    EXPECT_EQ(-50, manager->GetDefaultExecutionOrderFor(Tests("AttributedBehaviour")));
    EXPECT_EQ(-50, manager->GetDefaultExecutionOrderFor(Tests("DerivedFromAttributed")));
    EXPECT_EQ(0, manager->GetDefaultExecutionOrderFor(Tests("PlainBehaviour")));
}

TEST_F(ManagedAttributesTest, TheObjectModelAsksThroughItsServiceTable)
{
    ScriptingObjectModelFunctions saved = GetScriptingObjectModelFunctions();
    InstallScriptClassObjectModelServices();
    ScriptingObjectModelFunctions& functions = GetScriptingObjectModelFunctions();
    EXPECT_EQ(Tests("AttributedBehaviour"), functions.GetSingleInstanceScriptClass(Tests("DerivedFromAttributed")));
    ScriptingClassPtr out[1] = {nullptr};
    EXPECT_EQ(2u, functions.GetRequireComponentTypes(Tests("AttributedBehaviour"), out, 1));
    EXPECT_EQ(Engine("Transform"), out[0]);
    EXPECT_EQ(0u, functions.GetRequireComponentTypes(Tests("PlainBehaviour"), out, 1));
    DestroyManagedAttributeManager();
    // Without the manager nothing is required and nothing is single.
    EXPECT_EQ(0u, functions.GetRequireComponentTypes(Tests("AttributedBehaviour"), out, 1));
    EXPECT_EQ(nullptr, functions.GetSingleInstanceScriptClass(Tests("DerivedFromAttributed")));
    GetScriptingObjectModelFunctions() = saved;
}
} // namespace

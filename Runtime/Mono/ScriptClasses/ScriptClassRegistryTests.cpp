#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"

#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mono/ScriptClasses/CoreManagedClasses.h"
#include "Runtime/Mono/ScriptClasses/Testing/ScriptClassTestSupport.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace ScriptClassTestSupport;

namespace
{
void NoOpCallback()
{
}
void OtherNoOpCallback()
{
}

TEST(ScriptClassLookups, NestedClassNamesWalkTheNestedTypes)
{
    ScriptingClassPtr inner = LookupManagedClass("ScriptClassTests.dll", "ZanthTests", "Outer/Inner");
    ASSERT_NE(nullptr, inner);
    EXPECT_STREQ("Inner", ScriptingClassGetName(inner));
    ScriptingClassPtr deepest = LookupManagedClass("ScriptClassTests.dll", "ZanthTests", "Outer/Inner/Deepest");
    ASSERT_NE(nullptr, deepest);
    EXPECT_STREQ("Deepest", ScriptingClassGetName(deepest));
    EXPECT_EQ(inner, ScriptingClassGetNestingType(deepest));

    const char* const kMissing[] = {"Outer/Missing", "Missing/Inner", "Outer/Inner/Missing", "Outer/"};
    for (const char* name : kMissing)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(nullptr, LookupManagedClass("ScriptClassTests.dll", "ZanthTests", name));
        LogCapture log;
        EXPECT_EQ(nullptr, GetManagedClassChecked("ScriptClassTests.dll", "ZanthTests", name));
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ(std::string("Unable to find type [ScriptClassTests.dll]ZanthTests.") + name, log.Entries()[0].message);
        EXPECT_EQ(1u, log.Entries()[0].mode);
    }
}

TEST(ScriptClassLookups, MethodLookupsAnswerTheNullHandleAndTheCheckedFormLogs)
{
    ScriptingMethod found = LookupManagedMethod("ZanthEngine.dll", "ZanthEngine", "Camera", "FireOnPreCull");
    ASSERT_FALSE(found.IsNull());
    EXPECT_STREQ("FireOnPreCull", ScriptingMethodGetName(found));
    EXPECT_FALSE(found.isInstance);

    LogCapture log;
    EXPECT_TRUE(LookupManagedMethod("ZanthEngine.dll", "ZanthEngine", "Camera", "Nothing").IsNull());
    EXPECT_TRUE(LookupManagedMethod("ZanthEngine.dll", "ZanthEngine", "NoCamera", "FireOnPreCull").IsNull());
    EXPECT_TRUE(log.Entries().empty());

    EXPECT_TRUE(GetManagedMethodChecked("ZanthEngine.dll", "ZanthEngine", "NoCamera", "FireOnPreCull").IsNull());
    EXPECT_EQ(1, log.Count("Unable to find method FireOnPreCull in [ZanthEngine.dll]ZanthEngine.NoCamera"));
}

TEST(ScriptClassLookups, EngineClassesAreFoundInTheFirstEngineNamespaceThatHasThem)
{
    struct Case
    {
        const char* name;
        const char* classNamespace;
    };
    const Case kCases[] = {
        {"Camera", "ZanthEngine"},
        {"Sampler", "ZanthEngine.Profiling"},
        {"GenericMixerPlayable", "ZanthEngine.Experimental.Director"},
        {"Playable", "ZanthEngine.Experimental.Director"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        ScriptingClassPtr klass = FindEngineManagedClassByName(c.name);
        ASSERT_NE(nullptr, klass);
        EXPECT_STREQ(c.name, ScriptingClassGetName(klass));
        EXPECT_STREQ(c.classNamespace, ScriptingClassGetNamespace(klass));
    }
    // Not one of the six namespaces.
    EXPECT_EQ(nullptr, FindEngineManagedClassByName("CommandBuffer"));
    EXPECT_EQ(nullptr, FindEngineManagedClassByName("NoSuchClass"));
}

TEST(CommonScriptingClasses, SetupFillsEveryMemberAndClearZeroesThemAll)
{
    CommonScriptingClasses classes = {};
    LogCapture log;
    SetupCommonScriptingClasses(classes);
    EXPECT_TRUE(log.Entries().empty());

    struct Expected
    {
        ScriptingClassPtr klass;
        const char* classNamespace;
        const char* name;
    };
    const Expected kExpected[] = {
        {classes.iEnumerator, "System.Collections", "IEnumerator"}, {classes.systemObject, "System", "Object"},
        {classes.intPtr, "System", "IntPtr"}, {classes.uInt16, "System", "UInt16"}, {classes.uInt32, "System", "UInt32"},
        {classes.uInt64, "System", "UInt64"}, {classes.int16, "System", "Int16"}, {classes.int32, "System", "Int32"},
        {classes.int64, "System", "Int64"}, {classes.boolean, "System", "Boolean"},
        {classes.multicastDelegate, "System", "MulticastDelegate"}, {classes.hashtable, "System.Collections", "Hashtable"},
        {classes.arrayList, "System.Collections", "ArrayList"}, {classes.dateTime, "System", "DateTime"},
        {classes.iDictionary, "System.Collections", "IDictionary"}, {classes.iList, "System.Collections", "IList"},
        {classes.sByte, "System", "SByte"}, {classes.byte, "System", "Byte"}, {classes.character, "System", "Char"},
        {classes.string, "System", "String"}, {classes.single, "System", "Single"}, {classes.doubleClass, "System", "Double"},
        {classes.enumClass, "System", "Enum"}, {classes.singleArray, "System", "Single[]"},
    };
    for (const Expected& expected : kExpected)
    {
        SCOPED_TRACE(expected.name);
        ASSERT_NE(nullptr, expected.klass);
        EXPECT_STREQ(expected.classNamespace, ScriptingClassGetNamespace(expected.klass));
        EXPECT_STREQ(expected.name, ScriptingClassGetName(expected.klass));
        EXPECT_EQ(ScriptingGetCorlib(), ScriptingClassGetImage(expected.klass));
    }
    EXPECT_EQ(ScriptingClassGetImage(GetCoreManagedClasses().object), classes.engineImage);
    EXPECT_NE(nullptr, classes.engineImage);
    EXPECT_STREQ("MoveNext", ScriptingMethodGetName(classes.moveNext));
    EXPECT_STREQ("get_Current", ScriptingMethodGetName(classes.getCurrent));
    EXPECT_STREQ("Dispose", ScriptingMethodGetName(classes.dispose));
    EXPECT_TRUE(classes.moveNext.isInstance);

    ClearCommonScriptingClasses(classes);
    const CommonScriptingClasses zero = {};
    EXPECT_EQ(0, memcmp(&zero, &classes, sizeof(classes)));
    // Clearing ran the cleanup list: the core table is gone until the next set-up.
    EXPECT_FALSE(HasCoreManagedClasses());
    SetupCommonScriptingClasses(classes);
    EXPECT_TRUE(HasCoreManagedClasses());
}

class ScriptClassTablesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Registry = NewTestScriptClassRegistry();
        ASSERT_NE(nullptr, m_Registry);
        ASSERT_EQ(m_Registry, GetScriptClassRegistry());
        SetupCommonScriptingClasses(m_Registry->m_CommonClasses);
        RebuildScriptClassTables(*m_Registry);
    }
    void TearDown() override { DestroyObjectNow(m_Registry); }

    ScriptingClassPtr NativeTypeClass(const ClassRecord& record) const
    {
        return m_Registry->m_NativeTypeClasses[record.runtimeTypeIndex];
    }
    static ScriptingClassPtr Engine(const char* name) { return ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", name); }

    ScriptClassRegistry* m_Registry = nullptr;
};

TEST_F(ScriptClassTablesTest, NativeClassesMapToTheirOwnOrTheirNearestBasesManagedClass)
{
    EXPECT_EQ(GetTypeRegistry()->GetRuntimeTypeTable().count, m_Registry->m_NativeTypeClasses.size());
    struct Case
    {
        const ClassRecord* record;
        const char* managedName;
    };
    const Case kCases[] = {
        {&g_ObjectClassRecord, "Object"},
        {&g_ComponentClassRecord, "Component"},
        {&g_MonoBehaviourClassRecord, "MonoBehaviour"},
        {&g_TransformClassRecord, "Transform"},
        {&g_CameraClassRecord, "Camera"},
        {&g_LightClassRecord, "Light"},
        // No managed Halo or Skybox: the nearest base with a managed class.
        {&g_HaloClassRecord, "Behaviour"},
        // Renderers have theirs; a renderer kind without one takes Renderer's.
        {&g_MeshRendererClassRecord, "MeshRenderer"},
        {&g_SpriteRendererClassRecord, "SpriteRenderer"},
        // Mesh and Material have their own; PreloadData has none, and NamedObject and
        // EditorExtension neither.
        {&g_MeshClassRecord, "Mesh"},
        {&g_MaterialClassRecord, "Material"},
        {&g_PreloadDataClassRecord, "Object"},
        {&g_MonoScriptClassRecord, "TextAsset"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.record->className);
        EXPECT_EQ(Engine(c.managedName), NativeTypeClass(*c.record));
    }
    // The script class named like the engine component is not the component's managed class.
    EXPECT_NE(ScriptingFindClass("ScriptClassTests.dll", "ZanthTests", "Transform"), NativeTypeClass(g_TransformClassRecord));
}

TEST_F(ScriptClassTablesTest, ManagedClassesMapBackToTheirNativeRecordsAndThePseudoTypes)
{
    const CommonScriptingClasses& common = m_Registry->m_CommonClasses;
    EXPECT_EQ(&g_IntClassRecord, FindNativeClassForManagedClass(*m_Registry, common.int32));
    EXPECT_EQ(&g_BoolClassRecord, FindNativeClassForManagedClass(*m_Registry, common.boolean));
    EXPECT_EQ(&g_FloatClassRecord, FindNativeClassForManagedClass(*m_Registry, common.single));
    for (ScriptingClassPtr other : {common.uInt16, common.int64, common.doubleClass, common.byte, common.string})
        EXPECT_EQ(nullptr, FindNativeClassForManagedClass(*m_Registry, other));
    EXPECT_EQ(&g_CollisionClassRecord, FindNativeClassForManagedClass(*m_Registry, Engine("Collision")));
    EXPECT_EQ(&g_Collision2DClassRecord, FindNativeClassForManagedClass(*m_Registry, Engine("Collision2D")));
    EXPECT_EQ(&g_CameraClassRecord, FindNativeClassForManagedClass(*m_Registry, Engine("Camera")));
    EXPECT_EQ(&g_ComponentClassRecord, FindNativeClassForManagedClass(*m_Registry, Engine("Component")));
    EXPECT_EQ(&g_ObjectClassRecord, FindNativeClassForManagedClass(*m_Registry, Engine("Object")));
    // A native class's own managed class carries its record as user data.
    EXPECT_EQ(&g_CameraClassRecord, ScriptingClassGetUserData(Engine("Camera")));
    // Classes that are not engine objects have no pair.
    EXPECT_EQ(nullptr, FindNativeClassForManagedClass(*m_Registry, Engine("AnimationCurve")));
    EXPECT_EQ(nullptr, FindNativeClassForManagedClass(*m_Registry, ScriptingFindClass("ScriptClassTests.dll", "ZanthTests", "Transform")));

    const dynamic_array<ManagedToNativeClass>& pairs = m_Registry->m_ManagedToNative;
    for (size_t i = 1; i < pairs.size(); ++i)
        EXPECT_LT(reinterpret_cast<uintptr_t>(pairs[i - 1].managedClass), reinterpret_cast<uintptr_t>(pairs[i].managedClass));
}

TEST(ScriptClassRegistry, TheRegistryTakesSlotFiveAndLeavesItWhenDestroyed)
{
    ScriptClassRegistry* registry = NewTestScriptClassRegistry();
    ASSERT_NE(nullptr, registry);
    EXPECT_EQ(registry, GetGlobalManagerOrNull(kMonoManagerSlot));
    EXPECT_TRUE(registry->m_Scripts.empty());
    EXPECT_TRUE(registry->m_ScriptCaches.empty());
    EXPECT_FALSE(registry->IsEditorRegistry());
    DestroyObjectNow(registry);
    EXPECT_EQ(nullptr, GetGlobalManagerOrNull(kMonoManagerSlot));
    EXPECT_EQ(nullptr, GetScriptClassRegistry());
}

// In a fresh process: the lists start empty there.
TEST(ScriptingClassesCallbacks, Child_TheSixtyFifthRegistrationLogsOncePerListAndIsNotStored)
{
    SKIP_UNLESS_SCRIPTING_CHILD();
    ASSERT_EQ(0, GetScriptingInitCallbackCount());
    for (int i = 0; i < 64; ++i)
        RegisterInitCleanupCallbacks(&NoOpCallback, &OtherNoOpCallback);
    EXPECT_EQ(64, GetScriptingInitCallbackCount());
    EXPECT_EQ(64, GetScriptingCleanupCallbackCount());
    LogCapture log;
    RegisterInitCleanupCallbacks(&OtherNoOpCallback, &NoOpCallback);
    ASSERT_EQ(2u, log.Entries().size());
    for (const CapturedLogEntry& entry : log.Entries())
    {
        EXPECT_EQ("Callback registration failed. Increase kMaxCallback.", entry.message);
        EXPECT_EQ(0x11u, entry.mode);
    }
    EXPECT_EQ(64, GetScriptingInitCallbackCount());
    EXPECT_EQ(64, GetScriptingCleanupCallbackCount());
    // Null functions are refused without a message.
    RegisterInitCleanupCallbacks(nullptr, &NoOpCallback);
    EXPECT_EQ(2u, log.Entries().size());
    EXPECT_EQ(64, GetScriptingInitCallbackCount());
}

TEST(ScriptingClassesCallbacks, SixtyFourRegistrationsFillBothListsTheSixtyFifthIsRefused)
{
    ScriptingTestData::ChildResult child =
        ScriptingTestData::RunChildCase("ScriptingClassesCallbacks.Child_TheSixtyFifthRegistrationLogsOncePerListAndIsNotStored");
    EXPECT_TRUE(ScriptingTestData::ChildPassed(child));
}
} // namespace

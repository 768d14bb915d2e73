#include "Runtime/Mono/Wrappers/ScriptingWrappers.h"

#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/Testing/ScriptingRuntimeTestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace ObjectTestFixtures;
using namespace ScriptingTestData;

// The tests' bindings are not called here; the natives only have to exist.
int32_t ScriptingTests_Add(int32_t a, int32_t b)
{
    return a + b;
}
void ScriptingTests_RaiseArgumentWithCopy(ScriptingObject*) {}
void ScriptingTests_RaiseLongZanthException(int32_t) {}
void ScriptingTests_RaiseEmptyNullReference() {}
ScriptingObject* ScriptingTests_PassIfNotNull(ScriptingObject* value)
{
    return value;
}
ScriptingObject* ScriptingTests_TraceNativeStack()
{
    return nullptr;
}
void ScriptingTests_RequestAdvertisingIdentifier(ScriptingObject*) {}
bool ScriptingTests_WaitWhileACollectionRuns()
{
    return false;
}

namespace
{
struct Reached
{
    std::vector<ScriptingObjectPtr> objects;
    static void Collect(ScriptingObjectPtr* objects, int32_t count, void* userData)
    {
        Reached* reached = static_cast<Reached*>(userData);
        reached->objects.insert(reached->objects.end(), objects, objects + count);
    }
    bool Has(ScriptingObjectPtr object) const
    {
        return std::find(objects.begin(), objects.end(), object) != objects.end();
    }
};

Reached WalkStatics()
{
    Reached reached;
    ScriptingLivenessState* state =
        ScriptingLivenessBegin(GetScriptingEngineAssembly()->objectClass, 16, &Reached::Collect, &reached, nullptr, nullptr);
    ScriptingLivenessFromStatics(state);
    ScriptingLivenessEnd(state);
    return reached;
}

void CallStatic(const char* methodName, ScriptingObjectPtr argument)
{
    ManagedMethodCall call;
    call.Init(TestMethod("StaticRoots", methodName));
    if (argument != nullptr)
        call.arguments.AddObject(argument);
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(exception);
    ASSERT_EQ(nullptr, exception);
}

TEST(ScriptingWrappers, AnObjectKeepsOneWrapperThatPointsBackAtIt)
{
    TestObject* object = NewTestObject();
    ASSERT_NE(nullptr, object);
    ScriptingClassPtr thing = TestClass("EngineThing");
    ScriptingObjectPtr wrapper = CreateScriptingWrapperForObject(thing, object);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(object, GetScriptingObjectNativePointer(wrapper));
    EXPECT_EQ(wrapper, object->GetCachedScriptingObject());
    EXPECT_EQ(wrapper, ScriptingGCHandleGetTarget(object->GetScriptingGCHandle()));
    // A second wrapper is not bound: the object's own comes back.
    EXPECT_EQ(wrapper, CreateScriptingWrapperForObject(thing, object));
    ScriptingObjectPtr fresh = ScriptingObjectNew(thing);
    EXPECT_EQ(wrapper, BindManagedWrapper(fresh, object));
    EXPECT_EQ(nullptr, GetScriptingObjectNativePointer(fresh));

    // Destruction detaches the wrapper; the managed object lives on without its engine object.
    DestroyObjectNow(object);
    EXPECT_EQ(nullptr, GetScriptingObjectNativePointer(wrapper));
}

TEST(ScriptingWrappers, ConstructedWrappersRunTheirConstructor)
{
    TestObject* object = NewTestObject();
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr wrapper = CreateScriptingWrapperAndConstruct(TestClass("ThrowingEngineThing"), object, exception);
    EXPECT_EQ(object, GetScriptingObjectNativePointer(wrapper));
    EXPECT_EQ(wrapper, object->GetCachedScriptingObject());
    ASSERT_NE(nullptr, wrapper);
    EXPECT_NE(nullptr, exception);
    DestroyObjectNow(object);
}

TEST(ScriptingWrappers, TheLivenessWalkFindsAWrapperHeldByAStaticOnly)
{
    TestObject* held = NewTestObject();
    TestObject* dropped = NewTestObject();
    ScriptingObjectPtr heldWrapper = CreateScriptingWrapperForObject(TestClass("EngineThing"), held);
    ScriptingObjectPtr droppedWrapper = CreateScriptingWrapperForObject(TestClass("EngineThing"), dropped);
    CallStatic("Hold", heldWrapper);
    Reached reached = WalkStatics();
    EXPECT_TRUE(reached.Has(heldWrapper));
    // The object's own handle keeps its wrapper alive, but no managed memory refers to it.
    EXPECT_FALSE(reached.Has(droppedWrapper));
    CallStatic("Release", nullptr);
    EXPECT_FALSE(WalkStatics().Has(heldWrapper));
    DestroyObjectNow(held);
    DestroyObjectNow(dropped);
}
} // namespace

#pragma once
// The fixture of the 2D component binding tests: the real 2D world with the area's natives registered
// with the scripting runtime once, and the readers in Testing/ called with wrappers and numbers.
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Physics2D/Physics2DModuleRegistration.h"
#include "Runtime/Physics2D/Testing/Physics2DScriptCalls.h"
#include "Runtime/Physics2D/Testing/Physics2DWorldTest.h"

#include <initializer_list>
#include <string>

// The area's natives registered with the scripting runtime, once for the test program.
inline void RegisterPhysics2DBindingsOnce()
{
    static bool registered = false;
    if (!registered)
        RegisterPhysics2DBindings();
    registered = true;
}

// The externs of the class called on a destroyed object: their count, then those that did not
// raise an empty NullReferenceException.
inline std::string CallExternsOnDestroyed(ScriptingObjectPtr gone, const char* className)
{
    return CallPhysics2DScript("Physics2DExternCalls", "ExternsOnDestroyed",
                               {gone, static_cast<ScriptingObjectPtr>(ScriptingStringNew(className))});
}

// A row of the destroyed-object tables: the class whose externs are called, the component kind made
// and destroyed for it, and the answer expected (the class's extern count, every one raising).
struct DestroyedExternsCase
{
    const char* className;
    const char* kind;
    const ClassRecord& record;
    const char* expected;
};

// For each row, a component made by make(kind, record), destroyed, then its class's externs called.
template<class Make>
void ExpectEveryExternRaisesOnDestroyed(std::initializer_list<DestroyedExternsCase> cases, Make make)
{
    for (const DestroyedExternsCase& c : cases)
    {
        Object* component = make(c.kind, c.record);
        const ScriptingObjectPtr wrapper = GetManagedWrapper(component);
        DestroyObjectWithRules(component, false);
        EXPECT_EQ(c.expected, CallExternsOnDestroyed(wrapper, c.className)) << c.className;
    }
}

class Physics2DBindingTest : public Physics2DWorldTest
{
protected:
    static void SetUpTestSuite()
    {
        Physics2DWorldTest::SetUpTestSuite();
        RegisterPhysics2DBindingsOnce();
    }

    static std::string Call(const char* className, const char* method, std::initializer_list<ScriptingObjectPtr> objects,
                            std::initializer_list<float> numbers = {})
    {
        return CallPhysics2DScript(className, method, objects, numbers);
    }

    template<class T>
    static ScriptingObjectPtr WrapperOf(GameObject& gameObject, const ClassRecord& record)
    {
        return GetManagedWrapper(gameObject.FindComponentOfType(record));
    }
};

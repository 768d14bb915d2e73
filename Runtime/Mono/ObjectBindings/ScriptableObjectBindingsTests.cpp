// ScriptableObject's members from scripts: creation by class name, by type and with new, each
// reaching the object lifetime operations the library installs in the bridge, and SetDirty's
// check of its object.
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/ObjectBindings/ScriptableObjectBindings.h"
#include "Runtime/Mono/ObjectBindings/Testing/ObjectBindingTestSupport.h"
#include "Runtime/Mono/ScriptClasses/MonoScriptCache.h"
#include "Runtime/Mono/ScriptableObjectBindingFunctions.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ObjectBindingTestSupport;

namespace
{
class ScriptableObjectBindingsTest : public ObjectBindingTest
{
protected:
    // Creation by name finds the script asset of the class; the tests' classes get theirs here, so
    // the cases do not depend on which test of the program made them first.
    void SetUp() override
    {
        ObjectBindingTest::SetUp();
        for (const char* name : {"Settings", "Searched"})
        {
            ScriptingClassPtr klass = TestClass(name);
            ASSERT_NE(nullptr, klass) << name;
            if (FindMonoScriptForClass(klass) == nullptr)
                CreateMonoScriptForClass(klass);
        }
    }
    void TearDown() override
    {
        for (int32_t id : m_Made)
        {
            if (Object* object = Object::FindByInstanceID(id))
                DestroyObjectNow(object);
        }
        ObjectBindingTest::TearDown();
    }

    // The script's result; its native object is destroyed after the test.
    ScriptingObjectPtr Make(const char* method, int count, const AddArguments& add)
    {
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr made = CallTestStatic("ScriptableObjectChecks", method, count, add, &exception);
        EXPECT_EQ(nullptr, exception) << method;
        if (made != nullptr)
        {
            if (Object* native = GetScriptingObjectNativePointer(made))
                m_Made.push_back(native->GetInstanceID());
        }
        return made;
    }
    static std::vector<std::string> Messages(const LogCapture& log)
    {
        std::vector<std::string> messages;
        for (const CapturedLogEntry& entry : log.Entries())
            messages.push_back(entry.message);
        return messages;
    }
    // The native object of a made instance when it is a scriptable object bound to that instance.
    static MonoBehaviour* BoundScriptableObject(ScriptingObjectPtr made)
    {
        Object* native = made != nullptr ? GetScriptingObjectNativePointer(made) : nullptr;
        if (native == nullptr || !native->IsDerivedFrom(g_MonoBehaviourClassRecord))
            return nullptr;
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(native);
        if (behaviour->GetInstance() != made || behaviour->GetScriptType() != kScriptTypeScriptableObject)
            return nullptr;
        return behaviour;
    }

    std::vector<int32_t> m_Made;
};

TEST_F(ScriptableObjectBindingsTest, ByNameOnlyScriptableObjectScriptsAreMadeAndRefusalsAreLogged)
{
    struct Case
    {
        const char* name;
        const char* madeClass;
        const char* error;
    };
    const Case cases[] = {
        {"Settings", "Settings", nullptr},
        {"Searched", nullptr, "Instance of Searched couldn't be created. The the script class needs to derive from ScriptableObject."},
        {"NoSuchScript", nullptr, "Instance of NoSuchScript couldn't be created because there is no script with that name."},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        ScriptingObjectPtr made =
            Make("ByName", 1, [&](ManagedArgumentList& arguments) { arguments.AddString(c.name); });
        if (c.madeClass == nullptr)
        {
            EXPECT_EQ(nullptr, made) << c.name;
            EXPECT_EQ(std::vector<std::string>{c.error}, Messages(log)) << c.name;
            continue;
        }
        ASSERT_NE(nullptr, made) << c.name;
        EXPECT_STREQ(c.madeClass, ScriptingClassGetName(ScriptingObjectGetClass(made)));
        EXPECT_NE(nullptr, BoundScriptableObject(made)) << c.name;
        // The constructor ran on an object that had its native one already: no warning.
        EXPECT_TRUE(Messages(log).empty()) << c.name;
    }
}

TEST_F(ScriptableObjectBindingsTest, ByTypeTheTypesClassIsBoundAndNoTypeGivesNothing)
{
    LogCapture log;
    ScriptingObjectPtr generic = Make("ByGenericType", 0, [](ManagedArgumentList&) {});
    ASSERT_NE(nullptr, generic);
    EXPECT_STREQ("Settings", ScriptingClassGetName(ScriptingObjectGetClass(generic)));
    EXPECT_NE(nullptr, BoundScriptableObject(generic));
    ScriptingObjectPtr typed = Make("ByType", 1, [](ManagedArgumentList& arguments) { arguments.AddBoolean(true); });
    ASSERT_NE(nullptr, typed);
    EXPECT_STREQ("GlobalSettings", ScriptingClassGetName(ScriptingObjectGetClass(typed)));
    EXPECT_NE(nullptr, BoundScriptableObject(typed));
    EXPECT_EQ(nullptr, Make("ByType", 1, [](ManagedArgumentList& arguments) { arguments.AddBoolean(false); }));
    EXPECT_TRUE(Messages(log).empty());
}

TEST_F(ScriptableObjectBindingsTest, MadeWithNewItWarnsOnceAndStillGetsItsNativeObject)
{
    LogCapture log;
    ScriptingObjectPtr made = Make("WithNew", 0, [](ManagedArgumentList&) {});
    ASSERT_NE(nullptr, made);
    EXPECT_NE(nullptr, BoundScriptableObject(made));
    const std::vector<std::string> expected = {
        "GlobalSettings must be instantiated using the ScriptableObject.CreateInstance method instead of new GlobalSettings."};
    EXPECT_EQ(expected, Messages(log));
}

TEST_F(ScriptableObjectBindingsTest, SetDirtyChecksOnlyItsObject)
{
    ScriptingObjectPtr made = Make("ByGenericType", 0, [](ManagedArgumentList&) {});
    ASSERT_NE(nullptr, made);
    const auto setDirty = [&] {
        return CallTestString("ScriptableObjectChecks", "SetDirty", 1,
                              [&](ManagedArgumentList& arguments) { arguments.AddObject(made); });
    };
    EXPECT_EQ("ok", setDirty());
    DestroyObjectNow(GetScriptingObjectNativePointer(made));
    EXPECT_EQ("NullReferenceException:", setDirty());
}

// Without the library's operations the bridge's members make nothing and warn about nothing.
TEST_F(ScriptableObjectBindingsTest, WithoutTheInstalledOperationsNothingIsMade)
{
    const ScriptableObjectBindingFunctions saved = GetScriptableObjectBindingFunctions();
    GetScriptableObjectBindingFunctions() = ScriptableObjectBindingFunctions{};
    LogCapture log;
    EXPECT_EQ(nullptr, Make("ByName", 1, [](ManagedArgumentList& arguments) { arguments.AddString("Settings"); }));
    EXPECT_EQ(nullptr, Make("ByGenericType", 0, [](ManagedArgumentList&) {}));
    ScriptingObjectPtr made = Make("WithNew", 0, [](ManagedArgumentList&) {});
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(nullptr, GetScriptingObjectNativePointer(made));
    EXPECT_TRUE(Messages(log).empty());
    GetScriptableObjectBindingFunctions() = saved;
    InstallScriptableObjectBindingFunctions();
}
} // namespace

// The controller's behaviour search on the real managed runtime: behaviours whose script class is the
// asked class or derives from it, in list order, past empty and dangling references and objects that
// are no behaviours; a class outside the state machine behaviours is refused with its message.
#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Animator/Controllers/Testing/ControllerTestClasses.h"
#include "Runtime/Animation/Animator/Testing/AnimatorScriptTestSupport.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AnimatorControllerBehavioursTestsDetail
{
// The tests make behaviours through the object model, which needs the class's factory.
const bool g_BehaviourFactoryForTests = (AddCoreClassHookInstallerForTests(&MonoBehaviour::InstallClassHooks), true);

ScriptingClassPtr TestClass(const char* name)
{
    return ScriptingFindClass("AnimatorScripts.dll", "ZanthTests", name);
}

class AnimatorControllerBehavioursTest : public testing::Test
{
protected:
    void SetUp() override
    {
        AnimatorScriptTestSupport::StartAnimationScripting();
        m_Controller = static_cast<AnimatorController*>(
            Object::CreateByFactory(&g_AnimatorControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Controller);
        m_Controller->SetName("Locomotion");
    }
    void TearDown() override
    {
        for (MonoBehaviour* behaviour : m_Behaviours)
        {
            behaviour->ReleaseScriptCache();
            DestroyObjectNow(behaviour);
        }
        DestroyObjectNow(m_Controller);
    }
    // A behaviour bound to the class alone, as a controller's behaviour asset is.
    int32_t Behaviour(const char* className)
    {
        ScriptingClassPtr klass = TestClass(className);
        EXPECT_NE(nullptr, klass) << className;
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            Object::CreateByFactory(&g_MonoBehaviourClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        EXPECT_NE(nullptr, behaviour);
        if (behaviour == nullptr)
            return 0;
        behaviour->AcquireScriptCache(klass, nullptr);
        m_Behaviours.push_back(behaviour);
        return behaviour->GetInstanceID();
    }
    std::vector<int32_t> Find(ScriptingClassPtr klass) const
    {
        const dynamic_array<int32_t> found = m_Controller->FindBehavioursOfClass(klass);
        return std::vector<int32_t>(found.begin(), found.end());
    }

    AnimatorController* m_Controller = nullptr;
    std::vector<MonoBehaviour*> m_Behaviours;
};

TEST_F(AnimatorControllerBehavioursTest, FindsTheBehavioursOfAClassAndItsDerivedClassesInListOrder)
{
    const int32_t deep = Behaviour("DeepReachBehaviour");
    const int32_t other = Behaviour("OtherBehaviour");
    const int32_t reach = Behaviour("ReachBehaviour");
    // Empty and dangling references and a controller (not a behaviour) are passed over.
    const int32_t entries[] = {deep, 0, other, 0x7ffffff0, m_Controller->GetInstanceID(), reach, deep};
    for (int32_t id : entries)
        m_Controller->GetStateMachineBehaviours().push_back(id);

    struct Case
    {
        ScriptingClassPtr klass;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {TestClass("ReachBehaviour"), {deep, reach, deep}},
        {TestClass("DeepReachBehaviour"), {deep, deep}},
        {TestClass("OtherBehaviour"), {other}},
        {ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "StateMachineBehaviour"), {deep, other, reach, deep}},
    };
    LogCapture log;
    for (const Case& c : cases)
    {
        ASSERT_NE(nullptr, c.klass);
        EXPECT_EQ(c.expected, Find(c.klass)) << ScriptingClassGetName(c.klass);
    }
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(AnimatorControllerBehavioursTest, AClassOutsideTheStateMachineBehavioursIsRefusedWithItsMessage)
{
    m_Controller->GetStateMachineBehaviours().push_back(Behaviour("ReachBehaviour"));
    for (ScriptingClassPtr klass : {TestClass("NotABehaviour"), ScriptingFindClass("ZanthEngine.dll", "ZanthEngine", "MonoBehaviour")})
    {
        ASSERT_NE(nullptr, klass);
        LogCapture log;
        EXPECT_TRUE(Find(klass).empty());
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ("'" + std::string(ScriptingClassGetName(klass)) + "' is not a sub class of 'StateMachineBehaviour'",
                  entries[0].message);
        EXPECT_EQ(uint32_t(kLogModeError), entries[0].mode & uint32_t(kLogModeError));
        EXPECT_EQ(m_Controller->GetInstanceID(), entries[0].instanceID);
    }
}
} // namespace AnimatorControllerBehavioursTestsDetail

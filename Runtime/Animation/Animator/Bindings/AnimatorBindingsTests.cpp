// The first Animator rows of area 73 on the real managed runtime: the avatar flags and scale of an
// Animator without an avatar, an empty parameter list that is never null, the calls that do nothing
// (also on a destroyed Animator), the refusal of a destroyed one elsewhere, and the name hash.
#include "Runtime/Animation/Animator/Bindings/AnimatorBindings.h"

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/Testing/AnimatorScriptTestSupport.h"
#include "Runtime/Animation/Animator/Avatar/Testing/AnimatorTestSupport.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <string>

namespace AnimatorBindingsTestsDetail
{
const bool g_AnimatorClassesForBindingTests = ObjectTestFixtures::AddTestClassRegistration(&RegisterAnimatorClass);

class AnimatorScriptTest : public AnimationClipTestSupport::ClipTest
{
protected:
    void SetUp() override
    {
        (void)g_AnimatorClassesForBindingTests;
        ClipTest::SetUp();
        AnimatorScriptTestSupport::StartAnimationScripting();
        m_Animator = static_cast<Animator*>(Object::CreateByFactory(&g_AnimatorClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Animator);
        m_Wrapper = GetManagedWrapper(m_Animator);
        ASSERT_NE(nullptr, m_Wrapper);
    }
    void TearDown() override
    {
        if (m_Animator != nullptr)
            DestroyObjectNow(m_Animator);
        ClipTest::TearDown();
    }
    std::string Call(const char* method, ScriptingObjectPtr first, ScriptingObjectPtr second = nullptr, int count = 1)
    {
        return AnimatorScriptTestSupport::CallScript("AnimatorNatives", method, count, [&](ManagedArgumentList& list) {
            list.AddObject(first);
            if (count > 1)
                list.AddObject(second);
        });
    }
    std::string Hash(const char* name)
    {
        return AnimatorScriptTestSupport::CallScript("AnimatorNatives", "Hash", 1, [&](ManagedArgumentList& list) {
            if (name != nullptr)
                list.AddString(name);
            else
                list.AddObject(nullptr);
        });
    }

    Animator* m_Animator = nullptr;
    ScriptingObjectPtr m_Wrapper = nullptr;
};

TEST_F(AnimatorScriptTest, WithoutAvatarOrControllerTheFlagsAreNeutralAndTheParametersEmpty)
{
    EXPECT_EQ("False False False False 1", Call("Flags", m_Wrapper));
    EXPECT_EQ("0 0", Call("Parameters", m_Wrapper)) << "an empty array, never null";
    Transform* transform = AnimatorTestSupport::NewNode("Somewhere");
    EXPECT_EQ("False False|False", Call("Inert", m_Wrapper, GetManagedWrapper(transform), 2));
    DestroyObjectWithRules(transform->GetGameObject(), false);
}

TEST_F(AnimatorScriptTest, ADestroyedAnimatorIsRefusedExceptByTheCallsThatNeverReadIt)
{
    ScriptingObjectPtr wrapper = m_Wrapper;
    DestroyObjectNow(m_Animator);
    m_Animator = nullptr;
    EXPECT_EQ("False False|System.NullReferenceException: ", Call("Inert", wrapper, nullptr, 2));
    EXPECT_EQ("System.NullReferenceException: ", Call("Flags", wrapper));
    EXPECT_EQ("System.NullReferenceException: ", Call("Parameters", wrapper));
}

TEST_F(AnimatorScriptTest, TheNameHashIsTheCrcOfTheAsciiBytesOrOfTheUtf8Form)
{
    const struct
    {
        const char* name;
        uint32_t hash;
    } cases[] = {
        {nullptr, 0u},
        {"", 0u},
        {"Base Layer.Idle", AnimatorTestSupport::Crc("Base Layer.Idle")},
        {"Sprung\xC3\xBC", AnimatorTestSupport::Crc("Sprung\xC3\xBC")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::to_string(static_cast<int32_t>(c.hash)), Hash(c.name)) << (c.name != nullptr ? c.name : "null");
}
} // namespace AnimatorBindingsTestsDetail

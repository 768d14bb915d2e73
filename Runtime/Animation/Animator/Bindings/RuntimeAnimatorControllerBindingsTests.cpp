// A controller's clips as a script reads them on the real managed runtime: an AnimationClip array
// in the controller's order with duplicates kept and missing clips null, empty rather than null for
// a controller without clips, a new array on every read, and the refusal of a destroyed controller.
#include "Runtime/Animation/Animator/Bindings/RuntimeAnimatorControllerBindings.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Animator/Controllers/Testing/ControllerTestClasses.h"
#include "Runtime/Animation/Animator/Testing/AnimatorScriptTestSupport.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace RuntimeAnimatorControllerBindingsTestsDetail
{
class ControllerClipsScriptTest : public AnimationClipTestSupport::ClipTest
{
protected:
    void SetUp() override
    {
        ClipTest::SetUp();
        AnimatorScriptTestSupport::StartAnimationScripting();
        m_Controller = static_cast<AnimatorController*>(
            Object::CreateByFactory(&g_AnimatorControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Controller);
        m_Wrapper = GetManagedWrapper(m_Controller);
        ASSERT_NE(nullptr, m_Wrapper);
    }
    void TearDown() override
    {
        if (m_Controller != nullptr)
            DestroyObjectNow(m_Controller);
        ClipTest::TearDown();
    }
    ScriptingArrayPtr Clips()
    {
        return AnimatorScriptTestSupport::CallScriptObject("ControllerNatives", "Clips", 1,
                                                           [&](ManagedArgumentList& list) { list.AddObject(m_Wrapper); });
    }
    std::string Fresh()
    {
        return AnimatorScriptTestSupport::CallScript("ControllerNatives", "Fresh", 1,
                                                     [&](ManagedArgumentList& list) { list.AddObject(m_Wrapper); });
    }

    AnimatorController* m_Controller = nullptr;
    ScriptingObjectPtr m_Wrapper = nullptr;
};

TEST_F(ControllerClipsScriptTest, TheClipsComeInOrderWithDuplicatesAndMissingClipsAsNull)
{
    ScriptingArrayPtr none = Clips();
    ASSERT_NE(nullptr, none) << "a controller without clips gives an empty array, not null";
    EXPECT_EQ(0u, ScriptingArrayLength(none));
    EXPECT_STREQ("AnimationClip[]", ScriptingClassGetName(ScriptingObjectGetClass(none)));

    AnimationClip* walk = AnimationClipTestSupport::NewClip();
    AnimationClip* run = AnimationClipTestSupport::NewClip();
    const int32_t gone = AnimationClipTestSupport::NewClip()->GetInstanceID();
    AnimationClipTestSupport::DestroyClip(static_cast<AnimationClip*>(Object::FindByInstanceID(gone)));
    const Object* const expected[] = {walk, run, walk, nullptr, nullptr};
    for (int32_t id : {walk->GetInstanceID(), run->GetInstanceID(), walk->GetInstanceID(), 0, gone})
        m_Controller->GetAnimationClips().push_back(id);

    ScriptingArrayPtr clips = Clips();
    ASSERT_NE(nullptr, clips);
    ASSERT_EQ(std::size(expected), ScriptingArrayLength(clips));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        ScriptingObjectPtr element = GetScriptingArrayElementRef(clips, i);
        EXPECT_EQ(expected[i], element != nullptr ? GetScriptingObjectNativePointer(element) : nullptr) << i;
        if (expected[i] != nullptr)
        {
            EXPECT_EQ(GetManagedWrapper(const_cast<Object*>(expected[i])), element) << "the clip's own wrapper";
        }
    }
    EXPECT_EQ("fresh", Fresh());
}

TEST_F(ControllerClipsScriptTest, ADestroyedControllerRaisesTheEmptyNullReferenceException)
{
    DestroyObjectNow(m_Controller);
    m_Controller = nullptr;
    EXPECT_EQ("NullReferenceException: ", Fresh());
}
} // namespace RuntimeAnimatorControllerBindingsTestsDetail

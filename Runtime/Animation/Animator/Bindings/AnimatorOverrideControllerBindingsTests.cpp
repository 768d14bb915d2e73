// The override controller as scripts use it on the real managed runtime: a script-made controller
// with its native object, the controller property with the nesting refusal, the indexers that
// match clips by name, the three clip lists, and the refusal of every member once the native
// object is gone.
#include "Runtime/Animation/Animator/Bindings/AnimatorOverrideControllerBindings.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorController.h"
#include "Runtime/Animation/Animator/Controllers/AnimatorOverrideController.h"
#include "Runtime/Animation/Animator/Controllers/Testing/ControllerTestClasses.h"
#include "Runtime/Animation/Animator/Testing/AnimatorScriptTestSupport.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace AnimatorOverrideControllerBindingsTestsDetail
{
void AddArgument(ManagedArgumentList& list, ScriptingObjectPtr object) { list.AddObject(object); }
void AddArgument(ManagedArgumentList& list, const char* text) { list.AddString(text); }
void AddArgument(ManagedArgumentList& list, bool value) { list.AddBoolean(value); }

class OverrideControllerScriptTest : public AnimationClipTestSupport::ClipTest
{
protected:
    void SetUp() override
    {
        ClipTest::SetUp();
        AnimatorScriptTestSupport::StartAnimationScripting();
        m_Controller = static_cast<AnimatorController*>(
            Object::CreateByFactory(&g_AnimatorControllerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Controller);
        m_A = NamedClip("A");
        m_B = NamedClip("B");
        m_X = NamedClip("X");
        for (AnimationClip* clip : {m_A, m_B, m_A})
            m_Controller->GetAnimationClips().push_back(clip->GetInstanceID());
    }
    void TearDown() override
    {
        // By id: a test may have destroyed what it made.
        for (int32_t id : m_Made)
        {
            if (Object* object = Object::FindByInstanceID(id))
                DestroyObjectNow(object);
        }
        DestroyObjectNow(m_Controller);
        ClipTest::TearDown();
    }
    AnimationClip* NamedClip(const char* name)
    {
        AnimationClip* clip = AnimationClipTestSupport::NewClip();
        clip->SetName(name);
        return clip;
    }
    template<class... Objects>
    ScriptingObjectPtr Call(const char* method, Objects... objects)
    {
        return AnimatorScriptTestSupport::CallScriptObject("OverrideControllerNatives", method, int(sizeof...(objects)),
                                                           [&](ManagedArgumentList& list) { (AddArgument(list, objects), ...); });
    }
    ScriptingObjectPtr Wrap(Object* object) { return object != nullptr ? GetManagedWrapper(object) : nullptr; }
    // A script-made override controller of the given controller; its native object is kept for
    // teardown.
    ScriptingObjectPtr Create(Object* controller)
    {
        ScriptingObjectPtr made = Call("Create", Wrap(controller));
        EXPECT_NE(nullptr, made);
        if (made != nullptr && GetScriptingObjectNativePointer(made) != nullptr)
            m_Made.push_back(GetScriptingObjectNativePointer(made)->GetInstanceID());
        return made;
    }
    // The native objects behind a managed clip array, null for null elements.
    static std::vector<Object*> Natives(ScriptingObjectPtr array)
    {
        std::vector<Object*> objects;
        for (size_t i = 0; array != nullptr && i < ScriptingArrayLength(array); ++i)
        {
            ScriptingObjectPtr element = GetScriptingArrayElementRef(array, i);
            objects.push_back(element != nullptr ? GetScriptingObjectNativePointer(element) : nullptr);
        }
        return objects;
    }
    static Object* NativeOf(ScriptingObjectPtr object)
    {
        return object != nullptr ? GetScriptingObjectNativePointer(object) : nullptr;
    }

    AnimatorController* m_Controller = nullptr;
    AnimationClip* m_A = nullptr;
    AnimationClip* m_B = nullptr;
    AnimationClip* m_X = nullptr;
    std::vector<int32_t> m_Made;
};

TEST_F(OverrideControllerScriptTest, AScriptMadeControllerPlaysTheClipsThroughItsPairsMatchedByName)
{
    ScriptingObjectPtr made = Create(m_Controller);
    AnimatorOverrideController* overrides = dynamic_cast<AnimatorOverrideController*>(NativeOf(made));
    ASSERT_NE(nullptr, overrides);
    EXPECT_EQ(221, overrides->GetClassRecord()->classID);
    EXPECT_NE(0, overrides->GetInstanceID());
    EXPECT_EQ(made, GetManagedWrapper(overrides));
    EXPECT_EQ(m_Controller->GetInstanceID(), overrides->GetController());
    EXPECT_EQ(1u, m_Controller->GetUserList().size());
    EXPECT_EQ(Wrap(m_Controller), Call("Controller", made));

    Call("SetByName", made, "A", Wrap(m_X));
    ASSERT_EQ(1u, overrides->GetClips().size());
    EXPECT_EQ(m_A->GetInstanceID(), overrides->GetClips()[0].m_OriginalClip);
    EXPECT_EQ((std::vector<Object*>{m_X, m_B, m_X}), Natives(Call("Effective", made)));
    EXPECT_EQ((std::vector<Object*>{m_A, m_B, m_A}), Natives(Call("Original", made)));
    EXPECT_EQ((std::vector<Object*>{m_X, m_B, m_X}), Natives(Call("Overrides", made)));

    // A clip that is not the controller's but bears a name of its clips selects that clip.
    AnimationClip* namedLikeB = NamedClip("B");
    Call("SetByClip", made, Wrap(namedLikeB), static_cast<ScriptingObjectPtr>(nullptr));
    ASSERT_EQ(2u, overrides->GetClips().size());
    EXPECT_EQ(m_B->GetInstanceID(), overrides->GetClips()[1].m_OriginalClip);
    EXPECT_EQ(0, overrides->GetClips()[1].m_OverrideClip);
    EXPECT_EQ(nullptr, NativeOf(Call("GetByClip", made, Wrap(m_B), false)));
    EXPECT_EQ(m_B, NativeOf(Call("GetByClip", made, Wrap(m_B), true)));
    EXPECT_EQ(m_X, NativeOf(Call("GetByName", made, "A", true)));
    EXPECT_EQ(nullptr, NativeOf(Call("GetByName", made, "Nope", true)));
    EXPECT_EQ((std::vector<Object*>{m_X, nullptr, m_X}), Natives(Call("Overrides", made)));

    // Another override controller is refused by name, and nothing changes.
    ScriptingObjectPtr other = Create(nullptr);
    NativeOf(other)->SetName("Other");
    overrides->SetName("Mine");
    {
        LogCapture log;
        Call("Nest", made, other);
        EXPECT_EQ(1, log.Count("Cannot nest AnimatorOverrideController 'Other' with 'Mine'."));
    }
    EXPECT_EQ(m_Controller->GetInstanceID(), overrides->GetController());
    EXPECT_EQ(nullptr, Call("Controller", other));
    EXPECT_TRUE(Natives(Call("Original", other)).empty());
}

TEST_F(OverrideControllerScriptTest, EveryMemberRefusesAControllerWhoseNativeObjectIsGone)
{
    ScriptingObjectPtr made = Create(m_Controller);
    ASSERT_NE(nullptr, NativeOf(made));
    DestroyObjectNow(NativeOf(made));
    std::string expected;
    for (int i = 0; i < 9; ++i)
        expected += "NullReferenceException: \n";
    const std::string answers = AnimatorScriptTestSupport::CallScript(
        "OverrideControllerNatives", "Refusals", 2, [&](ManagedArgumentList& list) {
            list.AddObject(made);
            list.AddObject(Wrap(m_A));
        });
    EXPECT_EQ(expected, answers);
    EXPECT_EQ(0u, m_Controller->GetUserList().size());
}
} // namespace AnimatorOverrideControllerBindingsTestsDetail

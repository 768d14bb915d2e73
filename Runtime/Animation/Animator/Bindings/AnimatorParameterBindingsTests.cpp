// An Animator's parameters as scripts drive them on the real managed runtime: a name and its hash
// address the same parameter, bool and trigger calls stand in for each other, failures change
// nothing and log nothing, a curve-driven parameter refuses sets, a set reaches every controller
// playable of a graph (the accepting ones change), the damped set and the hash's name.
#include "Runtime/Animation/Animator/Bindings/AnimatorParameterBindings.h"

#include "Runtime/Animation/Animator/ClipBindings/ClipSet.h"
#include "Runtime/Animation/Animator/ClipBindings/ClipSetBindings.h"
#include "Runtime/Animation/Animator/Playables/AnimationMixerPlayables.h"
#include "Runtime/Animation/Animator/Testing/AnimatorScriptRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace AnimatorParameterBindingsTestsDetail
{
using AnimatorScriptRig::Crc;
using AnimatorScriptRig::NonAsciiName;

class AnimatorParameterScriptTest : public AnimatorScriptRig::AnimatorScriptRigTest
{
};

TEST_F(AnimatorParameterScriptTest, ANameAndItsHashAddressTheSameParameterBeyondAsciiToo)
{
    Start();
    LogCapture log;
    for (const char* name : {"Speed", NonAsciiName()})
    {
        EXPECT_EQ("3 4", Call("ByNameAndByHash", 4, [&](ManagedArgumentList& a) {
                      a.AddString(name);
                      a.AddFloat(3.0f);
                      a.AddFloat(4.0f);
                  })) << name;
        float value = 0.0f;
        EXPECT_EQ(kParameterSucceeded, Owned().GetFloat(Crc(name), value)) << name;
        EXPECT_EQ(4.0f, value) << name;
    }
    // Beyond ASCII the UTF-8 form is hashed up to its first NUL; an ASCII name is hashed whole.
    EXPECT_EQ("4", Call("WithTrailingNul", 2, [](ManagedArgumentList& a) { a.AddString(NonAsciiName()); }));
    EXPECT_EQ("0", Call("WithTrailingNul", 2, [](ManagedArgumentList& a) { a.AddString("Speed"); }));
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(AnimatorParameterScriptTest, CallsOfEveryKindAnswerOrFailSilentlyAndBoolsAndTriggersStandInForEachOther)
{
    Start();
    struct Case
    {
        const char* call;
        const char* name;
        uint32_t id;
        float value;
        const char* answer;
    };
    const Case cases[] = {
        {"GetFloat", "Speed", 0, 0.0f, "2.5"},
        {"SetInteger", "Count", 0, 4.0f, "-"},
        {"GetInteger", nullptr, Crc("Count"), 0.0f, "4"},
        // A type mismatch or a missing parameter reads 0 and sets nothing.
        {"GetInteger", "Speed", 0, 0.0f, "0"},
        {"GetFloat", "Count", 0, 0.0f, "0"},
        {"SetFloat", "Count", 0, 9.0f, "-"},
        {"GetInteger", "Count", 0, 0.0f, "4"},
        {"SetFloat", "Nope", 0, 1.0f, "-"},
        {"GetFloat", "Nope", 0, 0.0f, "0"},
        {"GetFloat", nullptr, 123, 0.0f, "0"},
        // The null and the empty name both hash to 0, which no parameter has.
        {"GetFloat", "", 0, 0.0f, "0"},
        {"GetFloat", nullptr, 0, 0.0f, "0"},
        // A trigger set on a bool makes it true, a reset false; a bool set on a trigger sets it.
        {"SetTrigger", "Flag", 0, 0.0f, "-"},
        {"GetBool", nullptr, Crc("Flag"), 0.0f, "True"},
        {"ResetTrigger", nullptr, Crc("Flag"), 0.0f, "-"},
        {"GetBool", "Flag", 0, 0.0f, "False"},
        {"SetBool", "Jump", 0, 1.0f, "-"},
        {"GetBool", "Jump", 0, 0.0f, "True"},
        {"ResetTrigger", "Jump", 0, 0.0f, "-"},
        {"GetBool", nullptr, Crc("Jump"), 0.0f, "False"},
        {"SetBool", nullptr, Crc("Flag"), 2.0f, "-"},
        {"GetBool", "Flag", 0, 0.0f, "True"},
        {"ResetTrigger", "Count", 0, 0.0f, "-"},
        {"IsParameterControlledByCurve", "Speed", 0, 0.0f, "False"},
        {"IsParameterControlledByCurve", "Nope", 0, 0.0f, "False"},
        {"IsParameterControlledByCurve", nullptr, 77, 0.0f, "False"},
    };
    LogCapture log;
    for (const Case& c : cases)
        EXPECT_EQ(c.answer, Parameter(c.call, c.name, c.id, c.value)) << c.call << " " << (c.name != nullptr ? c.name : std::to_string(c.id));
    EXPECT_TRUE(log.Entries().empty()) << "the Animator's parameter calls log nothing";
}

TEST_F(AnimatorParameterScriptTest, ACurveDrivenParameterRefusesSetsAndAnswersTrue)
{
    Start();
    ClipSet* clipSet = m_Controller->GetAnimationSet()->m_ClipSet;
    ASSERT_GE(clipSet->m_ParameterCount, 3u);
    clipSet->m_ParameterMap[2] = 0;
    LogCapture log;
    EXPECT_EQ("-", Parameter("SetBool", "Flag", 0, 1.0f));
    EXPECT_EQ("False", Parameter("GetBool", "Flag", 0));
    EXPECT_EQ("-", Parameter("SetTrigger", nullptr, Crc("Flag")));
    EXPECT_EQ("False", Parameter("GetBool", nullptr, Crc("Flag")));
    EXPECT_EQ("True", Parameter("IsParameterControlledByCurve", "Flag", 0));
    EXPECT_EQ("True", Parameter("IsParameterControlledByCurve", nullptr, Crc("Flag")));
    EXPECT_EQ("False", Parameter("IsParameterControlledByCurve", "Speed", 0));
    EXPECT_TRUE(log.Entries().empty());
    clipSet->m_ParameterMap[2] = -1;
}

TEST_F(AnimatorParameterScriptTest, ASetReachesEveryControllerPlayableAndChangesTheOnesThatAccept)
{
    // A graph of two controller playables under a mixer drives the Animator: the first has "Speed",
    // the second does not, so a set of it is done on one and missing on the other.
    AnimatorControllerPlayable* withSpeed = CreateAnimatorControllerPlayable(m_Controller);
    AnimatorControllerPlayable* without = CreateAnimatorControllerPlayable(NewController("No speed", false));
    Playable* mixer = NewPlayable<AnimationMixerPlayable>();
    ASSERT_TRUE(withSpeed != nullptr && without != nullptr && mixer != nullptr);
    m_Playables = {withSpeed, without, mixer};
    ASSERT_TRUE(AnimationPlayableConnect(withSpeed, mixer, 0, -1));
    ASSERT_TRUE(AnimationPlayableConnect(without, mixer, 0, -1));
    const PlayableRef handle = mixer->GetRef();
    m_Animator->Play(handle.node, handle.version, nullptr);
    ASSERT_EQ(2u, m_Animator->GetControllerPlayables().size());

    EXPECT_EQ(kParameterSucceeded | kParameterDoesNotExist, m_Animator->SetFloat(kSpeed, 1.5f));
    LogCapture log;
    EXPECT_EQ("-", Parameter("SetFloat", "Speed", 0, 3.0f));
    float value = 0.0f;
    EXPECT_EQ(kParameterSucceeded, withSpeed->GetFloat(kSpeed, value));
    EXPECT_EQ(3.0f, value);
    EXPECT_EQ("3", Parameter("GetFloat", nullptr, kSpeed)) << "the first controller playable answers";
    EXPECT_EQ("-", Parameter("SetInteger", "Count", 0, 6.0f));
    int32_t count = 0;
    EXPECT_EQ(kParameterSucceeded, without->GetInteger(kCount, count));
    EXPECT_EQ(6, count);
    EXPECT_TRUE(log.Entries().empty());
    m_Animator->Stop();
}

TEST_F(AnimatorParameterScriptTest, ATreeWithoutControllerPlayablesTakesWritesAsNothingDoneAndAnswersNoRead)
{
    Playable* mixer = NewPlayable<AnimationMixerPlayable>();
    ASSERT_NE(nullptr, mixer);
    m_Playables = {mixer};
    const PlayableRef handle = mixer->GetRef();
    m_Animator->Play(handle.node, handle.version, nullptr);
    ASSERT_TRUE(m_Animator->GetPlayableHandle().IsValid());
    EXPECT_EQ(0, m_Animator->SetFloat(kSpeed, 1.0f));
    EXPECT_EQ(0, m_Animator->SetTrigger(kJump));
    EXPECT_EQ(0, m_Animator->SetFloatDamp(kSpeed, 1.0f, 0.1f, 0.1f));
    float value = 5.0f;
    EXPECT_EQ(kParameterNoControllerPlayable, m_Animator->GetFloat(kSpeed, value));
    EXPECT_EQ(0.0f, value);
    LogCapture log;
    EXPECT_EQ("-", Parameter("SetFloat", "Speed", 0, 3.0f));
    EXPECT_EQ("0", Parameter("GetFloat", "Speed", 0));
    EXPECT_TRUE(log.Entries().empty());
    m_Animator->Stop();
}

TEST_F(AnimatorParameterScriptTest, TheDampedSetIsGatedByTheDampingTimeAndTakesTheStepsSize)
{
    Start();
    struct Case
    {
        float dampTime;
        float deltaTime;
        const char* answer;
    };
    const Case cases[] = {
        {0.1f, 0.1f, "0.5 0.5"},
        // A negative step damps as its size does; no step keeps the current value.
        {0.1f, -0.1f, "0.5 0.5"},
        {0.1f, 0.0f, "0 0"},
        {0.3f, 0.1f, "0.25 0.25"},
        // Without a damping time the target is set as it is.
        {0.0f, 0.1f, "1 1"},
        {-1.0f, 0.0f, "1 1"},
        {std::nanf(""), 0.1f, "1 1"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.answer, Call("Damped", 6, [&](ManagedArgumentList& a) {
                      a.AddString("Speed");
                      a.AddFloat(0.0f);
                      a.AddFloat(1.0f);
                      a.AddFloat(c.dampTime);
                      a.AddFloat(c.deltaTime);
                  })) << c.dampTime << " " << c.deltaTime;
    }
}

TEST_F(AnimatorParameterScriptTest, WithoutAControllerNothingIsSetAndEveryGetterAnswersZero)
{
    LogCapture log;
    EXPECT_EQ("-", Parameter("SetFloat", "Speed", 0, 3.0f));
    EXPECT_EQ("0", Parameter("GetFloat", "Speed", 0));
    EXPECT_EQ("False", Parameter("GetBool", nullptr, kFlag));
    EXPECT_EQ("False", Parameter("IsParameterControlledByCurve", "Speed", 0));
    EXPECT_EQ("0 0", Call("Damped", 6, [&](ManagedArgumentList& a) {
                  a.AddString("Speed");
                  a.AddFloat(0.0f);
                  a.AddFloat(1.0f);
                  a.AddFloat(0.1f);
                  a.AddFloat(0.1f);
              }));
    EXPECT_EQ(kParameterNoControllerPlayable, m_Animator->SetFloatDamp(kSpeed, 1.0f, 0.1f, 0.1f));
    EXPECT_EQ("[]", Call("ResolveHash", 2, [&](ManagedArgumentList& a) { a.AddInt(int32_t(kIdle)); }));
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(AnimatorParameterScriptTest, AHashResolvesToTheControllersNameAndAnUnknownOneToTheEmptyString)
{
    Start();
    EXPECT_EQ("[Idle]", Call("ResolveHash", 2, [&](ManagedArgumentList& a) { a.AddInt(int32_t(kIdle)); }));
    EXPECT_EQ(std::string("[") + NonAsciiName() + "]",
              Call("ResolveHash", 2, [&](ManagedArgumentList& a) { a.AddInt(int32_t(Crc(NonAsciiName()))); }));
    EXPECT_EQ("[]", Call("ResolveHash", 2, [](ManagedArgumentList& a) { a.AddInt(5); }));
}

TEST_F(AnimatorParameterScriptTest, TheReportersFormTheThreeTextsOnlyAndForSingleResultsOnly)
{
    struct Case
    {
        int32_t result;
        const char* byName;
        const char* byHash;
    };
    const Case cases[] = {
        {kParameterTypeMismatch, "Parameter type 'Speed' does not match.", "Parameter type 'Hash -5' does not match."},
        {kParameterDoesNotExist, "Parameter 'Speed' does not exist.", "Parameter 'Hash -5' does not exist."},
        {kParameterIsControlledByCurve, "Parameter 'Speed' is controlled by a curve.", "Parameter 'Hash -5' is controlled by a curve."},
        {0, "", ""},
        {kParameterSucceeded, "", ""},
        {kParameterNotInitialized, "", ""},
        {kParameterNoControllerPlayable, "", ""},
        {kParameterSucceeded | kParameterDoesNotExist, "", ""},
    };
    LogCapture log;
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.byName, m_Animator->ReportParameterError(c.result, "Speed")) << c.result;
        EXPECT_EQ(c.byHash, m_Animator->ReportParameterHashError(c.result, uint32_t(-5))) << c.result;
    }
    EXPECT_TRUE(log.Entries().empty());
}
} // namespace AnimatorParameterBindingsTestsDetail

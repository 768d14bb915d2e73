// Animation events: the sorted list and its notices, the walk of an interval (loops, ends, reverse,
// NaN and zero-length clips), and delivery to real script behaviours under the managed runtime
// (argument kinds, the failure message, the script form both ways, refused immediate destruction),
// and the cache of the animation code's managed classes across a domain reload.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEventConversion.h"
#include "Runtime/Animation/AnimationEventDelivery.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Testing/AnimationClipTestSupport.h"
#include "Runtime/Mono/Behaviour/Testing/BehaviourTestSupport.h"
#include "Runtime/Mono/ScriptClasses/ManagedWrappers.h"
#include "Runtime/Mono/ScriptClasses/ScriptClassRegistry.h"
#include "Runtime/Mono/Testing/DeliveredLogCapture.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using AnimationClipTestSupport::NewClip;

const bool g_AnimationEventGame = (BehaviourTestSupport::Game().folder = "Animation",
                                   BehaviourTestSupport::Game().extraAssemblies = {"AnimationEventScripts.dll"}, true);

AnimationEvent EventAt(float time, const char* name, int32_t value = 0)
{
    AnimationEvent event;
    event.time = time;
    event.functionName.assign(name);
    event.intParameter = value;
    return event;
}

std::vector<std::string> Names(const AnimationClip& clip)
{
    std::vector<std::string> names;
    for (const AnimationEvent& event : clip.GetEvents())
        names.push_back(event.functionName.c_str());
    return names;
}

class AnimationEventListTest : public AnimationClipTestSupport::ClipTest
{
};

TEST_F(AnimationEventListTest, EqualTimesGoBeforeTheEventsAlreadyThereAndNaNSortsLast)
{
    AnimationClip* clip = NewClip();
    clip->AddEvent(EventAt(1.0f, "first"));
    clip->AddEvent(EventAt(0.5f, "half"));
    clip->AddEvent(EventAt(1.0f, "third"));
    EXPECT_EQ((std::vector<std::string>{"half", "third", "first"}), Names(*clip));

    const AnimationEvent events[] = {EventAt(std::nanf(""), "nan"), EventAt(2.0f, "two"), EventAt(0.0f, "zero"),
                                     EventAt(std::nanf(""), "nan2"), EventAt(1.0f, "one")};
    clip->SetEvents(events, 5);
    const std::vector<std::string> sorted = Names(*clip);
    ASSERT_EQ(5u, sorted.size());
    EXPECT_EQ((std::vector<std::string>{"zero", "one", "two"}), std::vector<std::string>(sorted.begin(), sorted.begin() + 3));
    EXPECT_TRUE(std::isnan(clip->GetEvents()[3].time) && std::isnan(clip->GetEvents()[4].time));
    // NaN times never widen the range.
    EXPECT_EQ(std::make_pair(0.0f, 2.0f), clip->AnimationClipGetRange());
}

struct Fired
{
    std::vector<std::string> names;
    static void Record(const AnimationEvent& event, void* userData)
    {
        static_cast<Fired*>(userData)->names.push_back(event.functionName.c_str());
    }
};

std::vector<std::string> Walk(const dynamic_array<AnimationEvent>& events, float length, bool looping, float from,
                              float to, bool reverse)
{
    Fired fired;
    ForEachFiredAnimationEvent(events, length, looping, from, to, reverse, &Fired::Record, &fired);
    return fired.names;
}

TEST_F(AnimationEventListTest, TheWalkFiresEachEndOncePerPass)
{
    AnimationClip* clip = NewClip();
    const AnimationEvent events[] = {EventAt(0.5f, "a"), EventAt(0.95f, "b"), EventAt(1.0f, "c"),
                                     EventAt(std::nanf(""), "nan")};
    clip->SetEvents(events, 4);
    const dynamic_array<AnimationEvent>& list = clip->GetEvents();
    struct Case
    {
        const char* name;
        float length;
        bool looping;
        float from, to;
        bool reverse;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // Three passes: b and c at 0.95 and 1.0, then a, b, c at 1.5, 1.95 and 2.0; a at 2.5 lies past the end.
        {"loop from 0.9 to 2.2", 1.0f, true, 0.9f, 2.2f, false, {"b", "c", "a", "b", "c"}},
        {"forward (0.5, 1.0]", 1.0f, false, 0.5f, 1.0f, false, {"b", "c"}},
        {"backward [0.5, 1.0)", 1.0f, false, 1.0f, 0.5f, true, {"b", "a"}},
        {"reverse with to > from", 1.0f, false, 0.2f, 0.9f, true, {}},
        {"equal ends", 1.0f, true, 0.5f, 0.5f, false, {}},
        {"looping clip of length 0 takes one pass", 0.0f, true, 0.0f, 5.0f, false, {"a", "b", "c"}},
        {"not looping past the end", 1.0f, false, 0.9f, 2.2f, false, {"b", "c"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Walk(list, c.length, c.looping, c.from, c.to, c.reverse));
    }
}

// ---------------------------------------------------------------------------------------------
// Delivery under the managed runtime

ScriptingClassPtr EventScriptClass(const char* name)
{
    return ScriptingFindClass("AnimationEventScripts.dll", "ZanthTests", name);
}

MonoBehaviour* AddEventBehaviour(GameObject& gameObject, const char* className)
{
    ScriptingClassPtr klass = EventScriptClass(className);
    EXPECT_NE(nullptr, klass) << className;
    return klass != nullptr ? BehaviourTestSupport::AddBehaviourOfClass(gameObject, klass) : nullptr;
}

class AnimationEventDeliveryTest : public BehaviourTestSupport::BehaviourTest
{
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        m_GameObject = MakeGameObject("Animated");
        m_Receiver = AddEventBehaviour(*m_GameObject, "EventReceiver");
        ASSERT_NE(nullptr, m_Receiver);
    }
    void TearDown() override
    {
        while (!AnimationClipTestSupport::LiveClips().empty())
            AnimationClipTestSupport::DestroyClip(AnimationClipTestSupport::LiveClips().back());
        BehaviourTest::TearDown();
    }
    bool Send(AnimationEvent event, const void* stateInfo = nullptr, const void* clipInfo = nullptr)
    {
        return SendAnimationEvent(event, *m_Receiver, nullptr, stateInfo, clipInfo);
    }

    GameObject* m_GameObject = nullptr;
    MonoBehaviour* m_Receiver = nullptr;
};

TEST_F(AnimationEventDeliveryTest, EachParameterKindGetsItsValue)
{
    struct Case
    {
        const char* method;
        const char* expected;
    };
    const Case cases[] = {
        {"NoArgument", "NoArgument"},   {"TakesFloat", "float 0.25"},  {"TakesInt", "int 7"},
        {"TakesString", "string text"}, {"TakesEnum", "enum 7"},       {"TakesGameObject", "object null"},
        {"TakesEvent", "event TakesEvent source 0 int 7 data text"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        AnimationEvent event = EventAt(0.0f, c.method, 7);
        event.floatParameter = 0.25f;
        event.data.assign("text");
        EXPECT_TRUE(Send(event));
        EXPECT_EQ(std::vector<std::string>{c.expected}, TakeJournal());
    }
    // An object parameter names the referenced game object.
    AnimationEvent withObject = EventAt(0.0f, "TakesGameObject");
    withObject.objectReferenceParameter = m_GameObject->GetInstanceID();
    Send(withObject);
    EXPECT_EQ(std::vector<std::string>{"object GameObject"}, TakeJournal());
}

TEST_F(AnimationEventDeliveryTest, AnAnimatorEventSeesSourceTwo)
{
    const int32_t stateInfo[9] = {};
    const int32_t clipInfo[2] = {0, 0};
    Send(EventAt(0.0f, "TakesEvent", 3), stateInfo, clipInfo);
    EXPECT_EQ(std::vector<std::string>{"event TakesEvent source 2 int 3 data "}, TakeJournal());
}

// A legacy state's record starts with its managed-wrapper handle: the state becomes one managed
// object, the same on every event it fires.
TEST_F(AnimationEventDeliveryTest, ALegacyStateSeesSourceOneAndItsOneManagedState)
{
    struct FakeStateRecord
    {
        TrackedManagedRecord tracked;
        float weight = 1.0f;
    } record;
    AnimationState* state = reinterpret_cast<AnimationState*>(&record);
    AnimationEvent event = EventAt(0.0f, "TakesLegacyEvent");
    EXPECT_TRUE(SendAnimationEvent(event, *m_Receiver, state, nullptr, nullptr));
    EXPECT_TRUE(SendAnimationEvent(event, *m_Receiver, state, nullptr, nullptr));
    EXPECT_TRUE(SendAnimationEvent(event, *m_Receiver, nullptr, nullptr, nullptr));
    EXPECT_EQ((std::vector<std::string>{"legacy True state new", "legacy True state same", "legacy False state null"}),
              TakeJournal());
    EXPECT_NE(0u, record.tracked.handle);
    ReleaseTrackedManagedWrapper(&record.tracked);
}

TEST_F(AnimationEventDeliveryTest, UnsupportedParametersLogOncePerBehaviourAndTheOthersAreStillCalled)
{
    ASSERT_NE(nullptr, AddEventBehaviour(*m_GameObject, "SecondReceiver"));
    LogCapture log;
    Send(EventAt(0.0f, "TakesTwo"));
    Send(EventAt(0.0f, "TakesDouble"));
    EXPECT_TRUE(TakeJournal().empty());
    const std::string prefix = "Failed to call AnimationEvent ";
    const std::string rest =
        ".\nThe function must have either 0 or 1 parameters and the parameter can only be: string, float, int, enum, "
        "Object and AnimationEvent.";
    EXPECT_EQ(1, log.Count(prefix + "TakesTwo of class EventReceiver" + rest));
    EXPECT_EQ(1, log.Count(prefix + "TakesTwo of class SecondReceiver" + rest));
    EXPECT_EQ(1, log.Count(prefix + "TakesDouble of class EventReceiver" + rest));
    // Both behaviours hear a name both have.
    Send(EventAt(0.0f, "NoArgument"));
    EXPECT_EQ((std::vector<std::string>{"NoArgument", "second NoArgument"}), TakeJournal());
}

TEST_F(AnimationEventDeliveryTest, AnInactiveGameObjectHearsNothingAndAThrowingHandlerStopsNobody)
{
    {
        DeliveredLogCapture log;
        Send(EventAt(0.0f, "Throws"));
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_NE(std::string::npos, log.Entries()[0].messageAndStackTrace.find("from the handler"));
        EXPECT_EQ(m_Receiver->GetInstanceID(), log.Entries()[0].instanceID);
    }
    Send(EventAt(0.0f, "NoArgument"));
    EXPECT_EQ(std::vector<std::string>{"NoArgument"}, TakeJournal());
    m_GameObject->SetActive(false);
    EXPECT_FALSE(Send(EventAt(0.0f, "NoArgument")));
    EXPECT_TRUE(TakeJournal().empty());
}

TEST_F(AnimationEventDeliveryTest, ImmediateDestructionIsRefusedInsideAHandlerAndTheFlagComesBack)
{
    MonoBehaviour* receiver = m_Receiver;
    int32_t flagInside = 0;
    BehaviourTestSupport::SignalHandler() = [receiver, &flagInside](const std::string&) {
        flagInside = GetGlobalFlag();
        DestroyObjectWithRules(receiver, false);
    };
    LogCapture log;
    const int32_t before = GetGlobalFlag();
    Send(EventAt(0.0f, "DestroysItself"));
    EXPECT_EQ(std::vector<std::string>{"after destroy"}, TakeJournal());
    EXPECT_EQ(kRestrictedDuringCallbacks, flagInside & kRestrictedDuringCallbacks);
    EXPECT_EQ(before, GetGlobalFlag());
    EXPECT_EQ(receiver, Object::FindByInstanceID(receiver->GetInstanceID()));
    EXPECT_EQ(1, log.Count("Destroying components immediately is not permitted during physics trigger/contact, "
                           "animation event callbacks or OnValidate. You must use Destroy instead."));
}

TEST_F(AnimationEventDeliveryTest, FiringAClipDeliversItsEventsInOrderToTheBehaviours)
{
    AnimationClip* clip = NewClip();
    const AnimationEvent events[] = {EventAt(0.5f, "TakesInt", 1), EventAt(1.0f, "TakesInt", 2)};
    clip->SetEvents(events, 2);
    AnimationClipTestSupport::InstallMuscleClip(*clip, 0.0f, 1.0f, true);
    clip->FireAnimationEvents(0.9f, 2.2f, *m_Receiver, nullptr, nullptr, false);
    EXPECT_EQ((std::vector<std::string>{"int 2", "int 1", "int 2"}), TakeJournal());
}

TEST_F(AnimationEventDeliveryTest, TheScriptFormCarriesEveryStoredField)
{
    AnimationEvent event = EventAt(1.5f, "Name", 9);
    event.data.assign("payload");
    event.floatParameter = 0.75f;
    event.messageOptions = 1;
    event.objectReferenceParameter = m_GameObject->GetInstanceID();
    ScriptingObjectPtr managed = AnimationEventToManaged(event);
    ASSERT_NE(nullptr, managed);
    ScriptingObjectPtr described = BehaviourTestSupport::CallManagedMethod(
        EventScriptClass("EventFactory"), nullptr, "Describe", 1,
        [managed](ManagedArgumentList& arguments) { arguments.AddObject(managed); }, nullptr);
    EXPECT_EQ("1.5 Name 9 payload 0.75 1 GameObject", ScriptingStringToUtf8(described));

    ScriptingObjectPtr made = BehaviourTestSupport::CallManagedMethod(
        EventScriptClass("EventFactory"), nullptr, "Make", 4,
        [](ManagedArgumentList& arguments) {
            arguments.AddFloat(2.0f);
            arguments.AddString("Back");
            arguments.AddInt(4);
            arguments.AddString("data");
        },
        nullptr);
    AnimationEvent back;
    AnimationEventFromManaged(made, back);
    EXPECT_EQ(2.0f, back.time);
    EXPECT_STREQ("Back", back.functionName.c_str());
    EXPECT_STREQ("data", back.data.c_str());
    EXPECT_EQ(4, back.intParameter);
    EXPECT_EQ(0.25f, back.floatParameter);
    EXPECT_EQ(1, back.messageOptions);
    EXPECT_EQ(0, back.objectReferenceParameter);
    EXPECT_EQ(nullptr, back.stateSender);
}

// ---------------------------------------------------------------------------------------------
// The managed-class cache

ScriptingClassPtr HideHumanBoneAndAnimationState(const std::string& assembly, const std::string& classNamespace,
                                                 const std::string& name)
{
    if (assembly == "ZanthEngine.dll" && classNamespace == "ZanthEngine" && (name == "HumanBone" || name == "AnimationState"))
        return nullptr;
    return FindClassInLoadedAssembly(assembly, classNamespace, name);
}

TEST_F(AnimationEventDeliveryTest, TheClassCacheIsBuiltOnceAndRebuiltAfterTheDomainGoesDown)
{
    FreeAnimationScriptingClasses();
    const int initBefore = GetScriptingInitCallbackCount();
    AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    ASSERT_NE(nullptr, classes);
    EXPECT_EQ(LookupManagedClass("ZanthEngine.dll", "ZanthEngine", "AnimationEvent"), classes->animationEvent);
    EXPECT_NE(nullptr, classes->animationState);
    EXPECT_NE(nullptr, classes->customAnimationPlayable);
    EXPECT_NE(nullptr, classes->skeletonBone);
    EXPECT_EQ(classes, GetAnimationScriptingClasses());
    EXPECT_EQ(initBefore + 1, GetScriptingInitCallbackCount());

    CommonScriptingClasses common = {};
    ClearCommonScriptingClasses(common);
    SetupCommonScriptingClasses(common);
    AnimationScriptingClasses* rebuilt = GetAnimationScriptingClasses();
    ASSERT_NE(nullptr, rebuilt);
    EXPECT_NE(nullptr, rebuilt->animationEvent);
    EXPECT_EQ(initBefore + 1, GetScriptingInitCallbackCount());
}

// A query after the table was freed registers its build with the domain once more, so the next
// domain load runs the build twice: the second run refills the table it finds.
TEST_F(AnimationEventDeliveryTest, ASecondBuildRefillsTheTableItFinds)
{
    AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    ASSERT_NE(nullptr, classes);
    classes->animationEvent = nullptr;
    BuildAnimationScriptingClasses();
    EXPECT_EQ(classes, GetAnimationScriptingClasses());
    EXPECT_EQ(LookupManagedClass("ZanthEngine.dll", "ZanthEngine", "AnimationEvent"), classes->animationEvent);
}

TEST_F(AnimationEventDeliveryTest, AMissingCheckedClassIsReportedAndAMissingLookedUpClassIsNot)
{
    FreeAnimationScriptingClasses();
    SetScriptingClassFinder(&HideHumanBoneAndAnimationState);
    LogCapture log;
    BuildAnimationScriptingClasses();
    SetScriptingClassFinder(nullptr);
    AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
    EXPECT_EQ(nullptr, classes->humanBone);
    EXPECT_EQ(nullptr, classes->animationState);
    EXPECT_NE(nullptr, classes->skeletonBone);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Unable to find type [ZanthEngine.dll]ZanthEngine.HumanBone", log.Entries()[0].message);
    FreeAnimationScriptingClasses();
}
} // namespace

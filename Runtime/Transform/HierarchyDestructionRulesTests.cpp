#include "Runtime/BaseClasses/DestructionRules.h"

#include "Runtime/BaseClasses/BehaviourUpdateManager.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/Testing/ComponentClassTestFixtures.h"
#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace GameObjectTestFixtures;
using namespace ObjectTestFixtures;
using namespace ComponentClassTestFixtures;

namespace
{
double g_DestructionTestClock = 0.0;
double ReadDestructionTestClock()
{
    return g_DestructionTestClock;
}

bool IsAlive(int32_t instanceID)
{
    return GetInstanceIDMap()->Find(instanceID) != nullptr;
}

// A time manager on a clock of the test's own and a delayed-call manager, in their slots.
class DelayedDestructionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_DestructionTestClock = 10.0;
        m_PreviousTime = GetGlobalManager(kTimeManagerSlot);
        m_PreviousCalls = GetGlobalManager(kDelayedCallManagerSlot);
        m_Time = static_cast<TimeManager*>(
            Object::CreateByFactory(&g_TimeManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Calls = static_cast<DelayedCallManager*>(
            Object::CreateByFactory(&g_DelayedCallManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        ASSERT_NE(nullptr, m_Time);
        ASSERT_NE(nullptr, m_Calls);
        m_Time->Reset();
        m_Time->SetRealClock(&ReadDestructionTestClock);
        m_Time->ResetTime(true);
        SetGlobalManager(kTimeManagerSlot, m_Time);
        SetGlobalManager(kDelayedCallManagerSlot, m_Calls);
        // Frames of 0.1 seconds.
        m_Time->SetCaptureFramerate(10);
        for (int i = 0; i < 3; ++i)
            NextFrame();
    }

    // One frame as the player loop runs it: the frame clock advances, then the fixed steps catch up.
    void NextFrame()
    {
        m_Time->Update();
        for (int step = 0; step < 100 && m_Time->StepFixedTime(); ++step)
        {
        }
    }

    void TearDown() override
    {
        SetGlobalManager(kTimeManagerSlot, m_PreviousTime);
        SetGlobalManager(kDelayedCallManagerSlot, m_PreviousCalls);
        DestroyObjectNow(m_Calls);
        DestroyObjectNow(m_Time);
    }

    // A game object with two components; their ids in order, the game object's last.
    std::vector<int32_t> NewPopulatedGameObject(TestGameObject*& gameObject)
    {
        gameObject = NewGameObject("Doomed", true);
        MeshFilterProbe* first = NewRegisteredObject<MeshFilterProbe>();
        LODGroupProbe* second = NewRegisteredObject<LODGroupProbe>();
        gameObject->AddComponentInternal(*first);
        gameObject->AddComponentInternal(*second);
        return {first->GetInstanceID(), second->GetInstanceID(), gameObject->GetInstanceID()};
    }

    MessageTableScope m_Messages;
    Object* m_PreviousTime = nullptr;
    Object* m_PreviousCalls = nullptr;
    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
};

TEST_F(DelayedDestructionTest, TheGameObjectAndItsComponentsGoOnceTheDelayHasPassed)
{
    TestGameObject* gameObject = nullptr;
    const std::vector<int32_t> ids = NewPopulatedGameObject(gameObject);
    // Fixed-step and frame passes count from the earlier of the two clocks.
    const double due = std::min(m_Time->GetFixedTime(), m_Time->GetDynamicTimeHolder().currentTime) + 0.25;
    ScheduleObjectDestruction(gameObject, 0.25f);
    EXPECT_EQ(1u, m_Calls->GetCallCount());
    for (int32_t id : ids)
        EXPECT_TRUE(IsAlive(id));

    // The early pass never runs it; the frame pass runs it at the first frame 0.25 s later.
    int frames = 0;
    while (IsAlive(ids.back()) && frames < 10)
    {
        NextFrame();
        ++frames;
        m_Calls->Update(DelayedCallEarlyPass);
        ASSERT_TRUE(IsAlive(ids.back())) << frames;
        m_Calls->Update(DelayedCallFramePass);
        if (IsAlive(ids.back()))
        {
            EXPECT_LT(m_Time->GetCurTime(), due) << frames;
        }
    }
    EXPECT_GT(frames, 1);
    EXPECT_GE(m_Time->GetCurTime(), due);
    EXPECT_LT(m_Time->GetCurTime(), due + 0.1 + 1e-9);
    for (int32_t id : ids)
        EXPECT_FALSE(IsAlive(id)) << id;
    EXPECT_EQ(0u, m_Calls->GetCallCount());
}

TEST_F(DelayedDestructionTest, ADueDestructionRunsInTheFixedStepPassToo)
{
    TestGameObject* gameObject = nullptr;
    const std::vector<int32_t> ids = NewPopulatedGameObject(gameObject);
    ScheduleObjectDestruction(gameObject, 0.0f);
    NextFrame();
    m_Calls->Update(DelayedCallSceneLoadedPass | DelayedCallEndOfFramePass | DelayedCallEarlyPass);
    EXPECT_TRUE(IsAlive(ids.back()));
    m_Calls->Update(DelayedCallFixedStepPass);
    for (int32_t id : ids)
        EXPECT_FALSE(IsAlive(id)) << id;
}

TEST_F(DelayedDestructionTest, ClearingTheManagerStillDestroysAndAVanishedObjectIsLeftAlone)
{
    TestGameObject* kept = nullptr;
    const std::vector<int32_t> keptIDs = NewPopulatedGameObject(kept);
    TestObject* asset = NewTestObject();
    const int32_t assetID = asset->GetInstanceID();
    ScheduleObjectDestruction(kept, 100.0f);
    ScheduleObjectDestruction(asset, 0.0f);
    ScheduleObjectDestruction(nullptr, 0.0f);
    EXPECT_EQ(3u, m_Calls->GetCallCount());

    // Destroyed meanwhile: the due call finds no object and is dropped; so is the call without one.
    DestroyObjectNow(asset);
    NextFrame();
    m_Calls->Update(DelayedCallFramePass);
    EXPECT_FALSE(IsAlive(assetID));
    EXPECT_EQ(1u, m_Calls->GetCallCount());
    EXPECT_TRUE(IsAlive(keptIDs.back()));

    // Run when cleared.
    m_Calls->ClearAll();
    for (int32_t id : keptIDs)
        EXPECT_FALSE(IsAlive(id)) << id;
    EXPECT_EQ(0u, m_Calls->GetCallCount());
}

TEST(DelayedDestruction, WithoutADelayedCallManagerNothingIsScheduled)
{
    Object* previous = GetGlobalManager(kDelayedCallManagerSlot);
    SetGlobalManager(kDelayedCallManagerSlot, nullptr);
    TestObject* asset = NewTestObject();
    {
        SilencedConsole quiet;
        EntryLog log;
        ScheduleObjectDestruction(asset, 1.0f);
        const std::vector<LoggedEntry> expected = {{"The destruction of an object cannot be scheduled: there is no "
                                                    "DelayedCallManager.",
                                                    kLogModeError, asset->GetInstanceID()}};
        EXPECT_EQ(expected, EntryLog::Entries());
    }
    EXPECT_TRUE(IsAlive(asset->GetInstanceID()));
    // The callback itself destroys with the rules and answers 0.
    const int32_t id = asset->GetInstanceID();
    EXPECT_EQ(0, DelayedDestroyCallback(asset, nullptr));
    EXPECT_FALSE(IsAlive(id));
    SetGlobalManager(kDelayedCallManagerSlot, previous);
}

class DestructionRulesTest : public testing::Test
{
protected:
    MessageTableScope m_Messages;
};

TEST_F(DestructionRulesTest, AComponentIsDeactivatedToldRemovedAndDestroyed)
{
    TestGameObject* gameObject = NewGameObject("Holder", true);
    MeshFilterProbe* doomed = NewRegisteredObject<MeshFilterProbe>();
    MeshRendererProbe* remaining = NewRegisteredObject<MeshRendererProbe>();
    gameObject->AddComponentInternal(*doomed);
    gameObject->AddComponentInternal(*remaining);
    static std::vector<std::string> events;
    events.clear();
    doomed->onDeactivate = [](ProbeComponent& self) {
        events.push_back("deactivate " + std::to_string(self.deactivateModes.back()));
    };
    doomed->onWillDestroy = [](ProbeComponent& self) {
        events.push_back(std::string("will destroy ") + (self.GetGameObject() != nullptr ? "listed" : "unlisted"));
    };
    const int32_t doomedID = doomed->GetInstanceID();
    ReceivedMessages().clear();

    DestroyObjectWithRules(doomed, false);
    EXPECT_EQ((std::vector<std::string>{"deactivate 1", "will destroy listed"}), events);
    EXPECT_FALSE(IsAlive(doomedID));
    ASSERT_EQ(1u, gameObject->GetComponentCount());
    EXPECT_EQ(remaining, gameObject->GetComponentAtIndex(0));
    EXPECT_EQ((std::vector<ProbeComponent*>{remaining}), ReceiversOf(kOnDidRemoveComponent));

    // On an inactive game object the component is only told, then removed.
    gameObject->Deactivate(0);
    events.clear();
    remaining->onDeactivate = [](ProbeComponent&) { events.push_back("deactivate remaining"); };
    remaining->onWillDestroy = [](ProbeComponent&) { events.push_back("will destroy remaining"); };
    const int32_t remainingID = remaining->GetInstanceID();
    DestroyObjectWithRules(remaining, false);
    EXPECT_EQ((std::vector<std::string>{"will destroy remaining"}), events);
    EXPECT_FALSE(IsAlive(remainingID));
    EXPECT_EQ(0u, gameObject->GetComponentCount());

    // A component without a game object and an asset go at once.
    MeshFilterProbe* loose = NewRegisteredObject<MeshFilterProbe>();
    TestObject* asset = NewTestObject();
    const int32_t looseID = loose->GetInstanceID();
    const int32_t assetID = asset->GetInstanceID();
    DestroyObjectWithRules(loose, false);
    DestroyObjectWithRules(asset, false);
    DestroyObjectWithRules(nullptr, false);
    EXPECT_FALSE(IsAlive(looseID));
    EXPECT_FALSE(IsAlive(assetID));
    DestroyAll({gameObject});
}

TEST_F(DestructionRulesTest, AGameObjectIsDeactivatedFlaggedAndFreedComponentsFirst)
{
    static std::vector<std::string> events;
    events.clear();
    SetGameObjectDestroyCallback([](GameObject& gameObject) { events.push_back(std::string("callback ") + gameObject.GetName()); });
    TestGameObject* gameObject = NewGameObject("Doomed", true);
    MeshFilterProbe* first = NewRegisteredObject<MeshFilterProbe>();
    LODGroupProbe* second = NewRegisteredObject<LODGroupProbe>();
    gameObject->AddComponentInternal(*first);
    gameObject->AddComponentInternal(*second);
    first->tag = "first";
    second->tag = "second";
    gameObject->tag = "game object";
    for (ProbeComponent* probe : {static_cast<ProbeComponent*>(first), static_cast<ProbeComponent*>(second)})
    {
        probe->onDeactivate = [](ProbeComponent& self) {
            events.push_back("deactivate " + std::to_string(self.deactivateModes.back()) + " " +
                             (self.GetGameObject()->IsBeingDestroyed() ? "flagged" : "unflagged"));
        };
        probe->onWillDestroy = [](ProbeComponent& self) {
            events.push_back(std::string("will destroy ") + (self.GetGameObject()->IsBeingDestroyed() ? "flagged" : "unflagged"));
        };
    }
    DestructionOrder().clear();
    const std::vector<int32_t> ids = {first->GetInstanceID(), second->GetInstanceID(), gameObject->GetInstanceID()};
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    ASSERT_EQ(&gameObject->GetActiveListNode(), lists->untagged.next);

    DestroyObjectWithRules(gameObject, false);
    SetGameObjectDestroyCallback(nullptr);
    EXPECT_EQ((std::vector<std::string>{"deactivate 2 unflagged", "deactivate 2 unflagged", "callback Doomed",
                                        "will destroy flagged", "will destroy flagged"}),
              events);
    EXPECT_EQ((std::vector<std::string>{"first", "second", "game object"}), DestructionOrder());
    for (int32_t id : ids)
        EXPECT_FALSE(IsAlive(id)) << id;
    EXPECT_EQ(&lists->untagged, lists->untagged.next);
}

// Stands in for an asset bundle: only its class record matters.
class FakeAssetBundle : public NamedObject
{
public:
    FakeAssetBundle(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_AssetBundleClassRecord; }
};

TEST_F(DestructionRulesTest, RefusedDestructionsAreLoggedWithTheObjectAndChangeNothing)
{
    SilencedConsole quiet;
    TestGameObject* gameObject = NewGameObject("Holder", true);
    // Real transforms, listed without their after-load: the refusals must not reach them.
    Transform* transform = TransformTestFixtures::NewTransform();
    RectTransform* rectTransform = TransformTestFixtures::NewObject<RectTransform>();
    rectTransform->ResetToDefaults();
    MeshFilterProbe* protectedComponent = NewRegisteredObject<MeshFilterProbe>();
    MeshFilterProbe* plain = NewRegisteredObject<MeshFilterProbe>();
    gameObject->AppendComponentPair(*transform);
    gameObject->AppendComponentPair(*rectTransform);
    for (Component* component : std::initializer_list<Component*>{protectedComponent, plain})
        gameObject->AddComponentInternal(*component);
    protectedComponent->SetHideFlags(64);
    FakeAssetBundle* bundle = NewRegisteredObject<FakeAssetBundle>();

    // The dependency check refuses the Transform first, in its own words; skipping the checks leaves
    // the refusal that also covers RectTransform.
    const std::string transformDependencyText =
        "Can't destroy Transform component of 'Holder'. If you want to destroy the game object, please call 'Destroy' "
        "on the game object instead. Destroying the transform component is not allowed.";
    const std::string transformText =
        "Can't destroy Transform component of 'Holder'. If you want to destroy the game object, please call 'Destroy' "
        "on the game object instead. Destroying the Transform component is not allowed.";
    const std::string rectTransformText =
        "Can't destroy RectTransform component of 'Holder'. If you want to destroy the game object, please call "
        "'Destroy' on the game object instead. Destroying the RectTransform component is not allowed.";
    struct Case
    {
        Object* object;
        int32_t restriction;
        LoggedEntry entry;
        bool skipDependencyChecks = false;
    };
    const Case cases[] = {
        {transform, 0, {transformDependencyText, kLogModeError, transform->GetInstanceID()}},
        {transform, 0, {transformText, kLogModeError, transform->GetInstanceID()}, true},
        {rectTransform, 0, {rectTransformText, kLogModeError, rectTransform->GetInstanceID()}},
        {protectedComponent, 0,
         {"Destroying object \"Holder\" is not allowed at this time.", kLogModeError, protectedComponent->GetInstanceID()}},
        {bundle, 0,
         {"Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle.",
          kLogModeError, bundle->GetInstanceID()}},
        {plain, kRestrictedDuringCallbacks,
         {"Destroying components immediately is not permitted during physics trigger/contact, animation event "
          "callbacks or OnValidate. You must use Destroy instead.",
          kLogModeError, plain->GetInstanceID()}},
        {gameObject, kRestrictedDuringCallbacks,
         {"Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event "
          "callbacks or OnValidate. You must use Destroy instead.",
          kLogModeError, gameObject->GetInstanceID()}},
    };
    for (const Case& c : cases)
    {
        const int32_t previousFlags = SwapGlobalFlag(c.restriction);
        const int32_t id = c.object->GetInstanceID();
        {
            EntryLog log;
            DestroyObjectWithRules(c.object, c.skipDependencyChecks);
            EXPECT_EQ(std::vector<LoggedEntry>{c.entry}, EntryLog::Entries());
        }
        SwapGlobalFlag(previousFlags);
        EXPECT_TRUE(IsAlive(id));
    }
    EXPECT_EQ(4u, gameObject->GetComponentCount());
    EXPECT_TRUE(gameObject->IsActive());
    protectedComponent->SetHideFlags(0);
    DestroyAll({transform, rectTransform, protectedComponent, plain, bundle, gameObject});
}

TEST_F(DestructionRulesTest, DestructionFromInsideAPassOrADestructionIsRefused)
{
    SilencedConsole quiet;
    TestGameObject* gameObject = NewGameObject("Holder", true);
    MeshFilterProbe* first = NewRegisteredObject<MeshFilterProbe>();
    MeshFilterProbe* second = NewRegisteredObject<MeshFilterProbe>();
    gameObject->AddComponentInternal(*first);
    gameObject->AddComponentInternal(*second);
    const int32_t gameObjectID = gameObject->GetInstanceID();
    const int32_t secondID = second->GetInstanceID();

    // From a deactivation hook of a pass over the game object.
    first->onDeactivate = [second](ProbeComponent&) { DestroyObjectWithRules(second, false); };
    {
        EntryLog log;
        gameObject->Deactivate(0);
        const std::vector<LoggedEntry> expected = {
            {"Cannot destroy Component while GameObject is being activated or deactivated.", kLogModeError, gameObjectID}};
        EXPECT_EQ(expected, EntryLog::Entries());
    }
    EXPECT_TRUE(IsAlive(secondID));
    first->onDeactivate = nullptr;

    // From a being-destroyed hook: the game object is already flagged.
    gameObject->FlagBeingDestroyed();
    {
        EntryLog log;
        DestroyObjectWithRules(second, false);
        DestroyObjectWithRules(gameObject, false);
        const std::vector<LoggedEntry> expected = {
            {"Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.",
             kLogModeError, 0},
            {"Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.",
             kLogModeError, 0}};
        EXPECT_EQ(expected, EntryLog::Entries());
    }
    EXPECT_TRUE(IsAlive(secondID));
    EXPECT_TRUE(IsAlive(gameObjectID));
    DestroyAll({first, second, gameObject});
}

class DependencyDestructionTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureStandInClassesRegistered(); }

    template<class Probe>
    Probe* Attach(GameObject& gameObject)
    {
        Probe* probe = NewRegisteredObject<Probe>();
        gameObject.AddComponentInternal(*probe);
        return probe;
    }

    MessageTableScope m_Messages;
};

TEST_F(DependencyDestructionTest, AComponentAnotherRequiresStaysUnlessASecondOneIsThere)
{
    SilencedConsole quiet;
    TestGameObject* gameObject = NewGameObject("Door", true);
    RigidbodyProbe* body = Attach<RigidbodyProbe>(*gameObject);
    HingeJointProbe* hinge = Attach<HingeJointProbe>(*gameObject);
    {
        EntryLog log;
        DestroyObjectWithRules(body, false);
        EXPECT_EQ(std::vector<LoggedEntry>(
                      {{"Can't remove Rigidbody because HingeJoint depends on it", kLogModeError, body->GetInstanceID()}}),
                  EntryLog::Entries());
    }
    EXPECT_EQ(2u, gameObject->GetComponentCount());

    // The checks can be skipped.
    RigidbodyProbe* second = Attach<RigidbodyProbe>(*gameObject);
    const int32_t secondID = second->GetInstanceID();
    DestroyObjectWithRules(second, true);
    EXPECT_FALSE(IsAlive(secondID));

    // With a second Rigidbody the first one may go.
    RigidbodyProbe* spare = Attach<RigidbodyProbe>(*gameObject);
    const int32_t bodyID = body->GetInstanceID();
    {
        EntryLog log;
        DestroyObjectWithRules(body, false);
        EXPECT_TRUE(EntryLog::Entries().empty());
    }
    EXPECT_FALSE(IsAlive(bodyID));
    EXPECT_EQ(hinge, gameObject->GetComponentAtIndex(0));
    EXPECT_EQ(spare, gameObject->GetComponentAtIndex(1));
    DestroyAll({hinge, spare, gameObject});
}

TEST_F(DependencyDestructionTest, DependenciesCompareExactClassIds)
{
    // The filter requires AudioBehaviour, not AudioSource: the source may be destroyed.
    TestGameObject* gameObject = NewGameObject("Speaker", true);
    AudioSourceProbe* source = Attach<AudioSourceProbe>(*gameObject);
    AudioLowPassFilterProbe* filter = Attach<AudioLowPassFilterProbe>(*gameObject);
    const int32_t sourceID = source->GetInstanceID();
    EntryLog log;
    DestroyObjectWithRules(source, false);
    EXPECT_TRUE(EntryLog::Entries().empty());
    EXPECT_FALSE(IsAlive(sourceID));
    DestroyAll({filter, gameObject});
}

// Records, for every destructor of the batch test, how many of the watched objects the table
// still holds and whether the object mutex was held.
class BatchProbe : public MeshFilterProbe
{
public:
    BatchProbe(MemoryLabel label, ObjectCreationMode mode) : MeshFilterProbe(label, mode) {}
    ~BatchProbe() override
    {
        int registered = 0;
        for (int32_t id : Watched())
            registered += IsAlive(id) ? 1 : 0;
        StillRegistered().push_back(registered);
        MutexHeld().push_back(GetObjectMutex().IsLocked());
        // A destructor may destroy another object: the batch no longer holds the mutex.
        if (companion != nullptr)
            DestroyObjectNow(companion);
    }
    static std::vector<int32_t>& Watched()
    {
        static std::vector<int32_t> ids;
        return ids;
    }
    static std::vector<int>& StillRegistered()
    {
        static std::vector<int> counts;
        return counts;
    }
    static std::vector<bool>& MutexHeld()
    {
        static std::vector<bool> held;
        return held;
    }
    Object* companion = nullptr;
};

TEST_F(DependencyDestructionTest, ThreeHundredObjectsAreFreedInBatchesOf256And44WithoutTheMutex)
{
    TestGameObject* gameObject = NewGameObject("Crowd", true);
    BatchProbe::Watched().clear();
    BatchProbe::StillRegistered().clear();
    BatchProbe::MutexHeld().clear();
    TestObject* companion = NewTestObject();
    const int32_t companionID = companion->GetInstanceID();
    for (int i = 0; i < 299; ++i)
    {
        BatchProbe* probe = NewRegisteredObject<BatchProbe>();
        gameObject->AppendComponentPair(*probe);
        BatchProbe::Watched().push_back(probe->GetInstanceID());
    }
    BatchProbe::Watched().push_back(gameObject->GetInstanceID());
    static_cast<BatchProbe*>(gameObject->GetComponentAtIndex(0))->companion = companion;

    DestroyObjectWithRules(gameObject, false);

    // The first 256 destructors run after their batch left the table, while the other 44 objects
    // are still registered; the last 43 probes run with nothing left (the game object is the 300th).
    std::vector<int> expected(256, 44);
    expected.insert(expected.end(), 43, 0);
    EXPECT_EQ(expected, BatchProbe::StillRegistered());
    EXPECT_EQ(std::vector<bool>(299, false), BatchProbe::MutexHeld());
    EXPECT_FALSE(IsAlive(companionID));
}

// A game object whose activation state the hierarchy tests set.
class HierarchyGameObject : public TestGameObject
{
public:
    HierarchyGameObject(MemoryLabel label, ObjectCreationMode mode) : TestGameObject(label, mode) {}
    void SetActivationState(uint32_t state) { m_ActivationState = state; }
};

class HierarchyDestructionTest : public testing::Test
{
protected:
    // A game object named and tagged `name` with a Transform and one tagged probe, linked under parent.
    HierarchyGameObject* Node(const char* name, HierarchyGameObject* parent)
    {
        HierarchyGameObject* gameObject = NewRegisteredObject<HierarchyGameObject>();
        gameObject->ResetToDefaults();
        gameObject->SetName(name);
        gameObject->tag = name;
        Transform* transform = TransformTestFixtures::NewTransform();
        gameObject->AppendComponentPair(*transform);
        MeshFilterProbe* probe = NewRegisteredObject<MeshFilterProbe>();
        probe->tag = std::string(name) + " probe";
        gameObject->AppendComponentPair(*probe);
        if (parent != nullptr)
            TransformTestFixtures::Link(*static_cast<Transform*>(parent->GetTransformComponent()), *transform);
        return gameObject;
    }

    MessageTableScope m_Messages;
};

TEST_F(HierarchyDestructionTest, ChildrenAreFreedBeforeTheirParentsAndComponentsBeforeTheirGameObject)
{
    HierarchyGameObject* root = Node("Root", nullptr);
    HierarchyGameObject* a = Node("A", root);
    Node("A1", a);
    HierarchyGameObject* b = Node("B", root);
    Node("B1", b);
    static std::vector<std::string> flagged;
    flagged.clear();
    SetGameObjectDestroyCallback([](GameObject& gameObject) { flagged.push_back(gameObject.GetName()); });
    DestructionOrder().clear();

    DestroyObjectWithRules(root, false);
    SetGameObjectDestroyCallback(nullptr);

    // Flagged parents first, freed children first.
    EXPECT_EQ(std::vector<std::string>({"Root", "A", "A1", "B", "B1"}), flagged);
    EXPECT_EQ(std::vector<std::string>({"A1 probe", "A1", "A probe", "A", "B1 probe", "B1", "B probe", "B",
                                        "Root probe", "Root"}),
              DestructionOrder());
}

TEST_F(HierarchyDestructionTest, AChildLeavesItsParentAndAParentBeingActivatedRefuses)
{
    SilencedConsole quiet;
    HierarchyGameObject* root = Node("Root", nullptr);
    HierarchyGameObject* child = Node("Child", root);
    Transform* rootTransform = static_cast<Transform*>(root->GetTransformComponent());

    root->SetActivationState(kActivatingChildren);
    {
        EntryLog log;
        DestroyObjectWithRules(child, false);
        EXPECT_EQ(std::vector<LoggedEntry>({{"Cannot destroy GameObject while it's parent is being activated or "
                                             "deactivated.",
                                             kLogModeError, child->GetInstanceID()}}),
                  EntryLog::Entries());
    }
    root->SetActivationState(kActivationStateIdle);
    ASSERT_EQ(1u, rootTransform->GetChildrenCount());

    DestructionOrder().clear();
    DestroyObjectWithRules(child, false);
    EXPECT_EQ(0u, rootTransform->GetChildrenCount());
    EXPECT_EQ(std::vector<std::string>({"Child probe", "Child"}), DestructionOrder());
    DestroyObjectWithRules(root, false);
}

TEST_F(HierarchyDestructionTest, AChildInsideAnActivationPassSurvivesWithItsSubtree)
{
    SilencedConsole quiet;
    HierarchyGameObject* root = Node("Root", nullptr);
    HierarchyGameObject* busy = Node("Busy", root);
    HierarchyGameObject* grandchild = Node("Grandchild", busy);
    busy->SetActivationState(kDeactivatingComponents);
    const int32_t busyID = busy->GetInstanceID();
    const int32_t grandchildID = grandchild->GetInstanceID();
    DestructionOrder().clear();
    {
        EntryLog log;
        DestroyObjectWithRules(root, false);
        // Once when counting, once when filling the batch.
        const LoggedEntry refusal = {"Cannot destroy GameObject while it is being activated or deactivated.",
                                     kLogModeError, busyID};
        EXPECT_EQ(std::vector<LoggedEntry>({refusal, refusal}), EntryLog::Entries());
    }
    EXPECT_EQ(std::vector<std::string>({"Root probe", "Root"}), DestructionOrder());
    EXPECT_TRUE(IsAlive(busyID));
    EXPECT_TRUE(IsAlive(grandchildID));
    EXPECT_FALSE(grandchild->IsBeingDestroyed());

    busy->SetActivationState(kActivationStateIdle);
    // The survivor's transform still names the freed parent: detach it before destroying it.
    TransformTestAccess::Father(*static_cast<Transform*>(busy->GetTransformComponent())) = nullptr;
    DestroyObjectWithRules(busy, false);
    EXPECT_FALSE(IsAlive(grandchildID));
}

}

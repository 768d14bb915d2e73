// Network views: defaults, groups, scope and initial-state bookkeeping, ids and owners, the
// manager's lists and lookups, the stored form; the state updates the manager accepts and drops,
// and the state the update sends at the send rate.
#include "Runtime/Networking/NetworkView.h"

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Modules/Hooks/ModuleInterfaces.h"
#include "Runtime/Networking/NetworkMessages.h"
#include "Runtime/Networking/Testing/NetworkTestSupport.h"
#include "Runtime/Networking/Testing/NetworkTestValues.h"
#include "Runtime/Networking/ValuePacker.h"
#include "Runtime/Serialize/Persistent/ObjectMemorySerialization.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace NetworkTestSupport;

namespace
{
double g_ViewTestClock = 0.0;

double ReadViewTestClock()
{
    return g_ViewTestClock;
}

std::vector<NetworkView*> ListedViews(const NetworkViewList& list)
{
    std::vector<NetworkView*> views;
    for (const NetworkViewLink* link = list.First(); link != list.End(); link = link->next)
        views.push_back(link->view);
    return views;
}

// A state message as the owner sends it: 27, the time, the identifier, the view id, then the
// transform's values (delta against nothing for an initial state, plain otherwise).
std::vector<uint8_t> TransformStateMessage(uint8_t identifier, const NetworkViewID& id, Vector3f position, bool delta)
{
    RakNetKit::BitStream stream;
    stream.Write(static_cast<uint8_t>(RakNetKit::ID_TIMESTAMP));
    stream.Write(static_cast<uint64_t>(2500));
    stream.Write(identifier);
    id.Write(stream);
    ValuePacker packer;
    dynamic_array<uint8_t> state(kMemTest);
    if (delta)
        packer.Init(&stream, &state, nullptr, 0, false);
    else
        packer.InitPlain(&stream, false);
    Quaternionf rotation(0, 0, 0, 1);
    Vector3f scale(1, 1, 1);
    packer.SerializeVector3(position, 0.00001f);
    packer.SerializeQuaternion(rotation, 0.0001f);
    packer.SerializeVector3(scale, 0.00001f);
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

// An Animation component as views classify it (class 111 over Behaviour); the animation module is
// not in this program, so a fake module answers for its states. The record is not registered: it
// takes Behaviour's place in the type tree, which is all the lookups of the observed need.
ClassRecord g_AnimationStandInRecord = {&g_BehaviourClassRecord, nullptr, "Animation", "", 111, 32,
                                        kClassRecordUnnumbered, 0, false, false, false, false, false};
typedef GameObjectTestFixtures::ProbeOf<&g_AnimationStandInRecord> AnimationProbe;

class FakeAnimationModule : public AnimationInterface
{
public:
    int GetAnimationStateCount(Component&) override { return static_cast<int>(states.size()); }
    void GetAnimationStates(Component&, AnimationStateNetworkRecord* records, int count) override
    {
        for (int i = 0; i < count; ++i)
            records[i] = states[static_cast<size_t>(i)];
    }
    void SetAnimationStates(Component&, const AnimationStateNetworkRecord* records, int count) override
    {
        applied.assign(records, records + count);
    }

    std::vector<AnimationStateNetworkRecord> states;
    std::vector<AnimationStateNetworkRecord> applied;
};

class NetworkViewTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousTime = GetGlobalManagerOrNull(kTimeManagerSlot);
        m_Time = static_cast<TimeManager*>(
            Object::CreateByFactory(&g_TimeManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
        m_Time->Reset();
        m_Time->AfterLoad(kAfterLoadCreatedByCode);
        g_ViewTestClock = 10.0;
        m_Time->SetRealClock(&ReadViewTestClock);
        m_Time->ResetTime(true);
        SetGlobalManager(kTimeManagerSlot, m_Time);
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectWithRules(gameObject, false);
        SetGlobalManager(kTimeManagerSlot, m_PreviousTime);
        DestroyObjectNow(m_Time);
    }

    NetworkManager& Manager() { return *m_Scope.manager; }
    FakePeer& Peer() { return *m_Scope.peer; }

    NetworkView* NewView(const NetworkViewID& id, int32_t mode = kSyncReliableDelta, int32_t group = 0)
    {
        NetworkView* view = NewNetworkView(id, mode, group);
        m_GameObjects.push_back(view->GetGameObject());
        return view;
    }
    Transform& TransformOf(NetworkView& view)
    {
        return *static_cast<Transform*>(view.GetGameObject()->GetTransformComponent());
    }
    void Deliver(const std::vector<uint8_t>& bytes, const RakNetKit::SystemAddress& sender)
    {
        Peer().Queue(bytes, sender);
        Manager().NetworkUpdate();
    }
    void StartServerWith(std::initializer_list<RakNetKit::SystemAddress> clients)
    {
        ASSERT_EQ(0, Manager().InitializeServer(4, 25000, false));
        for (const RakNetKit::SystemAddress& client : clients)
            Deliver(MessageBytes().U8(kJoinRequest).I32(1).Done(), client);
        Peer().sent.clear();
        m_Log.Clear();
    }
    void BecomeClient()
    {
        ASSERT_EQ(0, Manager().ConnectToSingleIP("127.0.0.1", 25000, 0, ""));
        Deliver({RakNetKit::ID_CONNECTION_REQUEST_ACCEPTED}, m_Server);
        Deliver(MessageBytes().U8(kPlayerInitialization).U32(1).U32(0).U32(1).U32(50).U32(1).U32(1).Done(), m_Server);
        ASSERT_TRUE(Manager().IsClient());
        m_Log.Clear();
    }
    static std::string Text(const char* format, const char* a, int b)
    {
        char text[512];
        snprintf(text, sizeof(text), format, a, b);
        return text;
    }
    // The identifiers of the state messages sent to each address, in order.
    std::vector<int> StateIdentifiersTo(const RakNetKit::SystemAddress& target) const
    {
        std::vector<int> identifiers;
        for (const FakePeer::Sent& sent : m_Scope.peer->SentTo(target))
        {
            if (sent.bytes.size() > 9 && sent.bytes[0] == RakNetKit::ID_TIMESTAMP)
                identifiers.push_back(sent.bytes[9]);
        }
        return identifiers;
    }

    ScriptMessageScope m_Messages;
    ManagerScope m_Scope;
    LogCapture m_Log;
    TimeManager* m_Time = nullptr;
    Object* m_PreviousTime = nullptr;
    std::vector<GameObject*> m_GameObjects;
    const RakNetKit::SystemAddress m_Server = Address("127.0.0.1", 25000);
    const RakNetKit::SystemAddress m_ClientA = Address("127.0.0.1", 31001);
    const RakNetKit::SystemAddress m_ClientB = Address("127.0.0.1", 31002);
};

TEST_F(NetworkViewTest, ANewViewSynchronisesItsTransformReliablyInGroupZero)
{
    NetworkView* view = static_cast<NetworkView*>(
        Object::CreateByFactory(&g_NetworkViewClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    EXPECT_EQ(kSyncReliableDelta, view->GetStateSynchronization());
    EXPECT_EQ(0, view->GetGroup());
    EXPECT_EQ(NetworkViewID(), view->GetViewID());
    EXPECT_EQ(0u, view->GetOwnerAddress().address);
    EXPECT_EQ(nullptr, view->GetObserved());
    DestroyObjectNow(view);

    NetworkView* attached = NewView(TestSceneID(1, 0));
    EXPECT_EQ(&TransformOf(*attached), attached->GetObserved());
}

// The class initialisation marks class 148 in the class registry.
TEST_F(NetworkViewTest, TheClassInitialisationMarksItsClassInTheRegistry)
{
    const ClassRecord* record = FindClassByID(148);
    ASSERT_NE(nullptr, record);
    EXPECT_STREQ("NetworkView", record->className);
    g_NetworkViewClassRecord.thirdFlag = false;
    ASSERT_FALSE(record->thirdFlag);
    NetworkView::InitializeClass();
    EXPECT_TRUE(record->thirdFlag);
}

TEST_F(NetworkViewTest, GroupsOutsideZeroToThirtyOneAreRefused)
{
    NetworkView* view = NewView(TestSceneID(1, 0), kSyncReliableDelta, 7);
    for (int group : {32, -1})
    {
        m_Log.Clear();
        view->SetGroup(group);
        EXPECT_EQ(7, view->GetGroup()) << group;
        EXPECT_EQ(1, m_Log.Count(NetworkMessages::kGroupOutOfRange)) << group;
    }
    view->SetGroup(31);
    EXPECT_EQ(31, view->GetGroup());
}

TEST_F(NetworkViewTest, ScopeFollowsThePlayersScopeSlots)
{
    // Unsynchronised, so that no state is sent to the joining player.
    NetworkView* view = NewView(TestSceneID(1, 0), kSyncOff);
    EXPECT_FALSE(view->SetScope(5, false));
    EXPECT_TRUE(LoggedAs(m_Log, "Player index 5 not found when setting scope in network view SceneID: 1 Level Prefix: 0",
                         kLogModeError, view->GetInstanceID()));

    // A slot beyond the set grows it; the slots between stay out of scope.
    view->SetScopeSlot(3, true);
    EXPECT_EQ(4u, view->GetScope().Size());
    EXPECT_FALSE(view->GetScope().Get(1));
    EXPECT_TRUE(view->GetScope().Get(3));

    // A joining player's slot is in scope and not yet served.
    StartServerWith({m_ClientA});
    EXPECT_TRUE(view->GetScope().Get(0));
    EXPECT_FALSE(view->GetInitialStateSent().Get(0));
    EXPECT_TRUE(view->SetScope(1, false));
    EXPECT_FALSE(view->GetScope().Get(0));
}

TEST_F(NetworkViewTest, TheOwnerComesFromTheIdsBatch)
{
    StartServerWith({m_ClientA});
    // Batch 1 is the client's; batch 0 the server's.
    NetworkView* clients = NewView(TestAllocatedID(60));
    EXPECT_EQ(m_ClientA, clients->GetOwnerAddress());
    NetworkView* own = NewView(TestAllocatedID(7));
    EXPECT_EQ(Peer().internal, own->GetOwnerAddress());
    NetworkView* nobodys = NewView(TestAllocatedID(5000));
    EXPECT_EQ(RakNetKit::UNASSIGNED_SYSTEM_ADDRESS, nobodys->GetOwnerAddress());
}

TEST_F(NetworkViewTest, OnAClientAViewItDoesNotOwnHasNoOwnerAddress)
{
    BecomeClient();
    NetworkView* view = NewView(TestAllocatedID(60));
    view->SetViewID(TestAllocatedID(120));
    EXPECT_EQ(0u, view->GetOwnerAddress().address);
    view->SetViewID(TestAllocatedID(55));
    EXPECT_EQ(Peer().internal, view->GetOwnerAddress());
}

TEST_F(NetworkViewTest, TheListsFollowTheModeAtTheMomentOfEnabling)
{
    NetworkView* off = NewView(TestSceneID(1, 0), kSyncOff);
    NetworkView* on = NewView(TestSceneID(2, 0));
    EXPECT_EQ(std::vector<NetworkView*>({on}), ListedViews(Manager().GetSynchronizedViews()));
    EXPECT_EQ(std::vector<NetworkView*>({off}), ListedViews(Manager().GetUnsynchronizedViews()));
    EXPECT_EQ(std::vector<NetworkView*>({off, on}), ListedViews(Manager().GetAllViews()));

    off->SetStateSynchronization(kSyncReliableDelta);
    EXPECT_EQ(std::vector<NetworkView*>({off}), ListedViews(Manager().GetUnsynchronizedViews()));
    off->SetEnabled(false);
    EXPECT_TRUE(Manager().GetUnsynchronizedViews().Empty());
    EXPECT_EQ(2u, Manager().GetAllViews().Count());
    off->SetEnabled(true);
    EXPECT_EQ(std::vector<NetworkView*>({on, off}), ListedViews(Manager().GetSynchronizedViews()));
}

TEST_F(NetworkViewTest, LookupsFindTheFirstEnabledViewOfAnIdAndFollowChangedIds)
{
    NetworkView* first = NewView(TestSceneID(4, 0), kSyncOff);
    NetworkView* second = NewView(TestSceneID(4, 0));
    NetworkView* third = NewView(TestSceneID(4, 0));
    // The synchronised list comes first.
    EXPECT_EQ(second, Manager().FindView(TestSceneID(4, 0)));
    second->SetEnabled(false);
    EXPECT_EQ(third, Manager().FindView(TestSceneID(4, 0)));
    third->SetViewID(TestSceneID(9, 0));
    EXPECT_EQ(first, Manager().FindView(TestSceneID(4, 0)));
    EXPECT_EQ(third, Manager().FindView(TestSceneID(9, 0)));
    first->SetEnabled(false);
    m_Log.Clear();
    EXPECT_EQ(nullptr, Manager().FindView(TestSceneID(4, 0)));
    EXPECT_EQ(1, m_Log.Count("View ID SceneID: 4 Level Prefix: 0 not found during lookup. Strange behaviour may occur"));
    // A destroyed view is found no more.
    GameObject* thirds = third->GetGameObject();
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), thirds));
    DestroyObjectWithRules(thirds, false);
    EXPECT_EQ(nullptr, Manager().FindView(TestSceneID(9, 0)));
    EXPECT_EQ(2u, Manager().GetAllViews().Count());
}

TEST_F(NetworkViewTest, LoadedSceneIdsTakeTheLevelPrefix)
{
    Manager().SetLevelPrefix(3);
    NetworkView* scene = NewView(TestSceneID(8, 0));
    EXPECT_EQ(3u, scene->GetViewID().m_LevelPrefix);
    EXPECT_EQ(scene, Manager().FindView(TestSceneID(8, 3)));
    NetworkView* allocated = NewView(TestAllocatedID(8));
    EXPECT_EQ(0u, allocated->GetViewID().m_LevelPrefix);
}

TEST_F(NetworkViewTest, DisconnectingForgetsWhatWasSentAndWhoOwnedWhat)
{
    StartServerWith({m_ClientA});
    NetworkView* view = NewView(TestAllocatedID(60));
    view->SetInitialStateSent(0, true);
    Manager().Disconnect(0, true);
    EXPECT_TRUE(view->GetInitialStateSent().Empty());
    EXPECT_EQ(0u, view->GetOwnerAddress().address);
}

TEST_F(NetworkViewTest, TheStoredFormNamesTheModeTheObservedAndTheId)
{
    NetworkView* view = NewView(TestSceneID(12, 0), kSyncUnreliable);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(*view, tree, kTransferFlagCopyInMemory);
    std::vector<std::string> rows;
    std::function<void(TypeTreeIterator)> flatten = [&](TypeTreeIterator node) {
        rows.push_back(std::string(node.Name()) + " " + node.Type() + " " + std::to_string(node.GetNode().m_MetaFlag));
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
            flatten(child);
    };
    flatten(tree.Root());
    const std::vector<std::string> expected = {
        "Base NetworkView 32768", "m_Enabled UInt8 16641",          "m_StateSynchronization int 0",
        "m_Observed PPtr<Component> 0", "m_FileID int 1",           "m_PathID SInt64 1",
        "m_ViewID NetworkViewID 16", "m_ID unsigned int 16",        "m_Type unsigned int 16",
    };
    EXPECT_EQ(expected, rows);

    dynamic_array<uint8_t> bytes(kMemTest);
    ASSERT_TRUE(WriteObjectToVector(*view, bytes));
    NetworkView* copy = static_cast<NetworkView*>(
        Object::CreateByFactory(&g_NetworkViewClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_TRUE(ReadObjectFromVector(*copy, bytes));
    EXPECT_EQ(kSyncUnreliable, copy->GetStateSynchronization());
    EXPECT_EQ(view->GetObservedInstanceID(), copy->GetObservedInstanceID());
    EXPECT_EQ(12u, copy->GetViewID().m_ID);
    EXPECT_TRUE(copy->GetViewID().IsSceneID());
    DestroyObjectNow(copy);
}

// What the manager does with arriving state updates.
TEST_F(NetworkViewTest, AServerAppliesUpdatesOfGroupsItReceivesFromThatPlayer)
{
    Manager().SetDebugLevel(1);
    NetworkView* view = NewView(TestAllocatedID(60), kSyncReliableDelta, 3);
    StartServerWith({m_ClientA});
    Deliver(TransformStateMessage(kStateInitial, TestAllocatedID(60), Vector3f(1, 2, 3), true), m_ClientA);
    EXPECT_EQ(Vector3f(1, 2, 3), TransformOf(*view).GetLocalPosition());
    EXPECT_TRUE(view->HasReceivedInitialState());

    Manager().SetReceivingEnabled(1, 3, false);
    Deliver(TransformStateMessage(kStateInitial, TestAllocatedID(60), Vector3f(5, 5, 5), true), m_ClientA);
    EXPECT_EQ(Vector3f(1, 2, 3), TransformOf(*view).GetLocalPosition());
    EXPECT_TRUE(LoggedAs(m_Log, Text(NetworkMessages::kStateChannelDisabledFormat, "AllocatedID: 60", 3), kLogModeLog,
                         view->GetInstanceID()));
}

TEST_F(NetworkViewTest, ADeltaViewIgnoresUpdatesBeforeItsInitialState)
{
    NetworkView* view = NewView(TestAllocatedID(60));
    StartServerWith({m_ClientA});
    Deliver(TransformStateMessage(kStateUpdate, TestAllocatedID(60), Vector3f(4, 4, 4), false), m_ClientA);
    EXPECT_EQ(Vector3f(0, 0, 0), TransformOf(*view).GetLocalPosition());
    EXPECT_TRUE(LoggedAs(m_Log, "Received state update for view ID AllocatedID: 60 but no initial state has ever been sent. "
                         "Ignoring message.\n",
                         kLogModeError));
    // An unreliable view applies whatever comes.
    NetworkView* unreliable = NewView(TestAllocatedID(61), kSyncUnreliable);
    Deliver(TransformStateMessage(kStateUpdate, TestAllocatedID(61), Vector3f(4, 4, 4), false), m_ClientA);
    EXPECT_EQ(Vector3f(4, 4, 4), TransformOf(*unreliable).GetLocalPosition());
}

TEST_F(NetworkViewTest, AClientDropsUpdatesForItsOwnViewsAndFromAnyoneButItsServer)
{
    BecomeClient();
    NetworkView* own = NewView(TestAllocatedID(55), kSyncUnreliable);
    Deliver(TransformStateMessage(kStateUpdate, TestAllocatedID(55), Vector3f(1, 1, 1), false), m_Server);
    EXPECT_EQ(Vector3f(0, 0, 0), TransformOf(*own).GetLocalPosition());
    EXPECT_TRUE(LoggedAs(m_Log, NetworkMessages::kOwnStateReceived, kLogModeError));

    NetworkView* servers = NewView(TestSceneID(2, 0), kSyncUnreliable);
    Deliver(TransformStateMessage(kStateUpdate, TestSceneID(2, 0), Vector3f(2, 2, 2), false), m_Server);
    EXPECT_EQ(Vector3f(2, 2, 2), TransformOf(*servers).GetLocalPosition());

    // With the proxy in use only the proxy may bring the server's state.
    Manager().SetUseProxy(true);
    Manager().SetProxyAddress(ServiceAddressAt(10746));
    Deliver(TransformStateMessage(kStateUpdate, TestSceneID(2, 0), Vector3f(3, 3, 3), false), m_Server);
    EXPECT_EQ(Vector3f(2, 2, 2), TransformOf(*servers).GetLocalPosition());
    EXPECT_TRUE(LoggedAs(m_Log, "State update was received from someone else than the server. Packet was ignored. Sender was "
                         "127.0.0.1:25000",
                         kLogModeError));
}

// What the update sends.
TEST_F(NetworkViewTest, StateGoesOutAtTheSendRateInitialStatesFirst)
{
    NetworkView* view = NewView(TestAllocatedID(7));
    ASSERT_EQ(0, Manager().InitializeServer(4, 25000, false));
    Manager().NetworkUpdate();
    // No player yet: nothing is sent.
    EXPECT_TRUE(Peer().sent.empty());
    // The first frame with a player sends, the last send time starting at -1.
    Deliver(MessageBytes().U8(kJoinRequest).I32(1).Done(), m_ClientA);
    EXPECT_EQ(std::vector<int>({kStateInitial}), StateIdentifiersTo(m_ClientA));
    // A still transform sends nothing, and within 1/15 s nothing is even written.
    g_ViewTestClock += 0.1;
    Manager().NetworkUpdate();
    TransformOf(*view).SetLocalPosition(Vector3f(1, 0, 0));
    g_ViewTestClock += 0.05;
    Manager().NetworkUpdate();
    EXPECT_EQ(std::vector<int>({kStateInitial}), StateIdentifiersTo(m_ClientA));
    g_ViewTestClock += 0.02;
    // A second player gets its initial state while the first gets the update, in one send.
    Deliver(MessageBytes().U8(kJoinRequest).I32(1).Done(), m_ClientB);
    EXPECT_EQ(std::vector<int>({kStateInitial, kStateUpdate}), StateIdentifiersTo(m_ClientA));
    EXPECT_EQ(std::vector<int>({kStateInitial}), StateIdentifiersTo(m_ClientB));
    for (const FakePeer::Sent& sent : Peer().sent)
    {
        if (sent.bytes[0] == RakNetKit::ID_TIMESTAMP)
        {
            EXPECT_EQ(RakNetKit::RELIABLE_ORDERED, sent.reliability);
        }
    }

    // A stopped queue still sends.
    Manager().SetMessageQueueRunning(false);
    TransformOf(*view).SetLocalPosition(Vector3f(2, 0, 0));
    g_ViewTestClock += 0.1;
    Manager().NetworkUpdate();
    EXPECT_EQ(std::vector<int>({kStateInitial, kStateUpdate, kStateUpdate}), StateIdentifiersTo(m_ClientA));
}

TEST_F(NetworkViewTest, UnreliableViewsSendEveryTickAndDisabledGroupsNothing)
{
    NewView(TestAllocatedID(7), kSyncUnreliable);
    NewView(TestAllocatedID(8), kSyncReliableDelta, 2);
    ASSERT_EQ(0, Manager().InitializeServer(4, 25000, false));
    Manager().SetSendingGlobal(2, false);
    Deliver(MessageBytes().U8(kJoinRequest).I32(1).Done(), m_ClientA);
    for (int tick = 0; tick < 2; ++tick)
    {
        g_ViewTestClock += 0.1;
        Manager().NetworkUpdate();
    }
    EXPECT_EQ(std::vector<int>({kStateInitial, kStateUpdate, kStateUpdate}), StateIdentifiersTo(m_ClientA));
    const std::vector<FakePeer::Sent> sent = Peer().SentTo(m_ClientA);
    EXPECT_EQ(RakNetKit::UNRELIABLE_SEQUENCED, sent.back().reliability);
}

TEST_F(NetworkViewTest, AClientSendsOnlyTheStateOfItsOwnViews)
{
    BecomeClient();
    NewView(TestAllocatedID(55), kSyncUnreliable);
    NewView(TestSceneID(3, 0), kSyncUnreliable);
    Peer().sent.clear();
    g_ViewTestClock += 0.1;
    Manager().NetworkUpdate();
    const std::vector<FakePeer::Sent> sent = Peer().SentTo(m_Server);
    ASSERT_EQ(1u, sent.size());
    RakNetKit::BitStream stream(sent[0].bytes.data(), static_cast<uint32_t>(sent[0].bytes.size()), false);
    stream.IgnoreBytes(10);
    NetworkViewID id;
    ASSERT_TRUE(id.Read(stream));
    EXPECT_EQ(TestAllocatedID(55), id);
}

TEST_F(NetworkViewTest, AnimationStatesTravelWithTheirEnabledFlagWeightAndTime)
{
    FakeAnimationModule module;
    AnimationInterface* previous = GetAnimationInterface();
    SetAnimationInterface(&module);
    NetworkView* view = NewView(TestAllocatedID(40), kSyncUnreliable);
    g_AnimationStandInRecord.runtimeTypeIndex = g_BehaviourClassRecord.runtimeTypeIndex;
    AnimationProbe* animation = GameObjectTestFixtures::NewRegisteredObject<AnimationProbe>();
    view->SetObserved(animation);

    module.states = {{1, 0.5f, 2.0f}, {0, 1.0f, 3.0f}};
    RakNetKit::BitStream message;
    EXPECT_TRUE(view->WriteStateMessage(message, nullptr, nullptr, 0, kStateInitial));

    // The receiving side starts from states of its own, so only what arrived can make them match.
    module.states = {{0, 9.0f, 9.0f}, {1, 9.0f, 9.0f}};
    uint8_t timestampID = 0;
    uint64_t time = 0;
    uint8_t messageID = 0;
    NetworkViewID id;
    ASSERT_TRUE(message.Read(timestampID) && message.Read(time) && message.Read(messageID) && id.Read(message));
    NetworkMessageInfo info;
    view->ApplyStateMessage(message, info, messageID);
    ASSERT_EQ(2u, module.applied.size());
    EXPECT_EQ(1, module.applied[0].enabled);
    EXPECT_EQ(0.5f, module.applied[0].weight);
    EXPECT_EQ(2.0f, module.applied[0].time);
    EXPECT_EQ(0, module.applied[1].enabled);
    EXPECT_EQ(1.0f, module.applied[1].weight);
    EXPECT_EQ(3.0f, module.applied[1].time);

    view->SetObserved(nullptr);
    DestroyObjectNow(animation);
    SetAnimationInterface(previous);
}
} // namespace

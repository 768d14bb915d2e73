#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"

#include "Runtime/BaseClasses/DestructionRules.h"

#include "Tools/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace GameObjectTestFixtures;
using namespace ObjectTestFixtures;

namespace
{
const char* const kLayerRangeError =
    "A game object can only be in one layer. The layer needs to be in the range [0...31]";

class GameObjectTest : public testing::Test
{
protected:
    MessageTableScope m_Messages;
};

// The game objects on one active list, walked from the head.
std::vector<GameObject*> ActiveListMembers(const ActiveGameObjectNode& head)
{
    std::vector<GameObject*> members;
    for (const ActiveGameObjectNode* node = head.next; node != &head; node = node->next)
        members.push_back(node->owner);
    return members;
}

TEST(GameObjectLayout, HostSizesFollowTheStoredFieldsWithTheHostsWordSize)
{
    // The stored 72 bytes are EditorExtension (24), the pair array (4 words), 16 bytes of layer, tag,
    // flags, activation state and interest, the name (one word) and the list node (three words).
    EXPECT_EQ(72, g_GameObjectClassRecord.size);
    EXPECT_EQ(sizeof(EditorExtension) + sizeof(dynamic_array<ComponentPair>) + 16 + sizeof(InternedString) +
                  3 * sizeof(void*),
              sizeof(GameObject));
    // Component: EditorExtension plus the game-object pointer (24 + 4 stored).
    EXPECT_EQ(28, g_ComponentClassRecord.size);
    EXPECT_EQ(sizeof(EditorExtension) + sizeof(void*), sizeof(Component));
    // A pair is a 32-bit type index and a pointer (8 stored bytes on the 32-bit layout).
    EXPECT_EQ(2 * sizeof(void*), sizeof(ComponentPair));
}

TEST_F(GameObjectTest, FactoryMakesAnEmptyInactiveUnnamedGameObject)
{
    Object* made = Object::CreateByFactory(&g_GameObjectClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    ASSERT_NE(nullptr, made);
    EXPECT_STREQ("GameObject", made->GetClassName());
    ASSERT_TRUE(made->IsDerivedFrom(g_GameObjectClassRecord));
    GameObject* gameObject = static_cast<GameObject*>(made);
    gameObject->ResetToDefaults();
    EXPECT_EQ(0u, gameObject->GetComponentCount());
    EXPECT_EQ(0u, gameObject->GetLayer());
    EXPECT_EQ(0, gameObject->GetTag());
    EXPECT_FALSE(gameObject->IsSelfActive());
    EXPECT_FALSE(gameObject->IsActive());
    EXPECT_EQ(0u, gameObject->GetMessageInterest());
    EXPECT_EQ(0u, gameObject->GetActivationState());
    EXPECT_STREQ("", gameObject->GetName());
    EXPECT_FALSE(gameObject->GetActiveListNode().IsLinked());
    EXPECT_EQ(gameObject, gameObject->GetActiveListNode().owner);
    EXPECT_FALSE(gameObject->GetIsStatic());
    gameObject->SetIsStatic(true);
    EXPECT_FALSE(gameObject->GetIsStatic());
    EXPECT_FALSE(gameObject->IsStaticBatchable());

    Object* component = Object::CreateByFactory(&g_ComponentClassRecord, 0, kMemBaseObject, kCreateAndRegister);
    ASSERT_NE(nullptr, component);
    EXPECT_STREQ("Component", component->GetClassName());
    EXPECT_EQ(nullptr, static_cast<Component*>(component)->GetGameObject());
    DestroyAll({component, made});
}

TEST_F(GameObjectTest, SetLayerRefusesLayersFromThirtyTwoUp)
{
    SilencedConsole quiet;
    struct Case
    {
        uint32_t layer;
        bool accepted;
    };
    const Case cases[] = {{31, true}, {32, false}, {0, true}, {0xFFFFFFFFu, false}, {7, true}, {33, false}};
    TestGameObject* gameObject = NewGameObject();
    MeshFilterProbe* probe = NewRegisteredObject<MeshFilterProbe>();
    gameObject->AddComponentInternal(*probe);
    uint32_t expectedLayer = 0;
    for (const Case& c : cases)
    {
        ReceivedMessages().clear();
        LogCapture capture;
        gameObject->SetLayer(c.layer);
        if (c.accepted)
            expectedLayer = c.layer;
        EXPECT_EQ(expectedLayer, gameObject->GetLayer()) << c.layer;
        EXPECT_EQ(c.accepted ? 0 : 1, capture.Count(kLayerRangeError)) << c.layer;
        EXPECT_EQ(c.accepted ? 1u : 0u, ReceiversOf(kOnLayersChanged).size()) << c.layer;
        for (const CapturedLogEntry& entry : capture.Entries())
            EXPECT_EQ(kLogModeError, entry.mode);
    }
    EXPECT_EQ(1u, gameObject->GetComponentCount());
    DestroyAll({probe, gameObject});
}

TEST_F(GameObjectTest, SetTagMovesAnActiveGameObjectToTheTailOfTheTaggedList)
{
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    ASSERT_NE(nullptr, lists);
    TestGameObject* first = NewGameObject("first", true);
    TestGameObject* second = NewGameObject("second", true);
    TestGameObject* tagged = NewGameObject("tagged", true);
    TestGameObject* inactive = NewGameObject("inactive", false);
    tagged->SetTag(3);
    EXPECT_EQ((std::vector<GameObject*>{first, second}), ActiveListMembers(lists->untagged));
    EXPECT_EQ((std::vector<GameObject*>{tagged}), ActiveListMembers(lists->tagged));

    MeshFilterProbe* probe = NewRegisteredObject<MeshFilterProbe>();
    first->AddComponentInternal(*probe);
    ReceivedMessages().clear();
    first->SetTag(5);
    EXPECT_EQ(5, first->GetTag());
    EXPECT_EQ((std::vector<GameObject*>{second}), ActiveListMembers(lists->untagged));
    EXPECT_EQ((std::vector<GameObject*>{tagged, first}), ActiveListMembers(lists->tagged));
    // The tag change is announced with the layer message.
    EXPECT_EQ((std::vector<ProbeComponent*>{probe}), ReceiversOf(kOnLayersChanged));

    // An inactive game object is on no list, whatever its tag.
    inactive->SetTag(5);
    EXPECT_FALSE(inactive->GetActiveListNode().IsLinked());
    EXPECT_EQ(2u, ActiveListMembers(lists->tagged).size());
    first->SetTag(0);
    EXPECT_EQ((std::vector<GameObject*>{second, first}), ActiveListMembers(lists->untagged));

    DestroyAll({probe, first, second, tagged, inactive});
    // Destroyed game objects leave their lists.
    EXPECT_TRUE(ActiveListMembers(lists->untagged).empty());
    EXPECT_TRUE(ActiveListMembers(lists->tagged).empty());
}

TEST_F(GameObjectTest, AfterLoadRecomputesActivityAndLinksOnlyActiveGameObjects)
{
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    struct ChangedCall
    {
        GameObject* gameObject;
        uintptr_t argument;
    };
    static std::vector<ChangedCall> calls;
    calls.clear();
    SetGameObjectChangedCallback([](GameObject& gameObject, uintptr_t argument) {
        calls.push_back(ChangedCall{&gameObject, argument});
    });

    TestGameObject* gameObject = NewGameObject();
    calls.clear();
    EXPECT_EQ(GameObject::kActiveInHierarchyUnknown, gameObject->GetActiveInHierarchyCache());
    gameObject->SetSelfActiveFlag(true);
    gameObject->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_TRUE(gameObject->IsActive());
    EXPECT_EQ(1, gameObject->GetActiveInHierarchyCache());
    EXPECT_EQ((std::vector<GameObject*>{gameObject}), ActiveListMembers(lists->untagged));
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(gameObject, calls[0].gameObject);
    EXPECT_EQ(3u, calls[0].argument);

    // A mode other than 3 keeps the cached answer.
    gameObject->SetSelfActiveFlag(false);
    gameObject->AfterLoad(kAfterLoadCreatedByCode);
    EXPECT_TRUE(gameObject->IsActive());
    EXPECT_EQ(4u, calls.back().argument);
    gameObject->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_FALSE(gameObject->IsActive());
    EXPECT_TRUE(ActiveListMembers(lists->untagged).empty());

    // A persistent game object is never active in the hierarchy.
    gameObject->SetSelfActiveFlag(true);
    gameObject->SetIsPersistent(true);
    gameObject->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_TRUE(gameObject->IsSelfActive());
    EXPECT_FALSE(gameObject->IsActive());
    EXPECT_FALSE(gameObject->GetActiveListNode().IsLinked());
    gameObject->SetIsPersistent(false);

    SetGameObjectChangedCallback(nullptr);
    DestroyAll({gameObject});
}

TEST_F(GameObjectTest, SetNameStoresTheTextAndTellsTheChangedCallback)
{
    static std::vector<std::string> names;
    names.clear();
    TestGameObject* gameObject = NewGameObject();
    SetGameObjectChangedCallback([](GameObject& changed, uintptr_t argument) {
        names.push_back(std::string(changed.GetName()) + "|" + reinterpret_cast<const char*>(argument));
    });
    gameObject->SetName("Player");
    gameObject->SetName(nullptr);
    gameObject->SetName("Enemy Spawner");
    SetGameObjectChangedCallback(nullptr);
    gameObject->SetName("Quiet");
    EXPECT_EQ((std::vector<std::string>{"Player|Player", "|", "Enemy Spawner|Enemy Spawner"}), names);
    EXPECT_STREQ("Quiet", gameObject->GetName());

    // Components take their name from the game object and rename it.
    MeshFilterProbe* probe = NewRegisteredObject<MeshFilterProbe>();
    EXPECT_STREQ("MeshFilter", probe->GetName());
    probe->SetName("ignored");
    EXPECT_STREQ("MeshFilter", probe->GetName());
    gameObject->AddComponentInternal(*probe);
    EXPECT_STREQ("Quiet", probe->GetName());
    probe->SetName("Renamed");
    EXPECT_STREQ("Renamed", gameObject->GetName());
    DestroyAll({probe, gameObject});
}

TEST_F(GameObjectTest, HideFlagsAreMaskedForTheGameObjectAndPassedAsGivenToComponents)
{
    TestGameObject* gameObject = NewGameObject();
    MeshFilterProbe* first = NewRegisteredObject<MeshFilterProbe>();
    LODGroupProbe* second = NewRegisteredObject<LODGroupProbe>();
    gameObject->AddComponentInternal(*first);
    gameObject->AddComponentInternal(*second);
    gameObject->SetHideFlags(0x85);
    EXPECT_EQ(0x05u, gameObject->GetHideFlags());
    for (ProbeComponent* probe : {static_cast<ProbeComponent*>(first), static_cast<ProbeComponent*>(second)})
    {
        ASSERT_FALSE(probe->receivedHideFlags.empty());
        EXPECT_EQ(0x85u, probe->receivedHideFlags.back());
        EXPECT_EQ(0x05u, probe->GetHideFlags());
    }
    // A component added later gets the game object's own seven bits.
    MeshFilterProbe* late = NewRegisteredObject<MeshFilterProbe>();
    gameObject->AddComponentInternal(*late);
    EXPECT_EQ((std::vector<uint32_t>{0x05u}), late->receivedHideFlags);
    DestroyAll({first, second, late, gameObject});
}

TEST_F(GameObjectTest, AddedComponentsAreLinkedAndWokenWithTheActivityOfTheGameObject)
{
    TestGameObject* inactive = NewGameObject("inactive", false);
    TestGameObject* active = NewGameObject("active", true);
    MeshFilterProbe* toInactive = NewRegisteredObject<MeshFilterProbe>();
    MeshFilterProbe* toActive = NewRegisteredObject<MeshFilterProbe>();
    inactive->AddComponentInternal(*toInactive);
    active->AddComponentInternal(*toActive);
    EXPECT_EQ((std::vector<int32_t>{0}), toInactive->afterLoadModes);
    EXPECT_EQ((std::vector<int32_t>{8}), toActive->afterLoadModes);
    EXPECT_EQ(inactive, toInactive->GetGameObject());
    EXPECT_EQ(active, toActive->GetGameObject());

    // Appending a pair links the component and does nothing else.
    MeshFilterProbe* appended = NewRegisteredObject<MeshFilterProbe>();
    appended->interest = 4;
    active->AppendComponentPair(*appended);
    EXPECT_EQ(active, appended->GetGameObject());
    EXPECT_EQ(1, active->GetComponentIndex(appended));
    EXPECT_TRUE(appended->afterLoadModes.empty());
    EXPECT_TRUE(appended->receivedHideFlags.empty());
    EXPECT_EQ(0u, active->GetMessageInterest());
    DestroyAll({toInactive, toActive, appended, inactive, active});
}

TEST_F(GameObjectTest, MessageInterestIsTheUnionOfTheComponentsAndChangesAreTold)
{
    TestGameObject* gameObject = NewGameObject();
    MeshFilterProbe* a = NewRegisteredObject<MeshFilterProbe>();
    LODGroupProbe* b = NewRegisteredObject<LODGroupProbe>();
    MeshFilterProbe* quiet = NewRegisteredObject<MeshFilterProbe>();
    a->interest = 1;
    b->interest = 8;
    gameObject->AddComponentInternal(*a);
    EXPECT_EQ(1u, gameObject->GetMessageInterest());
    EXPECT_EQ((std::vector<uint32_t>{1}), a->interestChanges);
    gameObject->AddComponentInternal(*b);
    EXPECT_EQ(9u, gameObject->GetMessageInterest());
    EXPECT_EQ((std::vector<uint32_t>{1, 9}), a->interestChanges);
    EXPECT_EQ((std::vector<uint32_t>{9}), b->interestChanges);
    // No change, nothing told.
    gameObject->AddComponentInternal(*quiet);
    EXPECT_EQ((std::vector<uint32_t>{1, 9}), a->interestChanges);
    EXPECT_TRUE(quiet->interestChanges.empty());
    gameObject->RemoveComponentAtIndex(1);
    EXPECT_EQ(1u, gameObject->GetMessageInterest());
    EXPECT_EQ((std::vector<uint32_t>{1, 9, 1}), a->interestChanges);
    EXPECT_EQ((std::vector<uint32_t>{1}), quiet->interestChanges);
    EXPECT_EQ((std::vector<uint32_t>{9}), b->interestChanges);

    // Being destroyed, the interest stays 0 and nobody is told.
    gameObject->FlagBeingDestroyed();
    EXPECT_EQ(1, a->willDestroyCalls);
    EXPECT_EQ(1, quiet->willDestroyCalls);
    EXPECT_EQ(static_cast<uint32_t>(kBeingDestroyed), gameObject->GetActivationState());
    gameObject->AddComponentInternal(*b);
    EXPECT_EQ(0u, gameObject->GetMessageInterest());
    gameObject->RemoveComponentAtIndex(0);
    EXPECT_EQ(0u, gameObject->GetMessageInterest());
    EXPECT_EQ((std::vector<uint32_t>{1, 9, 1}), a->interestChanges);
    EXPECT_EQ((std::vector<uint32_t>{1}), quiet->interestChanges);
    EXPECT_EQ((std::vector<uint32_t>{9}), b->interestChanges);
    DestroyAll({a, b, quiet, gameObject});
}

TEST_F(GameObjectTest, RemovingAComponentTellsOnlyTheRemainingOnesAfterTheLinkIsCleared)
{
    TestGameObject* gameObject = NewGameObject();
    MeshFilterProbe* a = NewRegisteredObject<MeshFilterProbe>();
    MeshRendererProbe* b = NewRegisteredObject<MeshRendererProbe>();
    MeshFilterProbe* c = NewRegisteredObject<MeshFilterProbe>();
    for (Component* component : std::initializer_list<Component*>{a, b, c})
        gameObject->AddComponentInternal(*component);
    ReceivedMessages().clear();
    gameObject->RemoveComponentAtIndex(1);

    EXPECT_EQ(nullptr, b->GetGameObject());
    EXPECT_EQ((std::vector<ProbeComponent*>{a, c}), ReceiversOf(kOnDidRemoveComponent));
    for (const ReceivedMessage& received : ReceivedMessages())
    {
        EXPECT_EQ(&g_ComponentClassRecord, received.type);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(static_cast<Component*>(b)), received.data);
        EXPECT_EQ(nullptr, received.linkOfDataComponent);
    }
    ASSERT_EQ(2u, gameObject->GetComponentCount());
    EXPECT_EQ(a, gameObject->GetComponentAtIndex(0));
    EXPECT_EQ(c, gameObject->GetComponentAtIndex(1));
    // An index past the end changes nothing.
    ReceivedMessages().clear();
    gameObject->RemoveComponentAtIndex(2);
    EXPECT_EQ(2u, gameObject->GetComponentCount());
    EXPECT_TRUE(ReceivedMessages().empty());
    DestroyAll({a, b, c, gameObject});
}

TEST_F(GameObjectTest, DeliveryReReadsTheListAsHandlersAddAndRemoveComponents)
{
    // Three handling components P0, P1, P2 in that order, and P3 waiting outside the list. The
    // handler of one of them (the actor) removes a listed probe or adds P3, once.
    enum Change
    {
        kNothing,
        kRemove,
        kAddWaiting,
    };
    struct Case
    {
        int actor;
        Change change;
        int removed;
        std::vector<int> receivers;
        std::vector<int> listAfter;
    };
    const Case cases[] = {
        {0, kNothing, -1, {0, 1, 2}, {0, 1, 2}},
        // The pair that moves into the removed place is passed over for this delivery.
        {0, kRemove, 0, {0, 2}, {1, 2}},
        {1, kRemove, 0, {0, 1}, {1, 2}},
        // A later component removed before its turn is not reached.
        {0, kRemove, 1, {0, 2}, {0, 2}},
        {1, kRemove, 2, {0, 1}, {0, 1}},
        // A component added during delivery is reached in the same delivery.
        {0, kAddWaiting, -1, {0, 1, 2, 3}, {0, 1, 2, 3}},
        {2, kAddWaiting, -1, {0, 1, 2, 3}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        TestGameObject* gameObject = NewGameObject();
        ProbeComponent* probes[4] = {NewRegisteredObject<MeshFilterProbe>(), NewRegisteredObject<MeshRendererProbe>(),
                                     NewRegisteredObject<MeshFilterProbe>(), NewRegisteredObject<SkinnedMeshRendererProbe>()};
        for (int i = 0; i < 3; ++i)
            gameObject->AddComponentInternal(*probes[i]);
        ProbeComponent* removed = c.removed >= 0 ? probes[c.removed] : nullptr;
        ProbeComponent* waiting = probes[3];
        const Change change = c.change;
        bool fired = false;
        probes[c.actor]->onMessage = [&fired, change, removed, waiting, gameObject](ProbeComponent&) {
            if (fired)
                return;
            fired = true;
            if (change == kRemove)
                gameObject->RemoveComponentAtIndex(static_cast<size_t>(gameObject->GetComponentIndex(removed)));
            else if (change == kAddWaiting)
                gameObject->AddComponentInternal(*waiting);
        };
        ReceivedMessages().clear();
        MessageData data;
        gameObject->DeliverMessage(kOnLayersChanged, data);

        std::vector<ProbeComponent*> expectedReceivers;
        for (int index : c.receivers)
            expectedReceivers.push_back(probes[index]);
        EXPECT_EQ(expectedReceivers, ReceiversOf(kOnLayersChanged)) << c.actor << " " << static_cast<int>(change);
        std::vector<Component*> expectedList;
        for (int index : c.listAfter)
            expectedList.push_back(probes[index]);
        std::vector<Component*> list;
        for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
            list.push_back(gameObject->GetComponentAtIndex(i));
        EXPECT_EQ(expectedList, list);
        DestroyAll({probes[0], probes[1], probes[2], probes[3], gameObject});
    }
}

TEST_F(GameObjectTest, DeliveryStopsWhenAHandlerDestroysTheGameObject)
{
    // The first handler destroys the game object with its components: the delivery must not read
    // the freed list, nor reach the components destroyed with it.
    TestGameObject* gameObject = NewGameObject();
    ProbeComponent* probes[3] = {NewRegisteredObject<MeshFilterProbe>(), NewRegisteredObject<MeshRendererProbe>(),
                                 NewRegisteredObject<MeshFilterProbe>()};
    for (ProbeComponent* probe : probes)
        gameObject->AddComponentInternal(*probe);
    const int32_t gameObjectID = gameObject->GetInstanceID();
    probes[0]->onMessage = [gameObject](ProbeComponent&) { DestroyObjectWithRules(gameObject, true); };
    ReceivedMessages().clear();
    MessageData data;
    gameObject->DeliverMessage(kOnLayersChanged, data);
    EXPECT_EQ(std::vector<ProbeComponent*>{probes[0]}, ReceiversOf(kOnLayersChanged));
    EXPECT_EQ(nullptr, Object::FindByInstanceID(gameObjectID));
}

TEST_F(GameObjectTest, ScriptMessagesGoThroughTheFallbackHandlerWhenItCanHandleThem)
{
    TestGameObject* gameObject = NewGameObject();
    MonoBehaviourProbe* script = NewRegisteredObject<MonoBehaviourProbe>();
    MeshFilterProbe* meshFilter = NewRegisteredObject<MeshFilterProbe>();
    gameObject->AddComponentInternal(*meshFilter);
    gameObject->AddComponentInternal(*script);
    ReceivedMessages().clear();

    MessageData paused = MessageData::FromBool(true);
    gameObject->DeliverMessage(kOnApplicationPause, paused);
    EXPECT_EQ((std::vector<ProbeComponent*>{script}), ReceiversOf(kOnApplicationPause));
    // "OnLayersChanged" is not sent to scripts: only the native handler of the mesh filter runs.
    MessageData none;
    gameObject->DeliverMessage(kOnLayersChanged, none);
    EXPECT_EQ((std::vector<ProbeComponent*>{meshFilter}), ReceiversOf(kOnLayersChanged));

    EXPECT_TRUE(gameObject->WillHandleMessage(kOnApplicationPause));
    MessageTableScope::MonoBehaviourCanHandle() = false;
    EXPECT_FALSE(gameObject->WillHandleMessage(kOnApplicationPause));
    DestroyAll({script, meshFilter, gameObject});
}

TEST_F(GameObjectTest, OneComponentOrTheWholeGameObjectCanBeAddressed)
{
    TestGameObject* gameObject = NewGameObject();
    MeshFilterProbe* sender = NewRegisteredObject<MeshFilterProbe>();
    MeshRendererProbe* renderer = NewRegisteredObject<MeshRendererProbe>();
    LODGroupProbe* bystander = NewRegisteredObject<LODGroupProbe>();
    for (Component* component : std::initializer_list<Component*>{sender, renderer, bystander})
        gameObject->AddComponentInternal(*component);
    ReceivedMessages().clear();

    MessageData none;
    sender->DeliverMessageToGameObject(kOnDidAddComponent, none);
    EXPECT_EQ((std::vector<ProbeComponent*>{sender, renderer}), ReceiversOf(kOnDidAddComponent));

    ReceivedMessages().clear();
    DeliverMessageToComponent(*renderer, kOnDidAddComponent, none);
    DeliverMessageToComponent(*bystander, kOnDidAddComponent, none);
    EXPECT_EQ((std::vector<ProbeComponent*>{renderer}), ReceiversOf(kOnDidAddComponent));

    // A component without a game object sends to nobody.
    MeshFilterProbe* loose = NewRegisteredObject<MeshFilterProbe>();
    ReceivedMessages().clear();
    loose->DeliverMessageToGameObject(kOnDidAddComponent, none);
    EXPECT_TRUE(ReceivedMessages().empty());
    DestroyAll({sender, renderer, bystander, loose, gameObject});
}

TEST_F(GameObjectTest, SwappingRestartsOnlyEnabledBehaviours)
{
    TestGameObject* gameObject = NewGameObject();
    CameraProbe* enabledCamera = NewRegisteredObject<CameraProbe>();
    CameraProbe* disabledCamera = NewRegisteredObject<CameraProbe>();
    disabledCamera->enabled = false;
    MeshFilterProbe* meshFilter = NewRegisteredObject<MeshFilterProbe>();
    for (Component* component : std::initializer_list<Component*>{enabledCamera, meshFilter, disabledCamera})
        gameObject->AddComponentInternal(*component);

    gameObject->SwapComponents(0, 1);
    EXPECT_EQ(meshFilter, gameObject->GetComponentAtIndex(0));
    EXPECT_EQ(enabledCamera, gameObject->GetComponentAtIndex(1));
    EXPECT_EQ((std::vector<bool>{false, true}), enabledCamera->enabledCalls);
    EXPECT_TRUE(enabledCamera->enabled);

    gameObject->SwapComponents(1, 2);
    EXPECT_EQ(disabledCamera, gameObject->GetComponentAtIndex(1));
    EXPECT_TRUE(disabledCamera->enabledCalls.empty());
    EXPECT_EQ((std::vector<bool>{false, true, false, true}), enabledCamera->enabledCalls);

    // Out-of-range indices change nothing.
    gameObject->SwapComponents(0, 3);
    EXPECT_EQ(meshFilter, gameObject->GetComponentAtIndex(0));
    DestroyAll({enabledCamera, disabledCamera, meshFilter, gameObject});
}

TEST_F(GameObjectTest, CloneCopiesLayerTagActivityAndSharesTheName)
{
    TestGameObject* source = NewGameObject("Original", true);
    source->SetLayer(9);
    source->SetTag(4);
    TestGameObject* target = NewGameObject("Target", false);
    GameObject::CopyFieldsForClone(*source, *target);
    EXPECT_EQ(9u, target->GetLayer());
    EXPECT_EQ(4, target->GetTag());
    EXPECT_TRUE(target->IsSelfActive());
    EXPECT_EQ(GameObject::kActiveInHierarchyUnknown, target->GetActiveInHierarchyCache());
    EXPECT_EQ(source->GetName(), target->GetName());
    DestroyAll({source, target});
}

TEST_F(GameObjectTest, DeactivatingAnActiveGameObjectDeactivatesItsComponentsAndUnlinksIt)
{
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    TestGameObject* gameObject = NewGameObject("active", true);
    MeshFilterProbe* first = NewRegisteredObject<MeshFilterProbe>();
    LODGroupProbe* second = NewRegisteredObject<LODGroupProbe>();
    gameObject->AddComponentInternal(*first);
    gameObject->AddComponentInternal(*second);
    // A component that switches its game object off again while it is being deactivated.
    first->onDeactivate = [gameObject](ProbeComponent&) { gameObject->Deactivate(0); };

    LogCapture capture;
    gameObject->Deactivate(2);
    EXPECT_FALSE(gameObject->IsSelfActive());
    EXPECT_FALSE(gameObject->IsActive());
    EXPECT_EQ((std::vector<int>{2}), first->deactivateModes);
    EXPECT_EQ((std::vector<int>{2}), second->deactivateModes);
    EXPECT_TRUE(ActiveListMembers(lists->untagged).empty());
    EXPECT_EQ(0u, gameObject->GetActivationState());
    EXPECT_TRUE(capture.Entries().empty());

    // An inactive game object only has its flag cleared.
    gameObject->SetSelfActiveFlag(true);
    gameObject->Deactivate(0);
    EXPECT_FALSE(gameObject->IsSelfActive());
    EXPECT_EQ((std::vector<int>{2}), first->deactivateModes);
    DestroyAll({first, second, gameObject});
}

TEST(GameObjectActiveLists, CleanupLeavesNoGameObjectLinkedToTheFreedHeads)
{
    GameObject::InitializeClass();
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    ASSERT_NE(nullptr, lists);
    EXPECT_EQ(&lists->tagged, lists->tagged.next);
    EXPECT_EQ(&lists->untagged, lists->untagged.previous);
    TestGameObject* linked = NewGameObject("linked", true);
    ASSERT_TRUE(linked->GetActiveListNode().IsLinked());
    GameObject::CleanupClass();
    EXPECT_EQ(nullptr, GetActiveGameObjectLists());
    EXPECT_FALSE(linked->GetActiveListNode().IsLinked());
    // Without lists a game object stays unlinked; destroying it touches nothing freed.
    linked->AfterLoad(kAfterLoadFromSerializedFile);
    EXPECT_TRUE(linked->IsActive());
    EXPECT_FALSE(linked->GetActiveListNode().IsLinked());
    DestroyAll({linked});
}
}

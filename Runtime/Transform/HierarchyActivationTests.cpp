#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

using namespace GameObjectTestFixtures;
using namespace ObjectTestFixtures;

namespace
{
const char* const kAlreadyBeingActivated = "GameObject is already being activated or deactivated.";
const char* const kActivatingWhileDestroyed = "GameObjects can not be made active when they are being destroyed.";

// What the components of one test saw, in the order they saw it: "tag:wake8" for an after-load with
// mode 8 (and the activation state of its game object then), "tag:off<mode>" for a deactivation.
std::vector<std::string>& ActivationEvents()
{
    static std::vector<std::string> events;
    return events;
}

class ActivationProbe : public ProbeComponent
{
public:
    ActivationProbe(MemoryLabel label, ObjectCreationMode mode) : ProbeComponent(label, mode) {}
    void AfterLoad(int32_t mode) override
    {
        ProbeComponent::AfterLoad(mode);
        const GameObject* owner = GetGameObject();
        ActivationEvents().push_back(tag + ":wake" + std::to_string(mode) +
                                     (owner != nullptr && owner->GetActivationState() != 0 ? "(in pass)" : ""));
    }
    void Deactivate(int mode) override
    {
        ActivationEvents().push_back(tag + ":off" + std::to_string(mode));
        ProbeComponent::Deactivate(mode);
    }
};

// A game object with a transform and two probes, optionally under a parent.
struct Node
{
    TestGameObject* gameObject;
    Transform* transform;
    ActivationProbe* first;
    ActivationProbe* second;
};

class GameObjectActivationTest : public testing::Test
{
protected:
    GameObjectActivationTest() { ActivationEvents().clear(); }
    ~GameObjectActivationTest() override
    {
        // Children before parents, so that no transform outlives the links into it.
        for (auto it = m_Nodes.rbegin(); it != m_Nodes.rend(); ++it)
        {
            TransformTestAccess::Children(*it->transform).clear();
            TransformTestAccess::Father(*it->transform) = nullptr;
        }
        for (auto it = m_Nodes.rbegin(); it != m_Nodes.rend(); ++it)
            DestroyAll({it->first, it->second, it->transform, it->gameObject});
        ActivationEvents().clear();
    }

    // Built the way loading leaves a game object: components appended, own flag set, after-load 3
    // (which computes the state and links it); without wake the state is never computed.
    Node& MakeNode(const std::string& name, bool selfActive, Node* parent, bool wake = true)
    {
        Node node;
        node.gameObject = NewRegisteredObject<TestGameObject>();
        node.gameObject->ResetToDefaults();
        node.gameObject->SetName(name.c_str());
        node.transform = NewRegisteredObject<Transform>();
        node.first = NewRegisteredObject<ActivationProbe>();
        node.second = NewRegisteredObject<ActivationProbe>();
        node.first->tag = name + ".a";
        node.second->tag = name + ".b";
        node.gameObject->AppendComponentPair(*node.transform);
        node.gameObject->AppendComponentPair(*node.first);
        node.gameObject->AppendComponentPair(*node.second);
        if (parent != nullptr)
        {
            TransformTestAccess::Father(*node.transform) = parent->transform;
            TransformTestAccess::Children(*parent->transform).push_back(node.transform);
        }
        node.gameObject->SetSelfActiveFlag(selfActive);
        if (wake)
            node.gameObject->AfterLoad(kAfterLoadFromSerializedFile);
        m_Nodes.push_back(node);
        return m_Nodes.back();
    }

    static std::vector<std::string> TakeEvents()
    {
        std::vector<std::string> events = ActivationEvents();
        ActivationEvents().clear();
        return events;
    }

    MessageTableScope m_Messages;
    // A deque: the tests hold references to nodes while adding more.
    std::deque<Node> m_Nodes;
};

typedef std::vector<std::string> Events;

std::vector<GameObject*> ListMembers(const ActiveGameObjectNode& head)
{
    std::vector<GameObject*> members;
    for (const ActiveGameObjectNode* node = head.next; node != &head; node = node->next)
        members.push_back(node->owner);
    return members;
}

TEST_F(GameObjectActivationTest, WithoutATransformActiveInHierarchyIsTheOwnFlagOfANonPersistentObject)
{
    struct Case
    {
        bool selfActive;
        bool persistent;
        bool expected;
    };
    const Case cases[] = {{true, false, true}, {true, true, false}, {false, false, false}, {false, true, false}};
    for (const Case& c : cases)
    {
        TestGameObject* gameObject = NewGameObject("loose", false);
        gameObject->SetSelfActiveFlag(c.selfActive);
        gameObject->SetIsPersistent(c.persistent);
        EXPECT_EQ(c.expected, gameObject->ComputeActiveInHierarchy()) << c.selfActive << c.persistent;
        EXPECT_EQ(c.expected ? 1 : 0, gameObject->GetActiveInHierarchyCache());
        // The uncached walk reads the own flags only.
        EXPECT_EQ(c.selfActive, gameObject->IsActiveSelfAndAncestors());
        gameObject->SetIsPersistent(false);
        DestroyAll({gameObject});
    }
}

TEST_F(GameObjectActivationTest, ActivatingQueuesChildComponentsBeforeTheParentsAndWakesThemAfterThePass)
{
    Node& parent = MakeNode("parent", false, nullptr);
    Node& child = MakeNode("child", true, &parent);
    EXPECT_FALSE(child.gameObject->IsActive());
    TakeEvents();

    parent.gameObject->SetActive(true);
    EXPECT_TRUE(parent.gameObject->IsActive());
    EXPECT_TRUE(child.gameObject->IsActive());
    // Transforms wake in their own queue first; the probes in queue order, the child's first, and
    // no game object is inside a pass any more when they wake.
    EXPECT_EQ((Events{"child.a:wake8", "child.b:wake8", "parent.a:wake8", "parent.b:wake8"}), TakeEvents());
    EXPECT_EQ((std::vector<GameObject*>{child.gameObject, parent.gameObject}),
              ListMembers(GetActiveGameObjectLists()->untagged));

    // Already active: no pass, nothing woken.
    parent.gameObject->SetActive(true);
    child.gameObject->Activate();
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(GameObjectActivationTest, DeactivatingAParentDeactivatesTheDeepestComponentsFirst)
{
    Node& parent = MakeNode("parent", true, nullptr);
    Node& child = MakeNode("child", true, &parent);
    Node& grandchild = MakeNode("grandchild", true, &child);
    ASSERT_TRUE(grandchild.gameObject->IsActive());
    TakeEvents();

    parent.gameObject->Deactivate(2);
    EXPECT_EQ((Events{"grandchild.a:off2", "grandchild.b:off2", "child.a:off2", "child.b:off2", "parent.a:off2",
                      "parent.b:off2"}),
              TakeEvents());
    for (const Node* node : {&parent, &child, &grandchild})
    {
        EXPECT_FALSE(node->gameObject->IsActive());
        EXPECT_FALSE(node->gameObject->GetActiveListNode().IsLinked());
        EXPECT_EQ(0u, node->gameObject->GetActivationState());
    }
    // The children keep their own flags, so activating the parent again brings them all back.
    EXPECT_TRUE(child.gameObject->IsSelfActive());
    parent.gameObject->SetActive(true);
    EXPECT_TRUE(grandchild.gameObject->IsActive());
}

TEST_F(GameObjectActivationTest, SetActiveFalseUnderAnInactiveParentOnlyClearsTheOwnFlag)
{
    Node& parent = MakeNode("parent", false, nullptr);
    Node& child = MakeNode("child", true, &parent);
    TakeEvents();
    child.gameObject->SetActive(false);
    EXPECT_FALSE(child.gameObject->IsSelfActive());
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(GameObjectActivationTest, APersistentGameObjectStaysInactiveWhenSetActive)
{
    Node& node = MakeNode("prefab", false, nullptr);
    node.gameObject->SetIsPersistent(true);
    TakeEvents();
    node.gameObject->SetActive(true);
    EXPECT_TRUE(node.gameObject->IsSelfActive());
    EXPECT_FALSE(node.gameObject->IsActive());
    EXPECT_TRUE(TakeEvents().empty());
    node.gameObject->SetIsPersistent(false);
}

TEST_F(GameObjectActivationTest, APassAskedForFromInsideAPassIsRefusedAndTheOuterPassGoesOn)
{
    Node& parent = MakeNode("parent", true, nullptr);
    Node& child = MakeNode("child", true, &parent);
    TakeEvents();
    // While the child deactivates, its component switches its own game object on, and the parent's
    // component asks for the parent (still visiting) to be deactivated again.
    child.first->onDeactivate = [&](ProbeComponent&) { child.gameObject->SetActive(true); };
    child.second->onDeactivate = [&](ProbeComponent&) { child.gameObject->SetActive(false); };
    parent.first->onDeactivate = [&](ProbeComponent&) { parent.gameObject->SetActive(true); };
    {
        EntryLog log;
        parent.gameObject->SetActive(false);
        // The child's SetActive(true) sets the own flag and is refused; its SetActive(false) only
        // clears the flag (the child is already inactive in the hierarchy). The parent's own
        // SetActive(true) happens while it is deactivating its components and is refused too.
        EXPECT_EQ((std::vector<LoggedEntry>{{kAlreadyBeingActivated, kLogModeError, child.gameObject->GetInstanceID()},
                                            {kAlreadyBeingActivated, kLogModeError, parent.gameObject->GetInstanceID()}}),
                  EntryLog::Entries());
    }
    EXPECT_EQ((Events{"child.a:off0", "child.b:off0", "parent.a:off0", "parent.b:off0"}), TakeEvents());
    EXPECT_FALSE(child.gameObject->IsSelfActive());
    EXPECT_TRUE(parent.gameObject->IsSelfActive());
    EXPECT_FALSE(parent.gameObject->IsActive());
    EXPECT_EQ(0u, parent.gameObject->GetActivationState());
}

TEST_F(GameObjectActivationTest, RefreshActivationFollowsANewParentOnlyOnceTheStateIsKnown)
{
    Node& inactiveParent = MakeNode("parent", false, nullptr);
    Node& moved = MakeNode("moved", true, nullptr);
    TakeEvents();
    // Linked under the inactive parent, as re-parenting does before it tells the game object.
    TransformTestAccess::Father(*moved.transform) = inactiveParent.transform;
    TransformTestAccess::Children(*inactiveParent.transform).push_back(moved.transform);
    moved.gameObject->RefreshActivation();
    EXPECT_EQ((Events{"moved.a:off0", "moved.b:off0"}), TakeEvents());
    EXPECT_FALSE(moved.gameObject->IsActive());

    // A game object whose state was never computed is left for its first IsActive.
    Node& unknown = MakeNode("unknown", true, nullptr, false);
    ASSERT_EQ(GameObject::kActiveInHierarchyUnknown, unknown.gameObject->GetActiveInHierarchyCache());
    unknown.gameObject->RefreshActivation();
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_EQ(GameObject::kActiveInHierarchyUnknown, unknown.gameObject->GetActiveInHierarchyCache());
    EXPECT_FALSE(unknown.gameObject->GetActiveListNode().IsLinked());
}

TEST_F(GameObjectActivationTest, AGameObjectBeingDestroyedCannotBeMadeActive)
{
    Node& node = MakeNode("doomed", false, nullptr);
    node.gameObject->FlagBeingDestroyed();
    EXPECT_EQ(1, node.first->willDestroyCalls);
    EXPECT_EQ(1, node.second->willDestroyCalls);
    TakeEvents();
    {
        EntryLog log;
        node.gameObject->Activate();
        node.gameObject->SetActive(true);
        const int id = node.gameObject->GetInstanceID();
        EXPECT_EQ((std::vector<LoggedEntry>{{kActivatingWhileDestroyed, kLogModeError, id},
                                            {kActivatingWhileDestroyed, kLogModeError, id}}),
                  EntryLog::Entries());
    }
    EXPECT_FALSE(node.gameObject->IsSelfActive());
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(GameObjectActivationTest, RecursiveActivationSetsEveryOwnFlagThenRunsOnePass)
{
    Node& parent = MakeNode("parent", false, nullptr);
    Node& child = MakeNode("child", false, &parent);
    Node& grandchild = MakeNode("grandchild", false, &child);
    TakeEvents();

    // The flags alone: no pass, the cached states stay.
    parent.gameObject->SetActiveFlagRecursive(true);
    EXPECT_TRUE(grandchild.gameObject->IsSelfActive());
    EXPECT_FALSE(grandchild.gameObject->IsActive());
    EXPECT_TRUE(TakeEvents().empty());
    parent.gameObject->SetActiveFlagRecursive(false);

    parent.gameObject->SetActiveRecursively(true);
    for (const Node* node : {&parent, &child, &grandchild})
        EXPECT_TRUE(node->gameObject->IsActive());
    EXPECT_EQ((Events{"grandchild.a:wake8", "grandchild.b:wake8", "child.a:wake8", "child.b:wake8", "parent.a:wake8",
                      "parent.b:wake8"}),
              TakeEvents());

    // The uncached walk ignores the cache: an ancestor's flag cleared behind the cache's back counts.
    child.gameObject->SetSelfActiveFlag(false);
    EXPECT_TRUE(grandchild.gameObject->IsActive());
    EXPECT_FALSE(grandchild.gameObject->IsActiveSelfAndAncestors());
    child.gameObject->SetSelfActiveFlag(true);
    EXPECT_TRUE(grandchild.gameObject->IsActiveSelfAndAncestors());
}

TEST_F(GameObjectActivationTest, AnUncomputedChainIsFilledFromTheRootDown)
{
    Node& parent = MakeNode("parent", true, nullptr, false);
    Node& child = MakeNode("child", true, &parent, false);
    parent.gameObject->SetIsPersistent(true);
    EXPECT_FALSE(child.gameObject->IsActive());
    EXPECT_EQ(0, parent.gameObject->GetActiveInHierarchyCache());
    EXPECT_EQ(0, child.gameObject->GetActiveInHierarchyCache());
    parent.gameObject->SetIsPersistent(false);
}

// A behaviour that joins a private Update manager, to see activation reach the update lists.
class ActivationBehaviour : public Behaviour
{
public:
    ActivationBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode), m_Node(this) {}
    ~ActivationBehaviour() override { BehaviourUpdateManager::RemoveBehaviour(m_Node); }
    void AddToManager() override { manager->AddBehaviour(m_Node, 0); }
    void RemoveFromManager() override { BehaviourUpdateManager::RemoveBehaviour(m_Node); }
    void Update() override { ++updates; }

    BehaviourListNode m_Node;
    BehaviourUpdateManager* manager = nullptr;
    int updates = 0;
};

TEST_F(GameObjectActivationTest, BehavioursJoinTheirManagersWhenTheirGameObjectBecomesActive)
{
    BehaviourUpdateManager* manager = ZANTH_NEW(UpdateBehaviourManager, kMemBaseObject)();
    Node& parent = MakeNode("parent", false, nullptr);
    Node& child = MakeNode("child", true, &parent);
    ActivationBehaviour* behaviour = NewRegisteredObject<ActivationBehaviour>();
    behaviour->manager = manager;
    child.gameObject->AddComponentInternal(*behaviour);
    EXPECT_FALSE(behaviour->IsAddedToManager());

    parent.gameObject->SetActive(true);
    EXPECT_TRUE(behaviour->IsAddedToManager());
    manager->UpdateBehaviours();
    EXPECT_EQ(1, behaviour->updates);

    parent.gameObject->SetActive(false);
    EXPECT_FALSE(behaviour->IsAddedToManager());
    EXPECT_TRUE(behaviour->GetEnabled());
    manager->UpdateBehaviours();
    EXPECT_EQ(1, behaviour->updates);

    behaviour->RemoveFromGameObject();
    DestroyAll({behaviour});
    ZANTH_DELETE(manager, kMemBaseObject);
}
}

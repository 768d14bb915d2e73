#include "Runtime/BaseClasses/GameObjectUtility.h"

#include "Runtime/BaseClasses/DestructionRules.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/Testing/ComponentClassTestFixtures.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ComponentClassTestFixtures;
using namespace GameObjectTestFixtures;
using namespace ObjectTestFixtures;

namespace
{
// A component class without requirements, for creation tests that must not reach for a Transform.
enum : int32_t { kTestWidgetClassID = 90010 };
inline ClassRecord g_TestWidgetRecord = {};
typedef ProbeOf<&g_TestWidgetRecord> TestWidgetProbe;

void EnsureWidgetRegistered()
{
    EnsureStandInClassesRegistered();
    if (FindClassByID(kTestWidgetClassID) != nullptr)
        return;
    RegisterStandIn(StandInClass{&g_TestWidgetRecord, &g_ComponentClassRecord, "TestWidget", kTestWidgetClassID,
                                 false, &ObjectFactory<TestWidgetProbe>});
    GetTypeRegistry()->InitializeAllTypes();
}

std::vector<std::string> ClassNamesOf(const GameObject& gameObject)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
        names.push_back(gameObject.GetComponentAtIndex(i)->GetClassName());
    return names;
}

// Destroys a test's game object and whatever was added to it.
void DestroyWithComponents(GameObject* gameObject)
{
    if (gameObject == nullptr)
        return;
    for (size_t i = gameObject->GetComponentCount(); i-- > 0;)
        DestroyObjectNow(gameObject->GetComponentAtIndex(i));
    DestroyObjectNow(gameObject);
}

class AddComponentTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureWidgetRegistered(); }

    void SetUp() override
    {
        m_GameObject = NewGameObject("Body");
        // A real Transform, listed without its after-load (the probes' message table would misread
        // its messages).
        m_GameObject->AppendComponentPair(*TransformTestFixtures::NewTransform());
    }
    void TearDown() override { DestroyWithComponents(m_GameObject); }

    template<class Probe>
    Probe* Attach()
    {
        Probe* probe = NewRegisteredObject<Probe>();
        m_GameObject->AddComponentInternal(*probe);
        return probe;
    }

    MessageTableScope m_Messages;
    TestGameObject* m_GameObject = nullptr;
};

TEST_F(AddComponentTest, ARequiredComponentIsCreatedBeforeTheOneThatNeedsIt)
{
    std::string error;
    Component* added = AddComponent(*m_GameObject, 59, nullptr, &error);

    ASSERT_NE(nullptr, added);
    EXPECT_EQ("", error);
    EXPECT_STREQ("HingeJoint", added->GetClassName());
    EXPECT_EQ(std::vector<std::string>({"Transform", "Rigidbody", "HingeJoint"}), ClassNamesOf(*m_GameObject));
    // Every creation ends with the created-by-code after-load.
    for (size_t i = 1; i < m_GameObject->GetComponentCount(); ++i)
    {
        ProbeComponent* probe = static_cast<ProbeComponent*>(m_GameObject->GetComponentAtIndex(i));
        ASSERT_FALSE(probe->afterLoadModes.empty());
        EXPECT_EQ(kAfterLoadCreatedByCode, probe->afterLoadModes.back());
    }
}

TEST_F(AddComponentTest, RefusalsGiveTheirTextAndCreateNothing)
{
    Attach<BoxColliderProbe>();
    Attach<RigidbodyProbe>();
    struct Case
    {
        int32_t classID;
        const char* expected;
    };
    const Case cases[] = {
        {54, "Can't add component 'Rigidbody' to Body because such a component is already added to the game object!"},
        {50, "Can't add component 'Rigidbody2D' to Body because it conflicts with the existing 'BoxCollider' derived "
             "component!"},
        // The BoxCollider counts as a Collider: the duplicate test comes before the abstract one.
        {56, "Can't add component 'Collider' to Body because such a component is already added to the game object!"},
        {169, "Adding component failed. Add required component of type 'AudioListener' or 'AudioSource' to the game "
              "object 'Body' first."},
        {21, "Can't add component because 'Material' is not derived from Component."},
        {90999, "Can't add component because '' is not derived from Component."},
    };
    for (const Case& c : cases)
    {
        const size_t before = m_GameObject->GetComponentCount();
        std::string error = "previous text";
        EXPECT_EQ(nullptr, AddComponent(*m_GameObject, c.classID, nullptr, &error)) << c.classID;
        EXPECT_EQ(c.expected, error) << c.classID;
        EXPECT_EQ(before, m_GameObject->GetComponentCount()) << c.classID;
        // Without an error text the refusal is the same, only silent.
        EXPECT_EQ(nullptr, AddComponent(*m_GameObject, c.classID, nullptr, nullptr)) << c.classID;
    }
    // A class that allows several instances is added again.
    EXPECT_NE(nullptr, AddComponent(*m_GameObject, 65, nullptr, nullptr));
    EXPECT_EQ(std::vector<std::string>({"Transform", "BoxCollider", "Rigidbody", "BoxCollider"}),
              ClassNamesOf(*m_GameObject));
}

TEST_F(AddComponentTest, TheChecksRunInTheirOrder)
{
    Attach<RigidbodyProbe>();
    // A generated prefab: hide flag 8 on a persistent game object.
    m_GameObject->SetHideFlags(8);
    m_GameObject->SetIsPersistent(true);
    struct Case
    {
        int32_t classID;
        const char* expected;
    };
    const Case cases[] = {
        // Conflict and duplicate come before the prefab test, which comes before the abstract test.
        {50, "Can't add component 'Rigidbody2D' to Body because it conflicts with the existing 'Rigidbody' derived "
             "component!"},
        {54, "Can't add component 'Rigidbody' to Body because such a component is already added to the game object!"},
        {56, "Can't add component 'Collider' to Body because the game object is a generated prefab and can only be "
             "modified through an AssetPostprocessor."},
    };
    for (const Case& c : cases)
    {
        std::string error;
        EXPECT_EQ(nullptr, AddComponent(*m_GameObject, c.classID, nullptr, &error));
        EXPECT_EQ(c.expected, error);
    }
    m_GameObject->SetIsPersistent(false);
    std::string abstractError;
    EXPECT_EQ(nullptr, AddComponent(*m_GameObject, 56, nullptr, &abstractError));
    EXPECT_EQ("Cannot add component of type 'Collider' because it is abstract. Add component of type that is derived "
              "from 'Collider' instead.",
              abstractError);

    // Being destroyed wins over everything, for every entry point.
    m_GameObject->FlagBeingDestroyed();
    std::string error;
    EXPECT_EQ(nullptr, AddComponent(*m_GameObject, 65, nullptr, &error));
    EXPECT_EQ("Can't add component to object that is being destroyed.", error);
    error.clear();
    EXPECT_EQ(nullptr, AddComponentByName(*m_GameObject, "BoxCollider", &error));
    EXPECT_EQ("Can't add component to object that is being destroyed.", error);
    PendingComponentList toAdd(kMemTempAlloc), visiting(kMemTempAlloc);
    EXPECT_FALSE(CollectComponentsToAddChecked(*m_GameObject, 65, nullptr, toAdd, visiting, &error));
    EXPECT_TRUE(toAdd.empty());
}

TEST_F(AddComponentTest, AConflictWithAComponentStillToBeAddedIsRefused)
{
    // A second entry that conflicts with one the pass has already accepted.
    PendingComponentList toAdd(kMemTempAlloc), visiting(kMemTempAlloc);
    std::string error;
    ASSERT_TRUE(CollectComponentsToAdd(*m_GameObject, 54, nullptr, toAdd, visiting, &error));
    EXPECT_FALSE(CollectComponentsToAdd(*m_GameObject, 50, nullptr, toAdd, visiting, &error));
    EXPECT_EQ("Can't add component 'Rigidbody2D' to Body because it conflicts with the 'Rigidbody' derived component!",
              error);
    EXPECT_EQ(1u, toAdd.size());
}

TEST_F(AddComponentTest, ByNameStripsTheEngineNamespaceAndTellsMissingClassesApart)
{
    std::string error;
    Component* added = AddComponentByName(*m_GameObject, "ZanthEngine.Rigidbody", &error);
    ASSERT_NE(nullptr, added);
    EXPECT_STREQ("Rigidbody", added->GetClassName());

    struct Case
    {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"NoSuchThing", "Can't add component because class 'NoSuchThing' doesn't exist!"},
        {"ZanthEngine.NoSuchThing", "Can't add component because class 'NoSuchThing' doesn't exist!"},
        {"Material", "Can't add component because 'Material' is not derived from Component."},
        // Only the exact prefix is removed.
        {"zanthengine.Rigidbody", "Can't add component because class 'zanthengine.Rigidbody' doesn't exist!"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(nullptr, AddComponentByName(*m_GameObject, c.name, &error)) << c.name;
        EXPECT_EQ(c.expected, error) << c.name;
    }
}

TEST_F(AddComponentTest, AFailedCreationOfARequirementDoesNotStopTheRest)
{
    // Canvas requires RectTransform; Canvas has no factory in this program and RectTransform's
    // (installed by the environment) is taken away here, so both creations fail and both messages
    // are appended, in creation order.
    const ClassRecord::Factory rectTransformFactory = g_RectTransformClassRecord.factory;
    g_RectTransformClassRecord.factory = nullptr;
    std::string error;
    EXPECT_EQ(nullptr, AddComponent(*m_GameObject, 223, nullptr, &error));
    g_RectTransformClassRecord.factory = rectTransformFactory;
    EXPECT_EQ("Failure to create component of type 'RectTransform' (0x000000E0)"
              "Failure to create component of type 'Canvas' (0x000000DF)",
              error);
    EXPECT_EQ(1u, m_GameObject->GetComponentCount());
}

TEST_F(AddComponentTest, ASecondTransformIsRefusedByTheCreation)
{
    std::string error;
    EXPECT_EQ(nullptr, CreateAndAttachComponent(*m_GameObject, 4, nullptr, nullptr, &error));
    EXPECT_EQ("Can't add a Transform component because one is already added.", error);
}

TEST_F(AddComponentTest, FlaggedCreationLeavesTheGameObjectInactiveWithItsComponents)
{
    SilencedConsole quiet;
    EntryLog log;
    GameObject* inactive = CreateFlaggedGameObjectWithComponents("Hidden", false, 4, "TestWidget", "TestWidget",
                                                                 nullptr);
    ASSERT_NE(nullptr, inactive);
    EXPECT_STREQ("Hidden", inactive->GetName());
    EXPECT_FALSE(inactive->IsActive());
    EXPECT_EQ(4u, inactive->GetHideFlags());
    // The second widget is refused (one per game object); the first was added to the inactive object,
    // whose after-load mode is therefore 0 before the created-by-code 4.
    ASSERT_EQ(1u, inactive->GetComponentCount());
    ProbeComponent* widget = static_cast<ProbeComponent*>(inactive->GetComponentAtIndex(0));
    EXPECT_EQ(std::vector<int32_t>({kAfterLoadChangedInPlace, kAfterLoadCreatedByCode}), widget->afterLoadModes);
    EXPECT_EQ(std::vector<uint32_t>({4u}), widget->receivedHideFlags);
    // The refused name is logged as an error naming no object.
    EXPECT_EQ(std::vector<LoggedEntry>({{"Can't add component 'TestWidget' to Hidden because such a component is "
                                         "already added to the game object!",
                                         kLogModeError, 0}}),
              EntryLog::Entries());

    GameObject* active = CreateFlaggedGameObjectWithComponents("Shown", true, 0, "TestWidget", nullptr);
    ASSERT_NE(nullptr, active);
    EXPECT_TRUE(active->IsActive());
    ProbeComponent* activeWidget = static_cast<ProbeComponent*>(active->GetComponentAtIndex(0));
    EXPECT_EQ(std::vector<int32_t>({kAfterLoadActivation, kAfterLoadCreatedByCode}), activeWidget->afterLoadModes);

    DestroyWithComponents(inactive);
    DestroyWithComponents(active);
}

// ---------------------------------------------------------------------------------------------
// Script behaviours through the scripting services

// Managed classes are opaque pointers: distinct bytes stand for them.
unsigned char g_ManagedClassStorage[4];
ScriptingClassPtr ManagedClass(int index)
{
    return reinterpret_cast<ScriptingClassPtr>(&g_ManagedClassStorage[index]);
}
ScriptingClassPtr ManagedRigidbody() { return ManagedClass(0); }
ScriptingClassPtr ManagedMonoBehaviour() { return ManagedClass(1); }
ScriptingClassPtr ManagedPlayerScript() { return ManagedClass(2); }

std::vector<ScriptingClassPtr>& ScriptsSet()
{
    static std::vector<ScriptingClassPtr> scripts;
    return scripts;
}

// The namespace the managed Rigidbody reports.
const char*& RigidbodyNamespace()
{
    static const char* name = "ZanthEngine";
    return name;
}

class ScriptedAddComponentTest : public AddComponentTest
{
protected:
    void SetUp() override
    {
        AddComponentTest::SetUp();
        m_SavedFunctions = GetScriptingObjectModelFunctions();
        m_SavedFactory = g_MonoBehaviourClassRecord.factory;
        g_MonoBehaviourClassRecord.factory = &ObjectFactory<MonoBehaviourProbe>;
        ScriptsSet().clear();
        RigidbodyNamespace() = "ZanthEngine";

        ScriptingObjectModelFunctions& f = GetScriptingObjectModelFunctions();
        f.ManagedClassForNativeClass = [](const ClassRecord* record) -> ScriptingClassPtr {
            if (record == &g_RigidbodyStandInRecord)
                return ManagedRigidbody();
            if (record == &g_MonoBehaviourClassRecord)
                return ManagedMonoBehaviour();
            return nullptr;
        };
        f.ScriptingClassGetName = [](ScriptingClassPtr klass) -> const char* {
            return klass == ManagedRigidbody() ? "Rigidbody" : klass == ManagedPlayerScript() ? "Player" : "";
        };
        f.ScriptingClassGetNamespace = [](ScriptingClassPtr klass) -> const char* {
            return klass == ManagedRigidbody() ? RigidbodyNamespace() : "";
        };
        f.ScriptingClassIsSubclassOf = [](ScriptingClassPtr klass, ScriptingClassPtr base, bool) {
            return klass == base || (klass == ManagedPlayerScript() && base == ManagedMonoBehaviour());
        };
        f.GetRequireComponentTypes = [](ScriptingClassPtr klass, ScriptingClassPtr* out, size_t capacity) -> size_t {
            if (klass != ManagedPlayerScript() || capacity < 2)
                return 0;
            // A null entry is passed over.
            out[0] = nullptr;
            out[1] = ManagedRigidbody();
            return 2;
        };
        f.MonoBehaviourSetScript = [](Object*, int32_t, ScriptingClassPtr klass) { ScriptsSet().push_back(klass); };
    }
    void TearDown() override
    {
        GetScriptingObjectModelFunctions() = m_SavedFunctions;
        g_MonoBehaviourClassRecord.factory = m_SavedFactory;
        AddComponentTest::TearDown();
    }

    ScriptingObjectModelFunctions m_SavedFunctions = {};
    ClassRecord::Factory m_SavedFactory = nullptr;
};

TEST_F(ScriptedAddComponentTest, AComponentRequiredByAScriptIsCreatedFirst)
{
    std::string error;
    Component* behaviour = AddComponent(*m_GameObject, 114, ManagedPlayerScript(), &error);
    ASSERT_NE(nullptr, behaviour);
    EXPECT_EQ("", error);
    EXPECT_EQ(std::vector<std::string>({"Transform", "Rigidbody", "MonoBehaviour"}), ClassNamesOf(*m_GameObject));
    EXPECT_EQ(std::vector<ScriptingClassPtr>({ManagedPlayerScript()}), ScriptsSet());

    // With the Rigidbody present the requirement is satisfied: nothing more is created.
    m_GameObject->RemoveComponentAtIndex(static_cast<size_t>(m_GameObject->GetComponentIndex(behaviour)));
    DestroyObjectNow(behaviour);
    EXPECT_NE(nullptr, AddComponent(*m_GameObject, 114, ManagedPlayerScript(), &error));
    EXPECT_EQ(std::vector<std::string>({"Transform", "Rigidbody", "MonoBehaviour"}), ClassNamesOf(*m_GameObject));
}

// A required type names a native class only from the engine's namespace (in any letter case) or
// one below it; from any other namespace it needs a script, which this one lacks, so it is passed
// over.
TEST_F(ScriptedAddComponentTest, ARequiredTypeIsNativeOnlyInTheEngineNamespaceOrBelowIt)
{
    const struct
    {
        const char* name;
        bool native;
    } cases[] = {
        {"ZanthEngine", true},        {"zanthENGINE", true},         {"ZanthEngine.Physics", true},
        {"zanthengine.Physics", false}, {"ZanthEngineExtras", false}, {"ZanthEngin", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RigidbodyNamespace() = c.name;
        std::string error;
        Component* behaviour = AddComponent(*m_GameObject, 114, ManagedPlayerScript(), &error);
        ASSERT_NE(nullptr, behaviour) << error;
        const std::vector<std::string> expected =
            c.native ? std::vector<std::string>{"Transform", "Rigidbody", "MonoBehaviour"}
                     : std::vector<std::string>{"Transform", "MonoBehaviour"};
        EXPECT_EQ(expected, ClassNamesOf(*m_GameObject));
        while (m_GameObject->GetComponentCount() > 1)
        {
            Component* added = m_GameObject->GetComponentAtIndex(1);
            m_GameObject->RemoveComponentAtIndex(1);
            DestroyObjectNow(added);
        }
    }
}

TEST_F(ScriptedAddComponentTest, ComponentsMatchManagedClassesByTheirOwnOrTheirScriptClass)
{
    RigidbodyProbe* body = Attach<RigidbodyProbe>();
    EXPECT_TRUE(ComponentMatchesScriptingClass(body, ManagedRigidbody()));
    EXPECT_FALSE(ComponentMatchesScriptingClass(body, ManagedMonoBehaviour()));
    EXPECT_FALSE(ComponentMatchesScriptingClass(nullptr, ManagedRigidbody()));
    EXPECT_FALSE(ComponentMatchesScriptingClass(body, nullptr));
}

// ---------------------------------------------------------------------------------------------
// Game-object services

typedef ProbeOf<&g_LightClassRecord> LightProbe;

class GameObjectServicesTest : public testing::Test
{
protected:
    // A game object with a Transform (no hierarchy block needed here), linked under parent.
    TestGameObject* Node(const char* name, TestGameObject* parent, bool active = true)
    {
        TestGameObject* gameObject = NewGameObject(name, false);
        Transform* transform = TransformTestFixtures::NewTransform();
        gameObject->AppendComponentPair(*transform);
        if (parent != nullptr)
            TransformTestFixtures::Link(*static_cast<Transform*>(parent->GetTransformComponent()), *transform);
        if (active)
        {
            gameObject->SetSelfActiveFlag(true);
            gameObject->AfterLoad(kAfterLoadFromSerializedFile);
        }
        m_Created.push_back(gameObject);
        m_IDs.push_back(gameObject->GetInstanceID());
        return gameObject;
    }
    template<class Probe>
    Probe* AttachTo(GameObject& gameObject)
    {
        Probe* probe = NewRegisteredObject<Probe>();
        gameObject.AppendComponentPair(*probe);
        return probe;
    }
    void TearDown() override
    {
        // Children first, so that no transform outlives the links it names.
        for (size_t i = m_Created.size(); i-- > 0;)
        {
            if (GetInstanceIDMap()->Find(m_IDs[i]) != nullptr)
                DestroyWithComponents(m_Created[i]);
        }
    }

    MessageTableScope m_Messages;
    std::vector<TestGameObject*> m_Created;
    std::vector<int32_t> m_IDs;
};

TEST_F(GameObjectServicesTest, PathsAndDescriptionsNameTheObjectAndItsAncestors)
{
    TestGameObject* body = Node("Body", nullptr);
    TestGameObject* arm = Node("Arm", body);
    TestGameObject* hand = Node("Hand", arm);
    LightProbe* lamp = AttachTo<LightProbe>(*hand);
    TestAsset* texture = static_cast<TestAsset*>(
        Object::CreateByFactory(&g_TestAssetClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    TestGameObject* loose = NewGameObject("Loose");

    EXPECT_EQ("Body/Arm/Hand", GetHierarchyPath(lamp));
    EXPECT_EQ("Body/Arm/Hand", GetHierarchyPath(hand));
    EXPECT_EQ("Body", GetHierarchyPath(body));
    EXPECT_EQ("", GetHierarchyPath(texture));
    EXPECT_EQ("", GetHierarchyPath(loose));
    EXPECT_EQ("", GetHierarchyPath(nullptr));
    EXPECT_EQ("Scene hierarchy path \"Body/Arm/Hand\"", GetHierarchyPathDescription(lamp));
    EXPECT_EQ("", GetHierarchyPathDescription(texture));

    EXPECT_EQ("Hand (ZanthEngine.Light)", GetObjectDescription(lamp));
    EXPECT_EQ("null", GetObjectDescription(nullptr));

    EXPECT_EQ(hand->GetTransformComponent(), GetTransformOfObject(lamp));
    EXPECT_EQ(body->GetTransformComponent(), GetTransformOfObject(body));
    EXPECT_EQ(nullptr, GetTransformOfObject(texture));
    DestroyObjectNow(texture);
    DestroyObjectNow(loose);
}

TEST_F(GameObjectServicesTest, TheMainCameraIsTheFirstEnabledOneAmongMainCameraTaggedObjects)
{
    EXPECT_EQ(nullptr, FindMainCamera());
    TestGameObject* first = Node("First", nullptr);
    TestGameObject* untaggedCamera = Node("Untagged", nullptr);
    TestGameObject* second = Node("Second", nullptr);
    CameraProbe* disabled = AttachTo<CameraProbe>(*first);
    disabled->enabled = false;
    AttachTo<CameraProbe>(*untaggedCamera);
    CameraProbe* enabled = AttachTo<CameraProbe>(*second);
    first->SetTag(5);
    second->SetTag(5);

    EXPECT_EQ(enabled, FindMainCamera());
    EXPECT_EQ(first, FindGameObjectWithTag(5));
    EXPECT_EQ(nullptr, FindGameObjectWithTag(0));
    EXPECT_EQ(nullptr, FindGameObjectWithTag(7));
    enabled->enabled = false;
    EXPECT_EQ(nullptr, FindMainCamera());
}

TEST_F(GameObjectServicesTest, HierarchyWalksVisitChildrenInOrderAndSkipInactiveOnesWhenAsked)
{
    TestGameObject* root = Node("Root", nullptr);
    TestGameObject* inactive = Node("Inactive", root, false);
    TestGameObject* below = Node("Below", inactive, false);
    TestGameObject* sibling = Node("Sibling", root);
    MeshFilterProbe* rootFilter = AttachTo<MeshFilterProbe>(*root);
    MeshFilterProbe* inactiveFilter = AttachTo<MeshFilterProbe>(*inactive);
    MeshFilterProbe* belowFilter = AttachTo<MeshFilterProbe>(*below);
    MeshFilterProbe* siblingFilter = AttachTo<MeshFilterProbe>(*sibling);
    ASSERT_FALSE(inactive->IsActive());

    dynamic_array<Component*> found(kMemTempAlloc);
    CollectComponentsInHierarchy(*root, false, g_MeshFilterClassRecord, found);
    EXPECT_EQ(std::vector<Component*>({rootFilter, siblingFilter}), std::vector<Component*>(found.begin(), found.end()));
    found.clear();
    CollectComponentsInHierarchy(*root, true, g_MeshFilterClassRecord, found);
    EXPECT_EQ(std::vector<Component*>({rootFilter, inactiveFilter, belowFilter, siblingFilter}),
              std::vector<Component*>(found.begin(), found.end()));
    found.clear();
    CollectComponentsOfClassInHierarchy(*root, g_ComponentClassRecord.classID, found);
    // Transforms count as components: each game object adds its Transform, then its filter.
    EXPECT_EQ(8u, found.size());

    TestGameObject* bare = Node("Bare", sibling);
    EXPECT_EQ(siblingFilter, GetComponentInParents(*bare, g_MeshFilterClassRecord.classID));
    EXPECT_EQ(belowFilter, GetComponentInParents(*below, g_MeshFilterClassRecord.classID));
    EXPECT_EQ(nullptr, GetComponentInParents(*below, g_LightClassRecord.classID));
    EXPECT_EQ(inactiveFilter, GetComponentByClassOrScript(*inactive, g_MeshFilterClassRecord.classID, nullptr));
    EXPECT_EQ(nullptr, GetComponentByClassOrScript(*inactive, 114, nullptr));
}

TEST_F(GameObjectServicesTest, ABroadcastSkipsGameObjectsDestroyedByAnEarlierReceiver)
{
    TestGameObject* first = Node("First", nullptr);
    TestGameObject* second = Node("Second", nullptr);
    TestGameObject* asleep = Node("Asleep", nullptr, false);
    MeshFilterProbe* firstProbe = AttachTo<MeshFilterProbe>(*first);
    MeshFilterProbe* secondProbe = AttachTo<MeshFilterProbe>(*second);
    AttachTo<MeshFilterProbe>(*asleep);
    static GameObject* victims[2];
    victims[0] = second;
    victims[1] = first;
    // Whichever receives first destroys the other.
    firstProbe->onMessage = [](ProbeComponent&) { DestroyObjectWithRules(victims[0], false); victims[1] = nullptr; };
    secondProbe->onMessage = [](ProbeComponent&) {
        if (victims[1] != nullptr)
            DestroyObjectWithRules(victims[1], false);
        victims[0] = nullptr;
    };
    ReceivedMessages().clear();
    MessageData data;
    BroadcastMessageToAllGameObjects(kOnLayersChanged, data);

    // One delivery: to whichever of the two came first; the inactive game object gets nothing.
    EXPECT_EQ(1u, ReceiversOf(kOnLayersChanged).size());
}

// ---------------------------------------------------------------------------------------------
// TrackedComponentList

std::vector<std::string>& TrackedVisits()
{
    static std::vector<std::string> visits;
    return visits;
}

class TrackedComponentListTest : public testing::Test
{
protected:
    MessageTableScope m_Messages;
};

TEST_F(TrackedComponentListTest, AReceiverRemovingItsOwnLinkAndTheNextOneLeavesEveryOtherLinkVisitedOnce)
{
    TestGameObject* gameObject = NewGameObject("Animated");
    std::vector<MeshFilterProbe*> probes;
    for (const char* name : {"A", "B", "C", "D"})
    {
        MeshFilterProbe* probe = NewRegisteredObject<MeshFilterProbe>();
        probe->tag = name;
        gameObject->AppendComponentPair(*probe);
        probes.push_back(probe);
    }
    std::vector<TrackedComponentTarget> targets;
    targets.reserve(4);
    for (MeshFilterProbe* probe : probes)
        targets.emplace_back(probe, false);
    static TrackedComponentList* list = nullptr;
    TrackedComponentList tracked;
    list = &tracked;
    for (TrackedComponentTarget& target : targets)
        tracked.AddLink(target);
    // C (index 2) removes its own link, then the link after it (D, which moved into its place).
    probes[2]->onMessage = [](ProbeComponent&) {
        list->RemoveAt(2);
        list->RemoveAt(2);
    };
    for (MeshFilterProbe* probe : probes)
    {
        auto previous = probe->onMessage;
        probe->onMessage = [previous](ProbeComponent& self) {
            TrackedVisits().push_back(self.tag);
            if (previous)
                previous(self);
        };
    }
    TrackedVisits().clear();
    ReceivedMessages().clear();
    MessageData data;
    tracked.SendMessage(kOnLayersChanged, data);

    EXPECT_EQ(std::vector<std::string>({"D", "C", "B", "A"}), TrackedVisits());
    ASSERT_EQ(2u, tracked.size());
    // The removed targets hold no back link any more; the others still name their places.
    EXPECT_TRUE(targets[2].backLinks.empty());
    EXPECT_TRUE(targets[3].backLinks.empty());
    for (size_t i = 0; i < 2; ++i)
    {
        ASSERT_EQ(1u, targets[i].backLinks.size());
        EXPECT_EQ(&tracked, targets[i].backLinks[0].list);
        EXPECT_EQ(&targets[i], tracked[static_cast<size_t>(targets[i].backLinks[0].index)].target);
    }
    tracked.Clear();
    list = nullptr;
    for (MeshFilterProbe* probe : probes)
        DestroyObjectNow(probe);
    DestroyObjectNow(gameObject);
}

TEST_F(TrackedComponentListTest, LinksStayConsistentFromBothSidesThroughMovesAndClears)
{
    TrackedComponentTarget single(nullptr, true);
    TrackedComponentTarget shared(nullptr, false);
    TrackedComponentTarget other(nullptr, false);
    TrackedComponentList first;
    TrackedComponentList second;

    first.AddLink(other);
    first.LinkSingle(single);
    EXPECT_EQ(&first, single.slot.list);
    EXPECT_EQ(1, single.slot.index);
    EXPECT_EQ(-1, first[1].backIndex);

    // A single-link target lives in one list at a time.
    second.AddLink(shared);
    second.LinkSingle(single);
    EXPECT_EQ(1u, first.size());
    EXPECT_EQ(&second, single.slot.list);
    EXPECT_EQ(1, single.slot.index);

    // A shared target is linked from both lists; clearing one list removes only its back link and
    // fixes the index of the back link that moves.
    first.AddLink(shared);
    ASSERT_EQ(2u, shared.backLinks.size());
    second.Clear();
    EXPECT_EQ(0u, second.size());
    EXPECT_EQ(nullptr, single.slot.list);
    EXPECT_EQ(-1, single.slot.index);
    ASSERT_EQ(1u, shared.backLinks.size());
    EXPECT_EQ(&first, shared.backLinks[0].list);
    EXPECT_EQ(0, first[static_cast<size_t>(shared.backLinks[0].index)].backIndex);

    TrackedComponentList::UnlinkSingle(single);
    EXPECT_EQ(nullptr, single.slot.list);
    first.Clear();
    EXPECT_TRUE(shared.backLinks.empty());
    EXPECT_TRUE(other.backLinks.empty());
}

// ---------------------------------------------------------------------------------------------
// Tag names from scripts

std::vector<std::string>& RaisedTagExceptions()
{
    static std::vector<std::string> raised;
    return raised;
}

TEST(ScriptingTagNameToTag, KnownNamesGiveTheirIdsAndOthersRaise)
{
    TagManager* previous = static_cast<TagManager*>(GetGlobalManager(kTagManagerSlot));
    TagManager* tags = static_cast<TagManager*>(
        Object::CreateByFactory(&g_TagManagerClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    ASSERT_NE(nullptr, tags);
    tags->ResetToDefaults();
    SetGlobalManager(kTagManagerSlot, tags);
    ScriptingObjectModelFunctions& functions = GetScriptingObjectModelFunctions();
    const ScriptingObjectModelFunctions saved = functions;
    RaisedTagExceptions().clear();
    // A managed string is its UTF-8 text here.
    functions.ScriptingStringToUTF8 = [](ScriptingObjectPtr text, std::string& out) {
        out = reinterpret_cast<const char*>(text);
        return true;
    };
    functions.RaiseNullReferenceException = [](const char* message) {
        RaisedTagExceptions().push_back(std::string("NullReferenceException: ") + message);
    };
    functions.RaiseZanthException = [](const char* message) {
        RaisedTagExceptions().push_back(std::string("ZanthException: ") + message);
    };
    auto managed = [](const char* text) { return reinterpret_cast<ScriptingObjectPtr>(const_cast<char*>(text)); };

    EXPECT_EQ(5, ScriptingTagNameToTag(managed("MainCamera")));
    EXPECT_EQ(0, ScriptingTagNameToTag(managed("Untagged")));
    EXPECT_TRUE(RaisedTagExceptions().empty());
    EXPECT_EQ(-1, ScriptingTagNameToTag(managed("Enemy")));
    EXPECT_EQ(-1, ScriptingTagNameToTag(nullptr));
    EXPECT_EQ(std::vector<std::string>({"ZanthException: Tag: Enemy is not defined.",
                                        "NullReferenceException: Tag: tag name is null."}),
              RaisedTagExceptions());

    functions = saved;
    SetGlobalManager(kTagManagerSlot, previous);
    DestroyObjectNow(tags);
}
}

TEST(ScriptingStringToPropertyID, NullIsMinusOneAndANameGivesItsPropertyIndexAtAnyLength)
{
    ScriptingObjectModelFunctions& functions = GetScriptingObjectModelFunctions();
    const ScriptingObjectModelFunctions saved = functions;
    // A managed string is its UTF-8 text here.
    functions.ScriptingStringToUTF8 = [](ScriptingObjectPtr text, std::string& out) {
        out = reinterpret_cast<const char*>(text);
        return true;
    };
    auto managed = [](const char* text) { return reinterpret_cast<ScriptingObjectPtr>(const_cast<char*>(text)); };
    ASSERT_TRUE(IsFastPropertyNameRegistryLive());

    EXPECT_EQ(-1, ScriptingStringToPropertyID(nullptr));
    const std::string longName = "_Long" + std::string(300, 'x');
    for (const std::string& name : {std::string("_MainTex"), longName})
    {
        FastPropertyName expected;
        expected.Init(name.c_str());
        ASSERT_GE(expected.index, 0);
        EXPECT_EQ(expected.index, ScriptingStringToPropertyID(managed(name.c_str()))) << name.size();
        EXPECT_EQ(expected.index, ScriptingStringToPropertyID(managed(name.c_str()))) << "the same name again";
    }
    EXPECT_NE(ScriptingStringToPropertyID(managed("_MainTex")), ScriptingStringToPropertyID(managed(longName.c_str())));

    functions = saved;
}

#include "Runtime/BaseClasses/Cloning/CloneObject.h"

#include "Runtime/BaseClasses/GameObjectSerialization.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/Testing/ComponentClassTestFixtures.h"
#include "Runtime/BaseClasses/Testing/GameObjectTestFixtures.h"
#include "Runtime/Mono/ScriptingObjectModel.h"
#include "Runtime/Serialize/RemapPPtrTransfer.h"
#include "Runtime/Threads/Primitives/Mutex.h"
#include "Runtime/Transform/Testing/TransformTestFixtures.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace GameObjectTestFixtures;
using namespace ObjectTestFixtures;

namespace
{
enum : int32_t
{
    kReferenceHolderClassID = 90020,
    kUnproducibleClassID = 90021,
};
inline ClassRecord g_ReferenceHolderRecord = {};
inline ClassRecord g_UnproducibleRecord = {};

// A component with one object reference and a payload of more than one stream block.
class ReferenceHolder : public Component
{
public:
    enum { kPayloadCount = 100 };

    ReferenceHolder(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_ReferenceHolderRecord; }
    void SerializeWrite(StreamedBinaryWriter& transfer) override { Transfer(transfer); }
    void SerializeRead(StreamedBinaryReader& transfer) override { Transfer(transfer); }
    void SerializeRemap(PPtrRemapper& transfer) override
    {
        RemapComponentGameObjectLink(transfer, m_GameObject);
        transfer.TransferReference(target);
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
        transfer.TransferReference(target);
        transfer.Transfer(value, "value");
        for (int32_t& word : payload)
            transfer.Transfer(word, "payload");
        transfer.Transfer(samples, "samples");
        transfer.Transfer(trailer, "trailer");
    }

    int32_t target = 0;
    int32_t value = 0;
    int32_t payload[kPayloadCount] = {};
    // Read in one piece, unlike the payload's words, with a value stored after it.
    dynamic_array<int32_t> samples;
    int32_t trailer = 0;
};

// A class whose factory gives nothing, to break a clone in the middle.
class Unproducible : public ProbeComponent
{
public:
    Unproducible(MemoryLabel label, ObjectCreationMode mode) : ProbeComponent(label, mode) {}
    const ClassRecord* GetClassRecord() const override { return &g_UnproducibleRecord; }
    static Object* Produce(MemoryLabel, ObjectCreationMode) { return nullptr; }
};

std::vector<bool>& MutexHeldDuringScriptSetup()
{
    static std::vector<bool> held;
    return held;
}

// The game objects whose reference holders received "OnTransformChildrenChanged", in order.
std::vector<int32_t>& ChildrenChangedReceivers()
{
    static std::vector<int32_t> receivers;
    return receivers;
}

void RecordChildrenChanged(Object* receiver, int, MessageData*)
{
    GameObject* gameObject = static_cast<Component*>(receiver)->GetGameObject();
    ChildrenChangedReceivers().push_back(gameObject != nullptr ? gameObject->GetInstanceID() : 0);
}

// The active lists and a resolved message table whose only handler is the reference holder's
// record of "OnTransformChildrenChanged": the transforms here are real ones, which the probe
// handlers of MessageTableScope would misread.
class CloneMessageScope
{
public:
    CloneMessageScope()
    {
        ChildrenChangedReceivers().clear();
        GameObject::InitializeClass();
        MessageTable& table = GetMessageTable();
        table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        table.RegisterCallback(g_ReferenceHolderRecord, kOnTransformChildrenChanged, &RecordChildrenChanged, nullptr);
        table.ResolveHandlers();
    }
    ~CloneMessageScope()
    {
        GetMessageTable().Cleanup();
        GameObject::CleanupClass();
    }
    CloneMessageScope(const CloneMessageScope&) = delete;
    CloneMessageScope& operator=(const CloneMessageScope&) = delete;
};

class CloneObjectTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ComponentClassTestFixtures::EnsureStandInClassesRegistered();
        if (FindClassByID(kReferenceHolderClassID) == nullptr)
        {
            ComponentClassTestFixtures::RegisterStandIn({&g_ReferenceHolderRecord, &g_ComponentClassRecord,
                                                         "ReferenceHolder", kReferenceHolderClassID, false,
                                                         &ObjectFactory<ReferenceHolder>});
            ComponentClassTestFixtures::RegisterStandIn({&g_UnproducibleRecord, &g_ComponentClassRecord, "Unproducible",
                                                         kUnproducibleClassID, false, &Unproducible::Produce});
            GetTypeRegistry()->InitializeAllTypes();
        }
        // The environment's Transform hooks gave transforms their factory; script behaviours are
        // made as probes here.
        s_SavedMonoBehaviourFactory = g_MonoBehaviourClassRecord.factory;
        g_MonoBehaviourClassRecord.factory = &ObjectFactory<MonoBehaviourProbe>;
        s_OwnsDispatch = GetTransformChangeDispatch() == nullptr;
        if (s_OwnsDispatch)
            Transform::InitializeClass();
    }
    static void TearDownTestSuite()
    {
        g_MonoBehaviourClassRecord.factory = s_SavedMonoBehaviourFactory;
        if (s_OwnsDispatch)
            Transform::CleanupClass();
    }

    void TearDown() override
    {
        for (size_t i = m_Roots.size(); i-- > 0;)
        {
            if (GetInstanceIDMap()->Find(m_RootIDs[i]) != nullptr)
                DestroyTreeOf(static_cast<GameObject*>(GetInstanceIDMap()->Find(m_RootIDs[i])));
        }
    }

    // A game object with a Transform at the pose, under parent; built into a hierarchy by Build.
    TestGameObject* Node(const char* name, TestGameObject* parent, const Vector3f& position = Vector3f(0, 0, 0),
                         const Vector3f& scale = Vector3f(1, 1, 1))
    {
        TestGameObject* gameObject = NewGameObject(name, false);
        Transform* transform = TransformTestFixtures::NewTransform(position, Quaternionf(0, 0, 0, 1), scale);
        gameObject->AppendComponentPair(*transform);
        if (parent != nullptr)
            TransformTestFixtures::Link(*TransformOf(*parent), *transform);
        else
            Track(gameObject);
        return gameObject;
    }
    void Track(GameObject* root)
    {
        m_Roots.push_back(root);
        m_RootIDs.push_back(root->GetInstanceID());
    }
    static Transform* TransformOf(const GameObject& gameObject)
    {
        return static_cast<Transform*>(gameObject.GetTransformComponent());
    }
    template<class T>
    T* AttachTo(GameObject& gameObject)
    {
        T* component = NewRegisteredObject<T>();
        gameObject.AppendComponentPair(*component);
        return component;
    }
    // Children first, components before their game object.
    static void DestroyTreeOf(GameObject* gameObject)
    {
        Transform* transform = TransformOf(*gameObject);
        if (transform != nullptr)
        {
            while (transform->GetChildrenCount() > 0)
            {
                GameObject* child = transform->GetChild(transform->GetChildrenCount() - 1)->GetGameObject();
                TransformTestAccess::Children(*transform).pop_back();
                DestroyTreeOf(child);
            }
        }
        for (size_t i = gameObject->GetComponentCount(); i-- > 0;)
            DestroyObjectNow(gameObject->GetComponentAtIndex(i));
        DestroyObjectNow(gameObject);
    }

    CloneMessageScope m_Messages;
    std::vector<GameObject*> m_Roots;
    std::vector<int32_t> m_RootIDs;
    static ClassRecord::Factory s_SavedMonoBehaviourFactory;
    static bool s_OwnsDispatch;
};
ClassRecord::Factory CloneObjectTest::s_SavedMonoBehaviourFactory = nullptr;
bool CloneObjectTest::s_OwnsDispatch = false;

TEST_F(CloneObjectTest, EveryCloneAppendsTheSuffixAndHasNoHideFlags)
{
    TestGameObject* cube = Node("Cube", nullptr);
    TransformOf(*cube)->BuildHierarchy();
    cube->SetHideFlags(2);

    GameObject* first = static_cast<GameObject*>(DuplicateObject(*cube));
    ASSERT_NE(nullptr, first);
    Track(first);
    EXPECT_STREQ("Cube(Clone)", first->GetName());
    EXPECT_EQ(0u, first->GetHideFlags());
    EXPECT_EQ(0u, first->GetComponentAtIndex(0)->GetHideFlags());
    GameObject* second = static_cast<GameObject*>(DuplicateObject(*first));
    ASSERT_NE(nullptr, second);
    Track(second);
    EXPECT_STREQ("Cube(Clone)(Clone)", second->GetName());
    EXPECT_STREQ("Cube", cube->GetName());
}

TEST_F(CloneObjectTest, ReferencesInsideTheCopiedSetFollowTheCopies)
{
    TestGameObject* root = Node("Root", nullptr);
    TestGameObject* child = Node("Child", root);
    TestGameObject* outside = Node("Outside", nullptr);
    TransformOf(*root)->BuildHierarchy();
    TransformOf(*outside)->BuildHierarchy();
    ReferenceHolder* toChild = AttachTo<ReferenceHolder>(*root);
    ReferenceHolder* toOutside = AttachTo<ReferenceHolder>(*child);
    ReferenceHolder* toNothing = AttachTo<ReferenceHolder>(*child);
    toChild->target = child->GetInstanceID();
    toChild->value = 7;
    for (int i = 0; i < ReferenceHolder::kPayloadCount; ++i)
        toChild->payload[i] = i * 3;
    toOutside->target = outside->GetInstanceID();

    // Cloning a component copies its game object's whole subtree and answers the copied component.
    Object* result = DuplicateObject(*toChild);
    ASSERT_NE(nullptr, result);
    ASSERT_TRUE(result->IsDerivedFrom(g_ReferenceHolderRecord));
    ReferenceHolder* copy = static_cast<ReferenceHolder*>(result);
    GameObject* copiedRoot = copy->GetGameObject();
    ASSERT_NE(nullptr, copiedRoot);
    Track(copiedRoot);
    EXPECT_STREQ("Root(Clone)", copiedRoot->GetName());
    Transform* copiedRootTransform = TransformOf(*copiedRoot);
    ASSERT_EQ(1u, copiedRootTransform->GetChildrenCount());
    GameObject* copiedChild = copiedRootTransform->GetChild(0)->GetGameObject();
    EXPECT_STREQ("Child", copiedChild->GetName());

    EXPECT_EQ(copiedChild->GetInstanceID(), copy->target);
    EXPECT_EQ(7, copy->value);
    // 400 bytes of payload: the data spanned several 256-byte blocks.
    for (int i = 0; i < ReferenceHolder::kPayloadCount; ++i)
        ASSERT_EQ(i * 3, copy->payload[i]) << i;
    ASSERT_EQ(3u, copiedChild->GetComponentCount());
    EXPECT_EQ(outside->GetInstanceID(), static_cast<ReferenceHolder*>(copiedChild->GetComponentAtIndex(1))->target);
    EXPECT_EQ(0, static_cast<ReferenceHolder*>(copiedChild->GetComponentAtIndex(2))->target);
    // The sources are untouched.
    EXPECT_EQ(child->GetInstanceID(), toChild->target);
    (void)toNothing;
}

// A list longer than two stream blocks, starting partway into one, is read as a head, whole blocks
// and a tail; the value stored after it must still come out as written.
TEST_F(CloneObjectTest, AListSpanningSeveralBlocksAndTheValueAfterItAreCopied)
{
    TestGameObject* root = Node("Root", nullptr);
    TransformOf(*root)->BuildHierarchy();
    ReferenceHolder* source = AttachTo<ReferenceHolder>(*root);
    const int32_t kSampleCount = 300;
    for (int32_t i = 0; i < kSampleCount; ++i)
        source->samples.push_back(1000 + 7 * i);
    source->trailer = -42;

    Object* result = DuplicateObject(*source);
    ASSERT_NE(nullptr, result);
    ReferenceHolder* copy = static_cast<ReferenceHolder*>(result);
    Track(copy->GetGameObject());
    ASSERT_EQ(size_t(kSampleCount), copy->samples.size());
    for (int32_t i = 0; i < kSampleCount; ++i)
        ASSERT_EQ(1000 + 7 * i, copy->samples[i]) << i;
    EXPECT_EQ(-42, copy->trailer);
}

TEST_F(CloneObjectTest, ALargeSubtreeKeepsItsChildOrderAndDepthFirstOrder)
{
    // 3 children with 25 grandchildren each: 79 game objects and 79 transforms, beyond 64 pairs.
    TestGameObject* root = Node("Root", nullptr);
    std::vector<std::string> expectedOrder = {"Root"};
    for (int c = 0; c < 3; ++c)
    {
        const std::string childName = "C" + std::to_string(c);
        TestGameObject* child = Node(childName.c_str(), root);
        expectedOrder.push_back(childName);
        for (int g = 0; g < 25; ++g)
        {
            const std::string name = childName + "." + std::to_string(g);
            Node(name.c_str(), child);
            expectedOrder.push_back(name);
        }
    }
    TransformOf(*root)->BuildHierarchy();

    GameObject* copy = static_cast<GameObject*>(DuplicateObject(*root));
    ASSERT_NE(nullptr, copy);
    Track(copy);
    const TransformHierarchy* hierarchy = TransformOf(*copy)->GetHierarchy();
    ASSERT_NE(nullptr, hierarchy);
    ASSERT_NE(TransformOf(*root)->GetHierarchy(), hierarchy);
    TransformTestFixtures::ExpectHierarchyConsistent(*hierarchy);
    std::vector<std::string> order;
    for (Transform* transform : TransformTestFixtures::ChainOrder(*hierarchy))
        order.push_back(transform->GetGameObject()->GetName());
    expectedOrder[0] = "Root(Clone)";
    EXPECT_EQ(expectedOrder, order);
}

TEST_F(CloneObjectTest, AChildDuplicatedAloneBecomesARootAtItsLocalPose)
{
    TestGameObject* root = Node("Root", nullptr, Vector3f(10, 0, 0));
    TestGameObject* child = Node("Child", root, Vector3f(1, 2, 3));
    TransformOf(*root)->BuildHierarchy();

    GameObject* copy = static_cast<GameObject*>(DuplicateObject(*child));
    ASSERT_NE(nullptr, copy);
    Track(copy);
    Transform* transform = TransformOf(*copy);
    EXPECT_EQ(nullptr, transform->GetParent());
    EXPECT_EQ(Vector3f(1, 2, 3), transform->GetPosition());
    EXPECT_EQ(1u, TransformOf(*root)->GetChildrenCount());

    // Copying the world pose puts it where the source is.
    CopyWorldPoseToClone(*child, *copy);
    EXPECT_EQ(Vector3f(11, 2, 3), transform->GetPosition());
}

TEST_F(CloneObjectTest, InstantiatePlacesTheCloneInWorldSpaceAndKeepsItsLocalScale)
{
    TestGameObject* prefab = Node("Prefab", nullptr, Vector3f(1, 1, 1), Vector3f(2, 3, 4));
    TransformOf(*prefab)->BuildHierarchy();
    const Quaternionf quarterTurn(0, 0.70710677f, 0, 0.70710677f);

    GameObject* copy = static_cast<GameObject*>(InstantiateObject(*prefab, Vector3f(5, 6, 7), quarterTurn));
    ASSERT_NE(nullptr, copy);
    Track(copy);
    Transform* transform = TransformOf(*copy);
    EXPECT_STREQ("Prefab(Clone)", copy->GetName());
    EXPECT_EQ(Vector3f(5, 6, 7), transform->GetPosition());
    const Quaternionf rotation = transform->GetRotation();
    EXPECT_NEAR(quarterTurn.y, rotation.y, 1e-6f);
    EXPECT_NEAR(quarterTurn.w, rotation.w, 1e-6f);
    EXPECT_EQ(Vector3f(2, 3, 4), transform->GetLocalScale());
}

void ExpectNearVector(const Vector3f& expected, const Vector3f& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f);
    EXPECT_NEAR(expected.y, actual.y, 1e-5f);
    EXPECT_NEAR(expected.z, actual.z, 1e-5f);
}

TEST_F(CloneObjectTest, DuplicateWithParentAppendsTheCloneAsTheLastChildAndTellsTheParentOnce)
{
    struct Case
    {
        bool worldPositionStays;
        Vector3f localPosition;
    };
    // The parent sits at x = 10 with scale 2: the source's local (1, 0, 0) is world (12, 0, 0) under
    // it, and the source's world (1, 0, 0) is local (-4.5, 0, 0) there.
    const Case cases[] = {{false, Vector3f(1, 0, 0)}, {true, Vector3f(-4.5f, 0, 0)}};
    for (const Case& c : cases)
    {
        TestGameObject* source = Node("Source", nullptr, Vector3f(1, 0, 0));
        Node("SourceChild", source, Vector3f(0, 2, 0));
        TestGameObject* parent = Node("Parent", nullptr, Vector3f(10, 0, 0), Vector3f(2, 2, 2));
        TestGameObject* existing = Node("Existing", parent);
        AttachTo<ReferenceHolder>(*parent);
        TransformOf(*source)->BuildHierarchy();
        TransformOf(*parent)->BuildHierarchy();
        ChildrenChangedReceivers().clear();

        Object* result = DuplicateObjectWithParent(*source, *TransformOf(*parent), c.worldPositionStays);
        ASSERT_NE(nullptr, result) << c.worldPositionStays;
        ASSERT_TRUE(result->IsDerivedFrom(g_GameObjectClassRecord));
        GameObject* clone = static_cast<GameObject*>(result);
        Transform* cloneTransform = TransformOf(*clone);
        Transform* parentTransform = TransformOf(*parent);

        EXPECT_STREQ("Source(Clone)", clone->GetName());
        ASSERT_EQ(2u, parentTransform->GetChildrenCount());
        EXPECT_EQ(TransformOf(*existing), parentTransform->GetChild(0));
        EXPECT_EQ(cloneTransform, parentTransform->GetChild(1));
        EXPECT_EQ(parentTransform, cloneTransform->GetParent());
        ASSERT_EQ(1u, cloneTransform->GetChildrenCount());
        EXPECT_STREQ("SourceChild", cloneTransform->GetChild(0)->GetGameObject()->GetName());
        // The copy lives in the parent's block, in depth-first order after the existing child.
        ASSERT_EQ(parentTransform->GetHierarchy(), cloneTransform->GetHierarchy());
        TransformTestFixtures::ExpectHierarchyConsistent(*parentTransform->GetHierarchy());
        ExpectNearVector(c.localPosition, cloneTransform->GetLocalPosition());
        ExpectNearVector(Vector3f(10, 0, 0) + c.localPosition * 2.0f, cloneTransform->GetPosition());
        // The source stayed where it was.
        EXPECT_EQ(nullptr, TransformOf(*source)->GetParent());
        EXPECT_EQ(1u, TransformOf(*source)->GetChildrenCount());

        EXPECT_EQ((std::vector<int32_t>{parent->GetInstanceID()}), ChildrenChangedReceivers());
    }
}

TEST_F(CloneObjectTest, AChildDuplicatedUnderItsOwnParentGrowsTheSharedBlock)
{
    TestGameObject* root = Node("Root", nullptr);
    TestGameObject* child = Node("Child", root, Vector3f(0, 3, 0));
    Node("Grandchild", child, Vector3f(0, 0, 4));
    Transform* rootTransform = TransformOf(*root);
    rootTransform->BuildHierarchy();
    // Built to size: the copy forces a new, larger block under the source itself.
    ASSERT_EQ(3u, rootTransform->GetHierarchyCapacity());

    GameObject* clone = static_cast<GameObject*>(DuplicateObjectWithParent(*child, *rootTransform, false));
    ASSERT_NE(nullptr, clone);
    ASSERT_EQ(2u, rootTransform->GetChildrenCount());
    EXPECT_EQ(TransformOf(*child), rootTransform->GetChild(0));
    EXPECT_EQ(TransformOf(*clone), rootTransform->GetChild(1));
    EXPECT_EQ(5u, rootTransform->GetHierarchyCount());
    EXPECT_EQ(rootTransform->GetHierarchy(), TransformOf(*child)->GetHierarchy());
    TransformTestFixtures::ExpectHierarchyConsistent(*rootTransform->GetHierarchy());
    ASSERT_EQ(1u, TransformOf(*clone)->GetChildrenCount());
    EXPECT_EQ(Vector3f(0, 3, 4), TransformOf(*clone)->GetChild(0)->GetPosition());
}

TEST_F(CloneObjectTest, AChildDuplicatedIntoExactlyTheRoomLeftFillsTheBlockWithoutGrowingIt)
{
    TestGameObject* root = Node("Root", nullptr);
    TestGameObject* child = Node("Child", root, Vector3f(0, 3, 0));
    Node("Grandchild", child, Vector3f(0, 0, 4));
    Transform* rootTransform = TransformOf(*root);
    rootTransform->BuildHierarchy();
    // Two free nodes for a copy of two.
    rootTransform->SetHierarchyCapacity(5);
    TransformHierarchy* block = rootTransform->GetHierarchy();

    GameObject* clone = static_cast<GameObject*>(DuplicateObjectWithParent(*child, *rootTransform, false));
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(block, rootTransform->GetHierarchy());
    EXPECT_EQ(5u, rootTransform->GetHierarchyCapacity());
    EXPECT_EQ(5u, rootTransform->GetHierarchyCount());
    EXPECT_EQ(TransformOf(*clone), rootTransform->GetChild(1));
    TransformTestFixtures::ExpectHierarchyConsistent(*rootTransform->GetHierarchy());
    ASSERT_EQ(1u, TransformOf(*clone)->GetChildrenCount());
    EXPECT_EQ(Vector3f(0, 3, 4), TransformOf(*clone)->GetChild(0)->GetPosition());
}

TEST_F(CloneObjectTest, InstantiateWithParentPlacesTheCloneInWorldSpaceUnderTheParent)
{
    TestGameObject* prefab = Node("Prefab", nullptr, Vector3f(1, 1, 1));
    TestGameObject* parent = Node("Parent", nullptr, Vector3f(0, 10, 0));
    AttachTo<ReferenceHolder>(*parent);
    TransformOf(*prefab)->BuildHierarchy();
    TransformOf(*parent)->BuildHierarchy();
    ChildrenChangedReceivers().clear();
    const Quaternionf halfTurn(0, 1, 0, 0);

    GameObject* clone = static_cast<GameObject*>(
        InstantiateObjectWithParent(*prefab, *TransformOf(*parent), Vector3f(5, 6, 7), halfTurn));
    ASSERT_NE(nullptr, clone);
    Transform* transform = TransformOf(*clone);
    EXPECT_EQ(TransformOf(*parent), transform->GetParent());
    ExpectNearVector(Vector3f(5, 6, 7), transform->GetPosition());
    ExpectNearVector(Vector3f(5, -4, 7), transform->GetLocalPosition());
    EXPECT_NEAR(1.0f, std::fabs(transform->GetRotation().y), 1e-6f);
    EXPECT_EQ((std::vector<int32_t>{parent->GetInstanceID()}), ChildrenChangedReceivers());
}

TEST_F(CloneObjectTest, APlainAssetBecomesOneNamedObjectOfItsClass)
{
    TestAsset* asset = static_cast<TestAsset*>(
        Object::CreateByFactory(&g_TestAssetClassRecord, 0, kMemBaseObject, kCreateAndRegister));
    asset->SetName("Material");
    Object* copy = DuplicateObject(*asset);
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(asset, copy);
    EXPECT_EQ(asset->GetRuntimeTypeIndex(), copy->GetRuntimeTypeIndex());
    EXPECT_STREQ("Material(Clone)", copy->GetName());
    DestroyObjectNow(copy);
    DestroyObjectNow(asset);
}

TEST_F(CloneObjectTest, AFactoryFailingMidwayRollsBackEveryCopyAndFails)
{
    SilencedConsole quiet;
    TestGameObject* root = Node("Broken", nullptr);
    Node("Fine", root);
    TestGameObject* last = Node("Last", root);
    TransformOf(*root)->BuildHierarchy();
    AttachTo<ReferenceHolder>(*root);
    AttachTo<Unproducible>(*last);
    dynamic_array<int32_t> before(kMemTempAlloc);
    CollectInstanceIDsOfType(&g_ObjectClassRecord, before, true);

    EntryLog log;
    EXPECT_EQ(nullptr, DuplicateObject(*root));
    dynamic_array<int32_t> after(kMemTempAlloc);
    CollectInstanceIDsOfType(&g_ObjectClassRecord, after, true);
    EXPECT_EQ(std::vector<int32_t>(before.begin(), before.end()), std::vector<int32_t>(after.begin(), after.end()));
    EXPECT_EQ(std::vector<LoggedEntry>({{"Cloning \"Broken\" failed: an object of class 'Unproducible' could not be "
                                         "created.",
                                         kLogModeError, root->GetInstanceID()}}),
              EntryLog::Entries());
}

TEST_F(CloneObjectTest, ScriptSetUpRunsWithoutTheObjectMutex)
{
    ScriptingObjectModelFunctions& functions = GetScriptingObjectModelFunctions();
    const ScriptingObjectModelFunctions saved = functions;
    MutexHeldDuringScriptSetup().clear();
    // A set-up that binds a managed object takes the mutex itself. The cloning thread's own hold is
    // invisible to it (the mutex is recursive), so the hold is looked for from another thread.
    functions.MonoBehaviourSetupForClone = [](Object*, Object*) {
        bool heldByCloningThread = false;
        std::thread observer([&heldByCloningThread] { heldByCloningThread = GetObjectMutex().IsLocked(); });
        observer.join();
        MutexHeldDuringScriptSetup().push_back(heldByCloningThread);
        LockObjectMutex();
        UnlockObjectMutex();
    };
    TestGameObject* scripted = Node("Scripted", nullptr);
    TransformOf(*scripted)->BuildHierarchy();
    AttachTo<MonoBehaviourProbe>(*scripted);
    AttachTo<MonoBehaviourProbe>(*scripted);

    GameObject* copy = static_cast<GameObject*>(DuplicateObject(*scripted));
    functions = saved;
    ASSERT_NE(nullptr, copy);
    Track(copy);
    EXPECT_EQ(std::vector<bool>({false, false}), MutexHeldDuringScriptSetup());
}

}

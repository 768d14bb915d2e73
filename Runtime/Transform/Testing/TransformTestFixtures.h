#pragma once
// Test support for the transform hierarchy's tests: the object module started the way the player
// starts it (with the Transform class's hooks installed), transforms built into loaded trees through
// their links and pose fields, game objects that carry them, a message table whose Transform
// handlers record what each transform received, and a chain walker that reads a hierarchy back.

#include "Runtime/BaseClasses/CoreClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/Testing/CoreClassesForTests.h"
#include "Runtime/BaseClasses/Testing/ObjectTestFixtures.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Startup/RuntimeInitCleanup.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

struct TransformTestAccess
{
    static dynamic_array<Transform*>& Children(Transform& t) { return t.m_Children; }
    static Transform*& Father(Transform& t) { return t.m_Father; }
    static Quaternionf& FieldRotation(Transform& t) { return t.m_LocalRotation; }
    static Vector3f& FieldPosition(Transform& t) { return t.m_LocalPosition; }
    static Vector3f& FieldScale(Transform& t) { return t.m_LocalScale; }
    static TransformRootListNode& SceneRootLink(Transform& t) { return t.sceneRootLink; }
    static RuntimeScene*& OwningScene(Transform& t) { return t.owningScene; }
};

// Every environment of a program above the transforms registers the core classes with the
// transform classes' hooks.
inline void AddTransformClassesForTests()
{
    AddCoreClassHookInstallerForTests(&Transform::InstallClassHooks);
    AddCoreClassHookInstallerForTests(&RectTransform::InstallClassHooks);
    ObjectTestFixtures::UsePersistenceForTests(&CreatePersistentObjectManager, &DestroyPersistentObjectManager);
    ObjectTestFixtures::RunClassCallbacksForTests();
}

namespace TransformTestFixtures
{

template<class T>
T* NewObject(MemoryLabel label = kMemBaseObject)
{
    void* storage = NewWithLabel(sizeof(T), label, 16, __FILE__, __LINE__);
    T* object = new (storage) T(label, kCreateAndRegister);
    Object::AssignInstanceID(object);
    return object;
}

// A transform with no hierarchy yet and the given serialized pose.
inline Transform* NewTransform(const Vector3f& position = Vector3f(0, 0, 0),
                               const Quaternionf& rotation = Quaternionf(0, 0, 0, 1),
                               const Vector3f& scale = Vector3f(1, 1, 1))
{
    Transform* t = NewObject<Transform>();
    t->ResetToDefaults();
    TransformTestAccess::FieldPosition(*t) = position;
    TransformTestAccess::FieldRotation(*t) = rotation;
    TransformTestAccess::FieldScale(*t) = scale;
    return t;
}

// Links the way loaded data does: the child's parent field and an entry in the parent's list.
inline void Link(Transform& parent, Transform& child)
{
    TransformTestAccess::Father(child) = &parent;
    TransformTestAccess::Children(parent).push_back(&child);
}

// A game object that tests can mark as being activated or destroyed.
class TransformTestGameObject : public GameObject
{
public:
    TransformTestGameObject(MemoryLabel label, ObjectCreationMode mode) : GameObject(label, mode) {}
    void SetActivationState(uint32_t state) { m_ActivationState = state; }
    void SetSelfActiveFlag(bool active) { m_IsActive = active ? 1 : 0; }
};

// A named game object holding the transform (appended, nothing else happens); active ones are
// woken like loaded game objects so that they join the active lists.
inline TransformTestGameObject* Attach(Transform& transform, const char* name, bool active = true)
{
    TransformTestGameObject* gameObject = NewObject<TransformTestGameObject>();
    gameObject->ResetToDefaults();
    gameObject->SetName(name);
    gameObject->AppendComponentPair(transform);
    if (active)
    {
        gameObject->SetSelfActiveFlag(true);
        gameObject->AfterLoad(kAfterLoadFromSerializedFile);
    }
    return gameObject;
}

// The transforms along the hierarchy's used chain from node 0.
inline std::vector<Transform*> ChainOrder(const TransformHierarchy& hierarchy)
{
    std::vector<Transform*> order;
    for (int32_t node = 0; node != -1 && order.size() <= hierarchy.nodeCapacity; node = hierarchy.nextInOrder[node])
        order.push_back(hierarchy.transformOf[node]);
    return order;
}

// Checks every invariant of a hierarchy block against the transforms' links.
inline void ExpectHierarchyConsistent(const TransformHierarchy& h)
{
    std::vector<Transform*> chain = ChainOrder(h);
    ASSERT_EQ(chain.size(), h.subtreeSize[0]);
    EXPECT_EQ(h.prevInOrder[0], -1);
    int32_t node = 0;
    int32_t previous = -1;
    while (node != -1)
    {
        Transform* t = h.transformOf[node];
        EXPECT_EQ(t->GetHierarchy(), &h);
        EXPECT_EQ(t->GetNodeIndex(), node);
        EXPECT_EQ(h.prevInOrder[node], previous);
        const Transform* father = t->GetParent();
        EXPECT_EQ(h.parentOf[node], father != nullptr ? father->GetNodeIndex() : -1);
        EXPECT_EQ(h.subtreeSize[node], t->CountSubtreeTransforms());
        previous = node;
        node = h.nextInOrder[node];
    }
    // Pre-order along the child lists.
    std::vector<Transform*> expected;
    std::function<void(Transform*)> visit = [&](Transform* t) {
        expected.push_back(t);
        for (Transform* child : t->GetChildren())
            visit(child);
    };
    visit(h.transformOf[0]);
    EXPECT_EQ(chain, expected);
    // Used plus free nodes account for every slot.
    uint32_t freeCount = 0;
    int32_t freePrevious = -1;
    for (int32_t f = h.freeListHead; f != -1 && freeCount <= h.nodeCapacity; f = h.nextInOrder[f])
    {
        EXPECT_EQ(h.prevInOrder[f], freePrevious);
        freePrevious = f;
        ++freeCount;
    }
    EXPECT_EQ(freeCount + h.subtreeSize[0], h.nodeCapacity);
}

// Destroys a tree, descendants first.
inline void DestroyTree(Transform* root)
{
    if (root == nullptr)
        return;
    std::vector<Transform*> all;
    std::function<void(Transform*)> visit = [&](Transform* t) {
        all.push_back(t);
        for (Transform* child : t->GetChildren())
            visit(child);
    };
    visit(root);
    for (auto it = all.rbegin(); it != all.rend(); ++it)
    {
        GameObject* gameObject = (*it)->GetGameObject();
        DestroyObjectNow(*it);
        if (gameObject != nullptr)
            DestroyObjectNow(gameObject);
    }
}

// One message a transform received.
struct TransformMessage
{
    Transform* receiver;
    std::string name;
    int argument;

    bool operator==(const TransformMessage& other) const
    {
        return receiver == other.receiver && name == other.name && argument == other.argument;
    }
};

inline std::ostream& operator<<(std::ostream& stream, const TransformMessage& m)
{
    return stream << "{" << static_cast<const void*>(m.receiver) << ", " << m.name << ", " << m.argument << "}";
}

// While it lives, Transform handles the four transform messages by recording them; an optional
// hook runs inside the handler so tests can act the way scripts do.
class TransformMessageScope
{
public:
    TransformMessageScope()
    {
        Messages().clear();
        Hook() = nullptr;
        if (GetActiveGameObjectLists() == nullptr)
        {
            GameObject::InitializeClass();
            m_OwnsGameObjectClass = true;
        }
        MessageTable& table = GetMessageTable();
        table.Initialize(GetTypeRegistry(), &g_ObjectClassRecord);
        table.RegisterCallback(g_TransformClassRecord, kOnTransformChanged, &Record, &g_IntClassRecord);
        table.RegisterCallback(g_TransformClassRecord, kOnTransformParentChanged, &Record, nullptr);
        table.RegisterCallback(g_TransformClassRecord, kOnTransformChildrenChanged, &Record, nullptr);
        table.RegisterCallback(g_TransformClassRecord, kOnBeforeTransformParentChanged, &Record, nullptr);
        table.ResolveHandlers();
    }
    ~TransformMessageScope()
    {
        Hook() = nullptr;
        GetMessageTable().Cleanup();
        if (m_OwnsGameObjectClass)
            GameObject::CleanupClass();
        Messages().clear();
    }
    TransformMessageScope(const TransformMessageScope&) = delete;
    TransformMessageScope& operator=(const TransformMessageScope&) = delete;

    static std::vector<TransformMessage>& Messages()
    {
        static std::vector<TransformMessage> messages;
        return messages;
    }
    static std::function<void(const TransformMessage&)>& Hook()
    {
        static std::function<void(const TransformMessage&)> hook;
        return hook;
    }
    static std::vector<TransformMessage> Named(const std::string& name)
    {
        std::vector<TransformMessage> out;
        for (const TransformMessage& m : Messages())
            if (m.name == name)
                out.push_back(m);
        return out;
    }

private:
    static void Record(Object* receiver, int messageID, MessageData* data)
    {
        const MessageDescriptor* descriptors[] = {&kOnTransformChanged, &kOnTransformParentChanged,
                                                  &kOnTransformChildrenChanged, &kOnBeforeTransformParentChanged};
        std::string name = "?";
        for (const MessageDescriptor* descriptor : descriptors)
            if (descriptor->messageIndex == messageID)
                name = descriptor->name;
        const int argument = (data != nullptr && data->type == &g_IntClassRecord) ? data->GetInt() : 0;
        const TransformMessage message{static_cast<Transform*>(receiver), name, argument};
        Messages().push_back(message);
        if (Hook())
            Hook()(message);
    }

    bool m_OwnsGameObjectClass = false;
};
}

#pragma once
// GameObject: the entity of the engine. It holds an ordered list of components, a layer, a tag, a
// name and its own active flag; delivers named messages to its components through the message
// table; keeps every game object that is active in the hierarchy on one of two process-wide lists
// (tagged and untagged); passes its hide flags on to its components; and tells its components which
// message groups any of them is interested in.
//
// Every listed component's game-object link points back here and each component is listed once.
// Lookups read only the pair array: each pair carries the runtime type index of its component's
// class, copied when the pair is made, so that a type test is one subtraction and one unsigned
// comparison and never touches the component.
//
// Main thread, no locks: nothing here may run concurrently with another operation on the same game
// object or with any change of the active lists.

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Utilities/InternedString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstddef>
#include <cstdint>

class Component;
class GameObject;
class LoadedObjectQueue;
struct MessageData;
struct MessageDescriptor;

struct ComponentPair
{
    // The runtime type index of the component's class when the pair was made.
    uint32_t typeIndex;
    // Null only transiently while a game object is being read.
    Component* component;
};

// A link in one of the active game-object lists. Unlinked: previous and next are null. The list
// heads are nodes of the same kind with no owner.
struct ActiveGameObjectNode
{
    ActiveGameObjectNode* previous;
    ActiveGameObjectNode* next;
    GameObject* owner;

    bool IsLinked() const { return next != nullptr; }
};

// Two circular lists with sentinel heads, walked from head.next in the order the game objects
// became active.
struct ActiveGameObjectLists
{
    // Active game objects whose tag is not 0.
    ActiveGameObjectNode tagged;
    // Active game objects whose tag is 0.
    ActiveGameObjectNode untagged;
};

// Made by GameObject::InitializeClass and freed by GameObject::CleanupClass; null outside that span.
ActiveGameObjectLists* GetActiveGameObjectLists();

// Called after SetName with the new text (as its address) and after AfterLoad with the mode.
typedef void (*GameObjectChangedCallback)(GameObject& gameObject, uintptr_t argument);
typedef void (*GameObjectDestroyCallback)(GameObject& gameObject);
// Both absent by default; null removes the callback.
void SetGameObjectChangedCallback(GameObjectChangedCallback callback);
void SetGameObjectDestroyCallback(GameObjectDestroyCallback callback);
// Calls the destroy callback when one is installed; used by the destruction rules.
void InvokeGameObjectDestroyCallback(GameObject& gameObject);

// Bits of GameObject::m_ActivationState.
enum GameObjectActivationState : uint32_t
{
    kActivationStateIdle = 0,
    // A pass runs on it and it is active afterwards; its children are being visited.
    kActivatingChildren = 1,
    // Its state changed to active; its components are being queued.
    kActivatingComponents = 2,
    // A pass runs on it and it is inactive afterwards; its children are being visited.
    kDeactivatingChildren = 4,
    // Its state changed to inactive; its components are being deactivated.
    kDeactivatingComponents = 8,
    kActivationPassMask = 0xF,
    kBeingDestroyed = 16,
};

class GameObject : public EditorExtension
{
public:
    enum
    {
        kLayerCount = 32,
        kActiveInHierarchyUnknown = 255,
    };

    // An empty component list under the label, the empty name, unlinked, inactive, not computed.
    // The layer is set by ResetToDefaults.
    GameObject(MemoryLabel label, ObjectCreationMode mode);
    // Releases the name and the component storage. A game object is made inactive before it is
    // destroyed; one that is still on an active list is taken off it here all the same.
    ~GameObject() override;
    // The factory of class "GameObject" (id 1).
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    // The class callbacks: the active lists are made and freed here.
    static void InitializeClass();
    static void CleanupClass();

    // Mode 3 forgets the cached activity; then the message interest is recomputed, the game object
    // is relinked into the right active list and the changed callback is told the mode.
    void AfterLoad(int32_t mode) override;
    // Layer 0 and tag 0; list membership is not touched.
    void ResetToDefaults() override;
    // The load repair (GameObjectSerialization.cpp): removes duplicate, unloadable and foreign
    // components, restores the components' links and keeps one Transform at index 0; every repair is
    // logged as an error.
    void CheckConsistency() override;
    // "m_Component" (references, meta flags 0x41), "m_Layer", "m_Name", "m_Tag", "m_IsActive";
    // version 5. Under a copy in memory (kTransferFlagCopyInMemory) the component list is left out.
    // Stored references that do not resolve to a component read as empty pairs, which the repair
    // removes (GameObjectSerialization.cpp).
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;
    const ClassRecord* GetClassRecord() const override;
    const char* GetName() const override { return m_Name.c_str(); }
    // Stores the text under the game object's own label, then tells the changed callback.
    void SetName(const char* name) override;
    // Keeps flags & 0x7F and passes the flags as received to every component.
    void SetHideFlags(uint32_t flags) override;

    // Component list. Lookups scan the pairs in list order.
    size_t GetComponentCount() const { return m_Component.size(); }
    // The caller keeps the index below the count; null otherwise.
    Component* GetComponentAtIndex(size_t index) const
    {
        return index < m_Component.size() ? m_Component[index].component : nullptr;
    }
    // -1 when the component is not listed here.
    int GetComponentIndex(const Component* component) const;
    // The first component of the class or a class derived from it; null when none.
    Component* FindComponentOfType(const ClassRecord& type) const
    {
        const uint32_t first = type.runtimeTypeIndex;
        const uint32_t count = type.descendantCount;
        for (const ComponentPair& pair : m_Component)
        {
            if (pair.typeIndex - first < count)
                return pair.component;
        }
        return nullptr;
    }
    // The first component of exactly that class (derived classes do not match).
    Component* FindComponentOfExactType(const ClassRecord& type) const;
    // The first component of the Transform family (a RectTransform counts).
    Component* GetTransformComponent() const;
    // 0 for an id the registry does not know.
    int CountComponentsOfClassID(int32_t classID) const;
    // The first component, in list order, of any listed class; unknown ids are skipped.
    Component* FindComponentOfAnyClass(const int32_t* classIDs, size_t classIDCount) const;

    // Appends the pair and sets the component's link; nothing else.
    void AppendComponentPair(Component& component);
    // Appends the component, gives it the hide flags, recomputes the interest and runs its
    // after-load (mode 8 when the game object is active in the hierarchy, else 0).
    void AddComponentInternal(Component& component);
    // Takes the pair out (order kept), clears the link, tells the remaining components through
    // "OnDidRemoveComponent" and recomputes the interest. Out-of-range indices do nothing.
    void RemoveComponentAtIndex(size_t index);
    // Stores the object of the instance id (loaded when needed) in pair `index`. An id that does
    // not resolve to a component stores an empty pair.
    void SetComponentAtIndex(int32_t instanceID, size_t index);
    // Exchanges two pairs; enabled behaviours among the two leave and rejoin their update managers.
    void SwapComponents(size_t a, size_t b);
    // Leaves exactly one Transform-family component, at index 0; true when exactly one was present.
    // Surplus ones hand their place in the tree to the kept one (ReplaceTransformInHierarchy) and are
    // destroyed at once. Of a Transform and a RectTransform the later one is kept, except that without
    // preferAdded a RectTransform found first stays. Without allowOnPersistent a persistent game object
    // with several is refused (false) and left as it is. With none, one is added with an error.
    bool EnsureSingleTransform(bool preferAdded, bool allowOnPersistent);

    // Messages.
    // Delivers to every component whose class handles the message. The count is read afresh on
    // each step, so handlers may add or remove components: removing the current one skips the pair
    // that moves into its place, and added components are reached.
    void DeliverMessage(const MessageDescriptor& message, MessageData& data);
    // True when some component's class has the bit and the table confirms it for that component.
    bool WillHandleMessage(const MessageDescriptor& message) const;
    uint32_t GetMessageInterest() const { return m_MessageInterest; }
    // The OR of the components' interests (0 while being destroyed); components are told a change.
    void UpdateMessageInterest();

    // Layer, tag, flags.
    uint32_t GetLayer() const { return m_Layer; }
    // Layers 32 and above are refused with an error; otherwise "OnLayersChanged" is delivered.
    void SetLayer(uint32_t layer);
    uint16_t GetTag() const { return m_Tag; }
    // Stores the tag, relinks the active-list node and delivers "OnLayersChanged".
    void SetTag(uint16_t tag);
    // There is no static flag in the player.
    bool GetIsStatic() const { return false; }
    void SetIsStatic(bool isStatic) { (void)isStatic; }
    bool IsStaticBatchable() const { return false; }
    // Layer, tag and own active flag; the target forgets its cached activity and shares the name.
    static void CopyFieldsForClone(const GameObject& source, GameObject& target);

    // Activity (GameObjectActivation.cpp). A game object is active in the hierarchy when its own flag
    // is set, it is not persistent and its parent's game object is active in the hierarchy. Every
    // change runs one activation pass over the subtree: deactivations happen during the pass (the
    // deepest game objects first), activations are queued and woken with after-load mode 8 once the
    // whole pass has finished. A pass asked for on a game object already inside one is refused with
    // an error.
    // The own flag, as scripts read it.
    bool IsSelfActive() const { return m_IsActive != 0; }
    // Active in the hierarchy: from the cache, computed when unknown.
    bool IsActive() const
    {
        return m_ActiveInHierarchyCache != kActiveInHierarchyUnknown ? m_ActiveInHierarchyCache != 0
                                                                     : const_cast<GameObject*>(this)->ComputeActiveInHierarchy();
    }
    // Recomputes and stores the cache (a parent whose cache is unknown is computed first).
    bool ComputeActiveInHierarchy();
    // True: nothing when already active in the hierarchy; refused with an error while being
    // destroyed; else sets the own flag and runs a pass. False: clears the own flag and runs a pass
    // when the game object was active in the hierarchy.
    void SetActive(bool active);
    // As SetActive(true); used by the creation operations.
    void Activate();
    // Clears the own flag; when the game object was active in the hierarchy a pass deactivates its
    // subtree's components with the mode (destruction passes 2).
    void Deactivate(int mode);
    // Sets the own flag of the whole subtree, then runs one pass; no early return, no destruction test.
    void SetActiveRecursively(bool active);
    // Sets the own flag of every descendant, children before parents, then of this game object;
    // runs no pass.
    void SetActiveFlagRecursive(bool active);
    // Runs a pass when the cache is known (a transform got a new parent); nothing otherwise.
    void RefreshActivation();
    // Marks the game object as being destroyed and tells every component.
    void FlagBeingDestroyed();
    // The own flags up the parents, ignoring the cache and the persistent flag.
    bool IsActiveSelfAndAncestors() const;
    // The recursive pass over this game object and its descendants; activated components are added
    // to the queue.
    void PropagateActivation(int mode, LoadedObjectQueue& queue);
    uint32_t GetActivationState() const { return m_ActivationState; }
    bool IsBeingDestroyed() const { return (m_ActivationState & kBeingDestroyed) != 0; }

    // Active lists.
    // Moves the node to the tail of the list its tag selects.
    void AddToActiveList();
    // Unlinks the node and links it again when the game object is active in the hierarchy.
    void RelinkActiveList();
    const ActiveGameObjectNode& GetActiveListNode() const { return m_ActiveListNode; }

protected:
    void UnlinkActiveListNode();
    // A queue, PropagateActivation with the mode, the queued components woken with mode 8.
    void RunActivationPass(int mode);
    // The walk of EnsureSingleTransform: the number of Transform-family components found, or -1 when
    // it refused on a persistent game object.
    int KeepSingleTransform(bool preferAdded, bool allowOnPersistent);

    // The components in their order; the buffer carries the game object's own label.
    dynamic_array<ComponentPair> m_Component;
    uint32_t m_Layer;
    uint16_t m_Tag;
    // Activity: the own flag, the cached active-in-hierarchy state (0, 1 or 255) and the pass bits.
    uint8_t m_IsActive;
    uint8_t m_ActiveInHierarchyCache;
    uint32_t m_ActivationState;
    // The OR of Component::GetMessageInterest over the components.
    uint32_t m_MessageInterest;
    InternedString m_Name;
    ActiveGameObjectNode m_ActiveListNode;

    // Takes its own pair out without the notifications of RemoveComponentAtIndex.
    friend class Component;
};

// Delivers to one component when its own class handles the message.
void DeliverMessageToComponent(Component& component, const MessageDescriptor& message, MessageData& data);
// The same for any object: its class's handler, when it has one.
void DeliverMessageToObject(Object& object, const MessageDescriptor& message, MessageData& data);

extern ClassRecord g_GameObjectClassRecord;

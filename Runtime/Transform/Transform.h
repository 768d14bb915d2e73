#pragma once
// Transform: the component that places a game object in space and links game objects into trees.
// Once a Transform belongs to a hierarchy (TransformHierarchy.h) its live local pose is its node
// there; the object keeps the node's TreeSlot, the parent and child links, a serialized copy of the
// local pose (the pose of a transform that has no hierarchy yet, and the buffer every transfer reads
// and writes) and its membership in a scene's list of root transforms.
//
// The pose queries (local and world getters, matrices, space conversions, scale flags) answer on a
// transform without a hierarchy too, such as one just read from a file: from its stored pose and
// those of its parent chain, which are what the after-load step builds the hierarchy from, so the
// answers stay the same once it has; they build nothing themselves. The setters require a node:
// they are called only after the after-load step has built or joined a hierarchy. Every setter of a
// notifying property stores, then compares lane by lane with the IEEE not-equal test (0.0 equals
// -0.0, a NaN always differs) and only on a change sets the system-change bits of the subtree,
// queues the hierarchy with TransformChangeDispatch and reports the change kind through
// "OnTransformChanged". Silent setters (animation, layout) set the bits and remember the kind for
// SendPendingChangeMessages.
//
// Conventions: quaternions (x, y, z, w) with Hamilton products; 4x4 matrices column-major with the
// translation in the last column and last row (0, 0, 0, 1); scale components below 1e-9 in
// magnitude count as 1 in every inverse; stored rotations are normalised, a squared length of at
// most 1e-30 giving the identity.
//
// Main thread only; never while a gather of TransformChangeDispatch runs.
//
// Where the bodies live: pose and class in Transform.cpp; change messages in
// TransformChangeMessages.cpp; child order, paths and lookup in TransformChildOrder.cpp; Euler
// angles in TransformEulerAngles.cpp; re-parenting in TransformReparenting.cpp; transfers in
// TransformSerialization.cpp; hierarchy building, after-load and consistency checks in
// TransformHierarchyBuilding.cpp.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/InlineString.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>

class GameObject;
class RuntimeScene;
class Transform;

// How SetParent treats the moved transform's pose; any value without bit 0 keeps the local pose.
enum SetParentMode : int32_t
{
    KeepWorldPose = 1,
    KeepLocalPose = 2,
};

// The game object's message interest bit of "OnTransformChanged" (Component::GetMessageInterest).
enum : uint32_t
{
    kTransformChangedMessageInterest = 8,
};

// Membership in a scene's list of root transforms. previous is non-null exactly while linked; owner
// always points at the transform that holds the node.
struct TransformRootListNode
{
    TransformRootListNode* previous;
    TransformRootListNode* next;
    Transform* owner;

    bool IsLinked() const { return previous != nullptr; }
    // Takes the node out of its list; nothing when unlinked.
    void Unlink()
    {
        if (previous == nullptr)
            return;
        previous->next = next;
        if (next != nullptr)
            next->previous = previous;
        previous = nullptr;
        next = nullptr;
    }
};

class Transform : public Component
{
public:
    // No hierarchy (index -1), no parent, no children (the child list takes the object's label),
    // unlinked from every scene.
    Transform(MemoryLabel label, ObjectCreationMode mode);
    // Frees the child list buffer when the array owns it.
    ~Transform() override;
    // The factory of class "Transform" (id 4): the caller's label, 16-byte alignment.
    static Object* Produce(MemoryLabel label, ObjectCreationMode mode);
    // The class callbacks: create the change dispatch and register the hasChanged system / destroy
    // the dispatch.
    static void InitializeClass();
    static void CleanupClass();
    // Gives the core class pass the factory and the two class callbacks of "Transform"; called once
    // at start-up, before RegisterCoreClasses.
    static void InstallClassHooks();

    // Object and Component operations.
    // A root leaves its scene's root list; the root of a hierarchy frees the block. The slot's
    // hierarchy becomes null (its index stays).
    void PrepareForDestruction() override;
    // Builds or joins the hierarchy, pushes the pose fields for mode 0, links a root into a scene
    // (TransformHierarchyBuilding.cpp).
    void AfterLoad(int32_t mode) override;
    // Repairs non-finite pose values, broken child links and parent links that loop back to the
    // transform in loaded data (TransformHierarchyBuilding.cpp).
    void CheckConsistency() override;
    // The link part of CheckConsistency alone: a parent chain that loops back is cut, the parent is
    // made to list the transform, and null, foreign and repeated children leave its list, each
    // with its error. Changes neither the pose nor the hierarchy block, and wakes nothing.
    void RepairHierarchyLinks();
    // Writes identity rotation, zero position and unit scale into the pose fields only, not the node.
    void ResetToDefaults() override;
    const ClassRecord* GetClassRecord() const override;
    // "m_LocalRotation", "m_LocalPosition", "m_LocalScale", "m_Children", "m_Father"
    // (TransformSerialization.cpp).
    DECLARE_OBJECT_SERIALIZE();
    void SerializeRemap(PPtrRemapper& transfer) override;
    // kTransformChangedMessageInterest when the game object handles "OnTransformChanged", else 0.
    uint32_t GetMessageInterest() const override;
    // Sets or clears the node's interest bit from bit 8 of the game object's combined mask; nothing
    // without a hierarchy.
    void MessageInterestChanged(uint32_t combinedMask) override;

    // The node.
    TreeSlot GetTreeSlot() const { return treeSlot; }
    TransformHierarchy* GetHierarchy() const { return treeSlot.hierarchy; }
    int32_t GetNodeIndex() const { return treeSlot.index; }
    // nodeCapacity and node count (subtreeSize[0]) of the hierarchy; 0 without one.
    uint32_t GetHierarchyCapacity() const;
    uint32_t GetHierarchyCount() const;

    // Local pose.
    Vector3f GetLocalPosition() const;
    Quaternionf GetLocalRotation() const;
    Vector3f GetLocalScale() const;
    // Degrees, in one of the six rotation orders 0-5; (0, 0, 0) for another order.
    Vector3f GetLocalEulerAngles(int order) const;

    // World pose, computed by walking the ancestors (nodes, or parent links without a hierarchy);
    // nothing is cached.
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    // The exact affine product of the chain's [R * diag(S) | T]: the shear that a rotated,
    // non-uniformly scaled ancestor gives its descendants stays in the matrix.
    Matrix4x4f GetLocalToWorldMatrix() const;
    void CopyLocalToWorldMatrix(Matrix4x4f& out) const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    // [R(world rotation) | world position] and its rigid inverse (view matrices).
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    // The 3x3 product of the chain's R * diag(S).
    Matrix3x3f GetWorldRotationAndScale() const;
    // R(world rotation)^T * world rotation-scale matrix.
    Matrix3x3f GetWorldScaleMatrix() const;
    // The diagonal of the world scale matrix (the managed `lossyScale`).
    Vector3f GetLossyScale() const;
    int32_t GetCombinedScaleFlags() const;

    // Space conversions.
    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    // Rotation only; ancestors' scales act through their signs, the node's own scale not at all.
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;
    // Rotation and scale, no translation.
    Vector3f TransformVector(const Vector3f& vector) const;
    Vector3f InverseTransformVector(const Vector3f& vector) const;
    // The world position at which the local point localOffset would lie on worldPoint.
    Vector3f ComputePositionForLocalOffset(const Vector3f& worldPoint, const Vector3f& localOffset) const;

    // Notifying setters (message kinds: position 1, rotation 2, scale 11).
    void SetLocalPosition(const Vector3f& position);
    void SetPosition(const Vector3f& position);
    void SetPositionWithLocalOffset(const Vector3f& worldPoint, const Vector3f& localOffset);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetRotation(const Quaternionf& rotation);
    // Degrees, order 0-5; another order is a caller error and changes nothing.
    void SetLocalEulerAngles(const Vector3f& degrees, int order);
    // Radians about a local axis; an axis with a squared length of at most 1e-5 does nothing.
    void RotateAroundLocal(const Vector3f& axis, float angle);
    // Radians about a world axis through the transform's own position (the position stays).
    void RotateAround(const Vector3f& worldAxis, float angle);
    void SetLocalScale(const Vector3f& scale);
    void SetWorldPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetLocalPositionRotationScale(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);

    // Silent setters: change bits, no message, not queued.
    void SetPositionWithoutNotification(const Vector3f& position);
    void SetRotationWithoutNotification(const Quaternionf& rotation);
    void SetPositionAndRotationWithoutNotification(const Vector3f& position, const Quaternionf& rotation);
    // Rounds position and scale components that lie within 1e-5 of an integer (and zeroes those
    // below 2^-23).
    void SnapLocalPositionAndScale();
    // These three also remember the kind (1, 2, 8) for SendPendingChangeMessages.
    void SetLocalPositionWithoutNotification(const Vector3f& position);
    void SetLocalRotationWithoutNotification(const Quaternionf& rotation);
    void SetLocalScaleWithoutNotification(const Vector3f& scale);

    // Change bits of the hasChanged system.
    bool GetHasChanged() const;
    // Only this transform's bit; its children keep theirs.
    void SetHasChanged(bool changed);
    // 1 << the hasChanged system's index; 0 before the class is initialised.
    static uint32_t GetHasChangedMask();

    // Change messages.
    // SendTransformChangedMessages for the node, then queues the hierarchy.
    void QueueChangeNotification(uint32_t kinds);
    // "OnTransformChanged" with the kinds; with 0x40 the game object refreshes its activation and
    // "OnTransformParentChanged" goes to the whole subtree; otherwise with 0x100
    // "OnTransformChildrenChanged" goes to the parent.
    void SendTransformChanged(uint32_t kinds);
    // Reports the silently accumulated kinds of the subtree, one SendTransformChangedMessages per
    // topmost node that has any.
    void SendPendingChangeMessages();
    // The first step of SendPendingChangeMessages alone: consumes the kinds of the subtree's nodes
    // nobody is told about, along the chain up to the first node whose kinds someone must be told
    // (a hearing node, or one with children, which SendTransformChangedMessages reports). True
    // when such a node is left: SendPendingChangeMessages then tells it. Queues nothing and reads
    // and writes only the hierarchy's block, so that a job which owns the block (as an Animator's
    // pose writes do) may take the step off the main thread.
    bool ConsumeUnheardPendingChanges();
    // Queues the hierarchy for the change dispatch as SendPendingChangeMessages does, without its
    // walk: for a subtree whose kinds ConsumeUnheardPendingChanges consumed to the end.
    void QueueForChangeDispatch();
    // Delivers the message to the game object of every node of the subtree, in chain order, this
    // transform first. Receivers are collected before the first delivery.
    void BroadcastMessageToHierarchy(const MessageDescriptor& message, MessageData& data);
    void BroadcastMessageToSubtree(const MessageDescriptor& message, MessageData& data)
    {
        BroadcastMessageToHierarchy(message, data);
    }

    // Links.
    Transform* GetParent() const { return m_Father; }
    size_t GetChildrenCount() const { return m_Children.size(); }
    Transform* GetChild(size_t index) const { return m_Children[index]; }
    const dynamic_array<Transform*>& GetChildren() const { return m_Children; }
    // The name lookups compare: the game object's name, "" without one.
    const char* GetTransformName() const;

    // Child order, paths and lookup.
    // The first entry equal to child, or end().
    Transform* const* FindChildEntry(const Transform* child) const;
    // 0 without a parent; the child count of the parent when missing from its list.
    int32_t GetSiblingIndex() const;
    Transform* GetPreviousSibling() const;
    // Moves the transform to position index among its siblings (clamped to the last position, so
    // that an index of -1 cast to unsigned means last) and moves its subtree in the chain to match.
    // With notify: kind 0x10 systems up the parent chain, "OnTransformChanged" 0x100 to the subtree,
    // "OnTransformChildrenChanged" to the parent. Nothing without a parent or when already there.
    void SetSiblingIndex(uint32_t index, bool notify);
    // Puts the transform right after sibling (first when null); nothing when sibling has another
    // parent or lies in this transform's subtree.
    void MoveAfterSibling(Transform* sibling, bool notify);
    // For a transform that is about to be destroyed: leaves the parent's child list; mode 1 also
    // frees its nodes and tells the parent. The transform keeps its parent link and slot.
    void RemoveFromParent(int mode);
    // The node of the last transform reached by following the last child down from this one.
    int32_t GetLastDescendantNode() const;
    Transform* GetRoot();
    // True for this transform and its ancestors; false for null.
    bool IsChildOf(const Transform* other) const;
    int32_t GetDepth() const;
    // The scene of the root list holding this transform or its root; null when none does.
    RuntimeScene* GetRootScene() const;
    // No parent and not persistent.
    bool IsSceneRootCandidate() const;
    // "/"-separated path below this transform: ".." is the parent, a leading "/" searches from the
    // roots; with activeOnly, children whose game object is inactive are skipped at the first
    // level. Null when nothing matches or the path nests deeper than 2000 lookups.
    Transform* Find(const char* path, bool activeOnly);

    // Re-parenting (TransformReparenting.cpp).
    // Re-parents the transform and its subtree under parent (null: a new root); false when refused.
    bool SetParent(Transform* parent, SetParentMode mode);
    // Reallocates the hierarchy to exactly capacity nodes; equal capacity does nothing.
    void SetHierarchyCapacity(uint32_t capacity);
    // Grows the hierarchy to twice the needed size when fewer than additional free nodes remain.
    void ReserveHierarchyNodes(uint32_t additional);
    // Depth-first pre-order search of this transform and its descendants by name.
    Transform* FindDescendantByName(const char* name);
    // Makes clonedRoot the last child of this transform. Its subtree was copied into this
    // transform's hierarchy as the detached run first .. last (its transforms already bound to those
    // nodes, clonedRoot's parent link set to this transform); the run is spliced in after
    // insertAfter, the last node of this transform's subtree taken before the copy, and this node
    // and its ancestors count the run's nodes. Nothing when the run is not in this hierarchy.
    void AppendClonedChild(Transform& clonedRoot, int32_t first, int32_t last, int32_t insertAfter);

    // Hierarchy building (TransformHierarchyBuilding.cpp).
    uint32_t CountSubtreeTransforms() const;
    // A new block for the whole tree that contains this transform.
    void BuildHierarchy();
    // BuildHierarchy when the transform has no hierarchy.
    void EnsureHierarchy();
    // Places this transform and its descendants into consecutive nodes from next.
    void FillHierarchyNodes(TransformHierarchy& hierarchy, int32_t& next, int32_t parentIndex);
    // Copies every node's pose into its transform's pose fields, detaches them all and frees the block.
    void ReleaseHierarchy();
    // Copies the node's pose into the pose fields; nothing without a hierarchy.
    void PullPoseFromHierarchy();

private:
    // The node pose and its setters' common steps.
    LocalPose& Pose() const { return treeSlot.hierarchy->localPoses[treeSlot.index]; }
    // Converts a world position (and rotation) into the parent's space.
    Vector3f WorldToParentPosition(const Vector3f& position) const;
    Quaternionf WorldToParentRotation(const Quaternionf& rotation) const;
    // Store, compare; true when x, y or z changed.
    bool StoreLocalPosition(const Vector3f& position);
    // Normalises, stores, compares all four lanes.
    bool StoreLocalRotation(const Quaternionf& rotation);
    // Stores, compares, recomputes the scale flags on a change.
    bool StoreLocalScale(const Vector3f& scale);
    // Converts both into the parent's space in one walk, stores them and flags the position systems
    // (and the rotation systems when the rotation changed); true on a change.
    bool StoreWorldPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    // Queues the hierarchy and reports the kinds, in that order (a handler may free the block).
    void NotifyChanged(uint32_t kinds);

    // Where the pose lives (hierarchy null until the after-load step, index -1 after construction).
    TreeSlot treeSlot;

    // The serialized pose: what transfers read and write and what a hierarchy is built from.
    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;

    // The tree: children in sibling order (also their order in the depth-first chain) and the parent.
    dynamic_array<Transform*> m_Children;
    Transform* m_Father;

    // Scene membership of a root.
    TransformRootListNode sceneRootLink;
    RuntimeScene* owningScene;

    friend struct TransformHierarchy;
    friend class RuntimeScene;
    // Leaves the scene's root list when no scene manager is there to do it.
    friend void RemoveSceneRootTransform(Transform& transform, int mode);
    // Hands one transform's place in the tree to another of the same game object.
    friend void ReplaceTransformInHierarchy(Transform& from, Transform& to, bool copyPose);
    // Tests build loaded trees (links and pose fields without a hierarchy) through it.
    friend struct TransformTestAccess;
};

// The names from just below stop down to transform, joined by "/"; stop null starts at the top.
InlineString BuildTransformPathFromRoot(const Transform* transform, const Transform* stop);
// Lookup from the active game objects (tagged list first): "/Name/..." matches roots only, "Name/..."
// any active game object of that name.
Transform* FindTransformFromRoots(const char* path);
// One candidate of FindTransformFromRoots.
Transform* MatchRootAndFind(const char* path, GameObject* gameObject, bool rootOnly);
// path becomes name when empty, otherwise path + "/" + name (TransformReparenting.cpp).
void AppendPathComponent(InlineString& path, const char* name);
// Gives `to` the place of `from` in the tree: from's parent slot (when to has no parent), from's
// children, from's scene root membership and, with copyPose, from's local pose (a RectTransform also
// takes the x and y as its anchored position). from is left without parent, children or hierarchy;
// the caller destroys it (TransformReparenting.cpp).
void ReplaceTransformInHierarchy(Transform& from, Transform& to, bool copyPose);

extern ClassRecord g_TransformClassRecord;

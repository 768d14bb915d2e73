#include "Runtime/Transform/Transform.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformPoseMath.h"
#include "Runtime/Transform/TransformSceneRoots.h"

#include <cstring>

using namespace TransformPoseMath;

namespace
{
constexpr const char* kReparentDuringActivationMessage =
    "Cannot change GameObject hierarchy while activating or deactivating the parent.";

bool IsTransformBeingDestroyed(const Transform& transform)
{
    const GameObject* gameObject = transform.GetGameObject();
    return gameObject != nullptr && gameObject->IsBeingDestroyed();
}

bool IsTransformInActivationPass(const Transform& transform)
{
    const GameObject* gameObject = transform.GetGameObject();
    return gameObject != nullptr && (gameObject->GetActivationState() & kActivationPassMask) != 0;
}

// The refusals of SetParent in their order; logs the activation refusal. True when refused.
bool RefuseParentChange(Transform& transform, Transform* parent, Transform* oldParent)
{
    if (IsTransformBeingDestroyed(transform))
        return true;
    if (parent != nullptr && IsTransformBeingDestroyed(*parent))
        return true;
    if ((oldParent != nullptr && IsTransformInActivationPass(*oldParent)) ||
        (parent != nullptr && IsTransformInActivationPass(*parent)))
    {
        EmitLogMessage(kReparentDuringActivationMessage, 0, "", 0, kLogModeError, transform.GetInstanceID(), 0, 0);
        return true;
    }
    if (parent != nullptr && parent->IsChildOf(&transform))
        return true;
    return false;
}

// A handler of "OnBeforeTransformParentChanged" may destroy either transform outright; an object
// whose instance id no longer leads to it is gone. Objects outside the object table (id 0) cannot be
// looked up and count as alive.
bool TransformStillExists(const Transform* transform, int32_t instanceID)
{
    if (instanceID == 0)
        return true;
    return Object::FindByInstanceID(instanceID) == transform;
}

void DeliverReparentMessage(Transform& transform, const MessageDescriptor& message)
{
    MessageData empty;
    transform.DeliverMessageToGameObject(message, empty);
}

uint32_t ReparentSystemsForKinds(uint32_t kinds)
{
    const TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    return dispatch != nullptr ? dispatch->GetSystemsForKinds(kinds) : 0u;
}

void QueueReparentedHierarchy(TransformHierarchy& hierarchy)
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->QueueHierarchy(hierarchy);
}

void EraseFirstReparentedChild(dynamic_array<Transform*>& children, const Transform* child)
{
    for (size_t i = 0; i < children.size(); ++i)
    {
        if (children[i] == child)
        {
            children.erase(children.begin() + i);
            return;
        }
    }
}
}

bool Transform::SetParent(Transform* parent, SetParentMode mode)
{
    Transform* oldParent = m_Father;
    if (parent == oldParent)
        return true;
    if (RefuseParentChange(*this, parent, oldParent))
        return false;

    // Handlers of this message run script code that may re-parent or destroy either transform; the
    // checks run again afterwards, since the chain moves below rely on them.
    const int32_t ownID = GetInstanceID();
    const int32_t parentID = parent != nullptr ? parent->GetInstanceID() : 0;
    {
        MessageData empty;
        BroadcastMessageToSubtree(kOnBeforeTransformParentChanged, empty);
    }
    if (!TransformStillExists(this, ownID) || (parent != nullptr && !TransformStillExists(parent, parentID)))
        return false;
    if (parent == m_Father)
        return true;
    if (RefuseParentChange(*this, parent, m_Father))
        return false;

    EnsureHierarchy();
    if (parent != nullptr)
        parent->EnsureHierarchy();

    const bool keepWorldPose = (mode & KeepWorldPose) != 0;
    Vector3f worldPosition(0.0f, 0.0f, 0.0f);
    Quaternionf worldRotation(0.0f, 0.0f, 0.0f, 1.0f);
    Matrix3x3f worldScale;
    worldScale.SetIdentity();
    if (keepWorldPose)
    {
        GetPositionAndRotation(worldPosition, worldRotation);
        worldScale = Multiply(RotationMatrix(Conjugate(worldRotation)), GetWorldRotationAndScale());
    }

    // Only the exact class: a class derived from RectTransform keeps its own layout.
    RectTransform* rectTransform =
        GetClassRecord() == &g_RectTransformClassRecord ? static_cast<RectTransform*>(this) : nullptr;
    Vector3f rectWorldPosition(0.0f, 0.0f, 0.0f);
    Vector2f rectSize(0.0f, 0.0f);
    if (rectTransform != nullptr)
        rectTransform->GetWorldPositionAndSize(rectWorldPosition, rectSize);

    oldParent = m_Father;
    if (oldParent != nullptr)
        EraseFirstReparentedChild(oldParent->m_Children, this);

    int32_t insertAfter = 0;
    if (parent != nullptr)
    {
        if (oldParent == nullptr || oldParent->treeSlot.hierarchy != parent->treeSlot.hierarchy)
        {
            const uint32_t needed = treeSlot.hierarchy->subtreeSize[treeSlot.index] + parent->GetHierarchyCount();
            if (needed > parent->GetHierarchyCapacity())
                parent->SetHierarchyCapacity(2 * needed);
        }
        insertAfter = parent->GetLastDescendantNode();
        parent->m_Children.push_back(this);
    }
    m_Father = parent;

    const uint32_t slotSystems = ReparentSystemsForKinds(kTransformChangeSlot);
    TransformHierarchy* hierarchy = treeSlot.hierarchy;
    const int32_t index = treeSlot.index;
    const int32_t count = static_cast<int32_t>(hierarchy->subtreeSize[index]);
    const int32_t last = GetLastDescendantNode();
    if (oldParent == nullptr)
    {
        TransformHierarchy& destination = *parent->treeSlot.hierarchy;
        int32_t first = -1, lastNew = -1;
        hierarchy->CopySubtreeInto(0, destination, first, lastNew, slotSystems, false);
        destination.SpliceAfter(insertAfter, first, lastNew);
        destination.AddToDescendantCounts(parent->treeSlot.index, count);
        destination.RebindTransforms(first);
        TransformHierarchy::Destroy(hierarchy);
    }
    else if (parent != nullptr && parent->treeSlot.hierarchy == hierarchy)
    {
        hierarchy->UnlinkRun(index, last);
        hierarchy->AddToDescendantCounts(oldParent->treeSlot.index, -count);
        hierarchy->SpliceAfter(insertAfter, index, last);
        hierarchy->AddToDescendantCounts(parent->treeSlot.index, count);
        hierarchy->RebindTransforms(index);
    }
    else if (parent != nullptr)
    {
        TransformHierarchy& destination = *parent->treeSlot.hierarchy;
        int32_t first = -1, lastNew = -1;
        hierarchy->CopySubtreeInto(index, destination, first, lastNew, slotSystems, false);
        hierarchy->UnlinkRun(index, last);
        hierarchy->AddToDescendantCounts(oldParent->treeSlot.index, -count);
        hierarchy->PushRunToFreeList(index, last);
        destination.SpliceAfter(insertAfter, first, lastNew);
        destination.AddToDescendantCounts(parent->treeSlot.index, count);
        destination.RebindTransforms(first);
    }
    else
    {
        TransformHierarchy* created = TransformHierarchy::Create(static_cast<uint32_t>(count));
        if (created == nullptr)
        {
            // Out of memory: undo the link change so that the tree stays as it was.
            m_Father = oldParent;
            oldParent->m_Children.push_back(this);
            return false;
        }
        hierarchy->CopySubtreeToNew(index, *created, slotSystems, false);
        hierarchy->UnlinkRun(index, last);
        hierarchy->PushRunToFreeList(index, last);
        hierarchy->AddToDescendantCounts(oldParent->treeSlot.index, -count);
        created->RebindTransforms(0);
    }

    const uint32_t childrenSystems = ReparentSystemsForKinds(kTransformChangeChildren);
    if (oldParent != nullptr)
    {
        TransformHierarchy& oldHierarchy = *oldParent->treeSlot.hierarchy;
        oldHierarchy.MarkChangedUpwards(oldParent->treeSlot.index, childrenSystems);
        QueueReparentedHierarchy(oldHierarchy);
    }
    if (parent != nullptr)
        parent->treeSlot.hierarchy->MarkChangedUpwards(parent->treeSlot.index, childrenSystems);

    TransformHierarchy& moved = *treeSlot.hierarchy;
    moved.MarkChanged(treeSlot.index, moved.positionSystems | moved.rotationSystems | moved.scaleSystems);
    if (keepWorldPose)
    {
        moved.SetWorldPositionRotationScale(treeSlot.index, worldPosition, worldRotation, worldScale);
        if (rectTransform != nullptr)
            rectTransform->SetWorldPositionAndSize(rectWorldPosition, rectSize, true);
    }
    QueueReparentedHierarchy(moved);

    SendTransformChanged(kTransformMessagePosition | kTransformMessageRotation | kTransformMessageScale |
                         kTransformMessageParentChanged);
    if (oldParent != nullptr)
        DeliverReparentMessage(*oldParent, kOnTransformChildrenChanged);
    if (parent != nullptr)
        DeliverReparentMessage(*parent, kOnTransformChildrenChanged);

    if (oldParent == nullptr)
    {
        RemoveSceneRootTransform(*this, 0);
    }
    else if (parent == nullptr)
    {
        RuntimeScene* scene = oldParent->GetRootScene();
        if (scene == nullptr)
            scene = GetActiveSceneOfTransforms();
        if (IsSceneRootCandidate() && scene != nullptr)
            AddSceneRootTransform(*scene, *this);
    }
    return true;
}

void Transform::SetHierarchyCapacity(uint32_t capacity)
{
    TransformHierarchy* hierarchy = treeSlot.hierarchy;
    if (hierarchy == nullptr || capacity == hierarchy->nodeCapacity)
        return;
    // Fewer slots than nodes cannot hold the tree; the scripting layer clamps before it calls.
    if (capacity < hierarchy->subtreeSize[0])
        capacity = hierarchy->subtreeSize[0];
    if (capacity == hierarchy->nodeCapacity)
        return;
    TransformHierarchy* created = TransformHierarchy::Create(capacity);
    if (created == nullptr)
        return;
    hierarchy->CopySubtreeToNew(0, *created, ReparentSystemsForKinds(kTransformChangeSlot), false);
    created->RebindTransforms(0);
    TransformHierarchy::Destroy(hierarchy);
    QueueReparentedHierarchy(*created);
}

void Transform::ReserveHierarchyNodes(uint32_t additional)
{
    TransformHierarchy* hierarchy = treeSlot.hierarchy;
    if (hierarchy == nullptr)
        return;
    const uint32_t needed = additional + hierarchy->subtreeSize[0];
    if (hierarchy->nodeCapacity < needed)
        SetHierarchyCapacity(2 * needed);
}

int32_t TransformHierarchy::RebindTransforms(int32_t first)
{
    int32_t node = first;
    for (uint32_t remaining = subtreeSize[first]; remaining != 0 && node != -1; --remaining)
    {
        Transform* transform = transformOf[node];
        transform->treeSlot = TreeSlot{this, node};
        parentOf[node] = (node == 0 || transform->m_Father == nullptr) ? -1 : transform->m_Father->treeSlot.index;
        node = nextInOrder[node];
    }
    return node;
}

Transform* Transform::FindDescendantByName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // Depth-first pre-order along the child lists without recursion: down to the first child, else
    // to the next sibling of the nearest ancestor that has one.
    Transform* node = this;
    while (node != nullptr)
    {
        if (strcmp(node->GetTransformName(), name) == 0)
            return node;
        if (!node->m_Children.empty())
        {
            node = node->m_Children[0];
            continue;
        }
        Transform* next = nullptr;
        while (node != this && next == nullptr)
        {
            Transform* parent = node->m_Father;
            const size_t position = static_cast<size_t>(parent->FindChildEntry(node) - parent->m_Children.begin());
            if (position + 1 < parent->m_Children.size())
                next = parent->m_Children[position + 1];
            else
                node = parent;
        }
        node = next;
    }
    return nullptr;
}

void AppendPathComponent(InlineString& path, const char* name)
{
    if (path.empty())
    {
        path = name;
        return;
    }
    path.append("/");
    path.append(name);
}

void Transform::AppendClonedChild(Transform& clonedRoot, int32_t first, int32_t last, int32_t insertAfter)
{
    TransformHierarchy* hierarchy = treeSlot.hierarchy;
    if (hierarchy == nullptr || clonedRoot.treeSlot.hierarchy != hierarchy || clonedRoot.treeSlot.index != first ||
        first < 0 || last < 0 || insertAfter < 0)
        return;
    const int32_t count = static_cast<int32_t>(hierarchy->subtreeSize[first]);
    m_Children.push_back(&clonedRoot);
    clonedRoot.m_Father = this;
    hierarchy->SpliceAfter(insertAfter, first, last);
    hierarchy->AddToDescendantCounts(treeSlot.index, count);
}

namespace
{
struct ReplacedTransformPose
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

// The node's pose, or the serialized one when no hierarchy could be had.
ReplacedTransformPose ReadReplacedTransformPose(const Transform& transform, const Vector3f& position,
                                                const Quaternionf& rotation, const Vector3f& scale)
{
    if (transform.GetHierarchy() == nullptr)
        return ReplacedTransformPose{position, rotation, scale};
    return ReplacedTransformPose{transform.GetLocalPosition(), transform.GetLocalRotation(), transform.GetLocalScale()};
}
}

void ReplaceTransformInHierarchy(Transform& from, Transform& to, bool copyPose)
{
    if (&from == &to)
        return;
    from.EnsureHierarchy();
    to.EnsureHierarchy();
    const ReplacedTransformPose pose =
        ReadReplacedTransformPose(from, from.m_LocalPosition, from.m_LocalRotation, from.m_LocalScale);
    Transform* formerRoot = from.GetRoot();
    from.ReleaseHierarchy();
    // The receiving transform's own block (it is usually a root of its own) would be left behind
    // when it moves into from's tree; its pose goes back into its fields and the tree is rebuilt below.
    to.ReleaseHierarchy();

    // One of the pair parenting the other would leave a link to the transform that is about to be
    // destroyed; the child leaves that parent first.
    if (to.m_Father == &from)
    {
        dynamic_array<Transform*>& siblings = from.m_Children;
        for (size_t i = siblings.size(); i > 0; --i)
        {
            if (siblings[i - 1] == &to)
                siblings.erase(siblings.begin() + (i - 1));
        }
        to.m_Father = nullptr;
    }
    if (from.m_Father == &to)
    {
        dynamic_array<Transform*>& siblings = to.m_Children;
        for (size_t i = siblings.size(); i > 0; --i)
        {
            if (siblings[i - 1] == &from)
                siblings.erase(siblings.begin() + (i - 1));
        }
        from.m_Father = nullptr;
    }

    RuntimeScene* scene = from.GetRootScene();
    RuntimeScene* toScene = to.GetRootScene();
    if (scene != nullptr && scene != toScene)
    {
        if (toScene != nullptr)
            RemoveSceneRootTransform(to, 1);
        // A transform under a parent is never a scene root.
        if (to.m_Father == nullptr)
            AddSceneRootTransform(*scene, to);
    }

    if (Transform* parent = from.m_Father)
    {
        from.m_Father = nullptr;
        dynamic_array<Transform*>& siblings = parent->m_Children;
        for (size_t i = 0; i < siblings.size(); ++i)
        {
            if (siblings[i] != &from)
                continue;
            if (to.m_Father == nullptr)
            {
                RemoveSceneRootTransform(to, 1);
                siblings[i] = &to;
                to.m_Father = parent;
            }
            else
                siblings.erase(siblings.begin() + i);
            break;
        }
    }

    for (Transform* child : from.m_Children)
    {
        if (child == nullptr || child == &to || to.FindChildEntry(child) != to.m_Children.end())
            continue;
        child->m_Father = &to;
        to.m_Children.push_back(child);
    }
    from.m_Children.free_memory();

    to.BuildHierarchy();
    // from's former tree keeps its poses addressable when to joined another tree; from itself gets a
    // block of its own so that it stays usable until it is destroyed.
    if (formerRoot != &from && formerRoot->treeSlot.hierarchy == nullptr)
        formerRoot->BuildHierarchy();
    if (from.treeSlot.hierarchy == nullptr)
        from.BuildHierarchy();

    if (!copyPose)
        return;
    if (to.treeSlot.hierarchy != nullptr)
    {
        to.SetLocalPositionWithoutNotification(pose.position);
        to.SetLocalRotationWithoutNotification(pose.rotation);
        to.SetLocalScaleWithoutNotification(pose.scale);
    }
    else
    {
        to.m_LocalPosition = pose.position;
        to.m_LocalRotation = pose.rotation;
        to.m_LocalScale = pose.scale;
    }
    if (to.IsDerivedFrom(g_RectTransformClassRecord))
        static_cast<RectTransform&>(to).StoreAnchoredPosition(pose.position.x, pose.position.y);
}

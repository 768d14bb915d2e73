#include "Runtime/Transform/Transform.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformSceneRoots.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// The repair messages of loaded child lists; tools match these texts.
constexpr const char* kChildCannotBeLoadedMessage = "CheckConsistency: Transform child can't be loaded";
constexpr const char* kChildHasAnotherParentMessage = "CheckConsistency: Transform child has another parent";
constexpr const char* kChildLinkedMultipleTimesMessage =
    "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent";
constexpr const char* kParentChainLoopsMessage =
    "CheckConsistency: Transform parent chain loops back to the transform; detached it from its parent";

// True when following the parent links from the transform leads back to it. The walk stops at a
// root or when the two-speed walk meets without passing the transform (a loop above it, which the
// check of a transform on that loop repairs).
bool ParentChainReturnsTo(const Transform& transform)
{
    const Transform* slow = transform.GetParent();
    const Transform* fast = slow;
    while (fast != nullptr)
    {
        if (fast == &transform)
            return true;
        fast = fast->GetParent();
        if (fast == nullptr)
            return false;
        if (fast == &transform)
            return true;
        fast = fast->GetParent();
        slow = slow->GetParent();
        if (fast == slow)
            return fast == &transform;
    }
    return false;
}

// Infinite and not-a-number values (every exponent bit set) become 0.
float ZeroIfNonFinite(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x7F800000u) == 0x7F800000u ? 0.0f : value;
}

void ReportChildRepair(const char* message, int32_t instanceID)
{
    EmitLogMessage(message, 0, "", 0, kLogModeError, instanceID, 0, 0);
}
}

uint32_t Transform::CountSubtreeTransforms() const
{
    uint32_t count = 1;
    for (const Transform* child : m_Children)
        count += child->CountSubtreeTransforms();
    return count;
}

void Transform::BuildHierarchy()
{
    Transform* root = GetRoot();
    TransformHierarchy* old = root->treeSlot.hierarchy;
    const uint32_t count = root->CountSubtreeTransforms();
    TransformHierarchy* hierarchy = TransformHierarchy::Create(count);
    if (hierarchy == nullptr)
        return;
    hierarchy->CutChainAfter(static_cast<int32_t>(count - 1));
    int32_t next = 0;
    root->FillHierarchyNodes(*hierarchy, next, -1);
    TransformHierarchy::Destroy(old);
}

void Transform::EnsureHierarchy()
{
    if (treeSlot.hierarchy == nullptr)
        BuildHierarchy();
}

void Transform::FillHierarchyNodes(TransformHierarchy& hierarchy, int32_t& next, int32_t parentIndex)
{
    const int32_t node = next;
    const TreeSlot previous = treeSlot;
    treeSlot = TreeSlot{&hierarchy, node};
    hierarchy.parentOf[node] = parentIndex;
    hierarchy.transformOf[node] = this;
    hierarchy.pendingMessageKinds[node] = 0;
    if (previous.hierarchy != nullptr)
    {
        const TransformHierarchy& source = *previous.hierarchy;
        hierarchy.localPoses[node] = source.localPoses[previous.index];
        hierarchy.scaleFlags[node] = source.scaleFlags[previous.index];
        hierarchy.SetMessageInterest(node, source.GetMessageInterest(previous.index));
        hierarchy.systemChanged[node] = source.systemChanged[previous.index];
        hierarchy.systemInterest[node] = source.systemInterest[previous.index];
    }
    else
    {
        hierarchy.SetLocalPose(node, m_LocalPosition, m_LocalRotation, m_LocalScale);
        const GameObject* gameObject = GetGameObject();
        hierarchy.SetMessageInterest(node, gameObject != nullptr && gameObject->WillHandleMessage(kOnTransformChanged));
        hierarchy.systemChanged[node] = GetHasChangedMask();
        hierarchy.systemInterest[node] = GetHasChangedMask();
    }
    next += 1;
    for (Transform* child : m_Children)
        child->FillHierarchyNodes(hierarchy, next, node);
    hierarchy.subtreeSize[node] = static_cast<uint32_t>(next - node);
}

void Transform::ReleaseHierarchy()
{
    TransformHierarchy* hierarchy = treeSlot.hierarchy;
    if (hierarchy == nullptr)
        return;
    for (int32_t node = 0; node != -1; node = hierarchy->nextInOrder[node])
    {
        Transform* transform = hierarchy->transformOf[node];
        transform->PullPoseFromHierarchy();
        transform->treeSlot.hierarchy = nullptr;
    }
    TransformHierarchy::Destroy(hierarchy);
}

void Transform::PullPoseFromHierarchy()
{
    if (treeSlot.hierarchy == nullptr)
        return;
    const LocalPose& pose = Pose();
    m_LocalPosition = pose.position;
    m_LocalRotation = pose.rotation;
    m_LocalScale = pose.scale;
}

void Transform::AfterLoad(int32_t mode)
{
    Component::AfterLoad(mode);
    EnsureHierarchy();
    TransformHierarchy* hierarchy = treeSlot.hierarchy;
    if (hierarchy == nullptr)
        return;

    if (mode == kAfterLoadChangedInPlace)
    {
        const int32_t index = treeSlot.index;
        hierarchy->SetLocalPose(index, m_LocalPosition, m_LocalRotation, m_LocalScale);
        hierarchy->MarkChanged(index, hierarchy->positionSystems | hierarchy->rotationSystems | hierarchy->scaleSystems);
        // Queued before the messages go out: a handler may free the block.
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
            dispatch->QueueHierarchy(*hierarchy);
        hierarchy->SendTransformChangedMessages(index, kTransformMessageInternalUpdate | kTransformMessagePosition |
                                                           kTransformMessageRotation | kTransformMessageScale);
    }

    if (sceneRootLink.IsLinked())
        return;
    // Two loads under way each created their scene before either completes: a root read from a
    // scene file goes to the scene being completed, not to the one created last. What code makes
    // meanwhile keeps the general rule.
    RuntimeScene* scene = mode == kAfterLoadFromSerializedFile ? GetIntegratingSceneOfTransforms() : nullptr;
    if (scene == nullptr)
        scene = GetSceneForLoadedRootTransforms();
    if (IsSceneRootCandidate() && scene != nullptr)
        AddSceneRootTransform(*scene, *this);
}

void Transform::CheckConsistency()
{
    Component::CheckConsistency();

    m_LocalRotation = Quaternionf(ZeroIfNonFinite(m_LocalRotation.x), ZeroIfNonFinite(m_LocalRotation.y),
                                  ZeroIfNonFinite(m_LocalRotation.z), ZeroIfNonFinite(m_LocalRotation.w));
    m_LocalPosition = Vector3f(ZeroIfNonFinite(m_LocalPosition.x), ZeroIfNonFinite(m_LocalPosition.y),
                               ZeroIfNonFinite(m_LocalPosition.z));
    m_LocalScale = Vector3f(ZeroIfNonFinite(m_LocalScale.x), ZeroIfNonFinite(m_LocalScale.y),
                            ZeroIfNonFinite(m_LocalScale.z));

    const Quaternionf& q = m_LocalRotation;
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length < 1e-5f)
        m_LocalRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    else
        m_LocalRotation = Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);

    RepairHierarchyLinks();
}

void Transform::RepairHierarchyLinks()
{
    // Loaded links that make the transform its own ancestor would send every walk up the tree round
    // the loop forever; the transform leaves that parent and becomes a root.
    if (m_Father != nullptr && ParentChainReturnsTo(*this))
    {
        dynamic_array<Transform*>& siblings = m_Father->m_Children;
        for (size_t i = siblings.size(); i > 0; --i)
        {
            if (siblings[i - 1] == this)
                siblings.erase(siblings.begin() + (i - 1));
        }
        m_Father = nullptr;
        ReportChildRepair(kParentChainLoopsMessage, GetInstanceID());
    }

    if (m_Father != nullptr && m_Father->FindChildEntry(this) == m_Father->m_Children.end())
        m_Father->m_Children.push_back(this);

    size_t i = 0;
    while (i < m_Children.size())
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
        {
            ReportChildRepair(kChildCannotBeLoadedMessage, GetInstanceID());
            m_Children.erase(m_Children.begin() + i);
            continue;
        }
        if (child->m_Father != this)
        {
            m_Children.erase(m_Children.begin() + i);
            ReportChildRepair(kChildHasAnotherParentMessage, child->GetInstanceID());
            continue;
        }
        bool removedDuplicate = false;
        for (size_t j = m_Children.size(); j > i + 1; --j)
        {
            if (m_Children[j - 1] == child)
            {
                m_Children.erase(m_Children.begin() + (j - 1));
                removedDuplicate = true;
            }
        }
        if (removedDuplicate)
            ReportChildRepair(kChildLinkedMultipleTimesMessage, child->GetInstanceID());
        ++i;
    }
}

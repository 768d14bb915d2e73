#include "Runtime/Transform/TransformHierarchy.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/Log.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformPoseMath.h"
#include "Runtime/Utilities/AllocationLayout.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace TransformPoseMath;

namespace
{
constexpr const char* kHierarchyCapacityTooLargeMessage =
    "A transform hierarchy cannot hold that many nodes.";
constexpr const char* kHierarchyAllocationFailedMessage =
    "The memory of a transform hierarchy could not be allocated.";

// Node indices are signed 32-bit values with -1 as the chain end.
constexpr uint32_t kMaxHierarchyCapacity = 0x7FFFFFFFu;

// Copies one node's per-node state from a source hierarchy; the caller decides the change bits.
void CopyHierarchyNodeState(const TransformHierarchy& source, int32_t from, TransformHierarchy& destination, int32_t to)
{
    destination.localPoses[to] = source.localPoses[from];
    destination.scaleFlags[to] = source.scaleFlags[from];
    destination.subtreeSize[to] = source.subtreeSize[from];
    destination.transformOf[to] = source.transformOf[from];
    destination.SetMessageInterest(to, source.GetMessageInterest(from));
    destination.pendingMessageKinds[to] = 0;
}

void CopyHierarchyNodeBits(const TransformHierarchy& source, int32_t from, TransformHierarchy& destination, int32_t to,
                           uint32_t systemMask, bool reset)
{
    if (reset)
    {
        destination.systemChanged[to] = systemMask;
        destination.systemInterest[to] = systemMask;
        return;
    }
    const uint32_t interest = source.systemInterest[from];
    const uint32_t changed = (systemMask & interest) | source.systemChanged[from];
    destination.systemInterest[to] = interest;
    destination.systemChanged[to] = changed;
    destination.combinedSystemChanges |= changed;
}

// The inverse of one node's local transform applied to a world position and rotation.
void ApplyInverseNodeTransform(const TransformHierarchy& hierarchy, int32_t node, Vector3f& position,
                               Quaternionf& rotation)
{
    const LocalPose& pose = hierarchy.localPoses[node];
    const Quaternionf inverseRotation = Conjugate(pose.rotation);
    const Vector3f inverseScale = GuardedReciprocal(pose.scale);
    position = Scale(Rotate(inverseRotation, position - pose.position), inverseScale);
    rotation = FlipByScale(pose.scale, inverseRotation * rotation);
}
}

TransformHierarchy* TransformHierarchy::Create(uint32_t capacity)
{
    if (capacity == 0)
        capacity = 1;
    if (capacity > kMaxHierarchyCapacity)
    {
        EmitLogMessage(kHierarchyCapacityTooLargeMessage, 0, "", 0, kLogModeError, 0, 0, 0);
        return nullptr;
    }

    TransformHierarchy* hierarchy = nullptr;
    const size_t count = capacity;
    AllocationLayoutWithEntries<12> layout;
    const int header = layout.Add(&hierarchy, 1);
    layout.Add(offsetof(TransformHierarchy, localPoses), header, count, sizeof(LocalPose), 16);
    layout.Add(offsetof(TransformHierarchy, parentOf), header, count, sizeof(int32_t), 4);
    layout.Add(offsetof(TransformHierarchy, subtreeSize), header, count, sizeof(uint32_t), 4);
    layout.Add(offsetof(TransformHierarchy, messageInterestBits), header, (count + 31) / 32, sizeof(uint32_t), 4);
    layout.Add(offsetof(TransformHierarchy, transformOf), header, count, sizeof(Transform*), alignof(Transform*));
    layout.Add(offsetof(TransformHierarchy, pendingMessageKinds), header, count, sizeof(uint8_t), 1);
    layout.Add(offsetof(TransformHierarchy, scaleFlags), header, count, sizeof(int32_t), 4);
    layout.Add(offsetof(TransformHierarchy, systemChanged), header, count, sizeof(uint32_t), 4);
    layout.Add(offsetof(TransformHierarchy, systemInterest), header, count, sizeof(uint32_t), 4);
    layout.Add(offsetof(TransformHierarchy, nextInOrder), header, count, sizeof(int32_t), 4);
    layout.Add(offsetof(TransformHierarchy, prevInOrder), header, count, sizeof(int32_t), 4);
    if (layout.Allocate(kMemDefault) == nullptr || hierarchy == nullptr)
    {
        EmitLogMessage(kHierarchyAllocationFailedMessage, 0, "", 0, kLogModeError, 0, 0, 0);
        return nullptr;
    }

    hierarchy->nodeCapacity = capacity;
    const int32_t last = static_cast<int32_t>(capacity - 1);
    for (int32_t i = 0; i <= last; ++i)
    {
        hierarchy->prevInOrder[i] = i - 1;
        hierarchy->nextInOrder[i] = i + 1;
    }
    hierarchy->nextInOrder[last] = -1;
    hierarchy->freeListHead = 0;
    hierarchy->dispatchQueueIndex = -1;
    hierarchy->combinedSystemChanges = 0;
    // The interest words are read whole by the bit accessors; clearing them keeps a node's
    // neighbours' bits defined before their nodes are taken into use.
    for (size_t word = 0; word < (count + 31) / 32; ++word)
        hierarchy->messageInterestBits[word] = 0;

    hierarchy->positionSystems = 0;
    hierarchy->rotationSystems = 0;
    hierarchy->scaleSystems = 0;
    hierarchy->extraSystems = 0;
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->RefreshHierarchyMasks(*hierarchy);
    return hierarchy;
}

void TransformHierarchy::Destroy(TransformHierarchy* hierarchy)
{
    if (hierarchy == nullptr)
        return;
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->RemoveHierarchy(*hierarchy);
    FreeWithLabel(hierarchy, kMemDefault);
}

int32_t TransformHierarchy::ClassifyScale(const Vector3f& s)
{
    const bool mirrored = (SignBit(s.x) ^ SignBit(s.y) ^ SignBit(s.z)) != 0;
    const bool nonUniform = std::fabs(s.z - s.x) > 1e-4f || std::fabs(s.x - s.y) > 1e-4f || std::fabs(s.y - s.z) > 1e-4f;
    const bool allNonUnit = std::fabs(s.x - 1.0f) > 1e-4f && std::fabs(s.y - 1.0f) > 1e-4f && std::fabs(s.z - 1.0f) > 1e-4f;
    int32_t flags = kNodeUnitScale;
    if (!nonUniform && !mirrored && allNonUnit)
        flags |= kNodeUniformScale;
    if (nonUniform || mirrored)
        flags |= kNodeNonUniformScale;
    if (mirrored)
        flags |= kNodeMirroredScale;
    return flags;
}

int32_t TransformHierarchy::CombineScaleFlags(int32_t combined, int32_t ancestor)
{
    combined = ((combined | ancestor) & ~kNodeMirroredScale) | ((combined ^ ancestor) & kNodeMirroredScale);
    // Clearing at every step leaves what clearing once at the end would: bit 2 never goes away again.
    if ((combined & kNodeNonUniformScale) != 0)
        combined &= ~kNodeUniformScale;
    return combined;
}

int32_t TransformHierarchy::ComputeScaleFlags(int32_t index) const
{
    return ClassifyScale(localPoses[index].scale);
}

int32_t TransformHierarchy::UpdateScaleFlags(int32_t index)
{
    const int32_t flags = ComputeScaleFlags(index);
    scaleFlags[index] = flags;
    return flags;
}

int32_t TransformHierarchy::GetCombinedScaleFlags(int32_t index) const
{
    int32_t combined = scaleFlags[index];
    for (int32_t ancestor = parentOf[index]; ancestor >= 0; ancestor = parentOf[ancestor])
        combined = CombineScaleFlags(combined, scaleFlags[ancestor]);
    return combined;
}

void TransformHierarchy::SetLocalPose(int32_t index, const Vector3f& position, const Quaternionf& rotation,
                                      const Vector3f& scale)
{
    LocalPose& pose = localPoses[index];
    pose.position = position;
    pose.positionUnused = 0.0f;
    pose.rotation = rotation;
    pose.scale = scale;
    pose.scaleUnused = 0.0f;
    UpdateScaleFlags(index);
}

void TransformHierarchy::MarkChanged(int32_t index, uint32_t systemMask)
{
    // The chain is walked in runs of consecutive node indices: finding a run reads nextInOrder at
    // addresses known in advance, so the loads overlap instead of waiting on one another, and the
    // marking loop over a run is a plain array loop. A freshly built hierarchy is one run.
    uint32_t combined = 0;
    int32_t node = index;
    uint32_t remaining = subtreeSize[index];
    while (remaining != 0 && node >= 0)
    {
        uint32_t run = 1;
        while (run < remaining && nextInOrder[node + run - 1] == node + static_cast<int32_t>(run))
            ++run;
        for (int32_t n = node; n < node + static_cast<int32_t>(run); ++n)
        {
            const uint32_t bits = systemMask & systemInterest[n];
            systemChanged[n] |= bits;
            combined |= bits;
        }
        remaining -= run;
        node = nextInOrder[node + run - 1];
    }
    combinedSystemChanges |= combined;
}

void TransformHierarchy::MarkChangedUpwards(int32_t index, uint32_t systemMask)
{
    uint32_t combined = 0;
    for (int32_t node = index; node >= 0; node = parentOf[node])
    {
        const uint32_t bits = systemMask & systemInterest[node];
        systemChanged[node] |= bits;
        combined |= bits;
    }
    combinedSystemChanges |= combined;
}

void TransformHierarchy::SetSystemChanged(int32_t index, uint32_t systemMask, bool changed)
{
    if (changed)
    {
        systemChanged[index] |= systemMask;
        combinedSystemChanges |= systemMask;
    }
    else
    {
        systemChanged[index] &= ~systemMask;
    }
}

void TransformHierarchy::AddToDescendantCounts(int32_t index, int32_t delta)
{
    for (int32_t node = index; node >= 0; node = parentOf[node])
        subtreeSize[node] = static_cast<uint32_t>(static_cast<int32_t>(subtreeSize[node]) + delta);
}

void TransformHierarchy::SpliceAfter(int32_t after, int32_t first, int32_t last)
{
    const int32_t next = nextInOrder[after];
    nextInOrder[after] = first;
    prevInOrder[first] = after;
    nextInOrder[last] = next;
    if (next != -1)
        prevInOrder[next] = last;
}

void TransformHierarchy::UnlinkRun(int32_t first, int32_t last)
{
    const int32_t previous = prevInOrder[first];
    const int32_t next = nextInOrder[last];
    prevInOrder[first] = -1;
    nextInOrder[previous] = next;
    nextInOrder[last] = -1;
    if (next != -1)
        prevInOrder[next] = previous;
}

void TransformHierarchy::CutChainAfter(int32_t index)
{
    freeListHead = nextInOrder[index];
    if (freeListHead != -1)
        prevInOrder[freeListHead] = -1;
    nextInOrder[index] = -1;
}

void TransformHierarchy::PushRunToFreeList(int32_t first, int32_t last)
{
    nextInOrder[last] = freeListHead;
    if (freeListHead != -1)
        prevInOrder[freeListHead] = last;
    freeListHead = first;
}

void TransformHierarchy::CopySubtreeInto(int32_t sourceIndex, TransformHierarchy& destination, int32_t& first,
                                         int32_t& last, uint32_t systemMask, bool reset) const
{
    const uint32_t count = subtreeSize[sourceIndex];
    first = destination.freeListHead;
    last = -1;
    int32_t from = sourceIndex;
    int32_t to = destination.freeListHead;
    for (uint32_t copied = 0; copied < count && from != -1 && to != -1; ++copied)
    {
        CopyHierarchyNodeState(*this, from, destination, to);
        CopyHierarchyNodeBits(*this, from, destination, to, systemMask, reset);
        last = to;
        from = nextInOrder[from];
        to = destination.nextInOrder[to];
    }
    if (last == -1)
        return;
    destination.freeListHead = destination.nextInOrder[last];
    if (destination.freeListHead != -1)
        destination.prevInOrder[destination.freeListHead] = -1;
    destination.nextInOrder[last] = -1;
}

int32_t TransformHierarchy::CopySubtreeToNew(int32_t sourceIndex, TransformHierarchy& destination, uint32_t systemMask,
                                             bool reset) const
{
    const uint32_t count = subtreeSize[sourceIndex];
    if (count == 0 || count > destination.nodeCapacity)
        return -1;
    destination.CutChainAfter(static_cast<int32_t>(count - 1));
    int32_t from = sourceIndex;
    for (int32_t to = 0; to < static_cast<int32_t>(count) && from != -1; ++to)
    {
        CopyHierarchyNodeState(*this, from, destination, to);
        CopyHierarchyNodeBits(*this, from, destination, to, systemMask, reset);
        from = nextInOrder[from];
    }
    return from;
}

void TransformHierarchy::RebuildClonedTransformLinks(Transform* const* sources, const int32_t* oldToNew, int32_t first)
{
    for (int32_t node = first; node != -1; node = nextInOrder[node])
    {
        Transform* copy = transformOf[node];
        const Transform* source = sources[node];
        copy->treeSlot = TreeSlot{this, node};
        copy->m_Father = parentOf[node] == -1 ? nullptr : transformOf[parentOf[node]];
        const size_t childCount = source->m_Children.size();
        if (copy->m_Children.capacity() < childCount)
            copy->m_Children.reserve(childCount);
        copy->m_Children.resize_uninitialized(childCount);
        for (size_t j = 0; j < childCount && j < copy->m_Children.size(); ++j)
            copy->m_Children[j] = transformOf[oldToNew[source->m_Children[j]->treeSlot.index]];
    }
}

void TransformHierarchy::InverseTransformPose(int32_t index, Vector3f& position, Quaternionf& rotation) const
{
    // Root first: collect the chain into a small stack so the conversion runs from node 0 down
    // without recursion, however deep the hierarchy.
    int32_t chain[64];
    int32_t depth = 0;
    int32_t node = index;
    while (node >= 0)
    {
        if (depth == 64)
        {
            // Deeper than the local stack: convert through the upper part first.
            InverseTransformPose(node, position, rotation);
            break;
        }
        chain[depth++] = node;
        node = parentOf[node];
    }
    while (depth > 0)
        ApplyInverseNodeTransform(*this, chain[--depth], position, rotation);
}

bool TransformHierarchy::SetWorldPositionRotationScale(int32_t index, const Vector3f& position,
                                                       const Quaternionf& rotation, const Matrix3x3f& worldScale)
{
    Vector3f localPosition = position;
    Quaternionf localRotation = rotation;
    const int32_t parent = parentOf[index];
    if (index != 0 && parent >= 0)
        InverseTransformPose(parent, localPosition, localRotation);

    LocalPose& pose = localPoses[index];
    const bool positionChanged = Differs(localPosition, pose.position);
    pose.position = localPosition;
    pose.positionUnused = 0.0f;

    localRotation = NormalizeRotation(localRotation);
    const bool rotationChanged = Differs(localRotation, pose.rotation);
    pose.rotation = localRotation;

    bool changed = false;
    if (positionChanged || rotationChanged)
    {
        changed = true;
        MarkChanged(index, positionSystems | (rotationChanged ? rotationSystems : 0u));
    }

    // The world rotation-scale to restore, brought into the parent's space by the inverse of each
    // ancestor's rotation-scale (translations play no part).
    Matrix3x3f restored = Multiply(RotationMatrix(rotation), worldScale);
    if (index != 0)
    {
        Matrix3x3f inverseParent;
        inverseParent.SetIdentity();
        for (int32_t ancestor = parent; ancestor >= 0; ancestor = parentOf[ancestor])
        {
            const LocalPose& ancestorPose = localPoses[ancestor];
            const Matrix3x3f inverse =
                ScaleRows(Transposed(RotationMatrix(ancestorPose.rotation)), GuardedReciprocal(ancestorPose.scale));
            inverseParent = Multiply(inverseParent, inverse);
        }
        restored = Multiply(inverseParent, restored);
    }

    const Matrix3x3f inverseLocal = Transposed(RotationMatrix(localRotation));
    Vector3f scale;
    scale.x = inverseLocal.Get(0, 0) * restored.Get(0, 0) + inverseLocal.Get(0, 1) * restored.Get(1, 0) +
              inverseLocal.Get(0, 2) * restored.Get(2, 0);
    scale.y = inverseLocal.Get(1, 0) * restored.Get(0, 1) + inverseLocal.Get(1, 1) * restored.Get(1, 1) +
              inverseLocal.Get(1, 2) * restored.Get(2, 1);
    scale.z = inverseLocal.Get(2, 0) * restored.Get(0, 2) + inverseLocal.Get(2, 1) * restored.Get(1, 2) +
              inverseLocal.Get(2, 2) * restored.Get(2, 2);
    if (!Differs(scale, pose.scale))
        return changed;
    pose.scale = scale;
    pose.scaleUnused = 0.0f;
    UpdateScaleFlags(index);
    MarkChanged(index, positionSystems | rotationSystems | scaleSystems);
    return true;
}

// "OnTransformChanged", "OnTransformParentChanged" and "OnTransformChildrenChanged", and the
// hasChanged bits that scripts poll.
//
// Message handlers run synchronously and may change, re-parent or destroy any transform, which can
// free or reallocate the hierarchy block being walked. So every walk collects its receivers first
// (by instance id, so that a receiver destroyed by an earlier handler is found gone and skipped),
// finishes with the block before the first delivery, and resolves each receiver again just before
// delivering to it.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIDMap.h"
#include "Runtime/BaseClasses/MessageDescriptors.h"
#include "Runtime/BaseClasses/MessageTable.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/ScratchArray.h"

namespace
{
// One receiver of "OnTransformChanged" and the kinds it is told.
struct TransformChangedReceiver
{
    int32_t instanceID;
    uint32_t kinds;
};
// Two 32-bit words on every word size, so that a subtree of up to 249 nodes keeps its list in the
// scratch array's stack block (n * 8 + 3 <= 1999) and larger ones take a temporary heap block.
static_assert(sizeof(TransformChangedReceiver) == 8, "receivers are two 32-bit words");

// The transform under the id; null once it has been destroyed. Only the table is asked: a
// destroyed loaded object must not be read back in just to be told about a change.
Transform* FindLiveChangeReceiver(int32_t instanceID)
{
    const InstanceIDMap* map = GetInstanceIDMap();
    if (map == nullptr || instanceID == 0)
        return nullptr;
    Object* object = map->Find(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(g_TransformClassRecord))
        return nullptr;
    return static_cast<Transform*>(object);
}

bool IsStillAliveAfterHandlers(int32_t instanceID, const Transform* transform)
{
    return FindLiveChangeReceiver(instanceID) == transform;
}

// Consumes the kinds of the run of nodes nobody is told about that starts at node, as
// SendTransformChangedMessages would consume them, without its call and its step along the chain:
// an animated bone is most often a leaf nobody hears. Stops at the first node whose kinds someone
// must be told (a hearing node, or one with children), or at the end of the root's nodeCount
// nodes; returns the node reached, -1 at the end of the chain, and counts the nodes passed in
// visited. Reads and writes only the block.
int32_t ConsumeUnheardRun(TransformHierarchy& hierarchy, int32_t node, uint32_t& visited, uint32_t nodeCount,
                          uint8_t& pending)
{
    // Held in locals: the byte stores below may alias anything the compiler cannot see past.
    const uint32_t* const subtreeSize = hierarchy.subtreeSize;
    const int32_t* const nextInOrder = hierarchy.nextInOrder;
    const uint32_t* const interestBits = hierarchy.messageInterestBits;
    uint8_t* const pendingKinds = hierarchy.pendingMessageKinds;
    uint32_t passed = visited;
    uint8_t kinds = 0;
    while (node != -1 && passed < nodeCount)
    {
        kinds = pendingKinds[node];
        if (kinds != 0 && (subtreeSize[node] != 1 || TransformHierarchy::MessageInterestIn(interestBits, node)))
            break;
        pendingKinds[node] = 0;
        node = nextInOrder[node];
        ++passed;
    }
    visited = passed;
    pending = kinds;
    return node;
}

// The node count steps along the chain from node; -1 when the chain ends first.
int32_t StepAlongMessageChain(const TransformHierarchy& hierarchy, int32_t node, uint32_t steps)
{
    for (uint32_t step = 0; step < steps && node != -1; ++step)
        node = hierarchy.nextInOrder[node];
    return node;
}
}

// ---------------------------------------------------------------------------------------------
// Propagation and delivery of the change kinds

bool TransformHierarchy::SendTransformChangedMessages(int32_t index, uint32_t kinds)
{
    const uint32_t nodeCount = subtreeSize[index];
    if (nodeCount == 0)
        return false;
    // A leaf nobody hears is told nothing: what the walks below would do comes to consuming its kinds.
    if (nodeCount == 1 && !GetMessageInterest(index))
    {
        pendingMessageKinds[index] = 0;
        return false;
    }
    pendingMessageKinds[index] |= static_cast<uint8_t>(kinds & kTransformMessagePendingMask);

    // Parents precede their children in the chain, so each parent's kinds are final when its
    // children read them. A node with nothing of its own moved only because of an ancestor.
    // The receivers are counted on the way, so that a subtree nobody listens to costs no list.
    size_t interested = GetMessageInterest(index) ? 1 : 0;
    int32_t node = nextInOrder[index];
    for (uint32_t visited = 1; visited < nodeCount && node != -1; ++visited)
    {
        interested += GetMessageInterest(node) ? 1 : 0;
        const uint32_t own = pendingMessageKinds[node];
        const uint32_t inherited = pendingMessageKinds[parentOf[node]];
        const uint32_t updated = own == 0 ? (inherited | kTransformMessageInherited | kTransformMessagePosition)
                                          : ((own | inherited | kTransformMessagePosition) & ~kTransformMessageInherited);
        pendingMessageKinds[node] = static_cast<uint8_t>(updated);
        node = nextInOrder[node];
    }

    ScratchArray<TransformChangedReceiver> receivers(interested);
    size_t receiverCount = 0;
    // No handler has run before the first delivery, so the first receiver needs no look-up.
    Transform* firstReceiver = nullptr;
    node = index;
    for (uint32_t visited = 0; visited < nodeCount && node != -1; ++visited)
    {
        // Without the scratch list (out of memory, already reported) nobody can be told, but the
        // kinds are still consumed so that they do not pile up.
        if (GetMessageInterest(node) && receiverCount < receivers.size())
        {
            if (receiverCount == 0)
                firstReceiver = transformOf[node];
            receivers[receiverCount].instanceID = transformOf[node]->GetInstanceID();
            receivers[receiverCount].kinds = pendingMessageKinds[node] | kinds;
            ++receiverCount;
        }
        pendingMessageKinds[node] = 0;
        node = nextInOrder[node];
    }

    // From here on the block may be freed by any handler: only the collected list is read.
    for (size_t i = 0; i < receiverCount; ++i)
    {
        Transform* receiver = i == 0 ? firstReceiver : FindLiveChangeReceiver(receivers[i].instanceID);
        if (receiver == nullptr)
            continue;
        MessageData data = MessageData::FromInt(static_cast<int32_t>(receivers[i].kinds));
        receiver->DeliverMessageToGameObject(kOnTransformChanged, data);
    }
    return receiverCount != 0;
}

void Transform::QueueChangeNotification(uint32_t kinds)
{
    TransformHierarchy* hierarchy = treeSlot.hierarchy;
    if (hierarchy == nullptr)
        return;
    // Queued before the messages go out: a handler may free the block, while the queue does not
    // depend on anything the messages change.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->QueueHierarchy(*hierarchy);
    hierarchy->SendTransformChangedMessages(treeSlot.index, kinds);
}

void Transform::SendTransformChanged(uint32_t kinds)
{
    TransformHierarchy* hierarchy = treeSlot.hierarchy;
    if (hierarchy == nullptr)
        return;
    const int32_t instanceID = GetInstanceID();
    hierarchy->SendTransformChangedMessages(treeSlot.index, kinds);
    if (!IsStillAliveAfterHandlers(instanceID, this))
        return;

    if ((kinds & kTransformMessageParentChanged) != 0)
    {
        // Under its new parent the game object may have become active or inactive; the awakened
        // components' handlers may in turn destroy this transform.
        if (GameObject* gameObject = GetGameObject())
            gameObject->RefreshActivation();
        if (!IsStillAliveAfterHandlers(instanceID, this))
            return;
        MessageData empty;
        BroadcastMessageToHierarchy(kOnTransformParentChanged, empty);
        return;
    }
    if ((kinds & kTransformMessageSiblingOrder) != 0 && m_Father != nullptr)
    {
        MessageData empty;
        m_Father->DeliverMessageToGameObject(kOnTransformChildrenChanged, empty);
    }
}

bool Transform::ConsumeUnheardPendingChanges()
{
    TransformHierarchy* hierarchy = treeSlot.hierarchy;
    if (hierarchy == nullptr)
        return false;
    uint32_t visited = 0;
    uint8_t pending = 0;
    const int32_t node = ConsumeUnheardRun(*hierarchy, treeSlot.index, visited, hierarchy->subtreeSize[treeSlot.index], pending);
    return node != -1 && visited < hierarchy->subtreeSize[treeSlot.index];
}

void Transform::QueueForChangeDispatch()
{
    if (treeSlot.hierarchy == nullptr)
        return;
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->QueueHierarchy(*treeSlot.hierarchy);
}

void Transform::SendPendingChangeMessages()
{
    TransformHierarchy* hierarchy = treeSlot.hierarchy;
    if (hierarchy == nullptr)
        return;
    QueueForChangeDispatch();

    const int32_t instanceID = GetInstanceID();
    const int32_t root = treeSlot.index;
    uint32_t visited = 0;
    int32_t node = root;
    for (;;)
    {
        // Read again after every call that ran a handler, which may have grown this subtree.
        const uint32_t nodeCount = hierarchy->subtreeSize[root];
        uint8_t pending = 0;
        node = ConsumeUnheardRun(*hierarchy, node, visited, nodeCount, pending);
        if (node == -1 || visited >= nodeCount)
            return;
        // The call reports the node's whole subtree at once.
        const uint32_t handled = hierarchy->subtreeSize[node];
        // A handler that destroyed this transform, moved it or rebuilt its block ends the walk:
        // what is left of it may no longer be this subtree, or memory at all. A subtree nobody
        // listens to ran no handler, and the walk goes on without asking.
        if (hierarchy->SendTransformChangedMessages(node, pending) &&
            (!IsStillAliveAfterHandlers(instanceID, this) || treeSlot.hierarchy != hierarchy || treeSlot.index != root))
            return;
        node = StepAlongMessageChain(*hierarchy, node, handled);
        visited += handled;
    }
}

void Transform::BroadcastMessageToHierarchy(const MessageDescriptor& message, MessageData& data)
{
    TransformHierarchy* hierarchy = treeSlot.hierarchy;
    if (hierarchy == nullptr)
    {
        DeliverMessageToGameObject(message, data);
        return;
    }
    const uint32_t nodeCount = hierarchy->subtreeSize[treeSlot.index];
    ScratchArray<int32_t> receivers(nodeCount);
    if (receivers.data() == nullptr)
        return;
    size_t receiverCount = 0;
    int32_t node = treeSlot.index;
    for (uint32_t visited = 0; visited < nodeCount && node != -1; ++visited)
    {
        receivers[receiverCount++] = hierarchy->transformOf[node]->GetInstanceID();
        node = hierarchy->nextInOrder[node];
    }
    for (size_t i = 0; i < receiverCount; ++i)
    {
        if (Transform* receiver = FindLiveChangeReceiver(receivers[i]))
            receiver->DeliverMessageToGameObject(message, data);
    }
}

// ---------------------------------------------------------------------------------------------
// The hasChanged system

bool Transform::GetHasChanged() const
{
    const int32_t systemIndex = GetHasChangedSystemIndex();
    if (treeSlot.hierarchy == nullptr || systemIndex < 0)
        return false;
    return (treeSlot.hierarchy->systemChanged[treeSlot.index] >> systemIndex) & 1u;
}

void Transform::SetHasChanged(bool changed)
{
    const uint32_t mask = GetHasChangedMask();
    if (treeSlot.hierarchy == nullptr || mask == 0)
        return;
    treeSlot.hierarchy->SetSystemChanged(treeSlot.index, mask, changed);
}

uint32_t Transform::GetHasChangedMask()
{
    const int32_t systemIndex = GetHasChangedSystemIndex();
    return systemIndex < 0 ? 0u : 1u << systemIndex;
}

#include "Runtime/BaseClasses/BehaviourUpdateManager.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Utilities/LabelledString.h"

#include <map>

// Heads are allocated one by one so that their addresses never move while nodes point at them; the
// map never shrinks while the manager lives.
struct BehaviourUpdateManager::OrderLists
{
    struct Heads
    {
        // The behaviours that ran in earlier passes, in their running order.
        BehaviourListNode main;
        // The behaviours added since the last pass began; they join main at the next pass.
        BehaviourListNode pending;
    };
    typedef std::map<int, Heads*, std::less<int>,
                     StlAllocator<std::pair<const int, Heads*>, kMemBaseObject>>
        Map;
    Map orders;
};

namespace
{
constinit BehaviourUpdateManager* g_BehaviourUpdateManagers[kBehaviourUpdateManagerSlotCount] = {};

void MakeEmptyHead(BehaviourListNode& head)
{
    head.prev = &head;
    head.next = &head;
}

bool IsEmptyList(const BehaviourListNode& head)
{
    return head.next == &head;
}

// Links the node in front of the head, that is at the end of the head's list.
void AppendToList(BehaviourListNode& head, BehaviourListNode& node)
{
    node.prev = head.prev;
    node.next = &head;
    head.prev->next = &node;
    head.prev = &node;
}

// Moves every node of `from` to the end of `to` in their order; `from` is left empty.
void SpliceToEnd(BehaviourListNode& from, BehaviourListNode& to)
{
    if (IsEmptyList(from))
        return;
    BehaviourListNode* first = from.next;
    BehaviourListNode* last = from.prev;
    first->prev = to.prev;
    to.prev->next = first;
    last->next = &to;
    to.prev = last;
    MakeEmptyHead(from);
}

template<class Manager>
void CreateManagerInEmptySlot(int slot)
{
    if (GetBehaviourUpdateManager(slot) == nullptr)
        SetBehaviourUpdateManager(slot, ZANTH_NEW(Manager, kMemBaseObject)());
}
}

BehaviourUpdateManager::BehaviourUpdateManager() : m_Lists(ZANTH_NEW(OrderLists, kMemBaseObject)())
{
}

BehaviourUpdateManager::~BehaviourUpdateManager()
{
    if (m_Lists == nullptr)
        return;
    for (OrderLists::Map::value_type& entry : m_Lists->orders)
        ZANTH_DELETE(entry.second, kMemBaseObject);
    ZANTH_DELETE(m_Lists, kMemBaseObject);
    m_Lists = nullptr;
}

void BehaviourUpdateManager::AddBehaviour(BehaviourListNode& node, int executionOrder)
{
    if (m_Lists == nullptr)
        return;
    OrderLists::Map::iterator found = m_Lists->orders.find(executionOrder);
    if (found == m_Lists->orders.end())
    {
        OrderLists::Heads* heads = ZANTH_NEW(OrderLists::Heads, kMemBaseObject)();
        if (heads == nullptr)
            return;
        MakeEmptyHead(heads->main);
        MakeEmptyHead(heads->pending);
        found = m_Lists->orders.emplace(executionOrder, heads).first;
    }
    RemoveBehaviour(node);
    AppendToList(found->second->pending, node);
}

void BehaviourUpdateManager::RemoveBehaviour(BehaviourListNode& node)
{
    if (!node.IsLinked())
        return;
    node.prev->next = node.next;
    node.next->prev = node.prev;
    node.prev = nullptr;
    node.next = nullptr;
}

void BehaviourUpdateManager::RunPass(void (Behaviour::*phase)())
{
    if (m_Lists == nullptr)
        return;
    OrderLists::Map& orders = m_Lists->orders;
    for (OrderLists::Map::value_type& entry : orders)
        SpliceToEnd(entry.second->pending, entry.second->main);

    // The iterator advances only after an order is done, so orders that calls insert ahead of it are
    // still visited; they hold nothing but pending behaviours, which wait for the next pass.
    for (OrderLists::Map::iterator it = orders.begin(); it != orders.end(); ++it)
    {
        BehaviourListNode& main = it->second->main;
        // The behaviours still to be called wait on a head of the pass's own: a call that removes
        // or re-adds one of them unlinks it from here, so it is not called.
        BehaviourListNode waiting(nullptr);
        MakeEmptyHead(waiting);
        SpliceToEnd(main, waiting);
        while (!IsEmptyList(waiting))
        {
            BehaviourListNode& node = *waiting.next;
            RemoveBehaviour(node);
            AppendToList(main, node);
            (node.owner->*phase)();
        }
        waiting.prev = nullptr;
        waiting.next = nullptr;
    }
}

void UpdateBehaviourManager::UpdateBehaviours()
{
    RunPass(&Behaviour::Update);
}

void FixedUpdateBehaviourManager::UpdateBehaviours()
{
    RunPass(&Behaviour::FixedUpdate);
}

void LateUpdateBehaviourManager::UpdateBehaviours()
{
    RunPass(&Behaviour::LateUpdate);
}

BehaviourUpdateManager* GetBehaviourUpdateManager(int slot)
{
    if (slot < 0 || slot >= kBehaviourUpdateManagerSlotCount)
        return nullptr;
    return g_BehaviourUpdateManagers[slot];
}

void SetBehaviourUpdateManager(int slot, BehaviourUpdateManager* manager)
{
    if (slot < 0 || slot >= kBehaviourUpdateManagerSlotCount)
        return;
    g_BehaviourUpdateManagers[slot] = manager;
}

BehaviourUpdateManager* GetUpdateBehaviourManager()
{
    return g_BehaviourUpdateManagers[kUpdateBehaviourManagerSlot];
}

BehaviourUpdateManager* GetFixedUpdateBehaviourManager()
{
    return g_BehaviourUpdateManagers[kFixedUpdateBehaviourManagerSlot];
}

BehaviourUpdateManager* GetLateUpdateBehaviourManager()
{
    return g_BehaviourUpdateManagers[kLateUpdateBehaviourManagerSlot];
}

void InitializeBehaviourClass()
{
    CreateManagerInEmptySlot<UpdateBehaviourManager>(kUpdateBehaviourManagerSlot);
    CreateManagerInEmptySlot<FixedUpdateBehaviourManager>(kFixedUpdateBehaviourManagerSlot);
    CreateManagerInEmptySlot<LateUpdateBehaviourManager>(kLateUpdateBehaviourManagerSlot);
}

void CleanupBehaviourClass()
{
    for (BehaviourUpdateManager*& manager : g_BehaviourUpdateManagers)
    {
        if (manager == nullptr)
            continue;
        // The slot is emptied too: a later lookup or a second clean-up must not find the freed
        // manager.
        BehaviourUpdateManager* destroyed = manager;
        manager = nullptr;
        ZANTH_DELETE(destroyed, kMemBaseObject);
    }
}
